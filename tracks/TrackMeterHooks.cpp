#include "TrackMeterHooks.h"

#include "HookTable.h"

namespace
{
    HRESULT NoCreateServer(CVUMeterServer** ppServer)
    {
        // S_FALSE passes a SUCCEEDED test, so the cleared pointer is what tells the caller there
        // is no server.
        if (ppServer)
            *ppServer = nullptr;
        return S_FALSE;
    }

    HRESULT NoSetFormatAndClock(CVUMeterServer*)
    {
        return E_NOTIMPL;
    }

    HRESULT NoSetActive(CVUMeterServer*, BOOL)
    {
        return E_NOTIMPL;
    }

    HRESULT NoMeterSample(CVUMeterServer*, IMediaSample*)
    {
        return E_NOTIMPL;
    }

    HRESULT NoCreateClient(CVUMeterServer*, IVUMeter** ppClient)
    {
        if (ppClient)
            *ppClient = nullptr;
        return E_NOTIMPL;
    }

    void NoRelease(CVUMeterServer*)
    {
    }

    // Filled by position: keep the order of the struct's members.
    constexpr TrackMeterHooks kTrackMeterDefaults = {NoCreateServer, NoSetFormatAndClock, NoSetActive,
                                                     NoMeterSample,  NoCreateClient,      NoRelease};
    TrackMeterHooks g_trackMeterHooks = kTrackMeterDefaults;  // set on [ui] at start-up
}

void SetTrackMeterHooks(const TrackMeterHooks* pHooks)
{
    InstallHookTable(g_trackMeterHooks, kTrackMeterDefaults, pHooks,
                     &TrackMeterHooks::pfnCreateServer,
                     &TrackMeterHooks::pfnSetFormatAndClock,
                     &TrackMeterHooks::pfnSetActive,
                     &TrackMeterHooks::pfnMeterSample,
                     &TrackMeterHooks::pfnCreateClient,
                     &TrackMeterHooks::pfnRelease);
}

const TrackMeterHooks& GetTrackMeterHooks()
{
    return g_trackMeterHooks;
}
