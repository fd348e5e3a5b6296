// CPatternEditorSplitter: the pattern editor window's creation, panes and shared scrolling.

#include "CPatternEditorSplitter.h"

#include "CAppConfig.h"
#include "CCreateContext.h"
#include "CMessageView.h"
#include "CMidiDoc.h"
#include "COurScrollBar.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorView.h"
#include "CPatternKbdView.h"
#include "CPatternTimeScaleView.h"
#include "IModelDocument.h"
#include "UiFonts.h"

#include <algorithm>

// Builds the nested splitter windows of the pattern editor and keeps the scroll and zoom state
// that the panes share. Create makes an outer column of three rows, puts an inner 2 x 2 splitter
// in the third, then ties the inner scroll bars to the two scroll managers. The pane getters look
// a view up by its row and column at each call, except for the time ruler, whose pointer Create
// keeps. Scrolling from code reaches the horizontal manager as a thumb-track code with an origin
// in ticks. The free functions sort the active pattern into the editor's kinds and derive the
// defaults of a new step pattern.
IMPLEMENT_DYNAMIC(CPatternEditorSplitter, CPSEQSplitterWnd)

namespace
{
// The largest 32-bit tick (LONG is 32 bits wide, unlike the host's long).
constexpr LONG kLongMax = 0x7FFFFFFF;
}

// These numbers are the editor's own, not the PATTERN_ values, and callers compare against them
// directly: IsNoteKind tests 1 and 2, UpdateControlStripLayout tests 4. A missing model, a failed
// lookup and an unlisted type all give 0.
int GetActivePatternKind(CMidiDoc* pModel)
{
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(pModel->GetActivePattern(&pPattern)) || !pPattern)
        return 0;
    switch (pPattern->GetType())
    {
    case PATTERN_MIDI:
        return 2;
    case PATTERN_GROOVE:
        return 3;
    case PATTERN_STEP:
        return 1;
    case PATTERN_AUDIO:
        return 4;
    default:
        return 0;
    }
}

// Not the same as kind 0: a pattern of an unlisted type has kind 0 but still counts as present
// here.
int IsPatternEditorEmpty(CMidiDoc* pModel)
{
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(pModel->GetActivePattern(&pPattern)) || !pPattern)
        return 1;
    return 0;
}

HRESULT GetActivePatternOf(CPattern** ppPattern, CMidiDoc* pModel)
{
    if (!ppPattern || !pModel)
        return E_POINTER;
    *ppPattern = nullptr;
    // The out pointer was cleared first, so a lookup that fails without writing it leaves null and
    // not the caller's old value.
    return pModel->GetActivePattern(ppPattern);
}

// The grid decides only while the step size setting is 0; a fixed step size is straight. Grid kind
// 3 gives modifier 1 here and multiplier 10 in GetDefaultStepSnap, kind 17 gives 2 and 10, so the
// two switches must be changed together.
LONG GetDefaultStepModifier(LONG lGridKind)
{
    if (GetAppConfig()->GetDefaultStepSize() != 0)
        return 0;
    switch (lGridKind)
    {
    case 3: case 5: case 7: case 9: case 11: case 13: case 15: case 23:
        return 1;
    case 12: case 14: case 16: case 17: case 18: case 19: case 20: case 22:
        return 2;
    default:
        return 0;
    }
}

// A fixed setting from 1 to 8 gives 13 minus itself: 1 gives 12, 8 gives 5, and 5 reaches the
// default, 8. Only setting 0 goes on to the grid kinds, where kinds 6, 7 and 18 share the default
// and differ by their modifier alone.
LONG GetDefaultStepSnap(LONG lGridKind)
{
    switch (GetAppConfig()->GetDefaultStepSize())
    {
    case 0:
        break;
    case 1:
        return 12;
    case 2:
        return 11;
    case 3:
        return 10;
    case 4:
        return 9;
    case 6:
        return 7;
    case 7:
        return 6;
    case 8:
        return 5;
    default:
        return 8;
    }
    switch (lGridKind)
    {
    case 0: case 12: case 13:
        return 12;
    case 1: case 14: case 15:
        return 11;
    case 2: case 3: case 17:
        return 10;
    case 4: case 5: case 16:
        return 9;
    case 8: case 9: case 19:
        return 7;
    case 10: case 11: case 20:
        return 6;
    case 21: case 22: case 23:
        return 5;
    default:
        return 8;
    }
}

