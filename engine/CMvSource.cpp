/*
 * Connects a borrowed timeline player to the filter graph as a stereo float source. Create builds
 * the source, SetPlayer attaches or detaches the player under m_lock, and the audio calls use the
 * player only while they hold that lock. When the lock is busy they fall back at once: to the last
 * known activity, to copy mode 0 or to an unfilled sample.
 */
#include "CMvSource.h"

#include "CAudioTimelinePlayer.h"
#include "CDxFilterGraph.h"
#include "CTransport.h"
#include "MixUtils.h"

#include <new>

CMvSource::CMvSource(LPUNKNOWN pUnk, HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph)
    : CDxSource(pUnk, phr, pwfx, pGraph, u"CMvSource")
{
    m_lock.Create();
}

CMvSource::~CMvSource()
{
    // Must come before Destroy, because SetPlayer takes the lock and so waits for a render still
    // using the player.
    SetPlayer(nullptr);
    m_lock.Destroy();
}

HRESULT CMvSource::Create(CDxFilterGraph* pGraph, CMvSource** ppSource)
{
    if (!ppSource)
        return E_POINTER;
    *ppSource = nullptr;
    if (!pGraph)
        return E_UNEXPECTED;
    CMediaType mt;
    HRESULT hr = pGraph->BuildFloatMediaType(&mt, 2);
    if (FAILED(hr))
        return hr;
    auto* pSource = new (std::nothrow) CMvSource(nullptr, &hr, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat), pGraph);
    if (!pSource)
        return E_OUTOFMEMORY;
    // The reference is taken before hr is tested, so the failure path can dispose of the object
    // with Release.
    pSource->AddRef();
    if (FAILED(hr))
    {
        pSource->Release();
        return hr;
    }
    // The allocator is optional: failing to get one does not fail the creation.
    IMemAllocator* pAllocator = nullptr;
    if (SUCCEEDED(pGraph->GetSourceAllocator(&pAllocator)) && pAllocator)
    {
        pSource->SetAllocator(pAllocator);
        pAllocator->Release();
    }
    *ppSource = pSource;
    return S_OK;
}

void CMvSource::SetPlayer(CAudioTimelinePlayer* pPlayer)
{
    m_lock.Lock();
    m_pPlayer = pPlayer;
    m_lock.Unlock();
}

// Without the lock or a player, the last m_bActive stands; it starts TRUE, so buffers pass until a
// player reports itself inactive.
HRESULT CMvSource::ProduceBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity)
{
    if (m_lock.TryLock())
    {
        if (m_pPlayer)
            m_bActive = m_pPlayer->IsSourceActive();
        m_lock.Unlock();
    }
    if (!m_bActive)
        return S_FALSE;
    return CDxSource::ProduceBuffer(tStart, pData, lFrames, bDiscontinuity);
}

int CMvSource::GetCopyMode()
{
    if (!m_lock.TryLock())
        return 0;
    int nMode = 0;
    if (m_pPlayer && (m_pPlayer->IsAudioRecordingTrack() || m_pPlayer->HasLiveInput()))
    {
        const LONG lKind = m_pPlayer->GetPlayerKind();
        // Kinds 0, 1 and 2 become modes 1, 2 and 3; any other kind gives 0, the same answer as for
        // no player.
        nMode = (lKind >= 0 && lKind <= 2) ? static_cast<int>(lKind) + 1 : 0;
    }
    m_lock.Unlock();
    return nMode;
}

// The lock is held through Render, so SetPlayer cannot swap the player midway.
HRESULT CMvSource::FillSample(IMediaSample* pSample)
{
    if (!pSample || !m_lock.TryLock())
        return S_FALSE;
    if (!m_pPlayer)
    {
        m_lock.Unlock();
        return S_FALSE;
    }
    // Live input: the sample is metered; without recording it is silent.
    if (m_pPlayer->HasLiveInput())
    {
        m_pPlayer->MeterSample(pSample);
        // Silencing must follow the metering, which would otherwise see only zeros.
        if (!m_pPlayer->IsAudioRecordingTrack())
            ZeroFillSample(pSample);
    }
    // A jump, or a changed list: the render cursor is sought to the sample's start.
    const LONG lRate = PeekTransport() ? PeekTransport()->GetSampleRate() : 44100;
    if (pSample->IsDiscontinuity() == S_OK || m_pPlayer->IsRenderCursorChanged())
    {
        REFERENCE_TIME rtStart = 0;
        REFERENCE_TIME rtStop = 0;
        pSample->GetTime(&rtStart, &rtStop);
        // Turns 100 ns units into frames, rounding to nearest: at 44100, a start of 200 is 0.882
        // frames and gives 1.
        m_pPlayer->TrySeek((rtStart * lRate + 5000000) / 10000000);
    }
    // The player renders into the sample with the output stream's format.
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = m_pGraph ? m_pGraph->GetSampleRate() : static_cast<DWORD>(lRate);
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 8;
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * 8;
    HRESULT hr = m_pPlayer->Render(pSample, &wfx);
    m_lock.Unlock();
    // Other success codes become S_OK, so S_FALSE from here means that nothing was rendered.
    return FAILED(hr) ? hr : S_OK;
}
