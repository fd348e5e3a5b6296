/*
 * Ties the input connection and its stream to the filter, which keeps the formats and does the
 * processing. A proposed type is checked alone and then against each connected output; once the
 * input is connected, outputs that do not pair with its type are reconnected through the graph.
 * Samples and end of stream go straight to the filter, while flush and segment calls reach the
 * filter first and the base class after it.
 */
#include "CSoftSynthInputPin.h"

#include "CSoftSynthFilter.h"
#include "CSoftSynthOutputPin.h"

CSoftSynthInputPin::CSoftSynthInputPin(CSoftSynthFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyInputPin(u"CSoftSynthInputPin", pFilter, pLock, phr, u"Input"), m_pSynthFilter(pFilter)
{
}

HRESULT CSoftSynthInputPin::CheckMediaType(const CMediaType* pmt)
{
    // A call that comes back here while a check is running answers S_OK at once; the outer call
    // still decides.
    if (m_bInCheck)
        return S_OK;
    m_bInCheck = TRUE;
    HRESULT hr = m_pSynthFilter->CheckType(pmt);
    for (LONG i = 0; hr == S_OK && i < m_pSynthFilter->GetOutputPinCount(); ++i)
    {
        CSoftSynthOutputPin* pOut = m_pSynthFilter->OutputPinAt(i);
        if (pOut->IsConnected())
            hr = m_pSynthFilter->CheckPair(pmt, &pOut->CurrentMediaType());
    }
    m_bInCheck = FALSE;
    return hr;
}

HRESULT CSoftSynthInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pSynthFilter->SetMediaType(0, pmt);
}

HRESULT CSoftSynthInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CEasyInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < m_pSynthFilter->GetOutputPinCount(); ++i)
    {
        CSoftSynthOutputPin* pOut = m_pSynthFilter->OutputPinAt(i);
        if (pOut->IsConnected() && m_pSynthFilter->CheckPair(&m_mt, &pOut->CurrentMediaType()) != S_OK)
        {
            // Reconnecting is the graph's work, so outside a graph a pair that does not fit makes
            // the connection fail.
            IFilterGraph* pGraph = m_pSynthFilter->GetFilterGraph();
            if (pGraph == nullptr)
                return VFW_E_NOT_IN_GRAPH;
            hr = pGraph->Reconnect(pOut);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CSoftSynthInputPin::Receive(IMediaSample* pSample)
{
    return m_pSynthFilter->ReceiveSample(pSample);
}

HRESULT CSoftSynthInputPin::EndOfStream()
{
    return m_pSynthFilter->RenderWithoutInput();
}

HRESULT CSoftSynthInputPin::BeginFlush()
{
    // PassFlush takes 0 to begin a flush, 1 to end it and 2 for a new segment; if it fails, the
    // base class is not called.
    HRESULT hr = m_pSynthFilter->PassFlush(0);
    return FAILED(hr) ? hr : CEasyInputPin::BeginFlush();
}

HRESULT CSoftSynthInputPin::EndFlush()
{
    HRESULT hr = m_pSynthFilter->PassFlush(1);
    return FAILED(hr) ? hr : CEasyInputPin::EndFlush();
}

HRESULT CSoftSynthInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    HRESULT hr = m_pSynthFilter->PassFlush(2, tStart, tStop, dRate);
    return FAILED(hr) ? hr : CEasyInputPin::NewSegment(tStart, tStop, dRate);
}
