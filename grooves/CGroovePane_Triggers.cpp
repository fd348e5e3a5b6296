// The groove-matrix model's triggering: cells and grooves started and stopped, the trigger
// time's snapping (render thread), the trigger queue, the transport's start on a trigger and the
// play sources. The render-path members (SnapTriggerTime, QueueTrigger) follow the render rules
// of engine/README.md: no lock, no allocation, no window call.
#include "CGroovePane.h"

#include "CGroovePaneRecorder.h"
#include "CMidiDoc.h"
#include "CPatternInstanceGroove.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CoreShellHooks.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "CGroovePaneList.h"

#include <iterator>
#include <map>

namespace
{
    // The request a start stores in a cell.
    constexpr DWORD kStartRequest = 1;

    // Calls fn with each track that is not frozen and its index among all tracks. Frozen tracks
    // are skipped but still counted: with the second of three frozen, fn gets 0 and 2.
    template <typename F>
    void ForEachUnfrozenTrack(CMidiDoc* pDoc, F fn)
    {
        const int nCount = pDoc->GetTrackCount();
        for (int i = 0; i < nCount; ++i)
        {
            CTrack* pTrack = nullptr;
            if (pDoc->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || pTrack->IsFrozen())
                continue;
            fn(i, pTrack);
        }
    }

    void PostToMainWindow(UINT uMessage, WPARAM wParam, LPARAM lParam)
    {
        // The hook may be unset; the message is then silently not sent.
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(uMessage, wParam, lParam);
    }
}

// Returns the track's own cell, not a copy, so the pointer is good only while the track keeps that
// cell. The walk does not stop at a match, hence the test that keeps the first one.
CPatternInstanceGroove* CGroovePane::FirstCellInGroove(CTrack* pTrack, int nGroove)
{
    CPatternInstanceGroove* pFound = nullptr;
    pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
        if (!pFound && cell.GetSlot() == nGroove)
            pFound = &cell;
    });
    return pFound;
}

// Moves a trigger time onto the trigger grid. Half a grid length is added before the snapper is
// called, and the time comes back unchanged when there is no listener or document.
LONG CGroovePane::SnapTriggerTime(LONG lTicks)
{
    CMidiDoc* pDoc = GetDocument();
    if (!GetListener() || !pDoc)
        return lTicks;
    // A snapper of our own on the stack, from the atomics: the UI may change the grid meanwhile.
    CSnapper snapper;
    snapper.SetGrid(m_lTriggerGrid.load(std::memory_order_relaxed));
    snapper.SetSnapOn(m_bTriggerSnapOn.load(std::memory_order_relaxed));
    ITimePropertyHost* pHost = pDoc->GetTimePropertyHost();
    // With snapping off the grid counts as one tick, and the integer half of that is 0, so nothing
    // is added.
    const LONG lGrid = snapper.IsSnapOn() ? snapper.GridLengthAt(lTicks, pHost) : 1;
    // The sum is made in 64 bits because a time near the top of LONG would overflow. With a grid
    // of 480, 700 becomes 940 and 720 becomes 960.
    LONGLONG llHalfUp = static_cast<LONGLONG>(lTicks) + lGrid / 2;
    if (llHalfUp < 0)
        llHalfUp = 0;
    // Both limits keep the value within LONG for the cast in the call below.
    if (llHalfUp > 0x7FFFFFFF)
        llHalfUp = 0x7FFFFFFF;
    return snapper.Snap(static_cast<LONG>(llHalfUp), pHost, 1);
}

// The render side only pushes; ProcessTriggerQueue takes the records out and tells the listeners.
// Losses to a full queue show up there as a dropped count.
void CGroovePane::QueueTrigger(const GrooveTriggerRecord& record)
{
    m_queue.Push(record);
}

