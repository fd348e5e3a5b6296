/*
 * Records MIDI messages and parameter edits into patterns on a thread of its own. Producers queue
 * posts in two rings and wake the thread; Drain handles each post under m_lock, and events collect
 * in a take per target. Commit merges the takes into the document's patterns inside the one open
 * command, at each loop pass and at the stop. StartRecording opens the command and targets;
 * StopRecording or AbortRecording ends them. Flush waits for the thread, which needs m_lock, so it
 * must be called without that lock.
 */
#include "CRecorder.h"

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRecBuffer.h"
#include "CTrack.h"
#include "CUndoMultiStep.h"
#include "CommitMultiStep.h"
#include "CoreShellHooks.h"
#include "IAudioTransport.h"
#include "IMidiInputSource.h"
#include "INivoTempoMap.h"
#include "PatternInstanceHooks.h"
#include "ResStrings.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    constexpr int kRecordHint = 0x2D;
    constexpr int kSubmitMessage = 0x8007;
    constexpr UINT kRefreshMessage = 0x8003;
    constexpr UINT kRecordingEndedMessage = 0x8005;

    IMidiRecorder* MakeRecorder()
    {
        return new (std::nothrow) CRecorder();
    }

    // The hooks are plain functions without a context argument, so this is how they find the
    // recorder; while it is null they record nothing and answer FALSE.
    std::atomic<CRecorder*> g_pLive{nullptr};

    void BeginParamRecordHook(DWORD dwHandle, short nContainerId)
    {
        if (CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire))
            pRecorder->BeginParamRecord(dwHandle, nContainerId);
    }

    void EndParamRecordHook(DWORD dwHandle, short nContainerId)
    {
        if (CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire))
            pRecorder->EndParamRecord(dwHandle, nContainerId);
    }

    void RecordParamValueHook(DWORD dwHandle, short nContainerId, double dValue)
    {
        if (CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire))
            pRecorder->RecordParamValue(dwHandle, nContainerId, static_cast<float>(dValue));
    }

    // [audio] never blocks.
    BOOL IsRecordingIntoPatternHook(short nPatternId)
    {
        CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire);
        return pRecorder && pRecorder->IsReplacing(nPatternId);
    }

    // [audio] never blocks.
    BOOL IsRecordingParamHook(DWORD dwInstanceId, LONG lParam)
    {
        CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire);
        return pRecorder && pRecorder->IsParamRecording(static_cast<DWORD>(lParam), static_cast<LONG>(dwInstanceId));
    }

    // [audio] never blocks.
    BOOL IsAutomationRecordingHook(DWORD dwParam, short nContainerId)
    {
        CRecorder* pRecorder = g_pLive.load(std::memory_order_acquire);
        return pRecorder && pRecorder->IsAutomationRecording(dwParam, nContainerId);
    }

    void PostMainWindow(UINT uMessage)
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(uMessage, 0, 0);
    }
}

void CRecorder::InstallRecorderCreator(BOOL bOn)
{
    SetMidiRecorderCreator(bOn ? &MakeRecorder : nullptr);
    // Starts from the hooks now installed and replaces just the recording ones, so entries that
    // others set survive.
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnBeginParamRecord = bOn ? BeginParamRecordHook : nullptr;
    hooks.pfnEndParamRecord = bOn ? EndParamRecordHook : nullptr;
    hooks.pfnRecordParamValue = bOn ? RecordParamValueHook : nullptr;
    hooks.pfnIsRecordingIntoPattern = bOn ? IsRecordingIntoPatternHook : nullptr;
    hooks.pfnIsAutomationRecording = bOn ? IsAutomationRecordingHook : nullptr;
    hooks.pfnIsRecordingParam = bOn ? IsRecordingParamHook : nullptr;
    SetPatternInstanceHooks(&hooks);
}

CRecorder::CRecorder()
{
    // The newest recorder is the one the parameter sets reach (the engine makes one).
    g_pLive.store(this, std::memory_order_release);
    m_lock.Create();
    m_midiPosts.Init(kQueueRecords);
    m_renderPosts.Init(kQueueRecords);
    ResetNoteTable();
    try
    {
        m_thread = std::thread([this] { ThreadMain(); });
    }
    catch (...)
    {
        // Without its thread the recorder records nothing: every post is dropped.
    }
}

