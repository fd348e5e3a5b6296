// CSplitterWndEx: hidden rows and columns, borderless panes, live resizing, locking, the wheel
// and the owner's hooks.

#include "CSplitterWndEx.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSplitterWndEx, CSplitterWnd)

BEGIN_MESSAGE_MAP(CSplitterWndEx, CSplitterWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CSplitterWndEx::CSplitterWndEx(IRecalcLayoutHook* pLayoutHook, IDoubleClickHook* pDoubleClickHook, BOOL bScrollBarMargin,
                               BOOL bLocked)
    : m_bLocked(bLocked), m_pLayoutHook(pLayoutHook), m_pDoubleClickHook(pDoubleClickHook), m_bScrollBarMargin(bScrollBarMargin)
{
}

CSplitterWndEx::~CSplitterWndEx() = default;

BOOL CSplitterWndEx::PreCreateWindow(CREATESTRUCT& cs)
{
    // Keeps the background fills of OnPaint off the visible panes and scroll bars, which are child
    // windows.
    cs.style |= WS_CLIPCHILDREN;
    return CSplitterWnd::PreCreateWindow(cs);
}

COLORREF CSplitterWndEx::GetBkColor() const
{
    // The system colour is looked up at each call, so a changed colour scheme shows at the next
    // painting.
    return m_crBack == kFaceColor ? ::GetSysColor(COLOR_BTNFACE) : m_crBack;
}

int CSplitterWndEx::GetVScrollWidth() const
{
    // The hook can widen the bar but not narrow it: with a system width of 17, a hook's 20 gives
    // 20 and a hook's 10 still gives 17.
    int nHook = m_pLayoutHook != nullptr ? m_pLayoutHook->GetVScrollWidth() : 0;
    return std::max(::GetSystemMetrics(SM_CXVSCROLL), nHook);
}

int CSplitterWndEx::GetHScrollHeight() const
{
    int nHook = m_pLayoutHook != nullptr ? m_pLayoutHook->GetHScrollHeight() : 0;
    return std::max(::GetSystemMetrics(SM_CYHSCROLL), nHook);
}

void CSplitterWndEx::GetInsideRect(CRect& rect) const
{
    // The framework's inside rectangle, measured with this splitter's scroll-bar sizes.
    CSplitterWnd::GetInsideRect(rect);
}

// Layout.

void CSplitterWndEx::ShowScrollBars(BOOL bShow)
{
    // Bar 0 is left alone. The loop runs to the maximum, not the present count, so that bars of
    // columns beyond m_nCols are hidden even when bShow is set.
    for (int col = 1; col < m_nMaxCols; ++col)
        if (HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + col))
            ::ShowWindow(hBar, bShow && col < m_nCols ? SW_SHOWNA : SW_HIDE);
    for (int row = 1; row < m_nMaxRows; ++row)
        if (HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + row))
            ::ShowWindow(hBar, bShow && row < m_nRows ? SW_SHOWNA : SW_HIDE);
}

void CSplitterWndEx::RecalcLayout()
{
    if (m_hWnd == nullptr)
        return;
    // Windows allows one locked window at a time, so this fails while another one holds the lock;
    // bLocked keeps the end of this method from releasing that other lock.
    BOOL bLocked = ::LockWindowUpdate(m_hWnd);
    if (m_pLayoutHook != nullptr)
        ShowScrollBars(FALSE);
    CSplitterWnd::RecalcLayout();
    if (m_pLayoutHook != nullptr)
    {
        // The hook runs after the base class has placed the panes, so its changes are not
        // overwritten, and before the bars reappear.
        m_pLayoutHook->OnRecalcLayout(this);
        ShowScrollBars(TRUE);
    }
    if (bLocked)
        ::LockWindowUpdate(nullptr);
}

// Painting.

