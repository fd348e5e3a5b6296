/*
 * Turns sequenced events and live MIDI messages into events timed in samples and hands them to the
 * device block by block. Incoming events are scheduled in the pending set when the filter lock is
 * free; otherwise they wait in the inbox, and the render thread's transport calls are kept aside.
 * The next holder of the lock merges the inbox, so merging comes before anything that changes the
 * clock or the loop offset. For each block PrepareBlock moves what is due into the render queue,
 * and FinishBlock advances the clock and empties that queue.
 */
#include "TethraSoftSynth.h"

#include "CTethraInstrument.h"
#include "CTethraLock.h"
#include "INivoDataQueue.h"
#include "INivoEventQueue.h"
#include "RenderCheck.h"

#include <algorithm>
#include <bitset>
#include <new>

namespace Tethra
{
namespace
{
// Clearing the pointer makes a second call harmless, as when the destructor follows Disconnect.
template <class T>
void ReleaseAndClear(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// Takes an int so that a sum can leave the range before it is cut: 120 + 20 gives 127, 10 - 20
// gives 0.
BYTE ClampMidi(int value)
{
    return static_cast<BYTE>(std::clamp(value, 0, 127));
}

} // namespace

CSoftSynth::CSoftSynth(HRESULT* phr)
{
    HRESULT hr = S_OK;
    for (int channel = 0; channel < 16; ++channel)
    {
        m_apInstruments[channel] = new (std::nothrow) CTethraInstrument(channel, "ReWire");
        if (m_apInstruments[channel] == nullptr)
            hr = E_OUTOFMEMORY;
        else
            m_apInstruments[channel]->AddRef();
    }
    if (!m_pending.IsValid() || !m_inbox.IsValid())
        hr = E_OUTOFMEMORY;
    // An error already in phr is kept; this one is reported only over a success.
    if (phr != nullptr && SUCCEEDED(*phr) && FAILED(hr))
        *phr = hr;
}

CSoftSynth::~CSoftSynth()
{
    ReleaseHost();
    ReleaseAndClear(m_pInputCallback);
    for (CTethraInstrument*& pInstrument : m_apInstruments)
        ReleaseAndClear(pInstrument);
}

// Leaves m_pInputCallback alone: that one is set separately and survives a disconnect. Takes no
// lock itself, so callers other than the destructor hold it.
void CSoftSynth::ReleaseHost()
{
    ReleaseAndClear(m_pTempoMap);
    ReleaseAndClear(m_pMeterMap);
    ReleaseAndClear(m_pTimeConverter);
    ReleaseAndClear(m_pHostCallback);
    ReleaseAndClear(m_pNotifyHost);
    ReleaseAndClear(m_pTransport);
    m_bConnected = FALSE;
}

// The tempo and meter maps are required, the other interfaces optional. The inner block ends
// before the host's reference is released, so this function no longer holds the lock at that
// point.
HRESULT CSoftSynth::Connect(IUnknown* pHost)
{
    if (pHost == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    {
        CAutoLock lock(m_pOrbi);
        if (m_bConnected)
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = pHost->QueryInterface(IID_INivoTempoMap, reinterpret_cast<void**>(&m_pTempoMap));
        if (SUCCEEDED(hr))
        {
            // The result is ignored on purpose: without a converter the tick and sample
            // conversions fall back to the tempo map.
            pHost->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&m_pTimeConverter));
            hr = pHost->QueryInterface(IID_INivoMeterMap, reinterpret_cast<void**>(&m_pMeterMap));
        }
        if (SUCCEEDED(hr))
        {
            m_bConnected = TRUE;
            pHost->QueryInterface(IID_INivoInputCallback, reinterpret_cast<void**>(&m_pHostCallback));
            pHost->QueryInterface(IID_INivoNotifyHost, reinterpret_cast<void**>(&m_pNotifyHost));
            pHost->QueryInterface(IID_IVirelTransport, reinterpret_cast<void**>(&m_pTransport));
            hr = S_OK;
        }
        else if (hr != E_UNEXPECTED)
        {
            // Drops what was fetched before the failure. A refused second Connect must not get
            // here, since the pointers then belong to the connection already in place.
            ReleaseHost();
        }
    }
    // Soft synths take over the caller's reference, whatever the answer.
    pHost->Release();
    return hr;
}

HRESULT CSoftSynth::Disconnect()
{
    CAutoLock lock(m_pOrbi);
    ReleaseHost();
    return S_OK;
}

// The render thread only tries the lock, so it never waits here; other threads do wait.
HRESULT CSoftSynth::Start(LONG tick)
{
    CTethraLock lock(m_pOrbi, IsInRender() ? CTethraLock::kTry : CTethraLock::kTake);
    if (!lock.Held())
    {
        // Kept aside: the events the inbox takes from now on belong to the new start, those
        // before it are void, as are the loops kept aside before it.
        m_generation.fetch_add(1, std::memory_order_release);
        // A later Start or Stop kept aside overwrites this one: only the last takes effect.
        m_lDeferredStartTick = tick;
        m_nDeferredLoops = 0;
        m_nAppliedLoops = 0;
        m_deferredTransport = kDeferredStart;
        return S_OK;
    }
    // The inbox is drained under the old generation. An entry stamped after this merge but before
    // the number goes up is skipped by the next merge.
    ApplyDeferred();
    MergeInbox();
    m_generation.fetch_add(1, std::memory_order_release);
    StartLocked(tick);
    return S_OK;
}

// Makes the start tick sample 0 of the block clock. The caller holds the lock and raises the
// generation itself.
void CSoftSynth::StartLocked(LONG tick)
{
    m_pending.Clear();
    m_renderQueue.count = 0;
    m_llStartSample = TicksToSamplesLocked(tick);
    m_llBlockClock = 0;
    // Frames skipped before the start must not move the new clock.
    m_llSkippedFrames.store(0, std::memory_order_relaxed);
    m_llLoopOffset = 0;
    m_bStarted = TRUE;
}

// Adds the distance between the two ticks to the loop offset, so events after a jump back continue
// on the rising block clock. With the start at sample 0, firstTick at sample 0 and secondTick at
// 96000, an event written at sample 100 is due at 96100.
HRESULT CSoftSynth::Loop(LONG firstTick, LONG secondTick)
{
    CTethraLock lock(m_pOrbi, IsInRender() ? CTethraLock::kTry : CTethraLock::kTake);
    if (!lock.Held())
    {
        // A loop that finds the table full is left out and counted with the dropped events.
        if (m_nDeferredLoops < kDeferredLoops)
            m_deferredLoops[m_nDeferredLoops++] = DeferredLoop{firstTick, secondTick};
        else
            ++m_cDroppedEvents;
        return S_OK;
    }
    ApplyDeferred();
    // The events that came before the loop are timed before it shifts the clock.
    MergeInbox();
    m_llLoopOffset += TicksToSamplesLocked(secondTick) - TicksToSamplesLocked(firstTick);
    return S_OK;
}

HRESULT CSoftSynth::Stop(LONG)
{
    CTethraLock lock(m_pOrbi, IsInRender() ? CTethraLock::kTry : CTethraLock::kTake);
    if (!lock.Held())
    {
        // The generation stays as it is: events waiting in the inbox still reach StopLocked, which
        // keeps their note-offs.
        m_nDeferredLoops = 0;
        m_nAppliedLoops = 0;
        m_deferredTransport = kDeferredStop;
        return S_OK;
    }
    ApplyDeferred();
    StopLocked();
    return S_OK;
}

// Merges first so that note-offs still in the inbox are kept too. Skipped frames are added to the
// time because the next PrepareBlock adds them to the clock: clock 48000 with 512 skipped gives
// 48512, the start of that block.
void CSoftSynth::StopLocked()
{
    MergeInbox();
    m_bStarted = FALSE;
    m_renderQueue.count = 0;
    // The held notes end with the next block: their note-offs stay, due at once.
    m_pending.KeepNoteOffsAt(m_llBlockClock + m_llSkippedFrames.load(std::memory_order_relaxed));
}

// Called with the lock held, before the new call or event is handled, so that what was kept aside
// takes effect in its original order.
void CSoftSynth::ApplyDeferred()
{
    // Only the render thread keeps calls aside, and only it reads them back.
    if (!IsInRender())
        return;
    // Comes before the loops: keeping a Start or Stop aside empties the loop list, so the loops
    // still in it came later.
    if (m_deferredTransport == kDeferredStart)
        StartLocked(m_lDeferredStartTick);
    else if (m_deferredTransport == kDeferredStop)
        StopLocked();
    m_deferredTransport = kNoDeferred;
    // The inbox's events between the loops, as they came, then the loops after the last one.
    MergeInbox();
    // With three loops kept and the last event stamped 2, the merge has applied two and this
    // applies the third.
    ApplyDeferredLoops(m_nDeferredLoops);
    m_nDeferredLoops = 0;
    m_nAppliedLoops = 0;
}

// Applies the kept loops up to count, each once: m_nAppliedLoops remembers how far earlier calls
// came.
void CSoftSynth::ApplyDeferredLoops(int count)
{
    // An event may be stamped with more loops than are left, because a Stop kept aside after it
    // emptied the list.
    const int last = std::min(count, m_nDeferredLoops);
    for (; m_nAppliedLoops < last; ++m_nAppliedLoops)
    {
        const DeferredLoop& loop = m_deferredLoops[m_nAppliedLoops];
        m_llLoopOffset += TicksToSamplesLocked(loop.to) - TicksToSamplesLocked(loop.from);
    }
}

// Song position to block clock time. With the start at sample 48000 and no loops, a tick at sample
// 60000 becomes 12000.
LONGLONG CSoftSynth::AlignTicks(LONG ticks)
{
    return TicksToSamplesLocked(ticks) - m_llStartSample + m_llLoopOffset;
}

// The caller holds the lock. A refused or dropped event still answers S_OK; drops show only in the
// counter.
HRESULT CSoftSynth::Schedule(const NivoEvent& event, LONG sourceId, LONG origin, LONGLONG sampleTime)
{
    if (!m_pOrbi->AcceptEvent(event))
        return S_OK;
    // The sequence 0 is a placeholder that Push replaces.
    QueuedEvent queued{event, sourceId, origin, sampleTime, 0};
    // Live notes skip this branch: their note-off arrives as a message of its own.
    if (event.lKind == NIVO_NOTE && origin == kOriginSequenced)
    {
        // A note goes in twice: its note-on now, its note-off at its end. Both or neither.
        const DWORD duration = event.note.dwDuration;
        QueuedEvent off = queued;
        off.event.note.dwDuration = 0;
        // A note at tick 960 lasting 480 ends at tick 1440. With a duration of 0 both halves fall
        // on one sample, and the note-on stays first because it is pushed first.
        off.sampleTime = AlignTicks(static_cast<LONG>(event.lTime + static_cast<LONG>(duration)));
        queued.event.note.dwDuration = kNoteOnDuration;
        if (!m_pending.Push(queued))
        {
            ++m_cDroppedEvents;
            return S_OK;
        }
        // Push takes a note-on only below 7168 pending events, so its note-off still finds a place
        // below 8192.
        if (!m_pending.Push(off))
            ++m_cDroppedEvents;
        return S_OK;
    }
    if (!m_pending.Push(queued))
        ++m_cDroppedEvents;
    return S_OK;
}

// Stores ticks, not samples: the conversion needs the clock and loop offset, which only the holder
// of the lock may read.
void CSoftSynth::Defer(const NivoEvent& event, LONG sourceId, LONG origin, LONG deltaTicks)
{
    // The loops kept aside are the render thread's: only its events are placed among them.
    const int loopsBefore = IsInRender() ? m_nDeferredLoops : 0;
    const InboxEntry entry{event, sourceId, origin, deltaTicks, m_generation.load(std::memory_order_acquire), loopsBefore};
    if (m_inbox.Push(entry))
        ++m_cDeferredEvents;
    else
        ++m_cDroppedEvents;
}

// The caller holds the lock. Merging gives the waiting events their sequence numbers before those
// of the caller's own events, so they stay ahead at equal times.
void CSoftSynth::MergeInbox()
{
    InboxEntry entry;
    const ULONG generation = m_generation.load(std::memory_order_acquire);
    while (m_inbox.Pop(&entry))
    {
        if (entry.generation != generation)
            continue; // it came before the last start
        if (entry.origin == kOriginLive)
        {
            // Counted from the clock at the merge, as the clock could not be read when the event
            // arrived.
            Schedule(entry.event, entry.sourceId, entry.origin, m_llBlockClock + TicksToSamplesLocked(entry.deltaTicks));
            continue;
        }
        // A sequenced event is timed with the loops kept aside before it (the render thread's).
        if (IsInRender())
            ApplyDeferredLoops(entry.loopsBefore);
        Schedule(entry.event, entry.sourceId, entry.origin, AlignTicks(entry.event.lTime));
    }
}

// Never waits for the lock. One attempt decides for the whole queue, so its events are either all
// scheduled directly or all deferred.
HRESULT CSoftSynth::OnEvents(LONG, LONG, LONG sourceId, INivoEventQueue* pQueue)
{
    if (pQueue == nullptr)
        return E_POINTER;
    LONG count = 0;
    HRESULT hr = pQueue->GetCount(&count);
    if (FAILED(hr))
        return hr;
    CTethraLock lock(m_pOrbi, CTethraLock::kTry);
    if (lock.Held())
    {
        ApplyDeferred();
        MergeInbox();
    }
    for (LONG i = 0; i < count; ++i)
    {
        NivoEvent event{};
        hr = pQueue->GetAt(i, &event);
        if (FAILED(hr))
            return hr; // what was read before stays scheduled
        if (lock.Held())
            Schedule(event, sourceId, kOriginSequenced, AlignTicks(event.lTime));
        else
            Defer(event, sourceId, kOriginSequenced, 0);
    }
    return S_OK;
}

// Unpacks a short MIDI message: status in the low byte, then two data bytes of 7 bits. 0x643C90 is
// a note-on for channel 0, key 60, velocity 100. FALSE for system messages (0xF0 and up) and for a
// low byte below 0x80.
BOOL CSoftSynth::EventOfMessage(DWORD message, NivoEvent* pEvent)
{
    const BYTE status = static_cast<BYTE>(message & 0xFF);
    const BYTE d1 = static_cast<BYTE>((message >> 8) & 0x7F);
    const BYTE d2 = static_cast<BYTE>((message >> 16) & 0x7F);
    NivoEvent& e = *pEvent;
    e = NivoEvent{};
    e.bPort = 0;
    e.bChannel = status & 0x0F;
    switch (status & 0xF0)
    {
    case 0x90:
    case 0x80:
        e.lKind = NIVO_NOTE;
        e.note.bKey = d1;
        e.note.bVelocity = d2;
        e.note.bReleaseVelocity = 64;
        // In MIDI a note-on with velocity 0 is a note-off, so it gets the duration 0 of one.
        e.note.dwDuration = ((status & 0xF0) == 0x90 && d2 > 0) ? kNoteOnDuration : 0;
        return TRUE;
    case 0xA0:
        e.lKind = NIVO_KEYAFTERTOUCH;
        e.keyAft.bKey = d1;
        e.keyAft.bAmount = d2;
        return TRUE;
    case 0xB0:
        e.lKind = NIVO_CONTROLLER;
        e.controller.bNumber = d1;
        e.controller.bValue = d2;
        return TRUE;
    case 0xC0:
        e.lKind = NIVO_PATCH;
        e.patch.bPatch = d1;
        // The message itself carries no bank number.
        e.patch.nBank = -1;
        return TRUE;
    case 0xD0:
        e.lKind = NIVO_CHANAFTERTOUCH;
        e.chanAft.bAmount = d1;
        return TRUE;
    case 0xE0:
        e.lKind = NIVO_WHEEL;
        // Two 7-bit halves centred on 0: d2 = 64 and d1 = 0 give 0, and the range is -8192 to
        // 8191.
        e.wheel.nValue = static_cast<SHORT>(d2 * 128 + d1 - 8192);
        return TRUE;
    default:
        return FALSE;
    }
}

// Live messages are placed relative to the first record of the queue: times 1000 and 1010 are due
// 0 and 10 ticks after the block clock.
HRESULT CSoftSynth::OnLiveInput(LONG sourceId, INivoDataQueue* pQueue)
{
    if (pQueue == nullptr)
        return E_POINTER;
    LONG count = 0;
    HRESULT hr = pQueue->GetCount(&count);
    if (FAILED(hr))
        return hr;
    CTethraLock lock(m_pOrbi, CTethraLock::kTry);
    if (lock.Held())
        MergeInbox();
    LONG firstTime = 0;
    for (LONG i = 0; i < count; ++i)
    {
        NivoData record{};
        hr = pQueue->GetAt(i, &record);
        if (FAILED(hr))
            return hr;
        // A record is the message's time in ticks and the message.
        const LONG time = static_cast<LONG>(record.dwReserved);
        // Set before the message is translated, so a first record that is then skipped still
        // serves as the reference.
        if (i == 0)
            firstTime = time;
        NivoEvent event;
        if (!EventOfMessage(record.dwMessage, &event))
            continue;
        event.lTime = time;
        if (lock.Held())
            Schedule(event, sourceId, kOriginLive, m_llBlockClock + TicksToSamplesLocked(time - firstTime));
        else
            Defer(event, sourceId, kOriginLive, time - firstTime);
    }
    return S_OK;
}

// Unlike the lookup in Notify this adds no entry, so the render path allocates nothing here. The
// pointer leads into m_sources: use it only under the lock.
const CSoftSynth::SourceState* CSoftSynth::FindSourceState(LONG sourceId) const
{
    auto it = m_sources.find(sourceId);
    return it != m_sources.end() ? &it->second : nullptr;
}

// Runs when the event is about to be rendered, not when it is scheduled, so a notification also
// affects events already pending. FALSE drops the event.
BOOL CSoftSynth::ApplySourceState(QueuedEvent* pEvent)
{
    const SourceState* pState = FindSourceState(pEvent->sourceId);
    if (pState == nullptr)
        return TRUE;
    NivoEvent& e = pEvent->event;
    // 255 means no override.
    if (pState->overrideChannel != 255)
        e.bChannel = pState->overrideChannel & 0x0F;
    if (e.lKind == NIVO_NOTE)
    {
        // Flags of 0 let every note through. With 0x08 set live notes pass and sequenced ones are
        // dropped; with only 0x02 set both are dropped.
        if (pState->flags != 0 && (pEvent->origin == kOriginSequenced || !(pState->flags & 0x08)))
            return FALSE;
        // Key 60 with offsets 12 and -5 becomes 67.
        e.note.bKey = ClampMidi(e.note.bKey + pState->keyOffset[0] + pState->keyOffset[1]);
        e.note.bVelocity = ClampMidi(e.note.bVelocity + pState->velocityOffset[0] + pState->velocityOffset[1]);
    }
    return TRUE;
}

// Fills the render queue for the next frames. The caller holds the lock and ends the block with
// FinishBlock, which moves the clock on.
void CSoftSynth::PrepareBlock(LONG frames)
{
    ApplyDeferred();
    // Reading and zeroing in one atomic step loses no frames that are added at the same moment.
    m_llBlockClock += m_llSkippedFrames.exchange(0, std::memory_order_relaxed);
    MergeInbox();
    m_renderQueue.count = 0;
    const LONGLONG end = m_llBlockClock + frames;
    // Everything due before the block's end (late events too: they play at its start).
    size_t due = 0;
    constexpr size_t kDueRoom = sizeof(m_due) / sizeof(m_due[0]);
    // With the clock at 48000 and 512 frames, 48511 is still due and 48512 waits. What exceeds
    // m_due stays in the set and is late, thus due, in the next block.
    while (due < kDueRoom && !m_pending.Empty() && m_pending.Top().sampleTime < end)
    {
        m_due[due++] = m_pending.Top();
        m_pending.Pop();
    }
    // More than the device takes: note-offs of notes that sound already go first, then the
    // rest in order; what does not fit waits for the next block, in its order.
    bool selected[kDueRoom];
    const bool overfull = due > static_cast<size_t>(kMaxBlockEvents);
    size_t room = kMaxBlockEvents;
    for (size_t i = 0; i < due; ++i)
        selected[i] = !overfull;
    if (overfull)
    {
        // One bit for each channel and key: channel 2, key 60 is bit 316.
        std::bitset<16 * 128> noteOnSeen;
        for (size_t i = 0; i < due && room > 0; ++i)
        {
            // Meaningful for notes only; both tests below check the kind before using it.
            const size_t key = static_cast<size_t>(m_due[i].event.bChannel & 0x0F) * 128 + (m_due[i].event.note.bKey & 0x7F);
            // A note-off behind its own note-on gets no preference: chosen alone it would be sent
            // a block ahead of the note it ends.
            if (IsNoteOn(m_due[i]))
                noteOnSeen.set(key);
            else if (IsNoteOff(m_due[i]) && !noteOnSeen.test(key))
            {
                selected[i] = true;
                --room;
            }
        }
        // Selecting only marks entries, so the queue is still filled in time order.
        for (size_t i = 0; i < due && room > 0; ++i)
        {
            if (!selected[i])
            {
                selected[i] = true;
                --room;
            }
        }
    }
    for (size_t i = 0; i < due; ++i)
    {
        if (!selected[i])
        {
            // Restore keeps the old sequence, so the event stays ahead of later arrivals at the
            // same time.
            m_pending.Restore(m_due[i]);
            continue;
        }
        QueuedEvent& e = m_due[i];
        // Comes before OnNote so that the hook sees the final channel, key and velocity. An event
        // dropped by either is already out of the set and does not return.
        if (!ApplySourceState(&e))
            continue;
        if (IsNoteOn(e) && m_pOrbi->OnNote(&e) != 0)
            continue;
        // At most kMaxBlockEvents entries are selected, which bounds the count.
        m_renderQueue.events[m_renderQueue.count++] = e;
    }
}

// Takes the same frame count as the PrepareBlock before it, or the clock drifts from the rendered
// audio.
void CSoftSynth::FinishBlock(LONG frames)
{
    m_llBlockClock += frames;
    for (LONG i = 0; i < m_renderQueue.count; ++i)
    {
        QueuedEvent& e = m_renderQueue.events[i];
        // The answer is not needed, since the whole queue is emptied below.
        if (e.event.lKind == NIVO_NOTE)
            m_pOrbi->OnRenderedNote(&e, FALSE);
    }
    // Every event of the block lies before the new clock: the queue is empty again.
    m_renderQueue.count = 0;
}

LONGLONG CSoftSynth::TicksToSamples(LONG ticks)
{
    CTethraLock lock(m_pOrbi, CTethraLock::kTake);
    return TicksToSamplesLocked(ticks);
}

// For callers that already hold the lock. The host's converter has priority; if it fails the
// answer is 0, without a second attempt through the tempo map.
LONGLONG CSoftSynth::TicksToSamplesLocked(LONG ticks)
{
    if (m_pTimeConverter != nullptr)
    {
        NivoTime time{};
        time.format = NIVO_TIME_TICKS;
        time.ticks = ticks;
        if (SUCCEEDED(m_pTimeConverter->ConvertTime(&time, NIVO_TIME_SAMPLES)) && time.format == NIVO_TIME_SAMPLES)
            return time.samples;
        return 0;
    }
    // Multiplies in 64 bits before dividing, to keep the fraction of a second: 500 ms at 44100 Hz
    // is 22050 samples.
    if (m_pTempoMap != nullptr)
        return static_cast<LONGLONG>(m_pTempoMap->TicksToMs(ticks)) * m_pOrbi->GetStreamFormat()->nSamplesPerSec / 1000;
    return 0;
}

LONG CSoftSynth::SamplesToTicks(LONGLONG samples)
{
    CTethraLock lock(m_pOrbi, CTethraLock::kTake);
    if (m_pTimeConverter != nullptr)
    {
        NivoTime time{};
        time.format = NIVO_TIME_SAMPLES;
        time.samples = samples;
        if (SUCCEEDED(m_pTimeConverter->ConvertTime(&time, NIVO_TIME_TICKS)) && time.format == NIVO_TIME_TICKS)
            return time.ticks;
        return 0;
    }
    const DWORD rate = m_pOrbi->GetStreamFormat()->nSamplesPerSec;
    // The rate is a divisor here, hence the test for 0. 22050 samples at 44100 Hz are 500 ms.
    if (m_pTempoMap != nullptr && rate != 0)
        return m_pTempoMap->MsToTicks(static_cast<LONG>(samples * 1000 / rate));
    return 0;
}

LONGLONG CSoftSynth::SamplesToHostTime(LONGLONG samples)
{
    CTethraLock lock(m_pOrbi, CTethraLock::kTake);
    return SamplesToHostTimeLocked(samples);
}

// Has no tempo map fallback: only the converter supplies this time format.
LONGLONG CSoftSynth::SamplesToHostTimeLocked(LONGLONG samples)
{
    if (m_pTimeConverter == nullptr)
        return 0;
    NivoTime time{};
    time.format = NIVO_TIME_SAMPLES;
    time.samples = samples;
    if (SUCCEEDED(m_pTimeConverter->ConvertTime(&time, NIVO_TIME_TICKS_FIXED)) && time.format == NIVO_TIME_TICKS_FIXED)
        return time.ticksFixed;
    return 0;
}

CTethraInstrument* CSoftSynth::GetInstrument(int channel)
{
    return channel >= 0 && channel < 16 ? m_apInstruments[channel] : nullptr;
}

// This and the patch and name queries below ask the instrument of channel 0 on behalf of the whole
// synth.
HRESULT CSoftSynth::GetBanks(LONG** ppBanks, LONG* pCount)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetBanks(ppBanks, pCount);
}

