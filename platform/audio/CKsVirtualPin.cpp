#include "CKsVirtualPin.h"

#include "AudioStreamStats.h"
#include "KsProperty.h"
#include "VirtualCardRegistry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
    constexpr int kSlotOpen = 5;
    constexpr int kSlotStart = 9;
    constexpr auto kBound = std::chrono::seconds(2);

    // The lock every virtual pin's requests, states and card buffers meet under, the signal of
    // a change, and the pins alive (a render pin finds the capture pin beside it there).
    struct SPins
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<CKsVirtualPin*> live;
    };

    SPins& Pins()
    {
        static SPins* s_pins = new SPins;  // never destroyed: pins may outlive static destruction
        return *s_pins;
    }
}

CKsVirtualPin::CKsVirtualPin(bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, int nEndpoint)
    : m_bCapture(bCapture), m_format(format), m_nEndpoint(nEndpoint), m_cbFrame(std::max<ULONG>(1, format.WaveFormatEx.nBlockAlign))
{
}

CKsVirtualPin::~CKsVirtualPin()
{
    SetState(KSSTATE_STOP);
    std::lock_guard<std::mutex> guard(Pins().lock);
    auto& live = Pins().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    Pins().changed.notify_all();
}

DWORD CKsVirtualPin::Open()
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    if (!pCard)
        return ERROR_FILE_NOT_FOUND;
    HRESULT hr = S_OK;
    int nCode = -1;
    std::u16string argument;
    if (pCard->TakeFault(kSlotOpen, &hr, &nCode, &argument))
        return ERROR_BUSY;
    std::lock_guard<std::mutex> guard(Pins().lock);
    Pins().live.push_back(this);
    return ERROR_SUCCESS;
}

BOOL CKsVirtualPin::IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                              DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    switch (dwIoControlCode)
    {
    case IOCTL_KS_PROPERTY: {
        if (!lpInBuffer || nInBufferSize < sizeof(KSPROPERTY))
            return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
        KSPROPERTY property;
        std::memcpy(&property, lpInBuffer, sizeof(property));
        return Property(property, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    }
    case IOCTL_KS_WRITE_STREAM:
    case IOCTL_KS_READ_STREAM:
        if ((dwIoControlCode == IOCTL_KS_READ_STREAM) != m_bCapture)
            return KsAnswerStatus(ERROR_INVALID_FUNCTION, lpOverlapped);
        return Stream(lpOutBuffer, nOutBufferSize, lpOverlapped);
    case IOCTL_KS_RESET_STATE: {
        if (!lpInBuffer || nInBufferSize < sizeof(ULONG))
            return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
        ULONG reset;
        std::memcpy(&reset, lpInBuffer, sizeof(reset));
        if (reset == KSRESET_BEGIN)
        {
            std::lock_guard<std::mutex> guard(Pins().lock);
            CompleteAllLocked(ERROR_OPERATION_ABORTED);
        }
        return KsAnswerStatus(ERROR_SUCCESS, lpOverlapped);
    }
    default:
        return KsAnswerStatus(ERROR_INVALID_FUNCTION, lpOverlapped);
    }
}

