/*
 * Accepts 32-bit float audio with one or two channels and passes each sample straight to the
 * filter's output pin, on the caller's thread. The type test is static so that the output pin can
 * apply the same rule.
 */
#include "CBufMatcherInputPin.h"

#include "CBufMatcher.h"
#include "CBufMatcherOutputPin.h"

#include <cstring>

CBufMatcherInputPin::CBufMatcherInputPin(CBufMatcher* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyInputPin(u"CBufMatcherInputPin", pFilter, pLock, phr, u"In"), m_pMatcher(pFilter)
{
}

BOOL CBufMatcherInputPin::IsFloatType(const CMediaType* pmt)
{
    if (pmt == nullptr || !IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) ||
        pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return FALSE;
    // The size was checked above, so the copy stays inside the block; copying also avoids relying
    // on the alignment of pbFormat. Stereo 32-bit float passes, 16-bit PCM does not.
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    return wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx.wBitsPerSample == 32 && (wfx.nChannels == 1 || wfx.nChannels == 2);
}

HRESULT CBufMatcherInputPin::CheckMediaType(const CMediaType* pmt)
{
    return IsFloatType(pmt) ? S_OK : E_INVALIDARG;
}

HRESULT CBufMatcherInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    CBufMatcherOutputPin* pOutput = m_pMatcher->OutputPin();
    // With nothing connected downstream the sample is dropped with S_OK, so the upstream filter
    // keeps running.
    if (pOutput == nullptr || !pOutput->IsConnected())
        return S_OK;
    return pOutput->Deliver(pSample);
}
