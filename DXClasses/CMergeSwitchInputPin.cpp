/*
 * Checks, connects and drives one input of the switch, passing the real work on to CMergeSwitch.
 * Media types are tested against the graph's rate, and the accepted format leaves its rate and
 * channel count in the pin. Allocator calls go through the graph's helper and the switch, while
 * samples go straight to the switch's ReceiveOn. End of stream, flushes and new segments are sent
 * to the currently selected output and also applied to the base pin.
 */
#include "CMergeSwitchInputPin.h"

#include "CDxFilterGraph.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchOutputPin.h"
#include "FilterPinHelpers.h"

#include <cstring>

namespace
{
// Float, 32 bits, 1 or 2 channels at the rate; *pwfx gets the format.
BOOL IsGraphFloat(const CMediaType* pmt, DWORD dwRate, WAVEFORMATEX* pwfx)
{
    // The size test must come before the copy, which reads a whole WAVEFORMATEX from the block.
    if (pmt == nullptr || !IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) ||
        pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return FALSE;
    std::memcpy(pwfx, pmt->pbFormat, sizeof(WAVEFORMATEX));
    // Only the plain float tag passes; a WAVE_FORMAT_EXTENSIBLE block is refused even if its
    // samples are float.
    return pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32 &&
           (pwfx->nChannels == 1 || pwfx->nChannels == 2) && pwfx->nSamplesPerSec == dwRate;
}
} // namespace

CMergeSwitchInputPin::CMergeSwitchInputPin(CMergeSwitch* pSwitch, HRESULT* phr)
    : CEasyInputPin(u"CMergeSwitchInputPin", pSwitch, pSwitch->GetSwitchLock(), phr, u"MergeSwitchIPin"), m_pSwitch(pSwitch)
{
}

HRESULT CMergeSwitchInputPin::CheckMediaType(const CMediaType* pmt)
{
    CDxFilterGraph* pGraph = m_pSwitch->GetGraph();
    WAVEFORMATEX wfx{};
    // Without a graph the rate to match is 44100.
    return IsGraphFloat(pmt, pGraph != nullptr ? pGraph->GetSampleRate() : 44100, &wfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMergeSwitchInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyInputPin::SetMediaType(pmt);
    // The cached rate and channel count change only after the base class has taken the type; a
    // format block that is too short leaves the earlier values standing.
    if (FAILED(hr))
        return hr;
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
    {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
        m_dwRate = wfx.nSamplesPerSec;
        m_nChannels = wfx.nChannels;
    }
    return S_OK;
}

HRESULT CMergeSwitchInputPin::CheckConnect(IPin* pPin)
{
    // Joining an input to an output of the same switch would feed the switch its own data.
    if (m_pSwitch->IsPinOfThisSwitch(pPin))
        return E_FAIL;
    return CEasyInputPin::CheckConnect(pPin);
}

HRESULT CMergeSwitchInputPin::BreakConnect()
{
    // Silence mode must not carry over to the next connection.
    m_bSilenceMode = FALSE;
    m_pSwitch->ReleaseKeptAllocator();
    return CEasyInputPin::BreakConnect();
}

HRESULT CMergeSwitchInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    CAutoLock lock(m_pLock);
    return OfferSourceAllocator(m_pSwitch->GetGraph(), &m_pAllocator, ppAllocator);
}

HRESULT CMergeSwitchInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // The switch is asked first, so its refusal ends the negotiation before the base pin learns of
    // the allocator.
    HRESULT hr = m_pSwitch->KeepAllocator(pAllocator);
    if (FAILED(hr))
        return hr;
    return CEasyInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT CMergeSwitchInputPin::Receive(IMediaSample* pSample)
{
    return m_pSwitch->ReceiveOn(this, pSample);
}

HRESULT CMergeSwitchInputPin::EndOfStream()
{
    CMergeSwitchOutputPin* pOutput = m_pSwitch->GetOutputPin(m_pSwitch->GetSelectedOutput());
    // With no connected output selected there is nobody to tell, which counts as success. The
    // result returned is the downstream one; the base call's result is dropped.
    HRESULT hr = (pOutput != nullptr && pOutput->IsConnected()) ? pOutput->DeliverEndOfStream() : S_OK;
    CEasyInputPin::EndOfStream();
    return hr;
}

HRESULT CMergeSwitchInputPin::BeginFlush()
{
    CMergeSwitchOutputPin* pOutput = m_pSwitch->GetOutputPin(m_pSwitch->GetSelectedOutput());
    HRESULT hr = (pOutput != nullptr && pOutput->IsConnected()) ? pOutput->DeliverBeginFlush() : S_OK;
    // The pin's own flush runs even if the downstream one failed; the downstream error is then the
    // one reported.
    HRESULT hrOwn = CEasyInputPin::BeginFlush();
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CMergeSwitchInputPin::EndFlush()
{
    // The selected output is looked up afresh here, so the selection has to stay the same from
    // BeginFlush to EndFlush for one output to get both.
    CMergeSwitchOutputPin* pOutput = m_pSwitch->GetOutputPin(m_pSwitch->GetSelectedOutput());
    HRESULT hr = (pOutput != nullptr && pOutput->IsConnected()) ? pOutput->DeliverEndFlush() : S_OK;
    HRESULT hrOwn = CEasyInputPin::EndFlush();
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CMergeSwitchInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CMergeSwitchOutputPin* pOutput = m_pSwitch->GetOutputPin(m_pSwitch->GetSelectedOutput());
    HRESULT hr = (pOutput != nullptr && pOutput->IsConnected()) ? pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
    CEasyInputPin::NewSegment(tStart, tStop, dRate);
    return hr;
}
