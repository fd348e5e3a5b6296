#include "TrackMeters.h"

#include "CDxFilterGraph.h"
#include "CMediaType.h"
#include "CTransport.h"
#include "CVUMeterServer.h"
#include "IVUMeter.h"
#include "TrackMeterHooks.h"
#include "Uuids.h"

#include <new>

namespace
{
    constexpr DWORD kFramePeriod = 400000;   // 40 ms in 100-ns units

    // [ui] [engine] Float stereo at the graph's rate and the engine's clock; S_FALSE (the server
    // unchanged) while the engine has no graph.
    HRESULT SetFormatAndClock(CVUMeterServer* pServer)
    {
        if (!pServer)
            return E_POINTER;
        CTransport* pTransport = PeekTransport();
        CDxFilterGraph* pGraph = pTransport ? pTransport->GetFilterGraph() : nullptr;
        if (!pGraph || pGraph->GetSampleRate() == 0)
            return S_FALSE;
        CMediaType type;
        HRESULT hr = pGraph->BuildFloatMediaType(&type, 2);
        if (SUCCEEDED(hr))
            hr = pServer->SetFormat(&type);
        IReferenceClock* pClock = pTransport->GetReferenceClock();
        HRESULT hrClock = pServer->SetClock(pClock);
        if (pClock)
            pClock->Release();
        return FAILED(hr) ? hr : hrClock;
    }

    HRESULT CreateServer(CVUMeterServer** ppServer)
    {
        if (!ppServer)
            return E_POINTER;
        *ppServer = nullptr;
        auto* pServer = new (std::nothrow) CVUMeterServer(kFramePeriod, 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
        if (!pServer)
            return E_OUTOFMEMORY;
        pServer->NonDelegatingAddRef();
        // A format the server cannot take leaves it without a history: it meters nothing until
        // the engine's next restart gives it one.
        SetFormatAndClock(pServer);
        *ppServer = pServer;
        return S_OK;
    }

    HRESULT SetActive(CVUMeterServer* pServer, BOOL bActive)
    {
        return pServer ? pServer->SetActive(bActive) : E_POINTER;
    }

    HRESULT MeterSample(CVUMeterServer* pServer, IMediaSample* pSample)
    {
        return pServer ? pServer->AddPlayedSample(pSample) : E_POINTER;
    }

    HRESULT CreateClient(CVUMeterServer* pServer, IVUMeter** ppClient)
    {
        if (!ppClient)
            return E_POINTER;
        *ppClient = nullptr;
        return pServer ? pServer->CreateClient(ppClient) : E_POINTER;
    }

    void Release(CVUMeterServer* pServer)
    {
        if (pServer)
            pServer->NonDelegatingRelease();
    }

    const TrackMeterHooks kTrackMeters = {CreateServer, SetFormatAndClock, SetActive,
                                          MeterSample,  CreateClient,      Release};
}

void InstallTrackMeters()
{
    SetTrackMeterHooks(&kTrackMeters);
}
