/*
 * Negotiates the source's output connection and turns each block of stereo floats into a delivered
 * media sample. While connecting, DecideAllocator settles on an allocator and DecideBufferSize
 * sizes it to hold a graph buffer. DeliverBuffer then takes a sample, stamps it, copies or
 * silences it, lets the owning source complete it and sends it on, holding the pin's own lock
 * throughout. The stored wave format links the two halves: it is what the pin offers, and it fixes
 * the bytes per frame and the channel layout written.
 */
#include "CDxSourceStream.h"

#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "IDeferZeroFill.h"
#include "MixUtils.h"

#include <cstring>

namespace
{
BOOL IsEngineFloatType(const CMediaType* pmt)
{
    // The size check comes before the copy below, which would otherwise read past a short format
    // block.
    if (pmt == nullptr || !IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !pmt->bFixedSizeSamples ||
        pmt->bTemporalCompression || pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return FALSE;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    // Only the plain float tag passes; a format tagged as extensible is refused even if its
    // samples are floats.
    return wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx.wBitsPerSample == 32 && (wfx.nChannels == 1 || wfx.nChannels == 2);
}

} // namespace

CDxSourceStream::CDxSourceStream(HRESULT* phr, CDxSource* pFilter, CCritSec* pFilterLock, const WAVEFORMATEX* pwfx)
    : CEasyOutputPin(u"CDxSourceStream", pFilter, pFilterLock, phr, u"Plug-in src"), m_pSource(pFilter)
{
    if (pwfx != nullptr)
        m_wfx = *pwfx;
    if ((pwfx == nullptr || pwfx->wBitsPerSample != 32) && phr != nullptr)
        *phr = E_INVALIDARG;
}

HRESULT CDxSourceStream::CheckMediaType(const CMediaType* pmt)
{
    return IsEngineFloatType(pmt) ? S_OK : E_INVALIDARG;
}

HRESULT CDxSourceStream::SetMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    // Only the WAVEFORMATEX part is kept in m_wfx; a format block too short for it leaves the old
    // values in place.
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
        std::memcpy(&m_wfx, pmt->pbFormat, sizeof(m_wfx));
    // The connection's type, for ConnectionMediaType.
    m_mt.Set(*pmt);
    return S_OK;
}

HRESULT CDxSourceStream::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (iPosition < 0)
        return E_INVALIDARG;
    // One type is offered, at position 0; this success code ends the enumeration.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return CDxFilterGraph::MediaTypeFromFormat(pmt, m_wfx);
}

