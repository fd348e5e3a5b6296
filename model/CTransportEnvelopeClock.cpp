/*
 * Answers each query from the transport as it is at that moment and keeps no state, so a new
 * sample rate counts from the next call.
 */
#include "CTransportEnvelopeClock.h"

#include "IAudioTransport.h"

HRESULT CTransportEnvelopeClock::TicksToSeconds(LONG lTick, double* pdSeconds)
{
    if (!pdSeconds)
        return E_POINTER;
    IAudioTransport* pTransport = GetAudioTransport();
    const LONG lRate = pTransport->GetSampleRate();
    if (lRate <= 0)
        return E_UNEXPECTED;
    LONGLONG llSample = 0;
    const HRESULT hr = pTransport->TickToSample(lTick, &llSample);
    if (FAILED(hr))
        return hr;
    *pdSeconds = static_cast<double>(llSample) / lRate;
    return S_OK;
}

LONG CTransportEnvelopeClock::GetPlayPosition()
{
    return GetAudioTransport()->GetPlayPosition(TRUE);
}

LONGLONG CTransportEnvelopeClock::GetTwoSampleDuration()
{
    const LONGLONG llRate = GetAudioTransport()->GetSampleRate();
    // Adding half the rate rounds to the nearest unit: at 44100 Hz, 20,000,000 / 44100 = 453.51
    // gives 454.
    return llRate > 0 ? (2 * 10000000LL + llRate / 2) / llRate : 0;
}
