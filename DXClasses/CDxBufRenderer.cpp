/*
 * Keeps the graph's latest output buffer for the audio renderer. The input pin hands over each
 * sample through HoldSample or HoldSilence; the getters then give its data and length in frames,
 * and TakeSample lets it go. At most one of the two slots is filled, and a held sample stays out
 * of its allocator until it is replaced or taken.
 */
#include "CDxBufRenderer.h"

#include "CDxBufRendererInputPin.h"

#include <new>

CDxBufRenderer::CDxBufRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(nullptr, pUnk, &m_csFilter, CLSID_DxBufRenderer)
{
    HRESULT hr = S_OK;
    m_pPin = new (std::nothrow) CDxBufRendererInputPin(this, &m_csFilter, &hr);
    if (m_pPin == nullptr)
        hr = E_OUTOFMEMORY;
    // Written on failure only; on success the caller's value stands.
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CDxBufRenderer::~CDxBufRenderer()
{
    // The samples go back to their allocator before the pin, which holds a reference on an
    // allocator, is deleted.
    TakeSample();
    delete m_pPin;
}

namespace
{
// Puts pSample (or nothing) in ppSlot with one reference, releasing what was there.
void Replace(IMediaSample** ppSlot, IMediaSample* pSample)
{
    // The slot already owns its one reference.
    if (pSample == *ppSlot)
        return;
    if (pSample != nullptr)
        pSample->AddRef();
    IMediaSample* pOld = *ppSlot;
    *ppSlot = pSample;
    if (pOld != nullptr)
        pOld->Release();
}

HRESULT DataAndFrames(IMediaSample* pSample, WORD nBlockAlign, BYTE** ppData, LONG* plFrames)
{
    if (ppData == nullptr || plFrames == nullptr)
        return E_POINTER;
    *ppData = nullptr;
    *plFrames = 0;
    if (pSample == nullptr)
        return E_FAIL;
    // GetPointer also writes any pending silence. 4096 bytes with a block size of 8 give 512
    // frames; before a format is set the block size is 0 and so is the count.
    HRESULT hr = pSample->GetPointer(ppData);
    if (FAILED(hr))
        return hr;
    *plFrames = nBlockAlign != 0 ? pSample->GetActualDataLength() / nBlockAlign : 0;
    return S_OK;
}
} // namespace

CBasePin* CDxBufRenderer::GetPin(int n)
{
    if (n != 0)
        return nullptr;
    CAutoLock lock(&m_csFilter);
    return m_pPin;
}

void CDxBufRenderer::HoldSample(IMediaSample* pSample)
{
    Replace(&m_pHeld, pSample);
    // Drops an older silent buffer, so that the two slots never describe different passes at once.
    Replace(&m_pSilent, nullptr);
}

void CDxBufRenderer::HoldSilence(IMediaSample* pSample)
{
    Replace(&m_pHeld, nullptr);
    Replace(&m_pSilent, pSample);
}

HRESULT CDxBufRenderer::GetHeldSample(BYTE** ppData, LONG* plFrames)
{
    return DataAndFrames(m_pHeld, m_wfx.nBlockAlign, ppData, plFrames);
}

HRESULT CDxBufRenderer::GetSilentSample(BYTE** ppData, LONG* plFrames)
{
    // Reading the data writes the pending silence.
    return DataAndFrames(m_pSilent, m_wfx.nBlockAlign, ppData, plFrames);
}

BOOL CDxBufRenderer::TakeSample()
{
    const BOOL bNone = m_pHeld == nullptr && m_pSilent == nullptr;
    Replace(&m_pHeld, nullptr);
    Replace(&m_pSilent, nullptr);
    return bNone;
}
