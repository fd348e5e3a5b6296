/*
 * Keeps a list box and two separate scroll bars in step. Creation makes the list window first,
 * then the bars; from then on SyncScrollBars copies the list's scroll state into the bars and
 * Layout divides the client area between them. Scroll messages go to the list first, and the
 * result is read back from it, so the list alone holds the true position. Layout and
 * SyncScrollBars return at once until the list window and both bars exist, and again after the
 * bars are gone, so they may be called at any moment.
 */
#include "CFilterListCtrlBorderDecorator.h"

#include "CFilterListCtrl.h"
#include "COurFlatScrollBar.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFilterListCtrlBorderDecorator, CWnd)

BEGIN_MESSAGE_MAP(CFilterListCtrlBorderDecorator, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CFilterListCtrlBorderDecorator::CFilterListCtrlBorderDecorator(CFilterListCtrl* pList, COLORREF crEven, COLORREF crOdd,
                                                               COLORREF crText, COLORREF crEvenDisabled,
                                                               COLORREF crOddDisabled, COLORREF crTextDisabled,
                                                               DWORD dwListStyle)
    : m_pList(pList)
    , m_crEven(crEven)
    , m_crOdd(crOdd)
    , m_crText(crText)
    , m_crEvenDisabled(crEvenDisabled)
    , m_crOddDisabled(crOddDisabled)
    , m_crTextDisabled(crTextDisabled)
    , m_dwListStyle(dwListStyle)
{
}

// The window has to go here, while this class's message map and members are still in place: in the
// base destructor OnDestroy of this class would no longer be reached.
CFilterListCtrlBorderDecorator::~CFilterListCtrlBorderDecorator()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

int CFilterListCtrlBorderDecorator::OnCreate(LPCREATESTRUCT lpcs)
{
    // A missing list fails the creation just as a base failure does; -1 from WM_CREATE makes
    // Windows destroy the new window.
    if (CWnd::OnCreate(lpcs) == -1 || !m_pList)
        return -1;
    // The list starts with an empty rectangle and gets its real size from Layout.
    if (!m_pList->Create(m_dwListStyle | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), this, IDC_LIST))
        return -1;
    // SetColors takes odd before even, while this class's constructor takes even before odd. All
    // are COLORREF, so the compiler would not notice a swap.
    m_pList->SetColors(m_crOdd, m_crEven, m_crText, m_crOddDisabled, m_crEvenDisabled, m_crTextDisabled);
    m_pVBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleVert, IDC_VBAR);
    m_pHBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleHorz, IDC_HBAR);
    for (COurFlatScrollBar* pBar : {m_pVBar.get(), m_pHBar.get()})
    {
        // Starting colours until SetScrollBarLook is called: the odd row's background and the text
        // colour.
        pBar->m_crBackground = m_crOdd;
        pBar->m_crThumb = m_crText;
    }
    SyncScrollBars();
    return 0;
}

void CFilterListCtrlBorderDecorator::OnDestroy()
{
    // Only the bars go here; the list object stays until the decorator itself is deleted.
    m_pVBar.reset();
    m_pHBar.reset();
    CWnd::OnDestroy();
}

void CFilterListCtrlBorderDecorator::SetScrollBarLook(COLORREF crThumb, COLORREF crBackground, COLORREF crFrame,
                                                      int nThickness, UINT nVThumbId, UINT nHThumbId,
                                                      UINT nVArrowFirstId, UINT nVArrowSecondId, UINT nHArrowFirstId,
                                                      UINT nHArrowSecondId)
{
    struct Look
    {
        COurFlatScrollBar* pBar;
        UINT nThumb, nFirst, nSecond;
    };
    for (const Look& look : {Look{m_pVBar.get(), nVThumbId, nVArrowFirstId, nVArrowSecondId},
                             Look{m_pHBar.get(), nHThumbId, nHArrowFirstId, nHArrowSecondId}})
    {
        // Before WM_CREATE and after WM_DESTROY there is no bar, and the look is dropped rather
        // than remembered, so this must be called on a created window.
        if (look.pBar == nullptr)
            continue;
        look.pBar->m_crThumb = crThumb;
        look.pBar->m_crBackground = crBackground;
        look.pBar->m_crFrame = crFrame;
        look.pBar->m_nThickness = nThickness;
        if (look.nThumb != 0)
        {
            // The old picture is deleted first so that the object is free to take the new handle.
            look.pBar->m_bmZoomHandle.DeleteObject();
            look.pBar->m_bmZoomHandle.LoadBitmap(look.nThumb);
        }
        if (look.nFirst != 0 || look.nSecond != 0)
            look.pBar->SetArrowBitmaps(look.nFirst, look.nSecond);
        look.pBar->Invalidate();
    }
    // SyncScrollBars lays out only when a bar must appear or vanish; a new thickness alone needs
    // the explicit Layout.
    SyncScrollBars();
    Layout();
}

