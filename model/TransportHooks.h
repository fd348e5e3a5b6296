#pragma once

#include "Win32.h"

class CTimer;

// The calls that model code makes into the engine's transport, which lives in a higher layer:
// the pause around a tempo command's undo and redo, the transport state that the time keeper
// reads, and the engine's multimedia timer. The engine installs its operations when it starts;
// until then every query answers "stopped, no loop, no timer" and the pause does nothing.
// Threads: the operations are called on the threads of their callers ([ui] for the pause,
// [audio] and [any] for the state queries, which must never block).
struct TransportHooks
{
    // [ui] may block. Records whether the transport played, its record flag and play-mode bits,
    // and stops it; the returned state is handed to pfnEndGappingPause.
    void* (*pfnBeginGappingPause)();
    // [ui] may block. Relocates to the current position and, when it had been playing,
    // restores the record flag and play-mode bits and plays again.
    void (*pfnEndGappingPause)(void* pState);

    // [any] never blocks. The playing flag.
    BOOL (*pfnIsPlaying)();
    // [any] never blocks. Nonzero while a count-in runs.
    BOOL (*pfnIsCountInPending)();
    // [any] never blocks. Whether the arrangement loop applies.
    BOOL (*pfnIsLoopOn)();
    // [any] never blocks. The loop's start and end in samples.
    HRESULT (*pfnGetLoopSamples)(LONGLONG* pllStart, LONGLONG* pllEnd);
    // [any] never blocks. The audio renderer's sample rate in frames per second.
    int (*pfnGetSampleRate)();
    // [any] never blocks. The tick at which rendering stands.
    int (*pfnGetCurrentTick)();
    // [any] never blocks. The host site's time converter: samples to ticks.
    HRESULT (*pfnSamplesToTicks)(LONGLONG llSamples, LONGLONG* pllTicks);

    // [any] never blocks. The engine's multimedia timer, or null.
    CTimer* (*pfnGetTimer)();
};

// [ui] never blocks. Installs the engine's operations; null restores the defaults.
void SetTransportHooks(const TransportHooks* pHooks);

// [any] never blocks.
const TransportHooks& GetTransportHooks();
