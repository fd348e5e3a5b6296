#pragma once

// CMidiRoutingView: the "MIDI Input" section of the container inspector (its row 1) for the
// active track: the input port and channel filter (a drop-down menu of the ports), the note and
// velocity filter ranges and the input transpose (spinners, also typed in place), and the
// channel a multi-timbral instrument is addressed on (a drop-down). An expander in the header
// collapses the section to its title line; the state is kept in "MidiRoutingViewIsOpen". The
// track's routing members are written directly (no undo step); every change marks the document
// modified. While the track is frozen the view ignores the mouse and paints a tint over itself.
// It also carries out the document's four routing keys (Shift+O, Shift+C, B, Shift+B).
// Ownership: made by the inspector's splitter (dynamic creation); destroyed with its window; the
//   site owns the controls; the track is borrowed from the project model and looked up again
//   on every hint that may change it.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CInspectorSectionFrame.h"
#include "CNWControlSite.h"

class CBitmapDropDownCtrl;
class CMidiDoc;
class CNWMultiBtn;
class CNWSpinner;
class CTrack;

class CMidiRoutingView : public CView, public CNWControlSite
{
    DECLARE_DYNCREATE(CMidiRoutingView)
public:
    enum
    {
        kExpandedHeight = 128,
        kCollapsedHeight = 20,
        kInitialHeight = 14,
        // The routing keys the document passes on.
        kCmdInputMenu = 32912,
        kCmdChannelMenu = 32910,
        kCmdNextPatch = 32946,
        kCmdPrevPatch = 32913,
        // The input menu's ids: "No Ports", "All Ports" Omni, its channels from 3, and the ports'
        // blocks of 17 (Omni, then channels 1 to 16) from 100.
        kIdNoPorts = 1,
        kIdAllPortsOmni = 2,
        kIdAllPortsChannel1 = 3,
        kIdFirstPort = 100,
        kIdsPerPort = 17
    };

    CMidiRoutingView();
    ~CMidiRoutingView() override;

    // [ui] The row height the inspector gives the view: 0 without a model, when the active
    // container is not a track or the track has no instrument; else 128 or 20.
    int GetIdealHeight();
    // [ui] may block (the menus). One of the routing keys; E_FAIL for another id.
    virtual HRESULT OnRoutingCommand(UINT nId);

    // [ui] Fills the empty popup with the input menu (checked at the track's port and channel);
    // the number of port blocks, -1 (nothing added) without a track or its input.
    int FillInputMenu(CMenu* pMenu);

    CTrack* GetTrack() const { return m_pTrack; }
    int GetHeight() const { return m_nHeight; }
    const CRect& GetHeaderRect() const { return m_rcHeader; }
    CNWMultiBtn* GetExpander() const { return m_pExpander; }
    CBitmapDropDownCtrl* GetInputButton() const { return m_pInput; }
    CNWSpinner* GetTranspose() const { return m_pTranspose; }
    CNWSpinner* GetNoteLow() const { return m_pNoteLow; }
    CNWSpinner* GetNoteHigh() const { return m_pNoteHigh; }
    CNWSpinner* GetVelocityLow() const { return m_pVelLow; }
    CNWSpinner* GetVelocityHigh() const { return m_pVelHigh; }
    CBitmapDropDownCtrl* GetChannelButton() const { return m_pChannel; }

    // [ui] The tooltip's text for the control with the id (FALSE without a track or a tooltip).
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR);

    // The site's host operations.
    void InvalidateHost() override;
    void ClientToScreen(POINT* pPoint) override;
    void ScreenToClient(POINT* pPoint) override;
    using CView::ClientToScreen;
    using CView::ScreenToClient;
    CWnd* GetWnd() override;
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnMouseLeave() override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void DeleteAllControls() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void OnDraw(CDC* pDC) override;

    // [ui] Makes the eight controls; E_UNEXPECTED without a track or a model.
    HRESULT BuildControls();
    void ForgetControls();
    // [ui] Every control laid out again and its text refreshed.
    void RefreshControls();
    void RecomputeHeaderRect();
    // [ui] may block. Runs the menu below the control; the chosen id or 0.
    UINT TrackControlMenu(CNWControl* pControl, CMenu* pMenu);
    void RunInputMenu(CNWControl* pControl, CMenu* pMenu);
    void RunChannelMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] may block (runs the editor's loop). Edits the property in place over the control;
    // TRUE when the editor committed a change.
    BOOL EditControlText(CNWControl* pControl, class CProperty* pProperty);
    void MarkModified();
    CString InputText(DWORD dwPort, DWORD dwChannel) const;
    BOOL IsTrackFrozen();
    // [ui] The track shown (and its id) taken, or null.
    void TakeTrack(CTrack* pTrack);
    // [ui] Whether the track shown is still the model's track of its id (one deleted without a
    // hint of its own must never be reached again).
    BOOL IsTrackStillThere(CMidiDoc* pModel) const;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CTrack* m_pTrack = nullptr;
    short m_nTrackId = -1;
    CNWMultiBtn* m_pExpander = nullptr;
    CBitmapDropDownCtrl* m_pInput = nullptr;
    CNWSpinner* m_pTranspose = nullptr;
    CNWSpinner* m_pNoteLow = nullptr;
    CNWSpinner* m_pNoteHigh = nullptr;
    CNWSpinner* m_pVelLow = nullptr;
    CNWSpinner* m_pVelHigh = nullptr;
    CBitmapDropDownCtrl* m_pChannel = nullptr;
    int m_nHeight = kInitialHeight;
    CRect m_rcHeader{-1, -1, -1, -1};
    CInspectorSectionFrame m_frame;
};
