#pragma once

// CDeviceChainControlGroupBase: the abstract root of every panel of the device-chain view (the
// common panel and its device kinds, and the arpeggiator panel). A panel is not a window: its
// controls are windowless controls on the view's site, and the view routes their events, paints
// and lays out the panels. The selected flag marks the view's selected panel; the preset
// manager tells the panel through IAdviseNewPreset that a new preset took effect.
// Ownership: made and deleted by the view on each rebuild of its panels.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CSelectableObject.h"
#include "IAdviseNewPreset.h"

class CNWControl;

class CDeviceChainControlGroupBase : public CSelectableObject, public IAdviseNewPreset
{
public:
    CDeviceChainControlGroupBase() = default;
    CDeviceChainControlGroupBase(const CDeviceChainControlGroupBase&) = delete;
    CDeviceChainControlGroupBase& operator=(const CDeviceChainControlGroupBase&) = delete;

    // The panel's operations, in their order. [ui] all.
    virtual ~CDeviceChainControlGroupBase() = default;
    virtual void GetRect(RECT* pRect) = 0;
    virtual void Draw(CDC* pDC) = 0;
    virtual RECT* GetRectRef() = 0;
    virtual void MoveTo(POINT pt) = 0;
    virtual BOOL HitTest(POINT pt) = 0;
    virtual BOOL OwnsControl(CNWControl* pControl) = 0;
    virtual HRESULT ClearControls() = 0;
    virtual HRESULT CreateControls() = 0;
    // Returns the panel's height.
    virtual int Layout(POINT origin, int nWidth) = 0;
    virtual void ShowControls(BOOL bShow) = 0;
    virtual HRESULT DeleteDevice() = 0;
    virtual HRESULT CutDevice() = 0;
    virtual HRESULT CopyDevice() = 0;
    virtual void OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) = 0;
    virtual void OnParamBeginEdit(CNWControl* pControl) = 0;
    virtual void OnParamChange(CNWControl* pControl) = 0;
    virtual void OnParamEndEdit(CNWControl* pControl) = 0;
    // The tooltip text into an 80-character buffer (at most 79 characters and the terminator).
    virtual BOOL GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer) = 0;
    virtual BOOL HasPropertyPage() = 0;
    virtual HRESULT ShowPropertyPage() = 0;
    virtual HRESULT ToggleBypass() = 0;
    virtual HRESULT ToggleSettings() = 0;
    virtual BOOL IsBypassed() = 0;
    virtual BOOL CanBypass() = 0;
    virtual BOOL HasSettings() = 0;
    virtual BOOL IsExpanded() = 0;
    virtual void SetExpanded(BOOL bExpanded) = 0;
    virtual void UpdateControl(CNWControl* pControl) = 0;
    virtual void OnControlClicked(CNWControl* pControl, UINT nFlags) = 0;
    virtual void FormatParamValue(CNWControl* pControl, CString* pText) = 0;
    virtual void OnLButtonDblClk(UINT nFlags, POINT pt) = 0;
    virtual void OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt) = 0;
    virtual void NextPreset() {}
    virtual void PreviousPreset() {}

    // IAdviseNewPreset: the root answers nothing; the common panel passes the first on.
    HRESULT OnNewPreset() override { return E_NOTIMPL; }
    HRESULT OnPresetsChanged() override { return E_NOTIMPL; }
};