BOOL CKsVirtualPin::Property(const KSPROPERTY& property, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                             LPOVERLAPPED lpOverlapped)
{
    auto answer = [&](const void* value, DWORD size) {
        return KsAnswerProperty(value, size, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    };
    const bool get = (property.Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (property.Flags & KSPROPERTY_TYPE_SET) != 0;
    if (property.Set == KSPROPSETID_MorvaneStreamStats && property.Id == KSPROPERTY_MORVANE_STREAM_STATS && get)
    {
        // A card in memory never runs late.
        AUDIO_STREAM_STATS stats{};
        stats.cbSize = sizeof(stats);
        return answer(&stats, sizeof(stats));
    }
    if (property.Set != KSPROPSETID_Connection)
        return KsAnswerStatus(ERROR_SET_NOT_FOUND, lpOverlapped);
    switch (property.Id)
    {
    case KSPROPERTY_CONNECTION_STATE:
        if (get)
        {
            std::lock_guard<std::mutex> guard(Pins().lock);
            const ULONG state = static_cast<ULONG>(m_state);
            return answer(&state, sizeof(state));
        }
        if (set)
        {
            if (!lpOutBuffer || nOutBufferSize < sizeof(ULONG))
                return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
            ULONG state;
            std::memcpy(&state, lpOutBuffer, sizeof(state));
            if (state > KSSTATE_RUN)
                return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
            return KsAnswerStatus(SetState(static_cast<KSSTATE>(state)), lpOverlapped);
        }
        break;
    case KSPROPERTY_CONNECTION_ALLOCATORFRAMING:
        if (get)
        {
            // The card takes buffers of any length: one frame is the step.
            KSALLOCATOR_FRAMING framing{};
            framing.Frames = 2;
            framing.FrameSize = m_cbFrame;
            return answer(&framing, sizeof(framing));
        }
        break;
    case KSPROPERTY_CONNECTION_DATAFORMAT:
        if (get)
            return answer(&m_format, sizeof(m_format));
        break;
    default:
        break;
    }
    return KsAnswerStatus(ERROR_NOT_FOUND, lpOverlapped);
}

BOOL CKsVirtualPin::Stream(LPVOID lpOutBuffer, DWORD nOutBufferSize, LPOVERLAPPED lpOverlapped)
{
    if (!lpOverlapped || !lpOutBuffer || nOutBufferSize < sizeof(KSSTREAM_HEADER))
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    auto* header = static_cast<KSSTREAM_HEADER*>(lpOutBuffer);
    const ULONG bytes = m_bCapture ? header->FrameExtent : header->DataUsed;
    if (header->Size != sizeof(KSSTREAM_HEADER) || !header->Data || bytes > header->FrameExtent || bytes < m_cbFrame)
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    std::lock_guard<std::mutex> guard(Pins().lock);
    if (m_failure != ERROR_SUCCESS)
        return KsAnswerStatus(m_failure, lpOverlapped);
    if (m_state == KSSTATE_STOP)
        return KsAnswerStatus(ERROR_NOT_READY, lpOverlapped);
    if (m_nCount >= kQueueLength)
        return KsAnswerStatus(ERROR_NOT_ENOUGH_QUOTA, lpOverlapped);
    if (m_bCapture)
        header->DataUsed = 0;
    m_queue[(m_nHead + m_nCount) % kQueueLength] = SRequest{header, lpOverlapped, bytes / m_cbFrame * m_cbFrame};
    ++m_nCount;
    BeginOverlappedIo(lpOverlapped);
    Pins().changed.notify_all();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

void CKsVirtualPin::CompleteAllLocked(DWORD dwError)
{
    while (m_nCount)
    {
        const SRequest request = m_queue[m_nHead];
        m_nHead = (m_nHead + 1) % kQueueLength;
        --m_nCount;
        CompleteOverlappedIo(request.pOverlapped, dwError, 0);
    }
    Pins().changed.notify_all();
}

DWORD CKsVirtualPin::SetState(KSSTATE state)
{
    KSSTATE old;
    {
        std::lock_guard<std::mutex> guard(Pins().lock);
        old = m_state;
        m_state = state;
        if (state == KSSTATE_STOP)
        {
            CompleteAllLocked(ERROR_OPERATION_ABORTED);
            m_failure = ERROR_SUCCESS;
        }
        Pins().changed.notify_all();
    }
    if (m_bCapture || old == state)
        return ERROR_SUCCESS;
    if (state == KSSTATE_RUN)
    {
        if (m_pCard)
            return m_pCard->Resume() == S_OK || m_pCard->IsRunning() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
        const DWORD error = StartCard();
        if (error != ERROR_SUCCESS)
        {
            std::lock_guard<std::mutex> guard(Pins().lock);
            m_failure = error;
            CompleteAllLocked(error);
        }
        return error;
    }
    if (state == KSSTATE_STOP)
        StopCard();
    else if (old == KSSTATE_RUN && m_pCard)
        m_pCard->Pause();
    return ERROR_SUCCESS;
}

DWORD CKsVirtualPin::StartCard()
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    if (!pCard)
        return ERROR_DEVICE_NOT_CONNECTED;
    HRESULT hr = S_OK;
    int nCode = -1;
    std::u16string argument;
    if (pCard->TakeFault(kSlotStart, &hr, &nCode, &argument))
        return ERROR_GEN_FAILURE;

    const WAVEFORMATEX& wave = m_format.WaveFormatEx;
    VirtualCardFormat format;
    format.rate = wave.nSamplesPerSec;
    format.formatBits = wave.wBitsPerSample;
    format.sampleBytes = static_cast<WORD>(wave.nBlockAlign / std::max<WORD>(1, wave.nChannels));
    format.outputChannels = wave.nChannels;
    format.inputChannels = 0;
    int nInput = -1;
    {
        std::lock_guard<std::mutex> guard(Pins().lock);
        // The first request's length is the card's buffer.
        format.frames = m_nCount ? static_cast<LONG>(m_queue[m_nHead].cbData / m_cbFrame)
                                 : static_cast<LONG>(std::max<DWORD>(1, wave.nSamplesPerSec / 100));
        for (CKsVirtualPin* pPin : Pins().live)
        {
            if (pPin->m_bCapture)
            {
                nInput = pPin->m_nEndpoint;
                format.inputChannels = pPin->m_format.WaveFormatEx.nChannels;
            }
        }
    }
    if (FAILED(pCard->Open(m_nEndpoint, nInput, format)))
        return ERROR_GEN_FAILURE;
    m_pCard = pCard;
    if (FAILED(pCard->Start(this)))
    {
        StopCard();
        return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
}

void CKsVirtualPin::StopCard()
{
    if (!m_pCard)
        return;
    m_pCard->Stop();
    m_pCard->Close();
    m_pCard = nullptr;
}

void CKsVirtualPin::OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames)
{
    std::unique_lock<std::mutex> lock(Pins().lock);
    auto running = [](const CKsVirtualPin* pPin) { return pPin->m_state == KSSTATE_RUN && pPin->m_failure == ERROR_SUCCESS; };
    auto capturePin = []() -> CKsVirtualPin* {
        for (CKsVirtualPin* pPin : Pins().live)
        {
            if (pPin->m_bCapture)
                return pPin;
        }
        return nullptr;
    };
    auto take = [](CKsVirtualPin* pPin) {
        const SRequest request = pPin->m_queue[pPin->m_nHead];
        pPin->m_nHead = (pPin->m_nHead + 1) % kQueueLength;
        --pPin->m_nCount;
        return request;
    };

    // The captured buffer goes into the oldest read.
    if (pCapture && capturePin())
    {
        Pins().changed.wait_for(lock, kBound, [&] {
            CKsVirtualPin* pPin = capturePin();
            return !pPin || pPin->m_nCount || !running(pPin) || !running(this);
        });
        CKsVirtualPin* pPin = capturePin();
        if (pPin && pPin->m_nCount && running(pPin))
        {
            const SRequest request = take(pPin);
            const ULONG cbCaptured = static_cast<ULONG>(lFrames) * pPin->m_cbFrame;
            const ULONG cbCopy = std::min(cbCaptured, request.cbData);
            std::memcpy(request.pHeader->Data, pCapture, cbCopy);
            request.pHeader->DataUsed = cbCopy;
            CompleteOverlappedIo(request.pOverlapped, ERROR_SUCCESS, cbCopy);
        }
    }

    // The oldest write is played.
    Pins().changed.wait_for(lock, kBound, [&] { return m_nCount || !running(this); });
    if (!m_nCount || !running(this))
        return;  // the card keeps its fill for this buffer
    const size_t nQueued = m_nCount;
    const SRequest request = take(this);
    std::memcpy(pOutput, request.pHeader->Data, std::min<size_t>(cbOutput, request.cbData));
    CompleteOverlappedIo(request.pOverlapped, ERROR_SUCCESS, request.cbData);
    Pins().changed.notify_all();

    // The user renders its next buffer in this period.
    Pins().changed.wait_for(lock, kBound, [&] { return m_nCount >= nQueued || !running(this); });
}
