#pragma once

// IGrooveClipHost: what a groove clip needs of whoever renders it: the conversions between
// sample positions and musical positions (ticks x 65536), the sample rate, and a scratch
// buffer it may overwrite during one render call. The engine's CGrooveClipHost serves the
// tracks; the groove player is a second host for the clips it plays.
// Ownership: borrowed by the clips (the host outlives the clips it hosts while they render).
// Threads: [audio] [ui] never block, never allocate.

#include "Win32.h"

struct IGrooveClipHost
{
    // The song position of a sample position, in ticks x 65536.
    virtual LONGLONG SamplesToTicks(LONGLONG frames) = 0;
    // The sample position of a song position in ticks x 65536.
    virtual LONGLONG TicksToSamples(LONGLONG ticks) = 0;
    // Frames per second of the engine.
    virtual LONG GetSampleRate() = 0;
    // A float buffer a clip may overwrite during one render call (null when there is none).
    virtual float* GetScratchBuffer() = 0;
    // Its size in bytes.
    virtual LONG GetScratchBytes() = 0;

protected:
    virtual ~IGrooveClipHost() = default;
};
