#pragma once

// CMiniDockFrameWnd: the small tool-window frame a floating bar lives in: a caption with the
// bar's name, a sizing frame, and one floating dock bar holding the bar. Pressing the caption
// drags the bar (its dock context), double-clicking it docks the bar back, pressing the
// frame's border resizes a bar of dynamic size, and closing it hides the bar.
// Ownership: made by its dock site (CFrameWnd::CreateFloatingFrame) as a popup it owns;
// deletes itself when its window goes, which happens once it holds no bar.
// Threads: [ui]. No locks.

#include "CDockBar.h"
#include "CFrameWnd.h"

// Posted to a floating frame whose dock bar has become empty: it goes.
#define WM_MORVANE_FLOATEMPTY 0x037E

class CMiniDockFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd();
    ~CMiniDockFrameWnd() override;

    // [ui] The popup owned by pParent, its dock bar taking dwBarStyle's alignment.
    virtual BOOL Create(CWnd* pParent, DWORD dwBarStyle);
    // Sizes the frame around its bar.
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // The bar it holds (the first), nullptr when empty.
    CControlBar* GetBar() const;
    // The frame the bar belongs to.
    CFrameWnd* GetDockSiteFrame() const { return m_pDockSite; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CDockBar m_wndDockBar{TRUE};

protected:
    afx_msg void OnClose();
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnFloatEmpty(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CFrameWnd* m_pDockSite = nullptr;
};