void CSplitterWndEx::FillBackground(CDC* pDC, const CRect& rc)
{
    // Without a DC the area is only invalidated, and the colour follows with a later OnPaint.
    if (pDC != nullptr)
        pDC->FillSolidRect(&rc, GetBkColor());
    else
        InvalidateRect(&rc, TRUE);
}

void CSplitterWndEx::DrawRowBars(CDC* pDC, int nLimit)
{
    CRect client;
    GetClientRect(&client);
    for (int row = 0; row < m_nRows - 1; ++row)
    {
        CRect bar = GetRowBarRect(row);
        if (bar.top >= nLimit)
            break;
        bar.left = client.left;
        bar.right = client.right;
        bar.bottom = bar.top + m_cySplitter;
        // When the third row has no height, the bar above it is drawn two pixels shorter: top 200
        // and m_cySplitter 7 give a bottom of 205 in place of 207.
        if (row == 1 && m_nRows > 2 && m_pRowInfo[2].nCurSize == 0)
            bar.bottom -= 2;
        OnDrawSplitter(pDC, splitBar, bar);
    }
}

void CSplitterWndEx::DrawColumnBars(CDC* pDC, int nLimit)
{
    CRect client;
    GetClientRect(&client);
    for (int col = 0; col < m_nCols - 1; ++col)
    {
        CRect bar = GetColumnBarRect(col);
        if (bar.left >= nLimit)
            break;
        bar.top = client.top;
        bar.bottom = client.bottom;
        bar.right = bar.left + m_cxSplitter;
        OnDrawSplitter(pDC, splitBar, bar);
    }
}

// Draws nothing. DrawAllSplitBars calls it, in place of drawing a border, for a row between the
// first and the last whose ideal height is 0.
void CSplitterWndEx::DrawCollapsedRowBar(CDC*, int, int, int, int, int, int) {}

void CSplitterWndEx::DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside)
{
    DrawRowBars(pDC, cyInside);
    DrawColumnBars(pDC, cxInside);
    for (int col = 0; col < m_nCols; ++col)
        for (int row = 0; row < m_nRows; ++row)
        {
            CRect pane = GetPaneRect(row, col);
            CRect cell = pane;
            // A cell is the pane with its border; in the last column and row it also takes in the
            // scroll bar, so that one frame goes round both.
            cell.InflateRect(m_cxBorder, m_cyBorder);
            if (col == m_nCols - 1 && m_bHasVScroll)
                cell.right += GetVScrollWidth();
            if (row == m_nRows - 1 && m_bHasHScroll)
                cell.bottom += GetHScrollHeight();
            if (IsBorderlessPane(col, row))
            {
                if (pDC != nullptr)
                {
                    // With the pane cut out of the clip region, only the ring around it is filled.
                    // The saved state is restored so that the cut does not affect later cells.
                    int nSaved = pDC->SaveDC();
                    pDC->ExcludeClipRect(&pane);
                    FillBackground(pDC, cell);
                    pDC->RestoreDC(nSaved);
                }
                else
                    FillBackground(nullptr, cell);
            }
            else if (m_pRowInfo[row].nIdealSize != 0)
                OnDrawSplitter(pDC, splitBorder, cell);
            else if (row != 0 && row != m_nRows - 1)
                DrawCollapsedRowBar(pDC, row, col, cell.left, cell.top, cell.Width(), 0);
        }
    if (m_bHasHScroll && m_bHasVScroll)
    {
        CRect client;
        GetClientRect(&client);
        // Reaches one pixel further left and up than the bars: a client area of 400 by 300 with
        // both bars 17 thick gives 382, 282 to 400, 300.
        CRect corner(client.right - GetVScrollWidth() - 1, client.bottom - GetHScrollHeight() - 1, client.right, client.bottom);
        FillBackground(pDC, corner);
    }
}

