// CTethraDevice: the audio side. Render runs on the filter's streaming thread under the filter
// lock (which the render path only tries): it never blocks and never allocates. Render-path
// rules: engine/README.md.

#include "CTethraDevice.h"

#include "CReWireSystem.h"
#include "FloatControl.h"
#include "IDeferZeroFill.h"
#include "TethraOrbiSynthContext.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Tethra
{
namespace
{
// The block size the device is told to expect at most while streaming.
constexpr LONG kStreamMaxBlockFrames = 32768;
// Host positions are ticks x 65536: whole ticks are the position shifted right by 16.
constexpr int kHostToTicksShift = 16;

// Channel 33 sets bit 1 of word 1. The bits already set stay, so the output pins of a block add up
// in one mask.
void SetBit(DWORD* pMask, int bit)
{
    pMask[bit / 32] |= 1u << (bit % 32);
}

bool HasBit(const DWORD* pMask, int bit)
{
    return (pMask[bit / 32] >> (bit % 32)) & 1u;
}

// Sorts what the device sends back: these five kinds are kept for the idle thread, and
// CollectDeviceRequests passes over the rest.
bool IsRequest(WORD kind)
{
    return kind == RWM2_REQUEST_REPOSITION || kind == RWM2_REQUEST_LOOP || kind == RWM2_REQUEST_PLAY || kind == RWM2_REQUEST_STOP ||
           kind == RWM2_REQUEST_EVENT_INFO;
}

// The sample's zero-fill interface (AddRef'd), or null when it has none.
IDeferZeroFill* DeferOf(IMediaSample* pSample)
{
    IDeferZeroFill* pDefer = nullptr;
    if (pSample == nullptr || FAILED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        return nullptr;
    return pDefer;
}

// The host's position (ticks x 65536) from its transport, 0 when it has none.
LONGLONG HostPosition(IVirelTransport* pTransport)
{
    if (pTransport == nullptr)
        return 0;
    NivoTime time{};
    time.format = NIVO_TIME_TICKS_FIXED;
    if (FAILED(pTransport->GetTransportTime(0, &time)))
        return 0;
    // The transport may answer in whole ticks although the fixed format was asked for, so that
    // answer is scaled up: 960 ticks become 960 x 65536 = 62914560.
    return time.format == NIVO_TIME_TICKS_FIXED ? time.ticksFixed : static_cast<LONGLONG>(time.ticks) << kHostToTicksShift;
}
} // namespace

// Refills both records before a drive call, for Render and for IdleDrive. The masks, buffer
// pointers and event counts are reset so that nothing of the previous block reaches the device;
// Render fills in its events and buffers afterwards. The loop fields are left alone on purpose:
// ReadHostLoop sets them when streaming starts, and they must last from block to block.
void CTethraDevice::PrepareDriveInput(LONG mode, LONGLONG position, LONG frames)
{
    m_driveIn.dwSize = sizeof(RWM2DriveInput);
    m_driveIn.events.dwSize = sizeof(RWM2EventBuffer);
    m_driveIn.events.dwEventSize = sizeof(RWM2Event);
    m_driveIn.events.dwCount = 0;
    m_driveIn.events.dwCapacity = kMaxBlockEvents;
    m_driveIn.events.pEvents = m_aInputEvents;
    std::memset(m_driveIn.adwSuppliedMask, 0, sizeof(m_driveIn.adwSuppliedMask));
    std::memset(m_driveIn.apBuffers, 0, sizeof(m_driveIn.apBuffers));
    // One quarter note is 960 ticks, so the host's 62914560 shifted right by 12 gives the device's
    // 15360.
    m_driveIn.lPlayPosition = static_cast<LONG>(position >> kHostToDeviceShift);
    m_driveIn.lFrames = frames;
    m_driveIn.lMode = mode;
    // These defaults, with the 4/4 below, stand when the host has no tempo or meter map or the
    // lookup fails. A map value is multiplied by 10, so 10000 in the map equals this default.
    m_driveIn.lTempo = 100000;
    m_driveIn.lSignatureNumerator = 4;
    m_driveIn.lSignatureDenominator = 4;
    const LONG tick = static_cast<LONG>(position >> kHostToTicksShift);
    if (INivoTempoMap* pTempo = m_pContext->GetTempoMap())
    {
        const LONG index = pTempo->GetTempoIndexAt(tick);
        LONG changeTick = 0, tempo = 0;
        if (index >= 0 && SUCCEEDED(pTempo->GetTempoAt(index, &changeTick, &tempo)))
            m_driveIn.lTempo = tempo * 10;
    }
    if (INivoMeterMap* pMeter = m_pContext->GetMeterMap())
    {
        const LONG index = pMeter->GetMeterIndexAt(tick);
        LONG changeTick = 0, numerator = 0, power = 0;
        // The map gives the denominator as a power of two: 6/8 has power 3, and 1 << 3 is 8. The
        // range test keeps the shift within a positive 32-bit value.
        if (index >= 0 && SUCCEEDED(pMeter->GetMeterChangeAt(index, &changeTick, &numerator, &power)) && power >= 0 && power < 31)
        {
            m_driveIn.lSignatureNumerator = numerator;
            m_driveIn.lSignatureDenominator = 1 << power;
        }
    }
    m_driveOut.dwSize = sizeof(RWM2DriveOutput);
    m_driveOut.events.dwSize = sizeof(RWM2EventBuffer);
    m_driveOut.events.dwEventSize = sizeof(RWM2Event);
    m_driveOut.events.dwCount = 0;
    m_driveOut.events.dwCapacity = static_cast<DWORD>(m_cOutputCapacity);
    m_driveOut.events.pEvents = m_pOutputEvents.get();
    std::memset(m_driveOut.adwRenderedMask, 0, sizeof(m_driveOut.adwRenderedMask));
}

void CTethraDevice::ConvertEvent(LONGLONG eventBase, RWM2Event* pOut, const QueuedEvent& queued) const
{
    const NivoEvent& e = queued.event;
    *pOut = RWM2Event{};
    pOut->wKind = RWM2_EVENT_MIDI;
    const LONGLONG offset = queued.sampleTime - eventBase;
    // The offset counts frames from the block's start: an event at 1100 with the base at 1000 gets
    // 100. One that is already due, say at 990, goes to frame 0 rather than to a negative offset.
    pOut->midi.lFrameOffset = offset > 0 ? static_cast<LONG>(offset) : 0;
    pOut->midi.wBus = m_bEventBus;
    pOut->midi.wChannel = e.bChannel & 0x0F;
    switch (e.lKind)
    {
    case NIVO_NOTE:
        // The duration tells start from end: a note with one is a note-on, and a note with
        // duration 0 is a note-off. The status carries no channel number, which travels in
        // wChannel.
        pOut->midi.wStatus = e.note.dwDuration != 0 ? 0x90 : 0x80;
        pOut->midi.wData1 = e.note.bKey;
        pOut->midi.wData2 = e.note.bVelocity;
        break;
    case NIVO_KEYAFTERTOUCH:
        pOut->midi.wStatus = 0xA0;
        pOut->midi.wData1 = e.keyAft.bKey;
        pOut->midi.wData2 = e.keyAft.bAmount;
        break;
    case NIVO_CONTROLLER:
        pOut->midi.wStatus = 0xB0;
        pOut->midi.wData1 = e.controller.bNumber;
        pOut->midi.wData2 = e.controller.bValue;
        break;
    case NIVO_PATCH:
        pOut->midi.wStatus = 0xC0;
        pOut->midi.wData1 = e.abData[0];
        pOut->midi.wData2 = e.abData[1];
        break;
    case NIVO_CHANAFTERTOUCH:
        pOut->midi.wStatus = 0xD0;
        pOut->midi.wData1 = e.chanAft.bAmount;
        pOut->midi.wData2 = 0;
        break;
    case NIVO_WHEEL:
    {
        const int w = e.wheel.nValue;
        pOut->midi.wStatus = 0xE0;
        pOut->midi.wData1 = static_cast<WORD>(w & 0x7F);
        // The wheel value is centred on 0, MIDI's on 8192. At 100, the high part is 8292 >> 7 = 64
        // and the low part 100. The low part needs no offset, because 8192 is a multiple of 128.
        pOut->midi.wData2 = static_cast<WORD>(((w + 8192) >> 7) & 0x7F);
        break;
    }
    default:
        break;
    }
}

HRESULT CTethraDevice::DriveDevice()
{
    // The library runs with every floating-point exception masked, denormals included.
    const unsigned int saved = _controlfp(0, 0);
    _controlfp(_MCW_EM, _MCW_EM);
    const int answer = m_system.Library().RWM2DriveAudioImp(DeviceHandleLocked(), &m_driveIn, &m_driveOut);
    // Only the exception mask is put back, and this happens before the answer is looked at, so a
    // failed drive also leaves the thread's mask as it was.
    _controlfp(saved, _MCW_EM);
    return answer == RWM2_OK ? S_OK : E_FAIL;
}

void CTethraDevice::CollectDeviceRequests()
{
    // The device writes this count, so it is held to the buffer's real capacity before it is used
    // as a loop bound.
    const DWORD count = std::min(m_driveOut.events.dwCount, static_cast<DWORD>(m_cOutputCapacity));
    RWM2Event* pQueue = m_aRequests[m_iFillingRequests];
    for (DWORD i = 0; i < count; ++i)
    {
        const RWM2Event& event = m_pOutputEvents[i];
        if (!IsRequest(event.wKind))
            continue;
        // A full queue drops the new request: audio is never withheld for one.
        if (m_cRequests >= kRequestCapacity)
        {
            ++m_cDroppedRequests;
            continue;
        }
        pQueue[m_cRequests++] = event;
    }
}

HRESULT CTethraDevice::Render(LONGLONG sampleStart, LONG* pFrames, OutputBufferEntry* pEntries, int cEntries, LONGLONG eventBase,
                              const RenderQueue* pQueue)
{
    // A streaming block drives the device itself, so an earlier wish for idle driving lapses here.
    // SetIdleDrive has to be called again for it to hold.
    m_bIdleDrive.store(FALSE, std::memory_order_relaxed);
    if (pFrames == nullptr)
        return S_FALSE;
    const LONG frames = *pFrames;

    // The transport.
    const BOOL playing = m_pContext->IsStarted() && m_nHoldValue.load(std::memory_order_relaxed) == 0;
    LONGLONG position = 0;
    LONG mode = RWM2_MODE_STOPPED;
    if (playing)
    {
        // The conversion re-enters the filter lock this thread holds (no blocking call).
        position = m_pContext->SamplesToHostTime(sampleStart);
        // JUMPED tells the device to take up the position afresh: on the first block after a
        // start, after a stopped block, or when the position runs backwards, as at a loop's
        // return. This must be worked out before m_bWasPlaying and m_llLastPosition take the new
        // block's values.
        mode = (m_bRestart || !m_bWasPlaying || position < m_llLastPosition) ? RWM2_MODE_JUMPED : RWM2_MODE_PLAYING;
        m_llLastPosition = position;
    }
    else if (IVirelTransport* pTransport = m_pContext->GetHostTransport())
    {
        // While stopped or held, the device is still told where the host stands. Without a usable
        // transport the position stays 0.
        LONG exists = 0;
        if (SUCCEEDED(pTransport->GetTransportState(0, &exists)) && exists != 0)
            position = HostPosition(pTransport);
    }
    PrepareDriveInput(mode, position, frames);
    m_bWasPlaying = playing;
    // Clearing this on a stopped block loses nothing: m_bWasPlaying is then FALSE, which makes the
    // next playing block JUMPED anyway.
    m_bRestart = FALSE;

    // The block's events.
    const LONG count = pQueue != nullptr ? std::min(pQueue->count, kMaxBlockEvents) : 0;
    for (LONG i = 0; i < count; ++i)
        ConvertEvent(eventBase, &m_aInputEvents[i], pQueue->events[i]);
    // Set after PrepareDriveInput, which resets the count to 0.
    m_driveIn.events.dwCount = static_cast<DWORD>(count);

    // The output samples as the device's channel buffers.
    for (int i = 0; i < cEntries; ++i)
    {
        OutputBufferEntry& entry = pEntries[i];
        const int channel = FirstChannelOfPin(entry.pinId);
        if (channel < 0 || entry.pSample == nullptr)
            continue;
        const BOOL pair = StartsPair(channel);
        BYTE* pData = nullptr;
        if (FAILED(entry.pSample->GetPointer(&pData)) || pData == nullptr)
            continue;
        if (entry.bSilent)
        {
            // A sample that defers its zero fill cleared itself when its pointer was taken;
            // another is cleared here, over all it will carry.
            IDeferZeroFill* pDefer = DeferOf(entry.pSample);
            if (pDefer != nullptr)
                pDefer->Release();
            else
                std::memset(pData, 0, std::min<size_t>(static_cast<size_t>(frames) * sizeof(float) * (pair ? 2 : 1),
                                                       static_cast<size_t>(entry.pSample->GetSize())));
            entry.bSilent = FALSE;
        }
        SetBit(m_driveIn.adwSuppliedMask, channel);
        m_driveIn.apBuffers[channel] = reinterpret_cast<float*>(pData);
        if (pair)
        {
            SetBit(m_driveIn.adwSuppliedMask, channel + 1);
            // The device gets separate left and right buffers inside one sample: with 512 frames,
            // left fills floats 0 to 511 and right 512 to 1023. They are interleaved after the
            // drive.
            m_driveIn.apBuffers[channel + 1] = reinterpret_cast<float*>(pData) + frames;
        }
    }

    if (FAILED(DriveDevice()))
        return E_FAIL;

    // What the device did not render goes out silent.
    for (int i = 0; i < cEntries; ++i)
    {
        OutputBufferEntry& entry = pEntries[i];
        const int channel = FirstChannelOfPin(entry.pinId);
        if (channel < 0 || HasBit(m_driveOut.adwRenderedMask, channel))
            continue;
        entry.bSilent = TRUE;
        if (IDeferZeroFill* pDefer = DeferOf(entry.pSample))
        {
            pDefer->SetNeedsZeroFill(TRUE);
            pDefer->Release();
        }
    }

    // Pairs come back as two blocks (left, then right) and go out interleaved, in place: the
    // right block lies behind the left one, so the writes never overtake the reads.
    const size_t cbBlock = static_cast<size_t>(frames) * sizeof(float);
    for (int channel = 0; channel + 1 < RWM2_MAX_CHANNELS; channel += 2)
    {
        if (!StartsPair(channel) || !HasBit(m_driveIn.adwSuppliedMask, channel) || !HasBit(m_driveIn.adwSuppliedMask, channel + 1))
            continue;
        if (cbBlock > m_cbScratch)
            return E_OUTOFMEMORY; // sized at the start of streaming for the largest block
        float* pData = m_driveIn.apBuffers[channel];
        const float* pRight = m_driveIn.apBuffers[channel + 1];
        // The left block is copied away first because the interleaved writes run over it. The
        // right block can stay: with 4 frames, the last step writes floats 6 and 7 and reads its
        // right value from float 7 itself.
        std::memcpy(m_pScratch.get(), pData, cbBlock);
        for (LONG j = 0; j < frames; ++j)
        {
            pData[2 * j] = m_pScratch[j];
            pData[2 * j + 1] = pRight[j];
        }
    }

    CollectDeviceRequests();
    return S_OK;
}

BOOL CTethraDevice::IdleDrive()
{
    CAutoLock lock(this);
    const RWM2DeviceHandle hDevice = DeviceHandleLocked();
    if (hDevice == 0)
        return FALSE;
    const DeviceOpenState* pState = m_system.GetOpenState(m_iDevice);
    const CTethraDevice* pOwner = pState->owner.load();
    const BOOL stopped = m_pContext->GetFilterState() == 0;
    // An instance may drive the device only while no other one streams it. A stopped filter does
    // so unasked; a running one needs the idle drive flag.
    if ((stopped || m_bIdleDrive.load(std::memory_order_relaxed)) && (pOwner == nullptr || pOwner == this))
    {
        // Zero frames and empty buffer masks: the device renders nothing and gets only the chance
        // to hand over its requests.
        PrepareDriveInput(RWM2_MODE_STOPPED, HostPosition(m_pContext->GetHostTransport()), 0);
        const int answer = m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
            const unsigned int saved = _controlfp(0, 0);
            _controlfp(_MCW_EM, _MCW_EM);
            const int result = library.RWM2DriveAudioImp(hDevice, &m_driveIn, &m_driveOut);
            _controlfp(saved, _MCW_EM);
            return result;
        });
        if (answer == RWM2_OK)
            CollectDeviceRequests();
    }
    return TRUE;
}

