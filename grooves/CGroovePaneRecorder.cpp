/*
 * Turns cells played in the groove matrix into pattern instances on tracks, in two stages joined
 * by a queue. The render-side methods test the recording flag, use a table of open keys to report
 * a start once, and push records. Drain replays the records in order into m_recordings, while
 * m_openCells holds the index of each instance still running. BeginRecording empties this state
 * before it raises the flag; FinishRecording lowers the flag, drains once more and then adds the
 * instances through a command. Views read a separate copy, m_snapshot, which changes only while
 * its lock word is held.
 */
#include "CGroovePaneRecorder.h"

#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CoreShellHooks.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "ResStrings.h"
#include "WinMessages.h"

#include <algorithm>
#include <new>

namespace
{
    // The label of the command a pass files: "Vuvado Viroru Record" (GrooveMatrix.mvrc).
    constexpr UINT kIdsGrooveRecord = 321;
}

CGroovePaneRecorder::CGroovePaneRecorder() : m_openKeys(new std::atomic<ULONGLONG>[kOpenCapacity])
{
    // Before C++20 a plain new[] leaves atomics without a value, so each slot gets the free mark
    // here. Relaxed order is enough, since no other thread can know the object yet.
    for (size_t i = 0; i < kOpenCapacity; ++i)
        m_openKeys[i].store(0, std::memory_order_relaxed);
}

CGroovePaneRecorder::~CGroovePaneRecorder() = default;

// ---------------------------------------------------------------------------------------------
// The render side: records into the queue, open cells marked in the fixed table.

ULONGLONG CGroovePaneRecorder::OpenKey(short nTrackId, DWORD dwInstanceId)
{
    // Never 0 (the free mark): the track id is stored plus one.
    return (static_cast<ULONGLONG>(static_cast<WORD>(nTrackId) + 1u) << 32) | dwInstanceId;
}

// Returns TRUE only to the call that claims a slot for the key. FALSE means the cell is already
// marked or the table is full, and the caller records nothing in either case.
BOOL CGroovePaneRecorder::MarkOpen(ULONGLONG ullKey)
{
    // The whole table is searched before a slot is claimed. With the key in slot 5 and slot 2 just
    // freed, a single combined pass would claim slot 2 and mark the same cell twice.
    for (size_t i = 0; i < kOpenCapacity; ++i)
    {
        if (m_openKeys[i].load(std::memory_order_acquire) == ullKey)
            return FALSE;
    }
    for (size_t i = 0; i < kOpenCapacity; ++i)
    {
        // A failed exchange overwrites the expected value with what it found, so it must be reset
        // to 0 for every slot.
        ULONGLONG ullFree = 0;
        if (m_openKeys[i].compare_exchange_strong(ullFree, ullKey, std::memory_order_acq_rel))
            return TRUE;
    }
    return FALSE;   // more open cells than the table holds: the later ones are not recorded
}

// The exchange frees a slot only if it still holds this key, so another cell's mark is never
// wiped. A key that is not in the table is ignored.
void CGroovePaneRecorder::UnmarkOpen(ULONGLONG ullKey)
{
    for (size_t i = 0; i < kOpenCapacity; ++i)
    {
        ULONGLONG ullExpected = ullKey;
        if (m_openKeys[i].compare_exchange_strong(ullExpected, 0, std::memory_order_acq_rel))
            return;
    }
}

void CGroovePaneRecorder::ClearOpenMarks()
{
    for (size_t i = 0; i < kOpenCapacity; ++i)
        m_openKeys[i].store(0, std::memory_order_relaxed);
}

void CGroovePaneRecorder::ProcessTriggers(short nTrackId, CGroovePaneList* pCells)
{
    if (!IsRecording() || !pCells)
        return;
    IAudioTransport* pTransport = GetAudioTransport();
    const BOOL bLoop = pTransport->IsLoopOn(FALSE);
    // -1 in both loop fields means that the transport was not looping; CloseRecorded tests for it
    // before it limits an end.
    const LONG lLoopStart = bLoop ? pTransport->GetLoopStart(FALSE) : -1;
    const LONG lLoopEnd = bLoop ? pTransport->GetLoopEnd(FALSE) : -1;
    for (size_t i = 0; i < pCells->size(); ++i)
    {
        const CPatternInstanceGroove& cell = (*pCells)[i];
        if (cell.GetTriggerRequest() == 0 || cell.GetPlayState() != CPatternInstanceGroove::STATE_PLAYING)
            continue;
        // This runs again for as long as the cell plays, so the mark is what limits it to one open
        // record until CloseEntry frees the key.
        if (!MarkOpen(OpenKey(nTrackId, cell.GetInstanceId())))
            continue;
        m_queue.Push(EventRecord{kOpen, nTrackId, cell.GetInstanceId(), cell.GetStart(), lLoopStart, lLoopEnd});
    }
}

