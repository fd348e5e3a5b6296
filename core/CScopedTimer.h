#pragma once

#include "Win32.h"

// CScopedTimer: a stopwatch on the performance counter; when it goes, it prints
// "<name> Took <seconds> Sec" to the debugger output if it is enabled and the time reached the
// threshold.
// Ownership: a local object. Threads: [any]; its destructor may block (output); never on the
// audio thread.
class CScopedTimer
{
public:
    CScopedTimer(const char* pszName, double dThresholdSeconds, BOOL bEnabled);
    ~CScopedTimer();

    CScopedTimer(const CScopedTimer&) = delete;
    CScopedTimer& operator=(const CScopedTimer&) = delete;

    // Seconds since construction.
    double GetElapsedSeconds() const;

private:
    const char* m_pszName;
    double m_dThreshold;
    BOOL m_bEnabled;
    LARGE_INTEGER m_start;
};