CRecorder::~CRecorder()
{
    CRecorder* pThis = this;
    // Cleared only if it still points here: a newer recorder may have taken its place, and that
    // one must stay reachable.
    g_pLive.compare_exchange_strong(pThis, nullptr, std::memory_order_acq_rel);
    // The flag is set before the counter moves, so a thread woken by the new count sees the stop
    // and leaves its loop.
    m_bStop.store(true, std::memory_order_release);
    m_uWake.fetch_add(1, std::memory_order_release);
    m_uWake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    {
        CCritSecLock lock(m_lock.GetSection());
        ClearTargets();
        if (m_pCommand)
            m_pCommand->CancelAndDelete();
        m_pCommand = nullptr;
        m_pDocument = nullptr;
    }
    m_lock.Destroy();
}

IAudioTransport* CRecorder::Transport() const
{
    return GetAudioTransport();
}

// ---------------------------------------------------------------------------------------------
// The hand-over to the recorder's thread

bool CRecorder::PostRecord(CMidiRing<Post>& ring, const Post& post)
{
    // Does not wait for room: a full ring, or a recorder without its thread, costs the post. A
    // dropped post takes no sequence number, otherwise Flush would wait for one that is never
    // handled.
    if (!m_thread.joinable() || !ring.IsReady() || ring.Free() == 0)
    {
        m_lDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Post& slot = ring.Next(0);
    slot = post;
    // Written before Publish makes the slot visible, because Drain compares the numbers of both
    // rings to pick the older post.
    slot.ullSeq = m_ullNextSeq.fetch_add(1, std::memory_order_acq_rel);
    ring.Publish(1);
    // Moved after Publish. ThreadMain reads this count before it drains, so a post that misses one
    // round still changes the count and ends the wait at once.
    m_uWake.fetch_add(1, std::memory_order_release);
    m_uWake.notify_one();
    return true;
}

void CRecorder::PostFromInput(const Post& post)
{
    // The virtual port's thread and the parameter edits post too: the producers take turns
    // (each holds the ring for a copy).
    while (m_midiProducer.test_and_set(std::memory_order_acquire))
    {
    }
    PostRecord(m_midiPosts, post);
    m_midiProducer.clear(std::memory_order_release);
}

int CRecorder::OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort)
{
    if (!IsRecording())
        return 0;
    // The tick is fixed here, on arrival, so the time a post spends in the queue does not shift
    // the event.
    PostFromInput(Post{kMessage, dwMessage, ArrivalTick(dwTime, nPort), 0, nPort, 0});
    return 0;
}

// Gives the transport's current tick, except for stamped messages on the source's last port in
// ReWire panel mode, whose dwTime is converted; with 4 ports that is port 3. A dwTime of
// DWORD(-1), or a site without a tempo map, falls back to the current tick. Without a transport
// the result is 0.
LONG CRecorder::ArrivalTick(DWORD dwTime, int nPort)
{
    IAudioTransport* pTransport = Transport();
    if (!pTransport)
        return 0;
    // In ReWire panel mode the host's virtual port (the source's last) stamps its messages in
    // the host's milliseconds, which the MIDI-effect host site turns into ticks through the
    // live tempo map.
    IMidiInputSource* pSource = pTransport->GetMidiInput();
    IUnknown* pSite = pTransport->GetNivoHostSite();
    if (dwTime != DWORD(-1) && GetAppConfig()->IsReWirePanelMode() && pSource && pSource->GetPortCount() > 0 &&
        nPort == pSource->GetPortCount() - 1 && pSite)
    {
        INivoTempoMap* pTempo = nullptr;
        if (SUCCEEDED(pSite->QueryInterface(IID_INivoTempoMap, reinterpret_cast<void**>(&pTempo))) && pTempo)
        {
            const LONG lTick = pTempo->MsToTicks(static_cast<LONG>(dwTime));
            pTempo->Release();
            return lTick;
        }
    }
    return pTransport->GetCurrentTick();
}

// Lets HandlePass notice that a looping pattern has passed its end. The post skips the turn-taking
// of PostFromInput, so the render ring relies on one producer at a time, OnLoopWrap included.
HRESULT CRecorder::OnRenderWindowPattern(LONG lWindowEnd)
{
    if (IsRecording() && GetMode() == kPattern)
        PostRecord(m_renderPosts, Post{kWindow, 0, lWindowEnd, 0, 0, 0});
    return S_OK;
}

HRESULT CRecorder::OnLoopWrap(LONG lLoopStart, LONG lLoopEnd)
{
    if (IsRecording() && GetMode() == kArrangement)
        PostRecord(m_renderPosts, Post{kWrap, 0, lLoopStart, lLoopEnd, 0, 0});
    return S_OK;
}

