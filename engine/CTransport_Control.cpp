// CTransport: play, stop, locate, the play modes, the loop with its pending edits, the count-in
// and the metronome mode.
#include "CTransport.h"
#include "RewireHostCommand.h"

#include "CAudioRecorder.h"
#include "CAudioRenderer.h"
#include "CDataRenderer.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CMainBus.h"
#include "CMetronome.h"
#include "CMidiDoc.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CTimeKeeper.h"
#include "EngineServices.h"
#include "EngineUiHooks.h"
#include "IAudioDevice.h"
#include "RenderThrottleWake.h"

#include <algorithm>

namespace
{
    constexpr UINT kTransportChanged = 32775;

    // Takes the transport's two locks (waiting) for the life of a scope.
    class CLocksAB
    {
    public:
        CLocksAB(CCritSecPtr& a, CCritSecPtr& b) : m_a(a), m_b(b)
        {
            // The render pass may hold both inside its load throttle's wait: it is woken.
            EnterRenderSharedLock(m_a.GetSection());
            EnterRenderSharedLock(m_b.GetSection());
        }
        ~CLocksAB()
        {
            m_b.Unlock();
            m_a.Unlock();
        }
        CLocksAB(const CLocksAB&) = delete;
        CLocksAB& operator=(const CLocksAB&) = delete;

    private:
        CCritSecPtr& m_a;
        CCritSecPtr& m_b;
    };

    // The ReWire host's command depth: above zero while the panel device applies a command
    // that came from the host.
    std::atomic<LONG> g_lRewireHostDepth{0};
}

void EnterRewireHostCommand()
{
    ++g_lRewireHostDepth;
}

void LeaveRewireHostCommand()
{
    --g_lRewireHostDepth;
}

LONG GetRewireHostCommandDepth()
{
    return g_lRewireHostDepth.load();
}

LONG CTransport::EffectiveLoopEnd() const
{
    const LONG lStart = m_lLoopStart.load(std::memory_order_acquire);
    return std::max(m_lLoopEnd.load(std::memory_order_acquire), lStart + kMinLoopLength);
}

HRESULT CTransport::SendLoopToHost()
{
    if (!m_pRewireDevice)
        return S_FALSE;
    return static_cast<IRewirePanelDevice*>(m_pRewireDevice)
        ->SendPanelMessage(m_lLoopStart.load(), EffectiveLoopEnd(), m_bLoopOn.load());
}

// ---------------------------------------------------------------------------------------------
// Play and stop

HRESULT CTransport::Play()
{
    // The automation the run plays has its envelope targets and room before a pass renders it
    // (made on the UI thread: a ReWire host's play comes on its device's thread, and its
    // passes ask for what they miss).
    CMidiDoc* pPrepared = GetAttachedDocument();
    if (pPrepared && !IsRewirePanelMode())
        pPrepared->PrepareAutomationTargets();
    CLocksAB locks(m_lockA, m_lockB);
    // Whether play starts already past the loop's end.
    const BOOL bLoopOn = m_bLoopOn.load(std::memory_order_acquire);
    m_bPastLoopEnd.store(bLoopOn && GetCurrentTick() >= EffectiveLoopEnd(), std::memory_order_release);
    // Song play or pattern play, from the play mode.
    const LONG lBits = GetPlayMode();
    const BOOL bSetsSongPlay = lBits == 0 && !IsSongPlay();
    const BOOL bPatternOnly = lBits != 0 && !IsSongPlay();
    // In ReWire panel mode the host starts the transport.
    if (IsRewirePanelMode() && !bPatternOnly)
    {
        if (m_pRewireDevice)
        {
            HRESULT hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)->NotifyPlay();
            if (FAILED(hr))
                return hr;
        }
        if (g_lRewireHostDepth.load() <= 0)
            return S_OK;
    }
    // Nothing to play without a device and a graph.
    if (!m_pActiveDevice || !m_pGraph)
        return E_FAIL;
    // A halted engine tries again: the graph restarts below and is rebuilt afresh.
    CMidiDoc* pDocument = GetAttachedDocument();
    ClearHalt(pDocument);
    // The transport and the graph are playing.
    if (bSetsSongPlay)
        m_bSongPlay.store(TRUE, std::memory_order_release);
    m_bPlaying.store(TRUE, std::memory_order_release);
    m_pGraph->SetPlaying(TRUE);
    // The tempo for the render thread.
    if (pDocument && !IsRewirePanelMode() && !bPatternOnly)
        pDocument->SnapshotTempoForEngine();
    // A count-in waits before the events start.
    if (ShouldCountIn())
        m_bCountInPending.store(TRUE, std::memory_order_release);
    // The render restarts at the current position.
    HRESULT hr = LocateAndRestart(-1, TRUE);
    // The disk reader is hurried while the song's playback starts (the timer relaxes once the
    // reader has caught up).
    if (SUCCEEDED(hr) && m_pDiskReader && IsSongPlay())
        m_pDiskReader->SetTimerFast(TRUE);
    if (m_pTimeKeeper)
    {
        HRESULT hrSnapshot = m_pTimeKeeper->InvalidateSnapshot();
        if (FAILED(hrSnapshot))
            return hrSnapshot;
    }
    return hr;
}

