#pragma once

#include "CNivoEvent.h"
#include "CPatternInstance.h"
#include "Win32.h"

#include <atomic>
#include <memory_resource>
#include <utility>
#include <vector>

struct WAVEFORMATEX;

class CMidiDoc;
class CNivoEventQueue;
class CTimeline;
class CTrack;

// Play-mode bits of the transport that rendering reads.
#define TRACKRENDER_MODE_PATTERN 0x1
#define TRACKRENDER_MODE_PREVIEW 0x4

// What one render window needs of the transport and the document, gathered by the caller
// once per window (the data renderer), so that rendering reads no other object's state.
struct TrackRenderContext
{
    BOOL bArrangementPlaying = FALSE;   // the transport's IsRecording flag: playing or recording
    LONG lPlayMode = 0;                 // TRACKRENDER_MODE_* bits while the transport plays, else 0
    BOOL bCountInPending = FALSE;
    BOOL bOfflinePriming = FALSE;       // the priming pass of an offline render: nothing renders
    float fSwing = 0.0f;                // the document's swing
    short nActivePatternId = -1;        // the document's active pattern
    // The MIDI mapping of a parameter of the root track's set: kind 0 plain, 1 controller,
    // 2 RPN, 3 NRPN, and the number. Null, or a failure: the parameter is plain.
    HRESULT (*pfnGetParamMidiMapping)(CTrack* pRoot, DWORD dwHandle, LONG* plKind, LONG* plNumber) = nullptr;
    // The memory a start's chase collects into (an arena made off the render thread, emptied
    // before each track); null: the heap (off the render path only).
    std::pmr::memory_resource* pChaseMemory = nullptr;
};

// One audio buffer for the groove clips: the engine's frames [first, first + count) held by the
// buffer (floats of the format, channels interleaved), the ticks [t0, t1) they cover, and what
// the transport plays.
struct GrooveClipWindow
{
    float* pBuffer = nullptr;
    const WAVEFORMATEX* pFormat = nullptr;
    LONGLONG llFirst = 0;
    LONGLONG llCount = 0;
    LONG t0 = 0;
    LONG t1 = 0;
    BOOL bPatternMode = FALSE;          // pattern mode without count-in
    BOOL bArrangementPlaying = FALSE;   // the song plays without count-in
    short nActivePatternId = -1;
};

// CTrackRenderer: turns what one track plays into events for its instrument, one window
// [t0, t1) at a time: the events of its timeline, groove pane, pattern-mode and preview
// instances are gathered, the track's channel, key transpose and mutes applied, automation
// turned into parameter values or controller/RPN/NRPN events, and the result passed through the
// MIDI-effect stage into the output queue that the instrument reads. A layer is rendered by
// its master: its events follow the master's own in the master's output queue.
// Ownership: one per track, made and destroyed beside it on [ui] (CTrack::GetRenderer); owns its
// two event queues and its instance vectors; the track is borrowed. A master reaches its layers'
// renderers through the layers themselves.
// Threads: the render operations and notifications run on [audio]; the extra-instance
// operations on [ui] while the engine does not render this track.
// Locks: the timeline and groove pane are only tried for reading: a list held by an editor is
// silent for the window. The window's event list and the two queues have a fixed capacity
// (kEventCapacity, or what ReserveEvents set): the render path never allocates; what does not
// fit in a window is dropped and counted. Render rules: see engine/README.md.
class CTrackRenderer
{
public:
    // [ui] A renderer for the track. E_POINTER, E_OUTOFMEMORY.
    static HRESULT Create(CTrack* pTrack, CTrackRenderer** ppOut);
    // [ui] Deletes the renderer (null allowed).
    static void Destroy(CTrackRenderer* pRenderer);

    // [audio] never blocks. The context of a window from the transport and the document: the
    // transport's recording flag, play mode and offline state, the document's swing and
    // active pattern (a count-in is not pending while the transport has none).
    static void BuildContext(CMidiDoc* pDocument, TrackRenderContext* pContext);

    // Events a window of one track holds at most, unless ReserveEvents asks for more.
    static constexpr LONG kEventCapacity = 512;

    CTrack* GetTrack() const { return m_pTrack; }
    // The two queues swap roles when the arpeggiator takes the chain's output: ask for the
    // output queue after each window, never keep it across windows.
    CNivoEventQueue* GetOutputQueue() const { return m_pOutput; }
    CNivoEventQueue* GetInputQueue() const { return m_pInput; }
    BOOL HaveEventsBeenSent() const { return m_bEventsSent.load(std::memory_order_relaxed); }
    // [any] never blocks. Live input reached the instrument: the stop resets its controllers.
    void MarkEventsSent() { m_bEventsSent.store(TRUE, std::memory_order_relaxed); }

