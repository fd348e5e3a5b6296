/*
 * Measures the time since the last accepted call and lets the next one through after a full
 * period.
 */
#include "CTimerThinner.h"

CTimerThinner::CTimerThinner(DWORD dwPeriodMs) : m_dwPeriod(dwPeriodMs), m_dwLastTime(GetTickCount())
{
}

BOOL CTimerThinner::IsDue()
{
    DWORD dwNow = GetTickCount();
    ULONGLONG elapsed;
    if (dwNow < m_dwLastTime)
        elapsed = static_cast<ULONGLONG>(dwNow) + 0xFFFFFFFFull - m_dwLastTime;
    else
        elapsed = static_cast<ULONGLONG>(dwNow) - m_dwLastTime;
    // A refused call leaves m_dwLastTime alone, so frequent polling does not delay the next true
    // answer.
    if (elapsed < m_dwPeriod)
        return FALSE;
    m_dwLastTime = GetTickCount();
    return TRUE;
}