HRESULT CTransport::StopImpl(BOOL bNotify)
{
    // The last buffers reach the take files.
    if (m_pAudioRecorder && m_pAudioRecorder->IsRecordingAudio() && IsPlaying())
    {
        CEngineWaitCursor wait;
        Sleep(static_cast<DWORD>(2 * std::max<LONG>(GetBufferMsec(), 0)));
    }
    CMidiDoc* pDocument = GetAttachedDocument();
    {
        CLocksAB locks(m_lockA, m_lockB);
        // A tempo handed over that no pass took (dragged just before the stop) belongs to this
        // run: while the song plays it is taken at the stop's tick, as the next pass would have
        // taken it, and recorded with the run's changes; otherwise it is dropped. Never is it
        // left for the next run's first pass.
        const LONG lPendingTempo = m_lPendingTempo.exchange(0, std::memory_order_acq_rel);
        if (lPendingTempo != 0 && pDocument && IsPlaying() && IsSongPlay() && !IsRewirePanelMode())
            pDocument->TakeTempoAtStop(GetCurrentTick(), lPendingTempo);
        // Pattern play only, from the play mode.
        const BOOL bPatternOnly = GetPlayMode() != 0 && !IsSongPlay();
        // In ReWire panel mode the host is told to stop; unless the host drives the transport, its own stop comes back from it.
        BOOL bSkip = FALSE;
        if (IsRewirePanelMode())
        {
            if (!bPatternOnly && m_pRewireDevice)
            {
                HRESULT hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)->NotifyStop();
                if (FAILED(hr))
                    return hr;
            }
            bSkip = !bPatternOnly && g_lRewireHostDepth.load() <= 0;
        }
        if (!bSkip)
        {
            // The transport and the graph stop; the play mode is cleared.
            m_bPlaying.store(FALSE, std::memory_order_release);
            if (m_pGraph)
                m_pGraph->SetPlaying(FALSE);
            SetPlayMode(0);
            m_bSongPlay.store(FALSE, std::memory_order_release);
            // The disk reader's pass and timer tick in flight end, and none begins while
            // stopped: what follows may write the song's maps that they convert through.
            if (m_pDiskReader)
                m_pDiskReader->OnTransportStop();
            // The recorders finish; the transport submits the record command.
            HRESULT hr = S_OK;
            IGroovePaneRecorder* pGrooveRecorder = GetGroovePaneRecorder();
            if (m_pMidiRecorder && m_pMidiRecorder->IsRecording())
            {
                CMvCommand* pCommand = m_pMidiRecorder->TakeOpenCommand();
                hr = m_pMidiRecorder->StopRecording(FALSE);
                if (SUCCEEDED(hr) && m_pAudioRecorder)
                    hr = m_pAudioRecorder->Stop(GetCurrentTick(), pCommand);
                // The groove matrix's pass ends here too: its instances join the take's entry.
                if (SUCCEEDED(hr) && pGrooveRecorder && pGrooveRecorder->IsRecording())
                {
                    const HRESULT hrPass = pGrooveRecorder->FinishRecording(GetCurrentTick(), pCommand);
                    if (FAILED(hrPass))
                        hr = hrPass;
                }
                if (pCommand)
                {
                    if (SUCCEEDED(hr))
                        hr = pCommand->Submit(GetCommandHistory());
                    else
                        pCommand->CancelAndDelete();
                }
            }
            else
            {
                if (m_pAudioRecorder)
                    hr = m_pAudioRecorder->Stop(GetCurrentTick(), nullptr);
                // A pass still running ends with the rendering, in a command of its own.
                if (SUCCEEDED(hr) && pGrooveRecorder && pGrooveRecorder->IsRecording())
                {
                    const HRESULT hrPass = pGrooveRecorder->FinishRecording(GetCurrentTick(), nullptr);
                    if (FAILED(hrPass))
                        hr = hrPass;
                }
            }
            if (FAILED(hr))
                return hr;
            // The document hears of the stop.
            if (bNotify && pDocument && !IsRewirePanelMode())
            {
                hr = pDocument->OnTransportStopped();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    // The MIDI sync generator sends Stop; the data renderer stops at the current tick.
    if (m_pMidi)
    {
        HRESULT hr = m_pMidi->SyncStop();
        if (FAILED(hr))
            return hr;
    }
    if (m_pDataRenderer)
    {
        // The render pass goes on after a stop (live input, previews) and its tracks' renderers
        // are the ones told to stop: they hear it with the pass's locks held, as at every other
        // stop of the transport.
        CLocksAB locks(m_lockA, m_lockB);
        HRESULT hr = m_pDataRenderer->OnStop(GetCurrentTick());
        if (FAILED(hr))
            return hr;
    }
    // No count-in and no relocation are left pending.
    m_bCountInPending.store(FALSE, std::memory_order_release);
    m_bTempoRelocate.store(FALSE, std::memory_order_release);
    ReportPlayFailures();
    return S_OK;
}

void CTransport::ReportPlayFailures()
{
    const LONG lFailures = m_lPlayFailures.exchange(0, std::memory_order_acq_rel);
    const HRESULT hr = m_hrPlayFailure.exchange(S_OK, std::memory_order_acq_rel);
    if (lFailures > 0)
        AddError(static_cast<DWORD>(hr), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Locate

HRESULT CTransport::Locate(LONG lTick)
{
    HRESULT hr = S_OK;
    if (!IsRewirePanelMode() || g_lRewireHostDepth.load() > 0)
    {
        // No locate while MIDI is recording.
        if (!IsRewirePanelMode() && m_pMidiRecorder && m_pMidiRecorder->IsRecording())
            return E_UNEXPECTED;
        // A playing transport stops first; its play mode is kept.
        const LONG lBits = GetPlayMode();
        const BOOL bSongPlay = IsSongPlay();
        const BOOL bWasPlaying = IsPlaying();
        if (bWasPlaying)
        {
            hr = StopAndReset();
            if (FAILED(hr))
                return hr;
        }
        // The render restarts at the new tick.
        hr = LocateAndRestart(lTick, !bWasPlaying);
        if (FAILED(hr))
            return hr;
        // A transport that was playing plays again in the same mode.
        if (bWasPlaying)
        {
            m_bSongPlay.store(bSongPlay, std::memory_order_release);
            SetPlayMode(lBits);
            hr = Play();
            if (FAILED(hr))
                return hr;
        }
        // No count-in after a locate.
        m_bCountInPending.store(FALSE, std::memory_order_release);
    }
    if (IsRewirePanelMode() && m_pRewireDevice)
        hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)->NotifyPosition(lTick);
    return hr;
}

HRESULT CTransport::LocateAndRestart(LONG lTick, BOOL bRestart)
{
    UNREFERENCED_PARAMETER(bRestart);
    if (!m_pAudioRenderer)
        return E_UNEXPECTED;
    CLocksAB locks(m_lockA, m_lockB);
    m_pAudioRenderer->GetLock().Lock();
    HRESULT hr = StopRendering();
    if (SUCCEEDED(hr))
        hr = LocateImpl(lTick);
    m_pAudioRenderer->GetLock().Unlock();
    return hr;
}

HRESULT CTransport::StopRendering()
{
    if (!m_pAudioRenderer)
        return m_pGraph ? StopGraphWithoutEngine() : E_UNEXPECTED;
    CLocksAB locks(m_lockA, m_lockB);
    m_pAudioRenderer->GetLock().Lock();
    HRESULT hr = S_OK;
    auto step = [&](HRESULT hrStep) {
        if (SUCCEEDED(hr) && FAILED(hrStep))
            hr = hrStep;
    };
    if (m_pDataRenderer)
        step(m_pDataRenderer->OnStop(GetCurrentTick()));
    if (m_pAudioRecorder)
        step(m_pAudioRecorder->Stop(GetCurrentTick(), nullptr));
    if (m_pMidi)
        step(m_pMidi->SyncStop());
    if (m_pGraph)
        step(m_pGraph->Stop());
    m_pAudioRenderer->GetLock().Unlock();
    return hr;
}

HRESULT CTransport::LocateImpl(LONG lTick)
{
    if (!m_pAudioRenderer)
        return m_pGraph ? LocateGraphWithoutEngine(lTick) : E_UNEXPECTED;
    CLocksAB locks(m_lockA, m_lockB);
    m_pAudioRenderer->GetLock().Lock();
    HRESULT hr = S_OK;
    auto step = [&](HRESULT hrStep) {
        if (SUCCEEDED(hr) && FAILED(hrStep))
            hr = hrStep;
    };
    if (lTick != -1)
        m_lCurrentTick.store(lTick, std::memory_order_release);
    step(SetPosition(GetCurrentTick()));
    if (m_pDataRenderer)
    {
        step(m_pDataRenderer->OnStart(GetCurrentTick()));
        if (!IsPlaying())
            step(m_pDataRenderer->OnStop(GetCurrentTick()));
    }
    if (m_pDiskReader)
        step(m_pDiskReader->Prefetch());
    step(m_pAudioRenderer->Restart());
    if (m_pAudioRecorder)
        step(m_pAudioRecorder->PrepareAtLocate());
    if (m_pGraph)
        step(m_pGraph->Run());
    if (m_pMidi && IsPlaying())
        step(m_pMidi->SyncRelocate());
    CMidiDoc* pDocument = GetAttachedDocument();
    if (pDocument && !IsRewirePanelMode() && !IsPlaying())
        step(pDocument->ResetLiveTempoMap(GetPlayMode() != 0 ? m_lSavedStartTick.load() : GetCurrentTick()));
    m_pAudioRenderer->GetLock().Unlock();
    return hr;
}

HRESULT CTransport::FlushRendererOutput(BOOL bTakeHeldSample)
{
    if (!m_pAudioRenderer)
        return m_pGraph ? FlushGraphWithoutEngine(bTakeHeldSample) : E_UNEXPECTED;
    HRESULT hr = m_pAudioRenderer->FlushOutput();
    if (bTakeHeldSample)
    {
        if (CDxBufRenderer* pRenderer = m_pAudioRenderer->GetMainBufRenderer())
            pRenderer->TakeSample();
    }
    return hr;
}

HRESULT CTransport::SetPosition(LONG lTick)
{
    {
        CLocksAB locks(m_lockA, m_lockB);
        CMidiDoc* pDocument = GetAttachedDocument();
        if (!pDocument)
            return E_FAIL;
        LONGLONG llSample = 0;
        HRESULT hr = TicksToSamples64(lTick, &llSample);
        if (FAILED(hr))
            return hr;
        if (m_pAudioRenderer)
            m_pAudioRenderer->SetRenderedSamples(llSample);
        if (m_pDiskReader)
            m_pDiskReader->SetRange(llSample);
        if (m_pTimeKeeper)
            m_pTimeKeeper->SetPosition(llSample);
        if (m_pDataRenderer)
        {
            hr = m_pDataRenderer->Locate(lTick);
            if (FAILED(hr))
                return hr;
        }
        m_lRenderTick.store(lTick, std::memory_order_release);
        m_lCurrentTick.store(lTick, std::memory_order_release);
    }
    // Outside the locks, the MIDI sync generator follows.
    return m_pMidi ? m_pMidi->SyncLocate() : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Play modes

HRESULT CTransport::StartOrToggleMode(LONG lMode)
{
    if (IsPlaying())
    {
        if (IsSongPlay() || GetPlayMode() != lMode)
            return SetPlayMode(GetPlayMode() ^ lMode);
        return Stop();
    }
    HRESULT hr = SetPlayMode(lMode);
    if (FAILED(hr))
        return hr;
    LONG lStart = 0;
    if (lMode == 1)
    {
        CMidiDoc* pDocument = GetAttachedDocument();
        if (!pDocument)
            return E_UNEXPECTED;
        const short nActive = pDocument->GetActivePatternId();
        if (nActive != -1)
        {
            CPattern* pPattern = nullptr;
            hr = pDocument->GetPattern(nActive, &pPattern);
            if (FAILED(hr))
                return hr;
            const LONG lMarker = pPattern->GetEditMarker();
            lStart = (lMarker >= 0 && lMarker < pPattern->GetDuration()) ? lMarker : 0;
        }
    }
    hr = Locate(lStart);
    if (FAILED(hr))
        return hr;
    return Play();
}

HRESULT CTransport::SetPlayMode(LONG lBits)
{
    const LONG lOld = GetPlayMode();
    if (!IsPlaying())
    {
        if (lOld == 0 && lBits != 0)
            m_lSavedStartTick.store(GetCurrentTick(), std::memory_order_release);
        else if (lOld != 0 && lBits == 0)
            m_lCurrentTick.store(m_lSavedStartTick.load(std::memory_order_acquire), std::memory_order_release);
        if ((lOld & 7) != (lBits & 7) && m_pDataRenderer)
            m_pDataRenderer->NotifyPlayState((lBits & 7) != 0 ? 1 : 0);
    }
    m_lModeBits.store(lBits, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetSongPlay(BOOL bOn)
{
    m_bSongPlay.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The loop

BOOL CTransport::IsLoopOn(BOOL bPending)
{
    if (m_bPastLoopEnd.load(std::memory_order_acquire) && !bPending)
        return FALSE;
    if (m_bLoopOn.load(std::memory_order_acquire) && !IsSongPlay() && GetPlayMode() != 0 && !bPending)
        return FALSE;
    if (bPending && GetPendingLoopState() == 1)
        return m_bPendingLoopOn.load(std::memory_order_acquire);
    return m_bLoopOn.load(std::memory_order_acquire);
}

LONG CTransport::GetLoopStart(BOOL bPending)
{
    if (bPending && GetPendingLoopState() == 1)
        return m_lPendingLoopStart.load(std::memory_order_acquire);
    return m_lLoopStart.load(std::memory_order_acquire);
}

LONG CTransport::GetLoopEnd(BOOL bPending)
{
    if (bPending && GetPendingLoopState() == 1)
        return m_lPendingLoopEnd.load(std::memory_order_acquire);
    return EffectiveLoopEnd();
}

static BOOL IsRecordingAnything(IMidiRecorder* pMidi, CAudioRecorder* pAudio)
{
    return (pMidi && pMidi->IsRecording()) || (pAudio && pAudio->IsRecordingAudio());
}

HRESULT CTransport::SetPendingLoopStart(LONG lTick)
{
    return SetPendingLoop(lTick, GetLoopEnd(GetPendingLoopState() == 1), IsLoopOn(TRUE));
}

HRESULT CTransport::SetPendingLoopEnd(LONG lTick)
{
    return SetPendingLoop(GetLoopStart(TRUE), lTick, IsLoopOn(TRUE));
}

HRESULT CTransport::SetPendingLoop(LONG lStart, LONG lEnd, BOOL bOn)
{
    if (IsRecordingAnything(m_pMidiRecorder, m_pAudioRecorder))
        return S_FALSE;
    m_lPendingLoopStart.store(lStart, std::memory_order_release);
    m_lPendingLoopEnd.store(lEnd, std::memory_order_release);
    m_bPendingLoopOn.store(bOn ? TRUE : FALSE, std::memory_order_release);
    m_lPendingLoopState.store(1, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::CancelPendingLoop()
{
    m_lPendingLoopState.store(0, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::CommitPendingLoop()
{
    if (IsRecordingAnything(m_pMidiRecorder, m_pAudioRecorder))
        return S_FALSE;
    const LONG lStart = m_lPendingLoopStart.load();
    const LONG lEnd = m_lPendingLoopEnd.load();
    const BOOL bOn = m_bPendingLoopOn.load();
    if (IsRewirePanelMode())
    {
        m_lLoopStart.store(lStart);
        m_lLoopEnd.store(lEnd);
        m_bLoopOn.store(bOn);
        m_lPendingLoopState.store(2);
        return SendLoopToHost();
    }
    return SetLoop(lStart, lEnd, bOn, TRUE);
}

HRESULT CTransport::ApplyLoop()
{
    m_lPendingLoopState.store(0, std::memory_order_release);
    m_bPastLoopEnd.store(FALSE, std::memory_order_release);
    if (m_pGraph)
    {
        LONGLONG llStart = 0;
        LONGLONG llEnd = 0;
        const BOOL bOn = m_bLoopOn.load(std::memory_order_acquire);
        if (bOn)
            GetLoopSamples(&llStart, &llEnd);
        m_pGraph->SetLoop(bOn, llStart, llEnd);
    }
    GetEngineUiHooks().pfnPostMainWindowMessage(kTransportChanged, 1, 0);
    return S_OK;
}

BOOL CTransport::JumpIntoLoop()
{
    if (IsRewirePanelMode())
        return TRUE;
    const LONG lTick = GetCurrentTick();
    if (IsPlaying() && m_bLoopOn.load() && (lTick < m_lLoopStart.load() || lTick >= EffectiveLoopEnd()))
    {
        if (!(m_pMidiRecorder && m_pMidiRecorder->IsRecording()))
            Locate(m_lLoopStart.load());
        return TRUE;
    }
    return FALSE;
}

HRESULT CTransport::SetLoopStart(LONG lTick, BOOL bNotify)
{
    if (IsRecordingAnything(m_pMidiRecorder, m_pAudioRecorder))
        return S_FALSE;
    LONG lStart = lTick;
    LONG lEnd = m_lLoopEnd.load();
    if (lEnd - lStart < kMinLoopLength)
    {
        lStart = std::max<LONG>(lEnd - kMinLoopLength, 0);
        lEnd = std::max<LONG>(lEnd, lStart + kMinLoopLength);
    }
    if (IsRewirePanelMode() && m_pRewireDevice)
    {
        HRESULT hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)->SendPanelMessage(lStart, lEnd, m_bLoopOn.load());
        if (FAILED(hr))
            return hr;
    }
    {
        CLocksAB locks(m_lockA, m_lockB);
        m_lLoopStart.store(lStart);
        m_lLoopEnd.store(lEnd);
        ApplyLoop();
    }
    if (bNotify && !IsCountInPending() && m_bLoopOn.load() && !JumpIntoLoop() && IsPlaying())
        return LocateAndRestart(-1, TRUE);
    return S_OK;
}

HRESULT CTransport::SetLoopEnd(LONG lTick, BOOL bNotify)
{
    if (IsRecordingAnything(m_pMidiRecorder, m_pAudioRecorder))
        return S_FALSE;
    const LONG lEnd = std::max<LONG>(lTick, m_lLoopStart.load() + kMinLoopLength);
    if (IsRewirePanelMode() && m_pRewireDevice)
    {
        HRESULT hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)->SendPanelMessage(m_lLoopStart.load(), lEnd, m_bLoopOn.load());
        if (FAILED(hr))
            return hr;
    }
    {
        CLocksAB locks(m_lockA, m_lockB);
        m_lLoopEnd.store(lEnd);
        ApplyLoop();
    }
    if (bNotify && !IsCountInPending() && m_bLoopOn.load() && !JumpIntoLoop() && IsPlaying())
        return LocateAndRestart(-1, TRUE);
    return S_OK;
}

HRESULT CTransport::SetLoop(LONG lStart, LONG lEnd, BOOL bOn, BOOL bNotify)
{
    if (IsRecordingAnything(m_pMidiRecorder, m_pAudioRecorder))
        return S_FALSE;
    if (IsRewirePanelMode() && m_pRewireDevice)
    {
        HRESULT hr = static_cast<IRewirePanelDevice*>(m_pRewireDevice)
                         ->SendPanelMessage(lStart, std::max<LONG>(lEnd, lStart + kMinLoopLength), bOn);
        if (FAILED(hr))
            return hr;
    }
    {
        CLocksAB locks(m_lockA, m_lockB);
        m_lLoopStart.store(lStart);
        m_lLoopEnd.store(lEnd);
        m_bLoopOn.store(bOn ? TRUE : FALSE);
        ApplyLoop();
    }
    if (bNotify && !JumpIntoLoop() && IsPlaying() && !IsCountInPending())
        return LocateAndRestart(-1, TRUE);
    return S_OK;
}

HRESULT CTransport::SetLoopOn(BOOL bOn, BOOL bNotify)
{
    bOn = bOn ? TRUE : FALSE;
    if (m_bLoopOn.load() == bOn && GetPendingLoopState() != 1)
        return S_OK;
    if (IsRewirePanelMode() && m_pRewireDevice)
        static_cast<IRewirePanelDevice*>(m_pRewireDevice)->SendPanelMessage(m_lLoopStart.load(), EffectiveLoopEnd(), bOn);
    {
        CLocksAB locks(m_lockA, m_lockB);
        m_bLoopOn.store(bOn);
        ApplyLoop();
    }
    if (bNotify && !IsCountInPending() && m_bLoopOn.load() && !JumpIntoLoop() && IsPlaying())
        return LocateAndRestart(-1, TRUE);
    return S_OK;
}

HRESULT CTransport::GetLoopSamples(LONGLONG* pllStart, LONGLONG* pllEnd)
{
    HRESULT hr = S_OK;
    if (pllStart)
        hr = TicksToSamples64(m_lLoopStart.load(std::memory_order_acquire), pllStart);
    if (SUCCEEDED(hr) && pllEnd)
        hr = TicksToSamples64(m_lLoopEnd.load(std::memory_order_acquire), pllEnd);
    return hr;
}

HRESULT CTransport::GetLoopSamplesChecked(LONGLONG* pllStart, LONGLONG* pllEnd)
{
    if (!pllStart || !pllEnd)
        return E_POINTER;
    if (!GetAttachedDocument())
        return E_FAIL;
    HRESULT hr = TicksToSamples64(m_lLoopStart.load(std::memory_order_acquire), pllStart);
    if (SUCCEEDED(hr))
        hr = TicksToSamples64(EffectiveLoopEnd(), pllEnd);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Count-in and metronome

HRESULT CTransport::SetCountInBeats(LONG lBeats)
{
    const LONG lStored = lBeats & 0xFF;
    m_lCountInBeats.store(lStored, std::memory_order_release);
    m_bCountInEnabled.store(lStored != 0, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetCountInEnabled(LONG lValue)
{
    if (lValue != 1 || IsRewirePanelMode())
    {
        m_bCountInEnabled.store(FALSE, std::memory_order_release);
        return S_FALSE;
    }
    m_bCountInEnabled.store(TRUE, std::memory_order_release);
    if (m_lCountInBeats.load() == 0)
        m_lCountInBeats.store(4, std::memory_order_release);
    return S_OK;
}

BOOL CTransport::CountInApplies()
{
    return IsCountInEnabled() && !IsRewirePanelMode();
}

BOOL CTransport::ShouldCountIn()
{
    return CountInApplies() && m_pMidiRecorder && m_pMidiRecorder->IsRecording() && GetMetronomeMode() != 0 &&
           GetCountInBeats() != 0;
}

HRESULT CTransport::SetMetronomeMode(LONG lMode)
{
    m_lMetronomeMode.store(lMode, std::memory_order_release);
    // The document's metronome clicks or keeps still (its result is the player's).
    CMainBus* pBus = CMainBus::Of(GetAttachedDocument());
    if (pBus != nullptr && pBus->GetMetronome() != nullptr)
        pBus->GetMetronome()->SetClickMode(lMode);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Before bring-up: the graph made for the engine-free programs and tests

HRESULT CTransport::StopGraphWithoutEngine()
{
    CLocksAB locks(m_lockA, m_lockB);
    return m_pGraph->Stop();
}

HRESULT CTransport::LocateGraphWithoutEngine(LONG lTick)
{
    CLocksAB locks(m_lockA, m_lockB);
    if (lTick != -1)
        SetCurrentTick(lTick);
    return RestartGraphWithoutEngine();
}

HRESULT CTransport::RestartGraphWithoutEngine()
{
    IGraphBuilder* pBuilder = m_pGraph->GetGraphBuilder();
    IMediaControl* pControl = nullptr;
    HRESULT hr = pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    if (FAILED(hr))
        return hr;
    OAFilterState state = State_Stopped;
    pControl->GetState(0, &state);
    if (state == State_Running)
    {
        pControl->Release();
        return S_OK;
    }
    IReferenceClock* pClock = nullptr;
    IMediaFilter* pMediaFilter = nullptr;
    if (SUCCEEDED(pBuilder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter))))
    {
        pMediaFilter->GetSyncSource(&pClock);
        pMediaFilter->Release();
    }
    hr = pClock != nullptr ? pControl->Run() : pControl->Pause();
    if (pClock != nullptr)
        pClock->Release();
    pControl->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTransport::FlushGraphWithoutEngine(BOOL bTakeHeldSample)
{
    if (!bTakeHeldSample)
        return S_FALSE;
    CMainBus* pBus = CMainBus::Of(GetAttachedDocument());
    if (pBus && pBus->GetBufRenderer())
        pBus->GetBufRenderer()->TakeSample();
    return S_OK;
}
