#pragma once

// A virtual card's endpoint as the engine's tests and benchmarks install it: profiled, so that
// the kernel-streaming model lists it without a profiler run.

#include "CVirtualSoundCard.h"

namespace enginetest
{
    // The capability bit of 44,100 Hz stereo 16-bit.
    constexpr unsigned k44100Stereo16 = 0x100;

    // An endpoint with the given capability bits, channels and interleave choice, whose profile
    // takes any length in stereo units from 16 up: the frames asked for are the frames opened.
    inline VirtualCardEndpoint Endpoint(const char16_t* pszName, DWORD caps = k44100Stereo16, int nChannels = 2,
                                        int nInterleave = 0)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.caps = caps;
        e.hasProfile = TRUE;
        e.profile.MaxChannels = nChannels;
        e.profile.InterleaveChoice = nInterleave;
        for (int i = 0; i < 24; ++i)
        {
            e.profile.Min[i] = 16;
            e.profile.Max[i] = 1 << 20;
            e.profile.Grain[i] = 1;
        }
        return e;
    }
}
