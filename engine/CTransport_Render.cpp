// CTransport: the render pass of one device buffer.
#include "CTransport.h"

#include "CAudioRecorder.h"
#include "CAudioRenderer.h"
#include "CDataRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CNivoBufferFactory.h"
#include "CTimeKeeper.h"
#include "EngineServices.h"
#include "EngineUiHooks.h"
#include "RenderCheck.h"
#include "RenderThrottleWake.h"
#include "SoundActivity.h"
#include "WindowSplit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    constexpr LONGLONG kLargest = std::numeric_limits<LONGLONG>::max();
    // Render windows counted by the throttle; program-wide, one device renders at a time.
    std::atomic<LONG> g_lThrottleCount{0};

    // Whether the transport's state lets nothing sound: stopped without a count-in, rendering
    // neither offline nor for a ReWire host.
    BOOL StateIsIdle(CTransport& transport, CMidiDoc* pDocument)
    {
        return pDocument && !transport.IsPlaying() && !transport.IsCountInPending() && !transport.IsOfflineMode() &&
               !transport.IsOfflinePriming() && !transport.IsRewirePanelMode();
    }

    // Whether some source of the graph takes the card's input (a track's live input, a track
    // recording audio). The sources are looked at only while some track asks for the input.
    BOOL SomeSourceTakesInput(CMidiDoc* pDocument)
    {
        if (GetInputTakers() <= 0)
            return FALSE;
        CDxSource* pLone = pDocument->GetLoneSource();
        if (pLone && pLone->IsConnected() && pLone->GetCopyMode() != 0)
            return TRUE;
        for (CDxSource* pSource : pDocument->GetSourcePool())
        {
            if (pSource && pSource->IsConnected() && pSource->GetCopyMode() != 0)
                return TRUE;
        }
        return FALSE;
    }

    // Whether the transport's state lets nothing sound (StateIsIdle) and no source taking the
    // card's input hears more than silence from it. What only the sound shows (events handed to
    // instruments, tails) is the quiet gate's.
    BOOL NothingCanSound(CTransport& transport, CMidiDoc* pDocument, CAudioRenderer* pRenderer)
    {
        if (!StateIsIdle(transport, pDocument))
            return FALSE;
        return pRenderer->GetCapturePeak() < CQuietGate::kQuietPeak || !SomeSourceTakesInput(pDocument);
    }
}

void CTransport::Silence(BYTE* pOutput, LONG lBytes)
{
    if (lBytes > 0)
        std::memset(pOutput, 0, static_cast<size_t>(lBytes));
    m_lSilentBuffers.fetch_add(1, std::memory_order_acq_rel);
}

