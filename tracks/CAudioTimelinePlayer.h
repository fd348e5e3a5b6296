#pragma once

#include "Win32.h"

#include <atomic>
#include <vector>

class CAudEvent;
class CPattern;
class CPatternInstance;
class CTimeline;
struct IMediaSample;
struct WAVEFORMATEX;

// CAudioTimelinePlayer: plays the audio clips of a timeline: the pattern instances of its
// owner's event list (sorted by start), each with a sample range and, through its pattern, an
// audio event. It keeps two cursors over the list, one for rendering and one for the disk
// reader's read-ahead, finds the instances that overlap any window of samples, and mixes them
// into a media sample. The track and the track output branch derive from it and supply the
// list and the owner's answers (the virtual operations 13 to 26).
// It is the engine's class; it lives with the track in the model's layer because the track
// derives from it.
// Ownership: the owner's base; the events are the owner's.
// Threads: Render and TrySeek on [audio], never blocking and never allocating (the cursors'
// stacks and lists are reserved when the player is made; what does not fit is dropped and
// counted); LockAndSeek and VisitReadSegments on the disk reader's thread; the changed flags
// from any thread (atomics). The list's reader lock is only tried by the render thread.
class CAudioTimelinePlayer
{
public:
    // One overlap of a window: an event index and the samples [first, end) of it that fall
    // in the window.
    struct Entry
    {
        int nEvent;
        LONGLONG llFirst;
        LONGLONG llEnd;
    };

    // A cursor over the event list: the events that still sound (the active stack), the first
    // event not reached yet, and a changed flag (interlocked).
    struct Cursor
    {
        CAudioTimelinePlayer* pPlayer = nullptr;
        std::vector<int> active;   // reserved; active.size() is the active count
        int nNext = 0;
        std::atomic<LONG> changed{0};
    };

    // What ForEachEvent visits.
    struct IEventVisitor
    {
        virtual HRESULT Visit(CPatternInstance* pInstance) = 0;

    protected:
        ~IEventVisitor() = default;
    };

    // What VisitReadSegments hands the disk reader's planner: an event and its frames
    // [first, end) to read.
    typedef HRESULT (*PFN_READ_SEGMENT)(void* pContext, CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd);

    // Events a window meets at once at most; more are dropped and counted.
    static constexpr size_t kMaxActive = 256;

    CAudioTimelinePlayer();
    CAudioTimelinePlayer(const CAudioTimelinePlayer&) = delete;
    CAudioTimelinePlayer& operator=(const CAudioTimelinePlayer&) = delete;

    // The player's kind: the input it takes (0 left, 1 right, 2 stereo), -1 for none.
    virtual LONG GetPlayerKind() { return -1; }
    // Virtual: the owners derive from it.
    virtual ~CAudioTimelinePlayer();
    // [audio] Mixes the clips of the sample's window into it: 1 (nothing done) unless the
    // transport plays the song (or renders offline) without a count-in at the document's rate;
    // 0 with nothing mixed when the list's reader lock is busy or the render cursor must be
    // sought first.
    virtual HRESULT Render(IMediaSample* pSample, const WAVEFORMATEX* pFormat);
    // The number of events in the list.
    virtual LONG GetEventCount();
    // [any but render] The number of events, read under the list's (waited) reader lock, for a
    // thread beside the editors and the recorder that insert into the list.
    virtual LONG GetEventCountLocked();
    // The visitor for every event, under the (waited) reader lock; the last failure.
    virtual HRESULT ForEachEvent(IEventVisitor* pVisitor);
    // Seeks the read cursor under the (waited) reader lock.
    virtual HRESULT LockAndSeek(LONGLONG llSample);
    // [audio] Seeks the render cursor when the reader lock is free at once; else marks the
    // render cursor changed and answers 1.
    virtual HRESULT TrySeek(LONGLONG llSample);
    // The events' frames the disk reader reads for [first, end), the read cursor moving to
    // end - length; 1, or 0 when the split point lies outside.
    virtual HRESULT VisitReadSegments(LONGLONG llFirst, LONGLONG llEnd, LONGLONG llLength, PFN_READ_SEGMENT pfnCallback,
                                      void* pContext);
    // The changed marks of the render and read cursors.
    virtual BOOL IsRenderCursorChanged() { return m_render.changed.load(std::memory_order_acquire) != 0; }
    virtual BOOL IsReadCursorChanged() { return m_read.changed.load(std::memory_order_acquire) != 0; }
    virtual void ClearRenderCursorChanged() { m_render.changed.store(0, std::memory_order_release); }
    virtual void ClearReadCursorChanged() { m_read.changed.store(0, std::memory_order_release); }
    virtual void MarkReadCursorChanged() { m_read.changed.store(1, std::memory_order_release); }

