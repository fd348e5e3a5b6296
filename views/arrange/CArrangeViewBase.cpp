// CArrangeViewBase: construction, the tools, the coordinates, the layout, the window messages
// and the keyboard edit commands of the lane views.

#include "CArrangeViewBase.h"

#include "CAudEventDrawer.h"
#include "CAudioRecorder.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CRecorder.h"

#include "CArrangeTimeScaleView.h"
#include "CAutomationTool.h"
#include "CCropTool.h"
#include "CEditContext.h"
#include "CHScrollZoomMgr.h"
#include "CLassoTool.h"
#include "CMvCommand.h"
#include "COurScrollBar.h"
#include "CPattern.h"
#include "CPatternDragData.h"
#include "CSelectionTool.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "CVScrollMgr.h"
#include "IArrangeFrame.h"
#include "IAudioTransport.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "CAppConfig.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace
{
// The largest 32-bit tick (LONG is 32 bits wide, unlike the host's long).
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
}

// Gives run-time class information without dynamic creation; a derived view that a splitter or
// template is to create needs its own DYNCREATE macros.
IMPLEMENT_DYNAMIC(CArrangeViewBase, CView)

BEGIN_MESSAGE_MAP(CArrangeViewBase, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_CANCELMODE()
    ON_WM_KILLFOCUS()
    ON_WM_TIMER()
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOnMsg, OnZoomModeOn)
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOffMsg, OnZoomModeOff)
END_MESSAGE_MAP()

CArrangeViewBase::MoveStepHook CArrangeViewBase::s_pMoveStepHook = nullptr;

// The hook is static, so it applies to all views at once until it is set back to null.
void CArrangeViewBase::SetMoveStepHookForTest(MoveStepHook pHook)
{
    s_pMoveStepHook = pHook;
}

CArrangeViewBase::CArrangeViewBase() = default;

// Commands are cancelled first, while the tools still exist; the capturing tool is cleared before
// the tools are deleted, so no pointer to a deleted one remains. Last, the view leaves both scroll
// managers, which would otherwise keep a pointer to a dead window.
CArrangeViewBase::~CArrangeViewBase()
{
    // An open command dies with the view: what it did is taken back.
    if (m_pMoveCommand)
        m_pMoveCommand->CancelAndDelete();
    // Both pointers may name the same command, which must be cancelled and deleted only once.
    if (m_pDragCommand && m_pDragCommand != m_pMoveCommand)
        m_pDragCommand->CancelAndDelete();
    m_pMoveCommand = m_pDragCommand = nullptr;
    SetCapturingTool(nullptr);
    delete m_pCropTool;
    delete m_pAutomationTool;
    delete m_pSelectionTool;
    delete m_pLassoTool;
    delete m_pGhost;
    if (IArrangeFrame* pFrame = GetArrangeFrame())
    {
        if (CHScrollZoomMgr<LONG>* pMgr = pFrame->GetArrangeHScrollMgr())
            pMgr->RemoveWindow(this);
        if (CVScrollMgr* pRows = GetRowScrollManager())
            pRows->RemoveWindow(this);
    }
}

CMidiDoc* CArrangeViewBase::GetModel() const
{
    return ModelOf(GetDocument());
}

CHScrollZoomMgr<LONG>* CArrangeViewBase::GetHScrollMgr() const
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetArrangeHScrollMgr() : nullptr;
}

CSnapper* CArrangeViewBase::GetSnapper() const
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetArrangeSnapper() : nullptr;
}

CVScrollMgr* CArrangeViewBase::GetRowScrollManager()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetTrackRowsMgr() : nullptr;
}

LONG CArrangeViewBase::TicksToPixels(LONG lTicks) const
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    return pMgr ? pMgr->UnitsToPixels(lTicks) : 0;
}

LONG CArrangeViewBase::PixelsToTicks(LONG lPixels) const
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    return pMgr ? pMgr->PixelsToUnits(lPixels) : 0;
}

LONG CArrangeViewBase::GetScrollPos() const
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    return pMgr ? pMgr->GetPosition() : 0;
}

int CArrangeViewBase::GetTopLane()
{
    CVScrollMgr* pRows = GetRowScrollManager();
    return pRows ? pRows->GetTop() : 0;
}

// Height of one lane as the row manager scales it, or the fixed strip height when there is no
// manager.
int CArrangeViewBase::GetLaneHeight()
{
    CVScrollMgr* pRows = GetRowScrollManager();
    return pRows ? pRows->UnitsToPixels(1) : kStripLaneHeight;
}

// Adds the rows between the top edge and y to the first visible lane. With lane 3 on top and lanes
// 40 pixels high, y = 85 gives lane 5, and y = -1 gives lane 2. The result isn't checked against
// the lane count; callers do that.
int CArrangeViewBase::LaneAtY(int y)
{
    return GetTopLane() + PixelsToRows(y);
}

