/*
 * Lays out and paints a static splitter of three rows and three columns of panes, and hosts one
 * button that opens and closes the bottom row. CreateArrangement makes the panes and sets the
 * first sizes; later the show, hide and drag methods write ideal sizes, and RecalcLayout turns
 * these into current sizes, window places and the button's state. The track row takes whatever
 * height the header and bus rows leave. Painting runs the base class first, then PaintSkin covers
 * the gaps with panel colour, tiles and frames. Mouse input reaches the button before the
 * splitter's own handling.
 */
#include "CArrangeSplitterWnd.h"

#include "BarPainting.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeFramePane.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CCreateContext.h"
#include "CGrooveHeaderView.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"
#include "CMainFrame.h"
#include "CNWMultiBtn.h"
#include "COurScrollBar.h"
#include "COurToolTipCtrl.h"
#include "CShellArrangeFrame.h"
#include "CTrackHeaderView.h"
#include "CTrackView.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CArrangeSplitterWnd, CMvSplitterWnd)

BEGIN_MESSAGE_MAP(CArrangeSplitterWnd, CMvSplitterWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
    ON_WM_MOUSEWHEEL()
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOnMsg, OnZoomModeOn)
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOffMsg, OnZoomModeOff)
END_MESSAGE_MAP()

namespace
{
    // The frames around the arrangement panes, by piece (top, bottom, left and right edges,
    // then the top-left, top-right, bottom-left and bottom-right corners); the bus lanes' frame
    // differs in its top edge only.
    constexpr UINT kArrangeSkin[8] = {17032, 17039, 17035, 17036, 17033, 17037, 17034, 17038};
    constexpr UINT kBusSkinTop = 17040;
    constexpr int kHeaderTile = 17092;
    // The bus-pane button: its strip of nine cells and its texts.
    constexpr int kBusButtonBitmap = 16878;
    constexpr int kBusButtonStates = 9;
    constexpr UINT kShowBusText = 351;
    constexpr UINT kHideBusText = 352;
    // The colours.
    constexpr int kPanelColour = 146;
    constexpr int kBandColour = 147;
    constexpr int kCornerColour = 39;
    constexpr int kRulerBandColour = 51;
    // The other indices are looked up at each painting; this one is looked up once, in OnCreate.
    constexpr int kButtonTextColour = 169;
    // The grip drawn on the column bars.
    constexpr COLORREF kGripDot = RGB(32, 32, 32);
    constexpr COLORREF kGripDotLight = RGB(192, 192, 192);
    constexpr COLORREF kGripLine = RGB(163, 163, 163);
    // How far the selected-lane band reaches past a bar on either side.
    constexpr int kBandOverhang = 10;

    // The child's rectangle in the parent's client coordinates, or an empty one when no child has
    // the id. It works for hidden children too, which PaintSkin relies on for the header row's
    // scroll bar.
    CRect ChildRect(CWnd* pParent, UINT nId)
    {
        CRect rc;
        HWND hWnd = ::GetDlgItem(pParent->m_hWnd, nId);
        if (hWnd == nullptr)
            return rc;
        ::GetWindowRect(hWnd, &rc);
        pParent->ScreenToClient(&rc);
        return rc;
    }
}

CArrangeSplitterWnd::CArrangeSplitterWnd(IRecalcLayoutHook* pLayoutHook, IDoubleClickHook* pDoubleClickHook)
    : CNWWindowHost(pLayoutHook, pDoubleClickHook)
{
    m_cxSplitterGap = m_cySplitterGap = kGap;
    m_cySplitter = 0;
    m_cxBorder = m_cyBorder = 0;
    m_cxBorderShare = m_cyBorderShare = 0;
    SetScrollBarSizes(kScrollBarSize, kScrollBarSize);
    SetEtchedEdge(FALSE);
    // The slots count from 1 and the table from 0, hence nSlot - 1: the loop needs TopEdge to be 1
    // and BottomRight to be 8, in the order of the table.
    for (int nSlot = CBorderSkin::TopEdge; nSlot <= CBorderSkin::BottomRight; ++nSlot)
    {
        m_arrangeSkin.SetPiece(nSlot, kArrangeSkin[nSlot - 1]);
        m_busSkin.SetPiece(nSlot, nSlot == CBorderSkin::TopEdge ? kBusSkinTop : kArrangeSkin[nSlot - 1]);
    }
    m_headerTiler.SetBitmap(kHeaderTile);
}

