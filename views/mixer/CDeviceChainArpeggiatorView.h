#pragma once

// CDeviceChainArpeggiatorView: the arpeggiator's panel in a track's device chain.
// Stand-in: waits for the arpeggiator panel (its controls, presets and settings); until then it
// is a collapsed panel of 39 pixels titled "Arpeggiator" with no control, and its device
// operations fail with E_NOTIMPL.
// Ownership: made and deleted by the view. Threads: [ui] only.

#include "CDeviceChainControlGroupBase.h"

class CDeviceChainArpeggiatorView : public CDeviceChainControlGroupBase
{
public:
    static constexpr int kCollapsedHeight = 39;

    CDeviceChainArpeggiatorView();

    void GetRect(RECT* pRect) override;
    void Draw(CDC* pDC) override;
    RECT* GetRectRef() override { return &m_rect; }
    void MoveTo(POINT pt) override;
    BOOL HitTest(POINT pt) override;
    BOOL OwnsControl(CNWControl*) override { return 0; }
    HRESULT ClearControls() override { return S_OK; }
    HRESULT CreateControls() override { return S_OK; }
    int Layout(POINT origin, int nWidth) override;
    void ShowControls(BOOL) override {}
    HRESULT DeleteDevice() override { return E_NOTIMPL; }
    HRESULT CutDevice() override { return E_NOTIMPL; }
    HRESULT CopyDevice() override { return E_NOTIMPL; }
    void OnParamContextMenu(CNWControl*, UINT, CMenu*) override {}
    void OnParamBeginEdit(CNWControl*) override {}
    void OnParamChange(CNWControl*) override {}
    void OnParamEndEdit(CNWControl*) override {}
    BOOL GetToolTipText(CNWControl*, WCHAR* pszBuffer) override;
    BOOL HasPropertyPage() override { return 0; }
    HRESULT ShowPropertyPage() override { return E_NOTIMPL; }
    HRESULT ToggleBypass() override { return E_NOTIMPL; }
    HRESULT ToggleSettings() override { return E_NOTIMPL; }
    BOOL IsBypassed() override { return 0; }
    BOOL CanBypass() override { return 0; }
    BOOL HasSettings() override { return 0; }
    BOOL IsExpanded() override { return 0; }
    void SetExpanded(BOOL) override {}
    void UpdateControl(CNWControl*) override {}
    void OnControlClicked(CNWControl*, UINT) override {}
    void FormatParamValue(CNWControl*, CString*) override {}
    void OnLButtonDblClk(UINT, POINT) override {}
    void OnRButtonUp(CNWControl*, UINT, POINT) override {}

    const CString& GetTitle() const { return m_strTitle; }

private:
    RECT m_rect{0, 0, 0, 0};
    CString m_strTitle;
};