// Setting 1 and any unlisted value give 16 steps.
LONG GetDefaultStepCount()
{
    switch (GetAppConfig()->GetDefaultStepCount())
    {
    case 0:
        return 8;
    case 2:
        return 32;
    case 3:
        return 64;
    default:
        return 16;
    }
}

namespace
{
constexpr int kEditorBackgroundTile = 17181;
}

CPatternEditorSplitter::CPatternEditorSplitter()
{
    // GetGrooveSnapper starts the third snapper on the same sixteenth grid when it is first made.
    m_noteSnapper.SetGrid(CTimeGrid::kSixteenthNote);
    m_stepSnapper.SetGrid(CTimeGrid::kSixteenthNote);
    m_tiler.SetBitmap(kEditorBackgroundTile);
}

void CPatternEditorSplitter::PaintTiledBackground(CDC* pDC, const RECT& rect)
{
    if (!pDC)
        return;
    // The copy is normalized because a rectangle with swapped edges would have a negative width or
    // height.
    CRect rc(rect);
    rc.NormalizeRect();
    m_tiler.Tile(pDC, rc);
}

CPatternEditorSplitter::~CPatternEditorSplitter() = default;

BOOL CPatternEditorSplitter::Create(CWnd* pParent, UINT nID, CCreateContext* pContext)
{
    // A tooltip that already has a window is kept, so calling Create again does not make a second
    // one.
    if (!m_toolTip.GetSafeHwnd() && !m_toolTip.Create(pParent))
        return FALSE;
    m_pDocument = pContext != nullptr ? pContext->m_pCurrentDoc : nullptr;
    if (!CreateStatic(pParent, 3, 1, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, nID))
        return FALSE;
    if (!CreateView(0, 0, RUNTIME_CLASS(CPSEQControlsView), CSize(1, 1), pContext))
        return FALSE;
    if (!CreateView(1, 0, RUNTIME_CLASS(CPSEQControlsView2), CSize(1, 1), pContext))
        return FALSE;
    // The inner splitter takes the child id of pane (2, 0), because the outer splitter finds its
    // panes by that id.
    if (!m_inner.CreateStatic(this, 2, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, IdFromRowCol(2, 0)))
        return FALSE;
    SetStretchRow(2);
    // The lower limits keep the panes usable when the font metrics are still 0: an average width
    // of 7 gives a column of 140 pixels, a width of 0 gives 20.
    const int nColumn = 20 * std::max(g_nAveCharWidth, 1);
    const int nLine = std::max(g_nLineHeight, 8);
    if (!m_inner.CreateView(0, 0, RUNTIME_CLASS(CMessageView), CSize(nColumn, nLine), pContext))
        return FALSE;
    if (!m_inner.CreateView(0, 1, RUNTIME_CLASS(CPatternTimeScaleView), CSize(1, nLine), pContext))
        return FALSE;
    m_pTimeRuler = dynamic_cast<CPatternTimeScaleView*>(m_inner.GetPane(0, 1));
    m_inner.SetRowInfo(0, kRulerRowHeight, kRulerRowHeight);
    if (!m_inner.CreateView(1, 0, RUNTIME_CLASS(CPatternKbdView), CSize(nColumn, 10 * nLine), pContext))
        return FALSE;
    if (!m_inner.CreateView(1, 1, RUNTIME_CLASS(CPatternEditorView), CSize(1, 10 * nLine), pContext))
        return FALSE;
    m_inner.SetColumnInfo(0, nColumn, 0);
    m_inner.SetStretchRow(1);
    m_inner.SetStretchColumn(1);
    m_inner.RecalcLayout();
    // The bars under the keyboard column and beside the ruler are never shown; the bar under
    // the grid scrolls and zooms time, the one beside it the rows.
    for (UINT nId : {static_cast<UINT>(AFX_IDW_HSCROLL_FIRST), static_cast<UINT>(AFX_IDW_VSCROLL_FIRST)})
        if (HWND hBar = ::GetDlgItem(m_inner.m_hWnd, static_cast<int>(nId)))
        {
            ::ShowWindow(hBar, SW_HIDE);
            ::SetWindowLongPtr(hBar, GWL_EXSTYLE, ::GetWindowLongPtr(hBar, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        }
    // The bars only borrow the managers. Both managers are declared before m_inner, so they are
    // destroyed after it.
    if (COurScrollBar* pBar = m_inner.GetPaneScrollBar(0, 1))
        pBar->m_pScrollMgr = &m_hMgr;
    if (COurScrollBar* pBar = m_inner.GetPaneScrollBar(1, 1))
        pBar->m_pScrollMgr = &m_vMgr;
    // The minimum height of 0 is what lets UpdateControlStripLayout collapse the second strip.
    SetRowInfo(0, kStripRowHeight, 0);
    SetRowInfo(1, kStrip2RowHeight, 0);
    RecalcLayout();
    return TRUE;
}

CPSEQControlsView* CPatternEditorSplitter::GetControlsView() const
{
    return m_hWnd ? dynamic_cast<CPSEQControlsView*>(GetPane(0, 0)) : nullptr;
}

CPSEQControlsView2* CPatternEditorSplitter::GetControlsView2() const
{
    return m_hWnd ? dynamic_cast<CPSEQControlsView2*>(GetPane(1, 0)) : nullptr;
}

CMessageView* CPatternEditorSplitter::GetMessageView() const
{
    return m_inner.m_hWnd ? dynamic_cast<CMessageView*>(m_inner.GetPane(0, 0)) : nullptr;
}

CPatternKbdView* CPatternEditorSplitter::GetKbdView() const
{
    return m_inner.m_hWnd && m_inner.GetRowCount() >= 2 ? dynamic_cast<CPatternKbdView*>(m_inner.GetPane(1, 0)) : nullptr;
}

CPatternEditorView* CPatternEditorSplitter::GetEditorView() const
{
    // The rows and columns are checked first because the splitter can have a window before it has
    // this pane, and GetPane expects the pane to exist.
    if (!m_inner.m_hWnd || m_inner.GetRowCount() < 2 || m_inner.GetColumnCount() < 2)
        return nullptr;
    return dynamic_cast<CPatternEditorView*>(m_inner.GetPane(1, 1));
}

// The snapper stays owned here and is replaced when another model is passed, so a pointer from an
// earlier call must not be kept across a change of document.
CSnapper* CPatternEditorSplitter::GetGrooveSnapper(CMidiDoc* pModel)
{
    if (!m_pGrooveSnapper || m_pGrooveSnapperModel != pModel)
    {
        auto pSnapper = std::make_unique<CGrooveClipSnapper>(pModel);
        // The grid and the switch are read from the old snapper, which must therefore live until
        // the move below.
        pSnapper->SetGrid(m_pGrooveSnapper ? m_pGrooveSnapper->GetKind() : CTimeGrid::kSixteenthNote);
        pSnapper->SetSnapOn(m_pGrooveSnapper ? m_pGrooveSnapper->IsSnapOn() : TRUE);
        m_pGrooveSnapper = std::move(pSnapper);
        m_pGrooveSnapperModel = pModel;
    }
    return m_pGrooveSnapper.get();
}

void CPatternEditorSplitter::SetMessageText(LPCWSTR pszFirst, LPCWSTR pszSecond)
{
    if (CMessageView* pView = GetMessageView())
        pView->SetMessages(pszFirst, pszSecond);
}

void CPatternEditorSplitter::ShowPaneScrollBar(int nBar, BOOL bShow)
{
    // A bar number other than 0 or 1 looks up bar 0 here, but the next test turns it away before
    // anything changes.
    COurScrollBar* pBar = m_inner.GetPaneScrollBar(nBar == 1 ? 1 : 0, 1);
    if (!pBar || !pBar->m_hWnd || (nBar != 0 && nBar != 1))
        return;
    // SW_SHOWNA shows the bar without activating it.
    pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    // The grid draws its frame's edge along a hidden bar.
    if (CPatternEditorView* pGrid = GetEditorView())
        pGrid->Invalidate(FALSE);
}

BOOL CPatternEditorSplitter::IsPaneScrollBarVisible(int nBar) const
{
    if (nBar != 0 && nBar != 1)
        return FALSE;
    COurScrollBar* pBar = m_inner.GetPaneScrollBar(nBar, 1);
    return pBar && pBar->m_hWnd && pBar->IsWindowVisible() ? TRUE : FALSE;
}

void CPatternEditorSplitter::RecalcLayout()
{
    CPSEQSplitterWnd::RecalcLayout();
    // A layout can run before Create has made the inner splitter.
    if (!m_inner.m_hWnd)
        return;
    // A hidden bar still has its rectangle, which marks the corner to repaint.
    if (HWND hBar = ::GetDlgItem(m_inner.m_hWnd, AFX_IDW_HSCROLL_FIRST))
    {
        CRect rc;
        ::GetWindowRect(hBar, &rc);
        m_inner.ScreenToClient(&rc);
        m_inner.InvalidateRect(&rc, FALSE);
    }
}

void CPatternEditorSplitter::UpdateControlStripLayout()
{
    if (!m_hWnd)
        return;
    SetRowInfo(1, GetActivePatternKind(ModelOf(m_pDocument)) == 4 ? 0 : kStrip2RowHeight, 0);
    RecalcLayout();
}

void CPatternEditorSplitter::InvalidateControlStrips(BOOL bErase)
{
    if (CWnd* pStrip = GetControlsView())
        pStrip->Invalidate(bErase);
    if (CWnd* pStrip = GetControlsView2())
        pStrip->Invalidate(bErase);
}

// Only the origin and the range change; the visible extent is handed back as the manager has it.
void CPatternEditorSplitter::PushScroll(LONG lOrigin, LONG lRange)
{
    int nCode = SB_THUMBTRACK;
    m_hMgr.OnScroll(&nCode, lOrigin, m_hMgr.GetVisibleExtent(), lRange);
}

int CPatternEditorSplitter::KeepTimeVisible(LONG lTick, BOOL bGrow)
{
    return m_hMgr.EnsureVisible(lTick, bGrow);
}

void CPatternEditorSplitter::FollowPlayPosition(LONG lTick, BOOL bGrow)
{
    // While SetHorizontalFreeScroll is on, playback does not move the view.
    if (m_hMgr.IsTracking())
        return;
    const LONGLONG x = static_cast<LONGLONG>(TicksToPixels(lTick)) - GetScrollOriginXPixels();
    const int nWidth = m_hMgr.GetVisibleExtent();
    if (x >= 0 && x < static_cast<LONGLONG>(0.8 * nWidth))
        return;
    // The new origin puts the tick a tenth of a page from the left. With 1000 pixels showing 4000
    // ticks and a range of 20000, tick 10000 gives origin 9600, so the line lands at pixel 100;
    // the origin can reach 16000 at most.
    const LONG lVisible = m_hMgr.GetPage();
    LONGLONG llRange = m_hMgr.GetRange();
    if (bGrow)
        llRange = std::max<LONGLONG>(llRange, lTick + static_cast<LONGLONG>(0.8 * lVisible));
    // The sums are made in 64 bits and cut to the LONG range here, before the casts below.
    llRange = std::min<LONGLONG>(llRange, kLongMax);
    LONGLONG llOrigin = lTick - static_cast<LONGLONG>(0.1 * lVisible);
    // The inner maximum keeps the upper bound from falling below 0 when the page is longer than
    // the range; the origin is then 0.
    llOrigin = std::clamp<LONGLONG>(llOrigin, 0, std::max<LONGLONG>(0, llRange - lVisible));
    PushScroll(static_cast<LONG>(llOrigin), static_cast<LONG>(llRange));
}