HRESULT CTransport::Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG* plFramesWritten)
{
    CRenderScope render;
    // Event payloads are taken from the pools reserved at bring-up; this thread never grows one.
    CNivoBufferFactory::AllowGrowthOnThisThread(FALSE);
    if (plFramesWritten)
        *plFramesWritten = 0;
    // No output buffer: nothing to render into.
    if (!pOutput)
        return E_POINTER;
    lBytes = std::max<LONG>(lBytes, 0);
    // A reset is pending: silence.
    if (!IsReady())
    {
        Silence(pOutput, lBytes);
        return S_OK;
    }
    // The locks by trying, in order; any busy one, a missing document or a halted engine:
    // silence. A thread waiting for one of them goes first (an export holds them throughout and
    // renders on).
    if ((!IsOfflineMode() && GetRenderSharedLockWaiters() > 0) || !m_lockA.TryLock())
    {
        Silence(pOutput, lBytes);
        return S_OK;
    }
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument || !m_pAudioRenderer || !m_pTimeKeeper)
    {
        m_lockA.Unlock();
        Silence(pOutput, lBytes);
        return S_OK;
    }
    CCritSecPtr& graph = pDocument->GetGraphLock();
    if (!graph.TryLock())
    {
        m_lockA.Unlock();
        Silence(pOutput, lBytes);
        return S_OK;
    }
    if (IsHalted() || !m_lockB.TryLock())
    {
        graph.Unlock();
        m_lockA.Unlock();
        Silence(pOutput, lBytes);
        return S_OK;
    }
    auto leaveLocks = [&]() {
        m_lockB.Unlock();
        graph.Unlock();
        m_lockA.Unlock();
    };

    // The silent gap, if any, is over.
    if (m_lSilentBuffers.load(std::memory_order_relaxed) > 0)
        m_lSilentBuffers.store(0, std::memory_order_release);

    // The buffer's start, its capture and the recorder's share of it.
    HRESULT hr = m_pTimeKeeper->OnBufferStart();
    if (FAILED(hr))
    {
        leaveLocks();
        return hr;
    }
    const LONG lGraphFrames = GetBufferFrames();
    const LONG lBufferFrames = lFrames > 0 ? lFrames : lGraphFrames;
    const BOOL bDirect = IsRewirePanelMode() && !IsOfflineMode();
    const LONG lFrameBytes = bDirect ? m_pAudioRenderer->GetChannelPairs() * 8 : m_pAudioRenderer->GetFrameBytes();
    // What the output holds: nothing is ever written past its bytes.
    const LONG lCapacity = lFrameBytes > 0 ? lBytes / lFrameBytes : 0;
    // The capture is read by the sources that take the card's input and, while playing, by the
    // recorder: stopped with none of them, it is not converted (the graph's sources see silence).
    const BOOL bIdle = StateIsIdle(*this, pDocument);
    const BOOL bTakesInput = bIdle && SomeSourceTakesInput(pDocument);
    const BOOL bCaptureHeard = pCapture && (!bIdle || bTakesInput);
    m_pAudioRenderer->ConvertCapture(bCaptureHeard ? pCapture : nullptr, lBufferFrames);
    if (m_pAudioRecorder)
        m_pAudioRecorder->WriteCapture();

    // Under the renderer's lock: a waiting block, else the windows.
    CCritSecPtr& rendererLock = m_pAudioRenderer->GetLock();
    const BOOL bRendererLock = rendererLock.TryLock();
    if (bRendererLock && m_pAudioRenderer->HasConnectedSource() && lCapacity > 0 && lBufferFrames > 0)
    {
        LONG lTaken = 0;
        LONG lWritten = 0;
        // While the graph may be left out, no block waits at the main bus: the windows decide.
        const BOOL bNothingCanSound =
            bIdle && (m_pAudioRenderer->GetCapturePeak() < CQuietGate::kQuietPeak || !bTakesInput);
        const BOOL bQuiet = m_pAudioRenderer->GetQuietGate().MaySkip(bNothingCanSound, GetSampleRate());
        // Quiet, and nothing asked for more since the gate last looked: no track, bus or chain
        // has anything to do in this pass (the arrangement's events play only while playing).
        if (bQuiet && !IsSongPlay())
            hr = RenderIdle(pOutput, lFrames, lCapacity, plFramesWritten);
        else
        {
            hr = bQuiet ? S_FALSE
                        : m_pAudioRenderer->PullGraph(pOutput, std::min(lBufferFrames, lCapacity), &lTaken, &lWritten, bDirect);
            if (hr == S_OK)
            {
                m_pTimeKeeper->AdvancePosition(lTaken);
                if (plFramesWritten)
                    *plFramesWritten = lWritten;
            }
            else
                hr = RenderWindow(pOutput, pCapture, lFrames, lCapacity, plFramesWritten);
        }
        if (FAILED(hr))
        {
            rendererLock.Unlock();
            leaveLocks();
            return hr;
        }
    }
    else
    {
        std::memset(pOutput, 0, static_cast<size_t>(lBytes));
        m_lSilentBuffers.fetch_add(1, std::memory_order_acq_rel);
    }
    // The renderer's lock is let go and the time keeper closes the buffer.
    if (bRendererLock)
        rendererLock.Unlock();
    hr = m_pTimeKeeper->OnBufferEnd();
    if (FAILED(hr))
    {
        leaveLocks();
        return hr;
    }
    // A rebuild was asked for: the worker runs an update.
    BOOL bWake = FALSE;
    if (TakeRebuildFlag())
    {
        m_bWorkerUpdateDue.store(TRUE, std::memory_order_release);
        bWake = TRUE;
    }
    // A tempo handed over from the UI thread. A change that cannot be made now is handed
    // back (a newer value wins) and tried at the next buffer.
    LONG lTempo = 0;
    if (PostTempoChange(&lTempo) == S_OK)
    {
        hr = pDocument->SetLiveTempo(GetRenderTick(), lTempo);
        if (hr == E_PENDING || hr == E_OUTOFMEMORY)
        {
            LONG lNone = 0;
            m_lPendingTempo.compare_exchange_strong(lNone, lTempo, std::memory_order_acq_rel);
        }
        else if (SUCCEEDED(hr))
            ApplyTempoChange();
    }
    // What the live changes leave for the worker (none of it may run here): the disk reader's
    // new plan and the window's messages; more room for the live map.
    if (m_bTempoChangeDue.load(std::memory_order_acquire) || pDocument->IsLiveTempoHintDue() ||
        pDocument->IsLiveTempoRoomDue())
        bWake = TRUE;
    // The worker is woken once the pass has let go of its locks, which the update takes.
    leaveLocks();
    if (bWake && m_hWakeEvent)
        SetEvent(m_hWakeEvent);
    return S_OK;
}

