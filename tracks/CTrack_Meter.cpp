// The track's level meter: the meter server the engine makes for the track, its clients for the
// meter views, the samples the track's source hands over while live input is on, and the
// server's active flag, which follows live input.
#include "CTrack.h"

#include "TrackMeterHooks.h"

HRESULT CTrack::CreateMeterServer()
{
    if (m_pMeterServer)
        return S_FALSE;
    CVUMeterServer* pServer = nullptr;
    HRESULT hr = GetTrackMeterHooks().pfnCreateServer(&pServer);
    if (FAILED(hr))
        return hr;
    m_pMeterServer = pServer;
    return pServer ? S_OK : S_FALSE;
}

void CTrack::ReleaseMeterServer()
{
    if (m_pMeterServer)
        GetTrackMeterHooks().pfnRelease(m_pMeterServer);
    m_pMeterServer = nullptr;
}

HRESULT CTrack::CreateMeterClient(IVUMeter** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!m_pMeterServer)
        return S_FALSE;
    return GetTrackMeterHooks().pfnCreateClient(m_pMeterServer, ppOut);
}

HRESULT CTrack::MeterSample(IMediaSample* pSample)
{
    if (!m_pMeterServer || !pSample)
        return S_FALSE;
    return GetTrackMeterHooks().pfnMeterSample(m_pMeterServer, pSample);
}

void CTrack::UpdateMeterActive()
{
    CTrack* pRoot = GetRootTrack();
    if (pRoot && pRoot->m_pMeterServer)
        GetTrackMeterHooks().pfnSetActive(pRoot->m_pMeterServer, pRoot->HasLiveInputInLayers());
}