    // [audio] The window for the track and its layers, in ascending layer ID order; a layer
    // itself returns 0 at once. Returns 0 or the first failure.
    HRESULT RenderWindow(LONG t0, LONG t1, const TrackRenderContext& context);
    // [audio] The window's events of the output queue to the root's instrument ([t0, t1 - 1],
    // the track's ID): when it has its soft-synth interface, its outputs are connected, it took
    // the host site and the track can process events. The instrument's failure; else 0 (also
    // for a track without instrument, whose notes are dropped).
    HRESULT DeliverToSynth(LONG t0, LONG t1, const TrackRenderContext& context);
    // [audio] The track's own events into the destination queue (its master's for a layer).
    // 1 when nothing was rendered (priming, idle), 0, or a failure.
    HRESULT RenderTrackEvents(LONG t0, LONG t1, CNivoEventQueue* pDestination, const TrackRenderContext& context);

    // [audio] never blocks. Mixes the clips of the track's groove patterns that sound in the
    // buffer into it: the active pattern's in pattern mode, then while the song plays the
    // timeline's (unless only the groove pane plays) and the groove pane's launched cells
    // (unless only the timeline plays). A busy list is left out; the first failure is returned.
    HRESULT RenderGrooveClips(const GrooveClipWindow& window);

    // [audio] Locate: every instance seeks its render cursor; the trigger states reset.
    HRESULT SeekRenderCursors(LONG lTick);
    // [audio] Start: what the track's live-input queue holds first (a stop's reset), then the
    // chase of controllers, patches, wheels and automation at the tick.
    HRESULT OnTransportStart(LONG lTick, const TrackRenderContext& context);
    // [audio] Loop jump: as a locate at the restart tick.
    HRESULT OnTransportLoop(LONG lRestart, LONG lStop);
    // [audio] Stop: when events were sent since the last stop, every channel gets
    // modulation 0, sustain 0 and the pitch wheel centred, through the track's live-input
    // queue (CTrack::QueueControllerReset).
    HRESULT OnTransportStop(LONG lTick);

    // [ui] Extra instances at 0, offset 0, unbounded end: pattern mode and previews.
    HRESULT AddActivePatternInstance(CPattern* pPattern);
    HRESULT AddPreviewInstance(CPattern* pPattern);
    // [ui] A copy of a placed instance (the document's active instance), under its own id,
    // moved to 0 with offset 0 and an unbounded end, in the pattern-mode list. E_POINTER
    // without pattern, E_UNEXPECTED when it cannot be stored.
    HRESULT AddActivePatternInstance(const CPatternInstance& instance);
    // [ui] A copy of a placed instance in the preview queue.
    HRESULT AddPreviewInstance(const CPatternInstance& instance);
    void ClearPreviewInstances() { m_previewInstances.clear(); }
    BOOL HasPreviewInstances() const { return m_previewInstances.empty() ? FALSE : TRUE; }
    BOOL HasActivePatternInstances() const { return m_activeInstances.empty() ? FALSE : TRUE; }
    // [ui] Whether an extra instance (pattern mode or preview) plays the pattern: the pattern
    // is in use by the render pass.
    BOOL PreviewsPattern(const CPattern* pPattern) const
    {
        for (const auto* pVector : {&m_activeInstances, &m_previewInstances})
        {
            for (const CPatternInstance& instance : *pVector)
            {
                if (instance.GetPattern() == pPattern)
                    return TRUE;
            }
        }
        return FALSE;
    }
    void ClearExtraInstances();
    // [ui] The timeline's first-active index back to 0, and the instances that play the pattern
    // (-1: all) drop their render cursors.
    void ResetRenderState(short nPatternId);

    // [ui] may block. Room for lCount events per window in the event list and both queues;
    // E_OUTOFMEMORY. Only while the track does not render (the engine sizes them for its
    // window before it starts).
    HRESULT ReserveEvents(LONG lCount);
    // [ui] may block. Room for the trigger states of nCount instances; only under the
    // timeline's write lock (the render path keeps them under its read lock) or while the
    // track does not render. E_OUTOFMEMORY.
    HRESULT ReserveTriggerStates(size_t nCount);
    // [any] never blocks. Events dropped because a window held more than fit, since the track
    // was made (the event list's and both queues').
    LONG GetDroppedEventCount() const;

private:
    explicit CTrackRenderer(CTrack* pTrack);
    ~CTrackRenderer();
    CTrackRenderer(const CTrackRenderer&) = delete;
    CTrackRenderer& operator=(const CTrackRenderer&) = delete;

