#include "CArrangeSplitterWnd.h"

#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CCreateContext.h"
#include "CGrooveHeaderView.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"
#include "CTrackHeaderView.h"
#include "CTrackView.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CArrangeSplitterWnd, CMvSplitterWnd)

CArrangeSplitterWnd::CArrangeSplitterWnd(IRecalcLayoutHook* pLayoutHook, IDoubleClickHook* pDoubleClickHook)
    : CMvSplitterWnd(pLayoutHook, pDoubleClickHook)
{
    m_cxSplitterGap = m_cySplitterGap = kGap;
    m_cySplitter = 0;
    m_cxBorder = m_cyBorder = 0;
    m_cxBorderShare = m_cyBorderShare = 0;
    SetScrollBarSizes(kScrollBarSize, kScrollBarSize);
    SetEtchedEdge(FALSE);
}

BOOL CArrangeSplitterWnd::CreateArrangement(CWnd* pParent, CCreateContext* pContext)
{
    if (!CreateStatic(pParent, kRows, kColumns, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    // The template's view (the track strips) is made with the document's creation context.
    CRuntimeClass* panes[kRows][kColumns] = {
        {RUNTIME_CLASS(CTrackHeaderView), RUNTIME_CLASS(CGrooveHeaderView), RUNTIME_CLASS(CArrangeTimeScaleView)},
        {RUNTIME_CLASS(CTrackView), RUNTIME_CLASS(CGrooveViewTracks), RUNTIME_CLASS(CArrangeViewTracks)},
        {RUNTIME_CLASS(CBusView), RUNTIME_CLASS(CGrooveViewBuses), RUNTIME_CLASS(CArrangeViewBuses)}};
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            if (!CreateView(row, col, panes[row][col], CSize(1, 1), pContext))
                return FALSE;
    SetRowInfo(kHeaderRow, kHeaderHeight, 0);
    SetRowInfo(kTrackRow, kDefaultSize, 0);
    SetRowInfo(kBusRow, 0, 0);
    SetColumnInfo(kHeaderColumn, kHeaderColumnWidth, 0);
    SetColumnInfo(kGrooveColumn, 0, 0);
    SetColumnInfo(kArrangeColumn, 5 * g_nAveCharWidth, 0);
    RecalcLayout();
    return TRUE;
}

void CArrangeSplitterWnd::ShowGrooveMatrix(BOOL bShow)
{
    if (m_pColInfo == nullptr)
        return;
    CRowColInfo& column = m_pColInfo[kGrooveColumn];
    if (bShow)
    {
        if (m_nSavedGrooveWidth < kGap)
            m_nSavedGrooveWidth = kDefaultSize;
        column.nIdealSize = m_nSavedGrooveWidth;
    }
    else
    {
        m_nSavedGrooveWidth = column.nCurSize < kGap ? static_cast<int>(kDefaultSize) : column.nCurSize;
        column.nIdealSize = 0;
    }
    m_bGrooveShown = bShow ? TRUE : FALSE;
    RecalcLayout();
}

BOOL CArrangeSplitterWnd::CheckGrooveColumnWide()
{
    m_bGrooveShown = GetGrooveColumnWidth() > m_cySplitterGap / 2 ? TRUE : FALSE;
    return m_bGrooveShown;
}

int CArrangeSplitterWnd::GetGrooveColumnWidth() const
{
    return m_pColInfo != nullptr ? m_pColInfo[kGrooveColumn].nCurSize : 0;
}

void CArrangeSplitterWnd::SetGrooveColumnWidth(int nWidth)
{
    if (m_pColInfo == nullptr)
        return;
    m_pColInfo[kGrooveColumn].nIdealSize = nWidth;
    m_bGrooveShown = nWidth > 0 ? TRUE : FALSE;
    RecalcLayout();
}

BOOL CArrangeSplitterWnd::IsBusPaneShown(BOOL bSave)
{
    const int nHeight = GetBusRowHeight();
    const BOOL bShown = nHeight > m_cySplitterGap / 2 ? TRUE : FALSE;
    if (bShown && bSave)
        m_nSavedBusHeight = nHeight;
    return bShown;
}

void CArrangeSplitterWnd::ShowBusPane(BOOL bShow)
{
    if (m_pRowInfo == nullptr)
        return;
    CRowColInfo& row = m_pRowInfo[kBusRow];
    if (bShow)
    {
        row.nIdealSize = m_nSavedBusHeight;
        row.nMinSize = 0;
        RecalcLayout();
        return;
    }
    row.nIdealSize = 0;
    RecalcLayout();
    if (m_nSavedBusHeight < kGap)
        m_nSavedBusHeight = kDefaultSize;
}

int CArrangeSplitterWnd::GetBusRowHeight() const
{
    return m_pRowInfo != nullptr ? m_pRowInfo[kBusRow].nCurSize : 0;
}

void CArrangeSplitterWnd::SetBusRowHeight(int nHeight)
{
    if (m_pRowInfo == nullptr)
        return;
    m_pRowInfo[kBusRow].nIdealSize = std::max(nHeight, 0);
    RecalcLayout();
}

void CArrangeSplitterWnd::LayoutArrangeRows(CRowColInfo* pRows, int nInsideHeight)
{
    auto ideal = [](const CRowColInfo& row) { return row.nIdealSize < row.nMinSize ? 0 : row.nIdealSize; };
    const int nHeader = ideal(pRows[kHeaderRow]);
    int nBus = ideal(pRows[kBusRow]);
    int nTracks = nInsideHeight - nHeader - kGap - nBus;
    if (nTracks < 0)
    {
        nTracks = 0;
        nBus = std::max(nInsideHeight - nHeader - kGap, 0);
    }
    pRows[kHeaderRow].nCurSize = std::max(nHeader - kGap, 0);
    pRows[kTrackRow].nCurSize = nTracks;
    pRows[kBusRow].nCurSize = nBus;
}

void CArrangeSplitterWnd::RecalcLayout()
{
    if (m_hWnd == nullptr || m_pRowInfo == nullptr || m_pColInfo == nullptr || m_nRows != kRows)
    {
        CMvSplitterWnd::RecalcLayout();
        return;
    }
    CRect inside;
    GetInsideRect(inside);
    LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutArrangeRows(m_pRowInfo, inside.Height());
    PlaceWindows(inside);
}

void CArrangeSplitterWnd::AdjustPaneRect(int row, int, CRect& rect) const
{
    // The header pane reaches over the gap below its row's entry and touches the track row.
    if (row == kHeaderRow && m_nRows == kRows)
        rect.bottom += kGap;
}

void CArrangeSplitterWnd::GetInsideRect(CRect& rect) const
{
    CMvSplitterWnd::GetInsideRect(rect);
    rect.right -= 8;
    rect.bottom -= 7;
}

int CArrangeSplitterWnd::HitTest(CPoint pt) const
{
    const int ht = CMvSplitterWnd::HitTest(pt);
    // The header row's bar and its first crossing cannot be dragged.
    if (ht == vSplitterBar1 || ht == splitterIntersection1)
        return noHit;
    return ht;
}

void CArrangeSplitterWnd::TrackRowSize(int y, int row)
{
    if (m_pRowInfo == nullptr || row < 0 || row + 1 >= m_nRows)
        return;
    // The height goes to the row below the bar: it grows as the bar rises above its pane.
    CWnd* pPane = GetDlgItem(IdFromRowCol(row + 1, 0));
    if (pPane == nullptr)
        return;
    CPoint pt(0, y);
    ClientToScreen(&pt);
    pPane->ScreenToClient(&pt);
    CRect client;
    pPane->GetClientRect(&client);
    CRowColInfo& below = m_pRowInfo[row + 1];
    below.nIdealSize = client.Height() - pt.y;
    if (below.nIdealSize < below.nMinSize)
        below.nIdealSize = 0;
}
