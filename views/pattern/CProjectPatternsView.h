#pragma once

// CProjectPatternsView: the "In project" page of the browser panel: under the header "Project
// patterns" the pattern bin, with the patterns some track plays under "In use" and the others
// under "Not in use", and two buttons in the header: one deletes the caret's pattern, the other
// every pattern not in use (each one command). It keeps the tree in step with the project, deletes the caret's pattern
// (Delete, one command), ends every preview selection when the transport stops, and purges the
// pattern cache's stale entries at most once in 5001 ms while the transport is stopped and no
// project is being opened.
// Ownership: made by run-time class with the main window's document; deletes itself with its
//   window; owns the tree decorator (which owns the tree); the buttons belong to the site.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CEditContextTarget.h"
#include "CNWWindowHost.h"
#include "CTreeCtrlBorderDecorator.h"

#include <memory>
#include <set>

class CNWBitmapButton;
class CPatternBinTreeCtrl;

class CProjectPatternsView : public CNWWindowHost<CView, TRUE, CNWControlSite>, public CEditContextTarget
{
    DECLARE_DYNCREATE(CProjectPatternsView)
public:
    enum : UINT
    {
        kCmdDelete = 32806,
        kCmdSelectAll = 32837,
    };
    // The least time between two purges of the pattern cache, in milliseconds.
    static constexpr DWORD kPurgeIntervalMs = 5000;

    CProjectPatternsView();
    ~CProjectPatternsView() override;

    // [ui] Makes this view the document's edit target and the paste target kind 1.
    virtual void Activate();
    // [ui] The tree row under the mouse cursor (on its icon, label, indent, button or state
    // icon), or null.
    HTREEITEM HitTestCursor() const;
    // [ui] Rebuilds every row from the project's used and unused patterns.
    void BuildTree();
    // [ui] Brings the rows in step with the project: rows of patterns that changed folder or
    // went are deleted, new patterns get rows.
    void RefreshTree();
    // [ui] Refreshes every view of the document with the hint.
    void UpdateViews(LPARAM lHint);

    CPatternBinTreeCtrl* GetTree() const;
    CTreeCtrlBorderDecorator* GetDecorator() const { return m_pDecorator.get(); }
    HTREEITEM GetInUseRoot() const { return m_hInUse; }
    HTREEITEM GetNotInUseRoot() const { return m_hNotInUse; }
    // The tick count of the last purge of the pattern cache (0 before the first).
    static DWORD GetLastPurgeTime();
    static void SetLastPurgeTime(DWORD dwTime);

    // The edit focus.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    CNWBitmapButton* GetDeleteButton() const { return m_pDelete; }
    CNWBitmapButton* GetDeleteUnusedButton() const { return m_pDeleteUnused; }

    // The control site's host operations.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()

private:
    bool IsActiveEditTarget();
    void SetPasteTarget();
    HTREEITEM InsertPatternRow(HTREEITEM hParent, short nId, int nTag, HTREEITEM hAfter);
    void RefreshFolder(HTREEITEM hRoot, const std::set<short>& wanted, const std::set<short>& other);
    int DeleteCaretPattern();
    void OnTimerTick();
    CNWBitmapButton* MakeButton(int nNormal, int nHot, int nPressed, UINT nTipId);

    std::unique_ptr<CTreeCtrlBorderDecorator> m_pDecorator;
    CPatternBinTreeCtrl* m_pTree = nullptr;  // owned by the decorator
    CNWBitmapButton* m_pDeleteUnused = nullptr;  // owned by the site
    CNWBitmapButton* m_pDelete = nullptr;        // owned by the site
    HTREEITEM m_hInUse = nullptr;
    HTREEITEM m_hNotInUse = nullptr;
    BOOL m_bPreviewSeen = FALSE;
};
