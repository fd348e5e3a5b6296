/*
 * Snaps times to a grid anchored at the start of a measure and applies the result to whole events.
 * QuantizeEvent sends the start through QuantizeTime, then the note's end through a second,
 * independent call, and uses the grid point after the start's target as a minimum for the end.
 * QuantizeTime writes the caller's time only on result 0, clamped to 0..0x7FFFFFFF.
 */
#include "CQuantizer.h"

#include "CNivoEvent.h"
#include "ITimePropertyHost.h"

#include <algorithm>
#include <cstdlib>

CQuantizer::CQuantizer(ITimePropertyHost* pHost) : CTimeGrid(kSixteenthNote), m_pHost(pHost)
{
}

// The division truncates toward zero, so a delta of -15 at strength 50 moves the time by -7.
long long CQuantizer::ApplyStrength(long long t, long long delta, int nStrength)
{
    if (nStrength == 0)
        return t;
    if (nStrength == 100)
        return t + delta;
    return t + delta * nStrength / 100;
}

HRESULT CQuantizer::QuantizeTime(LONG* plTime, LONG* plNext)
{
    if (!plTime || m_lResolution < 1 || !m_pHost)
        return E_INVALIDARG;
    const long long t = *plTime;
    // The measure that holds the time bounds the step.
    int nMeasure = 1;
    int nBeat = 1;
    int nTick = 0;
    HRESULT hr = m_pHost->TicksToMbt(static_cast<int>(t), &nMeasure, &nBeat, &nTick);
    if (FAILED(hr))
        return hr;
    int a = 0;
    int b = 0;
    m_pHost->MbtToTicks(&a, nMeasure, 1, 0);
    m_pHost->MbtToTicks(&b, nMeasure + 1, 1, 0);
    // The step never exceeds the measure, and the floor of 1 keeps the division by P valid even
    // when both measure starts come back as 0.
    const long long d = std::max<long long>(1, std::min<long long>(m_lResolution, static_cast<long long>(b) - a));
    // The random offset in [-R, R].
    const long long R = (static_cast<long long>(m_nRandomize) * d) / 200;
    const long long r = R > 0 ? static_cast<long long>(std::rand()) % (2 * R + 1) - R : 0;
    // The anchor: the start of the measure of t - r (before 0: whole measures back from 0).
    const long long u = t - r;
    long long h = 0;
    // Division truncates toward zero, so one extra measure is taken off: u = -10 with measures of
    // 1920 gives h = -1920, which keeps u - h from going negative.
    if (u < 0)
    {
        int nL = 0;
        m_pHost->MbtToTicks(&nL, 2, 1, 0);
        h = nL == 0 ? 0 : static_cast<long long>(nL) * (u / nL - 1);
    }
    else
    {
        int nM = 1;
        hr = m_pHost->TicksToMbt(static_cast<int>(u), &nM, &nBeat, &nTick);
        if (FAILED(hr))
            return hr;
        int nStart = 0;
        m_pHost->MbtToTicks(&nStart, nM, 1, 0);
        h = nStart;
    }
    // The pair of steps that holds u, and its swung middle point.
    const long long P = 2 * d;
    // With h = 0, d = 120, r = 0 and swing 50, t = 100 gives g = 0 and s = 120; down is 100 and up
    // 20, so the target is 120 and next is 240.
    const long long g = h + ((u - h) / P) * P + r;
    const long long s = g + (P * m_nSwing) / 100;
    // The nearer of the two candidates (ties go up).
    long long lower;
    long long upper;
    long long after;
    if (s < t)
    {
        lower = s;
        upper = g + P;
        after = s + P;
    }
    else
    {
        lower = g;
        upper = s;
        after = g + P;
    }
    const long long down = t - lower;
    const long long up = upper - t;
    long long delta;
    long long next;
    if (down < up)
    {
        delta = -down;
        next = upper;
    }
    else
    {
        delta = up;
        next = after;
    }
    // The window.
    if (std::min(down, up) > (upper - lower) * m_nWindow / 100)
        return 1;
    // The strength.
    const long long moved = std::clamp<long long>(ApplyStrength(t, delta, m_nStrength), 0, 0x7FFFFFFF);
    *plTime = static_cast<LONG>(moved);
    if (plNext)
        *plNext = static_cast<LONG>(std::clamp<long long>(next, 0, 0x7FFFFFFF));
    return 0;
}

HRESULT CQuantizer::QuantizeEvent(CNivoEvent& event)
{
    if (!m_bNonNotes && !event.IsNote())
        return 1;
    const bool bNote = event.IsNote();
    const long long D = bNote ? static_cast<long long>(event.note.dwDuration) : 0;
    const bool bEnds = bNote && D > 0 && m_bDurations;
    const long long oldEnd = static_cast<long long>(event.GetTime()) + D;
    LONG lStart = event.GetTime();
    LONG lNext = 0;
    HRESULT hr = QuantizeTime(&lStart, &lNext);
    if (FAILED(hr))
        return hr;
    if (hr == 1)
        lNext = 0;
    if (m_bStartTimes)
        event.SetTime(lStart);
    if (bEnds)
    {
        // oldEnd was taken before SetTime moved the start. At full strength a note at 100 lasting
        // 30 on a 120 grid starts at 120; its end 130 also snaps to 120, so it is raised to 240
        // and the note lasts 120.
        LONG lEnd = static_cast<LONG>(std::min<long long>(oldEnd, 0x7FFFFFFF));
        hr = QuantizeTime(&lEnd, nullptr);
        if (FAILED(hr))
            return hr;
        // A note ends no earlier than the grid point after its quantized start.
        if (lEnd <= lNext)
            lEnd = lNext;
        const long long target = static_cast<long long>(lEnd) - event.GetTime();
        const long long duration = ApplyStrength(D, target - D, m_nStrength);
        event.note.dwDuration = static_cast<DWORD>(std::clamp<long long>(duration, 0, 0x7FFFFFFF));
    }
    return 0;
}
