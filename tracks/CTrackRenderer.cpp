#include "CTrackRenderer.h"

#include "INivoChain.h"

#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CMidiMeter.h"
#include "CNivoEventQueue.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "IArpeggiator.h"
#include "IAudioTransport.h"
#include "INivoSoftSynth.h"
#include "IOutputBranch.h"
#include "ISynthWrap.h"
#include "PatternInstanceHooks.h"
#include "SoundActivity.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    constexpr LONG kUnboundedEnd = 0x7FFFFFFF;
    // Trigger states kept without growing; the track asks for more as its lists grow.
    constexpr size_t kTriggerCapacity = 256;
    constexpr DWORD kMuteHandle = 5;

    // The place of an instance ID in the sorted list of trigger states: its entry, or where
    // it would go.
    std::vector<std::pair<LONG, BOOL>>::iterator FindTriggerSlot(std::vector<std::pair<LONG, BOOL>>& states, LONG lId)
    {
        return std::lower_bound(states.begin(), states.end(), std::make_pair(lId, BOOL(0)),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Reader side of a spin lock, tried once; released by the destructor when granted.
    class CTryReadLock
    {
    public:
        explicit CTryReadLock(CSpinRWLock& lock) : m_lock(lock), m_bHeld(lock.TryLockRead()) {}
        ~CTryReadLock()
        {
            if (m_bHeld)
                m_lock.UnlockRead();
        }
        CTryReadLock(const CTryReadLock&) = delete;
        CTryReadLock& operator=(const CTryReadLock&) = delete;
        BOOL IsHeld() const { return m_bHeld; }

    private:
        CSpinRWLock& m_lock;
        BOOL m_bHeld;
    };

    // fn(item) for every item of the list under its reader lock, tried once (a busy list is
    // skipped); the first failure.
    template <typename TList, typename Fn>
    HRESULT ForEachUnderTriedLock(TList* pList, Fn fn)
    {
        if (!pList)
            return S_OK;
        CTryReadLock lock(pList->GetLock());
        if (!lock.IsHeld())
            return S_OK;
        for (auto& item : *pList)
        {
            HRESULT hr = fn(item);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    BOOL IsGroovePattern(const CPatternInstanceBase& instance)
    {
        const CPattern* pPattern = instance.GetPattern();
        return pPattern && pPattern->GetType() == PATTERN_GROOVE;
    }

    float Clamp01(float f) { return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

    // The user chose a bank or a patch for the channel: the patterns' patch changes give way.
    BOOL HasUserPatch(ISynthWrap* pSynth, BYTE bChannel)
    {
        LONG lBank = -1;
        LONG lPatch = -1;
        pSynth->GetChannelBank(bChannel & 0x0F, &lBank);
        pSynth->GetChannelPatch(bChannel & 0x0F, &lPatch);
        return lBank != -1 || lPatch != -1;
    }
}

HRESULT CTrackRenderer::Create(CTrack* pTrack, CTrackRenderer** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pTrack)
        return E_POINTER;
    CTrackRenderer* p = new (std::nothrow) CTrackRenderer(pTrack);
    if (!p)
        return E_OUTOFMEMORY;
    HRESULT hr = p->Init();
    if (FAILED(hr))
    {
        delete p;
        return hr;
    }
    *ppOut = p;
    return S_OK;
}

void CTrackRenderer::Destroy(CTrackRenderer* pRenderer)
{
    delete pRenderer;
}

void CTrackRenderer::BuildContext(CMidiDoc* pDocument, TrackRenderContext* pContext)
{
    if (!pContext)
        return;
    *pContext = TrackRenderContext();
    IAudioTransport* pTransport = GetAudioTransport();
    pContext->bArrangementPlaying = pTransport->IsSongPlay();
    // The pattern and preview modes play only while the transport plays: a start sets its mode
    // before it locates and plays, and a window rendered in between (stopped, the mode set)
    // would sound the patterns' first events once too often, with a controller reset between
    // (the play's restart stops the tracks first). The groove clips follow the same rule
    // (CTrack::MakeGrooveClipWindow).
    pContext->lPlayMode = pTransport->IsPlaying() ? pTransport->GetPlayMode() : 0;
    pContext->bCountInPending = pTransport->IsCountInPending();
    pContext->bOfflinePriming = pTransport->IsOfflinePriming();
    if (pDocument)
    {
        pContext->fSwing = pDocument->GetSwing();
        pContext->nActivePatternId = pDocument->GetActivePatternId();
    }
}

CTrackRenderer::CTrackRenderer(CTrack* pTrack) : m_pTrack(pTrack) {}

CTrackRenderer::~CTrackRenderer()
{
    if (m_pInput)
        m_pInput->Release();
    if (m_pOutput)
        m_pOutput->Release();
}

HRESULT CTrackRenderer::Init()
{
    HRESULT hr = CNivoEventQueue::Create(nullptr, CNivoEventQueue::kDefaultGrowStep, &m_pInput);
    if (SUCCEEDED(hr))
        hr = CNivoEventQueue::Create(nullptr, CNivoEventQueue::kDefaultGrowStep, &m_pOutput);
    if (FAILED(hr))
        return hr;
    // The render path never grows the queues: they drop and count what does not fit.
    m_pInput->SetGrowth(FALSE);
    m_pOutput->SetGrowth(FALSE);
    hr = ReserveEvents(kEventCapacity);
    if (FAILED(hr))
        return hr;
    return ReserveTriggerStates(kTriggerCapacity);
}

HRESULT CTrackRenderer::ReserveEvents(LONG lCount)
{
    if (lCount < 1)
        return E_INVALIDARG;
    HRESULT hr = m_pInput->ReserveRecords(lCount);
    if (SUCCEEDED(hr))
        hr = m_pOutput->ReserveRecords(lCount);
    if (FAILED(hr))
        return hr;
    try
    {
        m_events.reserve(static_cast<size_t>(lCount));
        m_arpeggiatorEvents.reserve(static_cast<size_t>(lCount));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTrackRenderer::ReserveTriggerStates(size_t nCount)
{
    if (nCount <= m_triggerStates.capacity())
        return S_OK;
    try
    {
        m_triggerStates.reserve(std::max(nCount, 2 * m_triggerStates.capacity()));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

LONG CTrackRenderer::GetDroppedEventCount() const
{
    return m_lDroppedPublished.load(std::memory_order_relaxed) + m_pInput->GetDroppedCount() +
           m_pOutput->GetDroppedCount();
}

BOOL CTrackRenderer::CanProcessEvents(const TrackRenderContext& context)
{
    if (context.bCountInPending)
        return FALSE;
    CTrack* pRoot = m_pTrack->GetRootTrack();
    if (!pRoot)
        return FALSE;
    return !pRoot->IsFrozen() && !pRoot->IsBypassed();
}

HRESULT CTrackRenderer::RenderWindow(LONG t0, LONG t1, const TrackRenderContext& context)
{
    CRenderScope render;
    m_lastContext = context;
    if (m_pTrack->IsLayer())
        return 0;
    m_pOutput->Clear();
    // The window's automation points of plain parameters are collected afresh.
    m_pTrack->ClearEnvelopePoints();
    HRESULT hr = RenderTrackEvents(t0, t1, m_pOutput, context);
    if (FAILED(hr))
        return hr;
    CMidiDoc* pDoc = m_pTrack->GetDocument();
    for (short nLayer : m_pTrack->GetLayerSet())
    {
        CTrack* pLayer = nullptr;
        if (!pDoc || pDoc->GetTrack(nLayer, &pLayer) != S_OK || !pLayer)
            continue;   // a layer that no longer exists is skipped
        CTrackRenderer* pLayerRenderer = pLayer->GetRenderer();
        if (!pLayerRenderer || pLayerRenderer == this)
            continue;
        hr = pLayerRenderer->RenderTrackEvents(t0, t1, m_pOutput, context);
        if (FAILED(hr))
            return hr;
    }
    hr = DeliverToSynth(t0, t1, context);
    // Every automated plug-in parameter gets its envelope for the window.
    HRESULT hrEnvelopes = S_OK;
    if (!m_pTrack->GetEnvelopeTargets().empty())
    {
        m_bEnvelopesSent = TRUE;
        hrEnvelopes = m_pTrack->SendEnvelopes(t0, t1);
    }
    if (FAILED(hr))
        return hr;
    return FAILED(hrEnvelopes) ? hrEnvelopes : 0;
}

HRESULT CTrackRenderer::DeliverToSynth(LONG t0, LONG t1, const TrackRenderContext& context)
{
    ISynthWrap* pSynth = m_pTrack->GetRenderSynth();
    if (!pSynth)
    {
        // A track without instrument (a synthless track, or a layer whose master was deleted)
        // has nobody to hear its notes: they are dropped, the window goes on. Patch changes,
        // which need an instrument, failed the window already.
        return 0;
    }
    INivoSoftSynth* pSoftSynth = pSynth->GetSoftSynth();
    if (!pSoftSynth || m_pTrack->IsReconnectNeeded() || !pSynth->IsHostAttached() || !CanProcessEvents(context))
        return 0;
    // Events handed to the instrument may make it sound, even while the transport is stopped.
    if (m_pOutput->GetCount() > 0)
        NoteSoundActivity();
    HRESULT hr = pSoftSynth->OnEvents(t0, t1 - 1, m_pTrack->GetId(), m_pOutput);
    return FAILED(hr) ? hr : 0;
}

HRESULT CTrackRenderer::RenderTrackEvents(LONG t0, LONG t1, CNivoEventQueue* pDestination, const TrackRenderContext& context)
{
    if (!pDestination)
        return E_POINTER;
    if (context.bOfflinePriming)
        return 1;
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    CGroovePaneList* pPane = m_pTrack->GetGroovePane();
    CTrack* pRoot = m_pTrack->GetRootTrack();
    CPatternInstance* pRootAutomation = pRoot ? pRoot->GetAutomationInstance() : nullptr;
    // Idle: nothing that could play in this window's mode (the arrangement's lists and the
    // automation only while the arrangement plays, the pattern's and the preview's instances
    // only in their modes). The lists are looked at under their read locks (an editor may be
    // changing them); a list held by an editor counts as not empty.
    auto listEmpty = [](auto* pList) {
        if (!pList)
            return true;
        CTryReadLock lock(pList->GetLock());
        return lock.IsHeld() && pList->empty();
    };
    const bool bArrangementIdle = !context.bArrangementPlaying ||
                                  (listEmpty(pTimeline) && listEmpty(pPane) && pRootAutomation && pRootAutomation->IsPatternEmpty());
    const bool bPatternIdle = !(context.lPlayMode & TRACKRENDER_MODE_PATTERN) || m_activeInstances.empty();
    const bool bPreviewIdle = !(context.lPlayMode & TRACKRENDER_MODE_PREVIEW) || m_previewInstances.empty();
    if (bArrangementIdle && bPatternIdle && bPreviewIdle && !m_pTrack->GetInputPulseRequest())
    {
        // Notes held live in the arpeggiator still step on. (Its pass tries its own lock and
        // writes nothing without held notes, so the render thread never asks whether it holds
        // any, which would wait on that lock.)
        IArpeggiator* pArpeggiator = (m_pTrack->IsLayer() || !m_pTrack->HasRenderSynth())
                                         ? nullptr
                                         : m_pTrack->GetArpeggiatorWrap()->GetArpeggiator();
        if (pArpeggiator)
        {
            m_pInput->Clear();
            HRESULT hr = pArpeggiator->OnEvents(t0, t1 - 1, m_pInput, pDestination);
            if (FAILED(hr))
                return hr;
        }
        return 1;
    }

    HRESULT hr = S_OK;
    if (context.lPlayMode & TRACKRENDER_MODE_PATTERN)
    {
        for (CPatternInstance& instance : m_activeInstances)
        {
            if (instance.GetPatternId() != context.nActivePatternId)
                continue;
            hr = RenderExtraInstance(instance, t0, t1, context.fSwing);
            if (FAILED(hr))
                return hr;
        }
    }
    if (context.lPlayMode & TRACKRENDER_MODE_PREVIEW)
    {
        for (CPatternInstance& instance : m_previewInstances)
        {
            if (instance.GetPatternId() == 0)
                continue;
            hr = RenderExtraInstance(instance, t0, t1, context.fSwing);
            if (FAILED(hr))
                return hr;
        }
    }
    if (context.bArrangementPlaying)
    {
        // A reset of the triggers asked for meanwhile comes before either source sends its own.
        hr = ResetTriggersIfPending(t0, t1);
        if (FAILED(hr))
            return hr;
        const LONG lSource = m_pTrack->GetPlaySource();
        if (lSource != 0)
        {
            hr = SendGroovePaneTriggers();
            if (SUCCEEDED(hr))
                hr = RenderGroovePane(t0, t1, context.fSwing);
            if (FAILED(hr))
                return hr;
        }
        if (lSource != 1)
        {
            hr = SendTimelineTriggers(t0, t1);
            if (SUCCEEDED(hr))
                hr = RenderTimeline(t0, t1, context.fSwing);
            if (SUCCEEDED(hr))
                hr = RenderAutomation(t0, t1);
            if (SUCCEEDED(hr))
                hr = RenderArpeggiatorAutomation(t0, t1);
            if (FAILED(hr))
                return hr;
        }
    }

    hr = ProcessRenderedEvents(context);
    m_events.clear();
    m_lDroppedPublished.store(m_lDropped, std::memory_order_relaxed);
    if (FAILED(hr))
    {
        m_pInput->Clear();
        return hr;
    }

    // The MIDI effects may exchange the two queues: the result is in whichever is the output
    // queue afterwards.
    const BOOL bOwnQueue = pDestination == m_pOutput;
    m_pOutput->Clear();
    hr = RunMidiEffects(t0, t1, context);
    if (FAILED(hr))
        return hr;
    if (!bOwnQueue)
    {
        const LONG lCount = m_pOutput->GetCount();
        for (LONG i = 0; i < lCount; ++i)
        {
            hr = pDestination->Add(reinterpret_cast<const NivoEvent*>(m_pOutput->GetItem(i)));
            if (FAILED(hr))
                return hr;
        }
    }
    return 0;
}

HRESULT CTrackRenderer::RenderAutomation(LONG t0, LONG t1)
{
    CPatternInstance* pInstance = m_pTrack->IsLayer() ? nullptr : m_pTrack->GetAutomationInstance();
    if (!pInstance || pInstance->IsPatternEmpty())
        return S_OK;
    const size_t nFirst = m_events.size();
    HRESULT hr = pInstance->RenderEvents(t0, t1, m_events, 0.0f, &m_lDropped);
    if (FAILED(hr))
        return hr;
    // A parameter the MIDI recorder records for this track plays the user's moves, not the
    // automation it replaces.
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    const short nTrackId = m_pTrack->GetId();
    auto recorded = [&](const CNivoEvent& e) {
        return e.GetKind() == NIVO_AUTOMATION &&
               hooks.pfnIsAutomationRecording(static_cast<DWORD>(e.automation.lParam), nTrackId);
    };
    m_events.erase(std::remove_if(m_events.begin() + static_cast<std::ptrdiff_t>(nFirst), m_events.end(), recorded),
                   m_events.end());
    return S_OK;
}

void CTrackRenderer::FlushPlugInEnvelopes()
{
    // The instrument's, the arpeggiator's and the output branches' plug-ins, once the track
    // sent them envelopes; their own failures are theirs and stop nothing here.
    if (!m_bEnvelopesSent || m_pTrack->IsLayer())
        return;
    m_bEnvelopesSent = FALSE;
    if (m_pTrack->HasRenderSynth())
        m_pTrack->FlushEnvelopes();
}

HRESULT CTrackRenderer::RenderArpeggiatorAutomation(LONG t0, LONG t1)
{
    if (m_pTrack->IsLayer())
        return S_OK;
    IArpeggiator* pArpeggiator = m_pTrack->GetArpeggiatorWrap()->GetArpeggiator();
    if (!pArpeggiator || !pArpeggiator->HasAutomationTargets())
        return S_OK;
    m_arpeggiatorEvents.clear();
    HRESULT hr = pArpeggiator->GenerateEvents(&m_arpeggiatorEvents, t0, t1 - 1);
    if (FAILED(hr))
        return hr;
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    const short nTrackId = m_pTrack->GetId();
    for (const NivoEvent& e : m_arpeggiatorEvents)
    {
        if (hooks.pfnIsAutomationRecording(static_cast<DWORD>(e.automation.lParam), nTrackId))
            continue;
        if (m_events.size() >= m_events.capacity())
        {
            ++m_lDropped;
            continue;
        }
        m_events.emplace_back(NIVO_AUTOMATION);
        static_cast<NivoEvent&>(m_events.back()) = e;
    }
    m_arpeggiatorEvents.clear();
    return S_OK;
}

HRESULT CTrackRenderer::RenderExtraInstance(CPatternInstance& instance, LONG t0, LONG t1, float fSwing)
{
    if (instance.GetChannel() == -1)
    {
        const short nChannel = m_pTrack->GetMidiChannel();
        instance.SetChannel(nChannel > 0 ? nChannel : 0);
    }
    HRESULT hr = instance.RenderEvents(t0, t1, m_events, fSwing, &m_lDropped);
    return FAILED(hr) ? hr : 0;
}

HRESULT CTrackRenderer::RenderTimeline(LONG t0, LONG t1, float fSwing)
{
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    if (!pTimeline)
        return 0;
    CTryReadLock lock(pTimeline->GetLock());
    if (!lock.IsHeld())
        return 0;   // an editor holds the timeline: silent for this window
    const size_t nCount = pTimeline->size();
    for (size_t i = m_nTimelineFirstActive; i < nCount; ++i)
    {
        CPatternInstance& instance = (*pTimeline)[i];
        if (instance.GetStart() >= t1)
            break;
        if (instance.Overlaps(t0, t1))
        {
            HRESULT hr = instance.RenderEvents(t0, t1, m_events, fSwing, &m_lDropped);
            if (FAILED(hr))
                return hr;
        }
        if (instance.GetEnd() < t1 && i == m_nTimelineFirstActive)
            m_nTimelineFirstActive = i + 1;
    }
    return 0;
}

HRESULT CTrackRenderer::RenderGroovePane(LONG t0, LONG t1, float fSwing)
{
    CGroovePaneList* pPane = m_pTrack->GetGroovePane();
    if (!pPane)
        return 0;
    CTryReadLock lock(pPane->GetLock());
    if (!lock.IsHeld())
        return 0;
    // The groove-matrix recorder sees the cells that play before they advance.
    GetPatternInstanceHooks().pfnProcessTriggers(m_pTrack->GetId(), pPane);
    for (size_t i = m_nGroovePaneFirstActive; i < pPane->size(); ++i)
    {
        CPatternInstanceGroove& cell = (*pPane)[i];
        cell.UpdatePlayState(m_pTrack->GetId(), t0, t1);
        if (cell.GetTriggerRequest())
        {
            HRESULT hr = cell.RenderEvents(t0, t1, m_events, fSwing, &m_lDropped);
            if (FAILED(hr))
                return hr;
        }
    }
    return 0;
}

HRESULT CTrackRenderer::FindTriggerState(LONG lId, BOOL* pbState)
{
    auto it = FindTriggerSlot(m_triggerStates, lId);
    if (it == m_triggerStates.end() || it->first != lId)
        return S_FALSE;
    *pbState = it->second;
    return S_OK;
}

HRESULT CTrackRenderer::StoreTriggerState(LONG lId, BOOL bState)
{
    auto it = FindTriggerSlot(m_triggerStates, lId);
    if (it != m_triggerStates.end() && it->first == lId)
    {
        it->second = bState;
        return S_OK;
    }
    // Never grown here: a state that does not fit is not kept (its placement is sent again).
    if (m_triggerStates.size() >= m_triggerStates.capacity())
        return S_FALSE;
    m_triggerStates.insert(it, std::make_pair(lId, bState));
    return S_OK;
}

HRESULT CTrackRenderer::ResetTriggersIfPending(LONG t0, LONG t1)
{
    if (m_bTriggerResetPending)
    {
        HRESULT hr = ResetTriggers(t0, t1);
        if (FAILED(hr))
            return hr;
        m_bTriggerResetPending = FALSE;
    }
    return S_OK;
}

HRESULT CTrackRenderer::SendTimelineTriggers(LONG t0, LONG t1)
{
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    if (!pTimeline)
        return S_OK;
    CTryReadLock lock(pTimeline->GetLock());
    if (!lock.IsHeld())
        return S_OK;
    // Every instance while the scan's place does not hold (the first window, an edit, a jump
    // back in time), else only those that have not ended and start before the window's end: the
    // others keep their state, so the window's cost does not grow with the song's length.
    const ULONG ulChanges = pTimeline->GetChangeCount();
    const ULONG ulKeys = CPattern::GetTriggerKeyChanges();
    const BOOL bAll = !m_bTriggerScanValid || m_pTriggerTimeline != pTimeline || m_ulTriggerTimelineChanges != ulChanges ||
                      m_ulTriggerKeyChanges != ulKeys || t0 < m_lTriggerScanEnd;
    const size_t nCount = pTimeline->size();
    size_t nFirst = bAll ? 0 : std::min(m_nTriggerFirst, nCount);
    m_bTriggerScanValid = FALSE;
    BOOL bEndedSoFar = TRUE;
    for (size_t i = nFirst; i < nCount; ++i)
    {
        CPatternInstance& instance = (*pTimeline)[i];
        if (!bAll && instance.GetStart() >= t1)
            break;
        // Instances ended by this window, with none before them still sounding, stay behind.
        if (bEndedSoFar && instance.GetEnd() <= t0)
            nFirst = i + 1;
        else
            bEndedSoFar = FALSE;
        if (!instance.HasTriggerKey())
            continue;
        const BOOL bOverlap = instance.Overlaps(t0, t1) ? TRUE : FALSE;
        const LONG lId = static_cast<LONG>(instance.GetInstanceId());
        BOOL bState = FALSE;
        HRESULT hr = S_OK;
        if (FindTriggerState(lId, &bState) != S_OK)
        {
            CNivoEvent placement(instance.GetPlacementEvent(bOverlap));
            hr = SendToInput(placement);
            if (SUCCEEDED(hr))
                hr = StoreTriggerState(lId, bOverlap);
        }
        else if (bState != bOverlap)
        {
            hr = StoreTriggerState(lId, bOverlap);
            if (SUCCEEDED(hr) && bOverlap)
            {
                CNivoEvent placement(instance.GetPlacementEvent(TRUE));
                hr = SendToInput(placement);
            }
        }
        if (FAILED(hr))
            return hr;
    }
    m_nTriggerFirst = nFirst;
    m_pTriggerTimeline = pTimeline;
    m_ulTriggerTimelineChanges = ulChanges;
    m_ulTriggerKeyChanges = ulKeys;
    m_lTriggerScanEnd = t1;
    m_bTriggerScanValid = TRUE;
    return S_OK;
}

HRESULT CTrackRenderer::SendGroovePaneTriggers()
{
    // Every cell that is not idle sends its placement event, on while it plays or stops.
    return ForEachUnderTriedLock(m_pTrack->GetGroovePane(), [&](CPatternInstanceGroove& cell) -> HRESULT {
        if (!cell.HasTriggerKey() || cell.IsIdle())
            return S_OK;
        CNivoEvent placement(cell.GetPlacementEvent(cell.IsPlaying() || cell.IsStopping()));
        return SendToInput(placement);
    });
}

HRESULT CTrackRenderer::ResetTriggers(LONG t0, LONG t1)
{
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    if (!pTimeline)
        return S_OK;
    CTryReadLock lock(pTimeline->GetLock());
    if (!lock.IsHeld())
        return S_OK;
    m_triggerStates.clear();
    m_bTriggerScanValid = FALSE;
    bool abSent[128] = {};
    auto resetOne = [&](CPatternInstanceBase& instance, LONG lId) -> HRESULT {
        if (!instance.HasTriggerKey())
            return S_OK;
        BOOL bState = FALSE;
        if (FindTriggerState(lId, &bState) == S_OK || instance.Overlaps(t0, t1))
            return S_OK;
        const LONG lKey = instance.GetTriggerKey();
        if (lKey >= 0 && lKey < 128 && !abSent[lKey])
        {
            abSent[lKey] = true;
            CNivoEvent placement(instance.GetPlacementEvent(FALSE));
            HRESULT hr = SendToInput(placement);
            if (FAILED(hr))
                return hr;
        }
        return StoreTriggerState(lId, FALSE);
    };
    for (CPatternInstance& instance : *pTimeline)
    {
        HRESULT hr = resetOne(instance, static_cast<LONG>(instance.GetInstanceId()));
        if (FAILED(hr))
            return hr;
    }
    return ForEachUnderTriedLock(m_pTrack->GetGroovePane(), [&](CPatternInstanceGroove& cell) {
        return resetOne(cell, static_cast<LONG>(cell.GetInstanceId()));
    });
}

HRESULT CTrackRenderer::SendToInput(CNivoEvent& event)
{
    HRESULT hr = m_pInput->Add(static_cast<const NivoEvent*>(&event));
    if (FAILED(hr))
        return hr;
    m_bEventsSent = TRUE;
    // The activity light: armed without blocking, the timer's poll puts it out.
    if (CMidiMeter* pMeter = m_pTrack->GetMidiMeter())
        pMeter->Arm();
    return S_OK;
}

HRESULT CTrackRenderer::ProcessAutomation(const CNivoEvent& event, const TrackRenderContext& context)
{
    CTrack* pRoot = m_pTrack->GetRootTrack();
    if (!pRoot)
        return S_OK;
    const DWORD dwHandle = static_cast<DWORD>(event.automation.lParam);
    const float fValue = Clamp01(event.automation.fValue);
    LONG lKind = 0;
    LONG lNumber = 0;
    if (context.pfnGetParamMidiMapping && FAILED(context.pfnGetParamMidiMapping(pRoot, dwHandle, &lKind, &lNumber)))
        return S_OK;   // a parameter without mapping: the event is skipped
    HRESULT hr = S_OK;
    if (lKind == 0)
    {
        if (dwHandle == kMuteHandle)
        {
            if (CMidiDoc* pDoc = m_pTrack->GetDocument())
                pDoc->InvalidateSoloCache();
        }
        // A point of the parameter's envelope, sent to its plug-in at the window's end.
        if (pRoot->HasParam(dwHandle))
            hr = pRoot->AddAutomationPoint(event);
        if (FAILED(hr))
            return hr;
        pRoot->SetParamValue(dwHandle, fValue);
        return S_OK;
    }
    else if (lKind >= 1 && lKind <= 3)
    {
        CNivoEvent converted(lKind == 1 ? NIVO_CONTROLLER : (lKind == 2 ? NIVO_RPN : NIVO_NRPN));
        converted.SetTime(event.GetTime());
        converted.bPort = event.bPort;
        converted.bChannel = event.bChannel;
        if (lKind == 1)
        {
            converted.controller.bNumber = static_cast<BYTE>(lNumber & 0xFF);
            converted.controller.bValue = static_cast<BYTE>(static_cast<int>(fValue * 127.0 + 0.5) & 0xFF);
        }
        else
        {
            converted.rpn.wNumber = static_cast<WORD>(lNumber);
            converted.rpn.wValue = static_cast<WORD>(static_cast<int>(fValue * 16383.0 + 0.5));
        }
        const short nChannel = m_pTrack->GetMidiChannel();
        if (nChannel >= 0)
            converted.bChannel = static_cast<BYTE>(nChannel);
        hr = SendToInput(converted);
    }
    // The converted event carries the value to the instrument: the parameter only stores it
    // (applying it would send it a second time, through the live input).
    pRoot->CControlParamSet::SetParamValue(dwHandle, fValue);
    return hr;
}

HRESULT CTrackRenderer::ProcessRenderedEvents(const TrackRenderContext& context)
{
    const short nChannel = m_pTrack->GetMidiChannel();
    const BOOL bMuted = m_pTrack->IsLayerMuted() || m_pTrack->IsMutedBySolo();
    for (CNivoEvent& event : m_events)
    {
        const LONG lKind = event.GetKind();
        if (lKind == NIVO_AUTOMATION)
        {
            HRESULT hr = ProcessAutomation(event, context);
            if (FAILED(hr))
                return hr;
            continue;
        }
        if (lKind == NIVO_PATCH)
        {
            // A patch change needs the instrument it is meant for; the user's choice of bank
            // or patch for the channel wins over it.
            ISynthWrap* pSynth = m_pTrack->GetRenderSynth();
            if (!pSynth)
                return E_UNEXPECTED;
            if (HasUserPatch(pSynth, event.bChannel))
                continue;
        }
        else if (lKind == NIVO_NOTE)
        {
            if (bMuted)
                continue;
            const int nKey = static_cast<int>(event.note.bKey) + m_pTrack->GetInputTranspose();
            event.note.bKey = static_cast<BYTE>(std::clamp(nKey, 0, 127));
        }
        if (nChannel >= 0)
            event.bChannel = static_cast<BYTE>(nChannel);
        HRESULT hr = SendToInput(event);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTrackRenderer::RunMidiEffectChain(LONG lFirst, LONG lLast, const TrackRenderContext& context)
{
    HRESULT hr = S_OK;
    if (m_pInput->GetCount() > 0 && CanProcessEvents(context))
    {
        if (INivoChain* pChain = m_pTrack->GetNivoChain())
            hr = pChain->ProcessEvents(lFirst, lLast, &m_pInput, &m_pOutput);
        else
        {
            // Without the plug-in hosting there is no chain: the events pass unchanged.
            const LONG lCount = m_pInput->GetCount();
            for (LONG i = 0; i < lCount && SUCCEEDED(hr); ++i)
                hr = m_pOutput->Add(reinterpret_cast<const NivoEvent*>(m_pInput->GetItem(i)));
        }
    }
    m_pInput->Clear();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrackRenderer::RunMidiEffects(LONG t0, LONG t1, const TrackRenderContext& context)
{
    HRESULT hr = RunMidiEffectChain(t0, t1 - 1, context);
    if (FAILED(hr))
        return hr;
    IArpeggiator* pArpeggiator = m_pTrack->IsLayer() ? nullptr : m_pTrack->GetArpeggiatorWrap()->GetArpeggiator();
    if (!pArpeggiator || !CanProcessEvents(context))
        return S_OK;
    // The chain's result is the arpeggiator's input.
    std::swap(m_pInput, m_pOutput);
    hr = pArpeggiator->OnEvents(t0, t1 - 1, m_pInput, m_pOutput);
    if (hr == S_FALSE)
        std::swap(m_pInput, m_pOutput);
    m_pInput->Clear();
    return FAILED(hr) ? hr : S_OK;
}

BOOL CTrackRenderer::CanProcessWithoutCountIn()
{
    CTrack* pRoot = m_pTrack->GetRootTrack();
    return pRoot && !pRoot->IsFrozen() && !pRoot->IsBypassed();
}

HRESULT CTrackRenderer::NotifyMidiEffects(int nKind, LONG a, LONG b, BOOL bCanProcess)
{
    if (!bCanProcess)
        return S_OK;
    if (INivoChain* pChain = m_pTrack->GetNivoChain())
    {
        HRESULT hr = nKind == 0 ? pChain->StartPlugIns(a, m_pInput)
                     : nKind == 1 ? pChain->LoopPlugIns(a, b, m_pInput)
                                  : pChain->StopPlugIns(a, m_pInput);
        if (FAILED(hr))
            return hr;
    }
    IArpeggiator* pArpeggiator = m_pTrack->IsLayer() ? nullptr : m_pTrack->GetArpeggiatorWrap()->GetArpeggiator();
    if (!pArpeggiator)
        return S_OK;
    HRESULT hr = nKind == 0 ? pArpeggiator->OnStart(a, m_pInput)
                 : nKind == 1 ? pArpeggiator->OnLoop(a, b, m_pInput)
                              : pArpeggiator->OnStop(a, m_pInput);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrackRenderer::SeekRenderCursors(LONG lTick)
{
    CRenderScope render;
    auto seek = [lTick](CPatternInstanceBase& instance) { return instance.SeekRenderCursor(lTick); };
    HRESULT hr = ForEachUnderTriedLock(m_pTrack->GetTimeline(), seek);
    if (SUCCEEDED(hr))
        hr = ForEachUnderTriedLock(m_pTrack->GetGroovePane(), seek);
    if (FAILED(hr))
        return hr;
    for (auto* pVector : {&m_activeInstances, &m_previewInstances})
    {
        for (CPatternInstance& instance : *pVector)
        {
            HRESULT hr = instance.SeekRenderCursor(lTick);
            if (FAILED(hr))
                return hr;
        }
    }
    if (CPatternInstance* pAutomation = m_pTrack->GetAutomationInstance())
    {
        hr = pAutomation->SeekRenderCursor(lTick);
        if (FAILED(hr))
            return hr;
    }
    FlushPlugInEnvelopes();
    m_nTimelineFirstActive = 0;
    m_bTriggerScanValid = FALSE;
    m_bTriggerResetPending = TRUE;
    return S_OK;
}

HRESULT CTrackRenderer::OnTransportStart(LONG lTick, const TrackRenderContext& context)
{
    CRenderScope render;
    // What the track queued before the start (the last stop's controller reset) reaches the
    // instrument ahead of the start and its chase, which would otherwise be reset by it.
    m_pTrack->ProcessLiveInput();
    m_pInput->Clear();
    // The envelopes sent before are spent: the targets start afresh and the plug-ins drop
    // theirs.
    if (!m_pTrack->IsLayer())
        m_pTrack->ResetEnvelopeTargets();
    FlushPlugInEnvelopes();
    HRESULT hrEffects = NotifyMidiEffects(0, lTick, 0, CanProcessEvents(context));
    if (FAILED(hrEffects))
        return hrEffects;

    m_nTimelineFirstActive = 0;
    m_bTriggerScanValid = FALSE;
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    HRESULT hr = S_OK;
    m_lastContext = context;
    ISynthWrap* pSynth = m_pTrack->GetRenderSynth();
    INivoSoftSynth* pSoftSynth = pSynth ? pSynth->GetSoftSynth() : nullptr;
    const BOOL bCanProcess = CanProcessEvents(context);
    try
    {
        CChaseSet chase(context.pChaseMemory ? context.pChaseMemory : std::pmr::get_default_resource());
        if (pSoftSynth && bCanProcess)
        {
            // The instrument starts; the channels with a bank or patch the user chose get it.
            if (!m_pTrack->IsLayer())
            {
                hr = pSoftSynth->Start(lTick);
                if (FAILED(hr))
                    return hr;
            }
            // Held live-input notes sound again after the instrument's start.
            hr = m_pTrack->ResendHeldNotes();
            if (FAILED(hr))
                return hr;
        }
        // The timeline's instances, then the groove pane's launched cells, then the automation.
        auto chaseOne = [&](auto& instance) { return instance.Contains(lTick) ? instance.ChaseEvents(lTick, chase) : S_OK; };
        if (FAILED(hr = ForEachUnderTriedLock(pTimeline, chaseOne)) ||
            FAILED(hr = ForEachUnderTriedLock(m_pTrack->GetGroovePane(), chaseOne)))
            return hr;
        CPatternInstance* pAutomation = m_pTrack->GetAutomationInstance();
        if (pAutomation && !pAutomation->IsPatternEmpty() && FAILED(hr = chaseOne(*pAutomation)))
            return hr;
        const short nChannel = m_pTrack->GetMidiChannel();
        for (const CNivoEvent& chased : chase)
        {
            CNivoEvent event(chased);
            if (event.GetKind() == NIVO_AUTOMATION)
            {
                if (CTrack* pRoot = m_pTrack->GetRootTrack())
                    pRoot->SetParamValue(static_cast<DWORD>(event.automation.lParam), Clamp01(event.automation.fValue));
                continue;
            }
            if (event.GetKind() == NIVO_PATCH)
            {
                if (!pSynth)
                    continue;   // no instrument to receive it: the start goes on without it
                // A chased patch of the patterns gives way to the user's choice.
                if (HasUserPatch(pSynth, event.bChannel))
                    continue;
            }
            event.SetTime(lTick);
            if (nChannel >= 0)
                event.bChannel = static_cast<BYTE>(nChannel);
            hr = SendToInput(event);
            if (FAILED(hr))
                break;
        }
        // The banks and patches the user chose, per channel, at the start.
        for (BYTE bChannel = 0; SUCCEEDED(hr) && pSoftSynth && bCanProcess && bChannel < 16; ++bChannel)
        {
            LONG lBank = -1;
            LONG lPatch = -1;
            pSynth->GetChannelBank(bChannel, &lBank);
            pSynth->GetChannelPatch(bChannel, &lPatch);
            if (lBank == -1 && lPatch == -1)
                continue;
            CNivoEvent patch(NIVO_PATCH);
            patch.SetTime(lTick);
            patch.bChannel = bChannel;
            patch.patch.bPatch = static_cast<BYTE>(lPatch < 0 ? 0 : lPatch);
            patch.patch.nBank = static_cast<SHORT>(lBank);
            hr = SendToInput(patch);
        }
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr))
    {
        m_pOutput->Clear();
        hr = RunMidiEffectChain(0, lTick, context);
    }
    if (SUCCEEDED(hr) && pSoftSynth && m_pOutput->GetCount() > 0)
    {
        hr = pSoftSynth->OnEvents(0, lTick, m_pTrack->GetId(), m_pOutput);
        m_pOutput->Clear();
    }
    m_pInput->Clear();
    m_bTriggerResetPending = TRUE;
    // The output branches hear of the start after the chase.
    if (SUCCEEDED(hr) && bCanProcess && !m_pTrack->IsLayer())
    {
        for (int i = 0; i < m_pTrack->GetOwnOutputCount(); ++i)
        {
            IOutputBranch* pBranch = m_pTrack->GetOwnOutputUnderGraphLock(i);
            if (pBranch)
                pBranch->OnStart(lTick);
        }
    }
    return hr;
}

HRESULT CTrackRenderer::OnTransportLoop(LONG lRestart, LONG lStop)
{
    CRenderScope render;
    ISynthWrap* pSynth = m_pTrack->GetRenderSynth();
    INivoSoftSynth* pSoftSynth = pSynth ? pSynth->GetSoftSynth() : nullptr;
    const BOOL bCanProcess = CanProcessEvents(m_lastContext);
    if (pSoftSynth && bCanProcess && !m_pTrack->IsLayer())
        pSoftSynth->Loop(lRestart, lStop);
    HRESULT hr = SeekRenderCursors(lRestart);
    HRESULT hrEffects = NotifyMidiEffects(1, lRestart, lStop, CanProcessWithoutCountIn());
    if (SUCCEEDED(hr))
        hr = hrEffects;
    m_bTriggerResetPending = TRUE;
    if (bCanProcess && !m_pTrack->IsLayer())
    {
        for (int i = 0; i < m_pTrack->GetOwnOutputCount(); ++i)
        {
            if (IOutputBranch* pBranch = m_pTrack->GetOwnOutputUnderGraphLock(i))
                pBranch->OnLoop(lRestart, lStop);
        }
    }
    return hr;
}

HRESULT CTrackRenderer::OnTransportStop(LONG lTick)
{
    CRenderScope render;
    ISynthWrap* pSynth = m_pTrack->GetRenderSynth();
    INivoSoftSynth* pSoftSynth = pSynth ? pSynth->GetSoftSynth() : nullptr;
    const BOOL bCanProcess = CanProcessEvents(m_lastContext);
    if (pSoftSynth && bCanProcess && !m_pTrack->IsLayer())
        pSoftSynth->Stop(lTick);
    if (bCanProcess && !m_pTrack->IsLayer())
    {
        for (int i = 0; i < m_pTrack->GetOwnOutputCount(); ++i)
        {
            if (IOutputBranch* pBranch = m_pTrack->GetOwnOutputUnderGraphLock(i))
                pBranch->OnStop(lTick);
        }
    }
    m_bTriggerResetPending = TRUE;
    FlushPlugInEnvelopes();
    HRESULT hrEffects = NotifyMidiEffects(2, lTick, 0, CanProcessWithoutCountIn());
    if (FAILED(hrEffects))
        return hrEffects;

    if (!m_bEventsSent)
        return S_OK;
    // The reset goes out as the track's own messages: the output queue is the next window's
    // and is cleared before it delivers anything.
    HRESULT hr = m_pTrack->QueueControllerReset();
    if (FAILED(hr))
        return hr;
    m_bEventsSent = FALSE;
    return S_OK;
}

HRESULT CTrackRenderer::MakeExtraInstance(CPattern* pPattern, std::vector<CPatternInstance>* pVector)
{
    if (!pPattern)
        return E_POINTER;
    try
    {
        // The program's own instance: it takes no id from the counter a project saves.
        CPatternInstance instance = CPatternInstance::ConstructForOwnUse(pPattern);
        instance.SetEnd(kUnboundedEnd);
        instance.SetStart(0);
        pVector->push_back(instance);
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT CTrackRenderer::AddActivePatternInstance(CPattern* pPattern)
{
    return MakeExtraInstance(pPattern, &m_activeInstances);
}

HRESULT CTrackRenderer::AddPreviewInstance(CPattern* pPattern)
{
    return MakeExtraInstance(pPattern, &m_previewInstances);
}

HRESULT CTrackRenderer::AddActivePatternInstance(const CPatternInstance& instance)
{
    if (!instance.GetPattern())
        return E_POINTER;
    try
    {
        // The copy keeps the instance's id and settings; pattern mode plays it from 0 on.
        CPatternInstance copy(instance);
        if (FAILED(copy.SetStart(0)) || FAILED(copy.SetEnd(kUnboundedEnd)))
            return E_UNEXPECTED;
        if (copy.GetOffset() != 0 && FAILED(copy.SetOffset(0)))
            return E_UNEXPECTED;
        m_activeInstances.push_back(copy);
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT CTrackRenderer::AddPreviewInstance(const CPatternInstance& instance)
{
    if (!instance.GetPattern())
        return E_POINTER;
    try
    {
        m_previewInstances.push_back(instance);
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
    return S_OK;
}

void CTrackRenderer::ClearExtraInstances()
{
    m_activeInstances.clear();
    m_previewInstances.clear();
}

void CTrackRenderer::ResetRenderState(short nPatternId)
{
    m_nTimelineFirstActive = 0;
    m_bTriggerScanValid = FALSE;
    auto reset = [nPatternId](CPatternInstance& instance) {
        if (nPatternId == -1 || instance.GetPatternId() == nPatternId)
            instance.ResetRenderCursor();
    };
    if (CTimeline* pTimeline = m_pTrack->GetTimeline())
    {
        CTryReadLock lock(pTimeline->GetLock());
        if (lock.IsHeld())
            std::for_each(pTimeline->begin(), pTimeline->end(), reset);
    }
    std::for_each(m_activeInstances.begin(), m_activeInstances.end(), reset);
    std::for_each(m_previewInstances.begin(), m_previewInstances.end(), reset);
    if (CPatternInstance* pAutomation = m_pTrack->GetAutomationInstance())
        reset(*pAutomation);
}

// ---------------------------------------------------------------------------------------------
// The groove clips of the track's groove patterns, mixed into the audio player's buffers.

HRESULT CTrackRenderer::RenderGrooveClips(const GrooveClipWindow& window)
{
    CRenderScope render;
    if (!window.pBuffer || !window.pFormat)
        return E_POINTER;
    const LONG t0 = window.t0;
    const LONG t1 = window.t1;
    // Pattern mode: the instances of the active pattern, up to the first that plays no clip.
    if (window.bPatternMode)
    {
        for (CPatternInstance& instance : m_activeInstances)
        {
            if (instance.GetPatternId() != window.nActivePatternId)
                continue;
            if (!IsGroovePattern(instance))
                break;
            HRESULT hr = instance.RenderGrooveClip(window.pBuffer, window.pFormat, window.llFirst, window.llCount);
            if (FAILED(hr))
                return hr;
        }
    }
    const LONG lSource = m_pTrack->GetPlaySource();
    // The timeline (unless only the groove pane plays), from its first clip still sounding.
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    if (window.bArrangementPlaying && lSource != 1 && pTimeline)
    {
        CTryReadLock lock(pTimeline->GetLock());
        if (lock.IsHeld())
        {
            // A window before the last one (a locate or a loop) looks from the beginning again.
            if (t0 < m_lClipWindowStart || m_nClipFirstActive > pTimeline->size())
                m_nClipFirstActive = 0;
            m_lClipWindowStart = t0;
            // The window's ticks are its frames rounded to the nearest tick: an instance that
            // starts at t1 may sound in the window's last frames and one that ends at t0 in its
            // first. Those are looked at too; each clip cuts itself at the window's frames.
            for (size_t i = m_nClipFirstActive; i < pTimeline->size(); ++i)
            {
                CPatternInstance& instance = (*pTimeline)[i];
                if (instance.GetStart() > t1)
                    break;
                if (instance.GetEnd() < t0)
                {
                    if (i == m_nClipFirstActive)
                        m_nClipFirstActive = i + 1;
                    continue;
                }
                if (!IsGroovePattern(instance))
                    continue;
                HRESULT hr = instance.RenderGrooveClip(window.pBuffer, window.pFormat, window.llFirst, window.llCount);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    // The groove pane (unless only the timeline plays): every launched cell.
    if (!window.bArrangementPlaying || lSource == 0)
        return S_OK;
    return ForEachUnderTriedLock(m_pTrack->GetGroovePane(), [&](CPatternInstanceGroove& cell) {
        if (!cell.GetTriggerRequest() || !IsGroovePattern(cell))
            return S_OK;
        return cell.RenderGrooveClip(window.pBuffer, window.pFormat, window.llFirst, window.llCount, t0, t1);
    });
}