void CFilterListCtrlBorderDecorator::SetListBackground(UINT nBitmapId)
{
    if (m_pList)
        m_pList->SetBackgroundBitmap(nBitmapId);
}

void CFilterListCtrlBorderDecorator::ForwardToList(UINT nFirstId, UINT nSecondId)
{
    // A first id of 0 leaves both pictures alone, whatever the second id is.
    if (m_pList && nFirstId != 0)
        m_pList->SetStateBitmaps(nFirstId, nSecondId);
}

void CFilterListCtrlBorderDecorator::Layout()
{
    if (!m_pList || m_pList->GetSafeHwnd() == nullptr || !m_pVBar || !m_pHBar)
        return;
    CRect rc;
    GetClientRect(&rc);
    const DWORD dwStyle = m_pList->GetStyle();
    const BOOL bVert = (dwStyle & WS_VSCROLL) != 0, bHorz = (dwStyle & WS_HSCROLL) != 0;
    const int cxV = m_pVBar->m_nThickness, cyH = m_pHBar->m_nThickness;
    CRect rcList(rc);
    // With a client area of 200 x 100, both bars wanted and thickness 16, the horizontal bar is
    // 184 wide at y = 84, the vertical one 84 high at x = 184, and the list gets 184 x 84. The 16
    // x 16 corner belongs to neither bar.
    if (bHorz)
    {
        m_pHBar->MoveWindow(rc.left, rc.bottom - cyH, rc.Width() - (bVert ? cxV : 0), cyH);
        rcList.bottom -= cyH;
    }
    if (bVert)
    {
        m_pVBar->MoveWindow(rc.right - cxV, rc.top, cxV, rc.Height() - (bHorz ? cyH : 0));
        rcList.right -= cxV;
    }
    // Visibility comes from the same style bits SyncScrollBars compares, so the next sync finds no
    // mismatch unless the list's style has changed since.
    m_pHBar->ShowWindow(bHorz ? SW_SHOW : SW_HIDE);
    m_pVBar->ShowWindow(bVert ? SW_SHOW : SW_HIDE);
    m_pList->MoveWindow(&rcList);
}

void CFilterListCtrlBorderDecorator::SyncScrollBars()
{
    if (!m_pList || m_pList->GetSafeHwnd() == nullptr || !m_pVBar || !m_pHBar)
        return;
    BOOL bRelayout = FALSE;
    const DWORD dwStyle = m_pList->GetStyle();
    struct Pair
    {
        COurFlatScrollBar* pBar;
        int nBar;
        DWORD dwStyleBit;
    };
    for (const Pair& p : {Pair{m_pVBar.get(), SB_VERT, WS_VSCROLL}, Pair{m_pHBar.get(), SB_HORZ, WS_HSCROLL}})
    {
        SCROLLINFO listInfo{};
        listInfo.cbSize = sizeof(listInfo);
        listInfo.fMask = SIF_ALL;
        // A failed query counts as an all-zero range, so the bar does not keep old numbers.
        if (!::GetScrollInfo(m_pList->m_hWnd, p.nBar, &listInfo))
            listInfo = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        const SCROLLINFO& barInfo = p.pBar->GetInfo();
        // This runs at idle time, so the bar is written and redrawn only when some field differs.
        if (barInfo.nMin != listInfo.nMin || barInfo.nMax != listInfo.nMax || barInfo.nPage != listInfo.nPage ||
            barInfo.nPos != listInfo.nPos || barInfo.nTrackPos != listInfo.nTrackPos)
        {
            listInfo.fMask = SIF_ALL;
            p.pBar->SetScrollInfo(&listInfo, TRUE);
        }
        const BOOL bWanted = (dwStyle & p.dwStyleBit) != 0;
        // This reads the bar's own WS_VISIBLE bit, which stays set while a parent is hidden, so a
        // hidden parent does not cause a new layout at each idle pass.
        if (bWanted != ((p.pBar->GetStyle() & WS_VISIBLE) != 0))
            bRelayout = TRUE;
    }
    // One layout after both bars are checked, because each bar's length depends on whether the
    // other is shown.
    if (bRelayout)
        Layout();
}

void CFilterListCtrlBorderDecorator::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    Layout();
}

LRESULT CFilterListCtrlBorderDecorator::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // Picks up changes that did not come through the bars, such as keyboard scrolling or added
    // rows.
    SyncScrollBars();
    return 0;
}

void CFilterListCtrlBorderDecorator::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    // SendMessage returns after the list has handled the scroll, so the sync below reads the new
    // position. The zero lParam marks the message as coming from a window's own bar, not from a
    // control.
    if (m_pList)
        m_pList->SendMessage(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos), 0);
    SyncScrollBars();
}

void CFilterListCtrlBorderDecorator::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    if (m_pList)
        m_pList->SendMessage(WM_HSCROLL, MAKEWPARAM(nSBCode, nPos), 0);
    SyncScrollBars();
}
