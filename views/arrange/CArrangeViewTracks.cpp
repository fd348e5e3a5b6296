// CArrangeViewTracks: the track lanes' geometry, look-ups, drawing, lasso, edit commands and
// file drops.

#include "CArrangeViewTracks.h"

#include "CAppConfig.h"

#include "CAutomationTool.h"
#include "CClipboard.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternDragData.h"
#include "CProcessCommand.h"
#include "CSelectionMerge.h"
#include "CSelectionSecede.h"
#include "CSelectionSplit.h"
#include "CSharedPatterns.h"
#include "CTimeGrid.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoTrackEditMultiStep.h"
#include "EngineServices.h"
#include "CVScrollMgr.h"
#include "ClipboardApi.h"
#include "IArrangeFrame.h"
#include "IAudioTransport.h"
#include "IViewHost.h"
#include "PopupMenuBuilders.h"
#include "AutomationParamMenu.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <limits>
#include <map>

// Shows one lane per track of the document and turns mouse, menu, keyboard and file-drop input
// there into edits of pattern instances and lane automation. The geometry methods map points to
// lanes, and the look-ups, drawing and lasso build on them. Most edits take the same path: collect
// the selection, open one command, add a step per instance and finish or cancel the command as a
// whole. Helpers of that path report failure either by HRESULT or by a thrown long, so the steps
// catch both. The commands read the selection from the document, so the lasso, Select All and the
// menu only have to set it there. Many edit commands do nothing while a tool holds the mouse.
IMPLEMENT_DYNCREATE(CArrangeViewTracks, CArrangeViewBase)

BEGIN_MESSAGE_MAP(CArrangeViewTracks, CArrangeViewBase)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_DROPFILES()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace
{
// Accepts null, so callers can pass the result of TrackAtLane straight in and test only the
// timeline.
CTimeline* TimelineOf(CTrack* pTrack)
{
    return pTrack ? pTrack->GetTimeline() : nullptr;
}

// The instances of a track's timeline, in timeline order.
template <typename F>
void ForEachInstance(CTrack* pTrack, F fn)
{
    CTimeline* pTimeline = TimelineOf(pTrack);
    if (!pTimeline)
        return;
    // The count is read once before the walk, so fn may change an instance but must not add or
    // remove any. Entries that yield no instance are passed over.
    const int nCount = static_cast<int>(pTimeline->size());
    for (int i = 0; i < nCount; ++i)
        if (CPatternInstance* pInstance = pTrack->GetTimelineInstance(i))
            fn(pInstance);
}
}

// Lanes.

int CArrangeViewTracks::GetLaneCount()
{
    CMidiDoc* pModel = GetModel();
    return pModel ? pModel->GetTrackCount() : 0;
}

// One row more than there are lanes, which leaves room below the last track for the row where
// DrawLanes puts the ghost of a drop that makes a new track. Without a frame there is nothing to
// scroll.
int CArrangeViewTracks::GetScrollRowCount()
{
    return HasFrame() ? GetLaneCount() + 1 : 0;
}

// Gives -1 for a lane outside the track list, which happens for clicks below the last lane.
short CArrangeViewTracks::GetLaneContainerId(int nLane)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || nLane < 0 || nLane >= pModel->GetTrackCount())
        return -1;
    return pModel->TrackIdAt(nLane);
}

int CArrangeViewTracks::GetContainerLane(short nId)
{
    CMidiDoc* pModel = GetModel();
    return pModel ? pModel->IndexOfTrack(nId) : -1;
}

// The automation area runs from 39 pixels below the lane's top to 3 above its bottom. A lane 100
// high with its top at 0 gives 39 to 97. At a height of 42 or less nothing is left (39 >= 39), and
// the rectangle becomes all -1, the mark that GetInstanceAtPoint tests for.
void CArrangeViewTracks::GetAutomationRect(CRect* pRect, int nLane)
{
    if (!pRect)
        return;
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    // The row is relative to the top visible lane, so a lane scrolled off above gets a negative
    // top.
    const int t = RowsToPixels(nLane - GetTopLane());
    const int h = GetLaneHeight();
    if (t + 39 >= t + h - 3)
    {
        pRect->SetRect(-1, -1, -1, -1);
        return;
    }
    pRect->SetRect(0, t + 39, rc.Width(), t + h - 3);
}

// The answer is the same for every lane: it follows the frame's zoom state and ignores the lane
// number.
BOOL CArrangeViewTracks::IsAutomationShown(int)
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame && HasFrame() ? pFrame->AreTrackLanesZoomed() : FALSE;
}

HRESULT CArrangeViewTracks::CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>* pList)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    return pModel->GetSelectedTrackAutomation(pList);
}

// Finds the one instance that a click means. Frozen tracks give none, and neither does a point
// level with or below the top of the automation area, so clicks there go to the automation even
// where a clip spans that time.
CPatternInstance* CArrangeViewTracks::GetInstanceAtPoint(CPoint pt)
{
    const int nLane = LaneAtY(pt.y);
    CTrack* pTrack = TrackAtLane(nLane);
    if (!pTrack || pTrack->IsFrozen())
        return nullptr;
    CRect rcAutomation;
    GetAutomationRect(&rcAutomation, nLane);
    // A top of -1 means the lane is too low to have an automation area, and then its whole height
    // belongs to the instances.
    if (rcAutomation.top >= 0 && pt.y >= rcAutomation.top)
        return nullptr;
    // The enclosing instance drawn on top: the track's first active one, else the last in
    // timeline order.
    CTimeline* pTimeline = TimelineOf(pTrack);
    CPatternInstance* pFound = nullptr;
    if (!pTimeline || pTimeline->FindInstanceAt(ClientXToTime(pt.x), &pFound) != S_OK)
        return nullptr;
    return pFound;
}

// Appends every instance under the point's time, whatever the height within the lane, and keeps
// what the list already holds. Returns 1, a success code, when there is no track or it is frozen,
// so callers that need a hit must look at the list.
HRESULT CArrangeViewTracks::CollectInstancesAtPoint(CPoint pt, UINT, std::vector<CPatternInstance*>* pList)
{
    if (!pList)
        return E_POINTER;
    CTrack* pTrack = TrackAtLane(LaneAtY(pt.y));
    if (!pTrack || pTrack->IsFrozen())
        return 1;
    const LONG t = ClientXToTime(pt.x);
    std::vector<CPatternInstance*> found;
    ForEachInstance(pTrack, [&](CPatternInstance* pInstance) {
        // Both ends count. Where one clip ends at 960 and the next starts at 960, a click at 960
        // collects both.
        if (pInstance->GetStart() <= t && t <= pInstance->GetEnd())
            found.push_back(pInstance);
    });
    // Inserted back to front, so the instance latest in timeline order comes first in the list.
    pList->insert(pList->end(), found.rbegin(), found.rend());
    return S_OK;
}

