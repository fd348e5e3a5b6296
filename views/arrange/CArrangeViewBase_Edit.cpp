// CArrangeViewBase: the tool-view operations on the selection: hit tests, selecting and
// toggling, trimming starts and ends (one command when the crop ends), and the duplication at
// the start of a copy-drag.

#include "CArrangeViewBase.h"

#include "CCommandHistory.h"
#include "CCropTool.h"
#include "CMultiStepCommand.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CSelectionTool.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CUndoMultiStep.h"
#include "CUndoTrackEditMultiStep.h"
#include "ResStrings.h"
#include "IAudioTransport.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>
#include <new>
#include <set>

// Carries out what the arrange view's tools ask for: finds the clip or automation event under a
// point, changes selected flags, trims clip edges and makes the copies for a copy-drag. SelectAt
// keeps the clip under the crop tool in m_cropBackup, so it has to run before a trim.
// MoveSelectionStarts and MoveSelectionEnds then write new edges straight into the clips without
// undo and set m_bCropPending. EndToolEdit turns the result into one command, while CancelCropEdit
// puts the backup back. DuplicateSelection works differently: it records undo steps as it goes and
// leaves its command open in m_pMoveCommand for the rest of the gesture.
BOOL CArrangeViewBase::BeginToolEdit()
{
    // Only the crop tool needs preparing; for another tool, or with no crop tool at all, the edit
    // may begin.
    if (GetCapturingTool() != m_pCropTool || !m_pCropTool)
        return TRUE;
    m_bCropPending = FALSE;
    // EndToolEdit opens a command of its own for the trim, so a trim is refused while another
    // command is open.
    return CMvCommand::IsOpen() ? FALSE : TRUE;
}

// The trim is already in the clip when this runs, but without an undo step. The method therefore
// keeps a copy of the trimmed state, restores the backup, repeats the difference as a recorded
// step and submits it. A failure on the way puts the backup back.
void CArrangeViewBase::EndToolEdit()
{
    if (m_pCropTool && GetCapturingTool() == m_pCropTool)
    {
        // The capture ended without a trim, for example after a plain click, so no command is
        // opened.
        if (!m_bCropPending)
            return;
        CMidiDoc* pModel = GetModel();
        // The backup moves into a local and both members are reset before anything can fail, so no
        // return below leaves a pending crop behind.
        const CPatternInstance backup = m_cropBackup;
        m_cropBackup = CPatternInstance();
        m_bCropPending = FALSE;
        if (!pModel)
            return;
        CTrack* pTrack = nullptr;
        CPatternInstance* pTrimmed = nullptr;
        const LONG lId = static_cast<LONG>(backup.GetInstanceId());
        if (pModel->FindPatternInstance(lId, &pTrimmed, &pTrack) != S_OK || !pTrimmed || !pTrack)
            return;
        // An unchanged start means the end was moved: a trim from 0..960 to 0..720 takes text
        // 16474, one to 240..960 takes 16473.
        const CString strLabel =
            LoadResString(pTrimmed->GetStart() == backup.GetStart() ? 16474 : 16473);
        CMvCommand* pCommand = nullptr;
        HRESULT hr = CMvCommand::Open(&pCommand, pModel, strLabel, 3);
        if (FAILED(hr) || !pCommand)
        {
            // No command: the trim is taken back, the project stays as it was.
            CTimelineWriteLock lock(pTrack);
            if (CPatternInstance* p = pTrack->FindPatternInstance(lId))
                *p = backup;
            Invalidate(FALSE);
            return;
        }
        auto* pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTrack);
        hr = pMulti ? S_OK : E_OUTOFMEMORY;
        // Copied by value, because pTrimmed points at the live clip, which the next block
        // overwrites with the backup.
        const CPatternInstance trimmed = *pTrimmed;
        if (SUCCEEDED(hr))
        {
            // The instance goes back to its state before the trim, then the trim is recorded.
            const BOOL bActive = pModel->GetActivePatternInstanceId() == lId;
            {
                CTimelineWriteLock lock(pTrack);
                if (CPatternInstance* p = pTrack->FindPatternInstance(lId))
                    *p = backup;
            }
            if (bActive)
                pModel->SetActivePatternInstanceNoUndo(lId);
            // Only values that differ are set. With a backup of 0..960 and a trimmed clip of
            // 240..960, start becomes 240 and end stays unset; the offset is added only if the
            // trim changed it.
            CInstanceChange change;
            if (trimmed.GetStart() != backup.GetStart())
                change.start = trimmed.GetStart();
            if (trimmed.GetEnd() != backup.GetEnd())
                change.end = trimmed.GetEnd();
            if (trimmed.GetOffset() != backup.GetOffset())
                change.offset = trimmed.GetOffset();
            // S_FALSE stands for a trim that came back to where it began. It becomes E_ABORT
            // below, so the command is cancelled and no entry without effect reaches the history.
            hr = change.CountChanges() ? pTrack->EditPatternInstanceStep(lId, change, pMulti) : S_FALSE;
        }
        if (hr == S_OK)
            hr = pCommand->AddSubCommand(pMulti);
        else if (pMulti)
        {
            pMulti->CancelAndDelete();
            hr = FAILED(hr) ? hr : E_ABORT;
        }
        if (hr == S_OK)
            hr = pCommand->Submit(GetCommandHistory());
        if (FAILED(hr) || hr == E_ABORT)
        {
            pCommand->CancelAndDelete();
            CTimelineWriteLock lock(pTrack);
            // Written once more after the cancel, so the clip ends in its state before the drag
            // whatever the cancelled steps left in it.
            if (CPatternInstance* p = pTrack->FindPatternInstance(lId))
                *p = backup;
        }
        pModel->InvalidateInstancesOfPattern(-1);
        Invalidate(FALSE);
        return;
    }
    // For tools other than the crop tool, ending the edit only means that no automation lane is
    // active any more.
    m_nActiveAutomationLane = -1;
}