// Works relative to the top lane, so a lane scrolled out above gets negative coordinates. The
// lane's first pixel row is left out: at 40 pixels a lane, the third visible lane runs from 81 up
// to, but not including, 120.
CRect CArrangeViewBase::GetLaneRect(int nLane)
{
    CRect rc;
    GetClientRect(&rc);
    const int nTop = GetTopLane();
    return CRect(0, RowsToPixels(nLane - nTop) + 1, rc.Width(), RowsToPixels(nLane - nTop + 1));
}

// nLaneOffset counts from the top visible lane, not from the first track. The scroll position is
// subtracted in ticks before the conversion, which keeps the converted values small.
CRect CArrangeViewBase::GetInstanceRect(const CPatternInstance& instance, int nLaneOffset)
{
    const int h = GetLaneHeight();
    const LONG p = GetScrollPos();
    const int nLeft = static_cast<int>(TicksToPixels(instance.GetStart() - p));
    // A clip too short for the current zoom still gets one pixel of width, so it can't vanish or
    // turn into an empty rectangle.
    const int nRight = std::max(static_cast<int>(TicksToPixels(instance.GetEnd() - p)), nLeft + 1);
    return CRect(nLeft, nLaneOffset * h + kStripTop, nRight, nLaneOffset * h + kStripBottom);
}

// Adds half of the latest time as room to scroll past the end: 100000 gives 150000, unless
// kMinContentLength is larger. The sum is made in 64 bits and then limited, so a late time can't
// overflow LONG.
LONG CArrangeViewBase::ContentLengthFor(LONGLONG llLatest)
{
    const LONGLONG llRange = std::max<LONGLONG>(llLatest + llLatest / 2, kMinContentLength);
    return static_cast<LONG>(std::min<LONGLONG>(llRange, kLongMax));
}

// The latest of the song's end, both loop points and the current tick, so that a loop or a now
// time beyond the last clip can still be scrolled to.
LONG CArrangeViewBase::GetContentLength()
{
    LONGLONG llLatest = 0;
    if (CMidiDoc* pModel = GetModel())
        llLatest = pModel->GetSongLength();
    if (IAudioTransport* pTransport = GetAudioTransport())
    {
        llLatest = std::max<LONGLONG>(llLatest, pTransport->GetLoopEnd(TRUE));
        llLatest = std::max<LONGLONG>(llLatest, pTransport->GetLoopStart(TRUE));
        llLatest = std::max<LONGLONG>(llLatest, pTransport->GetCurrentTick());
    }
    return ContentLengthFor(llLatest);
}

// Returns null for a lane outside the track list, for a missing model and for a failed lookup, so
// callers need only the one test.
CTrack* CArrangeViewBase::TrackAtLane(int nLane)
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    if (!pModel || nLane < 0 || nLane >= pModel->GetTrackCount())
        return nullptr;
    if (FAILED(pModel->GetTrackByIndex(nLane, &pTrack)))
        return nullptr;
    return pTrack;
}

// Goes through the document so that its other views hear the hint too; without a document this
// view just repaints itself.
void CArrangeViewBase::UpdateViews(LPARAM lHint)
{
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, lHint, nullptr);
    else
        Invalidate(FALSE);
}

void CArrangeViewBase::InvalidateLane(int nLane)
{
    if (m_hWnd)
        InvalidateRect(GetLaneRect(nLane), FALSE);
}

// The tool view's mapping and scrolling.

int CArrangeViewBase::PixelsToRows(int nPixels)
{
    // The row manager's scale is read on each call, so hit testing follows a changed lane height
    // at once.
    CVScrollMgr* pRows = GetRowScrollManager();
    const int h = pRows ? pRows->UnitsToPixels(1) : kStripLaneHeight;
    // Guards the division below against a manager that reports no height.
    if (h <= 0)
        return 0;
    // Whole lanes, counted downward (a point above the top lane lies in lane -1).
    return nPixels >= 0 ? nPixels / h : -((-nPixels + h - 1) / h);
}

int CArrangeViewBase::RowsToPixels(int nRows)
{
    CVScrollMgr* pRows = GetRowScrollManager();
    return pRows ? pRows->UnitsToPixels(nRows) : nRows * kStripLaneHeight;
}

// The second argument is ignored and negative times count as 0. Without a snapper or a model the
// result is 0, not the unsnapped time.
int CArrangeViewBase::SnapTime(int nTime, int)
{
    CSnapper* pSnapper = GetSnapper();
    CMidiDoc* pModel = GetModel();
    if (!pSnapper || !pModel)
        return 0;
    return static_cast<int>(pSnapper->Snap(std::max(nTime, 0), pModel, 1));
}