void CSplitterWndEx::OnPaint()
{
    {
        // This DC is clipped to the update region. It is closed with the block, and the edge and
        // the margins are then drawn through a client DC, which has no such limit.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetBkColor());
        CRect inside;
        GetInsideRect(inside);
        DrawAllSplitBars(&dc, inside.right, inside.bottom);
    }
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    CFrameWnd* pFrame = GetParentFrame();
    if (m_bEtchedEdge && pFrame != nullptr && pFrame->IsZoomed())
    {
        CRect edge(client.left, client.top, client.right, client.top + 2);
        dc.DrawEdge(&edge, EDGE_ETCHED, BF_TOP);
    }
    if (HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST))
    {
        CRect bar;
        ::GetWindowRect(hBar, &bar);
        ScreenToClient(&bar);
        dc.FillSolidRect(CRect(bar.left, bar.bottom, bar.right, client.bottom), GetBkColor());
        if (m_bScrollBarMargin)
        {
            // The strip left of the bar is two pixels wide but stops at the window's edge: a bar
            // starting at 1 gets a strip from 0 to 1.
            dc.FillSolidRect(CRect(std::max(bar.left - 2, 0), bar.top, bar.left, client.bottom), GetBkColor());
            dc.FillSolidRect(CRect(bar.left, bar.bottom, bar.right, std::min(bar.bottom + 2, static_cast<int>(client.bottom))), GetBkColor());
        }
    }
    if (HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST))
    {
        CRect bar;
        ::GetWindowRect(hBar, &bar);
        ScreenToClient(&bar);
        dc.FillSolidRect(&bar, GetBkColor());
    }
}

// No tracker line is inverted, because OnMouseMove resizes the panes during the drag and the bar
// itself shows the position.
void CSplitterWndEx::OnInvertTracker(const CRect&) {}

// Mouse.

BOOL CSplitterWndEx::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Going straight to CWnd passes by the splitter's own handling, so a locked bar offers no
    // resize cursor.
    if (m_bLocked)
        return CWnd::OnSetCursor(pWnd, nHitTest, message);
    return CSplitterWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWndEx::OnLButtonDown(UINT nFlags, CPoint pt)
{
    if (m_bLocked)
    {
        CWnd::OnLButtonDown(nFlags, pt);
        return;
    }
    // Forgets where the last drag ended; otherwise a first move to that same point would be taken
    // for no movement.
    m_ptLastTrack = CPoint(-1, -1);
    CSplitterWnd::OnLButtonDown(nFlags, pt);
}

void CSplitterWndEx::OnMouseMove(UINT nFlags, CPoint pt)
{
    if (m_bLocked)
    {
        CWnd::OnMouseMove(nFlags, pt);
        return;
    }
    // Once the capture is lost the button-up message may go to another window, so tracking is
    // given up here without applying its position.
    if (GetCapture() != this)
        StopTracking(FALSE);
    if (!m_bTracking)
    {
        CSplitterWnd::OnMouseMove(nFlags, pt);
        return;
    }
    CPoint limited;
    TrackTo(pt, &limited);
    // A mouse move that leaves the limited point where it was needs no new layout or repaint.
    if (limited == m_ptLastTrack)
        return;
    m_ptLastTrack = limited;
    // The sizes follow the bar at once.
    ApplyTracker();
    RecalcLayout();
    // Nothing is invalidated here; the flags make the splitter and its children paint what is
    // already pending, instead of waiting until the mouse messages stop.
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CSplitterWndEx::OnLButtonDblClk(UINT nFlags, CPoint pt)
{
    CSplitterWnd::OnLButtonDblClk(nFlags, pt);
    if (m_pDoubleClickHook != nullptr)
        m_pDoubleClickHook->OnSplitterDoubleClick(HitTest(pt));
}

// Scrolls the view under the cursor, whether or not it has the focus. The point and the window
// rectangles are both in screen coordinates. FALSE means that no view lies there.
BOOL CSplitterWndEx::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
        {
            CView* pView = PaneView(row, col);
            if (pView == nullptr)
                continue;
            CRect rc;
            pView->GetWindowRect(&rc);
            if (!rc.PtInRect(pt))
                continue;
            BYTE code;
            // One message is one line or one page, however large zDelta is.
            if (nFlags & MK_SHIFT)
                code = static_cast<BYTE>(zDelta <= 0 ? SB_PAGEDOWN : SB_PAGEUP);
            else
                code = static_cast<BYTE>(zDelta <= 0 ? SB_LINEDOWN : SB_LINEUP);
            // The low byte holds the horizontal code and the high byte the vertical one, with 0xFF
            // for an axis that stays still. Turning the wheel down by a line gives 0x01FF, and
            // with Ctrl 0xFF01.
            UINT nCode = (nFlags & MK_CONTROL) ? MAKEWORD(code, 0xFF) : MAKEWORD(0xFF, code);
            return DoScroll(pView, nCode, TRUE);
        }
    return FALSE;
}

