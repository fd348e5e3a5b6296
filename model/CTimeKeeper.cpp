/*
 * Follows the play position buffer by buffer and estimates where it stands between buffers. Each
 * buffer runs OnBufferStart, then AdvancePosition and AddSamples, then OnBufferEnd: the start
 * takes its snapshot before the position moves, and the end measures from the stamp the start
 * left. GetInterpolatedPosition adds the time since that stamp to the older snapshot, and the tick
 * getters build on its result. SetPosition brings all the positions together after a jump.
 */
#include "CTimeKeeper.h"

#include "IAudioTransport.h"

#include <cmath>

LONGLONG CTimeKeeper::CounterNow()
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// On failure m_llFrequency keeps its initial 0, which OnBufferEnd and GetInterpolatedPosition test
// before they divide by it.
HRESULT CTimeKeeper::Init()
{
    LARGE_INTEGER frequency = {};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return E_FAIL;
    m_llFrequency = frequency.QuadPart;
    return S_OK;
}

HRESULT CTimeKeeper::SetPeriod(float fMilliseconds)
{
    // Asked at every render window: the smoothing factor is computed only for a new period
    // (or while none was computed yet).
    if (fMilliseconds == m_fPeriod && m_fFactor != 0.0f)
        return S_OK;
    m_fPeriod = fMilliseconds;
    // The factor is the part of the old value that survives one buffer: a 10 ms period gives
    // 0.03^(1/30), about 0.89, so after 300 ms of buffers 3% of an old load is left.
    m_fFactor = static_cast<float>(std::pow(0.03, static_cast<double>(fMilliseconds) * 0.001 / 0.3));
    return S_OK;
}

HRESULT CTimeKeeper::OnBufferStart()
{
    Store(&m_llBufferStamp, CounterNow());
    // The older snapshot must be filled first; in the other order both would hold the current play
    // position.
    Store(&m_llPositionBefore, Load(&m_llPreviousPosition));
    Store(&m_llPreviousPosition, Load(&m_llPlayPosition));
    return S_OK;
}

HRESULT CTimeKeeper::OnBufferEnd()
{
    // Without a frequency or a period there is no share to measure.
    if (m_llFrequency <= 0 || !(m_fPeriod > 0.0f))
        return S_OK;
    const LONGLONG elapsed = CounterNow() - Load(&m_llBufferStamp);
    // Example: 25,000 counts at 10,000,000 per second are 2.5 ms, a share of 0.25 of a 10 ms
    // period. With a last load of 0.5 and a factor of 0.89 the stored load becomes 0.25 + 0.25 *
    // 0.89 = 0.4725.
    const double sample = (static_cast<double>(elapsed) / static_cast<double>(m_llFrequency)) / (m_fPeriod * 0.001);
    const float last = m_fLoad.load(std::memory_order_relaxed);
    m_fLoad.store(static_cast<float>(sample + (last - sample) * m_fFactor), std::memory_order_relaxed);
    return S_OK;
}

void CTimeKeeper::SmoothLoad(float fValue)
{
    const float last = m_fSecondLoad.load(std::memory_order_relaxed);
    m_fSecondLoad.store(fValue + (last - fValue) * m_fFactor, std::memory_order_relaxed);
}

HRESULT CTimeKeeper::AddSamples(int nSamples)
{
    // A separate load and store, not an atomic add: the count holds only with one writer at a
    // time.
    Store(&m_llSampleCounter, Load(&m_llSampleCounter) + nSamples);
    return S_OK;
}

HRESULT CTimeKeeper::AdvancePosition(int nSamples)
{
    LONGLONG pos = Load(&m_llPlayPosition);
    // Tested before the addition, because kUnset plus a sample count would no longer compare equal
    // to kUnset.
    if (pos == kUnset)
        return E_FAIL;
    pos += nSamples;
    IAudioTransport* pTransport = GetAudioTransport();
    if (pTransport->IsPlaying() && pTransport->IsLoopOn(FALSE) && !pTransport->IsCountInPending())
    {
        LONGLONG llStart = 0;
        LONGLONG llEnd = 0;
        // The overshoot is carried into the loop: with a loop of 1000 to 5000, position 5100
        // becomes 1100. A position exactly at the end stays there until the next advance.
        if (SUCCEEDED(pTransport->GetLoopSamples(&llStart, &llEnd)) && pos > llEnd)
            pos = llStart + (pos - llEnd);
    }
    Store(&m_llPlayPosition, pos);
    return S_OK;
}