// Limits only from above, and to the lane count itself, so the row just past the last lane is
// allowed; a negative row passes through.
int CArrangeViewBase::ClampRow(int nRow)
{
    return std::min(nRow, GetLaneCount());
}

LONG CArrangeViewBase::GetGridTicksAt(LONG lTime)
{
    CSnapper* pSnapper = GetSnapper();
    CMidiDoc* pModel = GetModel();
    if (!pSnapper || !pModel)
        return 0;
    return pSnapper->GridLengthAt(lTime, pModel);
}

// A point left of the view is ignored here, so this path scrolls only for positions at or right of
// the left edge.
void CArrangeViewBase::EnsureTimeVisible(int nViewX, BOOL bGrow)
{
    if (nViewX >= 0)
        CToolView::EnsureTimeVisible(nViewX, bGrow);
}

// Layout.

void CArrangeViewBase::RelayoutHorizontally(int nWidth)
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    if (!pMgr)
        return;
    pMgr->OnScroll(nullptr, pMgr->GetPosition(), nWidth, GetContentLength());
}

void CArrangeViewBase::RelayoutRows(int nHeight)
{
    if (CVScrollMgr* pRows = GetRowScrollManager())
        pRows->OnScroll(nullptr, pRows->GetTop(), nHeight, GetScrollRowCount());
}

void CArrangeViewBase::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // MFC may call OnInitialUpdate more than once for a view; the flag keeps the tools from being
    // made and appended a second time.
    if (!m_bToolsMade)
    {
        m_bToolsMade = TRUE;
        m_pCropTool = new CCropTool(this);
        m_pCropTool->Enable(TRUE);
        m_pAutomationTool = new CAutomationTool(GetModel(), this, this);
        m_pAutomationTool->Enable(m_bShowAutomation);
        m_pSelectionTool = new CSelectionTool(this);
        m_pSelectionTool->Enable(TRUE);
        m_pLassoTool = new CLassoTool(this);
        m_pLassoTool->Enable(TRUE);
        AppendTool(m_pCropTool);
        AppendTool(m_pAutomationTool);
        AppendTool(m_pSelectionTool);
        AppendTool(m_pLassoTool);
    }
    CMidiDoc* pModel = GetModel();
    if (CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr())
    {
        // One step of the scroll bar's arrows is a quarter note.
        if (pModel)
            pMgr->SetLineStep(pModel->GetTicksPerQuarter());
        pMgr->AddWindow(this);
        if (CVScrollMgr* pRows = GetRowScrollManager())
            pRows->AddWindow(this);
    }
    if (m_hWnd)
    {
        CRect rc;
        GetClientRect(&rc);
        // A size message that came before the frame was known did no layout, so it is done here
        // from the actual client size.
        RelayoutHorizontally(rc.Width());
        RelayoutRows(rc.Height());
        Invalidate(FALSE);
    }
}

// Returning -1 makes window creation fail. A failed drop target registration doesn't; it is only
// remembered, so that OnDestroy revokes nothing that was never registered.
int CArrangeViewBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_bDropTargetRegistered = m_dropTarget.Register(this);
    return 0;
}

// Runs while the window handle is still valid, which the timer and the drop target need. The edit
// target is cleared only if it is this view, so another view's claim stays.
void CArrangeViewBase::OnDestroy()
{
    KillTimer(kHoverTimerId);
    if (CEditContext* pContext = GetViewEditContext(GetDocument()))
        if (pContext->GetActiveTarget() == this)
            pContext->SetActiveTarget(nullptr);
    if (m_bDropTargetRegistered)
        m_dropTarget.Revoke();
    m_bDropTargetRegistered = FALSE;
    CView::OnDestroy();
}

void CArrangeViewBase::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // Size messages can arrive before the view has its frame; there is no scroll manager to lay
    // out then.
    if (!HasFrame())
        return;
    RelayoutHorizontally(cx);
    RelayoutRows(cy);
}

void CArrangeViewBase::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnVScroll(nSBCode, nPos, pScrollBar);
    CVScrollMgr* pRows = GetRowScrollManager();
    if (!pRows)
        return;
    // The position that comes with the message has only 16 bits, so the full one is read from the
    // scroll bar. During a thumb drag nPos still holds the old place and nTrackPos the dragged
    // one.
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_VERT, &si);
    const int nThumb = nSBCode == SB_THUMBTRACK ? si.nTrackPos : si.nPos;
    const int nCode = static_cast<int>(nSBCode);
    CRect rc;
    GetClientRect(&rc);
    pRows->OnScroll(&nCode, nThumb, rc.Height(), GetScrollRowCount());
}

