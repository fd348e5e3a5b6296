#pragma once

// CSoftSynth: the host-facing half of a soft-synth frame filter. It implements the plug-in
// standard's soft-synth interfaces (INivoSoftSynth2, INivoNotify, INivoInputPort), keeps the
// host's maps and time converter, queues incoming MIDI events with sample times, dispatches them
// to the processing object block by block, and answers the processing object's synth context
// (conversions, sample rate, maps, running state). The filter adds the output-pin operations.
// A version is chosen by SoftSynthOptions: which host interfaces Connect requires, whether Stop
// calls the processing object's stop hook, the fixed default tempo and the instrument's name.
// Ownership: a base of its filter, whose IUnknown it answers with. Owns its instrument and one
// reference on each host interface.
// Threads: the host's threads; every operation takes the processing object's lock. The host
// calls of the render path (events, live input, start, loop, stop; see engine/README.md) only
// try it there: while another thread holds it, a window's events, live messages (for the next
// buffer: no live note is lost), a start, stop or loop are kept aside in
// fixed stores, in the order they came, and done under the lock by the next render-path host
// call or input sample that gets it; only what overflows the stores is dropped and counted. An
// event kept aside sounds at its own sample time when its block has not been rendered yet, else
// at the start of the next block rendered (a note keeping its length); so does a pending event
// whose block went by while an input sample found the lock busy and went on unprocessed. The
// pending and active lists have their room made at construction: an event beyond it is dropped
// and counted.

#include "COrbi.h"
#include "COrbiSynthContext.h"
#include "INivoNotifyHost.h"
#include "INivoSoftSynth.h"

#include <atomic>
#include <vector>

class CInstrument;

struct SoftSynthOptions
{
    const WCHAR* instrumentName;
    BOOL requireMeterMap; // Connect fails without the host's meter map (and asks for the key interface)
    BOOL callStopHook;    // Stop calls the processing object's OnStop
    double defaultTempo;  // beats per minute for the fixed-tempo conversions without a tempo map
};

class CSoftSynth : public COrbiSynthContext, public INivoSoftSynth2, public INivoNotify, public INivoInputPort
{
public:
    // The events kept aside while the lock is busy (a few busy windows' worth), and the pending
    // events a block takes without allocating. The active list has the pending list's room: a
    // full pending list becomes active in one block.
    static constexpr size_t kDeferredEvents = 1024;
    static constexpr size_t kPendingRoom = 256;
    static constexpr size_t kActiveRoom = kPendingRoom + kDeferredEvents;

    // Per channel: override channel (255 = none), flags, two velocity and two key offsets.
    struct ChannelState
    {
        BYTE overrideChannel = 255;
        BYTE flags = 0;
        signed char velocityOffset[2] = {0, 0};
        signed char keyOffset[2] = {0, 0};
    };

    CSoftSynth(COrbi* pOrbi, const SoftSynthOptions& options, HRESULT* phr);
    ~CSoftSynth() override;

    // INivoSoftSynth
    HRESULT Connect(IUnknown* pHost) override;
    HRESULT Disconnect() override;
    HRESULT Start(LONG tick) override;
    HRESULT Loop(LONG fromTick, LONG toTick) override;
    HRESULT Stop(LONG tick) override;
    HRESULT OnEvents(LONG reserved1, LONG reserved2, LONG sourceId, INivoEventQueue* pQueue) override;
    HRESULT OnLiveInput(LONG sourceId, INivoDataQueue* pQueue) override;
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override;
    HRESULT HasPatch(LONG bank, LONG patch) override;
    HRESULT IsPatchValid(LONG bank, LONG patch) override;
    HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) override;
    HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) override;
    HRESULT GetControllerNames(INivoNameList** ppList) override;
    HRESULT GetRpnNames(INivoNameList** ppList) override;
    HRESULT GetNrpnNames(INivoNameList** ppList) override;
    HRESULT GetInstrument(LONG channel, INivoInstrument** ppInstrument) override;
    // INivoNotify
    HRESULT Notify(const NivoNotification* pNotification) override;
    // INivoInputPort
    HRESULT SetInputCallback(INivoInputCallback* pCallback) override;
    HRESULT GetInputCallback(INivoInputCallback** ppCallback) override;

    // COrbiSynthContext (the pin operations come from the filter)
    LONGLONG TicksToSamples(LONG ticks) override;
    LONG SamplesToTicks(LONGLONG samples) override;
    LONGLONG TicksFixedToSamples(LONGLONG ticksFixed) override;
    LONGLONG SamplesToTicksFixed(LONGLONG samples) override;
    LONG GetKeyAt(LONGLONG ticksFixed) override;
    BOOL IsRunning() override { return m_bRunning; }
    LONG GetSampleRate() override;
    INivoMeterMap* GetMeterMap() override { return m_pMeterMap; }
    INivoTempoMap* GetTempoMap() override { return m_pTempoMap; }
    INivoTimeConverter* GetTimeConverter() override { return m_pTimeConverter; }

    // For the filter, with the lock held. Moves the pending events of [clock, clock + frames)
    // into the active list (note-ons through AcceptNote). S_FALSE: the active list was full, the
    // events beyond its room lost and counted in the overflows.
    HRESULT PrepareBlock(LONG frames);
    // Removes finished events and offers the others to ReleaseEvent (flush: all of them).
    HRESULT FinishBlock(BOOL flush);
    // Does the start, stop, loops and events that render-path host calls kept aside while the
    // lock was held elsewhere, in the order they came. Lock held, on the render thread (the host
    // calls and the input samples of the render path run it first).
    void ApplyDeferred();
    LONGLONG GetSynthPosition() const { return m_synthPosition; }
    void AdvanceSynthPosition(LONGLONG frames) { m_synthPosition += frames; }
    std::vector<OrbiEvent>* GetActiveEvents() { return &m_active; }
    // The events waiting for their block (those kept aside once converted, too).
    size_t GetPendingCount() const { return m_pending.size() + m_late.size(); }
    LONGLONG GetStartSamples() const { return m_startSamples; }
    LONGLONG GetLoopOffset() const { return m_loopOffset; }
    BOOL IsConnected() const { return m_bConnected; }
    // [any] What render-path host calls lost because the lock was held elsewhere: the events
    // and the loops beyond the room kept aside for them.
    LONG GetBusyMisses() const { return m_lBusyMisses.load(std::memory_order_relaxed); }
    // [any] The events lost because the pending or the active list was full (their room is made
    // at construction and never grows; the call that queued or took them answered S_FALSE).
    LONG GetPendingOverflows() const { return m_lOverflows.load(std::memory_order_relaxed); }
    COrbi* GetOrbi() const { return m_pOrbi; }
    INivoNotifyHost* GetNotifyHost() const { return m_pNotifyHost; }
    const ChannelState* FindChannelState(BYTE channel) const;

