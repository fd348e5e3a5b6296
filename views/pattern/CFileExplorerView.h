#pragma once

// CFileExplorerView: the "Explore" page of the browser panel: the disk as a tree of folders and
// pattern files (the resource browser tree inside its border decorator), where a click on a
// file previews it and a drag puts it into the project. The view places the tree, paints the
// frame and the edit-focus brackets, takes part in the edit focus (Select All's state, F5
// refreshes the tree, Ctrl+F4 hides the browser), remembers the folder the user browsed to,
// clears the preview selection when the transport stops and reads the tree again when the
// devices change. The first explorer of a run opens at the remembered folder; later ones at
// the desktop.
// Ownership: made by run-time class by the browser panel; deletes itself with its window; owns
//   the decorator (which owns the tree) and its two pens.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CEditContextTarget.h"
#include "CNWWindowHost.h"

#include <memory>

class CResourceBrowserTreeCtrl;
class CTreeCtrlBorderDecorator;

class CFileExplorerView : public CNWWindowHost<CView, TRUE, CNWControlSite>, public CEditContextTarget
{
    DECLARE_DYNCREATE(CFileExplorerView)
public:
    enum : UINT
    {
        kCmdSelectAll = 32837,
        kCmdRefresh = 33002,
        kDecoratorId = 3,
    };
    // The root folder's node flags: file-system items only, files listed (the other bits are
    // carried along).
    static constexpr DWORD kRootFlags = 163;

    CFileExplorerView();
    ~CFileExplorerView() override;

    // [ui] Makes this view the document's edit target and the paste target kind 13.
    virtual void TakeEditFocus();
    // [ui] may block. Opens the tree at the folder and stores it as the explorer folder. E_FAIL
    // (the tree and the setting unchanged) when no such folder exists, or it cannot be shown;
    // E_INVALIDARG for an empty path.
    HRESULT BrowseTo(const CString& path);
    // [ui] may block. Reads the tree again from the desktop and selects the folder selected
    // before, or My Computer when it is gone.
    void Refresh();
    // [ui] The folder of the tree's caret row; empty without one.
    CString GetSelectedPath();
    void Redraw();

    CResourceBrowserTreeCtrl* GetTree() const { return m_pTree; }
    CTreeCtrlBorderDecorator* GetDecorator() const { return m_pDecorator.get(); }
    // Whether an explorer opened at the remembered folder in this run (tests reset it).
    static BOOL IsFolderRestored();
    static void SetFolderRestored(BOOL bRestored);

    // The edit focus.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    // The control site's host operations.
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()

private:
    bool IsActiveEditTarget();
    void SetPasteTarget();
    void OnTimerTick();

    std::unique_ptr<CTreeCtrlBorderDecorator> m_pDecorator;
    CResourceBrowserTreeCtrl* m_pTree = nullptr;  // owned by the decorator
    CPen m_framePen;
    CPen m_innerPen;
    BOOL m_bPlaying = FALSE;
};