void CTethraDevice::IdleDevice()
{
    // TRUE means the device is open, not that it was driven, so requests gathered by Render are
    // carried out too. IdleDrive has released its hold on the filter lock by the time it returns.
    if (IdleDrive())
        HandleDeviceRequests();
}

HRESULT CTethraDevice::OnStartStreaming()
{
    DeviceOpenState* pState = m_system.GetOpenState(m_iDevice);
    if (pState == nullptr)
        return E_UNEXPECTED;
    RWM2AudioFormat format{};
    format.dwSize = sizeof(format);
    format.lSampleRate = static_cast<LONG>(GetStreamFormat()->nSamplesPerSec);
    format.lMaxBlockFrames = kStreamMaxBlockFrames;
    {
        CAutoLock global(m_system.GlobalLock());
        if (!m_system.IsOpen() || m_system.Library().RWM2SetAudioInfoImp(&format) != RWM2_OK)
            return E_FAIL;
        m_bRestart = TRUE;
        m_bWasPlaying = FALSE;
        pState->owner.store(this);
    }
    // Nothing is allocated on the render path: the scratch buffer holds the largest block.
    const size_t cbNeeded = std::max(kScratchBytes, static_cast<size_t>(std::max<LONG>(GetLargestBlockFrames(), 0)) * sizeof(float));
    // The buffer only grows. The minimum of 131072 bytes holds 32768 floats, one channel of the
    // largest block announced to the device.
    if (m_cbScratch < cbNeeded)
    {
        std::unique_ptr<float[]> pScratch(new (std::nothrow) float[cbNeeded / sizeof(float)]);
        if (pScratch == nullptr)
            return E_OUTOFMEMORY;
        m_pScratch = std::move(pScratch);
        m_cbScratch = cbNeeded;
    }
    ReadHostLoop();
    return S_OK;
}

