/*
 * Plays a segmented buffer on the virtual sound card, paced by the card's callbacks instead of a
 * thread of its own. Play opens the card with a period of the shortest segment and starts it with
 * this buffer as client. Each OnCardBuffer then copies out the segment at the cursor, passes
 * captured data to the latest capture buffer, sets the events and waits for the refill. The lock
 * and condition in DsVirtualShared tie that wait to Unlock and StopCard, which wake it.
 */
#include "CDirectSoundBufferVirtual.h"

#include "CDirectSoundCaptureBufferVirtual.h"
#include "DirectSoundCommon.h"
#include "DsVirtualDevices.h"
#include "Synch.h"
#include "VirtualCardRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
    constexpr int kSlotStart = 9;
    constexpr int kSlotStop = 10;
    // The longest time that OnCardBuffer waits for the application to refill a segment.
    constexpr auto kBound = std::chrono::seconds(2);
}

CDirectSoundBufferVirtual::CDirectSoundBufferVirtual(int nEndpoint, const WAVEFORMATEX& format, DWORD dwFlags)
    : CDirectSoundPlayBufferBase(format, dwFlags), m_nEndpoint(nEndpoint)
{
}

CDirectSoundBufferVirtual::~CDirectSoundBufferVirtual()
{
    // Calls StopCard rather than Stop, because a fault set for Stop would return early and leave
    // the card with a destroyed client.
    StopCard();
}

HRESULT CDirectSoundBufferVirtual::Create(int nEndpoint, LPCDSBUFFERDESC pDesc, CDirectSoundBufferVirtual** ppBuffer)
{
    *ppBuffer = nullptr;
    if (!pDesc || pDesc->dwSize < sizeof(DSBUFFERDESC) || !pDesc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (pDesc->dwFlags & DSBCAPS_PRIMARYBUFFER)
        return DSERR_UNSUPPORTED;
    const HRESULT check = DsVirtualCheckBuffer(false, nEndpoint, pDesc->lpwfxFormat, pDesc->dwBufferBytes);
    if (FAILED(check))
        return check;
    auto* pBuffer = new CDirectSoundBufferVirtual(nEndpoint, *pDesc->lpwfxFormat, pDesc->dwFlags);
    if (!pBuffer->m_buffer.Init(pDesc->dwBufferBytes, pDesc->lpwfxFormat->nBlockAlign))
    {
        pBuffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    *ppBuffer = pBuffer;
    return DS_OK;
}

// PLAYING comes with LOOPING in each case, since Play ignores its flags and OnCardBuffer wraps the
// cursor without stopping.
HRESULT CDirectSoundBufferVirtual::GetStatus(LPDWORD pdwStatus)
{
    if (!pdwStatus)
        return DSERR_INVALIDPARAM;
    *pdwStatus = m_bPlaying.load() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return DS_OK;
}

HRESULT CDirectSoundBufferVirtual::Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2)
{
    const HRESULT hr = m_buffer.Unlock(pv1, cb1, pv2, cb2);
    SDsVirtualShared& shared = DsVirtualShared();
    {
        std::lock_guard<std::mutex> guard(shared.lock);  // no wake-up is lost between a check and a wait
    }
    shared.changed.notify_all();
    return hr;
}

HRESULT CDirectSoundBufferVirtual::Play(DWORD, DWORD, DWORD)
{
    if (m_bPlaying.load())
        return DS_OK;
    const HRESULT hr = DsVirtualFault(kSlotStart);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardDirectSound);
    if (!pCard)
        return DSERR_NODRIVER;
    VirtualCardFormat format;
    format.rate = m_format.nSamplesPerSec;
    format.formatBits = m_format.wBitsPerSample;
    // Bytes of one sample in its container: a 4-byte frame of 2 channels gives 2. The max keeps a
    // channel count of 0 from dividing by zero.
    format.sampleBytes = static_cast<WORD>(m_format.nBlockAlign / std::max<WORD>(1, m_format.nChannels));
    format.outputChannels = m_format.nChannels;
    format.frames = static_cast<LONG>(m_buffer.ShortestSegment() / m_format.nBlockAlign);
    int nInput = -1;
    {
        // The capture side is chosen once per Play: the last entry of the list decides the input
        // endpoint and channel count. With an empty list nInput stays -1. The lock is released
        // before the card starts, as OnCardBuffer takes it too.
        std::lock_guard<std::mutex> guard(DsVirtualShared().lock);
        if (!DsVirtualShared().captures.empty())
        {
            const CDirectSoundCaptureBufferVirtual* pCapture = DsVirtualShared().captures.back();
            nInput = pCapture->GetEndpoint();
            format.inputChannels = pCapture->Format().nChannels;
        }
    }
    if (FAILED(pCard->Open(m_nEndpoint, nInput, format)))
        return DSERR_GENERIC;
    m_pCard = pCard;
    // Set before Start, because OnCardBuffer returns without output while the flag is false and
    // the first buffer may come at once. m_pCard is set as well by then, so StopCard can close the
    // card if Start fails.
    m_bPlaying.store(true);
    if (FAILED(pCard->Start(this)))
    {
        StopCard();
        return DSERR_GENERIC;
    }
    return DS_OK;
}

