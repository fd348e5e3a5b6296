// CVScrollMgr: the vertical scroll and zoom of linked windows.

#include "CVScrollMgr.h"

#include <algorithm>
#include <cmath>

CVScrollMgr::CVScrollMgr(int nUnitHeight, int nZoom, int nMinZoom, int nMaxZoom)
    : m_nZoom(nZoom), m_nMaxZoom(nMaxZoom), m_nMinZoom(nMinZoom), m_nUnitHeight(nUnitHeight)
{
}

int CVScrollMgr::AddWindow(CWnd* pWnd)
{
    // A non-zero result from the base ends the call before the extent or the scroll bars are
    // touched.
    if (CScrollMgr::AddWindow(pWnd) != 0)
        return 1;
    CRect rc;
    if (pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
    {
        pWnd->GetClientRect(&rc);
        // The extent is shared, so the window added last decides the page size for all of them.
        m_nVisibleExtent = rc.Height();
    }
    UpdateScrollBars(0);
    return 0;
}

int CVScrollMgr::UnitsToPixels(int nRows)
{
    // Zoom counts in tenths: a unit height of 16 at zoom 15 makes rows of 24 pixels, so 3 rows
    // give 72. The product is formed in 64 bits and divided last, which keeps the fraction of a
    // row's height until the end.
    return static_cast<int>(static_cast<long long>(m_nUnitHeight) * m_nZoom * nRows / 10);
}

int CVScrollMgr::PixelsToUnits(int nPixels)
{
    long long nRowTenths = static_cast<long long>(m_nUnitHeight) * m_nZoom;
    // Only whole rows count: with the same 24-pixel rows, 100 pixels give 1000 / 240 = 4. A row
    // height of zero gives 0 instead of a division by zero.
    return nRowTenths > 0 ? static_cast<int>(static_cast<long long>(nPixels) * 10 / nRowTenths) : 0;
}

bool CVScrollMgr::ApplyZoom(double dZoom)
{
    // Halves round up, so 12.5 becomes 13, and the limits are applied to the rounded value.
    int nZoom = static_cast<int>(std::trunc(dZoom + 0.5));
    nZoom = std::max(m_nMinZoom, std::min(m_nMaxZoom, nZoom));
    if (nZoom == m_nZoom)
        return false;
    m_nZoom = nZoom;
    return true;
}

void CVScrollMgr::SetZoom(double dZoom)
{
    if (ApplyZoom(dZoom))
        UpdateScrollBars(0);
}

void CVScrollMgr::SetZoomKeepPosition(double dZoom)
{
    // Taken before the zoom changes, because GetPage depends on it. With top 10 and page 20 the
    // bottom is 30; if the new zoom halves the page to 10, the top moves to 20.
    int nBottom = m_nTop + GetPage();
    if (ApplyZoom(dZoom))
        UpdateScrollBars(nBottom);
}

void CVScrollMgr::SetZoomAt(double dZoom, int nRow, double dFraction, BOOL bUpdate)
{
    ApplyZoom(dZoom);
    // The page is measured at the new zoom. Row 100 at fraction 0.5 with a page of 20 puts the top
    // at 90, so the row stays halfway down.
    m_nTop = nRow - static_cast<int>(std::trunc(GetPage() * dFraction + 0.5));
    // This limit ignores the page; UpdateScrollBars applies the tighter one, range less page, when
    // bUpdate is set.
    m_nTop = std::max(0, std::min(m_nRange, m_nTop));
    if (bUpdate)
        UpdateScrollBars(0);
}

void CVScrollMgr::ZoomIn()
{
    if (m_nZoom >= m_nMaxZoom)
        return;
    if (::GetKeyState(VK_SHIFT) < 0)
        m_nZoom = m_nMaxZoom;
    else
        m_nZoom = static_cast<int>(std::ceil(std::min(static_cast<float>(m_nMaxZoom), static_cast<float>(m_nZoom) * 1.25f)));
    UpdateScrollBars(0);
}

void CVScrollMgr::ZoomOut()
{
    if (m_nZoom <= m_nMinZoom)
        return;
    if (::GetKeyState(VK_SHIFT) < 0)
        m_nZoom = m_nMinZoom;
    else
        m_nZoom = static_cast<int>(std::floor(std::max(static_cast<float>(m_nMinZoom), static_cast<float>(m_nZoom) * 0.8f)));
    UpdateScrollBars(0);
}

BOOL CVScrollMgr::CanZoomIn()
{
    return m_nZoom < m_nMaxZoom;
}

BOOL CVScrollMgr::CanZoomOut()
{
    return m_nMinZoom < m_nZoom;
}

double CVScrollMgr::GetZoom()
{
    return m_nZoom;
}

double CVScrollMgr::GetMinZoom()
{
    return m_nMinZoom;
}

double CVScrollMgr::GetMaxZoom()
{
    return m_nMaxZoom;
}

void CVScrollMgr::SetTracking(BOOL) {}

// Only computes the zoom; the caller has to set it. An extent of 600 pixels for 20 rows of unit
// height 10 gives 6000 / 200 = 30, before the limits.
double CVScrollMgr::ZoomToFit(int nRows)
{
    long long nRowPixels = static_cast<long long>(nRows) * m_nUnitHeight;
    if (nRowPixels <= 0)
        return m_nMaxZoom;
    int nZoom = static_cast<int>(static_cast<long long>(m_nVisibleExtent) * 10 / nRowPixels);
    return std::max(m_nMinZoom, std::min(m_nMaxZoom, nZoom));
}

void CVScrollMgr::UpdateScrollBars(int nBottomRow)
{
    int nPage = GetPage();
    if (nBottomRow != 0)
        m_nTop = std::max(0, nBottomRow - nPage);
    else
        m_nTop = std::max(0, std::min(m_nRange - nPage, m_nTop));
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
    si.nMin = 0;
    si.nMax = m_nRange;
    si.nPage = static_cast<UINT>(std::max(0, nPage));
    si.nPos = m_nTop;
    for (CWnd* pWnd : m_windows)
    {
        if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd))
            continue;
        // Through the window, so that a pane of a splitter passes it to its shared scroll bar.
        SCROLLINFO siWnd = si;
        pWnd->SetScrollInfo(SB_VERT, &siWnd, TRUE);
        pWnd->ScrollWindow(0, 0);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        // The size message is posted, not sent, so its handler runs after this update has
        // finished.
        if (::GetWindowPlacement(pWnd->m_hWnd, &wp) && wp.showCmd == SW_SHOWNORMAL)
            ::PostMessage(pWnd->m_hWnd, WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(wp.rcNormalPosition.right - wp.rcNormalPosition.left,
                                     wp.rcNormalPosition.bottom - wp.rcNormalPosition.top));
    }
    RedrawAll();
}