// Returns 1 when the wheel is used up and 0 when the caller may offer it elsewhere, which is the
// case while the pointer is outside the client area.
int CArrangeViewBase::HandleMouseWheel(UINT, short zDelta, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (!client.PtInRect(ptScreen))
        return 0;
    // The wheel is swallowed during a tool's gesture, since scrolling would move the lanes away
    // under it.
    if (GetCapturingTool() && GetCapturingTool()->IsCapturing())
        return 1;
    if (CVScrollMgr* pRows = GetRowScrollManager())
    {
        // One notch is 120, so a delta of -240 moves the top down by two lanes; the division drops
        // fractions of a notch. The top is kept from going below 0 in the call.
        const int nTop = pRows->GetTop() - zDelta / 120;
        const int nCode = SB_THUMBTRACK;
        pRows->OnScroll(&nCode, std::max(nTop, 0), client.Height(), GetScrollRowCount());
    }
    Invalidate(FALSE);
    return 1;
}

// When turning off, the automation tool is cancelled while it is still enabled and the active lane
// still known; only then is it disabled and the lane reset to -1, which means no lane.
void CArrangeViewBase::ShowAutomation(BOOL bOn)
{
    m_bShowAutomation = bOn ? TRUE : FALSE;
    if (m_pAutomationTool)
    {
        if (!m_bShowAutomation && m_nActiveAutomationLane >= 0)
            m_pAutomationTool->Cancel();
        m_pAutomationTool->Enable(m_bShowAutomation);
    }
    if (!m_bShowAutomation)
        m_nActiveAutomationLane = -1;
    if (m_hWnd)
        Invalidate(FALSE);
}

// The edit target.

void CArrangeViewBase::MakeActiveEditTarget()
{
    if (CEditContext* pContext = GetViewEditContext(GetDocument()))
        if (pContext->GetActiveTarget() != this)
            pContext->SetActiveTarget(this);
}

// Repaints on both activation and deactivation; the handle test covers a view whose window is
// already gone.
void CArrangeViewBase::OnActivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CArrangeViewBase::OnDeactivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// Returns 1 for a command handled here and 0 for others, and also 0 for all of them without a
// scroll manager or frame. The snap command counts as handled even when there is no snapper to
// switch.
int CArrangeViewBase::OnEditCommand(UINT nId)
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    IArrangeFrame* pFrame = GetArrangeFrame();
    if (!pMgr || !pFrame)
        return 0;
    switch (nId)
    {
    case 32860:  // Ctrl+Left
        pMgr->ZoomOut();
        return 1;
    case 32861:  // Ctrl+Right
        pMgr->ZoomIn();
        return 1;
    case 32872:  // N
        if (CSnapper* pSnapper = GetSnapper())
            pSnapper->SetSnapOn(!pSnapper->IsSnapOn());
        return 1;
    case 32873:  // T
        pFrame->ToggleAutomationDisplay();
        return 1;
    case 32881:  // G: centre on the now time, never left of the start
    {
        IAudioTransport* pTransport = GetAudioTransport();
        const LONG lNow = pTransport ? pTransport->GetCurrentTick() : 0;
        // With the now time at 10000 and a page of 4000 the view starts at 8000; at 1000 the
        // difference is -1000 and becomes 0.
        const LONG lPos = std::max<LONG>(lNow - pMgr->GetPage() / 2, 0);
        const int nCode = SB_THUMBTRACK;
        pMgr->OnScroll(&nCode, lPos, pMgr->GetVisibleExtent(), pMgr->GetRange());
        return 1;
    }
    default:
        return 0;
    }
}

// The mouse.

void CArrangeViewBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    MarkClipboardTarget();
    MakeActiveEditTarget();
    if (m_pAutomationTool)
        m_pAutomationTool->SetModel(GetModel());
    m_ptDown = point;
    if (m_bShowAutomation)
    {
        const int nLane = LaneAtY(point.y);
        // A press above or below the lanes gives -1, so no automation lane is active.
        m_nActiveAutomationLane = nLane >= 0 && nLane < GetLaneCount() ? nLane : -1;
    }
    // A press on a clip or an automation event may start a drag of the selection from here.
    CPattern* pAutomation = nullptr;
    if ((GetInstanceAtPoint(point) && !IsInAutomationArea(point)) ||
        GetAutomationEventAtPoint(point, CSelectionTool::kTolerance, &pAutomation) >= 0)
    {
        // Mode 1 moves the selection and mode 2, with Ctrl, copies it. This only arms the drag;
        // OnMouseMove starts it once the pointer has moved far enough, and releasing the button
        // disarms it.
        m_nDragMode = (nFlags & MK_CONTROL) ? 2 : 1;
        m_ptDragRef = m_ptDragOrigin = point;
        SetCapture();
    }
    RouteMouseMessage(WM_LBUTTONDOWN, nFlags, point.x, point.y);
    Default();
}

void CArrangeViewBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    IAudioTransport* pTransport = GetAudioTransport();
    CTransport* pEngineTransport = GetTransport();
    IMidiRecorder* pRecorder = pEngineTransport ? pEngineTransport->GetMidiRecorder() : nullptr;
    const BOOL bPlayRecording = pTransport && pTransport->IsPlaying() && pRecorder && pRecorder->IsRecording();
    // Sets the now time only for a true click, released on the very pixel of the press, and never
    // while recording during playback, when a jump would break up the take. Shift skips the
    // snapping.
    if (GetAppConfig()->GetLeftClickSetsNow() && !bPlayRecording && point == m_ptDown && HasFrame())
    {
        LONG t = std::max<LONG>(0, ClientXToTime(point.x));
        if (!(nFlags & MK_SHIFT))
            t = SnapTime(static_cast<int>(t), 1);
        CArrangeTimeScaleView::LocateIfAllowed(t);
    }
    m_nDragMode = 0;
    // Capture is released only if this window holds it, so that of another window isn't taken
    // away.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    RouteMouseMessage(WM_LBUTTONUP, nFlags, point.x, point.y);
    Default();
}

// A tool that takes the double click ends it here. Otherwise the lane's container and the clip
// under the point become active, or, on empty space, no clip and no pattern. The changes are
// gathered in one hint, so the views update once: 0x120 for a new container with 0x40 for a new
// clip makes 0x160.
void CArrangeViewBase::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (RouteMouseMessage(WM_LBUTTONDBLCLK, nFlags, point.x, point.y))
    {
        Default();
        return;
    }
    CMidiDoc* pModel = GetModel();
    if (pModel)
    {
        LPARAM lHint = 0x100;
        const int nLane = LaneAtY(point.y);
        const short nId = GetLaneContainerId(nLane);
        if (nId != -1 && nId != pModel->GetActiveContainerId())
        {
            pModel->SetActiveContainer(nId, FALSE, nullptr);
            lHint = 0x120;
        }
        if (CPatternInstance* pInstance = GetInstanceAtPoint(point))
        {
            // The instance's pattern becomes the active one with it: that is the pattern the
            // editor shows.
            const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
            // Has to be compared before SetActivePatternInstance, which makes the new ids the
            // active ones.
            const BOOL bChanged =
                lId != pModel->GetActivePatternInstanceId() || pInstance->GetPatternId() != pModel->GetActivePatternId();
            if (bChanged && nLane >= 0 && nLane < GetLaneCount())
                lHint |= 0x40;
            pModel->SetActivePatternInstance(lId, nullptr);
            if (IViewHost* pHost = GetViewHost())
                pHost->ShowEditor();
        }
        else
        {
            pModel->SetActivePatternInstance(-1, nullptr);
            pModel->SetActivePattern(-1, nullptr);
            lHint |= 0x40;
        }
        UpdateViews(lHint);
    }
    Default();
}

// Works in stages: the now time, then the automation tool, then a capturing tool, and last the
// selection of what was hit. While the automation tool is enabled it ends the handling here even
// if it didn't take the click, so clips aren't selected in that mode.
void CArrangeViewBase::HandleRButtonDown(UINT nFlags, CPoint point)
{
    MakeActiveEditTarget();
    IAudioTransport* pTransport = GetAudioTransport();
    CTransport* pEngineTransport = GetTransport();
    IMidiRecorder* pRecorder = pEngineTransport ? pEngineTransport->GetMidiRecorder() : nullptr;
    const BOOL bPlayRecording = pTransport && pTransport->IsPlaying() && pRecorder && pRecorder->IsRecording();
    if (GetAppConfig()->GetRightClickSetsNow() && !bPlayRecording && HasFrame() && !IsInAutomationArea(point))
        CArrangeTimeScaleView::LocateIfAllowed(SnapTime(static_cast<int>(std::max<LONG>(0, ClientXToTime(point.x))), 1));
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return;
    if (m_bShowAutomation)
    {
        const int nLane = LaneAtY(point.y);
        m_nActiveAutomationLane = nLane >= 0 && nLane < GetLaneCount() ? nLane : -1;
    }
    if (m_pAutomationTool && m_pAutomationTool->IsEnabled())
    {
        m_pAutomationTool->SetModel(pModel);
        if (m_nActiveAutomationLane >= 0 && m_pAutomationTool->OnRButtonDown(nFlags, point.x, point.y))
            Default();
        return;
    }
    if (CMouseTool* pHolder = GetCapturingTool())
        if (pHolder->OnRButtonDown(nFlags, point.x, point.y))
        {
            Default();
            return;
        }
    // The clip under the point, else the automation event there: a click on neither selected
    // one starts a new selection (unless Ctrl adds to it), and what was hit is selected.
    CPatternInstance* pInstance = GetInstanceAtPoint(point);
    CPattern* pAutomation = nullptr;
    // The automation event is looked up only where no clip lies, with no tolerance around the
    // point.
    const int nEvent = pInstance ? -1 : GetAutomationEventAtPoint(point, 0, &pAutomation);
    CNivoEvent event;
    // The order of the tests matters: pAutomation is used only once an event index has been found.
    const BOOL bEventSelected = nEvent >= 0 && pAutomation->CopyEventAt(nEvent, &event) == S_OK && event.IsSelected();
    // A click on something already selected keeps the whole selection, so a menu that follows can
    // act on all of it.
    if (!(nFlags & MK_CONTROL) && !(pInstance && pInstance->IsSelected()) && !bEventSelected)
    {
        pModel->SelectAllInstances(FALSE);
        DeselectAllAutomation();
    }
    if (pInstance || nEvent >= 0)
        SelectAt(point.x, point.y, 0, FALSE);
    Invalidate(FALSE);
}