HRESULT CTimeKeeper::SetPosition(LONGLONG llPosition)
{
    Store(&m_llPlayPosition, llPosition);
    Store(&m_llSampleCounter, llPosition);
    Store(&m_llPreviousPosition, llPosition);
    Store(&m_llPositionBefore, llPosition);
    return S_OK;
}

HRESULT CTimeKeeper::ShiftPosition(LONGLONG llPosition)
{
    // Keeps the lead of the play position over the sample counter: with 1200 and 1000, a shift to
    // 5000 sets everything to 5200. The lead is then 0.
    return SetPosition(llPosition + Load(&m_llPlayPosition) - Load(&m_llSampleCounter));
}

HRESULT CTimeKeeper::InvalidatePosition()
{
    Store(&m_llPlayPosition, kUnset);
    return S_OK;
}

HRESULT CTimeKeeper::InvalidateSnapshot()
{
    // The play position stays valid. The next OnBufferStart moves the unset mark on to
    // m_llPositionBefore, and GetInterpolatedPosition has a fallback for each of these two stages.
    Store(&m_llPreviousPosition, kUnset);
    return S_OK;
}

LONGLONG CTimeKeeper::GetInterpolatedPosition(BOOL bPrecise)
{
    IAudioTransport* pTransport = GetAudioTransport();
    const LONGLONG before = Load(&m_llPositionBefore);
    LONGLONG v = before;
    if (bPrecise && before != kUnset && m_llFrequency > 0)
    {
        const LONGLONG elapsed = CounterNow() - Load(&m_llBufferStamp);
        const int nRate = pTransport->GetSampleRate();
        if (elapsed > 0 && nRate > 0)
        {
            const double r = nRate;
            // Example: 96000 at 48000 Hz with 5 ms elapsed gives 48000 * 2.005 + 0.5, cut to
            // 96240. The bounds below keep the cast within the 64-bit range.
            const double x = r * (static_cast<double>(v) / r + static_cast<double>(elapsed) / static_cast<double>(m_llFrequency)) + 0.5;
            if (x < 9.2e18 && x > -9.2e18)
                v = static_cast<LONGLONG>(x);
        }
    }
    const BOOL bPlaying = pTransport->IsPlaying();
    if (bPlaying)
    {
        if (before == kUnset)
            v = Load(&m_llPreviousPosition);
        else if (Load(&m_llPreviousPosition) == kUnset)
            v = Load(&m_llPlayPosition);
    }
    if (bPlaying && pTransport->IsLoopOn(FALSE))
    {
        LONGLONG llStart = 0;
        LONGLONG llEnd = 0;
        // The snapshot may lie before the loop end while the added time carries the result past
        // it, so the wrap is repeated here.
        if (SUCCEEDED(pTransport->GetLoopSamples(&llStart, &llEnd)) && v > llEnd)
            v = v - llEnd + llStart;
    }
    // An unset position reads as the smallest number: it is negative, so 0.
    return v < 0 ? 0 : v;
}

LONGLONG CTimeKeeper::GetInterpolatedTicks(BOOL bPrecise)
{
    LONG lTicks = 0;
    if (FAILED(GetAudioTransport()->SampleToTick(GetInterpolatedPosition(bPrecise), &lTicks)))
        return 0;
    return lTicks < 0 ? 0 : lTicks;
}

LONGLONG CTimeKeeper::GetPlayPosition(BOOL bPrecise)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (pTransport->IsPlaying() && bPrecise && !pTransport->IsCountInPending())
        return GetInterpolatedTicks(bPrecise);
    return pTransport->GetCurrentTick();
}
