#pragma once

// CPhaserPropPage: the phaser's editor: a bitmap panel with eight film-strip knobs, eight text
// displays and a power button. It talks to the filter only through the media parameters and
// IPhaserInfo; every change is a SetParam reported to the host as an automation capture.
// Ownership: COM-counted through the OLE page's count (the kit identity "PhaserPropPage" drops
// the creation reference at the first successful query); holds the three media-parameter
// interfaces of the first object that answers them; owns its controls and bitmaps.
// Threads: [ui]; the page lock serialises the timer refresh, knob notifications and the button.

#include "CBitmapKnobCtrl.h"
#include "CBitmapTextCtrl.h"
#include "CPlugInPropPage.h"
#include "MediaParams.h"
#include "AfxCtrls.h"

#include <string>

class CPhaserPropPage : public CPlugInPropPage
{
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CPhaserPropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState);
    ~CPhaserPropPage() override;

    void OnObjectsChanged() override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnHelp(LPCTSTR lpszHelpDir) override;

    // The text of a display for a parameter value.
    std::u16string FormatValueText(int index, float x) const;
    void RefreshFromParams();
    void SetPowerButton(BOOL on);

    // Views for tests.
    CBitmapKnobCtrl& Knob(int i) { return m_knobs[i]; }
    CBitmapTextCtrl& Display(int i) { return m_displays[i]; }
    CBitmapButton& PowerButton() { return m_power; }
    BOOL IsCapturing(int i) const { return m_capturing[i]; }

protected:
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseInterfaces();
    std::u16string LoadText(UINT id) const;

    IMediaParams* m_pParams = nullptr;             // counted
    IMediaParamInfo* m_pParamInfo = nullptr;       // counted
    IMediaParamsUICallback* m_pCallback = nullptr; // counted
    CBitmapTextCtrl m_displays[8];
    CBitmapKnobCtrl m_knobs[8];
    CBitmapButton m_power;
    HBITMAP m_hPanel = nullptr;
    HBITMAP m_hDisplayBack[3] = {};
    HBITMAP m_hStrips[3] = {};
    CStatic m_panel;
    BOOL m_capturing[8] = {};
    float m_shownValue[9] = {};
    BOOL m_bTempoSync = FALSE;
    CRITICAL_SECTION m_cs;
};
