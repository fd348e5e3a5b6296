/*
 * Keeps the horizontal scroll of the groove columns in step between the model and the windows that
 * show it. Scroll messages and requests to show a groove first take the model's position, change
 * it through the base class and write it back, and the header is told when something moved.
 * Changes in the model come in through the listener methods and go out as repaints of the views
 * concerned. One global instance serves all of them, and views on their way out look it up with
 * FindGrooveColumns, which creates nothing.
 */
#include "CGrooveColumns.h"

#include "CGrooveHeaderView.h"
#include "CGroovePane.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"

#include <algorithm>

namespace
{
    CGrooveColumns* g_pGrooveColumns = nullptr;
}

CGrooveColumns::CGrooveColumns() : CHScrollZoomMgr<LONG>(1.0, 1.0, 1.0)
{
    // One groove per unit, one unit per step, one cell width per unit.
    SetLineStep(1);
    CGroovePane* pPane = FindGroovePane();
    SetVisibleExtent(pPane ? pPane->GetCellWidth() : CGroovePane::kDefaultCellWidth);
}

CGrooveColumns::~CGrooveColumns() = default;

void CGrooveColumns::TakePosition(CGroovePane* pPane)
{
    SetPosition(pPane->GetFirstVisibleGroove());
}

void CGrooveColumns::GivePosition(CGroovePane* pPane)
{
    pPane->SetFirstVisibleGroove(static_cast<int>(GetPosition()));
}

void CGrooveColumns::RedrawAll()
{
    if (CGroovePane* pPane = FindGroovePane())
        GivePosition(pPane);
    CHScrollZoomMgr<LONG>::RedrawAll();
}

void CGrooveColumns::UpdateColumnScroll(LONG lOldPos)
{
    CGroovePane* pPane = FindGroovePane();
    if (!pPane)
        return;
    const LONG lRange = pPane->GetGrooveCount(TRUE);
    const int nCellWidth = pPane->GetCellWidth();
    // The old range and width are read before they are overwritten, because the comparison below
    // decides whether the windows are told.
    const LONG lOldRange = GetRange();
    const int nOldWidth = GetVisibleExtent();
    SetRange(lRange);
    SetVisibleExtent(nCellWidth);
    // The page is one groove: the unit width read in units.
    const LONG lPage = GetPage();
    // With 8 grooves and a page of 1 the highest position is 7. With no grooves the limit would be
    // -1, and the outer max makes it 0.
    SetPosition(std::max<LONG>(0, std::min<LONG>(GetPosition(), lRange - lPage)));
    GivePosition(pPane);
    if (GetPosition() != lOldPos || lRange != lOldRange || nCellWidth != nOldWidth)
    {
        UpdateScrollInfo(0);
        if (m_pHeaderView)
            m_pHeaderView->OnColumnsScrolled();
    }
}

// Works in pixels counted from groove 0: with first groove 3, width 73 and x 10, 219 + 10 - 36 =
// 193 pixels are converted. The inner max keeps the upper limit of the clamp from falling below 0
// when there are no grooves.
int CGrooveColumns::GrooveAtX(int x)
{
    CGroovePane* pPane = FindGroovePane();
    if (!pPane)
        return 0;
    const LONG lWidth = pPane->GetCellWidth();
    const LONG lGroove = PixelsToUnits(pPane->GetFirstVisibleGroove() * lWidth + x - lWidth / 2);
    return static_cast<int>(std::clamp<LONG>(lGroove, 0, std::max(0, pPane->GetGrooveCount(TRUE) - 1)));
}

LONGLONG CGrooveColumns::GroovePositionAtX(int x)
{
    CGroovePane* pPane = FindGroovePane();
    const int nWidth = pPane ? pPane->GetCellWidth() : CGroovePane::kDefaultCellWidth;
    return PixelsToUnits(x - nWidth / 2);
}

// A groove left of the view becomes the first one; one too far right moves the view just far
// enough. With 730 usable pixels, width 73 and first groove 0, groove 12 has its right edge at
// 949, so lLast is 0 + 10 - 1 = 9 and the new first groove is 0 + 12 - 9 + 1 = 4. Groove 9 ends
// exactly at 730 and moves nothing.
BOOL CGrooveColumns::ScrollGrooveIntoView(int nGroove, HWND hWnd)
{
    CGroovePane* pPane = FindGroovePane();
    if (!pPane || nGroove < 0 || nGroove >= pPane->GetGrooveCount(TRUE))
        return FALSE;
    TakePosition(pPane);
    RECT client{};
    if (hWnd)
        ::GetClientRect(hWnd, &client);
    const LONG lWidth = client.right - client.left - 32;
    const LONG lFirst = GetPosition();
    const int nCellWidth = pPane->GetCellWidth();
    // The right edge of the groove counted from groove 0.
    const BOOL bBeyond = static_cast<LONG>(nGroove + 1) * nCellWidth > lWidth ? TRUE : FALSE;
    const LONG lLast = lFirst + PixelsToUnits(lWidth) - (bBeyond ? 1 : 0);
    LONG lNewFirst;
    if (nGroove < lFirst)
        lNewFirst = nGroove;
    else if (nGroove <= lLast - 1)
        return FALSE;
    else
        lNewFirst = lFirst + nGroove - lLast + (bBeyond ? 1 : 0);
    if (lNewFirst < 0 || !pPane->GetDocument())
        return FALSE;
    SetPosition(lNewFirst);
    // The position has already changed, so the old one is passed along; without it the update
    // would see no difference.
    UpdateColumnScroll(lFirst);
    return TRUE;
}