void CRecorder::ThreadMain()
{
    for (;;)
    {
        // Read before draining. If a post arrives after Drain found both rings empty, the count no
        // longer equals uSeen and the wait returns immediately, so no wake is lost.
        const unsigned uSeen = m_uWake.load(std::memory_order_acquire);
        Drain();
        if (m_bStop.load(std::memory_order_acquire))
            break;
        m_uWake.wait(uSeen, std::memory_order_acquire);
    }
}

void CRecorder::Drain()
{
    for (;;)
    {
        const bool bMidi = m_midiPosts.Available() > 0;
        const bool bRender = m_renderPosts.Available() > 0;
        if (!bMidi && !bRender)
            break;
        CMidiRing<Post>* pRing = &m_midiPosts;
        // Takes the older head when both rings have one: with input post 7 and render post 5 in
        // front, the render post goes first. Otherwise a pass could be merged before a note queued
        // ahead of its end.
        if (!bMidi || (bRender && m_renderPosts.At(0).ullSeq < m_midiPosts.At(0).ullSeq))
            pRing = &m_renderPosts;
        // Copied out so that the slot goes back to the producers before the handling, which may
        // have to wait for the lock.
        const Post post = pRing->At(0);
        pRing->Release(1);
        {
            CCritSecLock lock(m_lock.GetSection());
            if (IsRecording())
            {
                if (post.lKind == kMessage)
                    HandleMessage(post.dwMessage, post.lTick, post.nPort);
                else if (post.lKind == kParam)
                    HandleParam(post);
                else
                    HandlePass(post);
            }
        }
        // Counts ignored posts too; Flush compares this with the numbers given out and would hang
        // on a post left out.
        m_ullHandled.fetch_add(1, std::memory_order_acq_rel);
        m_ullHandled.notify_all();
    }
}

