/*
 * Measures the time from construction to destruction with the performance counter and, when
 * enabled and the threshold is reached, writes the name and seconds to the debugger output.
 */
#include "CScopedTimer.h"

#include <string>

CScopedTimer::CScopedTimer(const char* pszName, double dThresholdSeconds, BOOL bEnabled)
    : m_pszName(pszName ? pszName : ""), m_dThreshold(dThresholdSeconds), m_bEnabled(bEnabled)
{
    QueryPerformanceCounter(&m_start);
}

double CScopedTimer::GetElapsedSeconds() const
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Avoids dividing by zero; the 0.0 returned is logged only if the threshold is zero or less.
    if (frequency.QuadPart <= 0)
        return 0.0;
    return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

CScopedTimer::~CScopedTimer()
{
    if (!m_bEnabled)
        return;
    double dSeconds = GetElapsedSeconds();
    if (dSeconds < m_dThreshold)
        return;
    std::u16string text = WinFormatDetail::Format(u"%hs Took %.8f Sec\n", m_pszName, dSeconds);
    OutputDebugString(text.c_str());
}
