#pragma once

#include "Win32.h"

// CTimerThinner: a rate limiter on the system tick count. A view refreshed by a fast timer
// holds one per kind of expensive update and does that update only when the thinner is due.
// Ownership: a plain member of its view.
// Threads: [ui]; one thread at a time (no lock).
class CTimerThinner
{
public:
    // [any] never blocks. The first IsDue answers true only after one full period.
    explicit CTimerThinner(DWORD dwPeriodMs);
    virtual ~CTimerThinner() = default;

    // [ui] never blocks. True (and the period starts again from now) when at least the period
    // has passed since the last true answer or the construction; a wrapped tick count counts on.
    BOOL IsDue();

    DWORD GetPeriod() const { return m_dwPeriod; }

private:
    DWORD m_dwPeriod;
    DWORD m_dwLastTime;
};