BOOL CSplitterWndEx::DoScroll(CView* pViewFrom, UINT nScrollCode, BOOL bDoScroll)
{
    return CSplitterWnd::DoScroll(pViewFrom, nScrollCode, bDoScroll);
}

CWnd* CSplitterWndEx::GetActivePane(int* pRow, int* pCol)
{
    HWND hChild = nullptr;
    // The focus may lie deep inside a pane, so the search climbs to the direct child of the
    // splitter. If that child is not a pane, such as a scroll bar, no id matches below and the
    // caller's row and column stay unwritten.
    for (HWND h = ::GetFocus(); h != nullptr; h = ::GetParent(h))
        if (::GetParent(h) == m_hWnd)
        {
            hChild = h;
            break;
        }
    if (hChild == nullptr)
        return nullptr;
    int nID = ::GetDlgCtrlID(hChild);
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
            if (IdFromRowCol(row, col) == nID)
            {
                if (pRow != nullptr)
                    *pRow = row;
                if (pCol != nullptr)
                    *pCol = col;
                return CWnd::FromHandle(hChild);
            }
    return nullptr;
}

// Hidden columns.

void CSplitterWndEx::RenumberPane(int fromId, int toId)
{
    if (HWND hPane = ::GetDlgItem(m_hWnd, fromId))
        ::SetDlgCtrlID(hPane, toId);
}

void CSplitterWndEx::HideColumn(int col)
{
    // One column at most is hidden at a time, and the last remaining one cannot be.
    if (m_nHiddenCol >= 0 || col < 0 || col >= m_nCols || m_nCols <= 1)
        return;
    int row = 0, activeCol = 0;
    // The active pane moves on before its window is hidden, wrapping at the end: from column 2 of
    // 3 to column 0.
    if (GetActivePane(&row, &activeCol) != nullptr && activeCol == col)
        SetActivePane(row, (col + 1) % m_nCols);
    int nParkCol = m_nCols;
    for (int r = 0; r < m_nRows; ++r)
        if (HWND hPane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, col)))
        {
            ::ShowWindow(hPane, SW_HIDE);
            ::SetDlgCtrlID(hPane, IdFromRowCol(r, nParkCol));
        }
    // Going left to right, each id is free before it is given out. Hiding column 1 of 3 first
    // parks its pane under column 3, then column 2 becomes 1, and two columns remain.
    for (int c = col + 1; c < m_nCols; ++c)
        for (int r = 0; r < m_nRows; ++r)
            RenumberPane(IdFromRowCol(r, c), IdFromRowCol(r, c - 1));
    // The hidden column's size waits in the spare record; the records right of it move left.
    m_pColInfo[m_nMaxCols] = m_pColInfo[col];
    for (int c = col; c < m_nCols - 1; ++c)
        m_pColInfo[c] = m_pColInfo[c + 1];
    --m_nCols;
    m_nHiddenCol = col;
    RecalcLayout();
}