    HRESULT Init();
    BOOL CanProcessEvents(const TrackRenderContext& context);
    HRESULT RenderExtraInstance(CPatternInstance& instance, LONG t0, LONG t1, float fSwing);
    HRESULT RenderTimeline(LONG t0, LONG t1, float fSwing);
    HRESULT RenderGroovePane(LONG t0, LONG t1, float fSwing);
    HRESULT SendTimelineTriggers(LONG t0, LONG t1);
    HRESULT SendGroovePaneTriggers();
    HRESULT ResetTriggers(LONG t0, LONG t1);
    // [audio] ResetTriggers once after a reset was asked for; its failure leaves it pending.
    HRESULT ResetTriggersIfPending(LONG t0, LONG t1);
    HRESULT ProcessRenderedEvents(const TrackRenderContext& context);
    HRESULT ProcessAutomation(const CNivoEvent& event, const TrackRenderContext& context);
    HRESULT SendToInput(CNivoEvent& event);
    // [audio] The track's MIDI-effect chain over the input queue into the output queue for
    // ticks lFirst..lLast (the chase runs it alone); without a chain the events pass unchanged.
    // The input queue is cleared; the chain's first failure is returned.
    HRESULT RunMidiEffectChain(LONG lFirst, LONG lLast, const TrackRenderContext& context);
    // [audio] The window's MIDI effects: the chain, then (not for a layer) the root's
    // arpeggiator over the chain's result for [t0, t1 - 1]; its S_FALSE keeps the chain's
    // result. The input queue is cleared; a failure is returned.
    HRESULT RunMidiEffects(LONG t0, LONG t1, const TrackRenderContext& context);
    // [audio] The track's MIDI-effect chain, then the root's arpeggiator hear of a start (kind
    // 0, tick a), a loop (1, a to b) or a stop (2, tick a) when the track can process events; a
    // layer's arpeggiator is its master's business.
    HRESULT NotifyMidiEffects(int nKind, LONG a, LONG b, BOOL bCanProcess);
    // [audio] The root is neither frozen nor bypassed (the loop and stop notices know no
    // count-in).
    BOOL CanProcessWithoutCountIn();
    HRESULT FindTriggerState(LONG lId, BOOL* pbState);
    HRESULT StoreTriggerState(LONG lId, BOOL bState);
    HRESULT MakeExtraInstance(CPattern* pPattern, std::vector<CPatternInstance>* pVector);
    // [audio] The track's automation instance (not a layer's: its automation is its master's)
    // into the window's events, but the parameters the MIDI recorder records for the track.
    HRESULT RenderAutomation(LONG t0, LONG t1);
    // [audio] A track that is no layer and sent envelopes since the last flush removes the
    // envelopes of every plug-in it automates.
    void FlushPlugInEnvelopes();
    // [audio] The automation step of the root's arpeggiator: its automation events for the
    // window join the gathered events, but those of a parameter the MIDI recorder records.
    HRESULT RenderArpeggiatorAutomation(LONG t0, LONG t1);

    CTrack* m_pTrack;                            // borrowed
    CNivoEventQueue* m_pInput = nullptr;         // owned reference
    CNivoEventQueue* m_pOutput = nullptr;        // owned reference
    std::vector<CNivoEvent> m_events;            // the window's gathered events
    std::vector<NivoEvent> m_arpeggiatorEvents;  // the arpeggiator's automation, reserved like m_events
    std::vector<CPatternInstance> m_activeInstances;
    std::vector<CPatternInstance> m_previewInstances;
    std::vector<std::pair<LONG, BOOL>> m_triggerStates;   // sorted by instance ID
    size_t m_nTimelineFirstActive = 0;
    size_t m_nGroovePaneFirstActive = 0;
    size_t m_nClipFirstActive = 0;               // the timeline's first clip still sounding
    LONG m_lClipWindowStart = 0;                 // the last buffer's first tick
    BOOL m_bTriggerResetPending = TRUE;
    // The trigger scan's place: the timeline's instances before m_nTriggerFirst ended before a
    // window already scanned, so that a window scans only from there to its end; valid while
    // the timeline (its change count), the patterns' trigger keys and the time (windows moving
    // on from m_lTriggerScanEnd) stay as they were when it was taken, else a window scans all.
    size_t m_nTriggerFirst = 0;
    BOOL m_bTriggerScanValid = FALSE;
    const CTimeline* m_pTriggerTimeline = nullptr; // the timeline the place was taken on (compared only)
    ULONG m_ulTriggerTimelineChanges = 0;
    ULONG m_ulTriggerKeyChanges = 0;
    LONG m_lTriggerScanEnd = 0;
    BOOL m_bEnvelopesSent = FALSE;               // [audio] envelopes went to plug-ins since the last flush
    std::atomic<BOOL> m_bEventsSent{FALSE};
    TrackRenderContext m_lastContext;            // the last window's, for loop and stop
    LONG m_lDropped = 0;                         // [audio] only: events the list could not take
    std::atomic<LONG> m_lDroppedPublished{0};    // m_lDropped as readers on other threads see it
};
