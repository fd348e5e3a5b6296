#pragma once

// CControlBar: a bar that docks on a side of its frame or floats in a small frame of its own.
// A bar made as a child of a frame joins the frame's list of bars; EnableDocking gives it a
// dock context (the drag-and-resize tracker, made by CreateDockContext so that a kit can give
// its own), after which the frame's DockControlBar and FloatControlBar place it. A docked bar
// is a child of one of the frame's dock bars (CDockBar); a floating bar is a child of the
// dock bar inside a CMiniDockFrameWnd. The layout asks each bar for its size through
// CalcFixedLayout, or CalcDynamicLayout for bars with CBRS_SIZE_DYNAMIC.
// Ownership: usually a member of its frame; owns its dock context. Threads: [ui]. No locks.

#include "CWnd.h"

class CDockBar;
class CDockContext;
class CFrameWnd;

// Bar styles (m_dwStyle) and dock styles (EnableDocking).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// CalcDynamicLayout's modes.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

class CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwStyle; }
    virtual void SetBarStyle(DWORD dwStyle);
    // [ui] Lets the bar dock on the sides in dwDockStyle (CBRS_ALIGN_*, CBRS_FLOAT_MULTI) and
    // makes its dock context (CreateDockContext) when it has none.
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    BOOL IsFloating() const;
    BOOL IsDockBar() const { return m_bDockBar; }
    // The frame the bar belongs to (its dock site), whether docked or floating.
    CFrameWnd* GetDockingFrame() const { return m_pDockSite; }
    CDockBar* GetDockBar() const { return m_pDockBar; }
    CDockContext* GetDockContext() const { return m_pDockContext; }
    virtual BOOL IsVisible() const;

    // The size the bar wants: bStretch to fill the dock bar, bHorz docked horizontally.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // The size for nLength (-1: none) in the LM_* mode; bars without CBRS_SIZE_DYNAMIC answer
    // their fixed layout.
    virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
    // The client rectangle less the bar's borders.
    virtual void CalcInsideRect(CRect& rect, BOOL bHorz) const;
    // The dock context EnableDocking makes: a plain CDockContext here.
    virtual CDockContext* CreateDockContext();
    virtual void OnBarStyleChange(DWORD, DWORD) {}
    virtual void DelayShow(BOOL bShow);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    DWORD m_dwStyle = 0;        // CBRS_* bar style
    DWORD m_dwDockStyle = 0;    // where it may dock
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;
    CDockContext* m_pDockContext = nullptr;
    BOOL m_bDockBar = FALSE;    // this bar is a dock bar
    BOOL m_bAutoDelete = FALSE; // deleted with its window
    int m_nMRUWidth = 32767;    // the floating width last used
    int m_cxLeftBorder = 0, m_cxRightBorder = 0, m_cyTopBorder = 0, m_cyBottomBorder = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};