CArrangeSplitterWnd::~CArrangeSplitterWnd()
{
    // The button is a member and is freed before the base classes are destroyed, so the site must
    // let go of its borrowed pointer first.
    if (m_pBusButton)
        RemoveControl(m_pBusButton.get());
}

int CArrangeSplitterWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Called for its effect alone: RecalcLayout does nothing until the tooltip control has a
    // window.
    GetToolTipCtrl();
    NWAppearance look{};
    look.crFace = look.crFaceOn = look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = GetSkinColor(kButtonTextColour);
    look.crTextOn = ::GetSysColor(COLOR_HIGHLIGHT);
    look.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    // The NWS_ constants are bit numbers and need the shift; the NWM_ constants are masks and are
    // combined as they are.
    look.dwStyle = (1u << NWS_HOTTRACK) | (1u << NWS_OWNFONT);
    look.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_HOTTRACK |
                  NWM_OWNFONT;
    m_pBusButton = std::make_unique<CNWMultiBtn>(this, TRUE);
    m_pBusButton->SetColors(look);
    // The button keeps the font it was made with when the small UI font does not exist or cannot
    // be read.
    LOGFONT lf{};
    if (g_fontSmall.GetSafeHandle() != nullptr && g_fontSmall.GetLogFont(&lf))
        m_pBusButton->SetFont(lf);
    m_pBusButton->SetUserId(kBusButtonId);
    AddControl(m_pBusButton.get(), TRUE, FALSE);
    m_pBusButton->SetBitmap(kBusButtonBitmap, NWMB_HOT | NWMB_ON, kBusButtonStates, 1);
    // The full width is kept apart because RecalcLayout may narrow the button to fit its strip and
    // needs this value to widen it again. It is read after SetBitmap, once the button has its
    // picture.
    m_nButtonWidth = m_pBusButton->GetSize().cx;
    return CMvSplitterWnd::OnCreate(lpcs);
}

