#pragma once

#include "CFixedRecordQueue.h"
#include "CPatternInstance.h"
#include "IGroovePaneRecorder.h"
#include "Win32.h"

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CCommand;
class CGroovePaneList;
class CMidiDoc;

// CGroovePaneRecorder: records a groove-matrix performance into the arrangement. While a pass
// runs, every cell that plays on a track becomes a pattern instance on that track's timeline,
// from where the cell started to where it stopped; ending the pass adds them in one undoable
// command ("Vuvado Viroru Record"), or to the MIDI recorder's open recording command.
// The render side (ProcessTriggers, RecordTrigger, CloseEntry: the cells' advance and stop)
// never allocates or waits: it pushes event records into a fixed-capacity lock-free queue and
// marks the cells it has seen open in a fixed table of atomic keys. The UI side (Drain, called
// by the cell grid's timer, and first thing by FinishRecording) turns the records into the
// recordings, the open cells and the arrangement views' snapshot.
// Ownership: owned by the groove-matrix model and made with it (CGroovePane::GetRecorder).
// Threads: ProcessTriggers, RecordTrigger, CloseEntry [audio] (CloseEntry [any]); the rest [ui].
// Locks: the snapshot word (1 free, 0 held), only ever tried, guards the snapshot for the
// arrangement views; everything else is the UI thread's own.
class CGroovePaneRecorder : public IGroovePaneRecorder
{
public:
    static constexpr size_t kQueueCapacity = 4096;   // a power of two
    static constexpr size_t kOpenCapacity = 256;
    static constexpr LONG kOpenEnd = 0x7FFFFFFF;

    CGroovePaneRecorder();
    virtual ~CGroovePaneRecorder();
    CGroovePaneRecorder(const CGroovePaneRecorder&) = delete;
    CGroovePaneRecorder& operator=(const CGroovePaneRecorder&) = delete;

    // [ui] never blocks. A pass runs from the transport's play position now, and begins empty.
    // S_OK.
    HRESULT BeginRecording() override;
    // [ui] may block. Ends the pass at the transport's play position. S_OK.
    HRESULT StopAtCurrentTime();
    // [ui] may block. Ends the pass at lEndTick: 1 when no pass runs; otherwise the collected
    // instances join pCommand (borrowed, may be null: then the recorder's own command, or the
    // open command of the MIDI recorder), and S_OK or E_FAIL; 0 without an open document.
    HRESULT FinishRecording(LONG lEndTick, CCommand* pCommand) override;
    // [ui][midi-in] never blocks. TRUE the first time a trigger on the armed matrix asks for
    // Record since the last pass finished: the caller posts the Record command then.
    BOOL TakeRecordStartPost() { return m_bRecordStartPosted.exchange(TRUE) ? FALSE : TRUE; }

    // [audio] never blocks, never allocates. Before a track's cells advance: each cell that plays
    // and is not yet open in this pass is recorded from its start (the pass start at the latest).
    void ProcessTriggers(short nTrackId, CGroovePaneList* pCells);
    // [audio] never blocks. A cell's delayed restart came at lStart: its instance ends there and
    // a new one begins.
    void RecordTrigger(DWORD dwInstanceId, LONG lStart);
    // [any] never blocks. A cell stopped at lEnd: its open instance ends there.
    void CloseEntry(short nTrackId, DWORD dwInstanceId, LONG lEnd);

    // [ui] Turns the queued records into recordings. The number of records dropped because the
    // queue was full since the last call.
    LONG Drain();

    // [ui] never blocks. Tries the snapshot word: 0 when taken, 1 when it was held.
    int TestAndClearGrooveRecorderFlag();
    void ClearGrooveRecorderFlag() { m_lSnapshotLock.exchange(0); }
    void SetGrooveRecorderFlag() { m_lSnapshotLock.exchange(1, std::memory_order_release); }
    // [ui] With the snapshot word held: the track's instances so far (borrowed), null for none;
    // the tracks with an open instance.
    const std::vector<CPatternInstance>* FindEntry(short nTrackId) const;
    std::vector<short> GetPendingEntries() const;

    // [any] never blocks. A pass runs.
    BOOL IsRecording() const override { return m_bRecording.load(std::memory_order_acquire); }
    // [any] never blocks. The tick at which the current (or last) pass began; -1 before any.
    LONG GetPassStart() const { return m_lPassStart.load(std::memory_order_relaxed); }

private:
    enum ERecordKind : LONG
    {
        kOpen = 0,
        kClose = 1,
        kRestart = 2,
    };
    struct EventRecord
    {
        LONG lKind;
        short nTrackId;
        DWORD dwInstanceId;
        LONG lTime;
        LONG lLoopStart;
        LONG lLoopEnd;
    };
    struct OpenCell
    {
        size_t nIndex;
        LONG lLoopStart;
        LONG lLoopEnd;
    };

    static ULONGLONG OpenKey(short nTrackId, DWORD dwInstanceId);
    BOOL MarkOpen(ULONGLONG ullKey);
    void UnmarkOpen(ULONGLONG ullKey);
    void ClearOpenMarks();

    // [ui] The recordings' side.
    void RecordStart(short nTrackId, DWORD dwInstanceId, LONG lStart, LONG lLoopStart, LONG lLoopEnd);
    void CloseRecorded(short nTrackId, DWORD dwInstanceId, LONG lEnd);
    void RefreshSnapshot();
    void ClearRecordings();

    std::atomic<LONG> m_lSnapshotLock{1};
    std::atomic<LONG> m_lPassStart{-1};
    std::atomic<BOOL> m_bRecording{FALSE};
    std::atomic<BOOL> m_bRecordStartPosted{FALSE};

    CFixedRecordQueue<EventRecord, kQueueCapacity> m_queue;  // pushed [any], taken [ui]
    std::unique_ptr<std::atomic<ULONGLONG>[]> m_openKeys;   // 0 free; cells open in this pass

    // ui only
    std::map<short, std::vector<CPatternInstance>> m_recordings;
    std::map<short, std::map<DWORD, OpenCell>> m_openCells;
    std::map<short, std::vector<CPatternInstance>> m_snapshot;   // guarded by m_lSnapshotLock
    std::vector<std::pair<short, size_t>> m_dropped;             // instances ended at their start
    BOOL m_bStale = FALSE;
};