HRESULT CSoftSynth::HasPatch(LONG bank, LONG patch)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->HasPatch(bank, patch);
}

HRESULT CSoftSynth::IsPatchValid(LONG bank, LONG patch)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->IsPatchValid(bank, patch);
}

HRESULT CSoftSynth::GetPatchNames(LONG bank, INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetPatchNames(bank, ppList);
}

HRESULT CSoftSynth::GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetNoteNames(bank, patch, ppList);
}

HRESULT CSoftSynth::GetControllerNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetControllerNames(ppList);
}

HRESULT CSoftSynth::GetRpnNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetRpnNames(ppList);
}

HRESULT CSoftSynth::GetNrpnNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_apInstruments[0]->GetNrpnNames(ppList);
}

// Unlike the overload for the filter, this one adds a reference for the caller and wraps high
// channels: 17 gives the instrument of channel 1.
HRESULT CSoftSynth::GetInstrument(LONG channel, INivoInstrument** ppInstrument)
{
    if (ppInstrument == nullptr)
        return E_POINTER;
    *ppInstrument = nullptr;
    if (channel < 0)
        return E_INVALIDARG;
    CAutoLock lock(m_pOrbi);
    CTethraInstrument* pInstrument = m_apInstruments[channel % 16];
    pInstrument->AddRef();
    *ppInstrument = pInstrument;
    return S_OK;
}

