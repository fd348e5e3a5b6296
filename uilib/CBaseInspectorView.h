#pragma once

// CBaseInspectorView: the base of the inspector panes that show the controls of one parameter
// set (the output controls of the track inspector, the plug-in browser, the track patch pane;
// the pattern browser's "Browse" page, whose controls edit none).
// It answers the control site's host operations, gives the controls their tooltips, ends hot
// tracking when the mouse leaves or the capture is lost, routes the left button and the moves
// to the controls (a press first lets the pane take the edit focus), and offers a parameter
// control's context menu: "MIDI Remote Control..." and latching the control's value into
// automation. The right button, paint and size messages are each derived pane's own.
// Ownership: made by the framework (dynamic creation in a splitter or frame), destroyed with its
//   window. The site is a virtual base: the most-derived pane makes and destroys the one site,
//   and with it every control, the tooltip and the mouse tip.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWMouseHost.h"

class CControlParamSet;

class CBaseInspectorView : public CNWMouseHost<CView, TRUE, CNWSharedControlSite>
{
    DECLARE_DYNAMIC(CBaseInspectorView)
public:
    CBaseInspectorView() = default;

    // Virtual operations of the panes.
    // [ui] Runs the menu below the control's bottom-left corner; the chosen command, 0 for none.
    virtual UINT TrackControlMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] The parameter set whose parameters the pane's controls edit (borrowed; may be null).
    virtual CControlParamSet* GetParamSet() = 0;
    // [ui] The 16-bit id of the pane's container; -1 for none.
    virtual short GetContainerId() { return -1; }
    // [ui] A press of a mouse button on the pane, before the press reaches a control: the pane
    // takes the program's edit focus. Nothing by default.
    virtual void TakeEditFocus() {}

    // [ui] The context menu of a control: the parameter items appended, the menu run below the
    // control, the choice carried out.
    void SiteContextMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Appends "MIDI Remote Control..." (1) and, for a container with an edit target,
    // "Latch %s in "%s"" (2); the number of items appended.
    int BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Command 1: the remote-control learn of the control's parameter; 2: the control's value
    // written into the container's edit target; others nothing.
    void OnControlMenuCommand(int nCommand, CNWControl* pControl);
    // [ui] The tooltip's text: the control's display text, at most 79 characters; TRUE.
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult);

    // The site's host operations (the window-based ones are CNWWindowHost's).
    void LayoutControls() override = 0;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // The windowless controls' mouse protocol (CNWMouseHost's), with the edit focus: a left
    // press or a double click first lets the pane take the edit focus (TakeEditFocus). Release:
    // the focused control released, the capture let go when the pane holds it. Move: hot
    // tracking, then the focused control moved. A pane that maps the message itself replaces
    // its handler.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    // Right press: the edit focus taken, the control under the point focused. Not mapped here;
    // a pane maps it (ON_WM_RBUTTONDOWN) when it wants it.
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