// The container does not matter here; only a drag in progress that carries at least one entry
// allows the drop.
BOOL CArrangeViewTracks::CanDropOnContainer(short)
{
    CTransport* pTransport = GetTransport();
    CPatternDragData* pPayload = pTransport ? pTransport->GetDragPayload() : nullptr;
    return pPayload && pPayload->IsDragInProgress() && !pPayload->GetEntries().empty();
}

// Gives the visible part of the active track's lane in screen coordinates. On FALSE the two
// outputs are left untouched, so callers must test the result before they use them.
BOOL CArrangeViewTracks::GetActiveTrackScreenSpan(int* pTop, int* pBottom)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !m_hWnd || !pTop || !pBottom)
        return FALSE;
    const int nLane = pModel->IndexOfTrack(pModel->GetActiveContainerId());
    if (nLane < 0)
        return FALSE;
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect rcLane = GetLaneRect(nLane);
    CRect rc;
    if (!rc.IntersectRect(&rcLane, &rcClient))
        return FALSE;
    ClientToScreen(&rc);
    *pTop = rc.top;
    *pBottom = rc.bottom;
    return TRUE;
}

// Drawing.

void CArrangeViewTracks::DrawLanes(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    const int nLanes = GetLaneCount();
    const int nTop = GetTopLane();
    // While the MIDI recorder records, the groove matrix's pass shows what it recorded so far.
    CTransport* pTransport = GetTransport();
    IMidiRecorder* pMidiRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
    // The pane is looked up only while MIDI is being recorded; a null pane leaves the recorder
    // null, and the groove drawing below is skipped.
    CGroovePane* pPane = pMidiRecorder && pMidiRecorder->IsRecording() ? FindGroovePane() : nullptr;
    CGroovePaneRecorder* pGrooveRecorder = pPane ? pPane->GetRecorder() : nullptr;
    // While the audio recorder records, the spans of its takes are shaded.
    CAudioRecorder* pAudioRecorder = pTransport ? pTransport->GetAudioRecorder() : nullptr;
    if (pAudioRecorder && !pAudioRecorder->IsRecordingAudio())
        pAudioRecorder = nullptr;
    CHatchOverlay takeShade;
    // The overlay is made once per paint and shared by all lanes. If it cannot be created the
    // recorder pointer is cleared, which turns take shading off for this paint and leaves the rest
    // of the drawing as it is.
    if (pAudioRecorder && !takeShade.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 64, GetSkinColor(57)))
        pAudioRecorder = nullptr;
    // Pass 0 draws the instance bodies of all visible lanes and pass 1 their edge bars, so no body
    // drawn later can cover a bar. The frames are drawn in both passes. Within a lane the order
    // is: other instances, audio takes, groove recording, first active instance, cover.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        // r counts rows from the top visible lane. The drawing helpers for instances and takes
        // expect this offset, while TrackAtLane and DrawLaneCover expect the absolute lane nTop +
        // r.
        for (int r = 0; nTop + r < nLanes && RowsToPixels(r) < rc.bottom; ++r)
        {
            CTrack* pTrack = TrackAtLane(nTop + r);
            if (!pTrack)
                continue;
            // A frozen track whose unfreeze waits for the next rebuild is live already.
            const BOOL bGreyed = pTrack->IsFrozen() && !pTrack->IsUnfreezePending();
            auto draw = [&](CPatternInstance* pInstance) {
                if (nPass == 0)
                    DrawPatternInstance(pDC, r, pInstance, bGreyed);
                else
                    DrawInstanceEdgeBars(pDC, r, pInstance);
                DrawInstanceFrames(pDC, r, pInstance);
            };
            // The first active instance waits until the rest are drawn, to lie on top of them.
            const LONG lFirstActive = pTrack->GetTimelineFirstActive();
            CPatternInstance* pFirstActive = nullptr;
            ForEachInstance(pTrack, [&](CPatternInstance* pInstance) {
                // Only sets the instance aside. It is drawn after the takes and the groove
                // recording, so that neither hides it.
                if (lFirstActive != -1 && static_cast<LONG>(pInstance->GetInstanceId()) == lFirstActive)
                    pFirstActive = pInstance;
                else
                    draw(pInstance);
            });
            if (pAudioRecorder)
                DrawAudioTakes(pDC, r, pTrack->GetId(), pAudioRecorder, &takeShade);
            if (pGrooveRecorder)
                DrawGrooveRecording(pDC, r, pTrack->GetId(), nPass, bGreyed, pGrooveRecorder);
            if (pFirstActive)
                draw(pFirstActive);
            // A bypassed or frozen track's lane is covered, once in each pass.
            if (pTrack->IsBypassed() || bGreyed)
                DrawLaneCover(pDC, nTop + r, bGreyed ? GetSkinColor(153) : ::GetSysColor(COLOR_3DDKSHADOW));
        }
    }
    // The instance of a drop that will make a new track, at the lane offset of the lane count
    // from the top visible lane: the row after the last lane while the lanes show their top.
    if (m_pGhost)
    {
        DrawPatternInstance(pDC, nLanes, m_pGhost, FALSE);
        DrawInstanceEdgeBars(pDC, nLanes, m_pGhost);
    }
}

// Draws what the groove recorder holds for one track, following the same two passes as DrawLanes.
// A track without an entry draws nothing.
void CArrangeViewTracks::DrawGrooveRecording(CDC* pDC, int nLaneOffset, short nTrackId, int nPass, BOOL bGreyed,
                                             CGroovePaneRecorder* pRecorder)
{
    // The snapshot is only read with its guard taken; a guard held elsewhere skips this paint.
    if (pRecorder->TestAndClearGrooveRecorderFlag() != 0)
        return;
    pRecorder->ClearGrooveRecorderFlag();
    if (const std::vector<CPatternInstance>* pInstances = pRecorder->FindEntry(nTrackId))
    {
        for (const CPatternInstance& instance : *pInstances)
        {
            // An instance still open reaches to the now line last drawn; with the now line at
            // or before its start it has nothing to show yet.
            m_recordedInstance = instance;
            // The end is set on the member copy only. The recorder's own instance stays open, so
            // the next paint can stretch it again to a newer now line.
            if (instance.GetEnd() == CGroovePaneRecorder::kOpenEnd && FAILED(m_recordedInstance.SetEnd(m_lNowLineTime)))
                continue;
            if (nPass == 0)
                DrawPatternInstance(pDC, nLaneOffset, &m_recordedInstance, bGreyed);
            else
                DrawInstanceEdgeBars(pDC, nLaneOffset, &m_recordedInstance);
        }
    }
    // Once the guard is taken, control has to reach this line. That is why the loop skips an
    // instance with continue; a return added above would leave the guard held.
    pRecorder->SetGrooveRecorderFlag();
}

