#pragma once

// CTreeCtrlBorderDecorator: the window around a tree control: it makes the tree as its child 1
// (the tree's own scroll bars take no room) and shows flat scroll bars beside it (101
// vertical, 102 horizontal), each exactly when the tree has the matching scroll style; their
// scroll information follows the tree's at idle time, and their scrolling goes to the tree.
// The rest of its client area is filled with the panel colour.
// Ownership: owns the tree (deleted with the decorator) and the two bars (made on WM_CREATE,
//   gone on WM_DESTROY). Threads: [ui] only; no lock.

#include "AfxWin.h"

#include <memory>

class CHiddenScrollBarTreeCtrl;
class COurFlatScrollBar;

class CTreeCtrlBorderDecorator : public CWnd
{
    DECLARE_DYNAMIC(CTreeCtrlBorderDecorator)
public:
    enum
    {
        IDC_TREE = 1,
        IDC_VBAR = 101,
        IDC_HBAR = 102
    };

    CTreeCtrlBorderDecorator(CHiddenScrollBarTreeCtrl* pTree, DWORD dwTreeStyle);
    ~CTreeCtrlBorderDecorator() override;

    CHiddenScrollBarTreeCtrl* GetTree() const { return m_pTree.get(); }
    COurFlatScrollBar* GetVertBar() const { return m_pVBar.get(); }
    COurFlatScrollBar* GetHorzBar() const { return m_pHBar.get(); }

    // [ui] The bars take the tree's scroll information; a bar whose visibility no longer
    // matches the tree's style lays the window out again.
    void SyncScrollBars();
    // [ui] The tree and the wanted bars placed over the client area.
    void Layout();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CHiddenScrollBarTreeCtrl> m_pTree;
    std::unique_ptr<COurFlatScrollBar> m_pVBar;
    std::unique_ptr<COurFlatScrollBar> m_pHBar;
    DWORD m_dwTreeStyle;
    CRect m_rcLast;
};