void CGroovePaneRecorder::RecordTrigger(DWORD dwInstanceId, LONG lStart)
{
    if (!IsRecording())
        return;
    IAudioTransport* pTransport = GetAudioTransport();
    const BOOL bLoop = pTransport->IsLoopOn(FALSE);
    // Only the instance id is known here, so the track goes in as -1 and Drain looks it up. The
    // open mark stays set, which keeps ProcessTriggers from reporting the restarted cell as a new
    // one.
    m_queue.Push(EventRecord{kRestart, -1, dwInstanceId, lStart, bLoop ? pTransport->GetLoopStart(FALSE) : -1,
                     bLoop ? pTransport->GetLoopEnd(FALSE) : -1});
}

void CGroovePaneRecorder::CloseEntry(short nTrackId, DWORD dwInstanceId, LONG lEnd)
{
    if (!IsRecording())
        return;
    // Freeing the key lets the same cell be reported again if it is started later in the pass.
    UnmarkOpen(OpenKey(nTrackId, dwInstanceId));
    m_queue.Push(EventRecord{kClose, nTrackId, dwInstanceId, lEnd, -1, -1});
}

// ---------------------------------------------------------------------------------------------
// The UI side.

LONG CGroovePaneRecorder::Drain()
{
    CMidiDoc* pDoc = CMidiDoc::GetOpenDocument();
    EventRecord r{};
    while (m_queue.Pop(&r))
    {
        switch (r.lKind)
        {
        case kOpen:
        {
            auto open = m_openCells.find(r.nTrackId);
            // A cell that already has an open instance keeps it; a second one would overwrite its
            // index and leave the first without an end.
            if (open != m_openCells.end() && open->second.count(r.dwInstanceId))
                break;
            // Both map entries must exist before RecordStart, which looks them up with find and
            // records nothing for a track that has none.
            m_openCells[r.nTrackId];
            m_recordings[r.nTrackId];
            RecordStart(r.nTrackId, r.dwInstanceId, r.lTime, r.lLoopStart, r.lLoopEnd);
            break;
        }
        case kRestart:
        {
            CPatternInstanceGroove* pCell = nullptr;
            CTrack* pTrack = nullptr;
            if (!pDoc || pDoc->FindGrooveInstance(static_cast<LONG>(r.dwInstanceId), &pCell, &pTrack) != S_OK || !pTrack)
                break;
            // The old instance ends and the new one starts at the same tick, so the two meet
            // without a gap. The close comes first because RecordStart replaces the cell's entry
            // in m_openCells.
            CloseRecorded(pTrack->GetId(), r.dwInstanceId, r.lTime);
            RecordStart(pTrack->GetId(), r.dwInstanceId, r.lTime, r.lLoopStart, r.lLoopEnd);
            break;
        }
        case kClose:
            CloseRecorded(r.nTrackId, r.dwInstanceId, r.lTime);
            break;
        default:
            break;
        }
    }
    // Also catches up on a refresh that an earlier call had to skip because a view held the
    // snapshot.
    if (m_bStale)
        RefreshSnapshot();
    return m_queue.TakeDropped();
}

// Appends an open-ended instance made from the cell and remembers its index. If the track has no
// entry, no document is open or the cell is gone, nothing is added.
void CGroovePaneRecorder::RecordStart(short nTrackId, DWORD dwInstanceId, LONG lStart, LONG lLoopStart, LONG lLoopEnd)
{
    auto recordings = m_recordings.find(nTrackId);
    CMidiDoc* pDoc = CMidiDoc::GetOpenDocument();
    CPatternInstanceGroove* pCell = nullptr;
    CTrack* pTrack = nullptr;
    if (recordings != m_recordings.end() && pDoc &&
        pDoc->FindGrooveInstance(static_cast<LONG>(dwInstanceId), &pCell, &pTrack) == S_OK && pCell)
    {
        CPatternInstance instance = CPatternInstance::ConstructFromBase(*pCell);
        instance.SetOffset(0);
        const LONG lPassStart = GetPassStart();
        // The end goes to its maximum before the start is moved, so the new start cannot lie past
        // the old end. It is set again afterwards so that the instance is surely open, whatever
        // SetStart did to it.
        instance.SetEnd(kOpenEnd);
        // A cell already playing when the pass began is cut to the pass: started at 480 in a pass
        // from 960, it is recorded from 960.
        instance.SetStart(lStart < lPassStart ? lPassStart : lStart);
        instance.SetEnd(kOpenEnd);
        // An index is kept rather than a pointer, because push_back may move the vector's
        // elements. Indexes stay valid since instances are never erased singly, only listed in
        // m_dropped.
        const size_t nIndex = recordings->second.size();
        recordings->second.push_back(instance);
        auto open = m_openCells.find(nTrackId);
        if (open != m_openCells.end())
            open->second[dwInstanceId] = OpenCell{nIndex, lLoopStart, lLoopEnd};
        m_bStale = TRUE;
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(WM_APP + 7, 1, 0);
    }
    if (m_bStale)
        RefreshSnapshot();
}