// Splits a take into at most two spans of ticks, the size of the caller's array, and returns how
// many were filled. With the loop at 500 to 4000, a take from 1000 to 5000 gives 1000 to 4000 and
// then 500 to 1000: it ran 1000 past the loop end, but only 500 lie between the loop start and the
// take's start.
int CArrangeViewTracks::GetTakeShadeSpans(LONG lStart, LONG lEnd, BOOL bLoop, LONG lLoopStart, LONG lLoopEnd, LONG spans[2][2])
{
    int nSpans = 0;
    auto add = [&](LONG lFrom, LONG lTo) {
        // Empty and reversed spans are dropped here, so a take that has not advanced yet yields a
        // count of 0.
        if (lFrom < lTo)
        {
            spans[nSpans][0] = lFrom;
            spans[nSpans][1] = lTo;
            ++nSpans;
        }
    };
    // Only a take that began before the loop end was carried back to the loop start.
    if (!bLoop || lStart >= lLoopEnd || lEnd <= lLoopEnd)
    {
        add(lStart, lEnd);
        return nSpans;
    }
    add(lStart, lLoopEnd);
    // A take that began at or before the loop start already covers the whole loop with its first
    // span, so there is no second one.
    if (lLoopStart < lStart)
    {
        // The second span stops at the take's own start, as everything after that is in the first
        // span. This keeps the two from overlapping, which would shade the overlap twice. The
        // differences are taken in 64 bits so that extreme ticks cannot overflow.
        const LONGLONG llBeyond = std::min<LONGLONG>(static_cast<LONGLONG>(lEnd) - lLoopEnd, static_cast<LONGLONG>(lStart) - lLoopStart);
        add(lLoopStart, static_cast<LONG>(lLoopStart + llBeyond));
    }
    return nSpans;
}

// Shades the strip of one lane for each take the audio recorder has for the track. Sample
// positions are turned into ticks, the end of the take is worked out, and GetTakeShadeSpans folds
// what lies beyond the loop end back into the loop.
void CArrangeViewTracks::DrawAudioTakes(CDC* pDC, int nLaneOffset, short nTrackId, CAudioRecorder* pRecorder, CHatchOverlay* pShade)
{
    CTransport* pTransport = GetTransport();
    // The member vector is cleared rather than made anew, which keeps its storage for the next
    // lane and paint.
    m_takes.clear();
    if (!pTransport || FAILED(pRecorder->GetTakesForTrack(nTrackId, &m_takes)) || m_takes.empty())
        return;
    const CRect rcClient = PaintClientRect();
    const int h = GetLaneHeight();
    // A position that cannot be converted counts as tick 0.
    auto tick = [pTransport](LONGLONG llSample) {
        LONG lTick = 0;
        return SUCCEEDED(pTransport->SampleToTick(llSample, &lTick)) ? lTick : 0;
    };
    for (const CAudioRecorder::Take& take : m_takes)
    {
        // A loop counts only when it is switched on and has a positive length; the ticks of a
        // missing loop are set to 0 and not used.
        const BOOL bLoop = take.lLoopEnd != CAudioRecorder::kLoopOff && take.lLoopStart < take.lLoopEnd;
        const LONG lStart = tick(take.lPlayPosition);
        const LONG lLoopStart = bLoop ? tick(take.lLoopStart) : 0;
        const LONG lLoopEnd = bLoop ? tick(take.lLoopEnd) : 0;
        // A finished take ends where its frames end. An open one ends at the now line last
        // drawn; once its frames ran past the loop end the transport has wrapped, and the now
        // line stands in a later pass, counted on from the loop end.
        const LONG lFramesEnd = tick(static_cast<LONGLONG>(take.lPlayPosition) + take.lFrames);
        LONG lEnd = lFramesEnd;
        if (take.bOpen)
        {
            lEnd = m_lNowLineTime;
            // The wrapped now line is unrolled into a position past the loop end. With the loop at
            // 960 to 3840, a take from 1920 and the now line at 1440, the end becomes 3840 + 480 =
            // 4320. GetTakeShadeSpans then gives 1920 to 3840 and 960 to 1440. The sum is made in
            // 64 bits and capped at the largest LONG.
            if (bLoop && lStart < lLoopEnd && lFramesEnd > lLoopEnd && lLoopStart <= m_lNowLineTime && m_lNowLineTime < lLoopEnd)
                lEnd = static_cast<LONG>(std::min<LONGLONG>(static_cast<LONGLONG>(lLoopEnd) + (m_lNowLineTime - lLoopStart),
                                                            std::numeric_limits<LONG>::max()));
        }
        LONG spans[2][2];
        const int nSpans = GetTakeShadeSpans(lStart, lEnd, bLoop, lLoopStart, lLoopEnd, spans);
        for (int i = 0; i < nSpans; ++i)
        {
            // The span covers only the strip between kStripTop and kStripBottom of the lane, not
            // the lane's full height.
            const CRect rcSpan(TimeToClientX(spans[i][0]), nLaneOffset * h + kStripTop, TimeToClientX(spans[i][1]),
                               nLaneOffset * h + kStripBottom);
            // The fill is limited to the client area, and spans outside the part being painted are
            // skipped.
            CRect rcShade;
            if (rcShade.IntersectRect(&rcSpan, &rcClient) && !OutsidePaint(rcShade))
                pShade->Fill(pDC->GetSafeHdc(), &rcShade);
        }
    }
}

// The lasso.

namespace
{
// Edges that merely touch count as meeting, unlike with IntersectRect, which needs a shared area.
// A lasso without width or height can therefore still select the clip it lies on.
BOOL Meets(const CRect& a, const RECT& b)
{
    return !(a.bottom < b.top || a.top > b.bottom || a.right < b.left || a.left > b.right);
}
}