// Waits until as many posts have been handled as were numbered at the call: with 12 numbers given
// out and 9 handled, it sleeps until the count reaches 12. On the recorder's own thread it returns
// at once, since that thread would be waiting for itself.
void CRecorder::Flush()
{
    const ULONGLONG ullTarget = m_ullNextSeq.load(std::memory_order_acquire);
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    for (ULONGLONG ull = m_ullHandled.load(std::memory_order_acquire); ull < ullTarget;
         ull = m_ullHandled.load(std::memory_order_acquire))
        m_ullHandled.wait(ull, std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// A recording

HRESULT CRecorder::SetDocument(CMidiDoc* pDocument)
{
    Flush();
    {
        CCritSecLock lock(m_lock.GetSection());
        m_pDocument = pDocument;
    }
    // Called with the lock released: AbortRecording flushes, and Drain needs the lock to get
    // through its posts.
    return AbortRecording();
}

// Builds everything first and raises m_lRecording last, so no post is handled against half-made
// targets. A command or target left from an earlier recording gives E_UNEXPECTED. If the targets
// fail, the command is cancelled and the state goes back to idle.
HRESULT CRecorder::StartRecording(LONG lMode)
{
    if (lMode < kPattern || lMode > kArrangement)
        return E_INVALIDARG;
    if (!m_pDocument || IsRecording())
        return E_UNEXPECTED;
    // What an earlier recording still had in the queue is handled first.
    Flush();
    CCritSecLock lock(m_lock.GetSection());
    if (m_pCommand || !m_targetPatternIds.empty())
        return E_UNEXPECTED;
    // Stored before the recording flag, so a thread that sees the recording on also sees its mode.
    m_lMode.store(lMode, std::memory_order_release);
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, m_pDocument, LoadResString(IDS_RECORD_NEW_EVENTS), kRecordHint, TRUE, FALSE,
                                  kSubmitMessage, TRUE);
    if (hr == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
        return E_FAIL;
    if (!pCommand)
        return E_OUTOFMEMORY;
    m_pCommand = pCommand;
    hr = lMode == kArrangement ? StartArrangementTargets() : StartPatternTargets(lMode);
    if (FAILED(hr))
    {
        ClearTargets();
        m_pCommand->CancelAndDelete();
        m_pCommand = nullptr;
        ResetState();
        return hr;
    }
    ResetNoteTable();
    m_lRecording.store(1, std::memory_order_release);
    return hr;
}

// Sets up the single target of pattern and step recording: the active pattern, or a new one made
// inside the command when none is found. An error can leave the lists half filled; StartRecording
// clears them.
HRESULT CRecorder::StartPatternTargets(LONG lMode)
{
    try
    {
        const short nActive = m_pDocument->GetActiveContainerId();
        CTrack* pTrack = nullptr;
        if (SUCCEEDED(m_pDocument->GetTrack(nActive, &pTrack)) && pTrack)
            m_targetTrackIds.push_back(nActive);
        short nPatternId = m_pDocument->GetActivePatternId();
        CPattern* pPattern = nullptr;
        BOOL bNew = FALSE;
        if (nPatternId == -1 || FAILED(m_pDocument->GetPattern(nPatternId, &pPattern)) || !pPattern)
        {
            nPatternId = CPattern::GetNextFreeId();
            HRESULT hr = m_pDocument->CreatePatternInCommand(nPatternId, m_pCommand, &pPattern,
                                                             lMode == kStep ? PATTERN_STEP : PATTERN_MIDI);
            if (FAILED(hr))
                return hr;
            if (!pPattern)
                return E_OUTOFMEMORY;
            hr = m_pDocument->SetActivePattern(nPatternId, m_pCommand);
            if (FAILED(hr))
                return hr;
            bNew = TRUE;
            // A new pattern of real-time recording is one bar of sixteen sixteenths; a new
            // step-sequencer pattern keeps its own length.
            if (lMode == kPattern)
                pPattern->SetDuration(kNewPatternTicks);
        }
        m_targetPatternIds.push_back(nPatternId);
        CRecBuffer* pBuffer = nullptr;
        HRESULT hr = CRecBuffer::Create(pPattern, &pBuffer);
        if (FAILED(hr))
            return hr;
        m_targets[nPatternId] = pBuffer;
        const LONG lInstance = m_pDocument->GetActivePatternInstanceId();
        m_targetInstanceIds.push_back(lInstance);
        // An existing pattern without an active instance is made active through the command; a new
        // one already was, above.
        if (lInstance == -1 && !bNew)
        {
            hr = m_pDocument->SetActivePattern(nPatternId, m_pCommand);
            if (FAILED(hr))
                return hr;
        }
        pBuffer->m_bNewPattern = bNew;
        if (lMode == kPattern)
        {
            IAudioTransport* pTransport = Transport();
            const LONG lNow = pTransport ? pTransport->GetCurrentTick() : 0;
            // A new pattern counts from the moment the recording starts; an existing one starts at
            // the place in the pattern that the current tick maps to.
            m_lRecordStart = bNew ? lNow : MapToPatternTime(lNow, pBuffer);
        }
        else
        {
            m_lStepPosition = pPattern->GetEditMarker();
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Gives each selected track a new pattern, then opens automation buffers for tracks and armed
// buses. Pattern, track and instance ids go into three lists at the same index, and StopRecording
// relies on that pairing.
HRESULT CRecorder::StartArrangementTargets()
{
    try
    {
        // The selected tracks, the active one first.
        std::vector<short> tracks;
        const short nActive = m_pDocument->GetActiveContainerId();
        CTrack* pActive = nullptr;
        // With tracks 1, 2 and 3 selected and 3 active, the order becomes 3, 1, 2; the loop below
        // leaves the active one out so it is not listed twice.
        if (SUCCEEDED(m_pDocument->GetTrack(nActive, &pActive)) && pActive && pActive->IsSelected())
            tracks.push_back(nActive);
        for (int i = 0; i < m_pDocument->GetTrackCount(); ++i)
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(m_pDocument->GetTrackByIndex(i, &pTrack)) && pTrack && pTrack->IsSelected() &&
                pTrack->GetId() != nActive)
                tracks.push_back(pTrack->GetId());
        }
        for (short nTrackId : tracks)
        {
            const short nPatternId = CPattern::GetNextFreeId();
            CPattern* pPattern = nullptr;
            HRESULT hr = m_pDocument->CreatePatternInCommand(nPatternId, m_pCommand, &pPattern, PATTERN_MIDI);
            if (FAILED(hr))
                return hr;
            if (!pPattern)
                continue;
            pPattern->SetDuration(1);
            CRecBuffer* pBuffer = nullptr;
            hr = CRecBuffer::Create(pPattern, &pBuffer);
            if (FAILED(hr))
                return hr;
            pBuffer->m_bNewPattern = TRUE;
            m_targets[nPatternId] = pBuffer;
            m_targetPatternIds.push_back(nPatternId);
            m_targetTrackIds.push_back(nTrackId);
            // -1 means there is no instance yet; StopRecording skips such an entry.
            m_targetInstanceIds.push_back(-1);
        }
        // With the option on, the selected tracks' own automation patterns record their
        // parameters. A layer's automation pattern is its master's: the one buffer on it is
        // filed under the first selected track and found under the master and every layer
        // too, so the master's playback skips what is recorded for a layer and the master's
        // edits open their spans in it.
        if (m_lTrackAutomationInContainer)
        {
            for (short nTrackId : tracks)
            {
                CPattern* pAutomation = nullptr;
                // A track already reached through an earlier layer's buffer is passed over, so one
                // automation pattern does not get two takes. Say master 2 has layers 5 and 6, both
                // selected: 5 gets the buffer, 2 and 6 become aliases, and 6 is skipped when its
                // turn comes.
                if (AutomationTargetOf(nTrackId) ||
                    FAILED(m_pDocument->GetContainerAutomation(nTrackId, &pAutomation, nullptr)) || !pAutomation)
                    continue;
                CRecBuffer* pBuffer = nullptr;
                HRESULT hr = CRecBuffer::Create(pAutomation, &pBuffer);
                if (FAILED(hr))
                    return hr;
                m_automationTargets.emplace(nTrackId, pBuffer);
                CTrack* pTrack = nullptr;
                CTrack* pRoot = SUCCEEDED(m_pDocument->GetTrack(nTrackId, &pTrack)) && pTrack ? pTrack->GetRootTrack() : nullptr;
                if (!pRoot)
                    continue;
                m_automationAliases.emplace(pRoot->GetId(), pBuffer);
                for (short nLayer : pRoot->GetLayerSet())
                    m_automationAliases.emplace(nLayer, pBuffer);
                // The loop may have added the id the buffer is filed under, which
                // m_automationTargets already answers for.
                m_automationAliases.erase(nTrackId);
            }
        }
        // The armed aux buses (in id order), then the main bus when armed: each records its
        // parameters into its own automation pattern.
        std::vector<short> recordTargets;
        if (SUCCEEDED(m_pDocument->GetRecordTargetIds(&recordTargets)))
        {
            for (short nId : recordTargets)
            {
                CTrack* pTrack = nullptr;
                if (SUCCEEDED(m_pDocument->GetTrack(nId, &pTrack)) && pTrack)
                    continue;
                CPattern* pAutomation = nullptr;
                if (FAILED(m_pDocument->GetContainerAutomation(nId, &pAutomation, nullptr)) || !pAutomation)
                    continue;
                CRecBuffer* pBuffer = nullptr;
                HRESULT hr = CRecBuffer::Create(pAutomation, &pBuffer);
                if (FAILED(hr))
                    return hr;
                auto [it, bInserted] = m_automationTargets.emplace(nId, pBuffer);
                // The id already has a buffer, so the map did not take this one and it would leak.
                if (!bInserted)
                    delete pBuffer;
            }
        }
        IAudioTransport* pTransport = Transport();
        m_lRecordStart = pTransport ? pTransport->GetCurrentTick() : 0;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

CMvCommand* CRecorder::TakeOpenCommand()
{
    // The pointer stays in the member, so a Commit or StopRecording that follows still uses the
    // same command.
    return m_pCommand;
}

// Works in a fixed order: queued posts, last merge, empty patterns, instance ends, command, state.
// The merge and the clean-up write into the command, so they must come before it is submitted.
// E_UNEXPECTED when no command is open.
HRESULT CRecorder::StopRecording(BOOL bSubmit)
{
    // What arrived before the stop is recorded.
    Flush();
    CCritSecLock lock(m_lock.GetSection());
    if (!m_pCommand)
        return E_UNEXPECTED;
    m_lRecording.store(0, std::memory_order_release);
    // Open spans merge their points without deleting old ones.
    Commit(kAllContainers);
    // A pattern the recording made and left empty goes again.
    for (short nPatternId : m_targetPatternIds)
    {
        auto it = m_targets.find(nPatternId);
        // A pattern that was there before the recording stays, even when it is empty.
        if (it == m_targets.end() || !it->second->m_bNewPattern)
            continue;
        CPattern* pPattern = nullptr;
        if (SUCCEEDED(m_pDocument->GetPattern(nPatternId, &pPattern)) && pPattern && pPattern->GetEventCount() == 0)
            m_pDocument->DeletePattern(nPatternId, FALSE, m_pCommand);
    }
    // An arrangement instance ends where the recording made it end.
    if (GetMode() == kArrangement)
    {
        for (size_t i = 0; i < m_targetInstanceIds.size(); ++i)
        {
            CPatternInstance* pInstance = nullptr;
            CTrack* pTrack = nullptr;
            if (m_targetInstanceIds[i] == -1 ||
                m_pDocument->FindPatternInstance(m_targetInstanceIds[i], &pInstance, &pTrack) != S_OK || !pTrack)
                continue;
            CPattern* pPattern = nullptr;
            if (FAILED(m_pDocument->GetPattern(m_targetPatternIds[i], &pPattern)) || !pPattern)
                continue;
            CInstanceChange change;
            // An instance that starts at 1000 and whose pattern is 3000 ticks long ends at 4000.
            // An end that already fits is left alone, which spares the command a needless change.
            change.end = pInstance->GetStart() + pPattern->GetDuration();
            if (*change.end != pInstance->GetEnd())
                pTrack->EditPatternInstance(m_targetInstanceIds[i], change, FALSE, m_pCommand);
        }
    }
    // The recording's command is submitted, or cancelled.
    CMvCommand* pCommand = m_pCommand;
    m_pCommand = nullptr;
    HRESULT hr = S_OK;
    if (bSubmit)
    {
        hr = pCommand->Submit(GetCommandHistory());
        if (FAILED(hr))
            pCommand->CancelAndDelete();
    }
    // The targets and the state are cleared.
    ClearTargets();
    ResetState();
    // The main window hears that the recording ended.
    PostMainWindow(kRecordingEndedMessage);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CRecorder::AbortRecording()
{
    // Lowered before the flush, unlike in StopRecording, so Drain discards what is still queued.
    m_lRecording.store(0, std::memory_order_release);
    Flush();
    CCritSecLock lock(m_lock.GetSection());
    if (m_pCommand)
        m_pCommand->CancelAndDelete();
    m_pCommand = nullptr;
    ClearTargets();
    ResetState();
    return S_OK;
}

void CRecorder::ResetState()
{
    m_targetPatternIds.clear();
    m_targetInstanceIds.clear();
    m_targetTrackIds.clear();
    m_lRecording.store(0, std::memory_order_release);
    m_lMode.store(kNone, std::memory_order_release);
    m_lChanged.store(0);
}

void CRecorder::ClearTargets()
{
    for (auto& [id, pBuffer] : m_targets)
        delete pBuffer;
    m_targets.clear();
    for (auto& [id, pBuffer] : m_automationTargets)
        delete pBuffer;
    m_automationTargets.clear();
    // The aliases point to buffers that m_automationTargets owned and that were deleted above, so
    // they are dropped without a delete.
    m_automationAliases.clear();
}

HRESULT CRecorder::SetRecordOption(LONG lValue)
{
    // Refused during a recording, because StartArrangementTargets has already chosen its buffers
    // by this option.
    if (IsRecording())
        return E_UNEXPECTED;
    m_lTrackAutomationInContainer = lValue ? 1 : 0;
    return S_OK;
}

BOOL CRecorder::IsPatternRecording(short nPatternId)
{
    if (!IsRecording())
        return FALSE;
    CCritSecLock lock(m_lock.GetSection());
    return std::find(m_targetPatternIds.begin(), m_targetPatternIds.end(), nPatternId) != m_targetPatternIds.end();
}

BOOL CRecorder::IsReplacing(short nPatternId)
{
    // The audio thread asks here, so the lock is tried and not waited for; a busy lock answers
    // FALSE. Without overwrite the answer is FALSE too, as the old notes are then kept.
    if (!IsRecording() || !GetOverwrite() || !m_lock.TryLock())
        return FALSE;
    const BOOL bTarget =
        std::find(m_targetPatternIds.begin(), m_targetPatternIds.end(), nPatternId) != m_targetPatternIds.end();
    m_lock.Unlock();
    return bTarget;
}

// Keeps the take's length in step with its pattern: HandlePass reads the take's duration to find
// the end of a pass. Arrangement recording answers S_FALSE, and a pattern that is no target
// E_UNEXPECTED.
HRESULT CRecorder::SetTakeLength(short nPatternId, LONG lTicks)
{
    if (!IsRecording() || GetMode() == kArrangement)
        return S_FALSE;
    CCritSecLock lock(m_lock.GetSection());
    auto it = m_targets.find(nPatternId);
    if (it == m_targets.end())
        return E_UNEXPECTED;
    return it->second->m_pTake->SetDuration(lTicks);
}

// The buffer stays the recorder's and is deleted by ClearTargets, so the pointer must not be used
// past the end of the recording.
HRESULT CRecorder::FindRecordTarget(short nPatternId, CRecBuffer** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (!IsRecording())
        return S_FALSE;
    CCritSecLock lock(m_lock.GetSection());
    auto it = m_targets.find(nPatternId);
    if (it == m_targets.end())
        return E_UNEXPECTED;
    *ppBuffer = it->second;
    return S_OK;
}

HRESULT CRecorder::GetAutomationTarget(short nContainerId, CRecBuffer** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (!IsRecording())
        return S_FALSE;
    CCritSecLock lock(m_lock.GetSection());
    *ppBuffer = AutomationTargetOf(nContainerId);
    return *ppBuffer ? S_OK : S_FALSE;
}

// Hands out copies, so the caller can read the events after the locks are released. The vector is
// left empty whenever the result is not S_OK, even if an allocation fails midway.
HRESULT CRecorder::CopyAutomationTake(short nContainerId, std::vector<CNivoEvent>* pEvents)
{
    if (!pEvents)
        return E_POINTER;
    pEvents->clear();
    if (!IsRecording())
        return S_FALSE;
    CCritSecLock lock(m_lock.GetSection());
    CRecBuffer* pBuffer = AutomationTargetOf(nContainerId);
    if (!pBuffer || !pBuffer->m_pTake)
        return S_FALSE;
    // The take is written under the recorder lock (and its own), so it holds still here.
    CPattern* pTake = pBuffer->m_pTake;
    // Taken inside the recorder lock; code that needs both must keep this order, or two threads
    // could block each other.
    CCritSecLock takeLock(pTake->GetLock());
    try
    {
        const int nCount = pTake->GetEventCount();
        for (int i = 0; i < nCount; ++i)
            pEvents->push_back((*pTake)[static_cast<size_t>(i)]);
    }
    catch (...)
    {
        pEvents->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Callers hold m_lock, which guards both maps. Owned entries are searched before the aliases.
CRecBuffer* CRecorder::AutomationTargetOf(short nContainerId)
{
    auto it = m_automationTargets.find(nContainerId);
    if (it != m_automationTargets.end())
        return it->second;
    it = m_automationAliases.find(nContainerId);
    return it == m_automationAliases.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Merging

HRESULT CRecorder::MergeTake(CRecBuffer* pBuffer, CPattern* pPattern, CUndoMultiStep* pMulti)
{
    // Changes to the pattern go through pMulti so they can be undone; the take is scratch, so its
    // own edits pass no undo step.
    CPattern* pTake = pBuffer->m_pTake;
    // The take's range.
    LONG lFrom = -1;
    LONG lTo = -1;
    if (pTake->GetEventCount() > 0)
    {
        lFrom = (*pTake)[0].lTime;
        lTo = pTake->GetEndTime(FALSE);
    }
    // What the take replaces.
    const BOOL bOverwrite = GetOverwrite();
    // Runs from the end so that a delete leaves the indices still to be visited unchanged.
    for (int i = pPattern->GetEventCount() - 1; i >= 0; --i)
    {
        const CNivoEvent& event = (*pPattern)[static_cast<size_t>(i)];
        const LONG lTime = event.lTime;
        bool bDelete = false;
        if (event.lKind == NIVO_AUTOMATION)
        {
            const LONG lParam = event.automation.lParam;
            auto it = pBuffer->m_spans.find(static_cast<DWORD>(lParam));
            // Old automation goes only inside a closed span of the same parameter, whatever the
            // overwrite setting. A span from 100 to 200 removes points at 100 and 200 but not at
            // 201; while lEnd is -1 nothing is removed.
            bDelete = it != pBuffer->m_spans.end() && it->second.lEnd != -1 && lTime >= it->second.lStart &&
                      lTime <= it->second.lEnd;
        }
        else
        {
            // Other events go only with overwrite on, and both ends of the take's range count as
            // inside.
            bDelete = bOverwrite && lFrom != -1 && lTime >= lFrom && lTime <= lTo;
        }
        if (bDelete)
        {
            HRESULT hr = pPattern->DeleteEvent(i, TRUE, pMulti);
            if (FAILED(hr))
                return hr;
        }
    }
    // Thin the take's automation: of one parameter's values, each keeps only the earlier
    // ones at least 72 ticks before it.
    for (int i = pTake->GetEventCount() - 1; i > 0; --i)
    {
        if (i >= pTake->GetEventCount())
            continue;
        const CNivoEvent& later = (*pTake)[static_cast<size_t>(i)];
        if (later.lKind != NIVO_AUTOMATION)
            continue;
        // Both values are copied because the deletes below shift the take's events, and the
        // reference may then show another one.
        const LONG lParam = later.automation.lParam;
        const LONG lTime = later.lTime;
        for (int j = i - 1; j >= 0; --j)
        {
            const CNivoEvent& earlier = (*pTake)[static_cast<size_t>(j)];
            // With points at 0, 50 and 100 and a limit of 72, the one at 100 removes 50 and keeps
            // 0.
            if (earlier.lKind == NIVO_AUTOMATION && earlier.automation.lParam == lParam && lTime - earlier.lTime < kThinTicks)
            {
                pTake->DeleteEvent(j, FALSE, nullptr);
                // A delete in front of the later event moves it down one place, so i follows it.
                --i;
            }
        }
    }
    // Insert the take.
    const bool bStep = pPattern->GetType() == PATTERN_STEP;
    for (int i = 0; i < pTake->GetEventCount(); ++i)
    {
        const CNivoEvent event = (*pTake)[static_cast<size_t>(i)];
        HRESULT hr = S_OK;
        if (bStep && event.lKind == NIVO_NOTE)
            hr = pPattern->DeleteCoveredEvents(event, TRUE, pMulti);
        if (SUCCEEDED(hr))
            hr = pPattern->InsertEvent(event, TRUE, pMulti, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
    }
    // The take is emptied.
    pTake->Clear(FALSE, nullptr);
    return S_OK;
}

// Merges the pattern targets, then the automation buffers the filter lets through, into one
// multi-step of the open command. The filter does not affect the pattern targets. Must be called
// with m_lock held.
HRESULT CRecorder::Commit(LONG lContainerFilter)
{
    if (!m_pCommand || !m_pDocument)
        return S_FALSE;
    CUndoMultiStep* pMulti = new (std::nothrow) CUndoMultiStep();
    if (!pMulti)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    // The pattern targets, in order.
    for (short nPatternId : m_targetPatternIds)
    {
        auto it = m_targets.find(nPatternId);
        CPattern* pPattern = nullptr;
        if (it == m_targets.end() || FAILED(m_pDocument->GetPattern(nPatternId, &pPattern)) || !pPattern)
            continue;
        hr = MergeTake(it->second, pPattern, pMulti);
        if (FAILED(hr))
            break;
    }
    // The automation targets the filter passes, each automation pattern once.
    if (SUCCEEDED(hr))
    {
        std::vector<CPattern*> merged;
        for (auto& [nContainerId, pBuffer] : m_automationTargets)
        {
            // The filter is resolved through AutomationTargetOf, so a layer's id also selects a
            // buffer that is filed under another layer.
            if (lContainerFilter != kAllContainers && pBuffer != AutomationTargetOf(static_cast<short>(lContainerFilter)))
                continue;
            CPattern* pAutomation = pBuffer->m_pTarget;
            if (!pAutomation || std::find(merged.begin(), merged.end(), pAutomation) != merged.end())
                continue;
            merged.push_back(pAutomation);
            hr = MergeTake(pBuffer, pAutomation, pMulti);
            if (FAILED(hr))
                break;
        }
    }
    hr = CommitMultiStep(m_pCommand, pMulti, hr);
    // The main window refreshes.
    PostMainWindow(kRefreshMessage);
    return hr;
}

void CRecorder::HandlePass(const Post& post)
{
    if (post.lKind == kWrap && GetMode() == kArrangement)
    {
        // The loop end is converted to ticks since the recording began: a loop end at 4000 in a
        // recording begun at 1000 gives 3000.
        FlushHeldNotes(post.lLoopEnd - m_lRecordStart);
        Commit(kAllContainers);
        return;
    }
    if (post.lKind != kWindow || GetMode() != kPattern || m_targetPatternIds.empty())
        return;
    auto it = m_targets.find(m_targetPatternIds.front());
    if (it == m_targets.end())
        return;
    CRecBuffer* pBuffer = it->second;
    const LONG lLength = pBuffer->m_pTake->GetDuration();
    // A pass ends once the window end lies more than one pattern length beyond the pass base. With
    // length 1000 and base 0, tick 1000 does nothing and 1040 ends the pass. A length of 0 also
    // returns, which protects the division below.
    if (lLength <= 0 || lLength >= post.lTick - pBuffer->m_lPassBase)
        return;
    // The pattern's loop passed its end: each pass is merged on its own.
    FlushHeldNotes(lLength - 1);
    Commit(kAllContainers);
    // Moves to the last whole multiple of the length, even if several passes went by: tick 2040
    // with length 1000 gives 2000.
    pBuffer->m_lPassBase = lLength * (post.lTick / lLength);
}
