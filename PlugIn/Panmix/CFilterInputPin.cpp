/*
 * Negotiates and streams on the receiving side of the gain/pan filter. An accepted media type is
 * stored in the filter's core and passed to the input meter, and a finished connection may make
 * the graph reconnect the output. Samples and end of stream go straight to the filter, while flush
 * and segment calls reach a connected output pin before the base class handles them.
 */
#include "CFilterInputPin.h"

#include "CFilter.h"
#include "CFilterOutputPin.h"
#include "CMediaParams.h"
#include "CVUMeterServer.h"

#include <cstring>

CFilterInputPin::CFilterInputPin(CFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyInputPin(u"CFilterInputPin", pFilter, pLock, phr, u"Input"), m_pPanmix(pFilter)
{
}

HRESULT CFilterInputPin::CheckMediaType(const CMediaType* pmt)
{
    // A check that re-enters while another is running gets S_OK at once, which stops the recursion
    // and leaves the verdict to the outer call.
    if (m_bInCheck)
        return S_OK;
    m_bInCheck = TRUE;
    HRESULT hr = m_pPanmix->CheckType(pmt, 0);
    CFilterOutputPin* pOut = m_pPanmix->OutputPin();
    if (hr == S_OK && pOut->IsConnected())
        hr = m_pPanmix->CheckTransform(pmt, &pOut->CurrentMediaType());
    m_bInCheck = FALSE;
    return hr;
}

HRESULT CFilterInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    {
        CAutoLock lock(m_pLock);
        // Copies just the fixed WAVEFORMATEX part; format bytes beyond it are not kept in the
        // core.
        std::memcpy(m_pPanmix->GetInputFormat(), pmt->Format(), sizeof(WAVEFORMATEX));
        if (m_pPanmix->GetMediaParams() != nullptr)
            m_pPanmix->GetMediaParams()->SetSampleRate(static_cast<LONG>(m_pPanmix->GetInputFormat()->nSamplesPerSec));
    }
    if (m_pPanmix->GetInputMeter() != nullptr)
        m_pPanmix->GetInputMeter()->SetFormat(pmt);
    return S_OK;
}

HRESULT CFilterInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CEasyInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    CFilterOutputPin* pOut = m_pPanmix->OutputPin();
    // The output keeps the type it was connected with, so when the new input type cannot pair with
    // it the output must be renegotiated. That goes through the graph, hence the failure outside
    // one.
    if (pOut->IsConnected() && m_pPanmix->CheckTransform(&m_mt, &pOut->CurrentMediaType()) != S_OK)
    {
        IFilterGraph* pGraph = m_pPanmix->GetFilterGraph();
        if (pGraph == nullptr)
            return VFW_E_NOT_IN_GRAPH;
        return pGraph->Reconnect(pOut);
    }
    return S_OK;
}

HRESULT CFilterInputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    // Held across the whole base call; SetMediaType can take the same lock again on this thread,
    // as a critical section allows.
    CAutoLock lock(m_pLock);
    return CEasyInputPin::ReceiveConnection(pConnector, pmt);
}

HRESULT CFilterInputPin::Receive(IMediaSample* pSample)
{
    return m_pPanmix->ReceiveSample(pSample);
}

HRESULT CFilterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IReceiveReadOnly)
        return GetInterface(static_cast<IReceiveReadOnly*>(this), ppv);
    return CEasyInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterInputPin::ReceiveReadOnly(IMediaSample* pSample)
{
    return m_pPanmix->ReceiveReadOnlySample(pSample);
}

HRESULT CFilterInputPin::EndOfStream()
{
    return m_pPanmix->RenderTail();
}

HRESULT CFilterInputPin::BeginFlush()
{
    CFilterOutputPin* pOut = m_pPanmix->OutputPin();
    if (pOut->IsConnected())
    {
        // Downstream goes first, and a failure there returns before the base class call.
        HRESULT hr = pOut->DeliverBeginFlush();
        if (FAILED(hr))
            return hr;
    }
    return CEasyInputPin::BeginFlush();
}

HRESULT CFilterInputPin::EndFlush()
{
    CFilterOutputPin* pOut = m_pPanmix->OutputPin();
    if (pOut->IsConnected())
    {
        HRESULT hr = pOut->DeliverEndFlush();
        if (FAILED(hr))
            return hr;
    }
    return CEasyInputPin::EndFlush();
}

HRESULT CFilterInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CFilterOutputPin* pOut = m_pPanmix->OutputPin();
    if (pOut->IsConnected())
    {
        HRESULT hr = pOut->DeliverNewSegment(tStart, tStop, dRate);
        if (FAILED(hr))
            return hr;
    }
    return CEasyInputPin::NewSegment(tStart, tStop, dRate);
}