// The trims were written without undo steps, so copying the backup over the clip is all it takes
// to revert it; no command is opened.
void CArrangeViewBase::CancelCropEdit()
{
    CMidiDoc* pModel = GetModel();
    const CPatternInstance backup = m_cropBackup;
    m_cropBackup = CPatternInstance();
    const BOOL bPending = m_bCropPending;
    // Cleared before the early return, so an EndToolEdit that follows finds nothing pending.
    m_bCropPending = FALSE;
    if (!pModel || !bPending)
        return;
    // Only the instance the backup was taken of is put back, found by its id.
    CTrack* pTrack = nullptr;
    CPatternInstance* pInstance = nullptr;
    const LONG lId = static_cast<LONG>(backup.GetInstanceId());
    if (pModel->FindPatternInstance(lId, &pInstance, &pTrack) == S_OK && pInstance && pTrack)
    {
        CTimelineWriteLock lock(pTrack);
        if (CPatternInstance* p = pTrack->FindPatternInstance(lId))
            *p = backup;
    }
    pModel->InvalidateInstancesOfPattern(-1);
    Invalidate(FALSE);
}

// A clip is tried first and hides an automation event at the same point. Returns 1 on a hit and 0
// otherwise. The result is reset first, so a miss leaves default values in it. The meaning of row
// depends on kind: a lane index for a clip (0), a client y for an event (1).
int CArrangeViewBase::HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance)
{
    if (!pInfo)
        return 0;
    *pInfo = ToolHitInfo{};
    if (CPatternInstance* pInstance = GetInstanceAtPoint(CPoint(x, y)))
    {
        pInfo->start = pInstance->GetStart();
        pInfo->end = pInstance->GetEnd();
        pInfo->row = LaneAtY(y);
        pInfo->hit = 1;
        pInfo->kind = 0;
        return 1;
    }
    // An automation event: its time widened by the tolerance, its row the client y of its value.
    CPattern* pAutomation = nullptr;
    const int nIndex = GetAutomationEventAtPoint(CPoint(x, y), nTolerance, &pAutomation);
    CNivoEvent event;
    if (nIndex >= 0 && pAutomation && pAutomation->CopyEventAt(nIndex, &event) == S_OK)
    {
        CRect rc;
        GetAutomationRect(&rc, LaneAtY(y));
        // The tolerance is in pixels and is split over both sides of the event: if it equals 40
        // ticks, an event at 960 reports 940 to 980.
        const LONG e = PixelsToTicks(nTolerance);
        const float fValue = event.automation.fValue;
        pInfo->start = static_cast<int>(event.GetTime() - e / 2);
        pInfo->end = static_cast<int>(event.GetTime() + e / 2);
        // Values grow upwards from the bottom of the lane: with top 100 and bottom 200, a value of
        // 0.25 gives 200 - 25 = 175. The clamp keeps a value outside 0..1 within the lane.
        pInfo->row = rc.bottom - static_cast<int>(std::lround(std::clamp(fValue, 0.0f, 1.0f) * (rc.bottom - rc.top)));
        pInfo->hit = 1;
        pInfo->kind = 1;
        return 1;
    }
    return 0;
}