// Applies the selection while the lasso is being dragged. Without bToggle an instance is selected
// exactly when the rectangle meets it, so those in lanes out of view are walked and deselected
// too. With bToggle only instances that entered or left since the previous rectangle flip. With
// bOn FALSE the selection stays as it is, and only the rectangle is passed on.
int CArrangeViewTracks::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (bOn)
    {
        if (!pRect)
            return E_INVALIDARG;
        // The old rectangle and its visibility must be read before the base call at the end
        // replaces them, as the toggle compares against them.
        const RECT rcPrevious = GetLassoRect();
        const BOOL bHadPrevious = IsLassoShown();
        const int nLanes = GetLaneCount();
        const int nTop = GetTopLane();
        // Each instance is selected where it lies (no search by id); the document brings its
        // selection-dependent state up to date once, after the walk.
        BOOL bChanged = FALSE;
        // Compares as true or false rather than by value, since a BOOL may hold any nonzero number
        // for true. bChanged stays FALSE when nothing really changes, which saves the document its
        // update.
        auto select = [&bChanged](CPatternInstance* pInstance, BOOL bSelected) {
            if ((pInstance->IsSelected() != FALSE) == (bSelected != FALSE))
                return;
            pInstance->SetSelected(bSelected);
            bChanged = TRUE;
        };
        for (int nLane = 0; nLane < nLanes; ++nLane)
        {
            CTrack* pTrack = TrackAtLane(nLane);
            if (!pTrack || pTrack->IsFrozen())
                continue;
            ForEachInstance(pTrack, [&](CPatternInstance* pInstance) {
                // For a lane above the top visible one the offset is negative, so its rectangle
                // lies above the client area but is still comparable.
                const CRect rcStrip = GetInstanceRect(*pInstance, nLane - nTop);
                const BOOL bNow = Meets(rcStrip, *pRect);
                if (!bToggle)
                    select(pInstance, bNow);
                else
                {
                    const BOOL bBefore = bHadPrevious && Meets(rcStrip, rcPrevious);
                    // Flipping only on a change makes the toggle reversible. A selected clip is
                    // deselected when the lasso reaches it, stays so while the lasso grows, and is
                    // selected again when the lasso draws back.
                    if (bBefore != bNow)
                        select(pInstance, !pInstance->IsSelected());
                }
            });
        }
        if (bChanged)
            pModel->ValidateActiveIds();
        // The automation of the lanes the rectangle's rows cross; a layer whose master's lane
        // was handled shares that automation and is left alone.
        CRect rc(*pRect);
        rc.NormalizeRect();
        CRect previous(rcPrevious);
        previous.NormalizeRect();
        // The rows are clamped to lanes that exist, so a lasso dragged past the first or last lane
        // stays in range. If it lies wholly below the lanes, nFirst exceeds nLast and the loop
        // does not run.
        const int nFirst = std::max(0, nTop + PixelsToRows(rc.top));
        const int nLast = std::min(nLanes - 1, nTop + PixelsToRows(rc.bottom));
        std::vector<short> handled;
        for (int nLane = nFirst; nLane <= nLast; ++nLane)
        {
            CTrack* pTrack = TrackAtLane(nLane);
            if (!pTrack)
                continue;
            // A layer is skipped only if its master came earlier in this walk. When the lasso
            // crosses the layer but not the master, the layer's lane is handled itself. Handling
            // both with bToggle would flip the shared events twice and so undo the change.
            if (pTrack->IsLayer() &&
                std::find(handled.begin(), handled.end(), pTrack->GetMasterTrackId()) != handled.end())
                continue;
            handled.push_back(pTrack->GetId());
            LassoLaneAutomation(nLane, rc, previous, bHadPrevious, bToggle);
        }
    }
    // Comes last because it stores the new rectangle, which the next call will read as the
    // previous one.
    CToolView::SetLassoRect(bOn, pRect, bToggle);
    Invalidate(FALSE);
    return 0;
}

// Edit commands.

int CArrangeViewTracks::GetClipboardKind() const
{
    return CClipboard::KIND_ARRANGE_TRACKS;
}

// Looks at the instances first, and gathers the automation only if none is selected. A failure to
// gather it counts as nothing selected.
BOOL CArrangeViewTracks::AnythingSelected()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return FALSE;
    if (pModel->AnyInstanceSelected())
        return TRUE;
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    return SUCCEEDED(CollectSelectedAutomation(&automation)) && AnyAutomationSelected(automation);
}

// Sets a command's state when pCmdUI is given; a null pCmdUI just asks for the return value.
// Delete, Copy, Cut and Select All return 1 even while they are disabled. The looping, split,
// merge and secede cases leave pCmdUI alone and answer by the return value only.
int CArrangeViewTracks::OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 0;
    // The process commands: on selected clips that are not audio.
    if (CProcessCommand::IsMenuCommand(nId))
    {
        if (!SelectionHasNonAudio())
            return 0;
        if (pCmdUI)
            pCmdUI->Enable(TRUE);
        return 1;
    }
    switch (nId)
    {
    case 32806:  // Delete
    case 57634:  // Copy
    case 57635:  // Cut
        if (pCmdUI)
            pCmdUI->Enable(AnythingSelected());
        return 1;
    case 32837:  // Select All
    {
        BOOL bAny = FALSE;
        // Stops at the first lane with any instance. The automation is asked about only when every
        // timeline is empty.
        for (int i = 0; i < GetLaneCount() && !bAny; ++i)
        {
            CTimeline* pTimeline = TimelineOf(TrackAtLane(i));
            bAny = pTimeline && !pTimeline->empty();
        }
        if (pCmdUI)
            pCmdUI->Enable(bAny || AnyLaneAutomationEvents());
        return 1;
    }
    case 32823:  // Groove-Clip Looping
        return SelectionHasAudioOrGroove() && !CMvCommand::IsOpen() ? 1 : 0;
    case 33051:
    {
        IAudioTransport* pTransport = GetAudioTransport();
        // Built just for the question. The split depends on the transport's current tick, so the
        // answer can change as the position moves; without a transport the tick is 0.
        CSelectionSplit split(pModel, pTransport ? pTransport->GetCurrentTick() : 0);
        return split.CanRun();
    }
    case 33052:
    {
        CSelectionMerge merge(pModel);
        return merge.CanRun();
    }
    case 33054:
    {
        CSelectionSecede secede(pModel);
        return secede.CanRun();
    }
    default:
        return 0;
    }
}

// Moves the selection by ticks or by lanes and then scrolls to where it went. Returns 1 in every
// case, including when a tool holds the mouse or nothing could be moved.
int CArrangeViewTracks::Nudge(int nTime, int nLanes)
{
    if (GetCapturingTool())
        return 1;
    LONG lAnchor = 0;
    int nTop = 0;
    // NudgeSelection receives nLanes by address and may change it, so the requested value is kept
    // to tell a move in time from a move between lanes.
    const int nWantLanes = nLanes;
    const HRESULT hr = NudgeSelection(&nTime, &nLanes, TRUE, TRUE, &lAnchor, &nTop);
    if (hr == S_OK)
    {
        // A pure time move scrolls to the anchor time; a lane move scrolls to the lane nTop +
        // nLanes, using the count as NudgeSelection left it.
        if (nWantLanes == 0 && nTime != 0)
            EnsureTimeVisible(static_cast<int>(lAnchor), FALSE);
        else if (nLanes != 0)
            EnsureLaneVisible(nTop + nLanes, FALSE);
    }
    return 1;
}

