/*
 * Runs kernel-streaming pins on the virtual sound card, with the requests of every pin guarded by
 * one shared lock. Stream queues a request as pending, and OnCardBuffer, called on the render pin
 * given to the card, takes one from a capture pin and one from its own queue for each card buffer.
 * Only a render pin opens, pauses and closes the card; a capture pin's state just decides whether
 * it takes part. Changes to a queue, a state or the live list that a waiting OnCardBuffer depends
 * on are signalled through the shared condition variable.
 */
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
    // The longest OnCardBuffer waits at one step, so a client that queues nothing cannot hold the
    // card for good. It has up to three such waits, about six seconds together.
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
    : CKsStreamPin(bCapture, format), m_nEndpoint(nEndpoint), m_cbFrame(std::max<ULONG>(1, format.WaveFormatEx.nBlockAlign))
{
}

CKsVirtualPin::~CKsVirtualPin()
{
    // Comes before the guard because SetState takes the same non-recursive lock. It cancels the
    // queue and, on a render pin, closes the card while this object is still whole.
    SetState(KSSTATE_STOP);
    std::lock_guard<std::mutex> guard(Pins().lock);
    auto& live = Pins().live;
    // Does nothing for a pin whose Open failed, since such a pin was never listed.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    Pins().changed.notify_all();
}

DWORD CKsVirtualPin::Open()
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    if (!pCard)
        return ERROR_FILE_NOT_FOUND;
    if (pCard->TakeFault(kSlotOpen))
        return ERROR_BUSY;
    std::lock_guard<std::mutex> guard(Pins().lock);
    Pins().live.push_back(this);
    return ERROR_SUCCESS;
}

void CKsVirtualPin::BeginReset()
{
    std::lock_guard<std::mutex> guard(Pins().lock);
    // Only the queue is emptied; the state stays, so a running pin goes on with the next request.
    CompleteAllLocked(ERROR_OPERATION_ABORTED);
}

KSSTATE CKsVirtualPin::GetState()
{
    std::lock_guard<std::mutex> guard(Pins().lock);
    return m_state;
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
    // The free slot lies m_nCount places after the head and wraps to the start; the length is cut
    // to whole frames.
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
        // Copied out first, so that its slot is free before the caller learns of the completion.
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
        // The lock covers only the state and the queue. It is released before the card is called
        // below, because OnCardBuffer takes it too.
        std::lock_guard<std::mutex> guard(Pins().lock);
        old = m_state;
        m_state = state;
        if (state == KSSTATE_STOP)
        {
            CompleteAllLocked(ERROR_OPERATION_ABORTED);
            // Stopping clears an earlier failure, so the pin can be run again.
            m_failure = ERROR_SUCCESS;
        }
        Pins().changed.notify_all();
    }
    // A capture pin has nothing more to do, as the card belongs to the render pin; a repeated
    // state must not start or stop the card twice.
    if (m_bCapture || old == state)
        return ERROR_SUCCESS;
    if (state == KSSTATE_RUN)
    {
        // The card is still held after a pause, so it is resumed, not opened anew. A card that is
        // already running counts as success whatever Resume returned.
        if (m_pCard)
            return m_pCard->Resume() == S_OK || m_pCard->IsRunning() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
        const DWORD error = StartCard();
        if (error != ERROR_SUCCESS)
        {
            std::lock_guard<std::mutex> guard(Pins().lock);
            // The state remains KSSTATE_RUN after a failed start; this error is what makes Stream
            // refuse requests until the pin is stopped.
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
    if (pCard->TakeFault(kSlotStart))
        return ERROR_GEN_FAILURE;

    // A copy: the wave format sits unaligned in the connection's record.
    WAVEFORMATEX wave;
    std::memcpy(&wave, &m_format.WaveFormatEx, sizeof(wave));
    VirtualCardFormat format;
    format.rate = wave.nSamplesPerSec;
    format.formatBits = wave.wBitsPerSample;
    // The bytes one sample occupies, which can exceed its valid bits: a block of 8 bytes with 2
    // channels gives 4, even for 24-bit samples. A channel count of 0 divides by 1.
    format.sampleBytes = static_cast<WORD>(wave.nBlockAlign / (wave.nChannels ? wave.nChannels : 1));
    format.outputChannels = wave.nChannels;
    format.inputChannels = 0;
    int nInput = -1;
    {
        // Guards both the queue and the live list. With no request queued the length is a
        // hundredth of a second, 480 frames at 48000 Hz, and at least 1.
        std::lock_guard<std::mutex> guard(Pins().lock);
        // The first request's length is the card's buffer.
        format.frames = m_nCount ? static_cast<LONG>(m_queue[m_nHead].cbData / m_cbFrame)
                                 : static_cast<LONG>(std::max<DWORD>(1, wave.nSamplesPerSec / 100));
        // A capture pin supplies just its endpoint and channel count; rate, sample size and length
        // stay the render pin's. Without one, the input stays -1 with 0 channels.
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
    // Set before Start, because StopCard does nothing without it and a failed start must still
    // close the card.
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
        // Waiting gives up the lock, and the capture pin may be destroyed meanwhile, so each check
        // looks it up again. The wait also ends when either pin stops or fails.
        Pins().changed.wait_for(lock, kBound, [&] {
            CKsVirtualPin* pPin = capturePin();
            return !pPin || pPin->m_nCount || !running(pPin) || !running(this);
        });
        CKsVirtualPin* pPin = capturePin();
        // The wait may have timed out or ended on a stop; then this captured buffer is passed over
        // and playback goes on.
        if (pPin && pPin->m_nCount && running(pPin))
        {
            const SRequest request = take(pPin);
            const ULONG cbCaptured = static_cast<ULONG>(lFrames) * pPin->m_cbFrame;
            // The shorter length wins: 480 frames of 4 bytes are 1920, so a read of 4096 bytes
            // completes with DataUsed at 1920.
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
    // Counted before the take, as the depth the last wait wants back: with 2 queued, the take
    // leaves 1, and one more write from the client ends the wait.
    const size_t nQueued = m_nCount;
    const SRequest request = take(this);
    // Never writes past the card's buffer; after a shorter write the rest of the output stays as
    // the card handed it over.
    std::memcpy(pOutput, request.pHeader->Data, std::min<size_t>(cbOutput, request.cbData));
    CompleteOverlappedIo(request.pOverlapped, ERROR_SUCCESS, request.cbData);
    Pins().changed.notify_all();

    // The user renders its next buffer in this period.
    Pins().changed.wait_for(lock, kBound, [&] { return m_nCount >= nQueued || !running(this); });
}