void CSplitterWndEx::ShowColumn()
{
    if (m_nHiddenCol < 0)
        return;
    int col = m_nHiddenCol;
    ++m_nCols;
    int nParkCol = m_nCols;
    for (int r = 0; r < m_nRows; ++r)
    {
        // Right to left this time, so that no two panes share an id. When column 0 of 3 returns, 1
        // becomes 2, 0 becomes 1, and the parked pane then takes 0.
        for (int c = m_nCols - 2; c >= col; --c)
            RenumberPane(IdFromRowCol(r, c), IdFromRowCol(r, c + 1));
        if (HWND hPane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, nParkCol)))
        {
            ::SetDlgCtrlID(hPane, IdFromRowCol(r, col));
            ::ShowWindow(hPane, SW_SHOWNA);
        }
    }
    // The current widths become the ideal ones, so the columns keep the size they have on screen.
    // Working from the right reads each minimum before it is overwritten.
    for (int c = m_nCols - 1; c > col; --c)
    {
        m_pColInfo[c].nIdealSize = m_pColInfo[c - 1].nCurSize;
        m_pColInfo[c].nMinSize = m_pColInfo[c - 1].nMinSize;
    }
    m_pColInfo[col].nIdealSize = m_pColInfo[m_nMaxCols].nCurSize;
    m_pColInfo[col].nMinSize = m_pColInfo[m_nMaxCols].nMinSize;
    m_nHiddenCol = -1;
    RecalcLayout();
}

// Hidden rows.

void CSplitterWndEx::InitRowMap()
{
    // HideRow and ShowRow do nothing for a row without a record, so this must run after the rows
    // exist. It also drops the ids of parked panes, so it must not run while a row is hidden.
    m_rowMap.clear();
    for (int row = 0; row < m_nRows; ++row)
    {
        CRowRecord rec;
        rec.nIndex = row;
        rec.bVisible = TRUE;
        rec.nIdealSize = m_pRowInfo[row].nIdealSize;
        rec.nMinSize = m_pRowInfo[row].nMinSize;
        m_rowMap[row] = rec;
    }
}

int CSplitterWndEx::GetRowIndex(int nLogicalRow) const
{
    auto it = m_rowMap.find(nLogicalRow);
    return it != m_rowMap.end() && it->second.bVisible ? it->second.nIndex : -1;
}

// Matches the row records to the map after a row's bVisible has changed. All sizes are saved by
// their old index before the second loop overwrites them. A row just shown still has index -1, so
// the first loop skips it and its stored sizes are used. With logical rows 0, 1 and 2 walked in
// that order and 1 hidden, the indexes become 0, -1 and 1, and m_nRows is 2.
void CSplitterWndEx::RenumberRows()
{
    // The sizes the user gave the visible rows since are kept first.
    for (auto& [logical, rec] : m_rowMap)
        if (rec.bVisible && rec.nIndex >= 0 && rec.nIndex < m_nRows)
        {
            rec.nIdealSize = m_pRowInfo[rec.nIndex].nIdealSize;
            rec.nMinSize = m_pRowInfo[rec.nIndex].nMinSize;
        }
    int nIndex = 0;
    for (auto& [logical, rec] : m_rowMap)
    {
        (void)logical;
        if (!rec.bVisible)
        {
            rec.nIndex = -1;
            continue;
        }
        rec.nIndex = nIndex;
        m_pRowInfo[nIndex].nIdealSize = rec.nIdealSize;
        m_pRowInfo[nIndex].nMinSize = rec.nMinSize;
        ++nIndex;
    }
    m_nRows = nIndex;
}

