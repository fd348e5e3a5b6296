/*
 * Stacks child strip windows in rows whose positions come from a scroll manager, and handles
 * scrolling, row dragging, edit focus and edit commands for them. OnInitialUpdate has the derived
 * view fill m_strips, sends a first hint, joins the scroll manager and then lays out the rows. Row
 * positions are relative to the manager's top row, so a scroll has to be followed by a new layout.
 * A drag passes from BeginStripDrag through OnMouseMove to OnLButtonUp, which hands the source and
 * target rows to MoveStrip. Edit commands go to the strip that GetActiveStrip reports.
 */
#include "CBaseStripView.h"

#include "CBaseApp.h"
#include "CClipboard.h"
#include "CEditContext.h"
#include "CMidiDoc.h"
#include "CNWHostStrip.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "IArrangeFrame.h"
#include "IAudioTransport.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "SkinColors.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNCREATE(CBaseStripView, CView)

BEGIN_MESSAGE_MAP(CBaseStripView, CView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_CONTEXTMENU()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace
{
    // The edit commands of the main accelerators that the strip views handle.
    enum : UINT
    {
        kCmdNextControl = 32807,
        kCmdPrevControl = 32808,
        kCmdSmallStepUp = 32809,
        kCmdSmallStepDown = 32810,
        kCmdEdit = 32811,
        kCmdLargeStepDown = 32858,
        kCmdLargeStepUp = 32859,
        kCmdToggleSnap = 32872,
        kCmdToggleAutomation = 32873,
    };
}

CBaseStripView::~CBaseStripView()
{
    UnlinkScrollMgr();
    DestroyAllStrips();
}

// Uses the remembered manager rather than GetScrollMgr, because in the destructor a virtual call
// no longer reaches the derived view. Clearing the pointer makes a second call harmless, as when
// OnDestroy is followed by the destructor.
void CBaseStripView::UnlinkScrollMgr()
{
    if (m_pLinkedMgr != nullptr)
        m_pLinkedMgr->RemoveWindow(this);
    m_pLinkedMgr = nullptr;
}

void CBaseStripView::SetClipboardTarget(CMidiDoc* pModel, int nKind)
{
    if (CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr)
        pClipboard->SetTargetKind(nKind);
}

// A negative play position is raised to 0. Only S_OK counts as pasted; another success code such
// as S_FALSE also gives FALSE.
BOOL CBaseStripView::PasteAtPlayPosition()
{
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    IAudioTransport* pTransport = GetAudioTransport();
    if (pClipboard == nullptr || pTransport == nullptr)
        return FALSE;
    const LONG lNow = std::max<LONG>(0, pTransport->GetPlayPosition(TRUE));
    return pClipboard->Paste(lNow) == S_OK;
}

CMidiDoc* CBaseStripView::GetModel() const
{
    return ModelOf(GetDocument());
}

CVScrollMgr* CBaseStripView::GetScrollMgr()
{
    // One static manager, shared by the views that do not override this method.
    static CVScrollMgr s_mgr(10, 10, 10, 10);
    return &s_mgr;
}

BOOL CBaseStripView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = CBaseApp::RegisterWndClassOnce(GetWindowClassName(), CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                                  nullptr, nullptr);
    // Keeps the background fill in OnDraw from painting over the strips.
    cs.style |= WS_CLIPCHILDREN;
    return cs.lpszClass != nullptr ? CView::PreCreateWindow(cs) : FALSE;
}

// ---- Rows ----

void CBaseStripView::DestroyAllStrips()
{
    std::vector<CNWHostStrip*> strips;
    // The list is emptied before the first window goes, so code that runs during the destruction
    // finds no half-deleted strips in it.
    strips.swap(m_strips);
    for (CNWHostStrip* pStrip : strips)
        DestroyStrip(pStrip);
    m_nSelectedRow = -1;
}

void CBaseStripView::DestroyStrip(CNWHostStrip* pStrip)
{
    if (pStrip == nullptr)
        return;
    // The window may already be gone, destroyed along with its parent. The object is deleted here
    // in either case, so a strip must not delete itself when its window ends.
    if (pStrip->m_hWnd != nullptr)
        pStrip->DestroyWindow();
    delete pStrip;
}