// Makes the splitter window, then the nine panes row by row, then the first sizes and the first
// full layout. FALSE as soon as the window or a pane cannot be made; the sizes are then not set.
BOOL CArrangeSplitterWnd::CreateArrangement(CWnd* pParent, CCreateContext* pContext)
{
    if (!CreateStatic(pParent, kRows, kColumns, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, AFX_IDW_PANE_FIRST))
        return FALSE;
    // The template's view (the track strips) is made with the document's creation context.
    CRuntimeClass* panes[kRows][kColumns] = {
        {RUNTIME_CLASS(CTrackHeaderView), RUNTIME_CLASS(CGrooveHeaderView), RUNTIME_CLASS(CArrangeTimeScaleView)},
        {RUNTIME_CLASS(CTrackView), RUNTIME_CLASS(CGrooveViewTracks), RUNTIME_CLASS(CArrangeViewTracks)},
        {RUNTIME_CLASS(CBusView), RUNTIME_CLASS(CGrooveViewBuses), RUNTIME_CLASS(CArrangeViewBuses)}};
    // Each pane is given the arrangement frame's services before its window is made.
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
        {
            // The pane object is made here and not by the splitter, because SetArrangeFrame has to
            // reach it before CreatePane gives it a window.
            CObject* pObject = panes[row][col]->CreateObject();
            auto* pPane = dynamic_cast<CWnd*>(pObject);
            if (pPane == nullptr)
            {
                // Reached when no object was made or when it is not a window; deleting null does
                // nothing.
                delete pObject;
                return FALSE;
            }
            if (auto* pFramePane = dynamic_cast<CArrangeFramePane*>(pPane))
                pFramePane->SetArrangeFrame(CShellArrangeFrame::GetInstance());
            if (!CreatePane(row, col, pPane, CSize(1, 1), pContext))
                return FALSE;
        }
    SetRowInfo(kHeaderRow, kHeaderHeight, kHeaderHeight);
    // This ideal height has no part in LayoutArrangeRows, which gives the track row the height
    // that remains.
    SetRowInfo(kTrackRow, kDefaultSize, 0);
    // The bus row and the groove column start closed; ShowBusPane and ShowGrooveMatrix open them.
    SetRowInfo(kBusRow, 0, 0);
    SetColumnInfo(kHeaderColumn, kHeaderColumnWidth, 0);
    SetColumnInfo(kGrooveColumn, 0, 0);
    SetColumnInfo(kArrangeColumn, 5 * g_nAveCharWidth, 0);
    // The header column's and the header row's shared bars are never shown: the bus-pane button
    // sits where the first one would be.
    for (UINT nId : {static_cast<UINT>(AFX_IDW_HSCROLL_FIRST), static_cast<UINT>(AFX_IDW_VSCROLL_FIRST)})
        if (HWND hBar = ::GetDlgItem(m_hWnd, nId))
        {
            ::ShowWindow(hBar, SW_HIDE);
            ::SetWindowLongPtr(hBar, GWL_EXSTYLE, ::GetWindowLongPtr(hBar, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        }
    RecalcLayout();
    return TRUE;
}

// Closing remembers the current width and opening restores it. A width below the gap is replaced
// by the default, so the column never reopens as a sliver; closing a column that is already closed
// therefore stores the default.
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

// Sets the flag again from the width on screen, which a drag can change without passing through
// ShowGrooveMatrix. A column no wider than half the gap counts as closed. The vertical gap can
// stand in for the horizontal one because the constructor sets both to the same value.
BOOL CArrangeSplitterWnd::CheckGrooveColumnWide()
{
    m_bGrooveShown = GetGrooveColumnWidth() > m_cySplitterGap / 2 ? TRUE : FALSE;
    return m_bGrooveShown;
}

int CArrangeSplitterWnd::GetGrooveColumnWidth() const
{
    return m_pColInfo != nullptr ? m_pColInfo[kGrooveColumn].nCurSize : 0;
}

// Sets the width directly and leaves the width saved by ShowGrooveMatrix as it was. Zero closes
// the column.
void CArrangeSplitterWnd::SetGrooveColumnWidth(int nWidth)
{
    if (m_pColInfo == nullptr)
        return;
    m_pColInfo[kGrooveColumn].nIdealSize = nWidth;
    m_bGrooveShown = nWidth > 0 ? TRUE : FALSE;
    RecalcLayout();
}

// Judges by the laid-out height, not by a flag, so a pane dragged shut counts as hidden. With a
// gap of 10, a height of 5 is hidden and 6 is shown.
BOOL CArrangeSplitterWnd::IsBusPaneShown(BOOL bSave)
{
    const int nHeight = GetBusRowHeight();
    const BOOL bShown = nHeight > m_cySplitterGap / 2 ? TRUE : FALSE;
    // Saved only while the pane is shown, so the height of a closed pane never replaces the one to
    // come back to.
    if (bShown && bSave)
        m_nSavedBusHeight = nHeight;
    return bShown;
}

// Closing does not save the height itself. It relies on IsBusPaneShown(TRUE), which
// OnControlClicked calls just before and UpdateBusButton calls at each full layout.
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
    // Too small a saved height would reopen the pane as a sliver, so the default takes its place.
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
    // A negative height is taken as zero, which closes the row.
    m_pRowInfo[kBusRow].nIdealSize = std::max(nHeight, 0);
    RecalcLayout();
}

// Shares out the height so that the three current sizes and two gaps fill the inside height. With
// 500 inside, a gap of 10, a header of 40 and a bus row of 100, the tracks get 350 and the header
// entry 30: 30 + 10 + 350 + 10 + 100 = 500.
void CArrangeSplitterWnd::LayoutArrangeRows(CRowColInfo* pRows, int nInsideHeight)
{
    // A row whose ideal size is under its minimum is closed, not raised to the minimum.
    auto ideal = [](const CRowColInfo& row) { return row.nIdealSize < row.nMinSize ? 0 : row.nIdealSize; };
    const int nHeader = ideal(pRows[kHeaderRow]);
    int nBus = ideal(pRows[kBusRow]);
    int nTracks = nInsideHeight - nHeader - kGap - nBus;
    // In a window too low for both, the tracks vanish first and the bus row takes what is left:
    // with 120 inside in the example above, the tracks come to -30, so they get 0 and the bus row
    // 70.
    if (nTracks < 0)
    {
        nTracks = 0;
        nBus = std::max(nInsideHeight - nHeader - kGap, 0);
    }
    // The header entry is one gap short because AdjustPaneRect stretches the header pane over that
    // gap when the windows are placed.
    pRows[kHeaderRow].nCurSize = std::max(nHeader - kGap, 0);
    pRows[kTrackRow].nCurSize = nTracks;
    pRows[kBusRow].nCurSize = nBus;
}

// Turns the ideal sizes into current ones, moves the windows and then fits the button to the new
// header column. Calls that come before the window, the tooltip control and the row and column
// tables exist are ignored.
void CArrangeSplitterWnd::RecalcLayout()
{
    COurToolTipCtrl* pToolTip = GetToolTipPtr();
    if (m_hWnd == nullptr || pToolTip == nullptr || pToolTip->m_hWnd == nullptr || m_pRowInfo == nullptr ||
        m_pColInfo == nullptr)
        return;
    // LayoutArrangeRows indexes three fixed rows, so any other row count is left to the base
    // class.
    if (m_nRows != kRows)
    {
        CMvSplitterWnd::RecalcLayout();
        return;
    }
    CRect inside;
    GetInsideRect(inside);
    // The columns follow the base class's rule; only the rows have a rule of their own.
    LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutArrangeRows(m_pRowInfo, inside.Height());
    PlaceWindows(inside);
    // The bus-pane button in the horizontal scroll-bar strip of the header column.
    if (m_pBusButton)
    {
        CRect client;
        GetClientRect(&client);
        const CRect pane = GetPaneRect(0, kHeaderColumn);
        const int nStripLeft = client.left;
        const int nStripWidth = pane.right - nStripLeft;
        const int nStripTop = client.bottom - GetHScrollHeight();
        // Centres the button, or puts it at the left when the strip is narrower. A strip of 200
        // and a button of 80 leave 60 on either side; in a strip of 50 the button starts at the
        // left edge and is cut to 50 below.
        const int x = nStripLeft + std::max(0, (nStripWidth - m_nButtonWidth) / 2);
        m_pBusButton->SetPosition(CPoint(x, nStripTop + 2), FALSE);
        m_pBusButton->SetSize(CSize(std::min(m_nButtonWidth, nStripWidth), m_pBusButton->GetSize().cy), FALSE);
        UpdateBusButton();
    }
    RecalcControls();
}

void CArrangeSplitterWnd::AdjustPaneRect(int row, int, CRect& rect) const
{
    // The header pane reaches over the gap below its row's entry and touches the track row.
    if (row == kHeaderRow && m_nRows == kRows)
        rect.bottom += kGap;
}

// Takes 8 pixels off the right and 7 off the foot of the base rectangle. RecalcLayout and
// StartTracking both work from the result, so panes and drag limits stay in step.
void CArrangeSplitterWnd::GetInsideRect(CRect& rect) const
{
    CMvSplitterWnd::GetInsideRect(rect);
    rect.right -= 8;
    rect.bottom -= 7;
}

// A hit on the bar under the header row is reported as no hit, which keeps that row at its fixed
// height.
int CArrangeSplitterWnd::HitTest(CPoint pt) const
{
    const int ht = CMvSplitterWnd::HitTest(pt);
    // The header row's bar and its first crossing cannot be dragged.
    if (ht == vSplitterBar1 || ht == splitterIntersection1)
        return noHit;
    return ht;
}

// Called with the dragged bar's y in the splitter's client coordinates. It writes just the ideal
// height of the row below; the row above needs none, as the track row takes the remainder at the
// next layout.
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
    // In the lower pane's coordinates a bar above its top has a negative y: for a pane 100 high, a
    // bar 30 above the top gives 130, and one 40 below the top gives 60.
    below.nIdealSize = client.Height() - pt.y;
    // Dragging below the minimum closes the row.
    if (below.nIdealSize < below.nMinSize)
        below.nIdealSize = 0;
}

