/*
 * Decides which audio types the filter's input takes and hands what arrives there to the filter. A
 * type must pass the filter's own checks and then a pair check against the connected outputs; once
 * set, it becomes the stream format, and completing the connection reconnects outputs that it no
 * longer fits. Blocks, end of stream, flushes and segments are passed to the filter object.
 */
#include "CTethraInputPin.h"

#include "CTethraFilter.h"
#include "CTethraOutputPin.h"

#include <cstring>

namespace Tethra
{
CTethraInputPin::CTethraInputPin(CTethraFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(u"CTethraInputPin", pFilter, pLock, phr, u"Input"), m_pTethra(pFilter)
{
}

HRESULT CTethraInputPin::CheckMediaType(const CMediaType* pmt)
{
    WAVEFORMATEX wfx;
    HRESULT hr = CTethraFilter::CheckAudioType(pmt, &wfx);
    if (hr != S_OK)
        return hr;
    CAutoLock lock(m_pLock);
    hr = m_pTethra->CheckInputFormat(&wfx);
    if (hr != S_OK)
        return hr;
    // It must fit what every connected output pin carries now.
    const int count = m_pTethra->GetOutputPinCount();
    for (int i = 0; i < count; ++i)
    {
        CTethraOutputPin* pPin = m_pTethra->FindOutputPin(m_pTethra->GetOutputPinId(i));
        // An output that is missing or not connected puts no limit on the type.
        if (pPin == nullptr || !pPin->IsConnected())
            continue;
        WAVEFORMATEX out;
        if (CTethraFilter::CheckAudioType(&pPin->CurrentMediaType(), &out) != S_OK ||
            m_pTethra->CheckFormatPair(pPin->Id(), &wfx, &out) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTethraInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    WAVEFORMATEX wfx;
    // Only the WAVEFORMATEX head is copied; extra bytes of a longer format block stay behind.
    std::memcpy(&wfx, pmt->Format(), sizeof(wfx));
    CAutoLock lock(m_pLock);
    m_pTethra->SetStreamFormat(wfx);
    return S_OK;
}

HRESULT CTethraInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(m_pLock);
    const int count = m_pTethra->GetOutputPinCount();
    for (int i = 0; i < count; ++i)
    {
        CTethraOutputPin* pPin = m_pTethra->FindOutputPin(m_pTethra->GetOutputPinId(i));
        // The output's own check now includes the pair check against this input, so a pin that
        // still passes keeps its connection.
        if (pPin == nullptr || !pPin->IsConnected() || pPin->CheckMediaType(&pPin->CurrentMediaType()) == S_OK)
            continue;
        hr = m_pTethra->ReconnectPin(pPin, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTethraInputPin::Receive(IMediaSample* pSample)
{
    // The base Receive is not run here; CheckSample exposes it, to be called with the filter lock
    // held.
    return m_pTethra->ReceiveBlock(pSample);
}

HRESULT CTethraInputPin::EndOfStream()
{
    return m_pTethra->EndOfInputStream();
}

HRESULT CTethraInputPin::BeginFlush()
{
    // The first argument names the event: 0 begins a flush, 1 ends it, 2 starts a segment. The
    // filter is told before the base pin changes its own state.
    m_pTethra->PassFlushOrSegment(0, 0, 0, 0.0);
    return CBaseInputPin::BeginFlush();
}

HRESULT CTethraInputPin::EndFlush()
{
    m_pTethra->PassFlushOrSegment(1, 0, 0, 0.0);
    return CBaseInputPin::EndFlush();
}

HRESULT CTethraInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_pTethra->PassFlushOrSegment(2, tStart, tStop, dRate);
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}
} // namespace Tethra