// Runs the commands that OnUpdateEditCommand offers, together with the keyboard moves. Ids not
// listed go to the base class. The return value says whether the command was handled, and commands
// ignored because a tool holds the mouse count as handled too.
int CArrangeViewTracks::OnEditCommand(UINT nId)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 0;
    switch (nId)
    {
    case 32806:
        DeleteSelection();
        return 1;
    case 32807:  // Right
    case 32808:  // Left
    {
        CSnapper* pSnapper = GetSnapper();
        // With snapping on, a step is the grid size at tick 0, not at the selection; with it off,
        // a step is one tick. The lower limit of 1 keeps the key working if the grid reports 0.
        const LONG lStep = pSnapper && pSnapper->IsSnapOn() ? std::max<LONG>(GetGridTicksAt(0), 1) : 1;
        return Nudge(static_cast<int>(nId == 32807 ? lStep : -lStep), 0);
    }
    case 32809:  // numeric-pad +
    case 32810:  // numeric-pad -
        // The result 1, meaning that nothing was transposed, passes SUCCEEDED, so the key also
        // counts as handled with an empty selection.
        return SUCCEEDED(TransposeSelection(nId == 32809 ? 1 : -1)) ? 1 : 0;
    case 32823:  // Groove-Clip Looping (Ctrl+L)
    case 32882:
        return SUCCEEDED(ToggleGrooveClipLooping()) ? 1 : 0;
    case 32812:  // Down
        return Nudge(0, 1);
    case 32813:  // Up
        return Nudge(0, -1);
    case 32827:  // Esc
        // Esc first ends a running tool action and leaves the selection alone; it takes a second
        // Esc to deselect.
        if (GetCapturingTool())
            CancelMode();
        else
        {
            pModel->SelectAllInstances(FALSE);
            UpdateViews(128);
        }
        return 1;
    case 32837:  // Select All
        if (GetCapturingTool())
            return 1;
        pModel->SelectAllInstances(TRUE);
        SelectAllLaneAutomation();
        UpdateViews(256);
        return 1;
    case CProcessCommand::kRetrograde:
    case CProcessCommand::kQuantize:
    case CProcessCommand::kTranspose:
    case CProcessCommand::kGrooveQuantize:
    case CProcessCommand::kLength:
    case CProcessCommand::kSlide:
    case CProcessCommand::kScaleVelocity:
        if (GetCapturingTool())
            return 1;
        return SUCCEEDED(CProcessCommand::Create(nId, pModel, GetDocument())->RunOnSelection()) ? 1 : 0;
    case 33051:
    {
        if (GetCapturingTool())
            return 1;
        IAudioTransport* pTransport = GetAudioTransport();
        // The tick is read again here instead of being kept from the menu update, so the split
        // falls at the position at the moment of the command.
        CSelectionSplit split(pModel, pTransport ? pTransport->GetCurrentTick() : 0);
        split.Run();
        return 1;
    }
    case 33052:
    {
        if (GetCapturingTool())
            return 1;
        CSelectionMerge merge(pModel);
        merge.Run();
        return 1;
    }
    case 33054:
    {
        if (GetCapturingTool())
            return 1;
        CSelectionSecede secede(pModel);
        secede.Run();
        return 1;
    }
    default:
        return CArrangeViewBase::OnEditCommand(nId);
    }
}

// Removes the selected instances and automation events as one command. Returns S_OK when something
// was deleted, 1 when a tool holds the mouse or nothing was selected, and a failure code
// otherwise.
HRESULT CArrangeViewTracks::DeleteSelection()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    // Keyboard edits wait while a tool holds the mouse.
    if (GetCapturingTool())
        return 1;
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = CollectSelectedInstancesSorted(&groups);
    if (FAILED(hr))
        return hr;
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    hr = CollectSelectedAutomation(&automation);
    if (FAILED(hr))
        return hr;
    // Counted up front because the command's label depends on it and has to be ready before the
    // command is opened.
    const size_t nInstances = CountInstances(groups);
    const BOOL bAutomation = AnyAutomationSelected(automation);
    if (nInstances == 0 && !bAutomation)
    {
        // With nothing to delete, the key cancels the mode in progress instead, and no empty
        // command is opened.
        CancelMode();
        return 1;
    }
    CString strLabel;
    if (bAutomation)
        strLabel = LoadResString(nInstances ? 16990 : 16989);
    else if (nInstances == 1)
        strLabel = LoadResString(16470);
    else
        strLabel.Format(LoadResString(16469), static_cast<int>(nInstances));
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, pModel, strLabel, 65);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    hr = AddTrackEditSteps(pModel, groups, pCommand, [&](CTrack* pTrack, const CMidiDoc::CSelectedInstances& group, CUndoTrackEditMultiStep* pMulti) -> HRESULT {
        HRESULT hr = S_OK;
        for (LONG lId : group.instanceIds)
        {
            try
            {
                // Each removal is added to the group's multi-step. A step may fail by throwing a
                // long, which the catch turns into an HRESULT so that both kinds of failure end
                // the loop the same way.
                hr = pTrack->RemovePatternInstanceStep(lId, pMulti);
            }
            catch (long thrown)
            {
                hr = static_cast<HRESULT>(thrown);
            }
            if (FAILED(hr))
                break;
        }
        return hr;
    });
    if (SUCCEEDED(hr))
        hr = AddAutomationDeleteSteps(automation, pCommand);
    // Called with whatever hr holds, failures included, so the opened command is finished on every
    // path. Do not return early between Open and this line.
    hr = FinishEdit(pCommand, hr);
    // Other success codes are turned into S_OK, which keeps 1 free to mean that nothing was done.
    return FAILED(hr) ? hr : S_OK;
}