void CGrooveColumns::OnGrooveScroll(const BYTE* pCode, int nThumb, int, RECT client)
{
    CGroovePane* pPane = FindGroovePane();
    if (!pPane)
        return;
    TakePosition(pPane);
    const int nCellWidth = pPane->GetCellWidth();
    const int nWidth = std::max(1, nCellWidth);
    // A client 800 pixels wide with cells of 73 holds 10 whole columns and counts as 9; nWidth is
    // at least 1 to avoid dividing by zero.
    const int nVisible = std::max(0, static_cast<int>((client.right - client.left) / nWidth) - 1);
    const LONG lRange = pPane->GetGrooveCount(TRUE) - nVisible;
    // The codes SB_LINELEFT to SB_RIGHT; any other moves nothing.
    int nCode = pCode ? *pCode : -1;
    const BOOL bScrolled =
        OnScroll(nCode >= SB_LINELEFT && nCode <= SB_RIGHT ? &nCode : nullptr, nThumb, nCellWidth, lRange);
    GivePosition(pPane);
    if (bScrolled && m_pHeaderView)
        m_pHeaderView->OnColumnsScrolled();
}

void CGrooveColumns::OnGrooveViewHScroll(CWnd* pView, UINT nSBCode, UINT nPos)
{
    if (!pView || !pView->m_hWnd)
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    pView->GetScrollInfo(SB_HORZ, &info);
    const BYTE code = static_cast<BYTE>(nSBCode);
    CRect client;
    pView->GetClientRect(&client);
    // The scroll message carries only 16 bits of thumb position, so tracking uses the full value
    // from GetScrollInfo.
    OnGrooveScroll(&code, nSBCode == SB_THUMBTRACK ? info.nTrackPos : static_cast<int>(nPos), 0, client);
}

void CGrooveColumns::InvalidateGroove(int nGroove)
{
    if (m_pHeaderView)
        m_pHeaderView->InvalidateGrooveButton(nGroove);
    if (m_pCellGrid)
        m_pCellGrid->InvalidateGrooveColumn(nGroove);
    if (m_pBusArea)
        m_pBusArea->InvalidateGroove(nGroove);
}

BOOL CGrooveColumns::IsHeaderDraggingGroove() const
{
    // State 3 means the column is really being moved; a mere press in the header is state 1 and
    // does not count.
    return m_pHeaderView && m_pHeaderView->GetDragState() == 3 ? TRUE : FALSE;
}

int CGrooveColumns::GetHeaderDropGroove() const
{
    return m_pHeaderView ? m_pHeaderView->GetDropGroove() : -1;
}

void CGrooveColumns::OnGrooveCellChanged(LONG lInstanceId)
{
    if (m_pCellGrid)
        m_pCellGrid->InvalidateCell(lInstanceId);
}

// A negative groove stands for no particular one: the header then reads the trigger states again
// and repaints whole.
void CGrooveColumns::OnGrooveChanged(int nGroove)
{
    if (nGroove >= 0)
    {
        InvalidateGroove(nGroove);
        // The header fills the current groove's whole column, beyond its button.
        CGroovePane* pPane = FindGroovePane();
        if (pPane && nGroove == pPane->GetCurrentGroove() && m_pHeaderView && m_pHeaderView->m_hWnd)
            m_pHeaderView->Invalidate(FALSE);
        return;
    }
    if (m_pHeaderView && m_pHeaderView->m_hWnd)
    {
        m_pHeaderView->RefreshTriggerStates();
        m_pHeaderView->Invalidate(FALSE);
    }
}

void CGrooveColumns::OnGrooveColumnsChanged(BOOL bWidth)
{
    CGroovePane* pPane = FindGroovePane();
    if (!pPane)
        return;
    TakePosition(pPane);
    // The position just taken serves as the old one, so limiting it to fewer grooves counts as a
    // change. At position 7 with 5 grooves left it drops to 4 and the windows are told.
    UpdateColumnScroll(GetPosition());
    if (!bWidth)
        return;
    if (m_pCellGrid && m_pCellGrid->m_hWnd)
        m_pCellGrid->Invalidate(FALSE);
    if (m_pHeaderView)
        m_pHeaderView->RelayoutColumns();
}

CGrooveColumns* GetGrooveColumns()
{
    // The model is fetched before the constructor runs, because the constructor looks it up for
    // the cell width.
    CGroovePane* pPane = GetGroovePane();
    if (!g_pGrooveColumns)
        g_pGrooveColumns = new CGrooveColumns;
    // A model made again (a test's second program start) takes the same views' side.
    if (pPane->GetListener() != g_pGrooveColumns)
        pPane->SetListener(g_pGrooveColumns);
    return g_pGrooveColumns;
}

CGrooveColumns* FindGrooveColumns()
{
    return g_pGrooveColumns;
}

void ReleaseGrooveColumns()
{
    if (!g_pGrooveColumns)
        return;
    // The model must let go of the listener before the delete, or it would call a dead object. A
    // listener set by someone else stays.
    if (CGroovePane* pPane = FindGroovePane(); pPane && pPane->GetListener() == g_pGrooveColumns)
        pPane->SetListener(nullptr);
    delete g_pGrooveColumns;
    g_pGrooveColumns = nullptr;
}
