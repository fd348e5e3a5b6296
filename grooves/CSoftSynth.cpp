#include "CSoftSynth.h"

#include "CInstrument.h"
#include "INivoDataQueue.h"
#include "INivoEventQueue.h"
#include "RenderCheck.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// The host's key interface, kept by versions that ask for the meter map.
DEFINE_GUID(IID_INivoKeyMap, 0x1516243C, 0x0D2C, 0x4F9D, 0x96, 0x4D, 0xF3, 0xD7, 0x3D, 0x53, 0xF5, 0xD1);
// Units of ticks x 65536 in one quarter note.
constexpr double kFixedPerBeat = 62914560.0;
// The kind of an event that sets channel flags.
constexpr LONG kChannelFlagsKind = 11;

template <class T>
void ReleaseAndClear(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

BYTE ClampMidi(int v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 127));
}

// Lets go of the lock that a host call took, at the end of the scope.
struct CLeaveHostCall
{
    COrbi* pOrbi;
    ~CLeaveHostCall() { pOrbi->Unlock(); }
};

bool IsNoteOn(const NivoEvent& e)
{
    return e.lKind == NIVO_NOTE && e.note.bVelocity > 0;
}

// A live record (the message's time in ticks and a short message) as an event; false for a
// message that is no channel message.
bool LiveMessageToEvent(const NivoData& record, NivoEvent* pEvent)
{
    const DWORD m = record.dwMessage;
    const BYTE status = static_cast<BYTE>(m & 0xFF);
    const BYTE d1 = static_cast<BYTE>((m >> 8) & 0x7F);
    const BYTE d2 = static_cast<BYTE>((m >> 16) & 0x7F);
    NivoEvent& e = *pEvent;
    e = NivoEvent{};
    e.lTime = static_cast<LONG>(record.dwReserved);
    e.bChannel = status & 0x0F;
    switch (status & 0xF0)
    {
    case 0x90:
    case 0x80:
        // A note-on of velocity 0 and a note-off are both a note without velocity.
        e.lKind = NIVO_NOTE;
        e.note.bKey = d1;
        e.note.bVelocity = (status & 0xF0) == 0x90 ? d2 : 0;
        e.note.bReleaseVelocity = (status & 0xF0) == 0x80 ? d2 : 0;
        break;
    case 0xA0:
        e.lKind = NIVO_KEYAFTERTOUCH;
        e.keyAft.bKey = d1;
        e.keyAft.bAmount = d2;
        break;
    case 0xB0:
        e.lKind = NIVO_CONTROLLER;
        e.controller.bNumber = d1;
        e.controller.bValue = d2;
        break;
    case 0xC0:
        e.lKind = NIVO_PATCH;
        e.patch.bPatch = d1;
        e.patch.nBank = -1;
        break;
    case 0xD0:
        e.lKind = NIVO_CHANAFTERTOUCH;
        e.chanAft.bAmount = d1;
        break;
    case 0xE0:
        e.lKind = NIVO_WHEEL;
        e.wheel.nValue = static_cast<SHORT>(d2 * 128 + d1 - 8192);
        break;
    default:
        return false;
    }
    return true;
}
} // namespace

CSoftSynth::CSoftSynth(COrbi* pOrbi, const SoftSynthOptions& options, HRESULT* phr) : m_pOrbi(pOrbi), m_options(options)
{
    m_pInstrument = new (std::nothrow) CInstrument(options.instrumentName);
    if (m_pInstrument != nullptr)
        m_pInstrument->AddRef();
    else if (phr != nullptr && SUCCEEDED(*phr))
        *phr = E_OUTOFMEMORY;
    try
    {
        m_pending.reserve(kPendingRoom + kDeferredEvents);
        m_late.reserve(kDeferredEvents);
        m_deferredEvents.reserve(kDeferredEvents);
        m_active.reserve(kActiveRoom);
    }
    catch (...)
    {
        if (phr != nullptr && SUCCEEDED(*phr))
            *phr = E_OUTOFMEMORY;
    }
}

CSoftSynth::~CSoftSynth()
{
    ReleaseHost();
    ReleaseAndClear(m_pInputCallback);
    ReleaseAndClear(m_pInstrument);
}

