// CSplitterWnd: the static splitter's panes, layout, split bars, tracking and shared scrolling.

#include "CSplitterWnd.h"

#include "CCreateContext.h"
#include "CFrameWnd.h"
#include "CView.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_CANCELMODE()
    ON_WM_CAPTURECHANGED()
    ON_WM_KEYDOWN()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()


CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // The window goes before the arrays, because messages sent while it is destroyed can still
    // reach handlers that read the row and column sizes.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
}

BOOL CSplitterWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // The split bars are painted around the panes; the panes themselves are not overdrawn.
    cs.style |= WS_CLIPCHILDREN;
    return CWnd::PreCreateWindow(cs);
}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    // At most 16 each way, since a pane's id packs its column into the low 16 values. A splitter
    // that already has a window is refused, which protects the arrays its layout uses.
    if (pParentWnd == nullptr || nRows < 1 || nRows > 16 || nCols < 1 || nCols > 16 || m_hWnd != nullptr)
        return FALSE;
    m_nMaxRows = m_nRows = nRows;
    m_nMaxCols = m_nCols = nCols;
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
    m_pRowInfo = new CRowColInfo[static_cast<size_t>(nRows) + 1];
    m_pColInfo = new CRowColInfo[static_cast<size_t>(nCols) + 1];
    // Set before Create, because OnCreate runs inside that call and reads these flags and the
    // counts to decide which bars to make.
    m_bHasHScroll = (dwStyle & WS_HSCROLL) != 0;
    m_bHasVScroll = (dwStyle & WS_VSCROLL) != 0;
    // Left in, these styles would give the splitter scroll bars of its own beside the shared child
    // controls.
    DWORD dwWndStyle = dwStyle & ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL);
    CRect rc;
    pParentWnd->GetClientRect(&rc);
    if (!Create(nullptr, nullptr, dwWndStyle, rc, pParentWnd, nID))
        return FALSE;
    return TRUE;
}

int CSplitterWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Returning -1 from here makes the window's creation fail, and CreateStatic then answers
    // FALSE.
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The shared scroll bars: one per column and row, and the box where they meet.
    if (m_bHasHScroll)
        for (int col = 0; col < m_nMaxCols; ++col)
            if (!CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST + col))
                return -1;
    if (m_bHasVScroll)
        for (int row = 0; row < m_nMaxRows; ++row)
            if (!CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST + row))
                return -1;
    return 0;
}

BOOL CSplitterWnd::CreateScrollBarCtrl(DWORD dwStyle, UINT nID)
{
    // The unique_ptr frees the bar when Create fails. On success m_ownedBars takes it over, so the
    // object lives as long as the splitter holds it. The 1 x 1 size lasts until LayoutScrollBars
    // places the bar.
    auto pBar = std::make_unique<CScrollBar>();
    if (!pBar->Create(dwStyle | WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this, nID))
        return FALSE;
    m_ownedBars.push_back(std::move(pBar));
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || pViewClass == nullptr)
        return FALSE;
    // Asked before the object is made, so a taken place costs no construction.
    if (GetDlgItem(IdFromRowCol(row, col)) != nullptr)
        return FALSE;  // the pane is there already
    CObject* pObject = pViewClass->CreateObject();
    if (pObject == nullptr)
        return FALSE;
    // The static_cast below is valid only for a CWnd; an object of another class is deleted here
    // because nobody else owns it yet.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CWnd)))
    {
        delete pObject;
        return FALSE;
    }
    // From here CreatePane answers for the object, also when it fails.
    return CreatePane(row, col, static_cast<CWnd*>(pObject), sizeInit, pContext);
}

// Takes over pWnd in every case: a refused pane is deleted here, so the caller must not touch the
// pointer after FALSE.
BOOL CSplitterWnd::CreatePane(int row, int col, CWnd* pWnd, SIZE sizeInit, CCreateContext* pContext)
{
    if (pWnd == nullptr)
        return FALSE;
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || GetDlgItem(IdFromRowCol(row, col)) != nullptr)
    {
        delete pWnd;  // no such pane, or the pane is there already
        return FALSE;
    }
    // Sizes belong to whole columns and rows, so the pane made last decides: (0, 0) with width 200
    // followed by (1, 0) with width 150 leaves column 0 at 150.
    m_pColInfo[col].nIdealSize = sizeInit.cx;
    m_pRowInfo[row].nIdealSize = sizeInit.cy;
    CCreateContext context;
    // The pane's Create thus gets a context even when the caller has none; the local one lives
    // only for this call.
    if (pContext == nullptr)
        pContext = &context;
    // The splitter draws the panes' borders: the panes have none of their own. A pane that
    // fails to be made deletes itself (PostNcDestroy).
    if (!pWnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, sizeInit.cx, sizeInit.cy), this,
                      static_cast<UINT>(IdFromRowCol(row, col)), pContext))
        return FALSE;
    // A class may add the sunken edge while it is being created, which would double the border
    // painted here. SWP_FRAMECHANGED makes Windows recompute the frame without it.
    if (pWnd->GetExStyle() & WS_EX_CLIENTEDGE)
        pWnd->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    // A hidden splitter skips the layout, so several panes can be made first; they keep their
    // initial sizes until OnSize or a direct RecalcLayout.
    if (m_hWnd != nullptr && IsWindowVisible())
        RecalcLayout();
    return TRUE;
}