int CVScrollMgr::OnScroll(const int* pCode, int nThumb, int nVisibleExtent, int nRange)
{
    // The old values are kept so that the end can tell whether anything changed.
    int nOldTop = m_nTop, nOldExtent = m_nVisibleExtent, nOldRange = m_nRange;
    m_nVisibleExtent = nVisibleExtent;
    m_nRange = nRange;
    // Uses the new extent, so paging and the final limit fit the window's present size.
    int nPage = GetPage();
    if (pCode != nullptr)
    {
        switch (*pCode)
        {
        case SB_LINEUP:
            if (m_nTop >= 1)
                --m_nTop;
            break;
        case SB_LINEDOWN:
            if (m_nTop + nPage < m_nRange)
                ++m_nTop;
            break;
        case SB_PAGEUP:
            m_nTop = m_nTop >= nPage ? m_nTop - nPage : 0;
            break;
        case SB_PAGEDOWN:
            m_nTop = m_nTop + nPage < m_nRange ? m_nTop + nPage : m_nRange;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            m_nTop = std::max(0, nThumb);
            break;
        case SB_TOP:
            m_nTop = 0;
            break;
        case SB_BOTTOM:
            // Goes past the last full page on purpose; the limit after the switch brings it back.
            // With range 100 and page 20 the top ends at 80.
            m_nTop = m_nRange;
            break;
        default:
            break;
        }
    }
    m_nTop = std::max(0, std::min(m_nRange - nPage, m_nTop));
    // Stopping here when nothing changed also keeps a size handler that calls this with the same
    // values from setting off another round of posted size messages.
    if (m_nTop == nOldTop && m_nVisibleExtent == nOldExtent && m_nRange == nOldRange)
        return 0;
    UpdateScrollBars(0);
    return 1;
}

int CVScrollMgr::EnsureVisible(int nRow, BOOL bGrow)
{
    if (!bGrow)
        nRow = std::min(nRow, m_nRange);
    int nPage = GetPage();
    // The row just past the page, top + page, counts as visible too.
    if (m_nTop <= nRow && nRow <= m_nTop + nPage)
        return 0;
    // A row below goes to top + page, a row above becomes the top. With top 10 and page 20, row 35
    // gives top 15.
    int nTop = nRow > m_nTop + nPage ? nRow - nPage : std::max(0, nRow);
    int nCode = SB_THUMBTRACK;
    // The range is raised to at least page + top, or OnScroll would pull the new top back.
    OnScroll(&nCode, nTop, m_nVisibleExtent, std::max(m_nRange, nPage + nTop));
    return 1;
}

int CVScrollMgr::ScrollBy(int nRows, BOOL bGrow)
{
    // Aims at the row nRows past the bottom, so the top moves by the same amount: top 10, page 20
    // and 3 rows aim at row 33 and give top 13. Moving up aims from the top instead, and 0 rows
    // finds its row visible and does nothing.
    if (nRows > 0)
        return EnsureVisible(m_nTop + GetPage() + nRows, bGrow);
    return EnsureVisible(m_nTop + nRows, bGrow);
}