// Swaps each selected audio instance for a groove one and each groove instance for an audio one,
// as one command. In a mixed selection every clip flips by its own type. The new instances end up
// selected in place of the old ones.
HRESULT CArrangeViewTracks::ToggleGrooveClipLooping()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (GetCapturingTool())
        return 1;
    if (!SelectionHasAudioOrGroove())
    {
        CancelMode();
        return 1;
    }
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = CollectSelectedInstancesSorted(&groups);
    if (FAILED(hr))
        return hr;
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, pModel, LoadResString(16914), 65);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // One conversion per source pattern for the whole command (the tracks decide which
    // instances may share it).
    std::map<short, short> toGroove;
    // Kept apart from toGroove because the two directions convert different patterns. Both live
    // outside the lambda so that a conversion is shared across tracks, not just within one.
    std::map<short, short> toAudio;
    std::vector<LONG> newGrooves;
    hr = AddTrackEditSteps(pModel, groups, pCommand, [&](CTrack* pTrack, const CMidiDoc::CSelectedInstances& group, CUndoTrackEditMultiStep* pMulti) -> HRESULT {
        HRESULT hr = S_OK;
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            // A missing instance gets type -1, which the next test skips like any clip that is
            // neither audio nor groove. One such clip does not fail the command.
            const LONG lType = pInstance ? pInstance->GetPatternType() : -1;
            if (lType != PATTERN_AUDIO && lType != PATTERN_GROOVE)
                continue;
            LONG lNewId = -1;
            try
            {
                // The old instance is deselected before it is replaced, and the new one is
                // selected only after success. The rollback below therefore has to select the old
                // ones again.
                pTrack->SelectInstance(lId, FALSE);
                hr = lType == PATTERN_AUDIO ? pTrack->ReplaceWithGrooveInstance(lId, &toGroove, pMulti, &lNewId)
                                            : pTrack->ReplaceWithAudioInstance(lId, &toAudio, pMulti, &lNewId);
            }
            catch (long thrown)
            {
                hr = static_cast<HRESULT>(thrown);
            }
            if (FAILED(hr))
                break;
            pTrack->SelectInstance(lNewId, TRUE);
            if (lType == PATTERN_AUDIO)
                newGrooves.push_back(lNewId);
        }
        return hr;
    });
    // Submitted here directly instead of through FinishEdit, because the warning must follow a
    // successful submit and the old selection must be restored after a cancel.
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    // The warning comes only once the command is in place, and only for the groove clips made by
    // this call.
    if (SUCCEEDED(hr))
        WarnLongGrooveClips(newGrooves);
    if (FAILED(hr))
    {
        // Must come before the loop below: the old ids can be found on their tracks only after the
        // cancel has put the instances back.
        pCommand->CancelAndDelete();
        // The cancel put the old instances back; they are the selection again.
        for (const auto& group : groups)
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(pModel->GetTrack(group.nTrackId, &pTrack)) && pTrack)
                for (LONG lId : group.instanceIds)
                    pTrack->SelectInstance(lId, TRUE);
        }
    }
    Invalidate(FALSE);
    return FAILED(hr) ? hr : S_OK;
}

// Adds nStep to the transpose value of each selected instance as one command. An instance already
// at its limit stays there, and the others still move.
HRESULT CArrangeViewTracks::TransposeSelection(int nStep)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (GetCapturingTool())
        return 1;
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = CollectSelectedInstancesSorted(&groups);
    if (FAILED(hr))
        return hr;
    bool bAny = false;
    for (const auto& group : groups)
        bAny = bAny || !group.instanceIds.empty();
    // Groups can exist without any instance ids, so it is the ids that are tested, not the number
    // of groups.
    if (!bAny)
        return 1;
    CString strLabel;
    strLabel.Format(LoadResString(270), nStep);
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, pModel, strLabel, 3);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    hr = AddTrackEditSteps(pModel, groups, pCommand, [&](CTrack* pTrack, const CMidiDoc::CSelectedInstances& group, CUndoTrackEditMultiStep* pMulti) -> HRESULT {
        HRESULT hr = S_OK;
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
            {
                // A selected id that its track cannot find means the selection and the track
                // disagree, so the whole command fails rather than transposing only some of the
                // clips.
                hr = E_UNEXPECTED;
                break;
            }
            // Type 1 patterns are held to 24 either way, the others to 127. For type 1, 23 with a
            // step of 1 gives 24, and a further step leaves it at 24.
            const LONG lLimit = pInstance->GetPatternType() == 1 ? 24 : 127;
            CInstanceChange change;
            change.transpose = std::clamp<LONG>(pInstance->GetTranspose() + nStep, -lLimit, lLimit);
            try
            {
                hr = pTrack->EditPatternInstanceStep(lId, change, pMulti);
            }
            catch (long thrown)
            {
                hr = static_cast<HRESULT>(thrown);
            }
            if (FAILED(hr))
                break;
        }
        return hr;
    });
    hr = FinishEdit(pCommand, hr);
    return FAILED(hr) ? hr : S_OK;
}

// Messages.

int CArrangeViewTracks::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CArrangeViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    DragAcceptFiles(TRUE);
    return 0;
}

void CArrangeViewTracks::OnDestroy()
{
    CArrangeViewBase::OnDestroy();
    DragAcceptFiles(FALSE);
}

// Accepts a path by its extension alone, without opening the file.
BOOL CArrangeViewTracks::IsAcceptedDropFile(LPCTSTR pszPath)
{
    if (!pszPath)
        return FALSE;
    CString strPath(pszPath);
    const int nDot = strPath.ReverseFind(u'.');
    if (nDot < 0)
        return FALSE;
    // The dot is kept, so the resource strings must begin with one as well. "take.2.MID" gives
    // ".MID", since the last dot counts, and case does not matter.
    const CString strExtension = strPath.Mid(nDot);
    for (UINT nId : {16552u, 16916u})
        if (strExtension.CompareNoCase(LoadResString(nId)) == 0)
            return TRUE;
    return FALSE;
}

// Imports the accepted files at the drop position. The rest are passed over one by one, so a mixed
// drop still brings in what it can. The handle is released at the end whatever happened, so a
// return must not be added before that.
void CArrangeViewTracks::OnDropFiles(HDROP hDropInfo)
{
    CMidiDoc* pModel = GetModel();
    IViewHost* pHost = GetViewHost();
    POINT pt{0, 0};
    ::DragQueryPoint(hDropInfo, &pt);
    const LONG lTime = SnapTime(static_cast<int>(ClientXToTime(pt.x)), 1);
    // With the index 0xFFFFFFFF, DragQueryFile returns the number of files instead of a name.
    const UINT nFiles = ::DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    std::vector<CString> accepted;
    for (UINT i = 0; i < nFiles; ++i)
    {
        WCHAR szPath[1024] = {};
        if (::DragQueryFile(hDropInfo, i, szPath, 1024) && IsAcceptedDropFile(szPath))
            accepted.emplace_back(szPath);
    }
    if (!accepted.empty() && pModel && pHost && GetDocument())
    {
        IAudioTransport* pTransport = GetAudioTransport();
        // The position is moved to the snapped drop time only while stopped; dropping during
        // playback does not make it jump.
        if (pTransport && !pTransport->IsPlaying())
            pTransport->Locate(lTime);
        const short nId = GetContainerIdAtPoint(CPoint(pt));
        BOOL bAtTrack = FALSE;
        if (nId != -1)
        {
            bAtTrack = TRUE;
            // The lane under the drop becomes the active container before any import starts.
            // ImportFile is told only that a track was hit, not which one.
            if (pModel->GetActiveContainerId() != nId)
            {
                pModel->SetActiveContainer(nId, FALSE, nullptr);
                UpdateViews(32);
            }
        }
        for (const CString& strPath : accepted)
            pHost->ImportFile(GetDocument(), strPath, 0, bAtTrack, TRUE);
    }
    ::DragFinish(hDropInfo);
}

