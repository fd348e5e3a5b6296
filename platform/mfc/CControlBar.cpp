// CControlBar: styles, docking set-up, the frame's list of bars and the default layout.

#include "CControlBar.h"

#include "CDockBar.h"
#include "CDockContext.h"
#include "CFrameWnd.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    delete m_pDockContext;
    m_pDockContext = nullptr;
}

BOOL CControlBar::PreCreateWindow(CREATESTRUCT& cs)
{
    // The bar style travels in the window style's low word on creation; the window keeps
    // the plain child styles.
    m_dwStyle = static_cast<DWORD>(cs.style) & CBRS_ALL;
    cs.style &= ~static_cast<LONG>(CBRS_ALL);
    cs.style |= WS_CLIPSIBLINGS;
    return CWnd::PreCreateWindow(cs);
}

int CControlBar::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // A bar belongs to the frame it was made in (the frame that owns a floating frame).
    CWnd* pParent = GetParent();
    CFrameWnd* pFrame = pParent != nullptr ? dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(pParent->m_hWnd)) : nullptr;
    if (pFrame == nullptr && pParent != nullptr)
        pFrame = pParent->GetParentFrame();
    m_pDockSite = pFrame;
    if (m_pDockSite != nullptr)
        m_pDockSite->AddControlBar(this);
    return 0;
}

void CControlBar::OnDestroy()
{
    if (m_pDockBar != nullptr)
    {
        m_pDockBar->RemoveControlBar(this);
        m_pDockBar = nullptr;
    }
    if (m_pDockSite != nullptr)
    {
        m_pDockSite->RemoveControlBar(this);
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy()
{
    if (m_bAutoDelete)
        delete this;
}

void CControlBar::SetBarStyle(DWORD dwStyle)
{
    DWORD dwOld = m_dwStyle;
    m_dwStyle = dwStyle;
    if (dwOld != dwStyle)
        OnBarStyleChange(dwOld, dwStyle);
}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle;
    if (m_pDockContext == nullptr && dwDockStyle != 0)
        m_pDockContext = CreateDockContext();
}

CDockContext* CControlBar::CreateDockContext()
{
    return new CDockContext(this);
}

BOOL CControlBar::IsFloating() const
{
    return m_pDockBar != nullptr && m_pDockBar->m_bFloating;
}

BOOL CControlBar::IsVisible() const
{
    return m_hWnd != nullptr && (GetStyle() & WS_VISIBLE) != 0;
}

void CControlBar::DelayShow(BOOL bShow)
{
    ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
}

void CControlBar::CalcInsideRect(CRect& rect, BOOL) const
{
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // The bar as it stands, stretched along the dock bar when asked.
    CRect rc;
    GetWindowRect(&rc);
    CSize size = rc.Size();
    if (bStretch && m_pDockBar != nullptr && !m_pDockBar->m_bFloating)
    {
        CRect dock;
        m_pDockBar->GetClientRect(&dock);
        if (bHorz)
            size.cx = std::max(size.cx, dock.Width());
        else
            size.cy = std::max(size.cy, dock.Height());
    }
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD nMode)
{
    BOOL bHorz = (nMode & (LM_HORZ | LM_HORZDOCK)) != 0;
    return CalcFixedLayout((nMode & LM_STRETCH) != 0, bHorz);
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    // A bar placed directly in a frame takes its share of the free rectangle on its side.
    auto* lpLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (lpLayout == nullptr || !IsVisible())
        return 0;
    BOOL bHorz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    CSize size = CalcFixedLayout(lpLayout->bStretch, bHorz);
    CRect rect = lpLayout->rect;
    if (m_dwStyle & CBRS_ALIGN_TOP)
    {
        rect.bottom = rect.top + size.cy;
        lpLayout->rect.top += size.cy;
    }
    else if (m_dwStyle & CBRS_ALIGN_BOTTOM)
    {
        rect.top = rect.bottom - size.cy;
        lpLayout->rect.bottom -= size.cy;
    }
    else if (m_dwStyle & CBRS_ALIGN_LEFT)
    {
        rect.right = rect.left + size.cx;
        lpLayout->rect.left += size.cx;
    }
    else if (m_dwStyle & CBRS_ALIGN_RIGHT)
    {
        rect.left = rect.right - size.cx;
        lpLayout->rect.right -= size.cx;
    }
    else
        return 0;
    AfxRepositionWindow(lpLayout, m_hWnd, &rect);
    return 0;
}

void CControlBar::OnLButtonDown(UINT nFlags, CPoint pt)
{
    // A press on a docked bar drags it.
    if (m_pDockContext != nullptr && !IsDockBar())
    {
        ClientToScreen(&pt);
        m_pDockContext->StartDrag(pt);
        return;
    }
    CWnd::OnLButtonDown(nFlags, pt);
}

void CControlBar::OnLButtonDblClk(UINT nFlags, CPoint pt)
{
    if (m_pDockContext != nullptr && !IsDockBar())
    {
        m_pDockContext->ToggleDocking();
        return;
    }
    CWnd::OnLButtonDblClk(nFlags, pt);
}

int CControlBar::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    // Clicking a bar leaves the frame's activation as it is.
    (void)pDesktopWnd;
    (void)nHitTest;
    (void)message;
    return MA_NOACTIVATE;
}