// Changes one setting of a source; ApplySourceState reads it for each block.
HRESULT CSoftSynth::Notify(const NivoNotification* pNotification)
{
    if (pNotification == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pOrbi);
    SourceState* pState = nullptr;
    try
    {
        // The first notification from a source creates its entry, and that allocation can throw.
        pState = &m_sources[pNotification->source];
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    const BYTE value = pNotification->value;
    switch (pNotification->type)
    {
    case 0:
        pState->overrideChannel = value;
        break;
    case 1:
        // Clears the masked bits, then sets those of value: flags 0x0A with mask 0x02 and value 0
        // become 0x08.
        pState->flags = static_cast<BYTE>((pState->flags & ~pNotification->mask) | value);
        break;
    case 2:
    case 3:
        // The byte is read as signed: 0xF4 is -12. Types 2 and 3 fill offsets 0 and 1, which are
        // added together.
        pState->velocityOffset[pNotification->type - 2] = static_cast<signed char>(value);
        break;
    case 4:
    case 5:
        pState->keyOffset[pNotification->type - 4] = static_cast<signed char>(value);
        break;
    default:
        // Unknown types change nothing and still answer S_OK.
        break;
    }
    return S_OK;
}

HRESULT CSoftSynth::SetInputCallback(INivoInputCallback* pCallback)
{
    CAutoLock lock(m_pOrbi);
    // The new reference is taken before the old one is dropped, so setting the same callback again
    // cannot destroy it. Null removes the callback.
    if (pCallback != nullptr)
        pCallback->AddRef();
    ReleaseAndClear(m_pInputCallback);
    m_pInputCallback = pCallback;
    return S_OK;
}

HRESULT CSoftSynth::GetInputCallback(INivoInputCallback** ppCallback)
{
    if (ppCallback == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pOrbi);
    *ppCallback = m_pInputCallback;
    // With no callback set the caller gets null and S_FALSE; otherwise it owns the reference added
    // below.
    if (m_pInputCallback == nullptr)
        return S_FALSE;
    m_pInputCallback->AddRef();
    return S_OK;
}
} // namespace Tethra
