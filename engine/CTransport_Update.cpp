// CTransport: the engine update, the worker thread and the rebuild requests.
#include "CTransport.h"

#include "CAppConfig.h"
#include "CAudioRenderer.h"
#include "CControlParamSet.h"
#include "CDataRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMidiDoc.h"
#include "CTimeKeeper.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "EngineUiHooks.h"
#include "IAudioDevice.h"
#include "SoundActivity.h"
#include "resource.h"

#include <algorithm>

namespace
{
    constexpr int kUpdateIdOk = 1;
    constexpr UINT kUpdateMbOk = 0x0;

    // Whether the engine has an update to make: S_OK one is due (the topology changed or a
    // reset is pending), S_FALSE none, E_PENDING lock A is held elsewhere (a render pass or a
    // control) so it cannot be told now, E_UNEXPECTED no document.
    HRESULT UpdateDue(CTransport& transport)
    {
        CCritSecPtr& lockA = transport.GetLockA();
        if (!lockA.TryLock())
            return E_PENDING;
        CMidiDoc* pDocument = transport.GetAttachedDocument();
        HRESULT hr = S_FALSE;
        if (!pDocument)
            hr = E_UNEXPECTED;
        else if (pDocument->IsTopologyDirty() || !transport.IsReady())
            hr = S_OK;
        lockA.Unlock();
        return hr;
    }
}

void CTransport::ShowHaltMessageOnce()
{
    if (!m_bHaltShown.exchange(TRUE))
        GetEngineUiHooks().pfnAppMessageBox(IDS_ENGINE_HALTED, kUpdateMbOk);
}

void CTransport::ClearHalt(CMidiDoc* pDocument)
{
    if (!IsHalted())
        return;
    // The next rebuild stops the graph (every queued sample let go), connects it as the
    // document now stands and starts it again: what held it is gone or meets an empty graph.
    if (pDocument)
        pDocument->InvalidateTopologyAndStop();
    m_bHaltShown.store(FALSE);
    m_bHalted.store(FALSE, std::memory_order_release);
}

