/*
 * Receives samples from upstream and distributes them, with end of stream, flushes and new
 * segments, to the tee's outputs. The allocator agreed at connection is handed to the tee as well
 * as the base pin, and the tee lets go of it when the connection breaks. Outputs hear of each
 * stream event before the base pin does.
 */
#include "CSimpleTeeInputPin.h"

#include "CDxFilterGraph.h"
#include "CSimpleTee.h"
#include "FilterPinHelpers.h"
#include "TeeDelivery.h"

CSimpleTeeInputPin::CSimpleTeeInputPin(CSimpleTee* pTee, HRESULT* phr)
    : CEasyInputPin(u"CSimpleTeeInputPin", pTee, pTee->GetTeeLock(), phr, u"SimpleTee_IPin"), m_pTee(pTee)
{
}

HRESULT CSimpleTeeInputPin::CheckMediaType(const CMediaType* pmt)
{
    // Every offer is checked: a refused type stays refused (no 24-bit data in the float graph).
    return CheckAudioMediaType(pmt, nullptr);
}

HRESULT CSimpleTeeInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // The source allocator is fetched on the first request only; later requests get the same one
    // until m_pAllocator changes.
    if (m_pAllocator == nullptr)
    {
        HRESULT hr = m_pTee->GetGraph()->GetSourceAllocator(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    // One reference stays with the pin and this one goes to the caller, who must release it.
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

HRESULT CSimpleTeeInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // Keeping comes first, so a refusal leaves the base pin's allocator as it was.
    HRESULT hr = m_pTee->KeepAllocator(pAllocator);
    if (FAILED(hr))
        return hr;
    return CEasyInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT CSimpleTeeInputPin::BreakConnect()
{
    m_pTee->ReleaseKeptAllocator();
    return CEasyInputPin::BreakConnect();
}

HRESULT CSimpleTeeInputPin::Receive(IMediaSample* pSample)
{
    return DeliverToOutputs(pSample, m_pTee->OutputArray(), m_pTee->GetOutputCount(), TeeTimes::Always);
}

HRESULT CSimpleTeeInputPin::EndOfStream()
{
    // The result returned is that of the outputs; the base pin's own is not passed on.
    HRESULT hr = DeliverEndOfStreamToOutputs(m_pTee->OutputArray(), m_pTee->GetOutputCount());
    CEasyInputPin::EndOfStream();
    return hr;
}

HRESULT CSimpleTeeInputPin::BeginFlush()
{
    HRESULT hr = DeliverBeginFlushToOutputs(m_pTee->OutputArray(), m_pTee->GetOutputCount());
    HRESULT hrOwn = CEasyInputPin::BeginFlush();
    // The pin's own flush has already run whatever the outputs answered; their error is reported
    // ahead of its own.
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CSimpleTeeInputPin::EndFlush()
{
    HRESULT hr = DeliverEndFlushToOutputs(m_pTee->OutputArray(), m_pTee->GetOutputCount());
    HRESULT hrOwn = CEasyInputPin::EndFlush();
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CSimpleTeeInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    HRESULT hr = DeliverNewSegmentToOutputs(m_pTee->OutputArray(), m_pTee->GetOutputCount(), tStart, tStop, dRate);
    CEasyInputPin::NewSegment(tStart, tStop, dRate);
    return hr;
}
