/*
 * Holds two program-wide connection points: a table of hook functions and an atomic pointer to the
 * groove pattern clips. Each table entry has a fallback, so a caller can invoke a hook without a
 * null test even before anything is installed. The lookup fallback does real work by asking the
 * open document, while the others do nothing or return a fixed or unchanged value. The clips
 * pointer has no fallback and is null until it is set.
 */
#include "PatternInstanceHooks.h"

#include "IGroovePatternClips.h"

#include "CMidiDoc.h"

#include <atomic>

namespace
{
    // The open document's pattern map.
    HRESULT DefaultLookupPattern(short nPatternId, CPattern** ppPattern)
    {
        if (!ppPattern)
            return E_POINTER;
        *ppPattern = nullptr;
        // The output is already null here, so with no open document the caller gets E_UNEXPECTED
        // and a null pattern.
        CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
        if (!pDocument)
            return E_UNEXPECTED;
        return pDocument->GetPattern(nPatternId, ppPattern);
    }

    // Without an installed hook a trigger time is not moved: 100 comes back as 100.
    LONG DefaultSnapTriggerTime(LONG lTime) { return lTime; }
    void DefaultEnsureTransportRuns() {}
    void DefaultQueueTrigger(DWORD, LONG, LONG) {}
    void DefaultRecordStop(short, DWORD, LONG) {}
    void DefaultRecordTrigger(DWORD, LONG) {}
    void DefaultSetGrooveClipTranspose(short, LONG) {}
    HRESULT DefaultRenderGrooveClip(short, const GrooveClipPlacement&, float*, const WAVEFORMATEX*, LONGLONG, LONGLONG)
    {
        return E_UNEXPECTED;   // no clip manager
    }
    BOOL DefaultIsRecordingParam(DWORD, LONG) { return FALSE; }
    BOOL DefaultIsRecordingIntoPattern(short) { return FALSE; }
    void DefaultParamRecord(DWORD, short) {}
    void DefaultRecordParamValue(DWORD, short, double) {}
    BOOL DefaultIsAutomationRecording(DWORD, short) { return FALSE; }
    void DefaultProcessTriggers(short, CGroovePaneList*) {}
    void DefaultCellRemoved(DWORD) {}

    // The entries are matched by position, so their order must follow the members of
    // PatternInstanceHooks. DefaultParamRecord stands twice because it serves both the begin and
    // the end of parameter recording.
    const PatternInstanceHooks kDefaults = {
        DefaultLookupPattern,
        DefaultSnapTriggerTime,
        DefaultEnsureTransportRuns,
        DefaultQueueTrigger,
        DefaultRecordStop,
        DefaultRecordTrigger,
        DefaultSetGrooveClipTranspose,
        DefaultRenderGrooveClip,
        DefaultIsRecordingParam,
        DefaultIsRecordingIntoPattern,
        DefaultParamRecord,
        DefaultParamRecord,
        DefaultRecordParamValue,
        DefaultIsAutomationRecording,
        DefaultProcessTriggers,
        DefaultCellRemoved,
    };

    PatternInstanceHooks g_hooks = kDefaults;

    // All three arguments deduce the same F, so a hook paired with a fallback of another signature
    // does not compile.
    template <typename F>
    void Pick(F& target, F source, F fallback)
    {
        target = source ? source : fallback;
    }
}

void SetPatternInstanceHooks(const PatternInstanceHooks* pHooks)
{
    // With a null pHooks the defaults are the source, which resets the whole table. Every entry is
    // rewritten on each call, so one left null returns to its fallback and does not keep an
    // earlier hook. A hook added to the struct needs its own line below, or installing it has no
    // effect.
    const PatternInstanceHooks& h = pHooks ? *pHooks : kDefaults;
    Pick(g_hooks.pfnLookupPattern, h.pfnLookupPattern, kDefaults.pfnLookupPattern);
    Pick(g_hooks.pfnSnapTriggerTime, h.pfnSnapTriggerTime, kDefaults.pfnSnapTriggerTime);
    Pick(g_hooks.pfnEnsureTransportRuns, h.pfnEnsureTransportRuns, kDefaults.pfnEnsureTransportRuns);
    Pick(g_hooks.pfnQueueTrigger, h.pfnQueueTrigger, kDefaults.pfnQueueTrigger);
    Pick(g_hooks.pfnRecordStop, h.pfnRecordStop, kDefaults.pfnRecordStop);
    Pick(g_hooks.pfnRecordTrigger, h.pfnRecordTrigger, kDefaults.pfnRecordTrigger);
    Pick(g_hooks.pfnSetGrooveClipTranspose, h.pfnSetGrooveClipTranspose, kDefaults.pfnSetGrooveClipTranspose);
    Pick(g_hooks.pfnRenderGrooveClip, h.pfnRenderGrooveClip, kDefaults.pfnRenderGrooveClip);
    Pick(g_hooks.pfnIsRecordingParam, h.pfnIsRecordingParam, kDefaults.pfnIsRecordingParam);
    Pick(g_hooks.pfnIsRecordingIntoPattern, h.pfnIsRecordingIntoPattern, kDefaults.pfnIsRecordingIntoPattern);
    Pick(g_hooks.pfnBeginParamRecord, h.pfnBeginParamRecord, kDefaults.pfnBeginParamRecord);
    Pick(g_hooks.pfnEndParamRecord, h.pfnEndParamRecord, kDefaults.pfnEndParamRecord);
    Pick(g_hooks.pfnRecordParamValue, h.pfnRecordParamValue, kDefaults.pfnRecordParamValue);
    Pick(g_hooks.pfnIsAutomationRecording, h.pfnIsAutomationRecording, kDefaults.pfnIsAutomationRecording);
    Pick(g_hooks.pfnProcessTriggers, h.pfnProcessTriggers, kDefaults.pfnProcessTriggers);
    Pick(g_hooks.pfnCellRemoved, h.pfnCellRemoved, kDefaults.pfnCellRemoved);
}

const PatternInstanceHooks& GetPatternInstanceHooks()
{
    // This refers to the live table, so a later installation shows through a reference already
    // held.
    return g_hooks;
}

namespace
{
    std::atomic<IGroovePatternClips*> g_pGroovePatternClips{nullptr};
}

IGroovePatternClips* GetGroovePatternClips()
{
    // The acquire pairs with the release in SetGroovePatternClips: a thread that sees the pointer
    // also sees what was written to the object before it was set.
    return g_pGroovePatternClips.load(std::memory_order_acquire);
}

void SetGroovePatternClips(IGroovePatternClips* pClips)
{
    // Only the pointer is stored; the previous object is not deleted here, so its lifetime stays
    // with whoever installed it.
    g_pGroovePatternClips.store(pClips, std::memory_order_release);
}
