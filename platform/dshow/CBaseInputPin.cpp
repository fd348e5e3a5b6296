/*
 * Takes samples from the upstream pin and vets them before a derived pin processes them. While
 * connecting, the upstream pin may ask for an allocator and then names the agreed one through
 * NotifyAllocator; BreakConnect gives it up. Receive runs CheckStreaming, fills m_SampleProps and
 * checks a type change, so a derived pin calls it first and goes on only with S_OK. The flushing
 * and run-time error flags make Receive refuse samples, and EndFlush clears both.
 */
#include "CBaseInputPin.h"

#include "CBaseAllocator.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr)
    {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr)
    {
        // The new allocator's first reference stays with the pin, so later calls offer the same
        // object; the AddRef below is the caller's own.
        HRESULT hr = CreateMemoryAllocator(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (pAllocator == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    IMemAllocator* pOld = m_pAllocator;
    // The upstream pin often hands back the very allocator this pin offered. Old and new are then
    // one object, and releasing first could destroy it.
    pAllocator->AddRef();
    m_pAllocator = pAllocator;
    if (pOld != nullptr)
        pOld->Release();
    m_bReadOnly = bReadOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*pProps*/)
{
    // The structure is left untouched; CBaseOutputPin::DecideAllocator ignores this result and
    // goes on with its zeroed request.
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator != nullptr)
    {
        // The output pin may hold its own reference, so Release alone need not end the commit.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    m_bFlushing = FALSE;
    return m_pAllocator->Decommit();
}

// The order of the tests decides the answer: a pin that is flushing after a run-time error reports
// S_FALSE, not the error. S_FALSE is a success code, so callers must compare with S_OK.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    IMediaSample2* pSample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2))))
    {
        hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        pSample2->Release();
        if (FAILED(hr))
            return hr;
    }
    else
    {
        // Without IMediaSample2 the properties are gathered call by call. This path does not set
        // AM_SAMPLE_TYPECHANGED, so the type check below is skipped. The flag queries answer
        // S_FALSE for no, hence the comparisons with S_OK.
        m_SampleProps.cbData = sizeof(m_SampleProps);
        m_SampleProps.dwTypeSpecificFlags = 0;
        m_SampleProps.dwSampleFlags = 0;
        if (pSample->IsDiscontinuity() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        if (pSample->IsPreroll() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (pSample->IsSyncPoint() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
        // S_OK means both times are valid; another success code means only the start is, so
        // AM_SAMPLE_STOPVALID stays off. A failure sets neither flag and does not fail Receive.
        if (SUCCEEDED(hr))
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | (hr == S_OK ? AM_SAMPLE_STOPVALID : 0);
        m_SampleProps.pMediaType = nullptr;
        m_SampleProps.pbBuffer = nullptr;
        pSample->GetPointer(&m_SampleProps.pbBuffer);
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
    }
    if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED)
    {
        const CMediaType* pmt = static_cast<const CMediaType*>(m_SampleProps.pMediaType);
        if (pmt == nullptr || CheckMediaType(pmt) != S_OK)
        {
            // The error sticks: CheckStreaming refuses further samples until EndFlush or Inactive
            // clears it.
            m_bRunTimeError = TRUE;
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed)
{
    if (pSamples == nullptr || nSamplesProcessed == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (nSamples-- > 0)
    {
        // The processed count doubles as the index. If the third of four samples gets S_FALSE, the
        // count is 2 and S_FALSE is returned.
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK)
            break;
        ++*nSamplesProcessed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock()
{
    // S_FALSE promises that Receive does not block; a derived pin that waits there must answer
    // otherwise.
    return S_FALSE;
}

HRESULT CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = FALSE;
    return S_OK;
}