void CSoftSynth::ReleaseHost()
{
    ReleaseAndClear(m_pTempoMap);
    ReleaseAndClear(m_pMeterMap);
    ReleaseAndClear(m_pTimeConverter);
    ReleaseAndClear(m_pKeyMap);
    ReleaseAndClear(m_pHostCallback);
    ReleaseAndClear(m_pNotifyHost);
    m_bConnected = FALSE;
}

HRESULT CSoftSynth::Connect(IUnknown* pHost)
{
    CAutoLock lock(m_pOrbi);
    HRESULT hr = S_OK;
    if (pHost == nullptr)
        return E_POINTER;
    if (m_bConnected)
        hr = E_UNEXPECTED;
    else
        hr = pHost->QueryInterface(IID_INivoTempoMap, reinterpret_cast<void**>(&m_pTempoMap));
    if (SUCCEEDED(hr) && m_options.requireMeterMap)
    {
        hr = pHost->QueryInterface(IID_INivoMeterMap, reinterpret_cast<void**>(&m_pMeterMap));
        if (FAILED(hr))
            ReleaseAndClear(m_pTempoMap);
        else
            pHost->QueryInterface(IID_INivoKeyMap, reinterpret_cast<void**>(&m_pKeyMap));
    }
    if (SUCCEEDED(hr))
    {
        pHost->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&m_pTimeConverter));
        pHost->QueryInterface(IID_INivoInputCallback, reinterpret_cast<void**>(&m_pHostCallback));
        pHost->QueryInterface(IID_INivoNotifyHost, reinterpret_cast<void**>(&m_pNotifyHost));
        m_bConnected = TRUE;
    }
    // The caller hands over its reference in every case.
    pHost->Release();
    return hr;
}

HRESULT CSoftSynth::Disconnect()
{
    CAutoLock lock(m_pOrbi);
    ReleaseHost();
    return S_OK;
}

BOOL CSoftSynth::EnterHostCall()
{
    if (IsInRender())
        return m_pOrbi->TryLock();
    m_pOrbi->Lock();
    return TRUE;
}

void CSoftSynth::ApplyDeferred()
{
    // Only the render thread keeps calls aside, and only it reads them back.
    if (!IsInRender())
        return;
    if (m_deferredTransport == kDeferredStart)
        StartLocked(m_lDeferredStartTick);
    else if (m_deferredTransport == kDeferredStop)
        StopLocked();
    m_deferredTransport = kNoDeferred;
    // The loops and the events in the order they came: an event is converted with the loops
    // that came before it, so that it keeps its place on the synth's clock.
    int loops = 0;
    auto applyLoopsUpTo = [this, &loops](int count) {
        for (; loops < count && loops < m_nDeferredLoops; ++loops)
            m_loopOffset += TicksToSamplesLocked(m_deferredLoops[loops].to) - TicksToSamplesLocked(m_deferredLoops[loops].from);
    };
    for (const DeferredEvent& deferred : m_deferredEvents)
    {
        applyLoopsUpTo(deferred.loopsBefore);
        // Without the host's maps (disconnected meanwhile) an event has no time: it is lost.
        if (m_pTempoMap == nullptr || FAILED(Queue(deferred.event, TRUE)))
            m_lBusyMisses.fetch_add(1, std::memory_order_relaxed);
    }
    applyLoopsUpTo(m_nDeferredLoops);
    m_deferredEvents.clear();
    m_nDeferredLoops = 0;
}

HRESULT CSoftSynth::Start(LONG tick)
{
    if (!EnterHostCall())
    {
        // A start resets the loops' shift and the pending events: the loops and events kept
        // aside before it are void.
        m_lDeferredStartTick = tick;
        m_nDeferredLoops = 0;
        m_deferredEvents.clear();
        m_deferredTransport = kDeferredStart;
        return S_OK;
    }
    ApplyDeferred();
    StartLocked(tick);
    m_pOrbi->Unlock();
    return S_OK;
}

void CSoftSynth::StartLocked(LONG tick)
{
    FinishBlock(TRUE);
    m_pending.clear();
    m_late.clear();
    m_active.clear();
    m_startSamples = TicksToSamplesLocked(tick);
    m_synthPosition = 0;
    m_loopOffset = 0;
    m_bRunning = TRUE;
    m_pOrbi->OnStart(m_startSamples);
}

