#pragma once

#include "CAudEventImp.h"
#include "CCritSecPtr.h"
#include "Win32.h"

#include <atomic>
#include <mutex>
#include <vector>

class CRiffWaveFile;
struct IStreamingFile;

// A clip of a track for planning: the wave file, the segment's first frame in the file, the
// instance's start (samples) and the frames.
typedef void (*PFN_DISK_CLIP)(void* pContext, CRiffWaveFile* pFile, LONG lOffset, LONGLONG llStart, LONG lFrames);

// What the disk reader needs of the engine and of the tracks' audio timeline players. The
// engine implements it (the transport and the players; tests bring their own).
// Threads: the reader's thread, the engine thread and the timer thread; the track calls are
// made under the reader's lock.
struct IDiskReaderHost
{
    // Playing, or rendering offline.
    virtual BOOL IsRunning() = 0;
    virtual BOOL IsDocumentRateCurrent() = 0;
    virtual LONG GetBufferFrames() = 0;
    virtual LONG GetSampleRate() = 0;
    // The document's bit depth (16 without a document).
    virtual int GetBitDepth() = 0;
    // TRUE with the loop's sample range while the engine loops playing.
    virtual BOOL GetLoop(LONGLONG* pllStart, LONGLONG* pllEnd) = 0;
    // The event the reader's thread waits on (the render path signals it).
    virtual HANDLE GetDiskEvent() = 0;
    virtual BOOL IsRecordingAudio() = 0;
    virtual void SetDiskReadError() = 0;
    virtual void SetDiskWriteError() = 0;

    // [engine] Before a prefetch: the host takes the tracks it streams from now on (the ones
    // made while playing are streamed from the next locate or start).
    virtual void CollectTracks() {}
    // The tracks with audio.
    virtual int GetAudioTrackCount() = 0;
    // Prepares the track's player at the position when forced or when it reports a change
    // (and clears its change mark).
    virtual void PrepareTrack(int nTrack, LONGLONG llPosition, BOOL bForce) = 0;
    // Every region of [position, position + frames) the track will play, with at most lChunk
    // frames of look-ahead.
    virtual void EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk, PFN_DISK_REGION pfn,
                                  void* pContext) = 0;
    // Every audio clip of the track (planning).
    virtual void EnumTrackClips(int nTrack, PFN_DISK_CLIP pfn, void* pContext) = 0;
    // Every player drops its prepared state ([audio] too: never blocks).
    virtual void ResetTrackPlayers() = 0;

protected:
    ~IDiskReaderHost() = default;
};

// CDiskReader: the read passes that stream the wave files of all audio clips ahead of the play
// position into the disk buffer cache. A pass covers one window of song time, finds every
// region the tracks will need in it, and reads those regions page-aligned into the columns of
// the cache's filling generation; when playback has used up a window the generations flip and
// the reader is woken for the next pass. A locate or a refresh rebuilds the window into the
// third generation, keeping data already cached; a refresh (the timer's, after an edit or a
// tempo change) rebuilds the window being filled, then fills the filling generation with it
// again, and leaves the window starts, the flips and the window being played as they were.
// Ownership: one per document, owned by CDiskReaderDriver. A pass holds a reference to every
// file in its list (and planning to every file it counts), so a clip deleted meanwhile frees
// its file only once the pass has let go of it.
// Threads: passes on the reader's thread (or the engine thread during a prefetch or an offline
// render); OnRenderWindow on [audio] (atomics only); Seek and PlanReads on the timer thread.
// Locks: m_lock around every call into a track's player; m_planLock around planning, which
// the timer's refresh and a prefetch both run (it is taken before m_lock).
class CDiskReader
{
public:
    explicit CDiskReader(IDiskReaderHost* pHost);
    ~CDiskReader();
    // Whether the reader is whole (its lock could be made); one that is not is not used.
    BOOL IsCreated() const { return m_lock.GetSection() != nullptr; }
    CDiskReader(const CDiskReader&) = delete;
    CDiskReader& operator=(const CDiskReader&) = delete;