protected:
    COrbi* m_pOrbi; // borrowed: a base of the same filter

private:
    enum : int { kNoDeferred = 0, kDeferredStart = 1, kDeferredStop = 2 };
    enum : int { kDeferredLoops = 8 };
    struct DeferredLoop
    {
        LONG from;
        LONG to;
    };
    // An event kept aside, with the number of loops kept aside before it came.
    struct DeferredEvent
    {
        NivoEvent event;
        int loopsBefore;
    };
    // Takes the lock for a host call: waits off the render path, only tries on it (FALSE: busy).
    BOOL EnterHostCall();
    // Keeps an event aside for the next render-path call that gets the lock; FALSE when the
    // store is full (the event is lost).
    BOOL KeepAside(const NivoEvent& event);
    // The answer of a call that kept its events aside: its error, else S_FALSE when some were
    // lost (counted in the busy misses).
    HRESULT KeptAside(HRESULT hr, LONG lost);
    void StartLocked(LONG tick);
    void StopLocked();
    LONGLONG TicksToSamplesLocked(LONG ticks);
    // The host time converted to the synth's event clock.
    LONGLONG AlignTime(LONG tick);
    // Converts the event and queues it; an event kept aside goes to the late list, which the
    // next block takes first. S_FALSE: the list was full, the event lost and counted.
    HRESULT Queue(const NivoEvent& event, BOOL late = FALSE);
    // Moves the late list to the front of the pending events (the block then moves each event
    // due before its start to its start, a note with its end).
    void TakeLate();
    void ReleaseHost();
    void ApplyChannelState(OrbiEvent& e, bool* pDrop);
    // A conversion through the host's time converter while running (lock held): FALSE when
    // stopped, without a converter or when it fails.
    BOOL ConvertWhileRunning(LONG from, LONGLONG value, LONG to, LONGLONG* pResult);
    double FixedTempo();

    SoftSynthOptions m_options;
    INivoTempoMap* m_pTempoMap = nullptr;
    INivoMeterMap* m_pMeterMap = nullptr;
    INivoTimeConverter* m_pTimeConverter = nullptr;
    IUnknown* m_pKeyMap = nullptr;
    INivoInputCallback* m_pHostCallback = nullptr;
    INivoNotifyHost* m_pNotifyHost = nullptr;
    INivoInputCallback* m_pInputCallback = nullptr; // the one given through INivoInputPort
    BOOL m_bConnected = FALSE;
    BOOL m_bRunning = FALSE;
    CInstrument* m_pInstrument = nullptr;
    std::vector<OrbiEvent> m_pending; // room for kPendingRoom + kDeferredEvents, made at construction
    std::vector<OrbiEvent> m_late;    // events kept aside, converted; room for kDeferredEvents
    std::vector<OrbiEvent> m_active;  // room for kActiveRoom, made at construction
    // Per channel, fixed so that the render path never makes room for a channel's first event;
    // a channel is seen once an event or a notification set its state.
    ChannelState m_channels[16] = {};
    bool m_bChannelSeen[16] = {};
    LONGLONG m_synthPosition = 0;
    LONGLONG m_startSamples = 0;
    LONGLONG m_loopOffset = 0;
    // Kept aside by render-path host calls that found the lock busy, and done by the next one
    // that gets it (the render thread's alone): a start (with its tick) or a stop, then loops.
    int m_deferredTransport = kNoDeferred;
    LONG m_lDeferredStartTick = 0;
    DeferredLoop m_deferredLoops[kDeferredLoops] = {};
    int m_nDeferredLoops = 0;
    std::vector<DeferredEvent> m_deferredEvents; // room for kDeferredEvents, made at construction
    std::atomic<LONG> m_lBusyMisses{0};
    std::atomic<LONG> m_lOverflows{0};
};
