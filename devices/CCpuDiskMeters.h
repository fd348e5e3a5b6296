#pragma once

#include "Win32.h"

// Load measurement of the audio side: timers over the performance counter, measured by nested
// timing scopes. A scope's time is taken out of the scope around it, so an outer measurement
// excludes what inner scopes measured; ending scopes out of order marks both measurements
// invalid (their next values are 0). A value is the largest ratio of elapsed time to the
// reference duration since it was last read.
// Threads: the disk reader's thread (and the engine thread while it drives the reader during
// an offline render); the innermost-timer pointer is not locked.

// One measured load.
struct CLoadTimer
{
    float fValue = 0.0f;
    LONGLONG llStart = 0;
    LONGLONG llElapsed = 0;
    bool bInvalid = false;
    bool bReset = true;

    // The value; the next measurement replaces it instead of raising it.
    float Read()
    {
        bReset = true;
        return fValue;
    }
};

// A timing scope on the stack.
class CLoadTimerScope
{
public:
    explicit CLoadTimerScope(CLoadTimer* pTimer);
    ~CLoadTimerScope();
    CLoadTimerScope(const CLoadTimerScope&) = delete;
    CLoadTimerScope& operator=(const CLoadTimerScope&) = delete;

private:
    CLoadTimer* m_pTimer;
    CLoadTimer* m_pParent;
};

// The process-wide timers: 0 the disk reader's, 1 and 2 for the processor meters.
CLoadTimer* GetLoadTimer(int nIndex);

// The meter interfaces of the process-wide meters object.
struct IAudDiskMeter
{
    virtual int UpdateDiskMeter() = 0;

protected:
    ~IAudDiskMeter() = default;
};
struct IAudProcessorMeter
{
    virtual int UpdateProcessorMeter() = 0;

protected:
    ~IAudProcessorMeter() = default;
};

// CCpuDiskMeters: the one meters object (made at start-up; it names itself the process-wide
// instance while it lives) and the reference duration against which times become ratios.
class CCpuDiskMeters : public IAudDiskMeter, public IAudProcessorMeter
{
public:
    CCpuDiskMeters();
    ~CCpuDiskMeters();
    CCpuDiskMeters(const CCpuDiskMeters&) = delete;
    CCpuDiskMeters& operator=(const CCpuDiskMeters&) = delete;

    int UpdateDiskMeter() override { return 1; }
    int UpdateProcessorMeter() override { return 1; }

    // Performance-counter ticks that count as a load of 1.
    void SetReferenceDuration(LONGLONG llTicks) { m_llReference = llTicks; }
    LONGLONG GetReferenceDuration() const { return m_llReference; }

    static CCpuDiskMeters* GetInstance();

private:
    LONGLONG m_llReference = 0;
};