void CDirectSoundBufferVirtual::StopCard()
{
    SDsVirtualShared& shared = DsVirtualShared();
    {
        // The flag is cleared under the lock and announced before the card is stopped. A callback
        // waiting for a refill then ends at once, not after up to two seconds; without the lock it
        // could miss the change between its check and its wait.
        std::lock_guard<std::mutex> guard(shared.lock);
        m_bPlaying.store(false);
    }
    shared.changed.notify_all();
    // Without a card, as on a buffer that was never played or is already stopped, there is nothing
    // more to do.
    if (!m_pCard)
        return;
    m_pCard->Stop();
    m_pCard->Close();
    m_pCard = nullptr;
}

HRESULT CDirectSoundBufferVirtual::Stop()
{
    const HRESULT hr = DsVirtualFault(kSlotStop);
    if (FAILED(hr))
        return hr;
    StopCard();
    return DS_OK;
}

HRESULT CDirectSoundBufferVirtual::SetCurrentPosition(DWORD dwNewPosition)
{
    if (dwNewPosition >= m_buffer.Size())
        return DSERR_INVALIDPARAM;
    if (m_bPlaying.load())
        return DSERR_INVALIDCALL;
    m_cursor.store(FrameStartOf(dwNewPosition));
    return DS_OK;
}

HRESULT CDirectSoundBufferVirtual::SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies)
{
    if (dwCount && !pNotifies)
        return DSERR_INVALIDPARAM;
    // The card thread walks m_notify and the segments in OnCardBuffer, so both are replaced only
    // while the buffer is stopped.
    if (m_bPlaying.load())
        return DSERR_INVALIDCALL;
    std::vector<DWORD> ends;
    const HRESULT hr = SegmentEndsOf(dwCount, pNotifies, &ends);
    if (FAILED(hr))
        return hr;
    m_notify.assign(pNotifies, pNotifies + dwCount);
    m_buffer.SetSegments(std::move(ends));
    return DS_OK;
}

void CDirectSoundBufferVirtual::OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames)
{
    SDsVirtualShared& shared = DsVirtualShared();
    // Held through the whole callback except in the wait at its end, where wait_for releases it so
    // that Unlock and StopCard can get in.
    std::unique_lock<std::mutex> lock(shared.lock);
    if (!m_bPlaying.load())
        return;
    // The segment at the cursor is handed over.
    const size_t segment = m_buffer.SegmentAt(m_cursor.load());
    const DWORD start = m_buffer.SegmentStart(segment);
    const DWORD end = m_buffer.SegmentEnd(segment);
    std::memcpy(pOutput, m_buffer.Data() + start, std::min<size_t>(cbOutput, end - start));
    m_buffer.MarkTaken(segment);
    if (pCapture && !shared.captures.empty())
    {
        CDirectSoundCaptureBufferVirtual* pBuffer = shared.captures.back();
        // The size follows the capture buffer's own frame: 480 frames of 16-bit mono make 960
        // bytes, whatever the play format is.
        pBuffer->Store(pCapture, static_cast<DWORD>(lFrames) * pBuffer->Format().nBlockAlign);
    }
    // The cursor moves on before the events are set, so an application woken by one already finds
    // the new position.
    m_cursor.store(end % m_buffer.Size(), std::memory_order_release);
    for (const DSBPOSITIONNOTIFY& position : m_notify)
    {
        if (position.dwOffset != DSBPN_OFFSETSTOP && position.dwOffset >= start && position.dwOffset < end)
            SetEvent(position.hEventNotify);
    }
    // The application refills the segment in this period.
    if (!m_notify.empty())
        shared.changed.wait_for(lock, kBound, [&] { return m_buffer.IsWritten(segment) || !m_bPlaying.load(); });
}