HRESULT CTransport::RenderWindow(BYTE* pOutput, BYTE* pCapture, LONG lFrames, LONG lCapacity, LONG* plFramesWritten)
{
    UNREFERENCED_PARAMETER(pCapture);
    CMidiDoc* pDocument = GetAttachedDocument();
    // The loop in samples, or the whole range.
    const BOOL bLoopOn = IsLoopOn(FALSE);
    const LONG lLoopStartTick = m_lLoopStart.load(std::memory_order_acquire);
    const LONG lLoopEndTick = EffectiveLoopEnd();
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = kLargest;
    HRESULT hr = S_OK;
    if (bLoopOn)
    {
        hr = TicksToSamples64(lLoopStartTick, &llLoopStart);
        if (SUCCEEDED(hr))
            hr = TicksToSamples64(lLoopEndTick, &llLoopEnd);
        if (FAILED(hr))
            return hr;
    }
    // The count-in's end.
    LONGLONG llCountInEnd = kLargest;
    if (IsCountInPending())
    {
        hr = GetCountInEndSample(&llCountInEnd);
        if (FAILED(hr))
            return hr;
    }
    // The frames, the period and the main bus output.
    const LONG lGraphFrames = GetBufferFrames();
    if (lFrames <= 0)
        lFrames = lGraphFrames;
    lFrames = std::min(lFrames, lCapacity);
    const LONG lRate = GetSampleRate();
    if (lRate > 0)
        m_pTimeKeeper->SetPeriod(static_cast<float>(lFrames) * 1000.0f / static_cast<float>(lRate));
    m_pAudioRenderer->PrepareOutput(lFrames, FALSE);

    const BOOL bDirect = IsRewirePanelMode() && !IsOfflineMode();
    const LONG lFrameBytes = bDirect ? m_pAudioRenderer->GetChannelPairs() * 8 : m_pAudioRenderer->GetFrameBytes();
    const BOOL bOffline = IsOfflineMode();
    // The graph is left out of a window while nothing can sound (the quiet gate).
    CQuietGate& gate = m_pAudioRenderer->GetQuietGate();
    const BOOL bNothingCanSound = NothingCanSound(*this, pDocument, m_pAudioRenderer);
    BOOL bGraphRan = FALSE;
    LONG lRemaining = lFrames;
    LONG lWrittenTotal = 0;
    // The windows: at most 99 in one buffer.
    m_bThrottleWoken = FALSE;
    LONG lSplits = 0;
    while (lRemaining > 0)
    {
        if (++lSplits > kMaxWindowsPerBuffer)
        {
            // The 100th window: the buffer is abandoned and the engine halts.
            m_bResetPending.store(TRUE, std::memory_order_release);
            m_bHalted.store(TRUE, std::memory_order_release);
            break;
        }
        ThrottleRender();
        LONGLONG llPosition = m_pAudioRenderer->GetRenderedSamples();
        BOOL bRelocate = m_bTempoRelocate.load(std::memory_order_acquire);
        // The window's length and what happens at its edges (at most one graph buffer).
        WindowSplitInput split;
        split.llPosition = llPosition;
        split.lRemaining = lRemaining;
        split.lGraphFrames = lGraphFrames;
        split.bPlaying = IsPlaying();
        split.bCountIn = IsCountInPending();
        split.llCountInEnd = llCountInEnd;
        split.llLoopStart = llLoopStart;
        split.llLoopEnd = llLoopEnd;
        const WindowSplit window = SplitWindow(split);
        const LONG lChunk = window.lFrames;
        const BOOL bPlaying = split.bPlaying;
        const BOOL bFromLoop = window.bFromLoop;
        const BOOL bLoopEndHit = window.bLoopEndHit;
        BOOL bLocated = FALSE;
        if (window.bCountInEnds)
        {
            // The count-in ends: events start at the current tick.
            const LONG lTick = GetCurrentTick();
            m_lRenderTick.store(lTick, std::memory_order_release);
            TicksToSamples64(lTick, &llPosition);
            bLocated = TRUE;
            m_bCountInPending.store(FALSE, std::memory_order_release);
            m_pDataRenderer->OnStop(lTick);
            m_pDataRenderer->OnStart(lTick);
            bRelocate = TRUE;
        }
        else if (bFromLoop)
        {
            llPosition = llLoopStart;
            m_lRenderTick.store(lLoopStartTick, std::memory_order_release);
            bLocated = TRUE;
            if (bRelocate)
            {
                m_pDataRenderer->OnStop(lLoopStartTick);
                m_pDataRenderer->OnStart(lLoopStartTick);
                m_bTempoRelocate.store(FALSE, std::memory_order_release);
            }
        }
        // The chains learn the chunk's size.
        m_pAudioRenderer->SetChainBufferFrames(lChunk, lGraphFrames);
        // The window in ticks.
        const LONG lStart = GetRenderTick();
        LONG lEnd = WindowEndTick(llPosition + lChunk);
        if (bLoopOn && (bPlaying || bOffline) && lEnd >= lLoopEndTick)
            lEnd = lLoopEndTick;
        m_lRenderTick.store(lEnd, std::memory_order_release);
        // A jump: the instances drop their play cursors; a loop wrap is told to the recorder.
        if (bLocated)
        {
            pDocument->InvalidateInstancesOfPatternLocked(-1);
            if (!bRelocate && m_pMidiRecorder)
                m_pMidiRecorder->OnLoopWrap(lLoopStartTick, lLoopEndTick);
        }
        // Live MIDI input.
        if (!bOffline)
            m_pDataRenderer->ProcessInput(lStart);
        // The events of the window.
        if (!bPlaying && !bOffline)
        {
            NoteContainerFailures(m_pDataRenderer->RenderEvents(lStart, lEnd));
        }
        else if (!IsCountInPending())
        {
            if (IsRewirePanelMode() && lEnd < lStart)
                lEnd = lStart;
            if (m_pMidiRecorder)
            {
                hr = m_pMidiRecorder->OnRenderWindowArrangement(lStart);
                if (FAILED(hr))
                    return hr;
            }
            // A container whose window failed was confined to itself: every other track and
            // bus rendered, and the sources play the window on time whatever it answered.
            NoteContainerFailures(m_pDataRenderer->RenderEvents(lStart, lEnd));
            m_lCurrentTick.store(GetRenderTick(), std::memory_order_release);
            if (bLoopEndHit)
                NoteContainerFailures(m_pDataRenderer->OnLoop(lLoopStartTick, lLoopEndTick));
            if (m_pMidiRecorder)
            {
                hr = m_pMidiRecorder->OnRenderWindowPattern(lEnd);
                if (FAILED(hr))
                    return hr;
            }
        }
        // A jump moves the read position, the renderer's count and the time keeper.
        if (bLocated)
        {
            if (m_pDiskReader)
                m_pDiskReader->SetRange(llPosition);
            m_pAudioRenderer->SetRenderedSamples(llPosition);
            if (bRelocate)
                bFromLoop ? m_pTimeKeeper->SetPosition(llPosition) : m_pTimeKeeper->ShiftPosition(llPosition);
        }
        // The chunk through the graph into the output, after the frames written so far; silence
        // instead while nothing can sound (checked after the window's events and live input, so
        // a note played now runs the graph in this window).
        LONG lTaken = 0;
        LONG lWritten = 0;
        BYTE* pWindowOutput = pOutput + static_cast<size_t>(lWrittenTotal) * lFrameBytes;
        if (gate.MaySkip(bNothingCanSound, lRate))
        {
            hr = m_pAudioRenderer->SkipSources(pWindowOutput, lChunk, &lTaken, &lWritten, lCapacity - lWrittenTotal, bDirect);
            gate.NoteSkipped();
        }
        else
        {
            // What the tracks convert alike in this window is converted once
            // (GetCurrentRenderWindow).
            ++m_llWindow;
            m_windowThread.store(std::this_thread::get_id(), std::memory_order_release);
            hr = m_pAudioRenderer->RenderSources(pWindowOutput, lChunk, &lTaken, &lWritten, lCapacity - lWrittenTotal, bDirect);
            m_windowThread.store(std::thread::id(), std::memory_order_release);
            bGraphRan = TRUE;
            if (SUCCEEDED(hr))
                gate.NoteRendered(lChunk, m_pAudioRenderer->GetLastPeak());
        }
        if (FAILED(hr))
            break;
        // The frames written so far, as the caller sees them.
        lWrittenTotal += lWritten;
        if (plFramesWritten)
            *plFramesWritten = lWrittenTotal;
        // The disk reader's plan and the time keeper.
        if (!IsCountInPending() && m_pDiskReader)
            m_pDiskReader->OnRenderWindow(lChunk);
        m_pTimeKeeper->AddSamples(lChunk);
        m_pTimeKeeper->AdvancePosition(lTaken);
        // A window in which the graph delivered nothing leaves the frames as they were.
        lRemaining -= lTaken;
        if (lWrittenTotal >= lCapacity)
            break;
    }
    // The main bus output is flushed (after the graph ran).
    if (bGraphRan)
        m_pAudioRenderer->FlushOutput();
    return S_OK;
}