HRESULT CTethraDevice::OnStopStreaming()
{
    if (DeviceOpenState* pState = m_system.GetOpenState(m_iDevice))
    {
        CAutoLock global(m_system.GlobalLock());
        CTethraDevice* pExpected = this;
        // Gives up the device only if this instance still holds it; an instance that has taken it
        // over since stays the owner.
        pState->owner.compare_exchange_strong(pExpected, nullptr);
    }
    return S_OK;
}

void CTethraDevice::ReadHostLoop()
{
    if (m_bLoopUpdate.load())
        return;
    // The exchange uses the flag up, so one request to skip suppresses one read.
    if (m_bSkipLoopRead.exchange(FALSE))
        return;
    IVirelTransport* pTransport = m_pContext->GetHostTransport();
    if (pTransport == nullptr)
        return;
    NivoTime time{};
    time.format = NIVO_TIME_TICKS_FIXED;
    if (SUCCEEDED(pTransport->GetTransportTime(1, &time)) && time.format == NIVO_TIME_TICKS_FIXED)
        m_driveIn.lLoopStart = static_cast<LONG>(time.ticksFixed >> kHostToDeviceShift);
    // Reset before the second query, since the first may have changed the format. The end, like
    // the start and the on state, keeps its former value when its query fails.
    time = NivoTime{};
    time.format = NIVO_TIME_TICKS_FIXED;
    if (SUCCEEDED(pTransport->GetTransportTime(2, &time)) && time.format == NIVO_TIME_TICKS_FIXED)
        m_driveIn.lLoopEnd = static_cast<LONG>(time.ticksFixed >> kHostToDeviceShift);
    LONG loopOn = 0;
    if (SUCCEEDED(pTransport->GetTransportState(5, &loopOn)))
        m_driveIn.lLoopOn = loopOn != 0 ? 1 : 0;
}
} // namespace Tethra