HRESULT CSoftSynth::Loop(LONG fromTick, LONG toTick)
{
    if (!EnterHostCall())
    {
        // Converted under the lock later; loops beyond the room kept are lost and counted.
        if (m_nDeferredLoops < kDeferredLoops)
            m_deferredLoops[m_nDeferredLoops++] = DeferredLoop{fromTick, toTick};
        else
            m_lBusyMisses.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }
    ApplyDeferred();
    m_loopOffset += TicksToSamplesLocked(toTick) - TicksToSamplesLocked(fromTick);
    m_pOrbi->Unlock();
    return S_OK;
}

HRESULT CSoftSynth::Stop(LONG)
{
    if (!EnterHostCall())
    {
        // A stop clears the pending events: the loops and events kept aside before it are void.
        m_nDeferredLoops = 0;
        m_deferredEvents.clear();
        m_deferredTransport = kDeferredStop;
        return S_OK;
    }
    ApplyDeferred();
    StopLocked();
    m_pOrbi->Unlock();
    return S_OK;
}

void CSoftSynth::StopLocked()
{
    FinishBlock(TRUE);
    m_pending.clear();
    m_late.clear();
    m_active.clear();
    m_bRunning = FALSE;
    if (m_options.callStopHook)
        m_pOrbi->OnStop();
}

LONGLONG CSoftSynth::AlignTime(LONG tick)
{
    return TicksToSamplesLocked(tick) - m_startSamples + m_loopOffset;
}

HRESULT CSoftSynth::Queue(const NivoEvent& event, BOOL late)
{
    OrbiEvent e{event, AlignTime(event.lTime), -1};
    if (event.lKind == NIVO_NOTE && event.note.bVelocity > 0 && event.note.dwDuration > 0)
        e.endTime = AlignTime(static_cast<LONG>(event.lTime + static_cast<LONG>(event.note.dwDuration)));
    HRESULT hr = m_pOrbi->OnEvent(&e);
    if (FAILED(hr))
        return hr;
    if (hr == S_OK && late)
    {
        // The late list has the room of the store the events were kept in.
        if (m_late.size() < m_late.capacity())
            m_late.push_back(e);
        else
            m_lBusyMisses.fetch_add(1, std::memory_order_relaxed);
    }
    else if (hr == S_OK)
    {
        // Within the room made at construction: the render path never makes the list grow.
        // An event beyond it is lost and counted (S_FALSE).
        if (m_pending.size() >= m_pending.capacity())
        {
            m_lOverflows.fetch_add(1, std::memory_order_relaxed);
            return S_FALSE;
        }
        m_pending.push_back(e);
    }
    return S_OK;
}

BOOL CSoftSynth::KeepAside(const NivoEvent& event)
{
    if (m_deferredEvents.size() >= m_deferredEvents.capacity())
        return FALSE;
    m_deferredEvents.push_back(DeferredEvent{event, m_nDeferredLoops});
    return TRUE;
}

HRESULT CSoftSynth::KeptAside(HRESULT hr, LONG lost)
{
    if (lost > 0)
        m_lBusyMisses.fetch_add(lost, std::memory_order_relaxed);
    if (FAILED(hr))
        return hr;
    return lost > 0 ? S_FALSE : S_OK;
}

HRESULT CSoftSynth::OnEvents(LONG, LONG, LONG, INivoEventQueue* pQueue)
{
    if (!EnterHostCall())
    {
        // The lock is held elsewhere: the window's events are kept aside, in order, for the
        // next render-path call that gets it; those beyond the store's room are lost and counted
        // (S_FALSE).
        if (pQueue == nullptr)
            return E_POINTER;
        LONG count = 0;
        HRESULT hr = pQueue->GetCount(&count);
        LONG lost = 0;
        for (LONG i = 0; i < count && SUCCEEDED(hr); ++i)
        {
            NivoEvent event{};
            hr = pQueue->GetAt(i, &event);
            if (SUCCEEDED(hr) && !KeepAside(event))
                ++lost;
        }
        return KeptAside(hr, lost);
    }
    const CLeaveHostCall leave{m_pOrbi};
    if (m_pTempoMap == nullptr)
        return E_UNEXPECTED;
    if (pQueue == nullptr)
        return E_POINTER;
    ApplyDeferred();
    LONG count = 0;
    HRESULT hr = pQueue->GetCount(&count);
    BOOL bLost = FALSE;
    for (LONG i = 0; i < count && SUCCEEDED(hr); ++i)
    {
        NivoEvent event{};
        hr = pQueue->GetAt(i, &event);
        if (SUCCEEDED(hr))
            hr = Queue(event);
        if (hr == S_FALSE)
        {
            bLost = TRUE;
            hr = S_OK;
        }
    }
    return SUCCEEDED(hr) && bLost ? S_FALSE : hr;
}

