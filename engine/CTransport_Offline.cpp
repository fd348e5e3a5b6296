// CTransport: the offline render of a range into an export sink.
#include "CTransport.h"

#include "CAudResampler.h"
#include "CAudioRenderer.h"
#include "CDataRenderer.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CPageBuffer.h"
#include "ColorUtils.h"
#include "EngineServices.h"
#include "EngineUiHooks.h"
#include "IAudioExporter.h"
#include "RenderThrottleWake.h"

#include <algorithm>
#include <cmath>
#include <new>

HRESULT CTransport::RenderOffline(IAudioExporter* pSink)
{
    if (!pSink)
        return E_POINTER;
    // The automation the export plays has its envelope targets and room before a pass renders
    // it (the graph lock, taken here, comes before lock B).
    if (CMidiDoc* pPrepared = GetAttachedDocument())
        pPrepared->PrepareAutomationTargets();
    // Lock A and lock B for the whole export (the renderer's lock around the relocations).
    EnterRenderSharedLock(m_lockA.GetSection());
    EnterRenderSharedLock(m_lockB.GetSection());
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
    {
        m_lockB.Unlock();
        m_lockA.Unlock();
        return E_UNEXPECTED;
    }
    // What the export changes, to be put back afterwards.
    const LONG lMetronome = GetMetronomeMode();
    const BOOL bLoopOn = m_bLoopOn.load();
    const LONG lPosition = GetPlayPosition(TRUE);
    // The preparation; the first failure ends it.
    HRESULT hr = pSink->PrepareRender();
    if (SUCCEEDED(hr))
    {
        m_lOfflineBitDepth.store(pSink->GetBitDepth());
        m_lOfflineSampleRate.store(pDocument->GetAudioSampleRate());
        m_bResetPending.store(TRUE);
        m_bOffline.store(TRUE);
        m_bLoopOn.store(FALSE);
        ApplyLoop();
        hr = UpdateEngine();
    }
    if (SUCCEEDED(hr))
        hr = RestartGraph();
    if (SUCCEEDED(hr))
        hr = Stop();
    if (SUCCEEDED(hr))
        hr = CloseAudioDevice();
    if (SUCCEEDED(hr))
        hr = SetupOfflineResampler(pSink);
    if (SUCCEEDED(hr))
    {
        m_bSongPlay.store(TRUE);
        m_lModeBits.store(0);
        m_lMetronomeMode.store(0);
        hr = RenderOfflineLoop(pSink);
    }
    // Always: back to the device, the loop, the metronome and the position.
    FreeOfflineResampler();
    m_bLoopOn.store(bLoopOn);
    ApplyLoop();
    m_bResetPending.store(TRUE);
    pSink->FinishRender();
    m_bOffline.store(FALSE);
    UpdateEngine();
    RestartGraph();
    m_bResetPending.store(TRUE);
    SetMetronomeMode(lMetronome);
    Locate(lPosition);
    m_bSongPlay.store(FALSE);
    m_lockB.Unlock();
    m_lockA.Unlock();
    return hr;
}

