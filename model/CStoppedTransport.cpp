/*
 * Answers for a transport that has no engine: outputs are zeroed or set to null where there is
 * nothing to report, and ticks and samples are converted at one fixed ratio in integer arithmetic.
 */
#include "CStoppedTransport.h"

namespace
{
    // 120 BPM at 960 ticks per quarter and 44,100 Hz: 2205 samples per 96 ticks.
    constexpr LONGLONG kSamplesPerStep = 2205;
    constexpr LONGLONG kTicksPerStep = 96;
}

HRESULT CStoppedTransport::Render(BYTE*, BYTE*, LONG, LONG, LONG* plFramesWritten)
{
    if (plFramesWritten)
        *plFramesWritten = 0;
    return E_NOTIMPL;
}

HRESULT CStoppedTransport::GetDocument(CMidiDoc** ppDocument)
{
    if (!ppDocument)
        return E_POINTER;
    *ppDocument = nullptr;
    return E_FAIL;
}

HRESULT CStoppedTransport::GetLoopSamples(LONGLONG* pllStart, LONGLONG* pllEnd)
{
    if (pllStart)
        *pllStart = 0;
    if (pllEnd)
        *pllEnd = 0;
    return E_FAIL;
}

// Truncates, so a round trip can lose a tick: tick 1 gives sample 22, and sample 22 gives tick 0.
HRESULT CStoppedTransport::TickToSample(LONG lTick, LONGLONG* pllSample)
{
    if (!pllSample)
        return E_POINTER;
    *pllSample = static_cast<LONGLONG>(lTick) * kSamplesPerStep / kTicksPerStep;
    return S_OK;
}

HRESULT CStoppedTransport::WindowEdgesToTicks(LONGLONG llFirst, LONGLONG llCount, LONG* plFirst, LONG* plEnd)
{
    // Converts both edges as positions instead of converting the length, so that adjoining windows
    // share the same edge tick.
    HRESULT hr = SampleToTick(llFirst, plFirst);
    return SUCCEEDED(hr) ? SampleToTick(llFirst + llCount, plEnd) : hr;
}

HRESULT CStoppedTransport::SampleToTick(LONGLONG llSample, LONG* plTick)
{
    if (!plTick)
        return E_POINTER;
    // Whole steps and the remainder are scaled separately, so the product cannot overflow for
    // large sample positions.
    const LONGLONG t = llSample / kSamplesPerStep * kTicksPerStep + llSample % kSamplesPerStep * kTicksPerStep / kSamplesPerStep;
    *plTick = t > 0x7FFFFFFF ? 0x7FFFFFFF : (t < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<LONG>(t));
    return S_OK;
}
