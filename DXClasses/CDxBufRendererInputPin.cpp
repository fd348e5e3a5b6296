/*
 * Accepts 32-bit float audio, keeps the renderer's copy of the format in step with the connection,
 * and sorts arriving samples into sounding and silent ones. An allocator offered through
 * SetAllocator must be in place before the pins connect, since GetAllocator is what the upstream
 * pin asks during the connection.
 */
#include "CDxBufRendererInputPin.h"

#include "CDxBufRenderer.h"
#include "IDeferZeroFill.h"

#include <cstring>

CDxBufRendererInputPin::CDxBufRendererInputPin(CDxBufRenderer* pRenderer, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(u"CDxBufRendererInputPin", pRenderer, pLock, phr, u"In"), m_pRenderer(pRenderer)
{
}

CDxBufRendererInputPin::~CDxBufRendererInputPin()
{
    if (m_pOffered != nullptr)
        m_pOffered->Release();
}

HRESULT CDxBufRendererInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr || !IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) ||
        !pmt->bFixedSizeSamples || pmt->bTemporalCompression || pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    // Copied only after the format block was found large enough; the bytes need not be aligned for
    // the structure.
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    if (wfx.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || wfx.wBitsPerSample != 32 || (wfx.nChannels != 1 && wfx.nChannels != 2))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CDxBufRendererInputPin::SetMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    // The renderer divides by this format's block size to count frames, so it must follow each new
    // connection.
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
        std::memcpy(&m_pRenderer->Format(), pmt->pbFormat, sizeof(WAVEFORMATEX));
    m_mt.Set(*pmt);
    return S_OK;
}

HRESULT CDxBufRendererInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    if (m_pOffered != nullptr)
    {
        m_pOffered->AddRef();
        *ppAllocator = m_pOffered;
        return S_OK;
    }
    return CBaseInputPin::GetAllocator(ppAllocator);
}

HRESULT CDxBufRendererInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return S_FALSE;
    IDeferZeroFill* pDefer = nullptr;
    BOOL bSilent = FALSE;
    if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))) && pDefer != nullptr)
    {
        // The flag is asked for instead of the data: GetPointer would write the silence and clear
        // the flag. A sample without IDeferZeroFill counts as sounding.
        bSilent = pDefer->GetNeedsZeroFill();
        pDefer->Release();
    }
    if (bSilent)
        m_pRenderer->HoldSilence(pSample);
    else
        m_pRenderer->HoldSample(pSample);
    // The renderer now has its own reference, so the sender may release the sample after this
    // call.
    return S_OK;
}

HRESULT CDxBufRendererInputPin::SetAllocator(IMemAllocator* pAllocator)
{
    if (pAllocator == m_pOffered)
        return S_OK;
    // The new reference is taken before the old one is dropped. Null withdraws the offer, and
    // GetAllocator falls back to the kit's.
    if (pAllocator != nullptr)
        pAllocator->AddRef();
    if (m_pOffered != nullptr)
        m_pOffered->Release();
    m_pOffered = pAllocator;
    return S_OK;
}
