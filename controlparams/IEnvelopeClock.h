#pragma once

#include "Com.h"

// IEnvelopeClock: what automation envelopes need of the transport: a tick turned into seconds
// through the song's tempo at the engine's rate, the play position in ticks, and two sample
// periods in 100-ns units. The parameter sets sit below the transport, so the transport's side
// installs an implementation (the model installs one over the installed transport); tests
// install their own.
// Threads: [any]; the operations never block and never allocate.
struct IEnvelopeClock
{
    // E_POINTER for a null out; otherwise the conversion's result.
    virtual HRESULT TicksToSeconds(LONG lTick, double* pdSeconds) = 0;
    // The play position in ticks, as precise as the transport can tell.
    virtual LONG GetPlayPosition() = 0;
    // (2 x 10,000,000 + rate / 2) / rate with the current sample rate.
    virtual LONGLONG GetTwoSampleDuration() = 0;

protected:
    ~IEnvelopeClock() = default;
};

// [any] never blocks. The installed clock, or null.
IEnvelopeClock* GetEnvelopeClock();
// [any] never blocks. Installs a clock (null: none); the caller keeps it alive while installed.
// Answers the clock installed before.
IEnvelopeClock* SetEnvelopeClock(IEnvelopeClock* pClock);
