#pragma once

// COutputCtlsView: the "Aux Sends" section of the container inspector (its row 3) for the
// active track: per aux bus an enable button and a send-level fader, bound to the send
// parameters of the track's selected output (each gesture is one undoable parameter edit). An
// expander in the header collapses the section to its title line ("OutputCtlsViewIsOpen"). A
// press on the empty pane drags the inspector's bar, a double click there docks or floats it.
// Ownership: made by the inspector's splitter (dynamic creation); destroyed with its window; the
//   site owns the controls; the track is borrowed from the project model and looked up again on
//   every hint that may change it.
// Threads: [ui] only; no lock. Values changed on other threads arrive through the track's
//   change mask, polled on the UI timer's hint at most every 100 ms.

#include "CBaseInspectorView.h"
#include "CFlatHorizCtrl.h"
#include "CInspectorSectionFrame.h"

#include <vector>

class CNWMultiBtn;
class CTrack;

class COutputCtlsView : public CBaseInspectorView, public INWValueFormatter
{
    DECLARE_DYNCREATE(COutputCtlsView)
public:
    enum
    {
        kExpandedHeight = 96,
        kCollapsedHeight = 20,
        // Offsets of the send parameters in an output's block of 64 handles.
        kSendLevelOffset = 9,
        kSendLevelStride = 8,
        kSendEnableOffset = 40
    };

    COutputCtlsView();
    ~COutputCtlsView() override;

    // [ui] The row height the inspector gives the view: 96 or 20 while the active container is
    // a track, else 0.
    int GetIdealHeight();
    // [ui] The track of the container (null for a bus or none).
    void SelectContainer(short nId);

    CTrack* GetTrack() const { return m_pTrack; }
    int GetHeight() const { return m_nHeight; }
    CNWMultiBtn* GetExpander() const { return m_pExpander; }
    const std::vector<CFlatHorizCtrl*>& GetSends() const { return m_sends; }
    const std::vector<CNWMultiBtn*>& GetEnables() const { return m_enables; }

    // [ui] The tooltip's text for the control with the id.
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR);

    CControlParamSet* GetParamSet() override;
    short GetContainerId() override;
    void FormatValue(int nUserId, float fValue, CString* pText) override;

    // The site's operations.
    void LayoutControls() override;
    void OnControlClicked(CNWControl*, UINT) override {}
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnBeginEdit(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;
    void DeleteAllControls() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void OnDraw(CDC* pDC) override;

    // [ui] The expander, then with a track an enable button and a send fader per aux bus.
    // E_UNEXPECTED with a track but without a model.
    HRESULT BuildControls();
    void UpdateSendNames();
    // [ui] The controls' handles moved to the block of the track's selected output.
    void AssignParamIds();
    void RefreshControls();
    void RecomputeHeaderRect();
    DWORD FirstHandle();
    // [ui] The registered message to the nearest ancestor bar, the point in its client area.
    void SendToBar(UINT uMsg, UINT nFlags, CPoint point);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // The left button and the moves: the base's protocol over the controls; a press or a double
    // click on the empty pane goes to the inspector's bar; a release lets the capture go before
    // the focused control gets it, and only while the pane holds it. Moves also get the default
    // processing.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CNWMultiBtn* m_pExpander = nullptr;
    std::vector<CFlatHorizCtrl*> m_sends;
    std::vector<CNWMultiBtn*> m_enables;
    CTrack* m_pTrack = nullptr;
    short m_nTrackId = -1;
    int m_nHeight = kExpandedHeight;
    CInspectorSectionFrame m_frame;
    CRect m_rcHeader{-1, -1, -1, -1};
    const CSize m_sizeSend{121, 15};
    DWORD m_dwLastTick = 0;
    BOOL m_bTicked = FALSE;
};
