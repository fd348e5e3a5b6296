/*
 * Answers one COM interface and converts a NivoTime in place. ConvertTime works in two switches:
 * the first turns the source format into a sample count, the second turns that count into the
 * target, so a new format needs one case in each. The tick cases go through the borrowed
 * transport, the seconds through its rate.
 */
#include "CHostSiteStandIn.h"

#include "IAudioTransport.h"

#include <cmath>

HRESULT CHostSiteStandIn::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoTimeConverter))
        return E_NOINTERFACE;
    *ppv = static_cast<INivoTimeConverter*>(this);
    AddRef();
    return S_OK;
}

ULONG CHostSiteStandIn::Release()
{
    const LONG c = --m_cRef;
    if (c == 0)
        delete this;
    return static_cast<ULONG>(c);
}

HRESULT CHostSiteStandIn::ConvertTime(NivoTime* pTime, LONG targetFormat)
{
    if (pTime == nullptr)
        return E_POINTER;
    // A transport that reports no positive rate counts as 44100 here, which also keeps the
    // division in the seconds case away from zero.
    const LONG lRate = m_pTransport->GetSampleRate() > 0 ? m_pTransport->GetSampleRate() : 44100;
    // Everything goes through samples.
    LONGLONG llSamples = 0;
    HRESULT hr = S_OK;
    switch (pTime->format)
    {
    case NIVO_TIME_SECONDS:
        llSamples = std::llround(pTime->seconds * lRate);
        break;
    case NIVO_TIME_SAMPLES:
        llSamples = pTime->samples;
        break;
    case NIVO_TIME_TICKS:
        hr = m_pTransport->TickToSample(pTime->ticks, &llSamples);
        break;
    case NIVO_TIME_TICKS_FIXED:
        // The low 16 bits are the fraction of a tick and are dropped: 0x18000 (1.5 ticks) is
        // looked up as tick 1, and converting back gives 0x10000.
        hr = m_pTransport->TickToSample(static_cast<LONG>(pTime->ticksFixed >> 16), &llSamples);
        break;
    default:
        return E_INVALIDARG;
    }
    if (FAILED(hr))
        return hr;
    LONG lTick = 0;
    switch (targetFormat)
    {
    case NIVO_TIME_SECONDS:
        pTime->seconds = static_cast<double>(llSamples) / lRate;
        break;
    case NIVO_TIME_SAMPLES:
        pTime->samples = llSamples;
        break;
    case NIVO_TIME_TICKS:
        hr = m_pTransport->SampleToTick(llSamples, &lTick);
        pTime->ticksFixed = 0;
        pTime->ticks = lTick;
        break;
    case NIVO_TIME_TICKS_FIXED:
        hr = m_pTransport->SampleToTick(llSamples, &lTick);
        pTime->ticksFixed = static_cast<LONGLONG>(lTick) << 16;
        break;
    default:
        return E_INVALIDARG;
    }
    if (FAILED(hr))
        return hr;
    pTime->format = targetFormat;
    return S_OK;
}