// Information.

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    // Cleared first, so that a bad index or a splitter without arrays yields zeros.
    cyCur = cyMin = 0;
    if (row < 0 || row >= m_nMaxRows || m_pRowInfo == nullptr)
        return;
    cyCur = m_pRowInfo[row].nCurSize;
    cyMin = m_pRowInfo[row].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (row < 0 || row >= m_nMaxRows || m_pRowInfo == nullptr)
        return;
    // Only stored, with negatives raised to 0: the panes move at the next RecalcLayout, which the
    // caller has to bring about.
    m_pRowInfo[row].nIdealSize = std::max(cyIdeal, 0);
    m_pRowInfo[row].nMinSize = std::max(cyMin, 0);
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    cxCur = cxMin = 0;
    if (col < 0 || col >= m_nMaxCols || m_pColInfo == nullptr)
        return;
    cxCur = m_pColInfo[col].nCurSize;
    cxMin = m_pColInfo[col].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col < 0 || col >= m_nMaxCols || m_pColInfo == nullptr)
        return;
    m_pColInfo[col].nIdealSize = std::max(cxIdeal, 0);
    m_pColInfo[col].nMinSize = std::max(cxMin, 0);
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    // The id encodes the place, so the window tree itself is the table of panes and no pointer can
    // go stale. An empty place gives nullptr.
    HWND hWnd = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
    return hWnd != nullptr ? CWnd::FromHandle(hWnd) : nullptr;
}

CView* CSplitterWnd::PaneView(int row, int col) const
{
    HWND hWnd = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
    // The cast gives nullptr for a pane that is not a CView, so the callers in DoScroll skip it.
    return hWnd != nullptr ? dynamic_cast<CView*>(CWnd::FromHandlePermanent(hWnd)) : nullptr;
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol)
{
    // Direct children only: a window nested inside a pane is not itself a pane.
    if (pWnd == nullptr || ::GetParent(pWnd->m_hWnd) != m_hWnd)
        return FALSE;
    int nID = ::GetDlgCtrlID(pWnd->m_hWnd);
    // Undoes the id packing: an offset of 18 is row 1, column 2.
    int row = (nID - AFX_IDW_PANE_FIRST) / 16, col = (nID - AFX_IDW_PANE_FIRST) % 16;
    // The lower bound needs its own test, because an offset of -1 divided by 16 gives row 0 and
    // would pass the row check. The outputs are written only after all checks.
    if (nID < AFX_IDW_PANE_FIRST || row >= m_nRows || col >= m_nCols)
        return FALSE;
    if (pRow != nullptr)
        *pRow = row;
    if (pCol != nullptr)
        *pCol = col;
    return TRUE;
}