void CArrangeSplitterWnd::StartTracking(int ht)
{
    CMvSplitterWnd::StartTracking(ht);
    // The base class may not have begun a drag, and then there are no limits to set.
    if (!m_bTracking)
        return;
    CRect inside;
    GetInsideRect(inside);
    m_rectLimit = inside;
    // Keeps a column bar at least two grip widths from the left. With a grip 8 wide and the inside
    // starting at 0, the limits of the first column's bar are 16 and 296.
    m_rectLimit.left += GetBarBitmapWidthDouble();
    if (ht == hSplitterBar1)
        m_rectLimit.right = m_rectLimit.left + GetTrackColumnDefaultWidth();
}

// Left empty so that no inverted tracker is drawn during a drag.
void CArrangeSplitterWnd::OnInvertTracker(const CRect&) {}

// The base class handles the scroll bars as a group, so the header row's vertical bar is hidden
// again after each call.
void CArrangeSplitterWnd::ShowScrollBars(BOOL bShow)
{
    CMvSplitterWnd::ShowScrollBars(bShow);
    if (HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST))
        ::ShowWindow(hBar, SW_HIDE);
}

BOOL CArrangeSplitterWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // A wheel turned over a pane comes here from the pane: the main window offers it to the
    // pane under the cursor first; what no pane takes the splitter scrolls as any other does.
    if (auto* pFrame = dynamic_cast<CMainFrame*>(GetParent()); pFrame && pFrame->RouteMouseWheel(nFlags, zDelta, pt))
        return TRUE;
    return CMvSplitterWnd::OnMouseWheel(nFlags, zDelta, pt);
}