// Works out where each group of menu ids begins, so that an id alone tells what was chosen. With
// 12000 MIDI files the audio range starts at base + 13000 instead of base + 10000. OnContextMenu
// and PlacePatternFromMenu must use the same ranges, or a choice would be read as another item.
CArrangeViewTracks::MenuRanges CArrangeViewTracks::GetMenuRanges(int nMidiFiles, int nAudioFiles)
{
    // Each range starts at its usual base unless the one below needs more room.
    MenuRanges r;
    r.nDiskMidi = kMenuBase + 1000;
    r.nDiskAudio = r.nDiskMidi + std::max<UINT>(9000, static_cast<UINT>(std::max(nMidiFiles, 0)));
    // The project's range moves up only if the audio files would run into it.
    r.nProject = std::max<UINT>(kMenuBase + 1000000, r.nDiskAudio + static_cast<UINT>(std::max(nAudioFiles, 0)));
    // Leaves 0x10000 ids for the project's patterns, one for each 16-bit pattern id, before "Bring
    // to Front" begins.
    r.nFront = std::max<UINT>(kMenuBase + kBringToFrontOffset, r.nProject + 0x10000);
    return r;
}

// Places a pattern chosen from the menu on the track at lTime, as one command. The id's range
// decides the source: ids below nProject are shared files, which are imported first, and those
// from nProject on carry the id of a pattern already in the project.
HRESULT CArrangeViewTracks::PlacePatternFromMenu(UINT nChoice, const MenuRanges& ranges, short nTrackId, LONG lTime)
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    if (!pModel || FAILED(pModel->GetTrack(nTrackId, &pTrack)) || !pTrack)
        return E_FAIL;
    CString strName;
    CString strFolder;
    // Stays -1 for a shared file, and the call further down uses that to choose between importing
    // and looking up.
    short nPatternId = -1;
    if (nChoice < ranges.nProject)
    {
        // A shared pattern file: its name in its list, imported from its folder.
        const bool bMidi = nChoice < ranges.nDiskAudio;
        // The id minus the base of its range is the file's index in its list. For example,
        // nDiskAudio + 3 is index 3 of the audio list.
        const int nIndex = static_cast<int>(nChoice - (bMidi ? ranges.nDiskMidi : ranges.nDiskAudio));
        if (FAILED(CSharedPatterns::Get().GetName(bMidi ? 1 : 2, nIndex, &strName)))
            return E_INVALIDARG;
        CAppConfig* pConfig = GetAppConfig();
        LPCWSTR pszFolder = pConfig ? (bMidi ? pConfig->GetMidiPatternsFolder() : pConfig->GetAudioPatternsFolder()) : nullptr;
        if (!pszFolder)
            return E_UNEXPECTED;
        strFolder = pszFolder;
    }
    else
        nPatternId = static_cast<short>((nChoice - ranges.nProject) & 0xFFFF);
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, pModel, LoadResString(16718), 67);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    CPattern* pPattern = nullptr;
    try
    {
        // The import gets the command, so that bringing in the file and placing the instance
        // belong to the same edit.
        hr = nPatternId >= 0 ? pModel->GetPattern(nPatternId, &pPattern)
                             : pModel->ImportSharedPattern(pCommand, strName, strFolder, &pPattern);
        if (SUCCEEDED(hr) && !pPattern)
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = PlaceActiveInstance(pModel, pTrack, pPattern, lTime, pCommand);
    }
    catch (long thrown)
    {
        hr = static_cast<HRESULT>(thrown);
    }
    return FinishEdit(pCommand, hr);
}

// Has two paths. With a pattern given, its key and name are changed in place and no command is
// opened. Without one, a new MIDI pattern is made, added to the document and placed at lTime
// within one command.
HRESULT CArrangeViewTracks::ChooseTriggerNote(LONG lNote, const CString& strName, CPattern* pPattern, short nTrackId,
                                              LONG lTime)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (pPattern)
    {
        // The clicked clip's trigger pattern plays the chosen note under its name.
        pPattern->SetTriggerKey(lNote);
        pPattern->SetName(strName);
        UpdateViews(3);
        Invalidate(FALSE);
        return S_OK;
    }
    CTrack* pTrack = nullptr;
    if (FAILED(pModel->GetTrack(nTrackId, &pTrack)) || !pTrack)
        return E_FAIL;
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, pModel, LoadResString(16718), 3);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    CPattern* pNew = nullptr;
    try
    {
        // A negative id means that no pattern id is free, and this is treated as a failure.
        const short nId = CPattern::GetNextFreeId();
        hr = nId < 0 ? E_UNEXPECTED : CPattern::Create(nId, PATTERN_MIDI, &pNew);
        if (SUCCEEDED(hr))
        {
            pNew->SetTriggerKey(lNote);
            pNew->SetName(strName);
            // The key, name and duration are set before the pattern is added, so the document
            // never holds it half set up.
            hr = pNew->SetDuration(3840);
            if (SUCCEEDED(hr))
                hr = pModel->AddPattern(pNew, pCommand);
            if (FAILED(hr))
            {
                // Until AddPattern succeeds, the pattern still belongs to this method and must be
                // destroyed here. After that it must not be, as the document has it.
                CPattern::Destroy(pNew);
                pNew = nullptr;
            }
        }
        if (SUCCEEDED(hr))
            hr = PlaceActiveInstance(pModel, pTrack, pNew, lTime, pCommand);
    }
    catch (long thrown)
    {
        hr = static_cast<HRESULT>(thrown);
    }
    return FinishEdit(pCommand, hr);
}

// The shared last step of both menu placements: puts an instance of the pattern on the track and
// makes it the active one, with both changes recorded in the caller's command. The caller opens
// and finishes that command.
HRESULT CArrangeViewTracks::PlaceActiveInstance(CMidiDoc* pModel, CTrack* pTrack, CPattern* pPattern, LONG lTime,
                                                CMvCommand* pCommand)
{
    CPatternInstance instance(pPattern);
    // Times before the start of the song are moved to 0.
    HRESULT hr = instance.MoveTo(std::max<LONG>(lTime, 0));
    if (hr == S_FALSE)
        hr = S_OK;
    if (SUCCEEDED(hr))
        hr = pTrack->AddPatternInstance(instance, FALSE, pCommand);
    // The document is given only an id, so the instance has to be on the track before this call.
    if (SUCCEEDED(hr))
        hr = pModel->SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), pCommand);
    return hr;
}