// A horizontal bar serves a whole column and a vertical one a whole row, so just one of row and
// col matters for a given nBar.
CScrollBar* CSplitterWnd::GetSharedScrollBar(int nBar, int row, int col) const
{
    int nID;
    if (nBar == SB_HORZ && m_bHasHScroll)
        nID = AFX_IDW_HSCROLL_FIRST + col;
    else if (nBar == SB_VERT && m_bHasVScroll)
        nID = AFX_IDW_VSCROLL_FIRST + row;
    else
        return nullptr;
    HWND hWnd = ::GetDlgItem(m_hWnd, nID);
    return hWnd != nullptr ? dynamic_cast<CScrollBar*>(CWnd::FromHandlePermanent(hWnd)) : nullptr;
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    // The frame's active view when it is one of the panes, else the pane holding the focus.
    CWnd* pView = nullptr;
    if (CFrameWnd* pFrame = GetParentFrame())
        pView = pFrame->GetActiveView();
    // The frame's active view can lie outside this splitter, for instance in a neighbouring one,
    // and then does not count.
    if (pView == nullptr || !IsChildPane(pView, pRow, pCol))
    {
        pView = nullptr;
        // Climbs from the focused window to the ancestor that sits directly in the splitter, so
        // focus on a control deep inside a pane finds that pane. If that child is a scroll bar,
        // the answer stays nullptr.
        for (HWND h = ::GetFocus(); h != nullptr; h = ::GetParent(h))
            if (::GetParent(h) == m_hWnd)
            {
                CWnd* pWnd = CWnd::FromHandle(h);
                if (IsChildPane(pWnd, pRow, pCol))
                    pView = pWnd;
                break;
            }
    }
    return pView;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // A given pWnd wins over row and col.
    CWnd* pPane = pWnd != nullptr ? pWnd : GetPane(row, col);
    if (pPane == nullptr)
        return;
    CFrameWnd* pFrame = GetParentFrame();
    auto* pView = dynamic_cast<CView*>(CWnd::FromHandlePermanent(pPane->m_hWnd));
    // A view is activated through the frame, so that the frame's active view, which GetActivePane
    // asks first, stays in step; other windows just take the focus.
    if (pFrame != nullptr && pView != nullptr)
        pFrame->SetActiveView(pView);
    else
        pPane->SetFocus();
}

// Layout.

void CSplitterWnd::GetInsideRect(CRect& rect) const
{
    ::GetClientRect(m_hWnd, &rect);
    // The strips for the shared bars come off first, then the border on all four sides. What
    // remains is the space that panes and gaps divide among themselves.
    if (m_bHasVScroll)
        rect.right -= GetVScrollWidth();
    if (m_bHasHScroll)
        rect.bottom -= GetHScrollHeight();
    rect.InflateRect(-(m_cxBorderShare + m_cxBorder), -(m_cyBorderShare + m_cyBorder));
}

void CSplitterWnd::LayoutRowCol(CRowColInfo* pInfo, int nCount, int nSize, int nGap)
{
    // Earlier rows or columns are served first and the last takes the rest, even below its
    // minimum. With 200 to share, a gap of 6 and an ideal of 50, the first gets 50 and the last
    // 144.
    int nRemain = std::max(nSize, 0);
    for (int i = 0; i < nCount; ++i)
    {
        if (i == nCount - 1)
        {
            pInfo[i].nCurSize = nRemain;
            break;
        }
        int nCur = std::min(pInfo[i].nIdealSize, nRemain);
        // Too little room for the minimum collapses the entry to 0 instead of showing a sliver;
        // its gap is still spent, so the bar beside it remains.
        if (nCur < pInfo[i].nMinSize)
            nCur = 0;
        pInfo[i].nCurSize = nCur;
        // Held at 0, since an entry that used all the room leaves none for its gap.
        nRemain = std::max(0, nRemain - nCur - nGap);
    }
}

// Adds up the sizes and gaps before the pane, using nCurSize from the last LayoutRowCol. The
// indices are not checked, so they must name an existing row and column.
CRect CSplitterWnd::GetPaneRect(int row, int col) const
{
    CRect inside;
    GetInsideRect(inside);
    int y = inside.top;
    for (int r = 0; r < row; ++r)
        y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
    int x = inside.left;
    for (int c = 0; c < col; ++c)
        x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
    return CRect(x, y, x + m_pColInfo[col].nCurSize, y + m_pRowInfo[row].nCurSize);
}

CRect CSplitterWnd::GetRowBarRect(int row) const
{
    CRect inside;
    GetInsideRect(inside);
    CRect pane = GetPaneRect(row, 0);
    // Fills the gap below the row and reaches over the border on both sides, so that it spans the
    // outer edge of the panes.
    return CRect(inside.left - m_cxBorder, pane.bottom, inside.right + m_cxBorder, pane.bottom + m_cySplitterGap);
}

CRect CSplitterWnd::GetColumnBarRect(int col) const
{
    CRect inside;
    GetInsideRect(inside);
    CRect pane = GetPaneRect(0, col);
    return CRect(pane.right, inside.top - m_cyBorder, pane.right + m_cxSplitterGap, inside.bottom + m_cyBorder);
}

