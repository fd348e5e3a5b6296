#include "CGrooveClipHost.h"

#include "CTransport.h"
#include "GrooveTypes.h"

#include <new>

LONGLONG CGrooveClipHost::SamplesToTicks(LONGLONG frames)
{
    if (!m_pConverter)
        return 0;
    NivoTime t{};
    t.format = NIVO_TIME_SAMPLES;
    t.samples = frames;
    if (FAILED(m_pConverter->ConvertTime(&t, kNivoTimeTicksFixed)))
        return 0;
    return t.samples;
}

LONGLONG CGrooveClipHost::TicksToSamples(LONGLONG ticks)
{
    if (!m_pConverter)
        return 0;
    NivoTime t{};
    t.format = kNivoTimeTicksFixed;
    t.samples = ticks;
    if (FAILED(m_pConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)))
        return ticks;
    return t.samples;
}

LONG CGrooveClipHost::GetSampleRate()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->GetSampleRate() : 44100;
}

HRESULT CGrooveClipHost::SetScratchFrames(LONG n)
{
    FreeStorage();
    if (n < 1 || n > kGrooveMaxScratchFloats)
        return E_INVALIDARG;
    // n floats and 32 bytes of room.
    m_pScratch.reset(new (std::nothrow) float[static_cast<size_t>(n) + 8]);
    if (!m_pScratch)
        return E_OUTOFMEMORY;
    m_cbScratch = n * 4;
    return S_OK;
}

void CGrooveClipHost::FreeStorage()
{
    m_pScratch.reset();
    m_cbScratch = 0;
}
