#pragma once

// CSoftSynth: the wrapper's soft-synth front end. The host connects it to its host objects,
// starts, loops and stops it with the transport, hands it the MIDI events of each stretch of the
// song and the live input, and asks it for instrument names. It schedules every event at a
// sample time on the filter's stream clock (the block clock), keeps them in a pending set, and
// gives the events due in each block to the device's Render through the render queue; it also
// converts between the host's ticks and the stream's samples.
// Ownership: a virtual base of CTethraFilter, whose IUnknown it answers with. Owns its 16
// instruments (one per MIDI channel) and one reference on each host interface.
// Threads: the host's threads: [ui] connection, names; [audio] OnEvents and block preparation,
// and start, loop and stop (the transport's notifications, on the render path); [midi-in]
// OnLiveInput. Every operation takes the filter lock (COrbi), except what the render path
// reaches (OnEvents, OnLiveInput, block preparation, and start, loop and stop there): they only
// try it. An event that finds the lock busy waits in a fixed inbox and is scheduled by the next
// caller that holds the lock; a block that finds it busy is rendered as silence by the filter,
// and the events it would have carried come at the start of the next block; a start, loop or
// stop that finds it busy is kept aside and done by the next render-path call that gets it
// (OnEvents, block preparation, or the next start, loop or stop). Events and loops kept aside
// are done in the order they came: an event is timed with the loops that came before it.
// Render-path rules: engine/README.md (no blocking lock, no allocation on the render path).

#include "CTethraEventInbox.h"
#include "CTethraPendingSet.h"
#include "INivoNotifyHost.h"
#include "INivoSoftSynth.h"
#include "INivoTimeConverter.h"
#include "TethraOrbi.h"
#include "TethraOrbiSynthContext.h"

#include <atomic>
#include <map>

struct INivoDataQueue;

namespace Tethra
{
class CTethraInstrument;

class CSoftSynth : public INivoSoftSynth2, public INivoNotify, public INivoInputPort, public virtual COrbiSynthContext
{
public:
    // The state of one source of events.
    struct SourceState
    {
        BYTE overrideChannel = 255; // 255: none
        BYTE flags = 0;
        signed char velocityOffset[2] = {0, 0};
        signed char keyOffset[2] = {0, 0};
    };

    // Makes the 16 instruments ("ReWire") and the pending set; E_OUTOFMEMORY into *phr.
    explicit CSoftSynth(HRESULT* phr);
    ~CSoftSynth() override;
    // The filter's lock and device half (set once by the filter, borrowed).
    void AttachOrbi(COrbi* pOrbi) { m_pOrbi = pOrbi; }

    // INivoSoftSynth
    // [ui] may block. Takes over the caller's reference on the host in every case.
    HRESULT Connect(IUnknown* pHost) override;
    HRESULT Disconnect() override;
    HRESULT Start(LONG tick) override;
    HRESULT Loop(LONG firstTick, LONG secondTick) override;
    HRESULT Stop(LONG tick) override;
    // [audio][any] never blocks.
    HRESULT OnEvents(LONG reserved1, LONG reserved2, LONG sourceId, INivoEventQueue* pQueue) override;
    // [midi-in][any] never blocks.
    HRESULT OnLiveInput(LONG sourceId, INivoDataQueue* pQueue) override;
    // [ui] The name queries go to the instrument of channel 0.
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override;
    HRESULT HasPatch(LONG bank, LONG patch) override;
    HRESULT IsPatchValid(LONG bank, LONG patch) override;
    HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) override;
    HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) override;
    HRESULT GetControllerNames(INivoNameList** ppList) override;
    HRESULT GetRpnNames(INivoNameList** ppList) override;
    HRESULT GetNrpnNames(INivoNameList** ppList) override;
    // The instrument of channel mod 16 (AddRef'd); E_INVALIDARG for a negative channel.
    HRESULT GetInstrument(LONG channel, INivoInstrument** ppInstrument) override;

    // INivoNotify. [any] may block.
    HRESULT Notify(const NivoNotification* pNotification) override;
    // INivoInputPort. [any] may block.
    HRESULT SetInputCallback(INivoInputCallback* pCallback) override;
    HRESULT GetInputCallback(INivoInputCallback** ppCallback) override;

    // COrbiSynthContext, the soft synth's eight. The conversions take the filter lock.
    LONGLONG TicksToSamples(LONG ticks) override;
    LONG SamplesToTicks(LONGLONG samples) override;
    LONGLONG SamplesToHostTime(LONGLONG samples) override;
    // The same with the filter lock held already (the render path's). [audio] never blocks
    // beyond the host's converter.
    LONGLONG TicksToSamplesLocked(LONG ticks);
    LONGLONG SamplesToHostTimeLocked(LONGLONG samples);
    IVirelTransport* GetHostTransport() override { return m_pTransport; }
    CTethraInstrument* GetInstrument(int channel) override;
    INivoTempoMap* GetTempoMap() override { return m_pTempoMap; }
    INivoMeterMap* GetMeterMap() override { return m_pMeterMap; }
    BOOL IsStarted() override { return m_bStarted; }

    // For the filter, with the filter lock held. [audio] never blocks.
    // Schedules the inbox, then moves the events due before blockClock + frames into the
    // render queue: at most kMaxBlockEvents; beyond that the rest waits for the next block,
    // note-offs of notes already sounding first.
    void PrepareBlock(LONG frames);
    // The block clock moves on by frames; the rendered events leave the render queue.
    void FinishBlock(LONG frames);
    // A block rendered without the lock (silence): the clock moves on at the next PrepareBlock.
    // [audio] never blocks.
    void SkipBlock(LONG frames) { m_llSkippedFrames.fetch_add(frames, std::memory_order_relaxed); }
    LONGLONG GetBlockClock() const { return m_llBlockClock; }
    const RenderQueue* GetRenderQueue() const { return &m_renderQueue; }
    BOOL IsConnected() const { return m_bConnected; }
    INivoNotifyHost* GetNotifyHost() const { return m_pNotifyHost; }
    // Counters. [any] never blocks.
    LONG GetDroppedEvents() const { return m_cDroppedEvents.load(); }
    LONG GetDeferredEvents() const { return m_cDeferredEvents.load(); }
    size_t GetPendingCount() const { return m_pending.Count(); }
    // With the lock held: a source's state, null when it has none.
    const SourceState* FindSourceState(LONG sourceId) const;

