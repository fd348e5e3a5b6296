// CDockBar: the rows of docked bars, docking into them and the default row layout.

#include "CDockBar.h"

#include "CFrameWnd.h"
#include "CMiniDockFrameWnd.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
    ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating)
{
    m_bDockBar = TRUE;
}

// Bars are borrowed, so none is deleted. A bar whose back pointer names another dock bar is left
// alone.
CDockBar::~CDockBar()
{
    // The bars still here forget it.
    for (CControlBar* pBar : m_arrBars)
        if (pBar != nullptr && pBar->m_pDockBar == this)
            pBar->m_pDockBar = nullptr;
}

BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    // Starts with an empty rectangle; the real size comes from the frame's layout through
    // OnSizeParent.
    return CWnd::Create(lpszClass, nullptr, dwStyle | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 0, 0),
                        pParentWnd, nID);
}

int CDockBar::GetDockedCount() const
{
    // The null entries are row ends, not bars, so the size of m_arrBars would count too many.
    return static_cast<int>(std::count_if(m_arrBars.begin(), m_arrBars.end(), [](CControlBar* p) { return p != nullptr; }));
}

int CDockBar::GetDockedVisibleCount() const
{
    return static_cast<int>(std::count_if(m_arrBars.begin(), m_arrBars.end(), [](CControlBar* p) { return p != nullptr && p->IsVisible(); }));
}

std::vector<std::vector<CControlBar*>> CDockBar::GetRows() const
{
    // Starts with one row so that back() is valid for the first bar. Each null opens another row:
    // A, B, null, C, null gives {A, B}, {C} and an empty row, which the erase below drops.
    std::vector<std::vector<CControlBar*>> rows(1);
    for (CControlBar* pBar : m_arrBars)
    {
        if (pBar == nullptr)
            rows.emplace_back();
        else
            rows.back().push_back(pBar);
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& row) { return row.empty(); }), rows.end());
    return rows;
}

// Rebuilds the list from GetRows: null, A, null, null, B becomes A, null, B, null. Indexes into
// m_arrBars taken earlier are no longer valid afterwards.
void CDockBar::Compact()
{
    // Every row ends with one null; no empty rows.
    std::vector<CControlBar*> out;
    for (const auto& row : GetRows())
    {
        out.insert(out.end(), row.begin(), row.end());
        out.push_back(nullptr);
    }
    m_arrBars.swap(out);
}

// Only finds the place; DockControlBar does the inserting. The result is n >= 0 for a place inside
// a row, -1 for a new row at the end, and -2 - n for a new row before index n. The offset of 2
// keeps "before index 0" (-2) apart from -1.
int CDockBar::Insert(CControlBar*, const CRect&, CPoint ptMid)
{
    // The index sums below count each row as its bars plus one null, which holds only for a
    // compacted list.
    Compact();
    if (m_bFloating)
        return -1;  // a new row at the end
    BOOL bHorz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    int nAcross = bHorz ? ptMid.y : ptMid.x, nAlong = bHorz ? ptMid.x : ptMid.y;
    int nIndex = 0;
    for (const auto& row : GetRows())
    {
        // The row's extent across the dock bar, from its visible bars' windows.
        int nStart = INT_MAX, nEnd = INT_MIN;
        for (CControlBar* pBar : row)
        {
            // Hidden bars give no extent. A row with no visible bar keeps INT_MAX and cannot be
            // hit, but its entries still count in nIndex.
            if (!pBar->IsVisible())
                continue;
            CRect rc;
            pBar->GetWindowRect(&rc);
            ScreenToClient(&rc);
            nStart = std::min(nStart, static_cast<int>(bHorz ? rc.top : rc.left));
            nEnd = std::max(nEnd, static_cast<int>(bHorz ? rc.bottom : rc.right));
        }
        if (nStart != INT_MAX && nAcross < nStart)
            return -2 - nIndex;  // a new row before this one
        if (nStart != INT_MAX && nAcross < nEnd)
        {
            // Into the row, before the first bar that lies further along.
            int i = nIndex;
            for (CControlBar* pBar : row)
            {
                CRect rc;
                pBar->GetWindowRect(&rc);
                ScreenToClient(&rc);
                if ((bHorz ? rc.left : rc.top) > nAlong)
                    return i;
                ++i;
            }
            // No bar lies further along, so i is the index of the row's null and the bar goes in
            // as the row's last. A row of two starting at index 3 gives 5.
            return i;
        }
        nIndex += static_cast<int>(row.size()) + 1;
    }
    return -1;
}