// Here 0 means that something was found and 1 that nothing was, the reverse of HitTest. The
// selected state is written only on a find, and pSelected may be null.
int CArrangeViewBase::GetSelectionAt(int x, int y, int* pSelected, int nTolerance)
{
    if (CPatternInstance* pInstance = GetInstanceAtPoint(CPoint(x, y)))
    {
        if (pSelected)
            *pSelected = pInstance->IsSelected() ? 1 : 0;
        return 0;
    }
    CPattern* pAutomation = nullptr;
    const int nIndex = GetAutomationEventAtPoint(CPoint(x, y), nTolerance, &pAutomation);
    CNivoEvent event;
    if (nIndex >= 0 && pAutomation && pAutomation->CopyEventAt(nIndex, &event) == S_OK)
    {
        if (pSelected)
            *pSelected = event.IsSelected() ? 1 : 0;
        return 0;
    }
    return 1;
}

namespace
{
// Sets an automation event's selected flag (no undo: selection is no edit).
void SetEventSelected(CPattern* pAutomation, int nIndex, BOOL bSelected)
{
    // The flag is changed in a copy, which then replaces the event at the same index; an index
    // that cannot be read changes nothing.
    CNivoEvent event;
    if (pAutomation->CopyEventAt(nIndex, &event) != S_OK)
        return;
    event.SetSelected(bSelected);
    pAutomation->ChangeEvent(nIndex, event, FALSE, nullptr);
}
}

// Clips and automation events keep separate selected flags, so clearing the whole selection takes
// this call as well as the model's SelectAllInstances(FALSE), as in SelectAt. Lanes without
// automation are skipped.
void CArrangeViewBase::DeselectAllAutomation()
{
    const int nLanes = GetLaneCount();
    for (int i = 0; i < nLanes; ++i)
        if (CPattern* pAutomation = GetLaneAutomation(i, nullptr))
            pAutomation->SelectAllEvents(FALSE);
}

void CArrangeViewBase::SelectAllLaneAutomation()
{
    const int nLanes = GetLaneCount();
    for (int i = 0; i < nLanes; ++i)
        if (CPattern* pAutomation = GetLaneAutomation(i, nullptr))
            pAutomation->SelectAllEvents(TRUE);
}

// Looks at the events themselves, not at their selection, and stops at the first lane that has
// one.
BOOL CArrangeViewBase::AnyLaneAutomationEvents()
{
    const int nLanes = GetLaneCount();
    for (int i = 0; i < nLanes; ++i)
        if (CPattern* pAutomation = GetLaneAutomation(i, nullptr); pAutomation && pAutomation->GetEventCount() > 0)
            return TRUE;
    return FALSE;
}

// Adds up over the tracks: groups holding 2 and 3 ids give 5.
size_t CArrangeViewBase::CountInstances(const std::vector<CMidiDoc::CSelectedInstances>& groups)
{
    size_t nInstances = 0;
    for (const auto& group : groups)
        nInstances += group.instanceIds.size();
    return nInstances;
}

// The list can hold entries without event indexes, so a list that is not empty does not yet mean
// that an event is selected.
BOOL CArrangeViewBase::AnyAutomationSelected(const std::vector<CMidiDoc::CSelectedAutomation>& automation)
{
    for (const auto& entry : automation)
        if (!entry.eventIndexes.empty())
            return TRUE;
    return FALSE;
}

