/*
 * Creates a groove player filter, connects it to the host and forwards preview and metronome calls
 * to its player. CreateFilter stores the filter and runs Init, which must succeed before the
 * forwarding methods have a player to reach.
 */
#include "CGroovePlayerWrap.h"

#include "CTransport.h"
#include "EngineServices.h"
#include "INivoSoftSynth.h"

CGroovePlayerWrap::~CGroovePlayerWrap()
{
    ReleaseFilter();
}

HRESULT CGroovePlayerWrap::CreateFilter()
{
    ReleaseFilter();
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateGroovePlayer(&pFilter);
    if (FAILED(hr))
        return hr;
    if (pFilter == nullptr)
        return E_OUTOFMEMORY;
    // Stored before Init, so after a failed Init the filter is still held until ReleaseFilter.
    m_pFilter = pFilter;
    return Init();
}

HRESULT CGroovePlayerWrap::Init()
{
    if (m_pFilter == nullptr)
        return E_FAIL;
    INivoSoftSynth* pSynth = nullptr;
    if (FAILED(m_pFilter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&pSynth))) || pSynth == nullptr)
        return E_FAIL;
    CTransport* pTransport = GetTransport();
    IUnknown* pSite = pTransport != nullptr ? pTransport->GetNivoHostSite() : nullptr;
    if (pSite == nullptr)
    {
        pSynth->Release();
        return E_FAIL;
    }
    // Connect takes over the reference in every case.
    pSite->AddRef();
    // An earlier host connection is dropped first, so that Init can run again on the same filter.
    pSynth->Disconnect();
    HRESULT hr = pSynth->Connect(pSite);
    pSynth->Release();
    if (FAILED(hr))
        return hr;
    IGroovePlayer* pPlayer = nullptr;
    if (FAILED(m_pFilter->QueryInterface(IID_IGroovePlayer, reinterpret_cast<void**>(&pPlayer))) || pPlayer == nullptr)
        return E_FAIL;
    // The old player is released only once the new one has been obtained.
    if (m_pPlayer != nullptr)
        m_pPlayer->Release();
    m_pPlayer = pPlayer;
    // pTransport cannot be null here, since pSite came from it.
    m_pPlayer->SetClipManager(pTransport->GetGrooveClipManager());
    return S_OK;
}

HRESULT CGroovePlayerWrap::ReleaseFilter()
{
    if (m_pPlayer != nullptr)
        m_pPlayer->Release();
    m_pPlayer = nullptr;
    if (m_pFilter != nullptr)
        m_pFilter->Release();
    m_pFilter = nullptr;
    return S_OK;
}

HRESULT CGroovePlayerWrap::AddPreviewClip(ULONG clipId)
{
    return m_pPlayer != nullptr ? m_pPlayer->StartPreview(clipId) : E_UNEXPECTED;
}

HRESULT CGroovePlayerWrap::ResetPlayer()
{
    return m_pPlayer != nullptr ? m_pPlayer->StopAllPreviews() : E_UNEXPECTED;
}

LONG CGroovePlayerWrap::GetClickMode()
{
    if (m_pPlayer == nullptr)
        return 0;
    // Starts at 0, so a read that sets nothing reports the metronome as off.
    INT32 running = 0;
    m_pPlayer->GetMetronomeRunning(&running);
    m_clickMode = running;
    return m_clickMode;
}

HRESULT CGroovePlayerWrap::SetClickMode(LONG mode)
{
    return m_pPlayer != nullptr ? m_pPlayer->SetMetronomeRunning(mode) : 0;
}