void CGroovePaneRecorder::CloseRecorded(short nTrackId, DWORD dwInstanceId, LONG lEnd)
{
    auto open = m_openCells.find(nTrackId);
    if (open == m_openCells.end())
        return;
    auto cell = open->second.find(dwInstanceId);
    if (cell == open->second.end())
    {
        m_bStale = TRUE;
        return;
    }
    std::vector<CPatternInstance>& instances = m_recordings[nTrackId];
    if (cell->second.nIndex < instances.size())
    {
        CPatternInstance& instance = instances[cell->second.nIndex];
        // The loop is the one stored when the cell started. With a loop end of 3840, a cell
        // started at 1920 and stopped at 4000 ends at 3840; one started at 3840 keeps its own end.
        LONG lNewEnd = lEnd;
        // A cell that started while the transport looped ends at the loop end at the latest.
        if (cell->second.lLoopStart != -1 && cell->second.lLoopEnd != -1 && lEnd > cell->second.lLoopEnd &&
            cell->second.lLoopEnd > instance.GetStart())
            lNewEnd = cell->second.lLoopEnd;
        // An end at or before the start leaves nothing to keep: the instance is dropped at the end.
        if (FAILED(instance.SetEnd(lNewEnd)))
            m_dropped.emplace_back(nTrackId, cell->second.nIndex);
    }
    // The erase comes last because the code above still reads the index and the loop through this
    // iterator.
    open->second.erase(cell);
    m_bStale = TRUE;
}

// A single exchange from 1 to 0 that never spins. A caller that gets 1 must do without the
// snapshot and must not call SetGrooveRecorderFlag, which would free someone else's hold.
int CGroovePaneRecorder::TestAndClearGrooveRecorderFlag()
{
    LONG lFree = 1;
    return m_lSnapshotLock.compare_exchange_strong(lFree, 0, std::memory_order_acquire) ? 0 : 1;
}

void CGroovePaneRecorder::RefreshSnapshot()
{
    // m_bStale stays TRUE here, so the next Drain tries again.
    if (TestAndClearGrooveRecorderFlag() != 0)
        return;
    ClearGrooveRecorderFlag();
    m_snapshot = m_recordings;
    m_bStale = FALSE;
    // The release store follows the copy, so whoever takes the word next sees the finished map.
    SetGrooveRecorderFlag();
}

// The pointer leads into m_snapshot and is good only until the word is given back, as the next
// refresh replaces the map's contents.
const std::vector<CPatternInstance>* CGroovePaneRecorder::FindEntry(short nTrackId) const
{
    auto it = m_snapshot.find(nTrackId);
    return it == m_snapshot.end() || it->second.empty() ? nullptr : &it->second;
}

std::vector<short> CGroovePaneRecorder::GetPendingEntries() const
{
    std::vector<short> ids;
    for (const auto& [nTrackId, instances] : m_snapshot)
    {
        // One open instance is enough to list the track, and the break keeps its id from appearing
        // twice. The search runs from the newest instance back.
        for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        {
            if (it->GetEnd() == kOpenEnd)
            {
                ids.push_back(nTrackId);
                break;
            }
        }
    }
    return ids;
}

void CGroovePaneRecorder::ClearRecordings()
{
    m_recordings.clear();
    m_openCells.clear();
    m_dropped.clear();
    if (TestAndClearGrooveRecorderFlag() == 0)
    {
        ClearGrooveRecorderFlag();
        m_snapshot.clear();
        SetGrooveRecorderFlag();
    }
    m_bStale = FALSE;
}

HRESULT CGroovePaneRecorder::BeginRecording()
{
    // A pass begins empty: what an earlier pass left (one whose command could not be opened)
    // and any record still queued go.
    EventRecord r{};
    while (m_queue.Pop(&r))
    {
    }
    // Taking the count resets it, so losses from before this pass are not reported by its first
    // Drain.
    m_queue.TakeDropped();
    ClearOpenMarks();
    ClearRecordings();
    m_lPassStart.store(GetAudioTransport()->GetPlayPosition(FALSE), std::memory_order_relaxed);
    // Raised last and with release order: a render thread that sees TRUE also sees the cleared
    // table and the new pass start.
    m_bRecording.store(TRUE, std::memory_order_release);
    return S_OK;
}