HRESULT CDxSourceStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CDxFilterGraph* pGraph = m_pSource->GetGraph();
    ALLOCATOR_PROPERTIES request{};
    request.cBuffers = 2;
    // Without a graph the size is 441 * 8 + 32 = 3560 bytes, room for 441 stereo float frames of 8
    // bytes and 32 bytes more.
    request.cbBuffer = pGraph != nullptr ? pGraph->GetGraphBufferSize() : 441 * 8 + 32;
    request.cbAlign = pProps->cbAlign;
    request.cbPrefix = pProps->cbPrefix;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed with less than was asked, so the size granted is checked as well.
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CDxSourceStream::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES props{};
    // The result is ignored because an input pin need not have requirements; props then stays zero
    // and the alignment becomes 1 below, as allocators reject an alignment of 0.
    pPin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0)
        props.cbAlign = 1;

    IMemAllocator* pOffered = nullptr;
    if (SUCCEEDED(pPin->GetAllocator(&pOffered)) && pOffered != nullptr)
    {
        // The order matters: a foreign allocator is never resized, and the input pin is notified
        // only once the sizing has succeeded. FALSE tells it that the samples are not read-only.
        if (IsOwnAllocator(pOffered, nullptr) && SUCCEEDED(DecideBufferSize(pOffered, &props)) &&
            SUCCEEDED(pPin->NotifyAllocator(pOffered, FALSE)))
        {
            *ppAlloc = pOffered;
            // The reference obtained from GetAllocator passes to the caller, so it is not released
            // here.
            return S_OK;
        }
        pOffered->Release();
    }
    HRESULT hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr))
        hr = DecideBufferSize(*ppAlloc, &props);
    if (SUCCEEDED(hr))
        hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    if (FAILED(hr) && *ppAlloc != nullptr)
    {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CDxSourceStream::InitAllocator(IMemAllocator** ppAlloc)
{
    HRESULT hr = m_pSource->GetAllocator(ppAlloc);
    if (FAILED(hr))
        return hr;
    // The source reports a missing allocator as S_OK with null; here that becomes a failure, so
    // DecideAllocator never goes on to size a null pointer.
    return *ppAlloc != nullptr ? S_OK : VFW_E_NO_ALLOCATOR;
}

HRESULT CDxSourceStream::DeliverBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity, int nCopyMode)
{
    // Only the render thread delivers, so the pin lock is free; it is tried, never waited for.
    if (!m_csPin.TryLock())
        return VFW_E_WRONG_STATE;
    // Releases the lock on every return path below, and only after Deliver has come back.
    struct Unlock
    {
        CCritSec* p;
        ~Unlock() { p->Unlock(); }
    } unlock{&m_csPin};
    if (lFrames < 0)
        return E_INVALIDARG;
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME t = tStart;
    pSample->SetTime(&t, nullptr);
    pSample->SetDiscontinuity(bDiscontinuity);

    // Computed in 64 bits so a huge frame count cannot wrap past the check. At 8 bytes per frame,
    // a 3560-byte buffer takes 445 frames and refuses 446. Passing the check also makes the later
    // cast to LONG lossless.
    LONGLONG cbData = static_cast<LONGLONG>(lFrames) * m_wfx.nBlockAlign;
    // A device asking for more frames than one graph buffer holds gets nothing written past it.
    if (cbData > pSample->GetSize())
    {
        pSample->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }

    IDeferZeroFill* pDefer = nullptr;
    // The interface is optional; without it the ordinary sample methods are used.
    if (FAILED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        pDefer = nullptr;

    if (pData != nullptr && nCopyMode >= 1 && nCopyMode <= 3)
    {
        BYTE* pBuffer = nullptr;
        hr = pDefer != nullptr ? pDefer->GetPointerNoFill(&pBuffer) : pSample->GetPointer(&pBuffer);
        if (SUCCEEDED(hr) && pBuffer != nullptr)
        {
            float* pOut = reinterpret_cast<float*>(pBuffer);
            if (m_wfx.nChannels == 2)
            {
                // memmove allows the input to overlap the sample's own buffer.
                if (nCopyMode == 3)
                    std::memmove(pOut, pData, static_cast<size_t>(lFrames) * 2 * sizeof(float));
                else
                {
                    // Modes 1 and 2 spread one channel over both: in mode 2 the frame (0.2, 0.6)
                    // becomes (0.6, 0.6). The value is read before either output is written.
                    int offset = nCopyMode == 1 ? 0 : 1;
                    for (LONG i = lFrames - 1; i >= 0; i--)
                    {
                        float v = pData[i * 2 + offset];
                        pOut[i * 2] = v;
                        pOut[i * 2 + 1] = v;
                    }
                }
            }
            else
            {
                // The input is stereo even when the pin is mono, so one channel is picked and
                // nothing is mixed: mode 2 takes the right, modes 1 and 3 the left. Frames (0.1,
                // 0.5) and (0.2, 0.6) give 0.5, 0.6 in mode 2.
                int offset = nCopyMode == 2 ? 1 : 0;
                for (LONG i = 0; i < lFrames; i++)
                    pOut[i] = pData[i * 2 + offset];
            }
        }
    }
    else if (pData == nullptr || nCopyMode == 0)
    {
        // Silence is only marked; whoever reads the buffer gets the silence floor then.
        ZeroFillSample(pSample);
    }
    if (pDefer != nullptr)
        pDefer->Release();

    // The length is set before FillSample so that an override can read it from the sample. A
    // failure in either step skips Deliver.
    hr = pSample->SetActualDataLength(static_cast<LONG>(cbData));
    if (SUCCEEDED(hr))
        hr = m_pSource->FillSample(pSample);
    if (SUCCEEDED(hr))
        hr = Deliver(pSample);
    // Drops this call's reference whether or not delivery took place.
    pSample->Release();
    return hr;
}