LONG CTransport::WindowEndTick(LONGLONG llEnd)
{
    LONG lEnd = 0;
    SamplesToTicks64(llEnd, &lEnd);
    return lEnd >= std::numeric_limits<LONG>::max() - 2 ? std::numeric_limits<LONG>::max() : lEnd + 2;
}

HRESULT CTransport::RenderIdle(BYTE* pOutput, LONG lFrames, LONG lCapacity, LONG* plFramesWritten)
{
    const LONG lGraphFrames = GetBufferFrames();
    if (lFrames <= 0)
        lFrames = lGraphFrames;
    lFrames = std::min(lFrames, lCapacity);
    if (lFrames <= 0)
        return S_OK;
    const LONG lRate = GetSampleRate();
    if (lRate > 0)
        m_pTimeKeeper->SetPeriod(static_cast<float>(lFrames) * 1000.0f / static_cast<float>(lRate));
    m_bThrottleWoken = FALSE;
    ThrottleRender();
    // The whole buffer as one silent window; the gate counts the windows the graph would have run.
    LONG lTaken = 0;
    LONG lWritten = 0;
    HRESULT hr = m_pAudioRenderer->SkipSources(pOutput, lFrames, &lTaken, &lWritten, lCapacity, FALSE);
    if (FAILED(hr))
        return hr;
    m_pAudioRenderer->GetQuietGate().NoteSkipped(lGraphFrames > 0 ? (lFrames + lGraphFrames - 1) / lGraphFrames : 1);
    // The render tick moves on with the position, as the windows move it: the next pass that
    // visits the tracks starts where this one ended.
    m_lRenderTick.store(WindowEndTick(m_pAudioRenderer->GetRenderedSamples()), std::memory_order_release);
    if (plFramesWritten)
        *plFramesWritten = lWritten;
    if (m_pDiskReader)
        m_pDiskReader->OnRenderWindow(lFrames);
    m_pTimeKeeper->AddSamples(lFrames);
    m_pTimeKeeper->AdvancePosition(lTaken);
    return S_OK;
}

