#pragma once

// CVUMeterServer: measures one audio stream for level meters. The render thread hands it every
// buffer; it cuts the stream into meter frames of a fixed duration, scans each frame's per-channel
// peak and sum of squares and keeps the frames, stamped with their stream time, in a ring until
// the reference clock reaches them. Views read through CVUMeterClient objects made here.
// Ownership: COM-counted (aggregatable); each client holds a reference on its server, the server
// keeps raw pointers to its clients. The clock is counted.
// Threads: AddSample, MeterBuffer [audio] never block on the frame lock; setup calls [ui]
// [engine]; LookupFrame [ui] through a client, with the frame lock taken by a try-lock.
// Locks, outermost first: m_csServer (everything else), m_frameLock (ring rebuilds and lookups),
// m_csReader (history reads against starting, stopping and rewinding the recorder), m_clockLock (the clock), m_csClients (the client set), m_recorderLock (the history's current
// and pending buffers). The render thread tries m_frameLock only; the ring's indices are atomic
// between the writer and the reader. The schedule thread calls OnScheduleTimer with its own lock
// held and takes m_recorderLock: nothing removes or re-arms the recorder's timer while holding
// m_recorderLock.
//
// The level-history recorder (CVUMeterServer_History.cpp): while a capture is open, every
// committed frame (or every decimation-th) appends one record of one float per channel, the
// frame's linear peak, to a temporary file of raw floats. The file is written in whole buffers
// of pagesPerBuffer pages, unbuffered and write-through, from two page-aligned fill buffers: a
// full buffer is written on the schedule thread after a random delay when a capture timer
// exists, otherwise at once on the render thread. Records are read back by number from the
// buffer being filled or from the file.
// Every render-path rule of the engine applies to AddSample and MeterBuffer (engine/README.md).

#include "CCritSecPtr.h"
#include "CMediaType.h"
#include "CUnknown.h"
#include "CVUMeterFrame.h"
#include "FileApi.h"
#include "IScheduleClient.h"
#include "IVUMeterHistory.h"
#include "QlCircBuf.h"
#include "StrmIf.h"

#include <atomic>
#include <string>
#include <vector>

class CVUMeterClient;
struct IVUMeter;

class CVUMeterServer : public CUnknown, public IVUMeterHistory, public IScheduleClient
{
public:
    // [ui] may block. With TIME_FORMAT_SAMPLE the frame length is lengthLow frames; with
    // TIME_FORMAT_MEDIA_TIME the frame period is lengthHigh:lengthLow in 100-ns units. The clock is
    // stored without a reference (owners pass null and call SetClock). Starts the schedule thread.
    CVUMeterServer(DWORD lengthLow, DWORD lengthHigh, const GUID* timeFormat, IReferenceClock* clock, LPUNKNOWN outer);
    ~CVUMeterServer() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // [ui] may block. A new client (AddRef'd, caller releases).
    HRESULT CreateClient(IVUMeter** ppOut);
    // [ui] may block. Called by a client going away.
    HRESULT RemoveClient(CVUMeterClient* client);
    // [any] may block. mode = the OR of the clients' modes.
    HRESULT UpdateMode();
    // [engine] may block. The metered media type (WAVEFORMATEX); E_INVALIDARG for a rate or
    // frame length of 0.
    HRESULT SetFormat(const AM_MEDIA_TYPE* pmt);
    // [engine] may block. Replaces the clock (counted; may be null).
    HRESULT SetClock(IReferenceClock* clock);
    // [engine] may block; [audio] never blocks while the value does not change. Whether the
    // stream runs.
    HRESULT SetActive(BOOL active);
    // [audio] never blocks on the frame lock. Meters one sample (a pending zero fill meters silence).
    HRESULT AddSample(IMediaSample* pSample);
    // [audio] never blocks on the frame lock. frames of interleaved audio in the server's format
    // starting at stream time start; null data meters silence.
    HRESULT MeterBuffer(const void* data, LONG frames, LONGLONG start);
    // [audio] never blocks. A sample of an owner that hands over its whole stream (a track):
    // nothing (S_FALSE) until the server has a history and a clock; a discontinuity resets the
    // server first (RequestReset), then the sample is metered (AddSample).
    HRESULT AddPlayedSample(IMediaSample* pSample);
    // [any] never blocks. Asks for a Reset done by the render thread: before it meters its next
    // buffer it resets the server once the frame lock and the client list are free at once,
    // and meters nothing while it could not.
    void RequestReset() { m_resetRequested.store(TRUE, std::memory_order_release); }
    BOOL IsResetPending() const { return m_resetRequested.load(std::memory_order_acquire); }
    // [any] may block. Drops every frame and starts over; clients' levels reset.
    HRESULT Reset();
    // [ui] may block. ResetMaxLevels on every client.
    HRESULT ResetClientMaxLevels();
    // [any] never blocks. Asks for ResetMaxLevels on every client: the render thread does it
    // before it hands the clients their next frame (a client list held by the UI delays it to
    // a later frame); ResetClientMaxLevels does it at once.
    void RequestClientMaxLevelsReset() { m_maxResetRequested.store(TRUE, std::memory_order_release); }
    BOOL IsClientMaxLevelsResetPending() const { return m_maxResetRequested.load(std::memory_order_acquire); }