// Collects queued trigger records and holds each one until the play position has passed its time;
// the listeners then hear about the cell. Records that are not yet due stay in m_pending for the
// next call.
void CGroovePane::ProcessTriggerQueue()
{
    GrooveTriggerRecord record;
    // The vector is filled only up to its reserved capacity and so never reallocates; what does
    // not fit waits in the queue. The size is tested before Pop, so no record is taken without a
    // place for it.
    while (m_pending.size() < m_pending.capacity() && m_queue.Pop(&record))
        m_pending.push_back(record);
    const BOOL bDropped = m_queue.TakeDropped() != 0;
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const LONG lNow = GetAudioTransport()->GetPlayPosition(FALSE);
    BOOL bAny = bDropped;
    size_t nKept = 0;
    for (size_t i = 0; i < m_pending.size(); ++i)
    {
        const GrooveTriggerRecord& r = m_pending[i];
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        // Strictly earlier: a record for exactly the current tick waits for a later call.
        const BOOL bDue = r.lTime < lNow;
        if (bDue)
            pDoc->FindGrooveInstance(static_cast<LONG>(r.dwInstanceId), &pCell, &pTrack);
        if (bDue && pTrack)
        {
            bAny = TRUE;
            Notify([&](IGrooveMatrixListener* pListener) {
                pListener->OnGrooveCellChanged(static_cast<LONG>(r.dwInstanceId));
            });
            continue;
        }
        // Keeps the remaining records in order within the same vector. nKept never exceeds i, so
        // no unread record is overwritten. With times 100, 500 and 200 at position 300, and the
        // due cells found, only 500 remains, in slot 0.
        m_pending[nKept++] = r;
    }
    // Shrinking leaves the capacity as it was, and the fill loop above depends on that.
    m_pending.resize(nKept);
    // Records were lost to a full queue: their cells are not known, so the whole grid repaints.
    if (bDropped)
        Notify([](IGrooveMatrixListener* pListener) { pListener->OnGrooveCellChanged(-1); });
    // Sent once per call, however many cells changed.
    if (bAny)
        Notify([](IGrooveMatrixListener* pListener) { pListener->OnGrooveChanged(-1); });
}

// Reports the cells that are between states, waiting to start or about to stop, so the view can
// draw them again. It changes no cell itself.
void CGroovePane::RedrawPendingCells()
{
    CMidiDoc* pDoc = GetDocument();
    IGrooveMatrixListener* pListener = GetListener();
    if (!pDoc || !pListener)
        return;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            const LONG lState = cell.GetPlayState();
            // An idle cell with a stored request has not reached the waiting state yet but already
            // counts as waiting.
            const BOOL bWaiting = (lState == CPatternInstanceGroove::STATE_IDLE && cell.GetTriggerRequest() != 0) ||
                                  lState == CPatternInstanceGroove::STATE_WAITING;
            const BOOL bStopping = lState == CPatternInstanceGroove::STATE_STOP_REQUESTED ||
                                   lState == CPatternInstanceGroove::STATE_STOPPING;
            if (bWaiting || bStopping)
                pListener->OnGrooveCellChanged(static_cast<LONG>(cell.GetInstanceId()));
        });
    });
}

BOOL CGroovePane::IsMatrixInUse()
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return FALSE;
    BOOL bAny = FALSE;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        // A track may have no cell list at all, so the pointer is tested before the list. Cells on
        // frozen tracks do not count as use.
        if (pTrack->GetGroovePane() && !pTrack->GetGroovePane()->empty())
            bAny = TRUE;
    });
    return bAny;
}

namespace
{
    // The kinds of the remote requests, and their flags (in the record's time word).
    constexpr LONG kRemoteCell = 0x10;
    constexpr LONG kRemoteGroove = 0x11;
    // Each flag is a bit of its own, so they combine in one word: flip with keep-arrangement is
    // 0x1 | 0x4, or 0x5.
    constexpr LONG kRemoteFlip = 0x1;
    constexpr LONG kRemoteSelection = 0x2;
    constexpr LONG kRemoteKeepArrangement = 0x4;
    constexpr LONG kRemoteKeepOthers = 0x8;
    // The main window's tick hint: the cell grid runs the queued requests at every tick.
    constexpr WPARAM kHintTick = 0x800;
}

// Stores the request instead of running it; RunRemoteTriggers later unpacks the flags and calls
// TriggerCell with them.
void CGroovePane::PostTriggerCell(DWORD dwInstanceId, BOOL bFlip, BOOL bSelection, BOOL bKeepArrangement)
{
    const LONG lFlags = (bFlip ? kRemoteFlip : 0) | (bSelection ? kRemoteSelection : 0) |
                        (bKeepArrangement ? kRemoteKeepArrangement : 0);
    // The flags travel in the record's time field. The tick is posted only if the push succeeded,
    // as otherwise there is nothing new to run.
    if (m_remote.Push(GrooveTriggerRecord{dwInstanceId, lFlags, kRemoteCell}))
        PostToMainWindow(kMsgUpdateViews, kHintTick, 0);
}

