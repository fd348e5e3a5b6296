/*
 * Joins the input connection to the filter: connection steps and types pass through the filter's
 * hooks as well as the base pin, and stream calls go on to the filter. Receive and EndOfStream
 * hold the receive lock, so they run one at a time. The flush calls take the filter lock instead,
 * so a flush can begin while a sample is still held up in Receive.
 */
#include "CTransformInputPin.h"

#include "CTransformFilter.h"
#include "CTransformOutputPin.h"

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName), m_pTransformFilter(pTransformFilter)
{
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    // The filter can veto the connection before the base pin looks at it; CompleteConnect uses the
    // same order.
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is ignored, so it cannot hold up the disconnection.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
    if (hr != S_OK)
        return hr;
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    // The input type can be proposed again while the output is connected; it must then also
    // convert to the type the output already uses.
    if (pOutput != nullptr && pOutput->IsConnected())
        return m_pTransformFilter->CheckTransform(mtIn, &pOutput->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    // The filter hears of a type only after the base pin has taken it.
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    // Only S_OK lets the sample through. S_FALSE, which the base pin gives during a flush, goes
    // back to the caller without reaching the filter.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK)
        hr = m_pTransformFilter->Receive(pSample);
    return hr;
}

HRESULT CTransformInputPin::EndOfStream()
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr == S_OK)
        hr = m_pTransformFilter->EndOfStream();
    return hr;
}

HRESULT CTransformInputPin::BeginFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // This pin starts flushing before downstream is told, so no new sample can slip in behind the
    // flush.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse of BeginFlush: downstream finishes first, and only then does this pin accept
    // samples again.
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}