// Adds one undo step per container with selected events. On failure the steps of earlier
// containers stay in pCommand, so the caller has to cancel the command; passing the result to
// FinishEdit does that.
HRESULT CArrangeViewBase::AddAutomationDeleteSteps(const std::vector<CMidiDoc::CSelectedAutomation>& automation,
                                                   CMvCommand* pCommand)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !pCommand)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    for (size_t e = 0; SUCCEEDED(hr) && e < automation.size(); ++e)
    {
        const auto& entry = automation[e];
        if (entry.eventIndexes.empty())
            continue;
        CPattern* pAutomation = nullptr;
        if (FAILED(pModel->GetContainerAutomation(entry.nContainerId, &pAutomation, nullptr)) || !pAutomation)
            return E_UNEXPECTED;
        auto* pMulti = new (std::nothrow) CUndoMultiStep();
        if (!pMulti)
            return E_OUTOFMEMORY;
        // Each deletion shifts the events behind it, so the indexes are sorted, freed of
        // duplicates and worked off from the back. From {5, 2, 5} comes {2, 5}, and 5 is deleted
        // before 2. Going forwards, the old event 5 would sit at 4 by its turn, and a duplicate
        // would delete a neighbour.
        std::vector<int> indexes = entry.eventIndexes;
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        for (auto it = indexes.rbegin(); it != indexes.rend() && SUCCEEDED(hr); ++it)
            hr = pAutomation->DeleteEvent(*it, TRUE, pMulti);
        if (SUCCEEDED(hr))
            hr = pCommand->AddSubCommand(pMulti);
        // A step the command has not accepted is still owned here and has to be cancelled by hand.
        if (FAILED(hr))
            pMulti->CancelAndDelete();
    }
    return hr;
}

// Takes the result of building the steps. A success is submitted, and a failure, whether passed in
// or from the submit, cancels the command. pCommand must not be null, and the caller should not
// use it afterwards.
HRESULT CArrangeViewBase::FinishEdit(CMvCommand* pCommand, HRESULT hr)
{
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    Invalidate(FALSE);
    return hr;
}

// Returns 0 when a clip or event was selected and 1 when the point is empty. As an HRESULT, 1
// counts as success, so SUCCEEDED cannot tell a miss from a hit.
HRESULT CArrangeViewBase::SelectAt(int x, int y, int nTolerance, BOOL bExclusive)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    // The old selection goes before the point is looked up, so an exclusive click on an empty spot
    // leaves nothing selected.
    if (bExclusive)
    {
        pModel->SelectAllInstances(FALSE);
        DeselectAllAutomation();
    }
    CPatternInstance* pInstance = GetInstanceAtPoint(CPoint(x, y));
    if (!pInstance)
    {
        CPattern* pAutomation = nullptr;
        const int nIndex = GetAutomationEventAtPoint(CPoint(x, y), nTolerance, &pAutomation);
        if (nIndex < 0 || !pAutomation)
            return 1;
        SetEventSelected(pAutomation, nIndex, TRUE);
        Invalidate(FALSE);
        return 0;
    }
    pModel->SelectPatternInstance(static_cast<LONG>(pInstance->GetInstanceId()), TRUE);
    // This copy is what EndToolEdit and CancelCropEdit return to. It is taken after the clip was
    // selected, so restoring it does not bring back the earlier selected state.
    if (m_pCropTool && GetCapturingTool() == m_pCropTool)
        m_cropBackup = *pInstance;
    Invalidate(FALSE);
    return 0;
}

// Returns 0 when something was toggled and 1 otherwise; pNewState is written only in the first
// case. The lane under the point gets its container activated either way, even if the click hit
// nothing.
int CArrangeViewBase::ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 1;
    int nResult = 1;
    if (CPatternInstance* pInstance = GetInstanceAtPoint(CPoint(x, y)))
    {
        int nSelected = 0;
        if (SUCCEEDED(pModel->ToggleInstanceSelected(static_cast<LONG>(pInstance->GetInstanceId()), &nSelected)))
        {
            if (pNewState)
                *pNewState = nSelected;
            nResult = 0;
        }
    }
    else
    {
        CPattern* pAutomation = nullptr;
        const int nIndex = GetAutomationEventAtPoint(CPoint(x, y), nTolerance, &pAutomation);
        CNivoEvent event;
        if (nIndex >= 0 && pAutomation && pAutomation->CopyEventAt(nIndex, &event) == S_OK)
        {
            SetEventSelected(pAutomation, nIndex, !event.IsSelected());
            // The local event still holds the flag from before the toggle, so the new state is its
            // opposite.
            if (pNewState)
                *pNewState = event.IsSelected() ? 0 : 1;
            nResult = 0;
            Invalidate(FALSE);
        }
    }
    const short nId = GetLaneContainerId(LaneAtY(y));
    if (nId != -1)
    {
        const BOOL bWasActive = pModel->GetActiveContainerId() == nId;
        if (!bWasActive)
            pModel->SetActiveContainer(nId, FALSE, nullptr);
        // The hint gains the bit 0x20 when the active container changed: 0x120 instead of 0x100.
        UpdateViews(bWasActive ? 0x100 : 0x120);
    }
    return nResult;
}