void CGroovePane::PostToggleGroove(int nGroove, BOOL bKeepOthers, BOOL bKeepArrangement)
{
    // The index travels as a DWORD in the instance id field, where a negative one would turn into
    // a huge number.
    if (nGroove < 0)
        return;
    const LONG lFlags = (bKeepOthers ? kRemoteKeepOthers : 0) | (bKeepArrangement ? kRemoteKeepArrangement : 0);
    if (m_remote.Push(GrooveTriggerRecord{static_cast<DWORD>(nGroove), lFlags, kRemoteGroove}))
        PostToMainWindow(kMsgUpdateViews, kHintTick, 0);
}

// Runs the queued remote requests in order and returns how many were carried out. Requests whose
// cell is no longer found are used up without being counted.
int CGroovePane::RunRemoteTriggers()
{
    int nRun = 0;
    GrooveTriggerRecord r;
    while (m_remote.Pop(&r))
    {
        // Without a document the records are still popped, so old requests do not wait for the
        // next document.
        if (!GetDocument())
            continue;
        if (r.lKind == kRemoteCell)
        {
            int nRow = -1;
            int nGroove = -1;
            CTrack* pTrack = nullptr;
            LocateCell(r.dwInstanceId, &nRow, &nGroove, &pTrack);
            // The cell may have been removed after the request was posted, so it is looked up by
            // id now; without a track or a cell the request is skipped.
            CPatternInstanceGroove* pCell = pTrack ? pTrack->FindGrooveInstance(static_cast<LONG>(r.dwInstanceId)) : nullptr;
            if (!pCell)
                continue;
            TriggerCell(pCell, nRow, nGroove, (r.lTime & kRemoteFlip) != 0, (r.lTime & kRemoteSelection) != 0,
                        (r.lTime & kRemoteKeepArrangement) != 0);
            ++nRun;
        }
        else if (r.lKind == kRemoteGroove)
        {
            ToggleGroove(static_cast<int>(r.dwInstanceId), (r.lTime & kRemoteKeepOthers) != 0, 0,
                         (r.lTime & kRemoteKeepArrangement) != 0, TRUE);
            ++nRun;
        }
    }
    return nRun;
}

// Gets the transport going for a trigger. An armed matrix asks for recording rather than plain
// playback; otherwise the transport is started unless it already plays.
void CGroovePane::EnsureTransportRunning()
{
    if (IsRecordArmed())
    {
        IMidiRecorder* pMidiRecorder = GetTransport()->GetMidiRecorder();
        if (pMidiRecorder && pMidiRecorder->IsRecording())
            return;
        // The recorder grants this once until its pass finishes, so several triggers in quick
        // succession post a single Record command.
        if (m_pRecorder && m_pRecorder->TakeRecordStartPost())
            PostToMainWindow(WM_COMMAND, kCmdRecord, 0);
        // While armed, plain playback is not started here, even if no command was posted.
        return;
    }
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pTransport->IsPlaying())
        pTransport->Play();
}

void CGroovePane::SetTrackMode(CTrack* pTrack, BOOL bKeepArrangement, BOOL bRefresh)
{
    if (!pTrack)
        return;
    // 1 plays the matrix alone and 2 the matrix with the arrangement; 0, which SetAllPlaySources
    // can set, is the arrangement alone.
    pTrack->SetPlaySource(bKeepArrangement ? 2 : 1);
    // Callers that walk many cells pass FALSE and post one update when they are done.
    if (bRefresh)
        PostViewUpdate();
}