protected:
    COrbi* m_pOrbi = nullptr; // borrowed: a base of the same filter

private:
    // With the lock held: inserts one event (a note twice), as the event filter allows.
    HRESULT Schedule(const NivoEvent& event, LONG sourceId, LONG origin, LONGLONG sampleTime);
    // With the lock held: the sample time of a sequenced event's tick.
    LONGLONG AlignTicks(LONG ticks);
    // With the lock held: schedules what waits in the inbox (events of an earlier start are
    // dropped).
    void MergeInbox();
    // [any] never blocks. Puts an event into the inbox; counts it dropped when full.
    void Defer(const NivoEvent& event, LONG sourceId, LONG origin, LONG deltaTicks);
    // A live message as an event; FALSE for a status that is skipped.
    static BOOL EventOfMessage(DWORD message, NivoEvent* pEvent);
    // With the lock held: applies the source's state; FALSE when the event is dropped.
    BOOL ApplySourceState(QueuedEvent* pEvent);
    void ReleaseHost();
    // With the lock held: a start (its generation counted already) and a stop.
    void StartLocked(LONG tick);
    void StopLocked();
    // With the lock held, on the render thread: does the start or stop, then the loops and the
    // inbox's events in the order they came, that render-path calls kept aside while the lock
    // was busy (nothing off the render path).
    void ApplyDeferred();
    // With the lock held, on the render thread: applies the loops kept aside, up to the first
    // count of them, that are not applied yet.
    void ApplyDeferredLoops(int count);

    enum : int { kNoDeferred = 0, kDeferredStart = 1, kDeferredStop = 2, kDeferredLoops = 8 };
    struct DeferredLoop
    {
        LONG from;
        LONG to;
    };

    INivoTempoMap* m_pTempoMap = nullptr;          // guarded by the filter lock
    INivoMeterMap* m_pMeterMap = nullptr;          // guarded by the filter lock
    INivoTimeConverter* m_pTimeConverter = nullptr; // guarded by the filter lock
    INivoInputCallback* m_pHostCallback = nullptr; // guarded by the filter lock
    INivoNotifyHost* m_pNotifyHost = nullptr;      // guarded by the filter lock
    IVirelTransport* m_pTransport = nullptr;       // guarded by the filter lock
    INivoInputCallback* m_pInputCallback = nullptr; // guarded by the filter lock
    BOOL m_bConnected = FALSE;                     // guarded by the filter lock
    CTethraInstrument* m_apInstruments[16] = {};   // one reference each
    CTethraPendingSet m_pending;                   // guarded by the filter lock
    RenderQueue m_renderQueue;                     // guarded by the filter lock
    std::map<LONG, SourceState> m_sources;         // guarded by the filter lock
    LONGLONG m_llStartSample = 0;                  // guarded by the filter lock
    LONGLONG m_llBlockClock = 0;                   // guarded by the filter lock
    LONGLONG m_llLoopOffset = 0;                   // guarded by the filter lock
    BOOL m_bStarted = FALSE;                       // guarded by the filter lock
    CTethraEventInbox m_inbox;
    std::atomic<ULONG> m_generation{0};            // start count, written under the lock
    std::atomic<LONGLONG> m_llSkippedFrames{0};
    std::atomic<LONG> m_cDroppedEvents{0};
    std::atomic<LONG> m_cDeferredEvents{0};
    QueuedEvent m_due[kMaxBlockEvents * 2];        // guarded by the filter lock: block preparation's scratch
    // Kept aside by render-path calls that found the lock busy; the render thread's alone.
    int m_deferredTransport = kNoDeferred;
    LONG m_lDeferredStartTick = 0;
    DeferredLoop m_deferredLoops[kDeferredLoops] = {};
    int m_nDeferredLoops = 0;
    int m_nAppliedLoops = 0; // of those kept aside, applied already (while the inbox merges)
};
} // namespace Tethra