namespace
{
// The selected instances with their tracks, in the order of the selection list.
struct SelectedInstance
{
    // Both pointers are borrowed from the model and are not released here.
    CTrack* pTrack;
    CPatternInstance* pInstance;
};

// A missing track or clip fails the whole collection, so the trim methods do not start on part of
// a selection. Clips of one group end up next to each other, which MoveSelectionStarts uses to see
// where a new track begins.
HRESULT CollectInstances(CMidiDoc* pModel, std::vector<SelectedInstance>* pOut)
{
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = pModel->GetSelectedPatternInstances(&groups);
    if (FAILED(hr))
        return hr;
    for (const CMidiDoc::CSelectedInstances& group : groups)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return E_UNEXPECTED;
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                return E_UNEXPECTED;
            pOut->push_back({pTrack, pInstance});
        }
    }
    return S_OK;
}

BOOL IsAudio(const CPatternInstance& instance)
{
    return instance.GetPatternType() == 3;
}
}

// Works in three passes: limit the common delta, work out a delta for each clip, then write the
// starts without undo. Returns the delta applied to the first selected clip, which can be 0
// although others moved; 0 also stands for nothing done or a failure.
int CArrangeViewBase::MoveSelectionStarts(int nDelta, BOOL bSnap)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 0;
    std::vector<SelectedInstance> selected;
    if (FAILED(CollectInstances(pModel, &selected)) || selected.empty())
        return 0;
    LONG lDelta = nDelta;
    for (const SelectedInstance& s : selected)
    {
        const LONG lStart = s.pInstance->GetStart();
        const LONG lEnd = s.pInstance->GetEnd();
        // The clip with the least room limits them all: with starts at 240 and 480, a delta of
        // -500 becomes -240 for both, so no start falls below 0.
        lDelta = std::max(lDelta, -lStart);
        lDelta = std::min(lDelta, lEnd - lStart - kMinTrimLength);
        // When snapping would carry a start up to or past the latest position allowed for it, the
        // whole move is refused rather than squeezed.
        if (bSnap && SnapTime(static_cast<int>(lStart + lDelta), 1) >= lEnd - kMinTrimLength)
            return 0;
    }
    if (lDelta == 0)
        return 0;
    // With snapping, the first instance of each track puts that track's starts on the grid.
    std::vector<LONG> deltas;
    // Kept across iterations so that later clips of a track reuse the delta of its first one. With
    // lDelta 100 and a first start of 250, a snap of 350 to 480 gives 230; a second clip at 700
    // then goes to 930, which need not be on the grid but keeps its distance.
    LONG lTrackDelta = lDelta;
    for (size_t i = 0; i < selected.size(); ++i)
    {
        const SelectedInstance& s = selected[i];
        if (bSnap && (i == 0 || s.pTrack != selected[i - 1].pTrack))
            lTrackDelta = SnapTime(static_cast<int>(s.pInstance->GetStart() + lDelta), 1) - s.pInstance->GetStart();
        // Each start stays within the song and leaves the shortest length.
        LONG lThis = std::max(lTrackDelta, -s.pInstance->GetStart());
        // Snapping may have made the track's delta larger than the limited one, so the limits are
        // applied again for this clip.
        lThis = std::min(lThis, s.pInstance->GetEnd() - s.pInstance->GetStart() - kMinTrimLength);
        if (IsAudio(*s.pInstance) && lThis < 0)
        {
            // Audio cannot be extended before its first sample.
            const LONG lOffset = s.pInstance->GetOffset();
            // With a length of 1920 and an offset of 1680 there is room for 240 ticks, so a delta
            // of -400 becomes -240. An offset of 0 leaves no room, and the start cannot move to
            // the left.
            const LONG lRoom = lOffset ? s.pInstance->GetLength() - lOffset : 0;
            lThis = std::max(lThis, -std::max<LONG>(lRoom, 0));
        }
        deltas.push_back(lThis);
    }
    // Left before the flag is set, so a mouse move without effect does not count as a pending
    // trim.
    if (std::all_of(deltas.begin(), deltas.end(), [](LONG d) { return d == 0; }))
        return 0;
    // Set before the first write, so if an edit fails halfway, ending or cancelling the crop still
    // deals with what was changed.
    m_bCropPending = TRUE;
    for (size_t i = 0; i < selected.size(); ++i)
    {
        if (deltas[i] == 0)
            continue;
        const SelectedInstance& s = selected[i];
        CInstanceChange change;
        change.start = s.pInstance->GetStart() + deltas[i];
        // FALSE and the null step keep each mouse move out of the undo history; EndToolEdit
        // records the trim once.
        if (FAILED(s.pTrack->EditPatternInstance(static_cast<LONG>(s.pInstance->GetInstanceId()), change, FALSE, nullptr)))
            return 0;
    }
    pModel->InvalidateInstancesOfPattern(-1);
    Invalidate(FALSE);
    return static_cast<int>(deltas.front());
}

