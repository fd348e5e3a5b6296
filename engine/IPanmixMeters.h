#pragma once

// IPanmixMeters: control of the gain/pan filter's meters by its owner.
// Threads: [engine] [ui] may block.

#include "Unknwn.h"

struct IPanmixMeters : public IUnknown
{
    // The meters stop taking frames as a running stream.
    virtual HRESULT StopMeters() = 0;
    // The graph's reference clock becomes both meters' clock.
    virtual HRESULT AttachGraphClock() = 0;

protected:
    ~IPanmixMeters() = default;
};
MORVANE_DEFINE_IID(IPanmixMeters, 0xE18C9992, 0x8DFB, 0x4E8E, 0x80, 0x5D, 0xB5, 0x4E, 0x31, 0x39, 0xB2, 0xBF);