void CTransport::NoteContainerFailures(HRESULT hr)
{
    const LONG lFailures = m_pDataRenderer ? m_pDataRenderer->TakeFailureCount() : 0;
    if (lFailures <= 0 || !IsPlaying())
        return;
    m_lPlayFailures.fetch_add(lFailures, std::memory_order_acq_rel);
    HRESULT hrNone = S_OK;
    m_hrPlayFailure.compare_exchange_strong(hrNone, FAILED(hr) ? hr : E_FAIL, std::memory_order_acq_rel);
}

BOOL CTransport::ThrottleWait(DWORD dwMs)
{
    // A thread waiting for a lock this pass holds woke the throttle earlier in this buffer, or
    // waits now: no further waits until the locks are left.
    if (m_bThrottleWoken || GetRenderSharedLockWaiters() > 0)
        return FALSE;
    m_lThrottleSleeps.fetch_add(1, std::memory_order_relaxed);
    if (!m_hThrottleEvent)
    {
        Sleep(dwMs);
        return TRUE;
    }
    if (WaitForSingleObject(m_hThrottleEvent, dwMs) == WAIT_OBJECT_0)
        m_bThrottleWoken = TRUE;
    return TRUE;
}

void CTransport::ThrottleRender()
{
    if (!m_pTimeKeeper)
        return;
    const float fLoad = m_pTimeKeeper->GetLoad();
    const float fThrottle = m_pTimeKeeper->GetSecondLoad();
    const LONG lBufferMs = m_lBufferMsec.load(std::memory_order_acquire);
    if (fLoad - fThrottle > 0.97f && !IsRewirePanelMode() && lBufferMs > 0)
    {
        if (lBufferMs > 10)
        {
            const DWORD dwSleep = std::max<DWORD>(static_cast<DWORD>(lBufferMs / 10), 1);
            const BOOL bWaited = ThrottleWait(dwSleep);
            m_pTimeKeeper->SmoothLoad(bWaited ? static_cast<float>(dwSleep) / static_cast<float>(lBufferMs) : 0.0f);
        }
        else
        {
            const LONG lCount = g_lThrottleCount.fetch_add(1, std::memory_order_acq_rel) + 1;
            const LONG lEvery = std::max<LONG>(30 / lBufferMs, 1);
            const BOOL bWaited = lCount % lEvery == 0 && ThrottleWait(1);
            m_pTimeKeeper->SmoothLoad(bWaited ? 1.0f / static_cast<float>(lBufferMs) : 0.0f);
        }
    }
    else
    {
        m_pTimeKeeper->SmoothLoad(0.0f);
    }
}