namespace
{
// The latest end an audio instance may have: the tick of the end of its audio after the start
// of its first loop, no later than the audio's last sample; the largest tick without audio.
LONG AudioEndLimit(const CPatternInstance& instance)
{
    // Also returned without a transport or when the conversion fails. The caller subtracts the
    // clip's end from it, which cannot overflow as long as that end is not negative.
    constexpr LONG kNoLimit = std::numeric_limits<LONG>::max();
    CPattern* pPattern = instance.GetPattern();
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pPattern || !pPattern->HasAudioEvent() || !pTransport)
        return kNoLimit;
    const LONGLONG llAudioEnd = instance.GetLoopStartSample() + instance.GetAudioLength();
    LONG lTick = 0;
    if (FAILED(pTransport->SampleToTick(llAudioEnd, &lTick)))
        return kNoLimit;
    LONGLONG llSample = 0;
    // The conversion to ticks can round up. If the audio ends at sample 1000 and the tick found
    // maps back to sample 1003, the tick before it is used, so the limit does not pass the audio.
    if (SUCCEEDED(pTransport->TickToSample(lTick, &llSample)) && llSample > llAudioEnd)
        --lTick;
    return lTick;
}
}

// The counterpart of MoveSelectionStarts, with two differences: each end is snapped on its own
// instead of once per track, and the common delta has only a lower limit, since audio length is
// checked clip by clip.
int CArrangeViewBase::MoveSelectionEnds(int nDelta, BOOL bSnap)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 0;
    std::vector<SelectedInstance> selected;
    if (FAILED(CollectInstances(pModel, &selected)) || selected.empty())
        return 0;
    LONG lDelta = nDelta;
    for (const SelectedInstance& s : selected)
    {
        const LONG lStart = s.pInstance->GetStart();
        const LONG lEnd = s.pInstance->GetEnd();
        lDelta = std::max(lDelta, lStart + kMinTrimLength - lEnd);
        // The inner maximum keeps a negative time out of SnapTime. If the snapped end would leave
        // no more than the shortest length, the whole move is refused.
        if (bSnap && SnapTime(static_cast<int>(std::max<LONG>(lEnd + lDelta, 0)), 1) <= lStart + kMinTrimLength)
            return 0;
    }
    if (lDelta == 0)
        return 0;
    // Set before the single deltas are known, so it can stay set although no end moved.
    // EndToolEdit then finds no difference and drops its command.
    m_bCropPending = TRUE;
    LONG lFirstApplied = 0;
    bool bFirst = true;
    for (const SelectedInstance& s : selected)
    {
        const LONG lStart = s.pInstance->GetStart();
        const LONG lEnd = s.pInstance->GetEnd();
        LONG lThis = bSnap ? SnapTime(static_cast<int>(std::max<LONG>(lEnd + lDelta, 0)), 1) - lEnd : lDelta;
        // An audio clip ends where its audio does: it cannot be stretched past its last sample.
        if (IsAudio(*s.pInstance))
            lThis = std::min(lThis, AudioEndLimit(*s.pInstance) - lEnd);
        lThis = std::max(lThis, lStart + kMinTrimLength - lEnd);
        if (bFirst)
        {
            // Recorded before the zero check, so the result belongs to the first selected clip
            // even when that one does not move.
            lFirstApplied = lThis;
            bFirst = false;
        }
        if (lThis == 0)
            continue;
        CInstanceChange change;
        change.end = lEnd + lThis;
        if (FAILED(s.pTrack->EditPatternInstance(static_cast<LONG>(s.pInstance->GetInstanceId()), change, FALSE, nullptr)))
            return 0;
    }
    pModel->InvalidateInstancesOfPattern(-1);
    Invalidate(FALSE);
    return static_cast<int>(lFirstApplied);
}