HRESULT CTransport::RequestReset()
{
    m_bResetPending.store(TRUE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::RestartGraph()
{
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    if (!m_pGraph)
        return E_UNEXPECTED;
    if (!IsInitialised())
        return RestartGraphWithoutEngine();
    return m_pGraph->Run();
}

HRESULT CTransport::IsBusy()
{
    const HRESULT hr = UpdateDue(*this);
    if (hr == E_UNEXPECTED)
        return hr;
    return hr == S_OK ? 0 : 1;
}

void CTransport::RequestRebuildFlag()
{
    m_lRebuildRequest.store(1, std::memory_order_release);
}

BOOL CTransport::TakeRebuildFlag()
{
    LONG lExpected = 1;
    return m_lRebuildRequest.compare_exchange_strong(lExpected, 0, std::memory_order_acq_rel) ? TRUE : FALSE;
}

HRESULT CTransport::UpdateEngine()
{
    // Lock A by trying, the graph lock by waiting, the renderer's lock by trying.
    if (!m_lockA.TryLock())
        return S_FALSE;
    CMidiDoc* pDocument = GetAttachedDocument();
    // Halted: a change of the topology since the halt is rebuilt into a graph stopped and
    // started afresh (the halt is over); without one, the message once, and nothing else.
    if (IsHalted())
    {
        if (pDocument && pDocument->IsTopologyDirty())
            ClearHalt(pDocument);
        else
        {
            m_lockA.Unlock();
            ShowHaltMessageOnce();
            m_bResetPending.store(FALSE, std::memory_order_release);
            return E_FAIL;
        }
    }
    if (!pDocument)
    {
        m_lockA.Unlock();
        return E_UNEXPECTED;
    }
    CCritSecPtr& graph = pDocument->GetGraphLock();
    graph.Lock();
    if (!m_pAudioRenderer)
    {
        graph.Unlock();
        m_lockA.Unlock();
        return E_UNEXPECTED;
    }
    if (!m_pAudioRenderer->GetLock().TryLock())
    {
        graph.Unlock();
        m_lockA.Unlock();
        return S_FALSE;
    }
    auto leaveAll = [&]() {
        m_pAudioRenderer->GetLock().Unlock();
        graph.Unlock();
        m_lockA.Unlock();
    };

    HRESULT hr = S_OK;
    const BOOL bReconfigure = !IsReady();
    if (bReconfigure)
    {
        // The renderer resets every active source of the document.
        m_pAudioRenderer->SetRenderedSamples(m_pAudioRenderer->GetRenderedSamples());
        // The engine is reconfigured.
        hr = ReconfigureLocked();
        if (hr == S_FALSE)
        {
            leaveAll();
            return S_FALSE;
        }
    }
    // The document rebuilds its topology; its result is the update's.
    hr = pDocument->RebuildTopology();
    // A graph made again, or a device opened again, may sound at once: the render pass runs it.
    if (hr != S_FALSE || bReconfigure)
        NoteSoundActivity();
    // Stopped: the data renderer stops at the current tick.
    if (!IsPlaying() && m_pDataRenderer)
    {
        HRESULT hrStop = m_pDataRenderer->OnStop(GetCurrentTick());
        if (FAILED(hrStop))
        {
            leaveAll();
            return hrStop;
        }
    }
    // In ReWire panel mode the loop goes to the host when asked.
    m_pAudioRenderer->GetLock().Unlock();
    if (IsRewirePanelMode() && m_bRewireLoopPush.load(std::memory_order_acquire))
    {
        SendLoopToHost();
        m_bRewireLoopPush.store(FALSE, std::memory_order_release);
        m_lPendingLoopState.store(2, std::memory_order_release);
    }
    // The update lets go of its locks.
    graph.Unlock();
    m_lockA.Unlock();
    return hr;
}

// The update's reconfiguration of the engine, under the three locks: S_OK, or S_FALSE when the user was sent to the
// audio options.
HRESULT CTransport::ReconfigureLocked()
{
    const EngineUiHooks& ui = GetEngineUiHooks();
    CAppConfig* pConfig = GetAppConfig();
    CMidiDoc* pDocument = GetAttachedDocument();
    CloseAudioDevice();
    m_lBufferMsec.store(pConfig->GetBufferMsec(), std::memory_order_release);
    // The format.
    if (IsOfflineMode())
    {
        m_lSampleRate.store(m_lOfflineSampleRate.load(std::memory_order_acquire), std::memory_order_release);
        m_wBitDepth.store(static_cast<WORD>(m_lOfflineBitDepth.load(std::memory_order_acquire)), std::memory_order_release);
        m_wSampleType.store(0, std::memory_order_release);
    }
    else
    {
        LONG lRate = pDocument->GetAudioSampleRate();
        if (IsRewirePanelMode() && m_pRewireDevice && m_pRewireDevice->GetFormat() && m_pRewireDevice->GetFormat()->nSamplesPerSec)
            lRate = static_cast<LONG>(m_pRewireDevice->GetFormat()->nSamplesPerSec);
        m_lSampleRate.store(lRate, std::memory_order_release);
        m_wBitDepth.store(static_cast<WORD>(pConfig->GetBitDepth()), std::memory_order_release);
        m_wSampleType.store(static_cast<WORD>(pConfig->Get24BitMode()), std::memory_order_release);
    }
    // The active device, chosen again by DriverType.
    if (!IsRewirePanelMode())
    {
        m_pActiveDevice = DeviceForDriverType(pConfig->GetDriverType());
        const BOOL bSomeDevice = m_pWdmDevice || m_pDSoundDevice || m_pAsioDevice;
        const BOOL bDSoundOutputs = m_pDSoundDevice && !static_cast<IDirectSoundDevice*>(m_pDSoundDevice)->HasNoOutputDevices();
        if (!m_pActiveDevice && bSomeDevice && bDSoundOutputs && !IsOfflineMode())
        {
            ui.pfnAppMessageBox(IDS_AUDIO_INIT_FAILED, kUpdateMbOk);
            ui.pfnShowAudioOptions();
            return S_FALSE;
        }
    }
    if (IsOfflineMode())
    {
        ApplyFormatWithoutDevice();
        ApplyOfflineBlock();
    }
    else
    {
        LONG lLatency = m_lBufferMsec.load(std::memory_order_acquire);
        HRESULT hr = m_pActiveDevice ? OpenAudioDevice(&lLatency) : E_UNEXPECTED;
        if (FAILED(hr))
        {
            if (m_pActiveDevice && m_pActiveDevice->HasNoErrors())
            {
                ReportDeviceFailure(m_pActiveDevice, FALSE, TRUE);
                hr = OpenAudioDevice(&lLatency);
                if (FAILED(hr))
                    ApplyFormatWithoutDevice();
            }
            if (FAILED(hr))
            {
                ui.pfnAppMessageBox(IDS_AUDIO_INIT_FAILED, kUpdateMbOk);
                if (ui.pfnShowAudioOptions() == kUpdateIdOk && m_pActiveDevice)
                    hr = OpenAudioDevice(&lLatency);
                if (FAILED(hr))
                    ApplyFormatWithoutDevice();
            }
        }
        if (SUCCEEDED(hr) && lLatency != m_lBufferMsec.load(std::memory_order_acquire))
            m_lBufferMsec.store(lLatency, std::memory_order_release);
    }
    // The period, the shortest envelope segment, the topology to rebuild.
    if (m_pTimeKeeper)
        m_pTimeKeeper->SetPeriod(static_cast<float>(m_lBufferMsec.load(std::memory_order_acquire)));
    const LONG lRate = GetSampleRate();
    if (lRate > 0)
        m_llTwoSampleSpan.store((20000000LL + lRate / 2) / lRate, std::memory_order_release);
    pDocument->InvalidateTopologyAndStop();
    // The tracks' event lists for windows of this buffer length, sized here where no track
    // renders (the graph lock is held): what a window holds beyond them is dropped and counted.
    // An export's window is its own block, longer than the device's.
    LONG lWindowMs = m_lBufferMsec.load(std::memory_order_acquire);
    if (IsOfflineMode() && m_pGraph && lRate > 0)
        lWindowMs = std::max<LONG>(lWindowMs, static_cast<LONG>((static_cast<LONGLONG>(m_pGraph->GetBufferFrames()) * 1000 + lRate - 1) / lRate));
    const LONG lEvents = CTrackRenderer::kEventCapacity + 4 * lWindowMs;
    for (int i = 0; i < pDocument->GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (SUCCEEDED(pDocument->GetTrackByIndex(i, &pTrack)) && pTrack && pTrack->GetRenderer())
            pTrack->GetRenderer()->ReserveEvents(lEvents);
    }
    m_bResetPending.store(FALSE, std::memory_order_release);
    return S_OK;
}

DWORD WINAPI CTransport::WorkerThreadProc(LPVOID pEngine)
{
    auto* pThis = static_cast<CTransport*>(pEngine);
    for (;;)
    {
        const DWORD dwWait = WaitForSingleObject(pThis->m_hWakeEvent, INFINITE);
        if (pThis->m_lStopFlag.load(std::memory_order_acquire) != 0)
            break;
        if (dwWait != WAIT_OBJECT_0)
            continue;
        pThis->m_lWorkerWakes.fetch_add(1, std::memory_order_acq_rel);
        // What a live tempo change left for outside the render path.
        pThis->RunTempoChores();
        // Woken for an update (a tempo change alone does not run one).
        if (!pThis->m_bWorkerUpdateDue.exchange(FALSE, std::memory_order_acq_rel))
            continue;
        const HRESULT hrDue = UpdateDue(*pThis);
        if (hrDue == E_PENDING)
        {
            // Lock A was held (a pass began meanwhile): whether an update is due is not known,
            // so it is asked again at the next pass's wake, and the caller goes on waiting
            // rather than taking an update that was never made for done.
            pThis->RequestRebuildFlag();
            continue;
        }
        if (hrDue == S_OK)
        {
            pThis->m_lWorkerBusy.store(1, std::memory_order_release);
            const HRESULT hr = pThis->UpdateEngine();
            pThis->m_lWorkerBusy.store(0, std::memory_order_release);
            if (hr == S_FALSE)
            {
                // A lock was busy (a pass began meanwhile): the next pass wakes the worker again,
                // and the caller goes on waiting for the update.
                pThis->RequestRebuildFlag();
                continue;
            }
        }
        SetEvent(pThis->m_hDoneEvent);
    }
    return 0;
}

HRESULT CTransport::WaitForWorker()
{
    const DWORD dwTimeout = IsRewirePanelMode() ? 250 : 5000;
    if (WaitForSingleObject(m_hDoneEvent, dwTimeout) != WAIT_OBJECT_0)
        return E_FAIL;
    return RestartGraph();
}

HRESULT CTransport::RequestRebuild(BOOL* pbRanHere)
{
    if (pbRanHere)
        *pbRanHere = FALSE;
    // Automation that a render pass found without a target or room (an edit made while
    // playing) gets them here, off the render path.
    if (CControlParamSet::TakeEnvelopeRoomDue())
    {
        if (CMidiDoc* pDocument = GetAttachedDocument())
            pDocument->PrepareAutomationTargets();
    }
    auto runHere = [&]() {
        CEngineWaitCursor wait;
        const BOOL bReconfigure = !IsReady();
        UpdateEngine();
        RestartGraph();
        // A device that could not be opened again (it failed while playing, or went away):
        // nothing renders, so the transport does not stay "playing".
        if (bReconfigure && !IsDeviceOpen() && IsPlaying() && !IsOfflineMode() && !IsRewirePanelMode())
            Stop();
        if (pbRanHere)
            *pbRanHere = TRUE;
        return S_OK;
    };
    // A reset, or a closed device or a halted engine with work to do: here (a halted engine's
    // passes wake no worker).
    if (!IsReady() || ((!IsDeviceOpen() || IsHalted()) && IsBusy() == 0))
        return runHere();
    // A busy worker answers at once.
    HRESULT hrBusy = IsBusy();
    if (hrBusy != 0)
        return hrBusy;
    // The next render pass wakes the worker. A done signal nobody waited for (a worker pass
    // that ended after its caller had given up) is not this request's.
    if (m_hDoneEvent)
        ResetEvent(m_hDoneEvent);
    RequestRebuildFlag();
    if (SUCCEEDED(WaitForWorker()))
        return S_OK;
    // Timed out: once more while the worker is busy, else here; a request no pass took is
    // taken back, so that no later pass wakes the worker for it.
    LONG lBusy = 1;
    if (m_lWorkerBusy.compare_exchange_strong(lBusy, 0, std::memory_order_acq_rel) && SUCCEEDED(WaitForWorker()))
        return S_OK;
    TakeRebuildFlag();
    return runHere();
}
