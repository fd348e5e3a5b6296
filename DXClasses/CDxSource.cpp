/*
 * Feeds audio into the filter graph one block at a time. ProduceBuffer hands the data to the
 * output pin, which obtains a sample, fills it, calls back into FillSample and then passes it
 * downstream. Create takes both the format and the allocator from the graph manager before it
 * hands out a source. The filter and its pin share one lock, and the pin asks for the stored
 * allocator while negotiating a connection.
 */
#include "CDxSource.h"

#include "CDxFilterGraph.h"
#include "CDxSourceStream.h"
#include "IDeferZeroFill.h"
#include "MixUtils.h"

#include <new>
#include <xmmintrin.h>

CDxSource::CDxSource(LPUNKNOWN pUnk, HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph, LPCTSTR pName, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid), m_pGraph(pGraph)
{
    HRESULT hr = S_OK;
    m_pStream = new (std::nothrow) CDxSourceStream(&hr, this, &m_csFilter, pwfx);
    if (m_pStream == nullptr)
        hr = E_OUTOFMEMORY;
    // Written on failure only, so the caller must set its result to S_OK beforehand.
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CDxSource::~CDxSource()
{
    delete m_pStream;
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
}

HRESULT CDxSource::Create(CDxFilterGraph* pGraph, CDxSource** ppSource)
{
    if (ppSource == nullptr)
        return E_POINTER;
    *ppSource = nullptr;
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    CMediaType mt;
    HRESULT hr = pGraph->BuildFloatMediaType(&mt, 2);
    if (FAILED(hr))
        return hr;
    auto* pSource = new (std::nothrow) CDxSource(nullptr, &hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), pGraph);
    if (pSource == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been taken yet, so the object is deleted directly; after the AddRef
        // below, Release has to do it.
        delete pSource;
        return hr;
    }
    pSource->AddRef();
    IMemAllocator* pAllocator = nullptr;
    hr = pGraph->GetSourceAllocator(&pAllocator);
    if (FAILED(hr))
    {
        pSource->Release();
        return hr;
    }
    pSource->SetAllocator(pAllocator);
    pAllocator->Release();
    *ppSource = pSource;
    return S_OK;
}

CBasePin* CDxSource::GetPin(int n)
{
    return n == 0 ? m_pStream : nullptr;
}

HRESULT CDxSource::ProduceBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity)
{
    CRenderScope render;
    // Mask every floating-point exception, round to nearest: no filter or plug-in traps here.
    _mm_setcsr((_mm_getcsr() | 0x1F80u) & ~0x6000u);
    if (m_pStream == nullptr)
        return E_UNEXPECTED;
    // The copy mode is asked for on every buffer, so an override can change it between calls.
    return m_pStream->DeliverBuffer(tStart, pData, lFrames, bDiscontinuity, GetCopyMode());
}

HRESULT CDxSource::FillSample(IMediaSample* /*pSample*/)
{
    return E_NOTIMPL;
}

HRESULT CDxSource::SetAllocator(IMemAllocator* pAllocator)
{
    // S_FALSE passes SUCCEEDED, so a caller that needs to know about a refusal must compare with
    // S_OK.
    if (pAllocator == nullptr || !IsOwnAllocator(pAllocator, nullptr))
        return S_FALSE;
    CAutoLock lock(&m_csFilter);
    // AddRef comes before Release so that setting the allocator already held cannot destroy it.
    pAllocator->AddRef();
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    return S_OK;
}

HRESULT CDxSource::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppAllocator = m_pAllocator;
    // With no allocator stored the result is still S_OK, with a null pointer.
    if (m_pAllocator != nullptr)
        m_pAllocator->AddRef();
    return S_OK;
}

BOOL CDxSource::IsConnected()
{
    return m_pStream != nullptr && m_pStream->IsConnected();
}

HRESULT CDxSource::ApplyGraphFormat()
{
    if (m_pGraph == nullptr || m_pStream == nullptr)
        return E_UNEXPECTED;
    CMediaType mt;
    HRESULT hr = m_pGraph->BuildFloatMediaType(&mt, 2);
    if (FAILED(hr))
        return hr;
    return m_pStream->SetMediaType(&mt);
}