HRESULT CArrangeViewBase::DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL)
{
    if (!pTime || !pRows)
        return E_POINTER;
    // The view's move handler starts the drag once per press; the drop performs the move. What
    // the selection tool asks for afterwards was done already.
    if (bCommit || m_bInDrag)
    {
        *pTime = 0;
        *pRows = 0;
        // Zero offsets report that there is nothing left for the caller to move.
        return S_OK;
    }
    return BeginDragDrop(pTime, pRows, FALSE);
}

// Returns 0 when copies were made, 1 when there was nothing to copy or no command could be opened,
// and a failure code otherwise. On success the command stays open in m_pMoveCommand, and it must
// later be submitted or cancelled; until then BeginToolEdit refuses a trim.
int CArrangeViewBase::DuplicateSelection()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (m_pMoveCommand)
        return 1;  // one copy per gesture: the open copy-drag already made its copies
    std::vector<CMidiDoc::CSelectedInstances> groups;
    // Clips and events are both collected up front, because the selection they are read from is
    // cleared further down.
    HRESULT hr = CollectSelectedInstancesSorted(&groups);
    if (FAILED(hr))
        return hr;
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    hr = CollectSelectedAutomation(&automation);
    if (FAILED(hr))
        return hr;
    const size_t nInstances = CountInstances(groups);
    const BOOL bAutomation = AnyAutomationSelected(automation);
    if (nInstances == 0 && !bAutomation)
        return 1;
    // The text depends on what is copied: events alone, events with clips, one clip, or several.
    // Three clips without events use text 16618, formatted with 3.
    CString strLabel;
    if (bAutomation && nInstances == 0)
        strLabel = LoadResString(17002);
    else if (bAutomation)
        strLabel = LoadResString(17000);
    else if (nInstances <= 1)
        strLabel = LoadResString(16619);
    else
        strLabel.Format(LoadResString(16618), static_cast<int>(nInstances));
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pModel, strLabel, 0x101)) || !pCommand)
        return 1;
    m_pMoveCommand = pCommand;
    // Read once, so the whole gesture copies in one way: with Alt down each copy gets a duplicated
    // pattern, otherwise only the instance is copied.
    const BOOL bNewPatterns = (::GetKeyState(VK_MENU) & 0x8000) ? TRUE : FALSE;
    // The originals lose their selection and the copies are inserted selected, so what the drag
    // goes on to move is the copies.
    pModel->SelectAllInstances(FALSE);
    hr = AddTrackEditSteps(pModel, groups, pCommand, [&](CTrack* pTrack, const CMidiDoc::CSelectedInstances& group, CUndoTrackEditMultiStep* pMulti) -> HRESULT {
        if (group.instanceIds.empty())
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pSource = pTrack->FindPatternInstance(lId);
            if (!pSource)
            {
                hr = E_UNEXPECTED;
                break;
            }
            // A copy by value, so the inserts below do not rely on a pointer into the track they
            // are changing.
            const CPatternInstance source = *pSource;
            if (!bNewPatterns)
            {
                CPatternInstance copy(source, TRUE);
                copy.SetSelected(TRUE);
                hr = pTrack->InsertPatternInstanceStep(copy, pMulti);
            }
            else
            {
                // Drawn anew for each clip, so two selected clips that share a pattern end up with
                // two separate duplicates.
                const short nNewId = CPattern::GetNextFreeId();
                // Directs the duplication of the pattern into the same step as the insert, so undo
                // takes back both together.
                CMultiStepCommand target(pMulti);
                hr = pModel->DuplicatePattern(source.GetPatternId(), nNewId, target.Target());
                CPattern* pNewPattern = nullptr;
                if (SUCCEEDED(hr))
                    hr = pModel->GetPattern(nNewId, &pNewPattern);
                if (SUCCEEDED(hr))
                {
                    CPatternInstance fresh(pNewPattern);
                    fresh.CopyValues(source);
                    fresh.SetSelected(TRUE);
                    hr = pTrack->InsertPatternInstanceStep(fresh, pMulti);
                }
            }
            // The step is not cancelled here; AddTrackEditSteps does that when it sees the
            // failure.
            if (FAILED(hr))
                break;
        }
        return hr;
    });
    if (SUCCEEDED(hr))
    {
        for (const auto& entry : automation)
        {
            if (entry.eventIndexes.empty())
                continue;
            // A container without a lane or automation fails the duplication as a whole, and the
            // clips copied so far are taken back with it.
            const int nLane = GetContainerLane(entry.nContainerId);
            CPattern* pAutomation = nLane >= 0 ? GetLaneAutomation(nLane, nullptr) : nullptr;
            if (!pAutomation)
            {
                hr = E_UNEXPECTED;
                break;
            }
            // The set removes repeated indexes, so an event listed twice is copied once.
            std::set<int> indexes(entry.eventIndexes.begin(), entry.eventIndexes.end());
            // All events are read before the first insert, since inserting shifts the indexes of
            // those behind it.
            std::vector<CNivoEvent> copies;
            for (int nIndex : indexes)
            {
                CNivoEvent event;
                if (pAutomation->CopyEventAt(nIndex, &event) != S_OK)
                {
                    hr = E_UNEXPECTED;
                    break;
                }
                copies.push_back(event);
            }
            if (FAILED(hr))
                break;
            pAutomation->SelectAllEvents(FALSE);
            auto* pMulti = new (std::nothrow) CUndoMultiStep();
            if (!pMulti)
            {
                hr = E_OUTOFMEMORY;
                break;
            }
            for (CNivoEvent& event : copies)
            {
                event.SetSelected(TRUE);
                // The copies keep the times of their originals; moving them is left to the drag.
                hr = pAutomation->InsertEvent(event, TRUE, pMulti, FALSE, nullptr);
                if (FAILED(hr))
                    break;
            }
            if (SUCCEEDED(hr))
                hr = pCommand->AddSubCommand(pMulti);
            if (FAILED(hr))
            {
                pMulti->CancelAndDelete();
                break;
            }
        }
    }
    if (FAILED(hr))
    {
        // Reset before the command goes away, so the member does not point to a cancelled command
        // and the next copy-drag can start.
        m_pMoveCommand = nullptr;
        pCommand->CancelAndDelete();
        Invalidate(FALSE);
        return hr;
    }
    Invalidate(FALSE);
    return 0;
}

