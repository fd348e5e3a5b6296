#pragma once

// CTrackHeaderView: the bar at the top of the main window's track column, above the track
// strips: the track inspector's toggle, "Add track" with the buttons that add an audio track or
// an instrument track, and the groove matrix's toggle (which a drag of pattern data over it
// clicks, so that the matrix opens for the drop). The add buttons are disabled with 1000 tracks
// or while the MIDI recorder records.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; owns
//   its controls (out of the site before it goes).
// Threads: [ui] only; no lock.

#include "CArrangeFramePane.h"
#include "CNWDropTarget.h"
#include "CNWMultiBtn.h"
#include "CNWOleMultiBtn.h"
#include "CNWView.h"
#include "CTiler.h"

class CTrackHeaderView : public CNWView, public CArrangeFramePane
{
    DECLARE_DYNCREATE(CTrackHeaderView)
public:
    // The controls' user ids.
    enum : int
    {
        kIdInspector = 0,
        kIdGrooveMatrix = 3,
        kIdAddAudioTrack = 4,
        kIdAddInstrumentTrack = 5,
    };

    CTrackHeaderView();
    ~CTrackHeaderView() override;

    // [ui] Hides the popup patch browser when it shows; else shows it in its insert mode below
    // the add-instrument button, kept inside the monitor's work area.
    void ToggleInstrumentBrowser();

    // The view.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;

    // The site.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnControlContextMenu(CNWControl*, UINT, CMenu*) override {}

    // The controls, for the tests.
    CNWMultiBtn& GetInspectorToggle() { return m_inspector; }
    CNWOleMultiBtn& GetGrooveMatrixToggle() { return m_grooveMatrix; }
    CNWMultiBtn& GetAddTrackLabel() { return m_addTrackLabel; }
    CNWMultiBtn& GetAddAudioTrack() { return m_addAudioTrack; }
    CNWMultiBtn& GetAddInstrumentTrack() { return m_addInstrumentTrack; }

protected:
    void OnDraw(CDC* pDC) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // [ui] The add buttons enabled unless the project is full or the MIDI recorder records.
    void UpdateAddButtons();
    // Whether the popup patch browser shows.
    static BOOL BrowserShows();

    CNWMultiBtn m_inspector;
    CNWOleMultiBtn m_grooveMatrix;
    CNWMultiBtn m_addTrackLabel;
    CNWMultiBtn m_addAudioTrack;
    CNWMultiBtn m_addInstrumentTrack;
    CNWDropTarget m_dropTarget;
    CTiler m_background;
    BOOL m_bDropRegistered = FALSE;
    DWORD m_dwLastCheck = 0;   // tick count of the last check of the add buttons
    CString m_strTip;          // the last tooltip's text, which the tooltip reads
    // The popup browser showed when the left button went down here: that press returned to the
    // main window, and the browser may be gone by the click it ends.
    BOOL m_bBrowserShownAtPress = FALSE;
};
