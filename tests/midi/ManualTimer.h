#pragma once

#include "CTimer.h"

// A multimedia timer whose clock and ticks the test drives: Now is m_dwNow, no system event
// runs, and each Tick is one timer tick at the current time.
class CManualTimer : public CTimer
{
public:
    explicit CManualTimer(UINT uPeriod = 10) : CTimer(uPeriod) {}
    ~CManualTimer() override { Enable(0); }
    // Moves the clock by dwMs in steps of the period, ticking at each.
    void Advance(DWORD dwMs)
    {
        for (DWORD done = 0; done < dwMs; done += GetPeriod())
        {
            m_dwNow += GetPeriod();
            OnTick();
        }
    }
    DWORD m_dwNow = 1000;

protected:
    DWORD Now() override { return m_dwNow; }
    UINT BeginEvent(UINT) override { return 1; }
    void EndEvent(UINT) override {}
};