int CBaseStripView::GetFirstRow()
{
    CVScrollMgr* pMgr = GetScrollMgr();
    return pMgr != nullptr ? pMgr->GetTop() : 0;
}

// Strip i is placed at row i minus the top row, so with top row 2 strip 0 sits at row -2, above
// the view. The height argument is unused, and the result is always 0.
int CBaseStripView::LayoutStrips(int nWidth, int)
{
    CVScrollMgr* pMgr = GetScrollMgr();
    if (m_strips.empty() || pMgr == nullptr)
        return 0;
    const int t = GetFirstRow();
    for (size_t i = 0; i < m_strips.size(); ++i)
    {
        CNWHostStrip* pStrip = m_strips[i];
        if (pStrip->m_hWnd == nullptr)
            continue;
        const int nRow = static_cast<int>(i) - t;
        const int nTop = pMgr->UnitsToPixels(nRow);
        // The height is the distance to the next row's top edge, so neighbouring strips meet
        // exactly even where rows differ in height.
        const int nHeight = pMgr->UnitsToPixels(nRow + 1) - nTop;
        pStrip->SetWindowPos(nullptr, 0, nTop, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        pStrip->LayoutControls();
    }
    return 0;
}

int CBaseStripView::LayoutToClient()
{
    if (m_hWnd == nullptr)
        return 0;
    CRect rc;
    GetClientRect(&rc);
    return LayoutStrips(rc.Width(), rc.Height());
}

// Returns the last strip's answer, or the hint itself when there are no strips.
int CBaseStripView::BroadcastHint(int nHint)
{
    int nResult = nHint;
    for (CNWHostStrip* pStrip : m_strips)
        nResult = pStrip->OnUpdateHint(nHint);
    return nResult;
}

// The result can lie outside m_strips, so callers must check it before indexing, as OnMouseMove
// does.
int CBaseStripView::StripIndexFromY(int y)
{
    CVScrollMgr* pMgr = GetScrollMgr();
    return GetFirstRow() + (pMgr != nullptr ? pMgr->PixelsToUnits(y) : 0);
}

// Reports no strip. The outputs are cleared even though the call fails, and OnEditCommandBase
// relies on that because it tests the pointer, not the result.
HRESULT CBaseStripView::GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow)
{
    if (ppStrip != nullptr)
        *ppStrip = nullptr;
    if (pnRow != nullptr)
        *pnRow = -1;
    return E_NOTIMPL;
}

void CBaseStripView::ScrollToRow(int nRow)
{
    CVScrollMgr* pMgr = GetScrollMgr();
    if (pMgr == nullptr || m_hWnd == nullptr)
        return;
    CRect rc;
    GetClientRect(&rc);
    // The thumb code makes nRow an absolute position rather than a step.
    const int nCode = SB_THUMBTRACK;
    pMgr->OnScroll(&nCode, nRow, rc.Height(), GetStripCount());
    LayoutToClient();
}

// Scrolls only as far as needed, and only in the main window. With top row 4 and a page of 5, rows
// 4 to 8 change nothing, row 2 becomes the top, and row 9 gives a top of 9 - 5 = 4, or 5 if its
// strip is cut off below.
void CBaseStripView::EnsureStripVisible(int nRow)
{
    if (nRow < 0 || nRow >= static_cast<int>(m_strips.size()) || !m_bMainFrame || m_hWnd == nullptr)
        return;
    const int t = GetFirstRow();
    CRect client;
    GetClientRect(&client);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    int nPage = 0;
    if (GetScrollInfo(SB_VERT, &info, SIF_ALL))
        nPage = static_cast<int>(info.nPage);
    else if (CVScrollMgr* pMgr = GetScrollMgr())
        nPage = pMgr->GetPage();
    int nNewTop = 0;
    if (nRow < t)
        nNewTop = nRow;
    else if (nRow <= t + nPage - 1)
        return;
    else
    {
        nNewTop = nRow - nPage;
        CNWHostStrip* pStrip = m_strips[nRow];
        if (pStrip->m_hWnd != nullptr)
        {
            CRect rcStrip;
            pStrip->GetWindowRect(&rcStrip);
            ScreenToClient(&rcStrip);
            // A strip at least as tall as the client area gets no extra step, since it could not
            // fit anyway.
            if (rcStrip.bottom > client.bottom && rcStrip.Height() < client.Height())
                ++nNewTop;
        }
    }
    if (nNewTop < 0 || GetModel() == nullptr)
        return;
    ScrollToRow(nNewTop);
}