HRESULT CGroovePaneRecorder::StopAtCurrentTime()
{
    FinishRecording(GetAudioTransport()->GetPlayPosition(FALSE), nullptr);
    return S_OK;
}

HRESULT CGroovePaneRecorder::FinishRecording(LONG lEndTick, CCommand* pCommand)
{
    if (!IsRecording())
        return S_FALSE;
    // The flag falls before the last Drain, so that the render side stops adding records and those
    // already queued still count.
    m_bRecording.store(FALSE, std::memory_order_release);
    // Lets the next trigger on an armed matrix ask for the Record command again.
    m_bRecordStartPosted.store(FALSE);
    Drain();
    ClearOpenMarks();

    CMidiDoc* pDoc = CMidiDoc::GetOpenDocument();
    if (!pDoc)
    {
        ClearRecordings();
        return S_OK;
    }
    CMvCommand* pOwn = nullptr;
    CCommand* pTarget = pCommand;
    if (!pTarget)
    {
        HRESULT hrOpen = CMvCommand::Open(&pOwn, pDoc, CString(LoadResString(kIdsGrooveRecord)), 0x101, 1, 1);
        if (SUCCEEDED(hrOpen) && pOwn)
            pTarget = pOwn;
        else
        {
            // Another command is open: only the MIDI recorder's recording takes the instances.
            CTransport* pTransport = GetTransport();
            IMidiRecorder* pMidiRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
            pTarget = pMidiRecorder ? pMidiRecorder->GetRecordingCommand() : nullptr;
        }
        if (!pTarget)
            return S_FALSE;   // the recordings stay for the next pass that finishes
    }

    // Instances whose cell stopped where it started are not added.
    auto IsDropped = [this](short nTrackId, size_t nIndex) {
        for (const auto& d : m_dropped)
        {
            if (d.first == nTrackId && d.second == nIndex)
                return true;
        }
        return false;
    };
    IAudioTransport* pTransport = GetAudioTransport();
    // This is the loop as it stands at the end of the pass, not the one stored with each cell.
    const BOOL bLoop = pTransport->IsLoopOn(FALSE);
    const LONG lLoopStart = pTransport->GetLoopStart(FALSE);
    const LONG lLoopEnd = pTransport->GetLoopEnd(FALSE);
    HRESULT hr = S_OK;
    for (auto& [nTrackId, instances] : m_recordings)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrack(nTrackId, &pTrack) != S_OK || !pTrack)
            continue;
        if (bLoop && lLoopStart <= lEndTick && lEndTick <= lLoopEnd)
        {
            // A loop pass keeps, per pattern, the take of the last lap.
            std::vector<short> seen;
            // Walks from the newest take to the oldest; the test comes before the decrement, so
            // the unsigned index never wraps inside the body. With patterns 5, 7, 5 at indexes 0
            // to 2, it adds 2 and 1 and skips 0.
            for (size_t i = instances.size(); i-- > 0 && SUCCEEDED(hr);)
            {
                CPatternInstance& instance = instances[i];
                const short nPattern = instance.GetPatternId();
                if (std::find(seen.begin(), seen.end(), nPattern) != seen.end())
                    continue;
                seen.push_back(nPattern);
                if (IsDropped(nTrackId, i))
                    continue;
                // A cell still playing has the end kOpenEnd, so it is extended to the loop end
                // here, even if the pass stopped earlier in the lap.
                if (instance.GetEnd() > lLoopEnd && instance.GetStart() < lLoopEnd)
                    instance.SetEnd(lLoopEnd);
                hr = pTrack->AddPatternInstance(instance, FALSE, pTarget);
            }
        }
        else
        {
            for (size_t i = 0; i < instances.size() && SUCCEEDED(hr); ++i)
            {
                CPatternInstance& instance = instances[i];
                if (IsDropped(nTrackId, i))
                    continue;
                // For a pass ending at 1920, an instance open since 960 ends at 1920, and one that
                // ended at 1440 is left alone.
                if (instance.GetEnd() == kOpenEnd || instance.GetEnd() > lEndTick)
                {
                    if (FAILED(instance.SetEnd(lEndTick)))
                        continue;   // began at or after the end of the pass
                }
                hr = pTrack->AddPatternInstance(instance, FALSE, pTarget);
            }
        }
        if (FAILED(hr))
        {
            hr = E_FAIL;
            break;
        }
    }
    ClearRecordings();
    // A command that was passed in or belongs to the MIDI recorder is left open for its owner to
    // finish. Only the recorder's own command is ended below, by cancelling or by FinishOwn.
    if (!pOwn)
        return hr;
    if (FAILED(hr))
    {
        pOwn->CancelAndDelete();
        return E_FAIL;
    }
    return CMvCommand::FinishOwn(pOwn, S_OK);
}