void CArrangeViewBase::OnRButtonDown(UINT nFlags, CPoint point)
{
    MarkClipboardTarget();
    HandleRButtonDown(nFlags, point);
}

// TRUE means a tool took the release, and the caller then shows no menu. A capturing tool that
// doesn't take it is cancelled, so its gesture isn't left open behind the menu.
BOOL CArrangeViewBase::HandleRButtonUp(UINT nFlags, CPoint point)
{
    if (m_pAutomationTool && m_pAutomationTool->IsEnabled() && m_pAutomationTool->OnRButtonUp(nFlags, point.x, point.y))
        return TRUE;
    if (CMouseTool* pHolder = GetCapturingTool())
    {
        if (pHolder->OnRButtonUp(nFlags, point.x, point.y))
            return TRUE;
        pHolder->Cancel();
    }
    return FALSE;
}

void CArrangeViewBase::OnRButtonUp(UINT nFlags, CPoint point)
{
    // A release no tool took asks for the context menu (the default processing); a release in
    // an automation lane ends the tool's erase gesture: no menu after it.
    const BOOL bAutomationGesture = m_pAutomationTool && m_pAutomationTool->IsEnabled() && m_nActiveAutomationLane >= 0;
    if (!HandleRButtonUp(nFlags, point) && !bAutomationGesture)
        Default();
}

void CArrangeViewBase::OnMouseMove(UINT nFlags, CPoint point)
{
    // Starts the hover timer once for each entry of the pointer; OnTimer stops it and clears
    // m_hHoverWnd when the pointer has left, which lets the next entry start it again.
    if (::GetCapture() == nullptr && m_hHoverWnd != m_hWnd)
    {
        SetTimer(kHoverTimerId, kHoverTimerPeriod, nullptr);
        m_hHoverWnd = m_hWnd;
    }
    Default();
    if (m_pSelectionTool && GetCapturingTool() == m_pSelectionTool && (m_nDragMode == 1 || m_nDragMode == 2) && !m_bInDrag)
    {
        // Movement under 3 pixels on both axes is taken as a shaky click and isn't routed to the
        // tools: (2, 2) does nothing, (3, 0) starts the drag.
        if (std::abs(point.x - m_ptDragRef.x) < 3 && std::abs(point.y - m_ptDragRef.y) < 3)
            return;
        // The drag starts once per press, here: a copy-drag duplicates the selection first.
        if (m_nDragMode == 2)
            DuplicateSelection();
        // Cleared before the drag begins, so that further moves can't start a second drag or copy
        // the selection again.
        m_nDragMode = 0;
        int nTime = 0;
        int nLanes = 0;
        BeginDragDrop(&nTime, &nLanes, FALSE);
    }
    RouteMouseMessage(WM_MOUSEMOVE, nFlags, point.x, point.y);
    Default();
}

// While a tool holds the mouse, TRUE stops the default handling, which would put the class cursor
// over the tool's own.
BOOL CArrangeViewBase::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (GetCapturingTool())
        return TRUE;
    return CView::OnSetCursor(pWnd, nHitTest, message);
}

