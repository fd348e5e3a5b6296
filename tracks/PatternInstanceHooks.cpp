#include "PatternInstanceHooks.h"

#include "CMidiDoc.h"

namespace
{
    // The open document's pattern map.
    HRESULT DefaultLookupPattern(short nPatternId, CPattern** ppPattern)
    {
        if (!ppPattern)
            return E_POINTER;
        *ppPattern = nullptr;
        CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
        if (!pDocument)
            return E_UNEXPECTED;
        return pDocument->GetPattern(nPatternId, ppPattern);
    }

    // 120 BPM at 44,100 Hz: 2205 samples per 96 ticks.
    LONGLONG DefaultTicksToSamples(LONG lTicks)
    {
        return static_cast<LONGLONG>(lTicks) * 2205 / 96;
    }

    LONG DefaultSamplesToTicks(LONGLONG llSamples)
    {
        LONGLONG t = llSamples * 96 / 2205;
        return t > 0x7FFFFFFF ? 0x7FFFFFFF : (t < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<LONG>(t));
    }

    LONG DefaultGetCurrentTick() { return 0; }
    BOOL DefaultIsPlaying() { return FALSE; }
    BOOL DefaultGetLoop(LONG* plStart, LONG* plEnd)
    {
        if (plStart)
            *plStart = 0;
        if (plEnd)
            *plEnd = 0;
        return FALSE;
    }
    LONG DefaultSnapTriggerTime(LONG lTime) { return lTime; }
    void DefaultEnsureTransportRuns() {}
    void DefaultQueueTrigger(DWORD, LONG, LONG) {}
    void DefaultRecordStop(short, DWORD, LONG) {}
    void DefaultRecordTrigger(DWORD, LONG) {}
    void DefaultSetGrooveClipTranspose(short, LONG) {}
    BOOL DefaultIsRecordingParam(DWORD, LONG) { return FALSE; }
    BOOL DefaultIsRecordingIntoPattern(short) { return FALSE; }

    const PatternInstanceHooks kDefaults = {
        DefaultLookupPattern,
        DefaultTicksToSamples,
        DefaultSamplesToTicks,
        DefaultGetCurrentTick,
        DefaultIsPlaying,
        DefaultGetLoop,
        DefaultSnapTriggerTime,
        DefaultEnsureTransportRuns,
        DefaultQueueTrigger,
        DefaultRecordStop,
        DefaultRecordTrigger,
        DefaultSetGrooveClipTranspose,
        DefaultIsRecordingParam,
        DefaultIsRecordingIntoPattern,
    };

    PatternInstanceHooks g_hooks = kDefaults;

    template <typename F>
    void Pick(F& target, F source, F fallback)
    {
        target = source ? source : fallback;
    }
}

void SetPatternInstanceHooks(const PatternInstanceHooks* pHooks)
{
    const PatternInstanceHooks& h = pHooks ? *pHooks : kDefaults;
    Pick(g_hooks.pfnLookupPattern, h.pfnLookupPattern, kDefaults.pfnLookupPattern);
    Pick(g_hooks.pfnTicksToSamples, h.pfnTicksToSamples, kDefaults.pfnTicksToSamples);
    Pick(g_hooks.pfnSamplesToTicks, h.pfnSamplesToTicks, kDefaults.pfnSamplesToTicks);
    Pick(g_hooks.pfnGetCurrentTick, h.pfnGetCurrentTick, kDefaults.pfnGetCurrentTick);
    Pick(g_hooks.pfnIsPlaying, h.pfnIsPlaying, kDefaults.pfnIsPlaying);
    Pick(g_hooks.pfnGetLoop, h.pfnGetLoop, kDefaults.pfnGetLoop);
    Pick(g_hooks.pfnSnapTriggerTime, h.pfnSnapTriggerTime, kDefaults.pfnSnapTriggerTime);
    Pick(g_hooks.pfnEnsureTransportRuns, h.pfnEnsureTransportRuns, kDefaults.pfnEnsureTransportRuns);
    Pick(g_hooks.pfnQueueTrigger, h.pfnQueueTrigger, kDefaults.pfnQueueTrigger);
    Pick(g_hooks.pfnRecordStop, h.pfnRecordStop, kDefaults.pfnRecordStop);
    Pick(g_hooks.pfnRecordTrigger, h.pfnRecordTrigger, kDefaults.pfnRecordTrigger);
    Pick(g_hooks.pfnSetGrooveClipTranspose, h.pfnSetGrooveClipTranspose, kDefaults.pfnSetGrooveClipTranspose);
    Pick(g_hooks.pfnIsRecordingParam, h.pfnIsRecordingParam, kDefaults.pfnIsRecordingParam);
    Pick(g_hooks.pfnIsRecordingIntoPattern, h.pfnIsRecordingIntoPattern, kDefaults.pfnIsRecordingIntoPattern);
}

const PatternInstanceHooks& GetPatternInstanceHooks()
{
    return g_hooks;
}