void CSplitterWndEx::HideRow(int nLogicalRow)
{
    auto it = m_rowMap.find(nLogicalRow);
    // The last visible row cannot be hidden.
    if (it == m_rowMap.end() || !it->second.bVisible || m_nRows <= 1)
        return;
    CRowRecord& rec = it->second;
    int index = rec.nIndex;
    int activeRow = 0, col = 0;
    if (GetActivePane(&activeRow, &col) != nullptr && activeRow == index)
        SetActivePane((index + 1) % m_nRows, col);
    int nCols = m_nCols + (m_nHiddenCol >= 0 ? 1 : 0);  // a parked column's pane goes too
    // An entry that stays 0 means that no pane was found for that column.
    rec.parked.assign(static_cast<size_t>(nCols), 0);
    for (int c = 0; c < nCols; ++c)
        if (HWND hPane = ::GetDlgItem(m_hWnd, IdFromRowCol(index, c)))
        {
            // Each logical row has its own block of 16 ids past those of the real rows, so several
            // rows can be hidden at once. With m_nMaxRows 3, logical row 1 parks its column 0 at
            // AFX_IDW_PANE_FIRST + 64.
            int nParked = AFX_IDW_PANE_FIRST + (m_nMaxRows + nLogicalRow) * 16 + c;
            ::ShowWindow(hPane, SW_HIDE);
            ::SetDlgCtrlID(hPane, nParked);
            rec.parked[static_cast<size_t>(c)] = nParked;
        }
    // The rows below move up from the top down, each into ids that the row before has just left.
    for (int r = index + 1; r < m_nRows; ++r)
        for (int c = 0; c < nCols; ++c)
            RenumberPane(IdFromRowCol(r, c), IdFromRowCol(r - 1, c));
    // The hidden row's sizes wait in its record; the others are renumbered (keeping the sizes
    // the user gave them).
    rec.nIdealSize = m_pRowInfo[index].nIdealSize;
    rec.nMinSize = m_pRowInfo[index].nMinSize;
    // Cleared before RenumberRows, which then leaves this record's sizes alone and sets its index
    // to -1.
    rec.bVisible = FALSE;
    RenumberRows();
    RecalcLayout();
}

void CSplitterWndEx::ShowRow(int nLogicalRow)
{
    auto it = m_rowMap.find(nLogicalRow);
    if (it == m_rowMap.end() || it->second.bVisible)
        return;
    CRowRecord& rec = it->second;
    rec.bVisible = TRUE;
    // RenumberRows raises m_nRows, but the panes still carry their old ids, so the old count is
    // needed to move them.
    int nOldRows = m_nRows;
    RenumberRows();
    int index = rec.nIndex;
    int nCols = static_cast<int>(rec.parked.size());
    for (int c = 0; c < nCols; ++c)
    {
        // From the bottom up, so that each target id is free. When logical row 1 of 3 returns,
        // nOldRows is 2 and index is 1: the pane in row 1 moves to 2, and the parked pane takes
        // row 1.
        for (int r = nOldRows - 1; r >= index; --r)
            RenumberPane(IdFromRowCol(r, c), IdFromRowCol(r + 1, c));
        if (HWND hPane = ::GetDlgItem(m_hWnd, rec.parked[static_cast<size_t>(c)]))
        {
            ::SetDlgCtrlID(hPane, IdFromRowCol(index, c));
            ::ShowWindow(hPane, SW_SHOWNA);
        }
    }
    rec.parked.clear();
    RecalcLayout();
}

// Finds a pane by its fixed logical row even while that row is hidden, through the id it was
// parked under. An unknown row, or a column outside the parked list, gives nullptr. For a hidden
// pane FromHandle may return a temporary object, so the pointer should not be stored.
CWnd* CSplitterWndEx::GetPaneOfLogicalRow(int nLogicalRow, int col)
{
    auto it = m_rowMap.find(nLogicalRow);
    if (it == m_rowMap.end())
        return nullptr;
    const CRowRecord& rec = it->second;
    if (rec.bVisible)
        return GetPane(rec.nIndex, col);
    if (col < 0 || col >= static_cast<int>(rec.parked.size()))
        return nullptr;
    HWND hPane = ::GetDlgItem(m_hWnd, rec.parked[static_cast<size_t>(col)]);
    return hPane != nullptr ? CWnd::FromHandle(hPane) : nullptr;
}