// Builds the menu for the lane under the pointer, shows it and carries out the choice. In the
// automation area it offers edit items and the reassignment popup, elsewhere the patterns, trigger
// notes and clip commands. Both kinds share one id scheme, so the tests after the popup depend on
// their order.
void CArrangeViewTracks::OnContextMenu(CWnd*, CPoint point)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !GetDocument())
        return;
    CPoint ptClient;
    const short nId = GetMenuContainer(&point, &ptClient);
    // Only track lanes have this menu. A container that is not a track, such as the click's
    // fallback when no lane is hit, ends here.
    if (nId == -1 || pModel->IndexOfTrack(nId) < 0)
        return;
    const UINT M = kMenuBase;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    // The menu's ids name their actions in one table: item k of "Bring to Front" is
    // its range's base + k, whatever the instance's id; no range reaches into the next.
    const MenuRanges ranges = GetMenuRanges(CSharedPatterns::Get().GetCount(1), CSharedPatterns::Get().GetCount(2));
    std::vector<DWORD> frontIds;
    std::vector<CString> triggerNames;
    CPattern* pTriggerPattern = nullptr;
    CString strTriggerPlugIn;
    CPatternInstance* pClicked = GetInstanceAtPoint(ptClient);
    // The lane's reassignment: its automation, its setting and the event kind it shows.
    LaneReassign lane;
    bool bReassign = false;
    if (IsInAutomationArea(ptClient))
    {
        CPattern* pAutomation = nullptr;
        const BOOL bEvent = GetAutomationEventAtPoint(ptClient, 6, &pAutomation) >= 0;
        AppendEditItems(&menu, pClicked != nullptr, bEvent, M);
        // A popup of the track's parameters to reassign the lane to, when the lane has events
        // and a name.
        const int nLane = pModel->IndexOfTrack(nId);
        CTrack* pTrack = TrackAtLane(nLane);
        // The plug-in entries are offered only for a track that is not frozen and has a synth in
        // its first slot.
        const BOOL bPlugIns = pTrack && !pTrack->IsFrozen() && pTrack->GetSynth(0) ? TRUE : FALSE;
        bReassign = AppendReassignMenu(&menu, nId, GetLaneAutomation(nLane, nullptr), 1, bPlugIns, bPlugIns, bPlugIns, &lane);
    }
    else
    {
        // The patterns to place at the click: the shared pattern files and the project's
        // patterns for a track that plays, two greyed empty popups for a frozen one.
        CTrack* pTrack = TrackAtLane(pModel->IndexOfTrack(nId));
        if (pTrack && !pTrack->IsFrozen())
            AppendPatternMenus(&menu, pModel, true, static_cast<int>(ranges.nDiskMidi), static_cast<int>(ranges.nDiskAudio),
                               static_cast<int>(ranges.nProject));
        else
        {
            for (UINT nString : {16445u, 16446u})
            {
                CMenu empty;
                if (empty.CreatePopupMenu())
                    menu.AppendMenu(MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(empty.Detach()), LoadResString(nString));
            }
        }
        // The trigger notes of the track's MIDI-effect chain.
        if (pTrack && pTrack->GetNivoChain())
            AppendTriggerNoteMenu(&menu, &pTriggerPattern, &strTriggerPlugIn, &triggerNames, pTrack->GetNivoChain(), pClicked, M);
        if (pClicked)
        {
            // The base is handed over reduced by kBringToFrontOffset so that the items start at
            // ranges.nFront, where the choice is looked up below. frontIds receives the instance
            // ids in item order.
            AppendBringToFrontMenu(&menu, ptClient, pClicked, ranges.nFront - kBringToFrontOffset, &frontIds);
            AppendGrooveLoopItem(&menu, M);
        }
        if (menu.GetMenuItemCount() > 0)
            menu.AppendMenu(MF_SEPARATOR);
        AppendEditItems(&menu, pClicked != nullptr, FALSE, M);
        menu.AppendMenu(MF_SEPARATOR);
        IAudioTransport* pTransport = GetAudioTransport();
        // These three objects are made only to grey the items. A choice runs through
        // OnEditCommand, which builds its own.
        CSelectionMerge merge(pModel);
        CSelectionSplit split(pModel, pTransport ? pTransport->GetCurrentTick() : 0);
        CSelectionSecede secede(pModel);
        menu.AppendMenu(MF_STRING | (merge.CanRun() ? 0 : MF_GRAYED), M + 5, LoadResString(16270));
        menu.AppendMenu(MF_STRING | (split.CanRun() ? 0 : MF_GRAYED), M + 7, LoadResString(16271));
        menu.AppendMenu(MF_STRING | (secede.CanRun() ? 0 : MF_GRAYED), M + 6, LoadResString(16272));
    }
    // Clamped to 0 before snapping, and taken from the click point, so the mouse may move over the
    // menu without changing where a pattern lands.
    const LONG lClickTime = SnapTime(static_cast<int>(std::max<LONG>(ClientXToTime(ptClient.x), 0)), 1);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message; 0
    // means the menu was dismissed.
    const UINT nChoice = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
    // The automation area's own items are M + 1 .. M + 8; every other choice there is a
    // parameter of the reassignment popup.
    if (bReassign && nChoice != 0 && (nChoice < M + 1 || nChoice > M + 8))
    {
        ReassignFromMenu(nChoice, lane, nId);
        return;
    }
    if (nChoice < M + 1)
        return;
    // RunEditItem gets the first try at the id, relative to the base. Only ids it does not take go
    // on to the switch.
    if (RunEditItem(nChoice - M, lClickTime))
        return;
    switch (nChoice - M)
    {
    case 5: OnEditCommand(33052); return;
    case 6: OnEditCommand(33054); return;
    case 7: OnEditCommand(33051); return;
    case 8: OnEditCommand(32823); return;
    default:
        break;
    }
    if (nChoice >= M + 9 && nChoice < M + 1000)
    {
        // The item's index is used both as the note number and as the position of its name, so
        // triggerNames must keep one entry per note, starting at note 0.
        const size_t nNote = nChoice - (M + 9);
        if (nNote < triggerNames.size())
            ChooseTriggerNote(static_cast<LONG>(nNote), triggerNames[nNote], pTriggerPattern, nId, lClickTime);
        return;
    }
    // Covers all three pattern ranges at once; PlacePatternFromMenu tells them apart.
    if (nChoice >= ranges.nDiskMidi && nChoice < ranges.nFront)
    {
        PlacePatternFromMenu(nChoice, ranges, nId, lClickTime);
        return;
    }
    if (nChoice >= ranges.nFront && nChoice - ranges.nFront < frontIds.size())
    {
        const DWORD dwId = frontIds[nChoice - ranges.nFront];
        if (CTrack* pTrack = TrackAtLane(pModel->IndexOfTrack(nId)))
        {
            // Nothing on the timeline is reordered. The chosen instance becomes the track's only
            // selected one, and DrawLanes draws the first active instance over the rest.
            pTrack->SelectAllInstances(FALSE);
            pTrack->SelectInstance(static_cast<LONG>(dwId), TRUE);
        }
        Invalidate(FALSE);
    }
}