// Builds one undo step per track group. fnEdit only fills the step it is given and must neither
// cancel nor add it, as both happen here. On failure the current step is cancelled, but those of
// earlier tracks are already in pCommand, which the caller has to cancel.
HRESULT CArrangeViewBase::AddTrackEditSteps(CMidiDoc* pModel, const std::vector<CMidiDoc::CSelectedInstances>& groups,
                                            CMvCommand* pCommand, const TrackEditFn& fnEdit)
{
    for (const auto& group : groups)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return E_UNEXPECTED;
        auto* pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTrack);
        if (!pMulti)
            return E_OUTOFMEMORY;
        HRESULT hr = fnEdit(pTrack, group, pMulti);
        if (SUCCEEDED(hr))
            hr = pCommand->AddSubCommand(pMulti);
        if (FAILED(hr))
        {
            pMulti->CancelAndDelete();
            return hr;
        }
    }
    return S_OK;
}

HRESULT CArrangeViewBase::CollectSelectedInstancesSorted(std::vector<CMidiDoc::CSelectedInstances>* pList)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    HRESULT hr = pModel->GetSelectedPatternInstances(pList);
    if (FAILED(hr))
        return hr;
    // Puts the groups in the order of the tracks in the model, whatever order the selection came
    // in; groups with equal index keep their order.
    std::stable_sort(pList->begin(), pList->end(),
                     [pModel](const CMidiDoc::CSelectedInstances& a, const CMidiDoc::CSelectedInstances& b) {
                         return pModel->IndexOfTrack(a.nTrackId) < pModel->IndexOfTrack(b.nTrackId);
                     });
    return S_OK;
}