HRESULT CSoftSynth::OnLiveInput(LONG, INivoDataQueue* pQueue)
{
    if (pQueue == nullptr)
        return E_POINTER;
    if (!EnterHostCall())
    {
        // The lock is held elsewhere: the messages are kept aside with the window's events, in
        // the order they came, and reach the synth with the next render-path call or input
        // sample that gets the lock (the next buffer); only those beyond the store's room are
        // lost and counted (S_FALSE).
        LONG count = 0;
        HRESULT hr = pQueue->GetCount(&count);
        LONG lost = 0;
        for (LONG i = 0; i < count && SUCCEEDED(hr); ++i)
        {
            NivoData record{};
            hr = pQueue->GetAt(i, &record);
            NivoEvent event{};
            if (SUCCEEDED(hr) && LiveMessageToEvent(record, &event) && !KeepAside(event))
                ++lost;
        }
        return KeptAside(hr, lost);
    }
    const CLeaveHostCall leave{m_pOrbi};
    if (m_pTempoMap == nullptr)
        return E_UNEXPECTED;
    ApplyDeferred();
    LONG count = 0;
    HRESULT hr = pQueue->GetCount(&count);
    if (FAILED(hr))
        return hr;
    BOOL bLost = FALSE;
    for (LONG i = 0; i < count; ++i)
    {
        NivoData record{};
        hr = pQueue->GetAt(i, &record);
        if (FAILED(hr))
            return hr;
        NivoEvent e{};
        if (!LiveMessageToEvent(record, &e))
            continue;
        hr = Queue(e);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            bLost = TRUE;
    }
    return bLost ? S_FALSE : S_OK;
}

void CSoftSynth::ApplyChannelState(OrbiEvent& oe, bool* pDrop)
{
    *pDrop = false;
    NivoEvent& e = oe.event;
    m_bChannelSeen[e.bChannel & 0x0F] = true;
    ChannelState& state = m_channels[e.bChannel & 0x0F];
    if (e.lKind == kChannelFlagsKind)
    {
        BYTE value = e.abData[0], mask = e.abData[1];
        state.flags = static_cast<BYTE>(value | (state.flags & ~mask));
    }
    else if (e.lKind == NIVO_NOTE && state.flags != 0 && ((e.note.abExtra[0] & 2) || !(state.flags & 8)))
    {
        *pDrop = true;
        return;
    }
    else if (e.lKind == NIVO_NOTE)
    {
        e.note.bKey = ClampMidi(e.note.bKey + state.keyOffset[0] + state.keyOffset[1]);
        if (e.note.bVelocity > 0)
            e.note.bVelocity = ClampMidi(e.note.bVelocity + state.velocityOffset[0] + state.velocityOffset[1]);
    }
    if (state.overrideChannel != 255)
        e.bChannel = state.overrideChannel & 0x0F;
}

void CSoftSynth::TakeLate()
{
    if (m_late.empty())
        return;
    // Within the room made at construction: the pending list never grows here.
    const size_t room = m_pending.capacity() - m_pending.size();
    const size_t taken = std::min(room, m_late.size());
    if (taken < m_late.size())
        m_lBusyMisses.fetch_add(static_cast<LONG>(m_late.size() - taken), std::memory_order_relaxed);
    m_pending.insert(m_pending.begin(), m_late.begin(), m_late.begin() + static_cast<std::ptrdiff_t>(taken));
    m_late.clear();
}