// Handles a press on a cell. With bSelection alone it starts the selected cells and this one; with
// bFlip alone it toggles just the cells of this groove on the track. With neither, it starts the
// cell and stops the track's others, or in trigger mode 1 stops a cell that already has a request.
void CGroovePane::TriggerCell(CPatternInstanceGroove* pCell, int nRow, int nGroove, BOOL bFlip, BOOL bSelection,
                              BOOL bKeepArrangement)
{
    if (!pCell)
        return;
    if (bSelection && !bFlip)
    {
        TriggerSelectedCells(1);
        // This must follow the selection call, which asks every unselected cell to stop, possibly
        // including this one.
        pCell->Trigger(kStartRequest, 0);
        return;
    }
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CTrack* pTrack = nullptr;
    if (pDoc->GetTrackByIndex(nRow, &pTrack) == S_OK && pTrack)
    {
        const BOOL bPlayStop = GetTriggerMode() == 1;
        // The request as it was before this press, read in a walk of its own because the next walk
        // changes it and may reach other cells first. If it is not 0, the press is a stop and the
        // track's other cells are left alone. Outside trigger mode 1 it stays 0, so the others are
        // always asked to stop.
        DWORD dwEarlier = 0;
        if (bPlayStop && !bFlip && !bSelection)
        {
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                if (cell.GetSlot() == nGroove)
                    dwEarlier = cell.GetTriggerRequest();
            });
        }
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            // With both bSelection and bFlip set no cell is triggered; only the active instance
            // and the views are updated below.
            if (bSelection)
                return;
            const BOOL bThisGroove = cell.GetSlot() == nGroove;
            if (!bFlip)
            {
                if (bThisGroove)
                {
                    // Trigger mode 1 starts the cell only if it has no request; a second press
                    // goes to one of the two stops. Other modes start it again on every press.
                    if (!bPlayStop || cell.GetTriggerRequest() == 0)
                        cell.Trigger(kStartRequest, 0);
                    else if (pTrack->GetPlaySource() == 0)
                        cell.Stop(-1, GetAudioTransport()->GetCurrentTick());
                    else
                        cell.Trigger(0, 1);
                    // The track switches to the matrix only if the cell became active, so a press
                    // that stops it need not take the track from the arrangement.
                    if (cell.IsActive())
                        SetTrackMode(pTrack, bKeepArrangement, FALSE);
                }
                else if (dwEarlier == 0)
                {
                    // One cell plays per track.
                    cell.Trigger(0, 1);
                }
            }
            else if (bThisGroove)
            {
                // A flip touches no other cell, so several cells of one track may hold requests
                // afterwards.
                cell.Trigger(cell.GetTriggerRequest() == 0 ? kStartRequest : 0, 1);
                if (cell.IsActive())
                    SetTrackMode(pTrack, bKeepArrangement, FALSE);
            }
        });
    }
    pDoc->SetActivePatternInstanceNoUndo(static_cast<LONG>(pCell->GetInstanceId()));
    PostToMainWindow(kMsgUpdateViews, 0x50, 0);
}

// Starts or stops one groove across the unfrozen tracks. Starting also stops the cells of other
// grooves unless bKeepOthers is set; stopping leaves other grooves alone.
void CGroovePane::SetGrooveTrigger(int nGroove, BOOL bOn, BOOL bKeepOthers, int, BOOL bKeepArrangement,
                                   BOOL bStopAtGrid)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            const BOOL bThisGroove = cell.GetSlot() == nGroove;
            if (bOn)
            {
                if (bThisGroove)
                {
                    cell.Trigger(static_cast<DWORD>(bOn), 0);
                    // Only tracks with a cell in this groove change their play source.
                    SetTrackMode(pTrack, bKeepArrangement, FALSE);
                }
                else if (!bKeepOthers)
                {
                    // This also reaches tracks without a cell in the started groove, so what they
                    // were playing is asked to stop.
                    cell.Trigger(0, 1);
                }
            }
            else if (bThisGroove)
            {
                cell.Trigger(0, bStopAtGrid ? 1 : 0);
            }
        });
    });
    PostViewUpdate();
}

// Decides from the groove's present requests whether to start or stop it, then returns 1 if it was
// started and 0 otherwise.
int CGroovePane::ToggleGroove(int nGroove, BOOL bKeepOthers, int nExtra, BOOL bKeepArrangement, BOOL bStopAtGrid)
{
    const int nState = GetGrooveTriggerState(nGroove, nullptr);
    BOOL bOn;
    // In trigger mode 1 the groove starts only if none of its cells has a request. In other modes
    // it stops only when bKeepOthers is set and it has a request; without bKeepOthers each call
    // starts it again.
    if (GetTriggerMode() == 1)
        bOn = nState == 0;
    else
        bOn = (bKeepOthers && nState != 0) ? FALSE : TRUE;
    SetGrooveTrigger(nGroove, bOn, bKeepOthers, nExtra, bKeepArrangement, bStopAtGrid);
    // A groove without cells on unfrozen tracks takes no request, so turning it on still returns
    // 0.
    if (bOn && GetGrooveTriggerState(nGroove, nullptr) == 0)
        return 0;
    return bOn ? 1 : 0;
}