void CDockBar::DockControlBar(CControlBar* pBar, LPCRECT lpRect)
{
    if (pBar == nullptr || m_hWnd == nullptr)
        return;
    CRect rect;
    if (lpRect != nullptr)
        rect = *lpRect;
    else
        pBar->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // Without a rectangle only the size matters, so it is moved to the origin until the layout
    // places the bar.
    if (lpRect == nullptr)
        rect.OffsetRect(-rect.left, -rect.top);
    // The window moves first, so that leaving a floating frame cannot take it along.
    CDockBar* pOld = pBar->m_pDockBar;
    if (::GetParent(pBar->m_hWnd) != m_hWnd)
        pBar->SetParent(this);
    // Erased directly, because RemoveControlBar would hide a floating frame and post its closing
    // message when its only bar is docked here again. An empty row left by the erase goes in the
    // Compact below.
    if (pOld == this)
    {
        auto it = std::find(m_arrBars.begin(), m_arrBars.end(), pBar);
        if (it != m_arrBars.end())
            m_arrBars.erase(it);
    }
    else if (pOld != nullptr)
        pOld->RemoveControlBar(pBar);
    // Both branches compact the list, so it is empty or ends with a null, and pushing at the end
    // starts a new row.
    int nPos = lpRect != nullptr ? Insert(pBar, rect, rect.CenterPoint()) : (Compact(), -1);
    if (nPos == -1)
    {
        m_arrBars.push_back(pBar);
        m_arrBars.push_back(nullptr);
    }
    else if (nPos <= -2)
    {
        // A new row before row start index -2 - nPos.
        int nAt = -2 - nPos;
        // With A, null, B, null and nPos -4, nAt is 2 and the list becomes A, null, bar, null, B,
        // null.
        m_arrBars.insert(m_arrBars.begin() + nAt, {pBar, nullptr});
    }
    else
        m_arrBars.insert(m_arrBars.begin() + nPos, pBar);
    // Set after the old dock bar has let go, since its RemoveControlBar clears the pointer.
    pBar->m_pDockBar = this;
    // The bar takes this dock bar's side in place of its own, and keeps the floating flag only
    // inside a floating dock bar.
    DWORD dwStyle = (pBar->m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (m_dwStyle & CBRS_ALIGN_ANY);
    if (m_bFloating)
        dwStyle |= CBRS_FLOATING;
    pBar->SetBarStyle(dwStyle);
    pBar->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDockBar::RemoveControlBar(CControlBar* pBar)
{
    auto it = std::find(m_arrBars.begin(), m_arrBars.end(), pBar);
    if (it == m_arrBars.end())
        return FALSE;
    m_arrBars.erase(it);
    // Drops the row end that stays behind when the bar was alone in its row.
    Compact();
    if (pBar->m_pDockBar == this)
        pBar->m_pDockBar = nullptr;
    if (m_bFloating && GetDockedCount() == 0)
    {
        // The floating frame has nothing left: it hides now and goes once the current
        // message is over (it may be the one being handled).
        CWnd* pFrame = GetParent();
        if (pFrame != nullptr)
        {
            pFrame->ShowWindow(SW_HIDE);
            pFrame->PostMessage(WM_MORVANE_FLOATEMPTY);
        }
    }
    return TRUE;
}

LRESULT CDockBar::OnSizeParent(WPARAM wParam, LPARAM lParam)
{
    auto* lpLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (lpLayout == nullptr || m_bFloating)
        return 0;
    // Without a deferred-move handle the frame only asks for sizes, so CalcFixedLayout must
    // measure without moving the bars.
    m_bLayoutQuery = lpLayout->hDWP == nullptr;
    // Stored before the base call, because CalcFixedLayout reads it for the far edge.
    m_rectLayout = lpLayout->rect;
    LRESULT r = CControlBar::OnSizeParent(wParam, lParam);
    // Reset so that a later direct call of CalcFixedLayout moves the bars again.
    m_bLayoutQuery = FALSE;
    return r;
}

// Places bars side by side along a row and stacks the rows across. Horizontal bars of 100x26 and
// 60x30 in one row start at 0 and 100, and the row measures 160x30.
CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // The far edge: the layout rectangle's length, or the frame's client area's.
    CRect layout = m_rectLayout;
    if (layout.IsRectEmpty() && GetParent() != nullptr)
        GetParent()->GetClientRect(&layout);
    int nFar = bHorz ? layout.Width() : layout.Height();
    HDWP hDWP = m_bLayoutQuery ? nullptr : ::BeginDeferWindowPos(static_cast<int>(m_arrBars.size()));
    int nAcross = 0, nMaxAlong = 0;
    for (const auto& row : GetRows())
    {
        int nAlong = 0, nThick = 0;
        for (CControlBar* pBar : row)
        {
            if (!pBar->IsVisible())
                continue;
            CSize size;
            if (m_bFloating)
                size = (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH)
                                                             : pBar->CalcFixedLayout(FALSE, TRUE);
            else if (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC)
                size = pBar->CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
            else
                size = pBar->CalcFixedLayout(FALSE, bHorz);
            CRect rc = bHorz ? CRect(CPoint(nAlong, nAcross), size) : CRect(CPoint(nAcross, nAlong), size);
            // A failed DeferWindowPos returns null; the remaining bars are then measured but not
            // moved, and the batch is not ended.
            if (hDWP != nullptr)
                hDWP = ::DeferWindowPos(hDWP, pBar->m_hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            nAlong += bHorz ? size.cx : size.cy;
            nThick = std::max(nThick, static_cast<int>(bHorz ? size.cy : size.cx));
        }
        nMaxAlong = std::max(nMaxAlong, nAlong);
        nAcross += nThick;
    }
    if (hDWP != nullptr)
        ::EndDeferWindowPos(hDWP);
    // Stretching fills the offered length but does not cut longer rows: bars of 160 in a layout
    // 800 wide give 800, bars of 900 give 900.
    int nLength = bStretch ? std::max(nFar, nMaxAlong) : nMaxAlong;
    return bHorz ? CSize(nLength, nAcross) : CSize(nAcross, nLength);
}

BOOL CDockBar::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CDockBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
}