HRESULT CTransport::SetupOfflineResampler(IAudioExporter* pSink)
{
    const int nRate = pSink->GetSampleRate();
    if (nRate == GetSampleRate())
        return S_OK;
    m_pOfflineResampler = new (std::nothrow) CAudResampler();
    if (!m_pOfflineResampler)
        return E_OUTOFMEMORY;
    // From the graph's float stereo format at the engine's rate.
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = static_cast<DWORD>(GetSampleRate());
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 8;
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * 8;
    HRESULT hr = m_pOfflineResampler->Setup(&wfx, static_cast<DWORD>(nRate));
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTransport::FreeOfflineResampler()
{
    delete m_pOfflineResampler;
    m_pOfflineResampler = nullptr;
    return S_OK;
}

HRESULT CTransport::ClearOfflinePull()
{
    m_bOfflinePull.store(FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::RenderOfflineLoop(IAudioExporter* pSink)
{
    CEngineWaitCursor wait;
    CMidiDoc* pDocument = GetAttachedDocument();
    // The loop serves the disk reads itself.
    if (m_pDiskReader)
    {
        HRESULT hr = m_pDiskReader->StopThread();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = S_OK;
    CPageBuffer block;
    try
    {
        // The block: the graph's frames (the export's own block, see ApplyOfflineBlock), or more
        // when the sink's rate is higher.
        const LONG lFramesPerBuffer = GetBufferFrames();
        const double dRatio = m_pOfflineResampler ? m_pOfflineResampler->GetRatio() : 1.0;
        LONG lOutputFrames = lFramesPerBuffer;
        if (dRatio > 1.0)
            lOutputFrames = static_cast<LONG>(std::lround(lFramesPerBuffer * dRatio));
        const LONG lBytesPerFrame = pSink->GetBitDepth() / 8 * 2;
        if (lFramesPerBuffer <= 0 || lBytesPerFrame <= 0 ||
            !block.SetSize(static_cast<SIZE_T>(lOutputFrames + 1) * static_cast<SIZE_T>(lBytesPerFrame)))
            throw static_cast<long>(E_OUTOFMEMORY);
        BYTE* pBlock = static_cast<BYTE*>(block.GetData());
        const LONG lBlockBytes = lOutputFrames * lBytesPerFrame;

        // The tempo for the render, and the start. (The render starts again from a stop
        // below, with the sink connected.)
        pDocument->SnapshotTempoForEngine();
        auto startAtBeginning = [&](BOOL bAgainWithSink) {
            EnterRenderSharedLock(m_pAudioRenderer->GetLock().GetSection());
            HRESULT hrStart = S_OK;
            if (bAgainWithSink)
            {
                hrStart = m_pDataRenderer->OnStop(GetCurrentTick());
                if (SUCCEEDED(hrStart))
                    hrStart = m_pGraph->Stop();
            }
            if (SUCCEEDED(hrStart))
                hrStart = SetPosition(pSink->GetStartTime());
            if (SUCCEEDED(hrStart) && bAgainWithSink)
                hrStart = pSink->Connect();
            if (SUCCEEDED(hrStart))
                hrStart = m_pDataRenderer->OnStart(pSink->GetStartTime());
            if (SUCCEEDED(hrStart) && m_pDiskReader)
                hrStart = m_pDiskReader->Prefetch();
            m_pAudioRenderer->GetLock().Unlock();
            if (SUCCEEDED(hrStart))
                hrStart = m_pAudioRenderer->Restart();
            if (SUCCEEDED(hrStart))
                hrStart = m_pGraph->Run();
            if (FAILED(hrStart))
                throw static_cast<long>(hrStart);
        };
        startAtBeginning(FALSE);
        // The range and the tail in samples, through the live map at the engine's rate.
        const LONG lRate = GetSampleRate();
        CLiveTempoMap::CReadPin live = pDocument->GetLiveTempoMap().Read();
        const LONGLONG llStart = live->TicksToSamples64(pSink->GetStartTime(), lRate);
        LONGLONG llEnd = live->TicksToSamples64(pSink->GetEndTime(), lRate);
        const LONGLONG llTail = MulDivRound(pSink->GetTailMs(), lRate, 1000);
        // The pre-roll block, thrown away.
        m_bOfflinePull.store(TRUE, std::memory_order_release);
        hr = Render(pBlock, nullptr, lBlockBytes, -1, nullptr);
        ClearOfflinePull();
        if (FAILED(hr))
            throw static_cast<long>(hr);
        // From the start again, the sink connected.
        startAtBeginning(TRUE);
        // The range, then the tail.
        LONGLONG s = llStart;
        for (int nPass = 0; nPass < 2; ++nPass)
        {
            if (nPass == 1)
            {
                if (llTail <= 0)
                    break;
                llEnd += llTail;
            }
            while (s < llEnd)
            {
                if (nPass == 0 && m_pDiskReader)
                    m_pDiskReader->ServeReads();
                const LONGLONG llFrames = std::min<LONGLONG>(lOutputFrames, llEnd - s);
                LONG lWritten = 0;
                hr = Render(pBlock, nullptr, static_cast<LONG>(llFrames) * lBytesPerFrame, -1, &lWritten);
                if (FAILED(hr))
                    throw static_cast<long>(hr);
                const LONGLONG llSinkEnd = nPass == 0 ? llEnd + llTail : llEnd;
                const HRESULT hrWrite = pSink->Write(pBlock, lWritten, s, llSinkEnd);
                if (hrWrite != S_OK)
                {
                    if (FAILED(hrWrite))
                        hr = hrWrite;
                    nPass = 2;
                    break;
                }
                // The engine's frames of the block: a short last block of the range leaves the
                // tail to start where the range ends.
                s += std::min<LONGLONG>(lFramesPerBuffer, llEnd - s);
            }
        }
        // What the resampler still holds.
        if (m_pOfflineResampler && SUCCEEDED(hr))
        {
            int nFrames = 0;
            if (SUCCEEDED(m_pAudioRenderer->DrainOfflineResampler(pBlock, &nFrames)) && nFrames > 0)
            {
                const LONG lFrames = std::min<LONG>(nFrames, lOutputFrames);
                pSink->Write(pBlock, lFrames, s, lFrames + llEnd);
            }
        }
    }
    catch (long hrThrown)
    {
        hr = hrThrown;
        ClearOfflinePull();
    }
    catch (...)
    {
        hr = E_UNEXPECTED;
        ClearOfflinePull();
    }
    // Always: the block is freed, the sink disconnected and the render stopped.
    block.Free();
    pSink->Disconnect();
    m_pDataRenderer->OnStop(GetCurrentTick());
    // The reader's timer ticks no more while the document hears of the stop.
    if (m_pDiskReader)
        m_pDiskReader->OnTransportStop();
    pDocument->OnTransportStopped();
    if (m_pDiskReader)
    {
        HRESULT hrThread = m_pDiskReader->StartThread();
        if (FAILED(hrThread))
            hr = hrThread;
    }
    return hr;
}