// Returns the first request other than 0 among the groove's cells, or 0 if there is none. Requests
// 1, 1 give 1 with *pbAgree 1; both 0, 1 and 1, 0 give 1 with *pbAgree 0. If no cell has a
// request, *pbAgree is not written, so callers must set it beforehand.
int CGroovePane::GetGrooveTriggerState(int nGroove, BOOL* pbAgree)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return 0;
    int r = 0;
    int n = 0;
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount; ++i)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || pTrack->IsFrozen())
            continue;
        // One cell speaks for each track, and tracks without a cell in the groove have no say.
        CPatternInstanceGroove* pCell = FirstCellInGroove(pTrack, nGroove);
        if (!pCell)
            continue;
        const int q = static_cast<int>(pCell->GetTriggerRequest());
        if (q == r)
        {
            ++n;
        }
        else if (r == 0)
        {
            r = q;
            if (pbAgree)
                *pbAgree = 1;
            // Earlier tracks were counted with request 0, so this one already disagrees with them.
            if (n > 0)
            {
                if (pbAgree)
                    *pbAgree = 0;
                return r;
            }
            ++n;
        }
        else
        {
            if (pbAgree)
                *pbAgree = 0;
            return r;
        }
    }
    return r;
}

// Makes the selection the only thing requested: selected cells get bOn as their request and all
// others on unfrozen tracks are asked to stop.
HRESULT CGroovePane::TriggerSelectedCells(BOOL bOn)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return E_FAIL;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            if (cell.IsSelected())
            {
                cell.Trigger(static_cast<DWORD>(bOn), 0);
                // Tracks with a selected cell play the matrix alone, without the arrangement.
                pTrack->SetPlaySource(1);
            }
            else
            {
                cell.Trigger(0, 1);
            }
        });
    });
    PostViewUpdate();
    return S_OK;
}

// Clears the request of every cell on the unfrozen tracks. No view update is posted from here.
void CGroovePane::ResetAllCells()
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { cell.Trigger(0, 0); });
    });
}

void CGroovePane::LocateCell(DWORD dwInstanceId, int* pnRow, int* pnGroove, CTrack** ppTrack)
{
    // The outputs are set to their "not found" values first, so every early return leaves them
    // defined. Each pointer may be null.
    if (pnRow)
        *pnRow = -1;
    if (pnGroove)
        *pnGroove = -1;
    if (ppTrack)
        *ppTrack = nullptr;
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CPatternInstanceGroove* pCell = nullptr;
    CTrack* pTrack = nullptr;
    if (pDoc->FindGrooveInstance(static_cast<LONG>(dwInstanceId), &pCell, &pTrack) != S_OK || !pCell || !pTrack)
        return;
    if (pnRow)
        *pnRow = pDoc->IndexOfTrack(pTrack->GetId());
    // Any negative slot is reported as -1, the same as no groove.
    if (pnGroove)
        *pnGroove = pCell->GetSlot() < 0 ? -1 : static_cast<int>(pCell->GetSlot());
    if (ppTrack)
        *ppTrack = pTrack;
}

// Finds a cell by row and groove, frozen tracks included. A missing document, index or track and a
// failed slot lookup all give null.
CPatternInstanceGroove* CGroovePane::GetCell(const int* pnRow, const int* pnGroove)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc || !pnRow || !pnGroove)
        return nullptr;
    CTrack* pTrack = nullptr;
    if (pDoc->GetTrackByIndex(*pnRow, &pTrack) != S_OK || !pTrack)
        return nullptr;
    CPatternInstanceGroove* pCell = nullptr;
    if (FAILED(pTrack->GetGrooveInstanceInSlotChecked(*pnGroove, &pCell)))
        return nullptr;
    return pCell;
}