HRESULT CTransport::GetCountInEndSample(LONGLONG* pllSample)
{
    if (!pllSample)
        return E_POINTER;
    *pllSample = 0;
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    const CMeterKeySigMap& meters = pDocument->GetMeterKeySigMap();
    int nBeatValue = 2;
    const int nIndex = meters.IndexAtTime(0);
    if (nIndex >= 0 && nIndex < static_cast<int>(meters.size()))
        nBeatValue = meters[static_cast<size_t>(nIndex)].m_nBeatValue;
    const LONGLONG llBeatTicks = 3840 >> std::clamp(nBeatValue, 0, 5);
    const LONGLONG llEnd = GetCurrentTick() + static_cast<LONGLONG>(GetCountInBeats()) * llBeatTicks;
    if (llEnd > std::numeric_limits<LONG>::max())
        return E_FAIL;
    return TicksToSamples64(static_cast<LONG>(llEnd), pllSample);
}

HRESULT CTransport::SetPendingTempoChange(LONG lTempo)
{
    m_lPendingTempo.exchange(lTempo, std::memory_order_acq_rel);
    return S_OK;
}

HRESULT CTransport::PostTempoChange(LONG* plTempo)
{
    const LONG lTempo = m_lPendingTempo.exchange(0, std::memory_order_acq_rel);
    if (lTempo == 0 || !plTempo)
        return S_FALSE;
    *plTempo = lTempo;
    return S_OK;
}

HRESULT CTransport::ApplyTempoChange()
{
    if (!IsPlaying())
        return S_OK;
    m_bTempoRelocate.store(TRUE, std::memory_order_release);
    m_bTempoChangeDue.store(TRUE, std::memory_order_release);
    return S_OK;
}

void CTransport::RunTempoChores()
{
    if (m_bTempoChangeDue.exchange(FALSE, std::memory_order_acq_rel))
    {
        // Only while playing: the shut-down (stopped) frees the driver before it stops the worker.
        if (IsPlaying() && m_pDiskReader)
            m_pDiskReader->OnTempoChange();
        GetEngineUiHooks().pfnPostMainWindowMessage(32775, 4096, 0);
    }
    // The document stays attached while the worker's turn is held; a busy turn or lock leaves
    // the chores to the next wake (the flags stay set, and the next pass wakes the worker again).
    std::unique_lock<std::mutex> turn(m_documentTurn, std::try_to_lock);
    CMidiDoc* pDocument = turn.owns_lock() ? GetAttachedDocument() : nullptr;
    if (!pDocument)
        return;
    // Growing the room also grows the recorded changes, which the transport's controls change
    // under lock A: only then is lock A taken (and a pass may be silent meanwhile).
    if (pDocument->IsLiveTempoRoomDue() && m_lockA.TryLock())
    {
        pDocument->GrowLiveTempoRoom();
        m_lockA.Unlock();
    }
    pDocument->PostLiveTempoHint();
}