// Row -1 clears the selection. The old row is range-checked too, because the list may have become
// shorter since it was selected.
void CBaseStripView::SelectStrip(int nRow)
{
    if (nRow == m_nSelectedRow)
        return;
    if (nRow >= 0 && nRow < static_cast<int>(m_strips.size()))
        m_strips[nRow]->SetHighlight(TRUE);
    if (m_nSelectedRow >= 0 && m_nSelectedRow < static_cast<int>(m_strips.size()))
        m_strips[m_nSelectedRow]->SetHighlight(FALSE);
    m_nSelectedRow = nRow;
}

// ---- Dragging a row ----

void CBaseStripView::BeginStripDrag(int nRow)
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    if (pModel == nullptr || FAILED(pModel->GetTrackByIndex(nRow, &pTrack)) || pTrack == nullptr)
        return;
    m_nDragState = kDragStarted;
    m_nDragSource = nRow;
    // Set directly, without a highlight, so that moves within the source row count as no change.
    m_nSelectedRow = nRow;
    // -1 marks a track that is not a layer; for a layer this holds the master whose rows accept
    // the drop.
    m_nDraggedMasterId = pTrack->IsLayer() ? pTrack->GetMasterTrackId() : -1;
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    ::GetCursorPos(&m_ptPress);
    ScreenToClient(&m_ptPress);
    // With the capture, moves and the button release arrive here even when the pointer is over a
    // strip or outside the window.
    SetCapture();
}

void CBaseStripView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_hWnd != nullptr && ::GetCapture() == m_hWnd && m_nDragState != kDragIdle)
    {
        const int c = StripIndexFromY(point.y);
        // The pointer must be more than 5 pixels above or below the press point, so a slight shake
        // during a click starts no move.
        if (c >= 0 && c < static_cast<int>(m_strips.size()) && c != m_nSelectedRow && std::abs(point.y - m_ptPress.y) > 5)
        {
            CMidiDoc* pModel = GetModel();
            CTrack* pTarget = nullptr;
            if (pModel != nullptr && SUCCEEDED(pModel->GetTrackByIndex(c, &pTarget)) && pTarget != nullptr)
            {
                // A layer may only go to a row of a layer with the same master, and any other
                // track only to a row that is not a layer. A refused row leaves m_nSelectedRow
                // alone, so releasing there drops on the last accepted row.
                const bool bRefused = (m_nDraggedMasterId == -1 && pTarget->IsLayer()) ||
                                      (m_nDraggedMasterId != -1 &&
                                       (!pTarget->IsLayer() || pTarget->GetMasterTrackId() != m_nDraggedMasterId));
                if (bRefused)
                    ::SetCursor(::LoadCursor(nullptr, IDC_NO));
                else
                {
                    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
                    SelectStrip(c);
                    m_nDragState = kDragMoved;
                }
            }
        }
    }
    CView::OnMouseMove(nFlags, point);
}

void CBaseStripView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_nDragState == kDragMoved)
    {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        // Both rows are copied first because SelectStrip(-1) overwrites m_nSelectedRow. The
        // highlight is cleared before MoveStrip, while the row still refers to the same strip.
        const int nSource = m_nDragSource;
        const int nTarget = m_nSelectedRow;
        SetDragSource(-1);
        SelectStrip(-1);
        if (nSource != nTarget)
            MoveStrip(nSource, nTarget);
    }
    ReleaseCapture();
    m_nDragState = kDragIdle;
    CView::OnLButtonUp(nFlags, point);
}

// ---- Messages ----

void CBaseStripView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    CView::OnLButtonDown(nFlags, point);
}