// Both zoom messages go on to the track lanes pane whichever scroll bar sent them. SendMessage
// waits, so the lanes have handled the change on return.
LRESULT CArrangeSplitterWnd::OnZoomModeOn(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pLanes = GetDlgItem(IdFromRowCol(kTrackRow, kArrangeColumn)))
        pLanes->SendMessage(g_uOurScrollBarZoomModeOnMsg, wParam, lParam);
    return 0;
}

LRESULT CArrangeSplitterWnd::OnZoomModeOff(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pLanes = GetDlgItem(IdFromRowCol(kTrackRow, kArrangeColumn)))
        pLanes->SendMessage(g_uOurScrollBarZoomModeOffMsg, wParam, lParam);
    return 0;
}

// The site.

void CArrangeSplitterWnd::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl == nullptr || pControl != m_pBusButton.get())
        return;
    // The TRUE saves the present height before the pane closes, so the next click can restore it.
    ShowBusPane(!IsBusPaneShown(TRUE));
    UpdateBusButton();
}

void CArrangeSplitterWnd::OnControlLayout(CNWControl* pControl)
{
    if (pControl != nullptr && pControl == m_pBusButton.get())
        UpdateBusButton();
}

// The message's parameters carry nothing, so the site's handler is called without them.
LRESULT CArrangeSplitterWnd::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

// Brings the button in line with the height on screen, so closing the row by dragging changes it
// as well as a click does. The tip names what a click would do: hide while the pane is shown, show
// while it is hidden.
void CArrangeSplitterWnd::UpdateBusButton()
{
    if (!m_pBusButton)
        return;
    const BOOL bShown = IsBusPaneShown(TRUE);
    m_pBusButton->SetCheck(bShown, FALSE);
    CString strTip;
    strTip.LoadString(bShown ? kHideBusText : kShowBusText);
    m_pBusButton->SetName(strTip);
}