// Ends whatever gesture is open: a pending crop first, while its tool still holds the mouse, then
// the tool itself, then the command of a running drag, and last the armed drag and the capture.
// With nothing open it changes nothing of note, so focus loss and WM_CANCELMODE may both call it.
void CArrangeViewBase::CancelMode()
{
    if (GetCapturingTool() == m_pCropTool && m_bCropPending)
        CancelCropEdit();
    if (CMouseTool* pHolder = GetCapturingTool())
        pHolder->Cancel();
    CTransport* pTransport = GetTransport();
    CPatternDragData* pPayload = pTransport ? pTransport->GetDragPayload() : nullptr;
    if (pPayload && pPayload->IsDragInProgress())
    {
        // Whoever cancels an open command clears the view's pointer to it.
        if (m_pMoveCommand)
        {
            // The pointers are cleared before the command is cancelled, because it deletes itself
            // and anything reached from there must not find it through the view. If both name this
            // command, both are cleared.
            CMvCommand* pCommand = m_pMoveCommand;
            if (m_pDragCommand == pCommand)
                m_pDragCommand = nullptr;
            m_pMoveCommand = nullptr;
            pCommand->CancelAndDelete();
        }
        else if (m_pDragCommand)
        {
            CMvCommand* pCommand = m_pDragCommand;
            m_pDragCommand = nullptr;
            pCommand->CancelAndDelete();
        }
    }
    m_nDragMode = 0;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CArrangeViewBase::OnCancelMode()
{
    CancelMode();
    CView::OnCancelMode();
}

void CArrangeViewBase::OnKillFocus(CWnd* pNewWnd)
{
    CancelMode();
    CView::OnKillFocus(pNewWnd);
}

void CArrangeViewBase::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kHoverTimerId)
    {
        POINT pt;
        ::GetCursorPos(&pt);
        CRect rc;
        GetClientRect(&rc);
        ClientToScreen(&rc);
        // Being inside the rectangle isn't enough: another window may cover the view at that
        // point, and that counts as having left.
        if (!(rc.PtInRect(pt) && ::WindowFromPoint(pt) == m_hWnd))
        {
            KillTimer(kHoverTimerId);
            m_hHoverWnd = nullptr;
            if (m_bOleDragOver)
                OnDragLeave();
        }
    }
    CView::OnTimer(nIDEvent);
}

// The message carries an IZoomTime pointer in wParam. The view only stores it and drops it at
// OnZoomModeOff, so the object has to outlive that span.
LRESULT CArrangeViewBase::OnZoomModeOn(WPARAM wParam, LPARAM)
{
    m_pZoomTime = reinterpret_cast<IZoomTime*>(wParam);
    Invalidate(FALSE);
    return 0;
}

LRESULT CArrangeViewBase::OnZoomModeOff(WPARAM, LPARAM)
{
    m_pZoomTime = nullptr;
    Invalidate(FALSE);
    return 0;
}

// Turns the page when the now time lies left of the view or in its last fifth, and puts it about a
// tenth of the width from the left edge. It does nothing while the user is dragging the scroll
// thumb.
void CArrangeViewBase::PageToNowIfOutside(int nWidth)
{
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pMgr || !pTransport || pMgr->IsTracking() || nWidth <= 0)
        return;
    const LONG lNow = pTransport->GetCurrentTick();
    const LONG lPos = pMgr->GetPosition();
    const LONGLONG d = static_cast<LONGLONG>(TicksToPixels(lNow)) - TicksToPixels(lPos);
    if (d < static_cast<LONGLONG>(0.8 * nWidth) && d >= 0)
        return;
    const LONG v = PixelsToTicks(nWidth);
    // With a width of 4000 ticks and now at 20000, the range becomes at least 23200. The wanted
    // position is 19600, but it can't pass range minus width, 19200 for that smallest range. The
    // sum is made in 64 bits so that a late now time can't overflow.
    const LONG lRange = static_cast<LONG>(std::min<LONGLONG>(
        std::max<LONGLONG>(pMgr->GetRange(), static_cast<LONGLONG>(lNow) + static_cast<LONG>(0.8 * v)), 0x7FFFFFFF));
    const LONG lNewPos = std::min<LONG>(std::max<LONG>(lNow - static_cast<LONG>(0.1 * v), 0), std::max<LONG>(lRange - v, 0));
    const int nCode = SB_THUMBTRACK;
    pMgr->OnScroll(&nCode, lNewPos, pMgr->GetVisibleExtent(), lRange);
}

void CArrangeViewBase::InvalidatePatternInstances(short nPatternId)
{
    if (!m_hWnd)
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nTop = GetTopLane();
    // Only lanes from the top one down to the bottom edge are searched, since clips elsewhere have
    // nothing on screen to repaint.
    for (int nLane = nTop; nLane < GetLaneCount() && RowsToPixels(nLane - nTop) < rcClient.bottom; ++nLane)
    {
        CTrack* pTrack = TrackAtLane(nLane);
        if (!pTrack)
            continue;
        // The end of a track's clips is marked by a null instance, so no count is needed.
        for (int i = 0; CPatternInstance* pInstance = pTrack->GetTimelineInstance(i); ++i)
        {
            if (pInstance->GetPatternId() != nPatternId)
                continue;
            const CRect rc = GetInstanceRect(*pInstance, nLane - nTop);
            InvalidateRect(&rc, FALSE);
        }
    }
}

