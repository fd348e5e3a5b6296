// CTapTempo: a tempo from the average interval of the last taps.

#include "CTapTempo.h"

#include "SysTime.h"

#include <algorithm>

CTapTempo::CTapTempo(int nMinTempo, int nMaxTempo) : m_nMinTempo(nMinTempo), m_nMaxTempo(nMaxTempo) {}

CTapTempo::~CTapTempo() = default;

double CTapTempo::Now()
{
    LARGE_INTEGER count, frequency;
    if (!::QueryPerformanceCounter(&count) || !::QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0)
        return 1.0;
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int CTapTempo::TempoOfInterval(double dInterval)
{
    if (dInterval <= 0.0)
        return 12000;
    double dTempo = 6000.0 / dInterval;
    // Huge rates (a vanishing interval) saturate instead of overflowing the conversion.
    if (dTempo >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(dTempo);
}

int CTapTempo::Tap(int* pnTempo)
{
    double now = Now();
    if (m_nTaps < 1 || TempoOfInterval(now - m_taps[m_nTaps - 1]) < m_nMinTempo)
    {
        // A first tap, or the pause since the last one was too long: a new series.
        m_taps[0] = now;
        m_nTaps = 1;
        return 0;
    }
    if (m_nTaps == 3)
    {
        m_taps[0] = m_taps[1];
        m_taps[1] = m_taps[2];
        m_nTaps = 2;
    }
    m_taps[m_nTaps++] = now;
    int nIntervals = m_nTaps - 1;
    int nTempo = TempoOfInterval((m_taps[m_nTaps - 1] - m_taps[0]) / nIntervals);
    nTempo = std::min(std::max(nTempo, m_nMinTempo), m_nMaxTempo);
    if (pnTempo != nullptr)
        *pnTempo = nTempo;
    return 1;
}
