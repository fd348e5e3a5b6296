/*
 * Keeps one table of transport operations that model code calls through, filled with inert
 * defaults from the start. Installing a table copies it and then replaces its null entries one by
 * one, so after the call returns each entry can be called without a null check. Readers get a
 * reference to that same table.
 */
#include "TransportHooks.h"

namespace
{
    void* DefaultBeginPause() { return nullptr; }
    void DefaultEndPause(void*) {}
    BOOL DefaultFalse() { return FALSE; }
    HRESULT DefaultLoop(LONGLONG* pllStart, LONGLONG* pllEnd)
    {
        if (!pllStart || !pllEnd)
            return E_POINTER;
        *pllStart = 0;
        *pllEnd = 0;
        // Fails with both outputs already zeroed, so a caller that ignores the result sees an
        // empty loop from 0 to 0.
        return E_FAIL;
    }
    int DefaultRate() { return 44100; }
    int DefaultTick() { return 0; }
    HRESULT DefaultSamplesToTicks(LONGLONG, LONGLONG* pllTicks)
    {
        if (!pllTicks)
            return E_POINTER;
        *pllTicks = 0;
        return E_FAIL;
    }
    CTimer* DefaultTimer() { return nullptr; }

    // Entries are matched to fields by position: the three DefaultFalse stand for playing,
    // count-in and loop, in that order.
    const TransportHooks kDefaults = {
        DefaultBeginPause, DefaultEndPause, DefaultFalse, DefaultFalse, DefaultFalse,
        DefaultLoop,       DefaultRate,     DefaultTick,  DefaultSamplesToTicks, DefaultTimer,
    };

    // A copy, so the installer's struct need not outlive the call, and later changes to it have no
    // effect here.
    TransportHooks g_hooks = kDefaults;
}

void SetTransportHooks(const TransportHooks* pHooks)
{
    g_hooks = pHooks ? *pHooks : kDefaults;
    // A hook left null keeps its default.
    if (!g_hooks.pfnBeginGappingPause)
        g_hooks.pfnBeginGappingPause = kDefaults.pfnBeginGappingPause;
    if (!g_hooks.pfnEndGappingPause)
        g_hooks.pfnEndGappingPause = kDefaults.pfnEndGappingPause;
    if (!g_hooks.pfnIsPlaying)
        g_hooks.pfnIsPlaying = kDefaults.pfnIsPlaying;
    if (!g_hooks.pfnIsCountInPending)
        g_hooks.pfnIsCountInPending = kDefaults.pfnIsCountInPending;
    if (!g_hooks.pfnIsLoopOn)
        g_hooks.pfnIsLoopOn = kDefaults.pfnIsLoopOn;
    if (!g_hooks.pfnGetLoopSamples)
        g_hooks.pfnGetLoopSamples = kDefaults.pfnGetLoopSamples;
    if (!g_hooks.pfnGetSampleRate)
        g_hooks.pfnGetSampleRate = kDefaults.pfnGetSampleRate;
    if (!g_hooks.pfnGetCurrentTick)
        g_hooks.pfnGetCurrentTick = kDefaults.pfnGetCurrentTick;
    if (!g_hooks.pfnSamplesToTicks)
        g_hooks.pfnSamplesToTicks = kDefaults.pfnSamplesToTicks;
    if (!g_hooks.pfnGetTimer)
        g_hooks.pfnGetTimer = kDefaults.pfnGetTimer;
}

const TransportHooks& GetTransportHooks()
{
    return g_hooks;
}