void CSplitterWnd::RecalcLayout()
{
    if (m_hWnd == nullptr || m_pRowInfo == nullptr)
        return;
    // Sizes must be computed before anything is placed, because GetPaneRect and LayoutScrollBars
    // read the nCurSize values set here.
    CRect inside;
    GetInsideRect(inside);
    LayoutRowCol(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
    LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    // Batching moves the panes together instead of one by one. The count is a starting capacity,
    // and each DeferWindowPos may return a new handle, hence the reassignment.
    HDWP hDWP = ::BeginDeferWindowPos(m_nRows * m_nCols + m_nMaxRows + m_nMaxCols);
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
        {
            HWND hPane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
            if (hPane == nullptr)
                continue;
            CRect rc = GetPaneRect(row, col);
            hDWP = ::DeferWindowPos(hDWP, hPane, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    ::EndDeferWindowPos(hDWP);
    LayoutScrollBars(inside);
    // The bars and borders are painted, not windows, so they have to be drawn again wherever the
    // panes now leave them.
    Invalidate(TRUE);
}

void CSplitterWnd::LayoutScrollBars(const CRect& inside)
{
    CRect client;
    GetClientRect(&client);
    int cyH = GetHScrollHeight(), cxV = GetVScrollWidth();
    if (m_bHasHScroll)
        for (int col = 0; col < m_nMaxCols; ++col)
        {
            HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + col);
            if (hBar == nullptr)
                continue;
            // Bars exist for the maximum number of columns; those beyond the current count are
            // hidden, not destroyed.
            if (col >= m_nCols)
            {
                ::ShowWindow(hBar, SW_HIDE);
                continue;
            }
            CRect pane = GetPaneRect(0, col);
            // Bars line up with the bordered panes, except that the first starts at the client
            // edge and the last ends at the inside edge, leaving the corner free when both kinds
            // are shown.
            int left = col == 0 ? client.left : pane.left - m_cxBorder;
            int right = col == m_nCols - 1 ? inside.right + m_cxBorder : pane.right + m_cxBorder;
            ::SetWindowPos(hBar, nullptr, left, client.bottom - cyH, std::max(right - left, 0), cyH,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    if (m_bHasVScroll)
        for (int row = 0; row < m_nMaxRows; ++row)
        {
            HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + row);
            if (hBar == nullptr)
                continue;
            if (row >= m_nRows)
            {
                ::ShowWindow(hBar, SW_HIDE);
                continue;
            }
            CRect pane = GetPaneRect(row, 0);
            int top = row == 0 ? client.top : pane.top - m_cyBorder;
            int bottom = row == m_nRows - 1 ? inside.bottom + m_cyBorder : pane.bottom + m_cyBorder;
            ::SetWindowPos(hBar, nullptr, client.right - cxV, top, cxV, std::max(bottom - top, 0),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized or zero-sized window would collapse the rows and columns for nothing, so the old
    // layout is kept.
    if (nType != SIZE_MINIMIZED && cx > 0 && cy > 0)
        RecalcLayout();
    // The bars, borders and corners drawn between the panes follow the splitter's size: its own
    // area paints again, the panes only where their own changes leave them invalid.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
}

// Painting.

BOOL CSplitterWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;  // the bars and borders cover everything the panes leave
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Stands in for the background that OnEraseBkgnd declines to draw; it must come before the
    // bars and borders.
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    CRect inside;
    GetInsideRect(inside);
    DrawAllSplitBars(&dc, inside.right, inside.bottom);
}

void CSplitterWnd::DrawAllSplitBars(CDC* pDC, int, int)
{
    for (int row = 0; row < m_nRows - 1; ++row)
        OnDrawSplitter(pDC, splitBar, GetRowBarRect(row));
    for (int col = 0; col < m_nCols - 1; ++col)
        OnDrawSplitter(pDC, splitBar, GetColumnBarRect(col));
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
        {
            // The border lies just outside the pane's window, so the rectangle is grown by the
            // border's width before it is drawn.
            CRect rc = GetPaneRect(row, col);
            rc.InflateRect(m_cxBorder, m_cyBorder);
            OnDrawSplitter(pDC, splitBorder, rc);
        }
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rectArg)
{
    // Without a device context nothing is drawn: the area is marked invalid and comes back through
    // OnPaint.
    if (pDC == nullptr)
    {
        RedrawWindow(&rectArg, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        return;
    }
    CRect rect = rectArg;
    COLORREF face = ::GetSysColor(COLOR_BTNFACE), hilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), dark = ::GetSysColor(COLOR_WINDOWFRAME);
    switch (nType)
    {
    case splitBorder:
        // Sunken: a pane's border two pixels wide.
        pDC->Draw3dRect(&rect, shadow, hilite);
        rect.DeflateRect(1, 1);
        pDC->Draw3dRect(&rect, dark, face);
        break;
    case splitBox:
        // Raised: an outer ring, then a ring light at the top left and dark at the bottom right,
        // then the face filling what two deflations leave.
        pDC->Draw3dRect(&rect, face, dark);
        rect.DeflateRect(1, 1);
        pDC->Draw3dRect(&rect, hilite, shadow);
        rect.DeflateRect(1, 1);
        pDC->FillSolidRect(&rect, face);
        break;
    case splitBar:
    case splitIntersection:
        pDC->FillSolidRect(&rect, face);
        break;
    }
}

// Tracking.

int CSplitterWnd::HitTest(CPoint pt) const
{
    if (m_pRowInfo == nullptr || m_pColInfo == nullptr)
        return noHit;
    CRect inside;
    GetInsideRect(inside);
    // Both kinds of bar are tested before deciding, because a point where they cross lies in one
    // of each.
    int nRowBar = -1, nColBar = -1;
    for (int row = 0; row < m_nRows - 1 && row < 15; ++row)
        if (GetRowBarRect(row).PtInRect(pt))
            nRowBar = row;
    for (int col = 0; col < m_nCols - 1 && col < 15; ++col)
        if (GetColumnBarRect(col).PtInRect(pt))
            nColBar = col;
    // Packs the pair into one code, 15 columns to a row: row bar 1 with column bar 2 is offset 17,
    // and StartTracking gets them back as 17 / 15 = 1 and 17 % 15 = 2. The caps above keep both
    // indices below 15.
    if (nRowBar >= 0 && nColBar >= 0)
        return splitterIntersection1 + nRowBar * 15 + nColBar;
    // Bars between rows use the vSplitterBar codes and bars between columns the hSplitterBar
    // codes: the letter matches the direction of the drag, not of the line.
    if (nRowBar >= 0)
        return vSplitterBar1 + nRowBar;
    if (nColBar >= 0)
        return hSplitterBar1 + nColBar;
    return noHit;
}

// Besides the bar's rectangle it sets m_rectLimit, the range allowed for the bar's left or top
// edge. Each call overwrites that limit.
void CSplitterWnd::GetHitRect(int ht, CRect& rect)
{
    CRect inside;
    GetInsideRect(inside);
    if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
    {
        int row = ht - vSplitterBar1;
        rect = GetRowBarRect(row);
        // The bar can move from the row's top to the next row's bottom.
        CRect top = GetPaneRect(row, 0), below = GetPaneRect(row + 1, 0);
        // The gap comes off because the limit applies to the bar's top: with the next row ending
        // at 300 and a gap of 6, the top stops at 294 and the bar ends at 300.
        m_rectLimit = CRect(inside.left, top.top, inside.right, below.bottom - m_cySplitterGap);
    }
    else if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
    {
        int col = ht - hSplitterBar1;
        rect = GetColumnBarRect(col);
        CRect left = GetPaneRect(0, col), right = GetPaneRect(0, col + 1);
        m_rectLimit = CRect(left.left, inside.top, right.right - m_cxSplitterGap, inside.bottom);
    }
    else
        rect.SetRectEmpty();
}

void CSplitterWnd::SetSplitCursor(int ht)
{
    LPCWSTR id = IDC_ARROW;
    if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
        id = IDC_SIZENS;
    else if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        id = IDC_SIZEWE;
    else if (ht >= splitterIntersection1 && ht <= splitterIntersection225)
        id = IDC_SIZEALL;
    ::SetCursor(::LoadCursor(nullptr, id));
}

void CSplitterWnd::StartTracking(int ht)
{
    // Codes below the first bar mean that no bar was hit, and a drag in progress is not started
    // afresh.
    if (ht < vSplitterBar1 || m_bTracking)
        return;
    m_htTrack = ht;
    m_bTracking2 = FALSE;
    if (ht >= splitterIntersection1 && ht <= splitterIntersection225)
    {
        // A crossing drags two bars at once: m_rectTracker follows the row bar and m_rectTracker2
        // the column bar. The limits are saved after each GetHitRect and joined, x from the column
        // and y from the row.
        int row = (ht - splitterIntersection1) / 15, col = (ht - splitterIntersection1) % 15;
        CRect limitRow, limitCol;
        GetHitRect(vSplitterBar1 + row, m_rectTracker);
        limitRow = m_rectLimit;
        GetHitRect(hSplitterBar1 + col, m_rectTracker2);
        limitCol = m_rectLimit;
        m_rectLimit = CRect(limitCol.left, limitRow.top, limitCol.right, limitRow.bottom);
        m_bTracking2 = TRUE;
    }
    else
        GetHitRect(ht, m_rectTracker);
    // A drag holds the bar where the button went down. The pointer may have moved on by the time
    // a busy thread handles the press, and the bar must not jump by that distance.
    CPoint pt;
    if (m_pTrackPress != nullptr)
        pt = *m_pTrackPress;
    else
    {
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
    }
    // Remembers where inside the bar it was gripped: a bar at x = 100 pressed at 103 gives 3, and
    // a pointer at 150 then puts the bar at 147.
    m_ptTrackOffset = CPoint(pt.x - (m_bTracking2 ? m_rectTracker2.left : m_rectTracker.left), pt.y - m_rectTracker.top);
    if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        m_ptTrackOffset.y = 0;
    SetCapture();
    // The splitter takes the focus so that Escape reaches OnKeyDown. The former owner is kept for
    // StopTracking, or nullptr when the splitter had the focus already.
    HWND hPrevFocus = ::GetFocus();
    m_hWndPrevFocus = hPrevFocus != m_hWnd ? hPrevFocus : nullptr;
    SetFocus();
    // Raised after the capture and focus calls, so messages those send find no drag to cancel.
    m_bTracking = TRUE;
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    m_bTrackerShown = TRUE;
}

void CSplitterWnd::ApplyTracker()
{
    int ht = m_htTrack;
    if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
        TrackRowSize(m_rectTracker.top, ht - vSplitterBar1);
    else if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        TrackColumnSize(m_rectTracker.left, ht - hSplitterBar1);
    else if (ht >= splitterIntersection1 && ht <= splitterIntersection225)
    {
        // In a crossing the row comes from the first tracker and the column from the second.
        TrackRowSize(m_rectTracker.top, (ht - splitterIntersection1) / 15);
        TrackColumnSize(m_rectTracker2.left, (ht - splitterIntersection1) % 15);
    }
}

void CSplitterWnd::StopTracking(BOOL bAccept)
{
    if (!m_bTracking)
        return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, and
    // OnCaptureChanged would otherwise cancel the very drag being accepted.
    m_bTracking = FALSE;
    if (m_bTrackerShown)
    {
        // Inverting the same rectangles once more removes them; this has to happen before the
        // layout moves what lies beneath.
        OnInvertTracker(m_rectTracker);
        if (m_bTracking2)
            OnInvertTracker(m_rectTracker2);
        m_bTrackerShown = FALSE;
    }
    if (GetCapture() == this)
        ::ReleaseCapture();
    // The keys go back to the window that had them, unless the drag already lost them elsewhere.
    HWND hPrevFocus = m_hWndPrevFocus;
    // Taken out of the member first, so a nested call during SetFocus has nothing left to restore.
    // The window may have been destroyed during the drag, hence the IsWindow test.
    m_hWndPrevFocus = nullptr;
    if (hPrevFocus != nullptr && ::GetFocus() == m_hWnd && ::IsWindow(hPrevFocus))
        ::SetFocus(hPrevFocus);
    if (bAccept)
    {
        // Must precede RecalcLayout, since the new sizes are measured from the pane positions of
        // the old layout, and needs m_htTrack, which is reset only afterwards.
        ApplyTracker();
        RecalcLayout();
    }
    m_htTrack = noHit;
}

void CSplitterWnd::TrackRowSize(int y, int row)
{
    CRect pane = GetPaneRect(row, 0);
    // The bar's top edge is the row's new bottom. With the pane at 10 and a minimum of 40, y = 90
    // gives 80, while y = 35 gives 25 and collapses the row to 0. Only this row's ideal changes;
    // the last row absorbs the difference.
    int nSize = std::max(0, y - pane.top);
    m_pRowInfo[row].nIdealSize = nSize < m_pRowInfo[row].nMinSize ? 0 : nSize;
}

void CSplitterWnd::TrackColumnSize(int x, int col)
{
    CRect pane = GetPaneRect(0, col);
    int nSize = std::max(0, x - pane.left);
    m_pColInfo[col].nIdealSize = nSize < m_pColInfo[col].nMinSize ? 0 : nSize;
}

void CSplitterWnd::OnInvertTracker(const CRect& rect)
{
    if (rect.IsRectEmpty())
        return;
    CDC* pDC = GetDC();
    CBrush* pOld = pDC->SelectObject(CDC::GetHalftoneBrush());
    // PATINVERT combines the brush with the screen by XOR, so a second call with the same
    // rectangle restores the pixels. Calls must therefore come in pairs, which m_bTrackerShown
    // keeps track of.
    pDC->PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    pDC->SelectObject(pOld);
    ReleaseDC(pDC);
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Only the splitter's own area gets a split cursor; over a pane pWnd is the child. TRUE stops
    // further handling, which could set another cursor.
    if (nHitTest == HTCLIENT && pWnd == this && !m_bTracking)
    {
        CPoint pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        SetSplitCursor(HitTest(pt));
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

BOOL CSplitterWnd::TrackTo(CPoint pt, CPoint* pLimited)
{
    // Takes off the grip offset, then clamps: with offset 3 and limit 294, a pointer at 320
    // becomes 317 and then 294. pLimited receives this corner, not the pointer's position.
    pt.x = std::max<int>(m_rectLimit.left, std::min<int>(pt.x - m_ptTrackOffset.x, m_rectLimit.right));
    pt.y = std::max<int>(m_rectLimit.top, std::min<int>(pt.y - m_ptTrackOffset.y, m_rectLimit.bottom));
    if (pLimited != nullptr)
        *pLimited = pt;
    CRect newTracker = m_rectTracker, newTracker2 = m_rectTracker2;
    int ht = m_htTrack;
    // Each tracker moves along one axis: row bars by y, column bars by x. In a crossing the first
    // takes y and the second takes x.
    if ((ht >= vSplitterBar1 && ht <= vSplitterBar15) || m_bTracking2)
        newTracker.OffsetRect(0, pt.y - m_rectTracker.top);
    if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        newTracker.OffsetRect(pt.x - m_rectTracker.left, 0);
    if (m_bTracking2)
        newTracker2.OffsetRect(pt.x - m_rectTracker2.left, 0);
    // Sideways movement or a pointer beyond the limit changes nothing, so the redraw and its
    // flicker are skipped.
    if (newTracker == m_rectTracker && newTracker2 == m_rectTracker2)
        return FALSE;
    if (m_bTrackerShown)
    {
        // The old trackers must be erased before the members change, because XOR removes them only
        // at the exact place where they were drawn.
        OnInvertTracker(m_rectTracker);
        if (m_bTracking2)
            OnInvertTracker(m_rectTracker2);
    }
    m_rectTracker = newTracker;
    m_rectTracker2 = newTracker2;
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    m_bTrackerShown = TRUE;
    return TRUE;
}

void CSplitterWnd::OnMouseMove(UINT nFlags, CPoint pt)
{
    // A drag whose capture went to another window is dropped here without applying it; with no
    // drag running the call does nothing.
    if (GetCapture() != this)
        StopTracking(FALSE);
    if (!m_bTracking)
    {
        SetSplitCursor(HitTest(pt));
        CWnd::OnMouseMove(nFlags, pt);
        return;
    }
    TrackTo(pt, nullptr);
}

void CSplitterWnd::OnLButtonDown(UINT nFlags, CPoint pt)
{
    if (m_bTracking)
        return;
    int ht = HitTest(pt);
    if (ht >= vSplitterBar1)
    {
        // Lends the press position for this one call. The pointer refers to the local parameter,
        // so it is cleared as soon as StartTracking returns.
        m_pTrackPress = &pt;
        StartTracking(ht);
        m_pTrackPress = nullptr;
    }
    else
        CWnd::OnLButtonDown(nFlags, pt);
}

void CSplitterWnd::OnLButtonDblClk(UINT nFlags, CPoint pt)
{
    CWnd::OnLButtonDblClk(nFlags, pt);
}

void CSplitterWnd::OnLButtonUp(UINT nFlags, CPoint pt)
{
    // The bar lands where the last TrackTo left it; the release point itself is not used.
    if (m_bTracking)
        StopTracking(TRUE);
    else
        CWnd::OnLButtonUp(nFlags, pt);
}

void CSplitterWnd::OnCancelMode()
{
    StopTracking(FALSE);
    CWnd::OnCancelMode();
}

void CSplitterWnd::OnCaptureChanged(CWnd* pWnd)
{
    // Another window took the capture, so the button release may never arrive: the drag is
    // cancelled and the sizes stay.
    if (m_bTracking && pWnd != this)
        StopTracking(FALSE);
    CWnd::OnCaptureChanged(pWnd);
}

void CSplitterWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_ESCAPE && m_bTracking)
    {
        // Escape is consumed here, so it only ends the drag and does not travel on to the base
        // class.
        StopTracking(FALSE);
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Scrolling.

BOOL CSplitterWnd::DoScroll(CView* pViewFrom, UINT nScrollCode, BOOL bDoScroll)
{
    int rowFrom = 0, colFrom = 0;
    if (pViewFrom == nullptr || !IsChildPane(pViewFrom, &rowFrom, &colFrom))
        return FALSE;
    // One byte per direction, with 0xFF for a direction that does not scroll. The calls below use
    // this to pass on just the shared direction.
    BYTE horz = LOBYTE(nScrollCode), vert = HIBYTE(nScrollCode);
    // The positions of the shared bars before the first view moves them.
    CScrollBar* pHBar = GetSharedScrollBar(SB_HORZ, rowFrom, colFrom);
    CScrollBar* pVBar = GetSharedScrollBar(SB_VERT, rowFrom, colFrom);
    int nHOld = pHBar != nullptr ? pHBar->GetScrollPos() : 0;
    int nVOld = pVBar != nullptr ? pVBar->GetScrollPos() : 0;
    // The view that asked scrolls first. When bDoScroll is FALSE its answer is the whole result
    // and no other pane is involved.
    BOOL bResult = pViewFrom->OnScroll(nScrollCode, 0, bDoScroll);
    if (!bDoScroll)
        return bResult;
    // The other panes of the row follow vertically, of the column horizontally.
    if (vert != 0xFF)
        for (int col = 0; col < m_nCols; ++col)
        {
            CView* pView = PaneView(rowFrom, col);
            if (pView == nullptr || pView == pViewFrom)
                continue;
            // All panes of the row share one bar, so it is put back before each further view: if
            // the first moved it from 40 to 50, the second would otherwise start at 50. No redraw,
            // to avoid flicker.
            if (pVBar != nullptr)
                pVBar->SetScrollPos(nVOld, FALSE);
            bResult |= pView->OnScroll(MAKEWORD(0xFF, vert), 0, bDoScroll);
        }
    if (horz != 0xFF)
        for (int row = 0; row < m_nRows; ++row)
        {
            CView* pView = PaneView(row, colFrom);
            if (pView == nullptr || pView == pViewFrom)
                continue;
            if (pHBar != nullptr)
                pHBar->SetScrollPos(nHOld, FALSE);
            // One pane that scrolled is enough for a TRUE result.
            bResult |= pView->OnScroll(MAKEWORD(horz, 0xFF), 0, bDoScroll);
        }
    return bResult;
}

BOOL CSplitterWnd::DoScrollBy(CView* pViewFrom, CSize sizeScroll, BOOL bDoScroll)
{
    int row = 0, col = 0;
    if (pViewFrom == nullptr || !IsChildPane(pViewFrom, &row, &col))
        return FALSE;
    return pViewFrom->OnScrollBy(sizeScroll, bDoScroll);
}

void CSplitterWnd::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar == nullptr)
        return;
    // The bar's id tells which column it serves, the reverse of how OnCreate numbered them.
    int col = pScrollBar->GetDlgCtrlID() - AFX_IDW_HSCROLL_FIRST;
    if (col < 0 || col >= m_nCols)
        return;
    // Every pane of the column, each starting from the bar's position before the first.
    int nOld = pScrollBar->GetScrollPos();
    for (int row = 0; row < m_nRows; ++row)
    {
        // The first pane finds the bar untouched; later ones need it set back, or each would begin
        // where the previous pane left it.
        if (row > 0)
            pScrollBar->SetScrollPos(nOld, FALSE);
        if (CWnd* pPane = GetPane(row, col))
            pPane->SendMessage(WM_HSCROLL, MAKEWPARAM(nSBCode, nPos), reinterpret_cast<LPARAM>(pScrollBar->m_hWnd));
    }
}

void CSplitterWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar == nullptr)
        return;
    int row = pScrollBar->GetDlgCtrlID() - AFX_IDW_VSCROLL_FIRST;
    if (row < 0 || row >= m_nRows)
        return;
    int nOld = pScrollBar->GetScrollPos();
    for (int col = 0; col < m_nCols; ++col)
    {
        if (col > 0)
            pScrollBar->SetScrollPos(nOld, FALSE);
        // The bar's handle travels as lParam, so the pane sees the message as coming from a
        // scroll-bar control and not from a bar of its own.
        if (CWnd* pPane = GetPane(row, col))
            pPane->SendMessage(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos), reinterpret_cast<LPARAM>(pScrollBar->m_hWnd));
    }
}

BOOL CSplitterWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}