BOOL CArrangeSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The tooltip's request for text is answered by the control site; other notifications go on to
    // the splitter.
    if (OnToolTipNeedText(reinterpret_cast<NMHDR*>(lParam)))
    {
        if (pResult != nullptr)
            *pResult = 0;
        return TRUE;
    }
    return CMvSplitterWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CArrangeSplitterWnd::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip control has to see mouse messages before they are dispatched, or it cannot tell
    // when the pointer rests on the button.
    if (pMsg != nullptr)
        RelayToolTipEvent(pMsg);
    return CMvSplitterWnd::PreTranslateMessage(pMsg);
}

// Mouse: the hosted button first, then the splitter's own handling.

void CArrangeSplitterWnd::OnLButtonDown(UINT nFlags, CPoint pt)
{
    // With the capture set, the button-up message arrives even when the mouse is released outside
    // the window.
    SetCapture();
    if (FocusControlAt(pt))
        GetFocusControl()->OnLButtonDown(nFlags, pt);
    CMvSplitterWnd::OnLButtonDown(nFlags, pt);
}

void CArrangeSplitterWnd::OnLButtonUp(UINT nFlags, CPoint pt)
{
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, pt);
    // During a bar drag the capture is left alone, because the base class still has to end the
    // drag in the call below.
    if (GetCapture() == this && !m_bTracking)
        ::ReleaseCapture();
    CMvSplitterWnd::OnLButtonUp(nFlags, pt);
}

void CArrangeSplitterWnd::OnMouseMove(UINT nFlags, CPoint pt)
{
    // The site goes first so that it can settle which control is under the pointer before that
    // control gets the move.
    CNWControlSite::OnMouseMove(pt);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, pt);
    CMvSplitterWnd::OnMouseMove(nFlags, pt);
}

// Painting.

void CArrangeSplitterWnd::DrawSelectedLaneBand(CDC* pDC, const CRect& bar)
{
    int nTop = 0, nBottom = 0;
    BOOL bFound = FALSE;
    // The track lanes are asked first and the bus lanes second into the same variables, so a
    // selected bus lane wins over the active track.
    if (auto* pTracks = dynamic_cast<CArrangeViewTracks*>(GetDlgItem(IdFromRowCol(kTrackRow, kArrangeColumn))))
        bFound = pTracks->GetActiveTrackScreenSpan(&nTop, &nBottom);
    auto* pBuses = dynamic_cast<CArrangeViewBuses*>(GetDlgItem(IdFromRowCol(kBusRow, kArrangeColumn)));
    if (pBuses != nullptr && pBuses->IsSetUp() && pBuses->GetSelectedLaneSpan(&nTop, &nBottom))
        bFound = TRUE;
    if (!bFound)
        return;
    // Both spans are in screen coordinates; only y matters here, as the band's sides come from the
    // bar.
    CPoint top(0, nTop), bottom(0, nBottom);
    ::ScreenToClient(m_hWnd, &top);
    ::ScreenToClient(m_hWnd, &bottom);
    const CRect band(bar.left - kBandOverhang, top.y, bar.right + kBandOverhang, bottom.y);
    pDC->FillSolidRect(&band, GetSkinColor(kBandColour));
}

void CArrangeSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    if (pDC == nullptr)
    {
        // Without a DC the call asks for a later repaint, following the MFC splitter's convention.
        InvalidateRect(&rect, FALSE);
        return;
    }
    // kFaceColor marks a colour that was not set, and the skin's panel colour then stands in for
    // it.
    const COLORREF crBack = m_crBack == kFaceColor ? GetSkinColor(kPanelColour) : m_crBack;
    // Pieces that start at the window's top edge cross the header row and get the header tile
    // there.
    const BOOL bTopPiece = rect.top == 0;
    CRect strip(rect.left, rect.top, rect.right, rect.top + kHeaderHeight);
    switch (nType)
    {
    case splitBox:
    {
        CRect rc(rect);
        // Two nested one-pixel frames with both shades alike make a flat border two pixels wide.
        pDC->Draw3dRect(&rc, crBack, crBack);
        rc.DeflateRect(1, 1);
        pDC->Draw3dRect(&rc, crBack, crBack);
        if (bTopPiece)
            m_headerTiler.Tile(pDC, strip);
        break;
    }
    case splitBar:
    {
        // One pixel wider on each side than the bar, and at least one pixel high even for an empty
        // rectangle.
        CRect rc(rect.left - 1, rect.top, rect.right + 1, std::max(rect.bottom, rect.top + 1));
        pDC->FillSolidRect(&rc, crBack);
        // Bars between rows end here; the tile, the band and the grip belong to the column bars,
        // which run from the top.
        if (!bTopPiece)
            break;
        m_headerTiler.Tile(pDC, strip);
        DrawSelectedLaneBand(pDC, rect);
        // The grip: three dots over a line, at the bar's centre.
        const int cx = (rect.left + rect.right) / 2;
        const int cy = (rect.top + rect.bottom) / 2;
        for (int i = 0; i < 3; ++i)
        {
            // With the centre at 200 the dots start at 190, 200 and 210, and the line beside them
            // runs from 185 to 215. Each dot is two pixels square with its lower right pixel
            // light.
            const int y = cy - 10 + i * 10;
            pDC->FillSolidRect(cx, y, 2, 2, kGripDot);
            pDC->SetPixel(cx + 1, y + 1, kGripDotLight);
        }
        pDC->FillSolidRect(cx - 2, cy - 15, 1, 31, kGripLine);
        break;
    }
    case splitBorder:
        if (bTopPiece)
        {
            CRect wide(strip);
            // Tiled 4 pixels past the border on both sides, while the selected-lane band adds its
            // own overhang to the plain rectangle.
            wide.InflateRect(4, 0);
            m_headerTiler.Tile(pDC, wide);
            DrawSelectedLaneBand(pDC, rect);
        }
        break;
    case splitIntersection:
        break;
    }
}

void CArrangeSplitterWnd::DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside)
{
    CMvSplitterWnd::DrawAllSplitBars(pDC, cxInside, cyInside);
    // The corner right of and below the inside rectangle.
    const int cxBar = GetVScrollWidth(), cyBar = GetHScrollHeight();
    // One pixel larger than the two scroll-bar sizes each way. It is filled after the base class
    // has drawn, or invalidated when there is no DC.
    const CRect corner(cxInside, cyInside, cxInside + cxBar + 1, cyInside + cyBar + 1);
    if (pDC != nullptr)
        pDC->FillSolidRect(&corner, GetSkinColor(kCornerColour));
    else if (m_hWnd != nullptr)
        InvalidateRect(&corner, FALSE);
}

void CArrangeSplitterWnd::OnPaint()
{
    // The base class paints first, so the skin lies over its bars. The client DC is not limited to
    // the update region, so the frames are drawn whole at each painting.
    CMvSplitterWnd::OnPaint();
    CClientDC dc(this);
    PaintSkin(&dc);
}