    // The owner's answers.
    // The channels the owner's audio has.
    virtual LONG GetAudioChannelCount() { return 2; }
    // A pattern of the owner's document by id, or null.
    virtual CPattern* GetPatternById(short) { return nullptr; }
    // The owner records audio (armed, no instrument).
    virtual BOOL IsAudioRecordingTrack() { return FALSE; }
    // The owner's instrument answers the plug-in interface.
    virtual BOOL InstrumentHasInterface(REFIID) { return FALSE; }
    // The source plays (the owner may play).
    virtual BOOL IsSourceActive() = 0;
    // The owner holds something to play.
    virtual BOOL HoldsAudio() = 0;
    // Live input in the owner (or its layers).
    virtual BOOL HasLiveInput() { return FALSE; }
    // The owner's events are muted.
    virtual BOOL AreEventsMuted() { return FALSE; }
    // The instance is left out of the mix (the groove pane or the timeline only).
    virtual BOOL IsGroovePaneOnly() { return FALSE; }
    virtual BOOL IsTimelineOnly() { return FALSE; }
    // An offline render of the owner runs.
    virtual BOOL IsOfflineRenderMode() { return FALSE; }
    // A sample of the owner's input, to meter.
    virtual HRESULT MeterSample(IMediaSample*) { return 0; }
    // The event list (with its reader/writer lock).
    virtual CTimeline* GetEventList() = 0;
    // A value handed with every mix to the event's reader.
    virtual LONG GetMixValue() { return 0; }
    // The render cursor must be sought before the next mix.
    virtual void MarkRenderCursorChanged() { m_render.changed.store(1, std::memory_order_release); }
    // [ui] A pattern the owner's events play changed (-1: which one is not known), and the
    // owner's events changed as a whole: the owner drops what it cached of them. The base keeps
    // nothing.
    virtual void InvalidatePattern(short) {}
    virtual void Invalidate() {}

    // The common seek of LockAndSeek and TrySeek (the list's lock held); seeking the render cursor clears
    // its changed mark, seeking the read cursor leaves both marks to the caller.
    void Seek(LONGLONG llSample, Cursor* pCursor);
    // [audio] The overlaps of [first, end) from the cursor into the list (emptied first with
    // bClear); the list's lock held. E_FAIL without an event list.
    HRESULT CollectWindow(LONGLONG llFirst, LONGLONG llEnd, Cursor* pCursor, std::vector<Entry>* pList, BOOL bClear);
    // [audio] Mixes frames [first, end) of the instance's audio into the destination (channels
    // interleaved), with the gain, handing the event's reader the owner's GetMixValue; 1
    // without an audio event, E_FAIL when it cannot be read.
    HRESULT MixEvent(CPatternInstance* pInstance, LONGLONG llFirst, LONGLONG llEnd, float* pDestination, int nMixMode,
                     float fGain, int nDestChannels);

    // What is told when a player goes away, before its owner's members go (the disk reader's
    // host forgets it); program-wide, null: nothing. The owner calls NotifyGone first thing in
    // its destructor; the base calls it again (a second call finds nothing).
    using PFN_PLAYER_GONE = void (*)(CAudioTimelinePlayer* pPlayer);
    static void SetGoneHandler(PFN_PLAYER_GONE pfnGone);
    void NotifyGone();

    // [any] Overlaps dropped because a stack or a list was full.
    LONG GetDroppedCount() const { return m_lDropped.load(std::memory_order_acquire); }
    // The render list of the last window (tests).
    const std::vector<Entry>& GetRenderList() const { return m_renderList; }
    Cursor& GetRenderCursor() { return m_render; }
    Cursor& GetReadCursor() { return m_read; }

private:
    // An instance's samples; an instance of a pattern without audio (MIDI, groove) has none, and
    // the cursors pass over it without converting its ticks.
    static BOOL Range(CPatternInstance& instance, LONGLONG* pllStart, LONGLONG* pllEnd);
    // The first instance from nFrom on with samples: its start, or FALSE when none is left.
    static BOOL NextSoundingStart(CTimeline* pList, int nFrom, LONGLONG* pllStart);
    void Push(Cursor* pCursor, int nEvent);
    void PopEndingBy(Cursor* pCursor, LONGLONG llSample, CTimeline* pList);
    // Adds the range of the event to the list, or widens the event's entry that it touches or
    // overlaps to their union; a full list drops it (counted). Always 1.
    HRESULT MergeRange(std::vector<Entry>* pList, int nEvent, LONGLONG llFirst, LONGLONG llEnd);

    Cursor m_render;
    Cursor m_read;
    std::vector<int> m_spare;           // the read cursor's stack saved around a look-ahead
    std::vector<Entry> m_renderList;    // reserved
    std::vector<Entry> m_readList;      // reserved
    std::atomic<LONG> m_lDropped{0};
};