    // For the clients. LookupFrame runs with the frame lock held by the caller's try-lock.
    HRESULT LookupFrame(LONGLONG* pTime, int count, CVUMeterLevel* pOut);
    HRESULT ToDecibels(CVUMeterClient* client, CVUMeterLevel* r, BOOL useCount);
    BOOL LevelsEqual(const CVUMeterLevel& a, const CVUMeterLevel& b, float tolerance) const;
    BOOL IsNearFullScale(const CVUMeterLevel& r) const;
    // [any] never blocks: some client reads the meter, or the recorder captures it, with a
    // format and a clock to meter by. Without a reader it answers from two atomics, inline: the
    // streaming threads ask it for every buffer of every metered hop.
    BOOL IsInUse() const
    {
        if (m_clientCount.load(std::memory_order_relaxed) == 0 && !m_recording.load(std::memory_order_relaxed))
            return FALSE;
        return IsFormatValid() && m_pClock != nullptr && (m_clientCount.load() > 0 || IsCapturing());
    }
    CCritSecPtr& GetFrameLock() { return m_frameLock; }
    LONGLONG GetFramePeriod() const { return m_framePeriod; }
    LONG GetFrameLength() const { return m_frameLength; }
    int GetMode() const { return m_mode.load(); }
    const CMediaType& GetMediaType() const { return m_format; }

    // Test and diagnostic views of the state.
    LONGLONG GetFramesLeft() const { return m_framesLeft; }
    LONGLONG GetCommitted() const { return m_committed; }
    BOOL IsActive() const { return m_active; }
    int GetRingCapacity() const { return m_ring.Capacity(); }
    int GetRingReserve() const { return m_ring.Reserve(); }
    int GetRingCount() const { return m_ring.Count(); }
    int GetRingHead() const { return m_ring.Head(); }
    const CVUMeterFrame& GetRingFrame(int index) { return m_ring.Slot(index); }
    const CVUMeterFrame& GetCurrentFrame() const { return m_current; }
    const CVUMeterFrame& GetLastFrame() const { return m_last; }

    // IVUMeterHistory. [ui] may block; starting, stopping and rewinding also take m_csServer.
    HRESULT StartRecording(int pages, int decimation, const WCHAR* directory) override;
    HRESULT StopRecording() override;
    HRESULT RewindRecording() override;
    HRESULT IsRecording() override;
    HRESULT GetChannelCount(int* pCount) override;
    HRESULT GetRecordDuration(LONGLONG* pDuration) override;
    HRESULT GetRecordCount(LONGLONG* pCount) override;
    HRESULT GetPagesPerBuffer(int* pPages) override;
    HRESULT BeginCapture(LONGLONG start, LONGLONG* pWritten) override;
    HRESULT EndCapture(LONGLONG* pWritten) override;
    HRESULT ReadRecords(LONGLONG first, int count, float* pDestination, int* pRead) override;

    // IScheduleClient: the recorder's deferred write timer. [timer] with the schedule lock held.
    void OnScheduleTimer(int timerId) override;

    // Test and diagnostic views of the recorder.
    LONG GetHistoryBufferBytes() const { return m_bufferBytes; }
    LONG GetHistoryRecordsPerBuffer() const { return m_recordsPerBuffer; }
    BOOL HasPendingHistoryBuffer() const { return m_pending.load() != nullptr; }
    int GetHistoryTimerId() const { return m_timerId.load(); }
    const WCHAR* GetHistoryFileName() const { return m_fileName.c_str(); }

private:
    BOOL IsFormatValid() const { return m_format.IsValid() && m_rate > 0 && m_frameLength > 0; }
    void FreeHistory();
    // [ui] may block; the caller holds m_csServer. The frames' history for a first reader (a
    // client or a capture), made under the frame lock when the format is set and none exists.
    HRESULT EnsureHistory();
    // The recorder (CVUMeterServer_History.cpp).
    BOOL IsCapturing() const { return m_recording.load() && m_captureUsers > 0; }
    void CaptureFrame(const CVUMeterFrame& frame);
    HRESULT RecordFrame(const CVUMeterLevel* levels);
    HRESULT AppendRecord();
    HRESULT WriteHistoryBuffer(const BYTE* buffer, LONGLONG first);
    HRESULT WritePendingHistory();
    HRESULT ReadHistoryBuffer(LONGLONG index);
    void RemoveCaptureTimer();
    void CloseHistoryFile();
    void FreeHistoryBuffers();
    HRESULT AllocateHistory();
    HRESULT MeterSilence(LONGLONG frames);
    // Reset's work; the caller holds m_csServer, m_frameLock and m_csClients.
    HRESULT ResetLocked();
    // [audio] never blocks (m_csServer held): a requested reset when the locks are free at once;
    // FALSE when it is still owed.
    BOOL TryRequestedReset();
    HRESULT MeterSampleList(IMediaSample** samples, int n);
    HRESULT CommitFrame(const CVUMeterFrame& frame);
    void CompleteFrame();
    void ScanChunk(const BYTE* data, UINT channels, UINT frames, CVUMeterLevel* levels) const;
    static BOOL IsSilentSample(IMediaSample* pSample);