void CArrangeSplitterWnd::PaintSkin(CDC* pDC)
{
    // The hosted button is painted first and then cut out of the clip region, so the fills below
    // cannot cover it. Painting it later would leave it clipped away.
    Paint(pDC);
    if (m_pBusButton)
    {
        const CRect button = m_pBusButton->GetRect();
        pDC->ExcludeClipRect(&button);
    }
    CRect client;
    GetClientRect(&client);
    const COLORREF crPanel = GetSkinColor(kPanelColour);
    // The strip at the right edge, its top tiled as the header strip.
    const CRect right(client.right - kGap, client.top, client.right, client.bottom);
    pDC->FillSolidRect(&right, crPanel);
    m_headerTiler.Tile(pDC, CRect(right.left, right.top, right.right, right.top + kHeaderHeight));
    // The panel under the header row's (hidden) vertical bar, its top tiled as the header strip
    // and the ruler's band colour at its foot.
    const int h = g_nLineHeight;
    if (::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST) != nullptr)
    {
        // The bar is hidden, but its window still has a place, and that gives the area to fill.
        CRect bar = ChildRect(this, AFX_IDW_VSCROLL_FIRST);
        bar.right += 5;
        // The max keeps the rectangle from turning over when the bar is lower than one text line.
        // For a bar from 0 to 40 and a line of 13, the panel ends at 27 and the ruler band fills
        // 27 to 40.
        pDC->FillSolidRect(CRect(bar.left, bar.top, bar.right, std::max(bar.top, bar.bottom - h)), crPanel);
        m_headerTiler.Tile(pDC, CRect(bar.left, bar.top, bar.right, bar.top + kHeaderHeight));
        pDC->FillSolidRect(CRect(bar.left, std::max(bar.top, bar.bottom - h), bar.right, bar.bottom),
                           GetSkinColor(kRulerBandColour));
    }
    CWnd* pTracks = GetDlgItem(IdFromRowCol(kTrackRow, kArrangeColumn));
    CWnd* pBuses = GetDlgItem(IdFromRowCol(kBusRow, kArrangeColumn));
    CWnd* pRuler = GetDlgItem(IdFromRowCol(kHeaderRow, kArrangeColumn));
    // Like ChildRect but for a window already found; the pointer must not be null, so each use
    // below is checked first.
    auto rectOf = [this](CWnd* pWnd) {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        CWnd::ScreenToClient(&rc);
        return rc;
    };
    // The gap between the track row and the bus row, across the whole width.
    if (pTracks != nullptr && pBuses != nullptr)
    {
        const CRect tracks = rectOf(pTracks), buses = rectOf(pBuses);
        // Fills across the client width, so it also covers the bar drawn between the two rows and
        // anything beside the panes.
        pDC->FillSolidRect(CRect(client.left, tracks.bottom, client.right, buses.top), crPanel);
    }
    // The frame around the track lanes.
    if (pTracks != nullptr)
    {
        // Starts from the lanes pane and is widened to take in the last text line of the ruler
        // above and the vertical scroll bar at the right. Each neighbour is optional; without it
        // the pane's own edge is kept.
        CRect frame = rectOf(pTracks);
        if (pRuler != nullptr)
            frame.top = rectOf(pRuler).bottom - h;
        if (pBuses != nullptr)
            frame.bottom = rectOf(pBuses).top - kGap;
        if (::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + kTrackRow) != nullptr)
            frame.right = ChildRect(this, AFX_IDW_VSCROLL_FIRST + kTrackRow).right;
        // The values are left, top, right and bottom, each outwards: a frame of 100, 50, 400, 300
        // becomes 98, 43, 405, 302.
        frame.InflateRect(2, 7, 5, 2);
        m_arrangeSkin.Draw(pDC, frame, CBorderSkin::kAllPieces);
    }
    // The frame around the bus lanes.
    if (pBuses != nullptr)
    {
        CRect frame = rectOf(pBuses);
        if (::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + kBusRow) != nullptr)
            frame.right = ChildRect(this, AFX_IDW_VSCROLL_FIRST + kBusRow).right;
        if (::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + kGrooveColumn) != nullptr)
            frame.bottom = ChildRect(this, AFX_IDW_HSCROLL_FIRST + kGrooveColumn).bottom;
        // The top grows by just 2 here against 7 for the track lanes, since there is no ruler
        // above the bus lanes to take in.
        frame.InflateRect(2, 2, 5, 2);
        m_busSkin.Draw(pDC, frame, CBorderSkin::kAllPieces);
    }
    // A raised etched line under the track and bus strips.
    for (int row : {static_cast<int>(kTrackRow), static_cast<int>(kBusRow)})
        if (CWnd* pStrips = GetDlgItem(IdFromRowCol(row, kHeaderColumn)))
        {
            const CRect strips = rectOf(pStrips);
            DrawEtchedLine(pDC, strips.left, strips.bottom, strips.right, strips.bottom, TRUE);
        }
}