void CArrangeViewBase::InvalidateGrooveRecordingRows()
{
    CGroovePane* pPane = FindGroovePane();
    CGroovePaneRecorder* pRecorder = pPane ? pPane->GetRecorder() : nullptr;
    // The guard is only tried: held elsewhere, the rows wait for the next tick.
    if (!pRecorder || pRecorder->TestAndClearGrooveRecorderFlag() != 0)
        return;
    pRecorder->ClearGrooveRecorderFlag();
    // The ids are held in a local copy, so the repainting below runs after the flag has been set
    // again.
    const std::vector<short> pending = pRecorder->GetPendingEntries();
    pRecorder->SetGrooveRecorderFlag();
    // The rows of each track whose recorded instance is still open: its end follows the now time.
    InvalidateContainerRows(pending);
}

void CArrangeViewBase::InvalidateAudioRecordingRows()
{
    CTransport* pTransport = GetTransport();
    CAudioRecorder* pRecorder = pTransport ? pTransport->GetAudioRecorder() : nullptr;
    if (!pRecorder || !pRecorder->IsRecordingAudio())
        return;
    // The shading of an open take follows the now time.
    std::vector<short> ids;
    if (SUCCEEDED(pRecorder->GetRecordedTrackIds(&ids)))
        InvalidateContainerRows(ids);
}

// Marks the full width of each container's row for repainting. A container without a lane here
// reports a negative one and is skipped.
void CArrangeViewBase::InvalidateContainerRows(const std::vector<short>& ids)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nTop = GetTopLane();
    for (short nId : ids)
    {
        const int nLane = GetContainerLane(nId);
        if (nLane < 0)
            continue;
        const CRect rcRows(0, RowsToPixels(nLane - nTop), rcClient.right, RowsToPixels(nLane - nTop + 1));
        InvalidateRect(&rcRows, FALSE);
    }
}

// The hint is a set of bits, and each block answers its own, so one call may run several. A hint
// of 0, which MFC sends when no hint is given, repaints everything.
void CArrangeViewBase::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_hWnd)
        return;
    CMidiDoc* pModel = GetModel();
    if ((lHint & ArrangeHints::kLayout) && pModel)
    {
        Invalidate(FALSE);
        CRect rc;
        GetClientRect(&rc);
        CTransport* pTransport = GetTransport();
        IMidiRecorder* pRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
        // While recording, the usual horizontal layout is skipped in every recorder mode, and only
        // a recording into the arrangement pages along. The rows are laid out either way.
        if (pRecorder && pRecorder->IsRecording())
        {
            // Recording into the arrangement: the view follows the now time a page at a time.
            auto* pArrangeRecorder = dynamic_cast<CRecorder*>(pRecorder);
            if (pArrangeRecorder && pArrangeRecorder->GetMode() == CRecorder::kArrangement)
                PageToNowIfOutside(rc.Width());
        }
        else if (HasFrame())
            RelayoutHorizontally(rc.Width());
        RelayoutRows(rc.Height());
    }
    if (lHint & (ArrangeHints::kRepaint | 0x1000))
        Invalidate(FALSE);
    if (lHint == 0)
        Invalidate(FALSE);
    if (lHint & ArrangeHints::kWaveformPictures)
    {
        // The waveform pictures that became ready: the strips of their patterns repaint.
        std::vector<WORD> keys;
        if (CAudEventDrawer* pDrawer = GetAudEventDrawer())
            pDrawer->CollectReadyKeys(&keys);
        for (WORD wKey : keys)
            InvalidatePatternInstances(static_cast<short>(wKey));
    }
    if (lHint & ArrangeHints::kTick)
    {
        IAudioTransport* pTransport = GetAudioTransport();
        CTransport* pEngineTransport = GetTransport();
        IMidiRecorder* pRecorder = pEngineTransport ? pEngineTransport->GetMidiRecorder() : nullptr;
        const BOOL bRecording = pRecorder && pRecorder->IsRecording();
        if (pTransport && (!pTransport->IsPlaying() || bRecording) && HasFrame())
        {
            const LONG lNow = pTransport->GetCurrentTick();
            // An unchanged time draws nothing. Otherwise the old place is drawn before the new
            // one; a negative m_lNowLineTime means there is no old place.
            if (lNow != m_lNowLineTime)
            {
                CClientDC dc(this);
                if (m_lNowLineTime >= 0)
                    DrawNowLine(&dc, m_lNowLineTime);
                DrawNowLine(&dc, lNow);
                m_lNowLineTime = lNow;
            }
        }
        InvalidateGrooveRecordingRows();
        InvalidateAudioRecordingRows();
    }
    // Told last, so that a tool in mid-gesture sees the layout and scroll position already
    // updated.
    if (CMouseTool* pHolder = GetCapturingTool())
        pHolder->OnViewUpdate();
}
