/*
 * Links an output pin to the IMemInputPin of its peer and moves samples to it. CheckConnect
 * fetches that interface, and CompleteConnect needs it to agree an allocator, so the two must run
 * in this order. Active commits the allocator, GetDeliveryBuffer and Deliver then use it and the
 * input pin, and Inactive decommits it. End of stream, flushes and segments travel through the
 * peer's IPin instead.
 */
#include "CBaseOutputPin.h"

#include "CBaseAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pReceivePin*/)
{
    // A failure here makes the connecting code in CBasePin undo the whole attempt.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES prop{};
    // The result is ignored on purpose: an input pin without requirements leaves the zeroed
    // request as it is, and a zero alignment is then raised to 1.
    pPin->GetAllocatorRequirements(&prop);
    if (prop.cbAlign == 0)
        prop.cbAlign = 1;

    // Sizes the allocator just obtained (hr: how obtaining it went) and hands it to the input
    // pin; S_OK, or the failure with the allocator released.
    auto useAllocator = [&](HRESULT hr) -> HRESULT {
        if (SUCCEEDED(hr))
        {
            hr = DecideBufferSize(*ppAlloc, &prop);
            if (SUCCEEDED(hr))
            {
                // The input pin hears of the allocator only after its buffers were sized, so it is
                // not told of one that cannot serve. FALSE says that the samples are not
                // read-only.
                hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
                if (SUCCEEDED(hr))
                    return S_OK;
            }
        }
        // Obtaining may have failed without yielding an allocator, hence the test. Clearing the
        // pointer lets the second attempt, or the caller, start from null.
        if (*ppAlloc != nullptr)
        {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        return hr;
    };
    // The input pin's allocator first, then our own.
    if (useAllocator(pPin->GetAllocator(ppAlloc)) == S_OK)
        return S_OK;
    // When both attempts fail, the caller sees the failure of this one.
    return useAllocator(InitAllocator(ppAlloc));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CreateMemoryAllocator(ppAlloc);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    if (m_pAllocator == nullptr)
        return E_NOINTERFACE;
    // May block until a sample is free, unless the flags contain AM_GBF_NOWAIT.
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (m_pInputPin == nullptr)
        return VFW_E_NOT_CONNECTED;
    // The pin neither adds nor drops a reference, so the caller still releases its sample. The
    // input pin's S_FALSE, as during a flush, comes back unchanged, and a sender should test for
    // S_OK.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    IMemInputPin* pInputPin = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInputPin));
    if (FAILED(hr))
        return hr;
    // The query above already gave a reference, which the member takes over; one left from an
    // earlier attempt is dropped first.
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
    m_pInputPin = pInputPin;
    return S_OK;
}

// Both pointers are nulled because a failed connection can call this twice, once from
// AttemptConnection and again from Connect; the second call then does nothing.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator != nullptr)
    {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr)
    {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    // CBaseFilter::Pause passes this failure on, so a filter with a connected output pin but no
    // allocator does not leave the stopped state.
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    // The segment is only forwarded; this pin's own segment times stay as they were.
    return m_Connected->NewSegment(tStart, tStop, dRate);
}