// Sets every track, frozen ones too, unlike the walks that use ForEachUnfrozenTrack.
void CGroovePane::SetAllPlaySources(BOOL bUseMatrix, BOOL bAlsoArrangement)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const LONG lSource = !bUseMatrix ? 0 : (bAlsoArrangement ? 2 : 1);
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount; ++i)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(i, &pTrack) == S_OK && pTrack)
            pTrack->SetPlaySource(lSource);
    }
}

// Returns how many unfrozen tracks play from the matrix, alone or with the arrangement. Without a
// document *pbAllArrangement is left as it was.
int CGroovePane::GetPlaySourceState(BOOL* pbAllArrangement)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return 0;
    int nMatrix = 0;
    ForEachUnfrozenTrack(pDoc, [&](int, CTrack* pTrack) {
        if (pTrack->GetPlaySource() != 0)
            ++nMatrix;
    });
    if (pbAllArrangement)
        *pbAllArrangement = nMatrix == 0 ? 1 : 0;
    return nMatrix;
}

CTrack* CGroovePane::FindNextTrackWithCells(int nRow, BOOL bForward)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return nullptr;
    const int nCount = pDoc->GetTrackCount();
    if (nCount <= 0)
        return nullptr;
    // A row outside the tracks visits every track once, from the first forward or the last back.
    const BOOL bInside = nRow >= 0 && nRow < nCount;
    int nAt = bInside ? nRow : (bForward ? -1 : nCount);
    // From a row inside the tracks the start row itself is not visited, so null is returned if
    // only that track has cells.
    const int nVisits = bInside ? nCount - 1 : nCount;
    for (int i = 0; i < nVisits; ++i)
    {
        // Both directions wrap around. Adding nCount keeps the backward step from going negative:
        // with 4 tracks, row 0 leads to (0 - 1 + 4) % 4 = 3.
        nAt = bForward ? (nAt + 1) % nCount : (nAt - 1 + nCount) % nCount;
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(nAt, &pTrack) == S_OK && pTrack && pTrack->GetGroovePane() &&
            !pTrack->GetGroovePane()->empty())
            return pTrack;
    }
    return nullptr;
}

// Finds the next cell strictly to one side of the groove and wraps at the ends. A track whose only
// cell is in nGroove itself gets that cell back.
CPatternInstanceGroove* CGroovePane::FindCellInDirection(CTrack* pTrack, int nGroove, BOOL bRight)
{
    if (!pTrack)
        return nullptr;
    // Groove to cell; a later cell of the same groove replaces an earlier one.
    std::map<LONG, CPatternInstanceGroove*> cells;
    pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { cells[cell.GetSlot()] = &cell; });
    if (cells.empty())
        return nullptr;
    if (bRight)
    {
        // With cells in grooves 1, 4 and 6, going right from 4 finds 6, and from 6 it wraps to 1.
        auto it = cells.upper_bound(nGroove);
        return it != cells.end() ? it->second : cells.begin()->second;
    }
    // This is the first cell at or after nGroove, so the one before it lies strictly left. With
    // cells in 1, 4 and 6, 4 leads to 1, and 1 wraps to 6.
    auto it = cells.lower_bound(nGroove);
    if (it != cells.begin())
        return std::prev(it)->second;
    return cells.rbegin()->second;
}

CPatternInstanceGroove* CGroovePane::FindNearestCell(CTrack* pTrack, int nGroove)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pTrack || !pDoc)
        return nullptr;
    // A cell in the groove itself wins before any neighbour is looked for.
    if (CPatternInstanceGroove* pAt = pTrack->GetGrooveInstanceInSlot(nGroove))
        return pAt;
    CPatternInstanceGroove* pLeft = FindCellInDirection(pTrack, nGroove, FALSE);
    CPatternInstanceGroove* pRight = FindCellInDirection(pTrack, nGroove, TRUE);
    if (!pLeft || !pRight)
        return pLeft ? pLeft : pRight;
    // Both searches wrap, so a track with a single cell finds the same one from either side.
    if (pLeft->GetSlot() == pRight->GetSlot())
        return pLeft;
    // With cells in grooves 2 and 6, groove 4 is equally far from both and the left one is taken;
    // groove 5 takes the right one.
    return (nGroove - pLeft->GetSlot() <= pRight->GetSlot() - nGroove) ? pLeft : pRight;
}