    // Window length in frames: the cache's column size over the bytes per sample.
    LONG GetWindowFrames() const;
    // [engine] [timer] may block. The cache columns the tracks need.
    int PlanReads();
    // Enumerates the regions of one window into the files' page sets; the first file of the
    // pass and, in *pllEnd, the end of the window. The files of the pass are held (borrowed by
    // the caller) until the next enumeration, the end of the pass or the reader's end.
    CRiffWaveFile* ReadClipRegion(LONGLONG llStart, LONGLONG llLength, LONG lChunk, LONGLONG* pllEnd);
    // One read pass; E_AUD_READ_FAILED when a read fails. bAfterRefresh: the pass that follows
    // a refresh pass (it takes no refresh asked for meanwhile; after a refresh that is no
    // locate it reads the window being filled again, as that refresh did).
    HRESULT ServeQueues(BOOL bFirst, BOOL bAfterRefresh = FALSE);
    // Requests a refresh pass; a target other than kNoTarget is an explicit locate there.
    void Seek(LONGLONG llSamples, LONGLONG llTarget);
    static constexpr LONGLONG kNoTarget = 0x80000000LL;

    // Before playback: the first two windows from llStart.
    HRESULT Prefetch(LONGLONG llStart);
    // [audio] A window of llSamples was rendered.
    void OnRenderWindow(LONGLONG llSamples);
    // The owed passes and the deferred writes; S_OK, or E_FAIL when a pass failed.
    HRESULT ServeReads();

    LONG GetOwedPasses() const { return m_lOwed.load(); }
    LONG GetPassCount() const { return m_lPassCount.load(); }
    // The refresh passes completed.
    LONG GetRefreshCount() const { return m_lRefreshPasses.load(); }
    BOOL IsRefreshPending() const { return m_lRefresh.load() != 0; }
    BOOL IsPassRunning() const { return m_lPassRunning.load() != 0; }
    LONGLONG GetNextWindowStart() const { return m_llNext.load(); }
    // Reads made by passes, and their bytes (benchmarks, tests).
    LONGLONG GetReadCount() const { return m_llReads; }
    LONGLONG GetReadBytes() const { return m_llReadBytes; }

    // Planning: the start and end of one clip's region, taken half a window early and late.
    struct SPlanning
    {
        struct SEdge
        {
            LONGLONG time;
            bool start;
            CRiffWaveFile* file;
            DWORD key;
        };
        struct SClip
        {
            CRiffWaveFile* file;
            LONG offset;
            LONGLONG start;
            LONG frames;
        };
        std::vector<SEdge> edges;
        LONGLONG half;
        std::vector<SClip> clips;   // every segment, for the loop's windows; each holds its file
        ~SPlanning();
    };
    static void addToQueues(void* pContext, CRiffWaveFile* pFile, LONG lOffset, LONGLONG llStart, LONG lFrames);
    // The columns one pass over the song range [start, end) takes: per segment, its pages in
    // the range in reads of lPagesPerRead pages of lPage bytes.
    static int CountChunks(const SPlanning& planning, LONGLONG llStart, LONGLONG llEnd, LONG lPage, LONG lPagesPerRead);

private:
    static void OnRegion(void* pContext, IStreamingFile* pFile, LONG lFirst, LONG lFrames);
    void Flip();
    // Lets go of the files of the last pass.
    void ReleasePassList();

    IDiskReaderHost* m_pHost;
    CCritSecPtr m_lock;  // around every call into a track's player
    std::mutex m_planLock;  // around PlanReads (the files' region maps)
    std::atomic<LONGLONG> m_llNext{0};
    std::atomic<LONGLONG> m_llPrevious{0};  // written by a pass, read by Seek on [timer]
    LONGLONG m_llBeforePrevious = 0;
    std::atomic<LONGLONG> m_llThreshold{0};
    std::atomic<LONGLONG> m_llAccount{0};
    std::atomic<LONGLONG> m_llRendered{0};
    std::atomic<LONG> m_lOwed{0};
    std::atomic<LONG> m_lRefresh{0};
    std::atomic<LONG> m_lExplicit{0};
    bool m_bLastRefreshExplicit = false;  // the last refresh pass was a locate; the passes' thread only
    std::atomic<LONGLONG> m_llLocateTarget{0};
    bool m_bWrapped = false;
    std::atomic<LONG> m_lPassRunning{0};
    std::atomic<LONG> m_lFlipAfterPass{0};
    std::atomic<LONGLONG> m_llReported{0};
    std::atomic<LONG> m_lPassCount{0};
    std::atomic<LONG> m_lRefreshPasses{0};
    LONG m_lPassAtRefresh = -1;  // the pass count when the last refresh pass began
    CRiffWaveFile* m_pPassList = nullptr;  // each file held; the pass's thread only
    LONGLONG m_llReads = 0;
    LONGLONG m_llReadBytes = 0;
};