void CBaseStripView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The row manager posts WM_SIZE with the size the window had then; one that arrives after
    // the window was sized again is stale, so the rows take the window's own size now.
    if (m_bMainFrame)
        LayoutToClient();
    // The focus brackets are drawn for the whole client rectangle, so a new size needs a full
    // repaint.
    if (IsActiveEditTarget())
        Invalidate(TRUE);
}

void CBaseStripView::OnDestroy()
{
    UnlinkScrollMgr();
    DropViewEditFocus(GetDocument(), this);
    CView::OnDestroy();
}

void CBaseStripView::OnInitialUpdate()
{
    IViewHost* pHost = GetViewHost();
    m_bMainFrame = pHost != nullptr && pHost->HasMainFrame() && pHost->GetMainWnd() != nullptr &&
                           GetParentFrame() == pHost->GetMainWnd()
                       ? TRUE
                       : FALSE;
    DestroyAllStrips();
    CreateStrips();
    OnUpdate(nullptr, 0x20, nullptr);
    // Leaving first keeps the view from being registered twice when the initial update runs again.
    UnlinkScrollMgr();
    if (m_bMainFrame)
        if (CVScrollMgr* pMgr = GetScrollMgr())
        {
            pMgr->AddWindow(this);
            m_pLinkedMgr = pMgr;
        }
    LayoutToClient();
    Invalidate(TRUE);
}

void CBaseStripView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    BroadcastHint(static_cast<int>(lHint));
}

void CBaseStripView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSkinColor(146));
    if (IsActiveEditTarget())
        if (CEditContext* pContext = GetViewEditContext(GetDocument()))
            pContext->DrawFocusBrackets(pDC, rc);
}

// ---- The wheel ----

int CBaseStripView::HandleMouseWheel(UINT, short zDelta, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (!client.PtInRect(ptScreen))
        return 0;
    // One wheel notch is 120, so a delta of 240 at top row 6 scrolls to row 4. A delta below 120
    // divides to 0 and moves nothing, yet still counts as handled.
    ScrollToRow(GetFirstRow() - zDelta / 120);
    Invalidate(TRUE);
    return 1;
}

// ---- The edit focus ----

BOOL CBaseStripView::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this);
}

void CBaseStripView::TakeEditFocus()
{
    TakeViewEditFocus(GetDocument(), this);
}

void CBaseStripView::OnActivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CBaseStripView::OnDeactivateEditTarget()
{
    ShowFocusInStrip(nullptr);
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

int CBaseStripView::IsEditTargetVisible()
{
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}

// Focus and step commands need an active strip, while the two toggles go to the main frame without
// one. FALSE means the command was not carried out. The step and edit commands only choose an
// action number, which the last line forwards: kCmdSmallStepUp becomes action 4, for example.
BOOL CBaseStripView::OnEditCommandBase(UINT nID)
{
    if (GetModel() == nullptr)
        return FALSE;
    CNWHostStrip* pStrip = nullptr;
    GetActiveStrip(&pStrip, nullptr);
    int nAction = 0;
    switch (nID)
    {
    case kCmdNextControl:
        if (pStrip == nullptr)
            return FALSE;
        pStrip->FocusNext();
        return TRUE;
    case kCmdPrevControl:
        if (pStrip == nullptr)
            return FALSE;
        pStrip->FocusPrev();
        return TRUE;
    case kCmdSmallStepUp:
        nAction = 4;
        break;
    case kCmdSmallStepDown:
        nAction = 3;
        break;
    case kCmdEdit:
        nAction = 7;
        break;
    case kCmdLargeStepDown:
        nAction = 5;
        break;
    case kCmdLargeStepUp:
        nAction = 6;
        break;
    case kCmdToggleSnap:
    {
        IArrangeFrame* pFrame = GetArrangeFrame();
        return m_bMainFrame && pFrame != nullptr && pFrame->ToggleSnap() ? TRUE : FALSE;
    }
    case kCmdToggleAutomation:
    {
        IArrangeFrame* pFrame = GetArrangeFrame();
        return m_bMainFrame && pFrame != nullptr && pFrame->ToggleAutomationMode() ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
    return pStrip != nullptr ? pStrip->ForwardKeyDown(nAction) : FALSE;
}