    CCritSecPtr m_frameLock;
    CCritSecPtr m_clockLock;
    CRITICAL_SECTION m_csServer;
    CRITICAL_SECTION m_csClients;
    std::vector<CVUMeterClient*> m_clients; // guarded by m_csClients; not counted
    std::atomic<int> m_clientCount{0};      // its size, read without the lock
    CMediaType m_format;                    // guarded by m_csServer
    std::atomic<int> m_mode{0};
    std::atomic<BOOL> m_maxResetRequested{FALSE};  // RequestClientMaxLevelsReset, not yet done
    std::atomic<BOOL> m_resetRequested{FALSE};     // RequestReset, not yet done
    LONG m_frameLength = 0;
    BOOL m_timeIsMedia = FALSE;
    LONGLONG m_framePeriod = 0;
    IReferenceClock* m_pClock = nullptr;    // counted once SetClock ran; guarded by m_clockLock
    BOOL m_clockCounted = FALSE;
    QlCircBuf<CVUMeterFrame> m_ring;
    LONGLONG m_firstStart = -1;
    LONGLONG m_totalFrames = 0;
    LONGLONG m_framesLeft = 0;
    std::atomic<BOOL> m_active{FALSE};   // written under m_csServer; read without it
    LONGLONG m_committed = 0;
    std::vector<IMediaSample*> m_listScratch;
    int m_channels = 0;
    int m_rate = 0;
    int m_bytesPerFrame = 0;
    BOOL m_pcm = FALSE;
    CVUMeterFrame m_current;                // audio thread
    CVUMeterFrame m_last;                   // guarded by m_frameLock
    // The level records of every frame above: the ring's slots in slot order, then m_current's,
    // then m_last's (AllocateHistory).
    std::vector<CVUMeterLevel> m_levelStore;
    // The level-history recorder.
    CCritSecPtr m_recorderLock;
    CRITICAL_SECTION m_csReader;
    int m_pagesPerBuffer = 4;
    int m_decimation = 1;
    std::vector<float> m_accumulator;             // render thread (and start, stop, rewind)
    HANDLE m_hRead = INVALID_HANDLE_VALUE;
    HANDLE m_hWrite = INVALID_HANDLE_VALUE;
    OVERLAPPED* m_pReadOverlapped = nullptr;      // with its manual-reset event, NT only
    OVERLAPPED* m_pWriteOverlapped = nullptr;
    std::u16string m_fileName;                    // empty while no history file exists
    std::atomic<BOOL> m_recording{FALSE};         // changed under m_recorderLock
    LONG m_bufferBytes = 0;
    LONG m_recordsPerBuffer = 0;
    LONG m_recordBytes = 0;
    BYTE* m_fill = nullptr;                       // the buffer being filled; swapped under m_recorderLock
    BYTE* m_bufferA = nullptr;
    BYTE* m_bufferB = nullptr;
    std::atomic<BYTE*> m_pending{nullptr};        // set and cleared under m_recorderLock
    BYTE* m_readCache = nullptr;                  // readers, under m_csReader
    LONG m_usedBytes = 0;
    LONGLONG m_currentFirst = 0;                  // changed under m_recorderLock
    LONGLONG m_cacheFirst = -1;
    std::atomic<LONGLONG> m_written{0};
    LONGLONG m_sinceCapture = 0;
    BOOL m_gapOpen = FALSE;                       // the next captured frame is a capture's first
    LONGLONG m_captureStart = 0x7FFFFFFFFFFFFFFFLL;
    int m_captureUsers = 0;
    std::atomic<int> m_timerId{0};
    LONGLONG m_pendingFirst = 0;                  // the first record of the pending buffer
    UINT m_randomState = 0;                       // the deferred writes' delays
};