HRESULT CSoftSynth::PrepareBlock(LONG frames)
{
    const LONGLONG clock = m_synthPosition;
    TakeLate();
    // An event whose block went by unrendered (kept aside while the lock was busy, or pending
    // while an input sample went on unprocessed) sounds now, at the block's start, for its
    // whole length.
    for (OrbiEvent& e : m_pending)
    {
        if (e.time >= clock)
            continue;
        const LONGLONG shift = clock - e.time;
        e.time = clock;
        if (e.endTime >= 0)
            e.endTime += shift;
    }
    size_t kept = 0;
    HRESULT hr = S_OK;
    LONG lost = 0;
    for (size_t i = 0; i < m_pending.size(); ++i)
    {
        OrbiEvent e = m_pending[i];
        if (FAILED(hr) || e.time < clock || e.time >= clock + frames)
        {
            m_pending[kept++] = e;
            continue;
        }
        bool drop = false;
        ApplyChannelState(e, &drop);
        if (drop)
            continue;
        // Within the room made at construction: the active list never grows here.
        if (m_active.size() == m_active.capacity())
        {
            ++lost;
            continue;
        }
        if (IsNoteOn(e.event))
        {
            HRESULT hrNote = m_pOrbi->AcceptNote(&e);
            if (FAILED(hrNote))
            {
                hr = hrNote;
                continue;
            }
            if (hrNote != S_OK)
                continue;
        }
        m_active.push_back(e);
    }
    m_pending.resize(kept);
    if (lost > 0)
    {
        m_lOverflows.fetch_add(lost, std::memory_order_relaxed);
        if (hr == S_OK)
            hr = S_FALSE;
    }
    return hr;
}

HRESULT CSoftSynth::FinishBlock(BOOL flush)
{
    const LONGLONG clock = m_synthPosition;
    size_t kept = 0;
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        OrbiEvent& e = m_active[i];
        if (e.endTime >= 0 && e.endTime < clock)
            continue;
        if (m_pOrbi->ReleaseEvent(&e, flush) == S_OK)
            continue;
        m_active[kept++] = e;
    }
    m_active.resize(kept);
    return S_OK;
}

const CSoftSynth::ChannelState* CSoftSynth::FindChannelState(BYTE channel) const
{
    return channel < 16 && m_bChannelSeen[channel] ? &m_channels[channel] : nullptr;
}

LONGLONG CSoftSynth::TicksToSamples(LONG ticks)
{
    CAutoLock lock(m_pOrbi);
    return TicksToSamplesLocked(ticks);
}

LONGLONG CSoftSynth::TicksToSamplesLocked(LONG ticks)
{
    if (m_pTimeConverter != nullptr)
    {
        NivoTime t{};
        t.format = NIVO_TIME_TICKS;
        t.ticks = ticks;
        if (SUCCEEDED(m_pTimeConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)))
            return t.samples;
        return 0;
    }
    if (m_pTempoMap != nullptr)
    {
        LONGLONG ms = m_pTempoMap->TicksToMs(ticks);
        return ms * static_cast<LONGLONG>(m_pOrbi->GetInputFormat()->nSamplesPerSec) / 1000;
    }
    return 0;
}

LONG CSoftSynth::SamplesToTicks(LONGLONG samples)
{
    CAutoLock lock(m_pOrbi);
    if (m_pTimeConverter != nullptr)
    {
        NivoTime t{};
        t.format = NIVO_TIME_SAMPLES;
        t.samples = samples;
        if (SUCCEEDED(m_pTimeConverter->ConvertTime(&t, NIVO_TIME_TICKS)))
            return static_cast<LONG>(t.samples & 0xFFFFFFFF);
        return 0;
    }
    const LONGLONG rate = m_pOrbi->GetInputFormat()->nSamplesPerSec;
    if (m_pTempoMap != nullptr && rate > 0)
        return m_pTempoMap->MsToTicks(static_cast<LONG>(samples * 1000 / rate));
    return 0;
}

double CSoftSynth::FixedTempo()
{
    if (!m_bRunning && m_pTempoMap != nullptr)
    {
        LONG tick = 0, tempo = 0;
        if (SUCCEEDED(m_pTempoMap->GetTempoAt(0, &tick, &tempo)) && tempo > 0)
            return tempo / 100.0;
    }
    return m_options.defaultTempo;
}

