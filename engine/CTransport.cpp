#include "CTransport.h"

#include "CMidiDoc.h"

#include <new>

namespace
{
    CTransport* g_pTransport = nullptr;
}

CTransport* GetTransport()
{
    if (!g_pTransport)
    {
        g_pTransport = new (std::nothrow) CTransport();
        if (g_pTransport)
            SetAudioTransport(g_pTransport);
    }
    return g_pTransport;
}

void DestroyTransport()
{
    if (g_pTransport)
        SetAudioTransport(nullptr);
    delete g_pTransport;
    g_pTransport = nullptr;
}

HRESULT CTransport::SetDocument(CMidiDoc* pDocument)
{
    m_pDocument.store(pDocument, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::GetDocument(CMidiDoc** ppDocument)
{
    if (!ppDocument)
        return E_POINTER;
    *ppDocument = GetAttachedDocument();
    return *ppDocument ? S_OK : E_FAIL;
}

HRESULT CTransport::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate.store(lRate, std::memory_order_release);
    return S_OK;
}

void CTransport::SetPlayState(BOOL bPlaying, BOOL bSongPlay)
{
    m_bSongPlay.store(bSongPlay ? TRUE : FALSE, std::memory_order_release);
    m_bPlaying.store(bPlaying ? TRUE : FALSE, std::memory_order_release);
}

HRESULT CTransport::SetPlayMode(LONG lBits)
{
    m_lPlayMode.store(lBits, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetSongPlay(BOOL bOn)
{
    m_bSongPlay.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::KickDiskReader()
{
    m_lKicks.fetch_add(1, std::memory_order_acq_rel);
    return S_OK;
}

template <typename F>
HRESULT CTransport::ConvertThroughMap(F fnConvert)
{
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    // The live map while the arrangement plays, else the song map.
    if (IsPlaying() && IsSongPlay())
    {
        CLiveTempoMap::CReadPin map = pDocument->GetLiveTempoMap().Read();
        fnConvert(*map);
    }
    else
        fnConvert(pDocument->GetSongTempoMap());
    return S_OK;
}

HRESULT CTransport::TickToSample(LONG lTick, LONGLONG* pllSample)
{
    if (!pllSample)
        return E_POINTER;
    *pllSample = 0;
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *pllSample = static_cast<LONGLONG>(map.TicksToSamples(lTick, lRate)); });
}

HRESULT CTransport::SampleToTick(LONGLONG llSample, LONG* plTick)
{
    if (!plTick)
        return E_POINTER;
    *plTick = 0;
    // Sample positions are 32-bit here: a larger one is clamped, never wrapped.
    const LONGLONG llClamped = llSample > 0x7FFFFFFF ? 0x7FFFFFFF : (llSample < -0x7FFFFFFF ? -0x7FFFFFFF : llSample);
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *plTick = map.SamplesToTicks(static_cast<int>(llClamped), lRate); });
}
