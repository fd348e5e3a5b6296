#pragma once

// CGrooveHeaderView: the header row above the groove matrix's cell grid, the top pane of the
// groove column of the main window's arrangement splitter: one button per groove, named with
// the groove's name, that starts or stops the whole groove; a button dragged sideways moves its
// groove (name and cells) in one undoable step; the play-source button at the right switches
// every track between the arrangement and the matrix. It registers with the groove views' column
// state (CGrooveColumns) when it is made, which makes that state the model's listener, and leaves
// it when it goes.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; the
//   site deletes the buttons; the model is borrowed.
// Threads: [ui] only.

#include "CEditContextTarget.h"
#include "CNWView.h"

#include <map>

class CGroovePane;
class CNWMultiBtn;

class CGrooveHeaderView : public CNWView, public CEditContextTarget
{
    DECLARE_DYNCREATE(CGrooveHeaderView)
public:
    static constexpr int kStripWidth = 32;

    CGrooveHeaderView() = default;
    ~CGrooveHeaderView() override;

    // [ui] One button per groove of the model (64 without names); new buttons take the groove's
    // name, or its number. The model's names are left as they are (a groove without a name
    // shows its number), so a project's stored names change only by an edit.
    void RebuildColumnButtons();
    // [ui] Every button takes its groove's name (or number) and trigger state.
    void UpdateButtonNames();
    void RefreshTriggerStates();
    void RefreshPlaySourceButton();
    // [ui] The model's cell width changed: the buttons take their new look and places.
    void RelayoutColumns();
    // [ui] Makes the header the document's active edit target.
    void TakeEditFocus();
    // [ui] The groove's button (null when none), and whether a control is a column button.
    CNWMultiBtn* GetColumnButton(int nGroove) const;
    BOOL IsColumnButton(CNWControl* pControl, int* pnGroove) const;
    CNWMultiBtn* GetPlaySourceButton() const { return m_pPlaySource; }
    int GetFocusGroove() const { return m_nFocusGroove; }
    void SetFocusGroove(int nGroove);
    // [ui] While a button is dragged: 3; pressed and not moved yet: 1; else 0. The groove the
    // drag would move it to (-1 none).
    int GetDragState() const { return m_nDragState; }
    int GetDropGroove() const { return m_nDropTarget; }
    // [ui] The groove whose column holds the client x (within the grooves).
    int GrooveAtX(int x);
    // [ui] The columns scrolled: the buttons move to their new places (the hit tests need them
    // there before the next paint).
    void OnColumnsScrolled();
    // [ui] Repaints the groove's button (nothing when it has none).
    void InvalidateGrooveButton(int nGroove);
    // [ui] The tooltip names the control under the cursor (not the notification's tool).
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;

    // The column menu (the first popup of menu 17140) and its commands.
    enum : UINT
    {
        kMenuColumn = 17140,
        kCmdColumnRemote = 33062,
        kCmdClearGroove = 33065,
        kCmdSelectGroove = 33078,
        kCmdRenameGroove = 33077,
        kCmdInsertGroove = 33071,
        kCmdRemoveGroove = 32806,
        kCmdEditName = 33068,   // F2
    };
    // [ui] Greys "Remove Groove" while the model has fewer than two grooves.
    void PrepareColumnMenu(CMenu* pPopup);
    // [ui] may block (the learn, the in-place editor). Runs a command of the column menu on the
    // groove.
    void RunColumnCommand(UINT nCommand, int nGroove);
    // [ui] may block (runs the in-place editor's loop). Edits the groove's name over its button;
    // an accepted change renames the groove in one undoable step. TRUE when it was renamed.
    BOOL EditGrooveName(int nGroove);

    // CEditContextTarget
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override;
    int CanCloseEditTarget() override { return 0; }

    // The site's host operations.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    BOOL IsActiveEditTarget();
    void SetColumnLook(CNWMultiBtn* pButton);
    CString ColumnName(int nGroove);
    int GrooveX(int nGroove);

    std::map<int, CNWMultiBtn*> m_columns;   // the site deletes the buttons
    CNWMultiBtn* m_pPlaySource = nullptr;
    int m_nDragState = 0;
    int m_nFocusGroove = 0;
    CPoint m_ptPress{-1, -1};
    int m_nDragSource = -1;
    int m_nDropTarget = -1;
    CPoint m_ptLastDrag{0, 0};   // where the drag's last move was: the auto-scroll moves there again
    int m_nScrollCache = -1;     // the first visible groove the buttons were placed for
};
