#pragma once

// CDeviceChainControlGroup: the common panel of one device in the device-chain view: its
// rectangle, frame, title bar and title, the five standard buttons (bypass, show/hide settings,
// property page, preset, save preset), the preset menu, tooltips, parameter value texts and the
// grid of parameter sliders. What differs by device kind (effect, MIDI effect, instrument) is
// left to the abstract operations.
// Ownership: the controls belong to the view's site (the panel keeps pointers; ClearControls
//   empties its lists); the panel owns its title icon and its reference on the preset manager;
//   it never keeps its plug-in wrapper: every device operation looks the device up again by
//   class and instance.
// Threads: [ui] only; no lock.

#include "CDeviceChainControlGroupBase.h"

#include <vector>

class CControlParamSet;
class CDeviceChainView;
class CMidiDoc;
class CNWHorizGradientCtrl;
class CPresetMgr;

class CDeviceChainControlGroup : public CDeviceChainControlGroupBase
{
public:
    // Layout constants, in pixels.
    static constexpr int kSliderSideMargin = 14;
    static constexpr int kSliderWidth = 100;
    static constexpr int kSliderHeight = 13;
    static constexpr int kSliderColumnGap = 13;
    static constexpr int kSliderRowGap = 3;
    // The string "Track %d" that names an unnamed track by its number in a page title.
    static constexpr UINT kIdsTrackId = 16423;

    // [ui] Creates no control; the view calls CreateControls next.
    CDeviceChainControlGroup(CDeviceChainView* pView, REFCLSID clsidDevice, REFGUID guidInstance, LPCWSTR pszName);
    ~CDeviceChainControlGroup() override;

    void Draw(CDC* pDC) override;
    // A failed release of the preset manager is returned and leaves the pointer set.
    HRESULT ClearControls() override;
    HRESULT CreateControls() override;
    int Layout(POINT origin, int nWidth) override;
    BOOL GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer) override;
    void SetExpanded(BOOL bExpanded) override;
    void UpdateControl(CNWControl* pControl) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void FormatParamValue(CNWControl* pControl, CString* pText) override;
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
    void OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt) override;
    void NextPreset() override;
    void PreviousPreset() override;
    virtual HRESULT CreateParamControls() = 0;
    // The parameter set the panel's sliders edit (null: a device kind without sliders).
    virtual CControlParamSet* GetParamOwner() { return nullptr; }
    // A slider's edit through the owner's set: begin (edit source 1), the value, end.
    void OnParamBeginEdit(CNWControl* pControl) override;
    void OnParamChange(CNWControl* pControl) override;
    void OnParamEndEdit(CNWControl* pControl) override;
    // Obtains the device's preset manager (with this panel as its listener) into m_pPresetMgr.
    virtual HRESULT AttachPresetMgr() = 0;

    // IAdviseNewPreset: the first operation passes on to OnNewPreset of the device kind.
    HRESULT OnPresetsChanged() override { return OnNewPreset(); }

    // [ui] The title icon replaced by the bitmap resource (null when it cannot be loaded).
    void LoadTitleBitmap(UINT nBitmapId);
    HRESULT DetachPresetMgr();
    void SaveCurrentPreset();
    void ShowPresetMenu(CNWControl* pControl, CMenu* pMenu);
    // The popup at the control's bottom-left corner; the chosen command or 0.
    UINT TrackMenuAtControl(CNWControl* pControl, CMenu* pMenu);

    const CLSID& GetDeviceClass() const { return m_clsidDevice; }
    const GUID& GetDeviceInstance() const { return m_guidInstance; }
    const CString& GetName() const { return m_strName; }
    CPresetMgr* GetPresetMgr() const { return m_pPresetMgr; }
    CNWControl* GetBypassButton() const { return m_pBypass; }
    CNWControl* GetSaveButton() const { return m_pSave; }
    CNWControl* GetPresetButton() const { return m_pPreset; }
    CNWControl* GetPageButton() const { return m_pPage; }

protected:
    // The grid of sliders for the device's parameters in the owner's set (hidden until laid
    // out): as many as lSetting allows and the device has; slider i shows the parameter the
    // class's stored choice names at i (its own index without one, or for a stored offset past
    // the parameters), each with the slider look. 0; E_UNEXPECTED without an owner.
    HRESULT CreateParamSliders(CControlParamSet* pOwner, LONG lSetting);
    // [ui] may block (runs the menu). A slider's menu built into pMenu and run at the slider:
    // "MIDI Remote Control...", the latch into the container's edit target (when it has one),
    // then the choice of the parameter the slider shows: the device's parameters the panel's
    // sliders show in "Assigned" (this slider's checked), the others after it (with
    // bSplitByKind in "DX Automation" and "NIVO Automation", as popups when both have items).
    void RunParamMenu(CNWControl* pControl, CMenu* pMenu, CControlParamSet* pOwner, short nContainer, BOOL bSplitByKind);
    // [ui] The slider bound to the parameter (name, neutral and current value); the choice of
    // every slider of this device stored for its class, the document's views updated and the
    // document marked modified.
    void RebindParamControl(CControlParamSet* pOwner, CNWControl* pControl, DWORD dwHandle, DWORD dwFirst, DWORD dwCount);

    // The preset that the view's document shows changed: views updated with hint 0x10, the
    // document marked modified.
    void NotifyPresetChanged();
    // The preset button's text: the current preset's name, or "Presets Unavailable".
    void ShowCurrentPresetName();

    CPresetMgr* m_pPresetMgr = nullptr;
    CLSID m_clsidDevice;
    GUID m_guidInstance;
    CString m_strName;
    CNWControl* m_pBypass = nullptr;
    CNWControl* m_pSave = nullptr;
    CNWControl* m_pPreset = nullptr;
    CNWControl* m_pPage = nullptr;
    CBitmap* m_pTitleIcon = nullptr;
};