BOOL CSoftSynth::ConvertWhileRunning(LONG from, LONGLONG value, LONG to, LONGLONG* pResult)
{
    // The song's own map (tempo changes included) while the song runs; a converter that cannot
    // answer leaves the fixed tempo.
    if (!m_bRunning || m_pTimeConverter == nullptr)
        return FALSE;
    NivoTime t{};
    t.format = from;
    if (from == NIVO_TIME_TICKS_FIXED)
        t.ticksFixed = value;
    else
        t.samples = value;
    if (FAILED(m_pTimeConverter->ConvertTime(&t, to)))
        return FALSE;
    *pResult = to == NIVO_TIME_TICKS_FIXED ? t.ticksFixed : t.samples;
    return TRUE;
}

LONGLONG CSoftSynth::TicksFixedToSamples(LONGLONG ticksFixed)
{
    CAutoLock lock(m_pOrbi);
    LONGLONG samples = 0;
    if (ConvertWhileRunning(NIVO_TIME_TICKS_FIXED, ticksFixed, NIVO_TIME_SAMPLES, &samples))
        return samples;
    return std::llround(ticksFixed / kFixedPerBeat / FixedTempo() * 60.0 * GetSampleRate());
}

LONGLONG CSoftSynth::SamplesToTicksFixed(LONGLONG samples)
{
    CAutoLock lock(m_pOrbi);
    LONGLONG ticksFixed = 0;
    if (ConvertWhileRunning(NIVO_TIME_SAMPLES, samples, NIVO_TIME_TICKS_FIXED, &ticksFixed))
        return ticksFixed;
    LONG rate = GetSampleRate();
    if (rate <= 0)
        return 0;
    return std::llround(static_cast<double>(samples) / rate * FixedTempo() / 60.0 * kFixedPerBeat);
}

LONG CSoftSynth::GetKeyAt(LONGLONG)
{
    // The host site offers no key map (its key-signature map is another interface): no key.
    return -1;
}

LONG CSoftSynth::GetSampleRate()
{
    CAutoLock lock(m_pOrbi);
    if (m_pTimeConverter != nullptr)
    {
        NivoTime t{};
        t.format = NIVO_TIME_SECONDS;
        t.seconds = 1.0;
        if (SUCCEEDED(m_pTimeConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)) && t.samples > 0)
            return static_cast<LONG>(t.samples);
    }
    return 44100;
}

HRESULT CSoftSynth::GetBanks(LONG** ppBanks, LONG* pCount)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetBanks(ppBanks, pCount);
}

HRESULT CSoftSynth::HasPatch(LONG bank, LONG patch)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->HasPatch(bank, patch);
}

HRESULT CSoftSynth::IsPatchValid(LONG bank, LONG patch)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->IsPatchValid(bank, patch);
}

HRESULT CSoftSynth::GetPatchNames(LONG bank, INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetPatchNames(bank, ppList);
}

HRESULT CSoftSynth::GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetNoteNames(bank, patch, ppList);
}

HRESULT CSoftSynth::GetControllerNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetControllerNames(ppList);
}

HRESULT CSoftSynth::GetRpnNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetRpnNames(ppList);
}

HRESULT CSoftSynth::GetNrpnNames(INivoNameList** ppList)
{
    CAutoLock lock(m_pOrbi);
    return m_pInstrument->GetNrpnNames(ppList);
}

HRESULT CSoftSynth::GetInstrument(LONG, INivoInstrument** ppInstrument)
{
    if (ppInstrument == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pOrbi);
    *ppInstrument = m_pInstrument;
    m_pInstrument->AddRef();
    return S_OK;
}

HRESULT CSoftSynth::Notify(const NivoNotification* p)
{
    if (p == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pOrbi);
    m_bChannelSeen[p->source & 0x0F] = true;
    ChannelState& state = m_channels[p->source & 0x0F];
    switch (p->type)
    {
    case 0:
        state.overrideChannel = static_cast<BYTE>(p->value);
        break;
    case 1:
        state.flags = static_cast<BYTE>(p->value | (state.flags & ~p->mask));
        break;
    case 2:
    case 3:
        state.velocityOffset[p->type - 2] = static_cast<signed char>(p->value);
        break;
    case 4:
    case 5:
        state.keyOffset[p->type - 4] = static_cast<signed char>(p->value);
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT CSoftSynth::SetInputCallback(INivoInputCallback* pCallback)
{
    CAutoLock lock(m_pOrbi);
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
    if (m_pInputCallback == nullptr)
        return S_FALSE;
    m_pInputCallback->AddRef();
    return S_OK;
}
