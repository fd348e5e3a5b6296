// The document's state of what the user works on: the active container, pattern and instance
// with their listeners, the preview queues, the input and record targets, the repairs after
// every command, markers, meter/key changes, swing and MIDI sync output.

#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CRenderSharedLock.h"
#include "CGroovePaneList.h"
#include "CMultiStepCommand.h"
#include "CMvCommand.h"
#include "CCommandHistory.h"
#include "CPattern.h"
#include "CPatternCache.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetStep.h"
#include "IAudioTransport.h"
#include "IBus.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    // InsertMarker and DeleteMarker both pass this to OpenOwnCommand, so the two kinds of marker
    // edit carry the same hint.
    const int kMarkerHint = 0x1000;
}

// ---------------------------------------------------------------------------------------------
// Active container

HRESULT CMidiDoc::RecordActiveContainer(short nId, CCommand* pCommand)
{
    // The flag is up only while the step is recorded. The result is kept in hr and returned after
    // the flag is lowered, so a failed record does not leave it set.
    m_bQuietContainerSet = TRUE;
    HRESULT hr = UndoRecord::Catch([&] {
        // The nothrow new yields null when memory runs out, so that case is left to Record and is
        // not tested here.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, short>(&m_activeContainer, 0, nId));
        return S_OK;
    });
    m_bQuietContainerSet = FALSE;
    return hr;
}

// Records the new ID if it differs, lets the track selection follow if configured, then tells the
// listeners. They are normally called only when the kind of container changes: going from track 3
// to track 5 calls nobody, going from the main bus to track 5 calls OnTrackActivated(5).
// bNotifyAnyway forces the call.
HRESULT CMidiDoc::SetActiveContainer(short nId, BOOL bNotifyAnyway, CCommand* pCommand)
{
    if (nId == -1)
        return E_INVALIDARG;
    // Read before the step is recorded, because the choice of listeners below still needs the
    // previous ID.
    const short nOld = GetActiveContainerId();
    if (nId != nOld)
    {
        HRESULT hr = RecordActiveContainer(nId, pCommand);
        if (FAILED(hr))
            return hr;
    }
    CTrack* pTrack = nullptr;
    const bool bTrack = SUCCEEDED(GetTrack(nId, &pTrack)) && pTrack;
    CAppConfig* pConfig = GetAppConfig();
    // This stands outside the test for a changed ID, so activating the already active track again
    // also reduces the selection to that track.
    if (bTrack && pConfig && pConfig->GetXOmniFollowsActiveTrack())
    {
        DeselectAllTracks();
        pTrack->SetSelected(TRUE);
        InvalidateTrackSelectionCount();
    }

    // Who is told depends on the kinds of the old and the new ID.
    CTrack* pOldTrack = nullptr;
    // If the lookup of the old ID fails, it counts as no track, and the listeners are then told
    // even when one track follows another.
    const bool bOldTrack = nOld != -1 && SUCCEEDED(GetTrack(nOld, &pOldTrack));
    const bool bOldAux = nOld != -1 && m_auxBusMap.count(nOld);
    // The callbacks run over a copy, so a listener may add or remove listeners without upsetting
    // the loop. One removed during the round is still in the copy, so it must stay alive until the
    // round ends.
    std::vector<IActiveContainerListener*> listeners(m_listeners.begin(), m_listeners.end());
    if (bTrack)
    {
        if (!bOldTrack || bNotifyAnyway)
        {
            for (IActiveContainerListener* pListener : listeners)
                pListener->OnTrackActivated(nId);
        }
        return S_OK;
    }
    if (m_auxBusMap.count(nId))
    {
        if (!bOldAux || bNotifyAnyway)
        {
            for (IActiveContainerListener* pListener : listeners)
                pListener->OnAuxBusActivated(nId);
        }
        return S_OK;
    }
    if (!IsMainBusId(nId))
        return E_INVALIDARG;
    // Without tracks the main bus is announced even if it was already the active container.
    if (!IsMainBusId(nOld) || m_trackMap.empty() || bNotifyAnyway)
    {
        for (IActiveContainerListener* pListener : listeners)
            pListener->OnMainBusActivated(nId);
    }
    return S_OK;
}

HRESULT CMidiDoc::ActivateTrackAt(int nPos, CCommand* pCommand)
{
    // Positions index m_trackIds, not the map sorted by ID: with m_trackIds holding 7 and 2,
    // position 0 activates track 7. The check relies on GetTrackCount agreeing with the length of
    // that list.
    if (nPos < 0 || nPos >= GetTrackCount())
        return E_INVALIDARG;
    return SetActiveContainer(m_trackIds[static_cast<size_t>(nPos)], FALSE, pCommand);
}

HRESULT CMidiDoc::ActivateAuxBusAt(int nPos, CCommand* pCommand)
{
    if (nPos < 0 || nPos >= GetAuxBusCount())
        return E_INVALIDARG;
    return SetActiveContainer(m_auxBusIds[static_cast<size_t>(nPos)], FALSE, pCommand);
}

HRESULT CMidiDoc::ActivateMainBus(int nIndex, CCommand* pCommand)
{
    IBus* pMain = nullptr;
    // Index 0 is the one accepted value; the ID to activate is then asked of the bus itself.
    if (nIndex != 0 || FAILED(GetMainBus(&pMain)) || !pMain)
        return E_INVALIDARG;
    return SetActiveContainer(pMain->GetId(), FALSE, pCommand);
}

// Tells the listeners about nId without comparing it with the active container, changing that
// container or recording a step.
HRESULT CMidiDoc::NotifyActiveContainerListeners(short nId)
{
    std::vector<IActiveContainerListener*> listeners(m_listeners.begin(), m_listeners.end());
    // The callback is chosen before the loop, so an ID that names no container returns with no
    // listener called.
    void (IActiveContainerListener::*pfn)(short) = nullptr;
    if (m_trackMap.count(nId))
        pfn = &IActiveContainerListener::OnTrackActivated;
    else if (m_auxBusMap.count(nId))
        pfn = &IActiveContainerListener::OnAuxBusActivated;
    else if (IsMainBusId(nId))
        pfn = &IActiveContainerListener::OnMainBusActivated;
    else
        return E_INVALIDARG;
    for (IActiveContainerListener* pListener : listeners)
        (pListener->*pfn)(nId);
    return S_OK;
}

HRESULT CMidiDoc::AddActiveContainerListener(IActiveContainerListener* pListener)
{
    if (!pListener)
        return E_POINTER;
    try
    {
        // Listeners are kept as bare pointers without a reference, so each must be removed before
        // it is destroyed. Adding one twice gives S_FALSE and leaves a single entry, so one
        // removal is enough.
        return m_listeners.insert(pListener).second ? S_OK : S_FALSE;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CMidiDoc::RemoveActiveContainerListener(IActiveContainerListener* pListener)
{
    return m_listeners.erase(pListener) ? S_OK : S_FALSE;
}

// Answers with a usable container without repairing the stored ID: if the active one no longer
// exists, the main bus's ID is returned, and -1 if there is no main bus either.
short CMidiDoc::GetValidActiveContainerId()
{
    const short nActive = GetActiveContainerId();
    if (nActive != -1 && IsContainerId(nActive))
        return nActive;
    IBus* pMain = nullptr;
    if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
        return pMain->GetId();
    return -1;
}

BOOL CMidiDoc::IsMainBusId(short nId)
{
    IBus* pMain = nullptr;
    return nId != -1 && SUCCEEDED(GetMainBus(&pMain)) && pMain && pMain->GetId() == nId;
}

// ---------------------------------------------------------------------------------------------
// Active pattern and instance

HRESULT CMidiDoc::GetActivePattern(CPattern** ppPattern)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    // No active pattern is a success code with a null pointer, so callers that test with SUCCEEDED
    // must test the pointer too, as ValidateActiveIds does.
    if (GetActivePatternId() == -1)
        return S_FALSE;
    return GetPattern(GetActivePatternId(), ppPattern);
}

HRESULT CMidiDoc::SetActivePattern(short nId, CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    // -1 is valid and clears the active pattern. The lookup comes before the comparison with the
    // current ID, so an ID that cannot be found is refused even if it is the active one.
    if (nId != -1 && FAILED(GetPattern(nId, &pPattern)))
        return E_INVALIDARG;
    if (nId == GetActivePatternId())
        return S_OK;
    return UndoRecord::Catch([&] {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, short>(&m_activePattern, 0, nId));
        return S_OK;
    });
}

HRESULT CMidiDoc::SetActivePatternInMultiStep(short nId, CUndoMultiStep* pMultiStep)
{
    // The local wrapper presents the multi-step as a command, so both routes share one setter; it
    // has to live until that call returns.
    CMultiStepCommand target(pMultiStep);
    return SetActivePattern(nId, target.Target());
}

BOOL CMidiDoc::InstanceExistsOnSomeTrack(LONG lId)
{
    if (lId == -1)
        return FALSE;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->FindAnyInstance(lId))
            return TRUE;
    }
    return FALSE;
}

// Makes an instance active together with its pattern, under the same command. -1 clears the
// instance alone and leaves the active pattern as it is.
HRESULT CMidiDoc::SetActivePatternInstance(LONG lId, CCommand* pCommand)
{
    if (lId != -1 && !InstanceExistsOnSomeTrack(lId))
        return E_UNEXPECTED;
    return UndoRecord::Catch([&] {
        // The low 16 bits of an instance ID are its pattern ID: 0x00020005 belongs to pattern 5.
        // For -1 this would give -1 as well, which is why the next test excludes it.
        const short nPattern = static_cast<short>(lId & 0xFFFF);
        if (lId != -1 && nPattern != GetActivePatternId())
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, short>(&m_activePattern, 0, nPattern));
        if (lId != GetActivePatternInstanceId())
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, LONG>(&m_activeInstance, 0, lId));
        return S_OK;
    });
}

HRESULT CMidiDoc::SetActivePatternInstanceInMultiStep(LONG lId, CUndoMultiStep* pMultiStep)
{
    CMultiStepCommand target(pMultiStep);
    return SetActivePatternInstance(lId, target.Target());
}

HRESULT CMidiDoc::SetActivePatternInstanceNoUndo(LONG lId)
{
    // Goes straight to the slot: neither the existence of the instance nor its match with the
    // active pattern is checked here, so the caller must see to both.
    return m_activeInstance.Set(0, lId);
}

// Finds the track on which the edited material is heard: the one holding the active instance, or,
// with only a pattern active, the preview track. The channel is filled in for an instance only and
// is otherwise -1. S_FALSE goes with a null track.
HRESULT CMidiDoc::GetEditTargetTrack(CTrack** ppTrack, short* pnChannel)
{
    if (!ppTrack)
        return E_POINTER;
    *ppTrack = nullptr;
    if (pnChannel)
        *pnChannel = -1;
    const LONG lActive = GetActivePatternInstanceId();
    if (lActive != -1)
    {
        for (auto& [id, pTrack] : m_trackMap)
        {
            CPatternInstanceBase* pInstance = pTrack ? pTrack->FindAnyInstance(lActive) : nullptr;
            if (pInstance)
            {
                *ppTrack = pTrack;
                if (pnChannel)
                    *pnChannel = pInstance->GetChannel();
                return S_OK;
            }
        }
        // An active instance that no track holds ends the search; the active pattern is not tried
        // instead. ValidateActiveIds therefore clears such an ID before it calls this method.
        return S_FALSE;
    }
    if (GetActivePatternId() != -1)
    {
        std::vector<short> ids;
        if (GetPreviewTrackIds(&ids) == S_OK && !ids.empty())
            return GetTrack(ids[0], ppTrack);
    }
    return S_FALSE;
}

// Delivers at most one ID: the active container if it is a track, else the track chosen last time,
// else the first in m_trackIds, else the lowest ID. After a call with track 4 active, switching to
// an aux bus thus leaves the preview on track 4. The vector must come in empty.
HRESULT CMidiDoc::GetPreviewTrackIds(std::vector<short>* pIds)
{
    if (!pIds)
        return E_POINTER;
    if (!pIds->empty())
        return E_UNEXPECTED;
    if (m_trackMap.empty())
    {
        m_nLastPreviewTrack = -1;
        return S_FALSE;
    }
    short nId = -1;
    if (m_trackMap.count(GetActiveContainerId()))
        nId = GetActiveContainerId();
    else if (m_nLastPreviewTrack != -1 && m_trackMap.count(m_nLastPreviewTrack))
        nId = m_nLastPreviewTrack;
    else if (!m_trackIds.empty())
        nId = m_trackIds[0];
    else
        nId = m_trackMap.begin()->first;
    try
    {
        pIds->push_back(nId);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    m_nLastPreviewTrack = nId;
    return S_OK;
}

// Puts the active track first and the others after it in ID order: if 2, 5 and 9 all take input
// and 5 is active, the result is 5, 2, 9. S_OK may come with an empty list; S_FALSE means that the
// document has no tracks.
HRESULT CMidiDoc::GetInputTrackIds(std::vector<short>* pIds)
{
    if (!pIds)
        return E_POINTER;
    if (!pIds->empty())
        return E_UNEXPECTED;
    if (m_trackMap.empty())
        return S_FALSE;
    try
    {
        const short nActive = GetActiveContainerId();
        CTrack* pActive = nullptr;
        if (SUCCEEDED(GetTrack(nActive, &pActive)) && pActive && pActive->IsMidiInputActive())
            pIds->push_back(nActive);
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (id != nActive && pTrack && pTrack->IsMidiInputActive())
                pIds->push_back(id);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::GetRecordTargetIds(std::vector<short>* pIds)
{
    if (!pIds)
        return E_POINTER;
    if (!pIds->empty())
        return E_UNEXPECTED;
    // S_FALSE for a document without tracks passes this test on purpose, so that armed buses are
    // still collected. The final answer depends on the list, not on this code.
    HRESULT hr = GetInputTrackIds(pIds);
    if (FAILED(hr))
        return hr;
    try
    {
        for (auto& [id, pBus] : m_auxBusMap)
        {
            if (pBus && pBus->IsArmed())
                pIds->push_back(id);
        }
        IBus* pMain = nullptr;
        if (SUCCEEDED(GetMainBus(&pMain)) && pMain && pMain->IsArmed())
            pIds->push_back(pMain->GetId());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return pIds->empty() ? S_FALSE : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Repairs after a command

HRESULT CMidiDoc::RecalcSongLength()
{
    // The song ends where the last timeline ends: ends of 1920 and 3840 give 3840. Starting from 0
    // gives length 0 to a document without tracks, and a track whose extent cannot be read is left
    // out.
    LONG lSongEnd = 0;
    for (auto& [id, pTrack] : m_trackMap)
    {
        CTimeline* pTimeline = pTrack ? pTrack->GetTimeline() : nullptr;
        LONG lStart = 0;
        LONG lEnd = 0;
        if (pTimeline && SUCCEEDED(pTimeline->GetExtent(&lStart, &lEnd)))
            lSongEnd = std::max(lSongEnd, lEnd);
    }
    m_nSongLength = lSongEnd;
    return S_OK;
}

HRESULT CMidiDoc::InvalidateInstancesOfPattern(short nPatternId)
{
    {
        // The renderers' cursors are the render pass's: they are reset under the graph lock.
        CRenderSharedLock graph(m_csGraph.GetSection());
        ResetTrackRenderCursors(nPatternId);
    }
    // Called after the block above has released the graph lock; only the track cursors are reset
    // under it.
    return InvalidateBusInstances(nPatternId);
}

// For callers that already hold the graph lock. Unlike the method above, it leaves the bus part
// under the caller's lock too.
HRESULT CMidiDoc::InvalidateInstancesOfPatternLocked(short nPatternId)
{
    ResetTrackRenderCursors(nPatternId);
    return InvalidateBusInstances(nPatternId);
}

void CMidiDoc::ResetTrackRenderCursors(short nPatternId)
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->GetRenderer())
            pTrack->GetRenderer()->ResetRenderState(nPatternId);
    }
}

// Visits every bus even after a failure, so one bad bus does not leave stale instances in the
// rest, and returns the first error met.
HRESULT CMidiDoc::InvalidateBusInstances(short nPatternId)
{
    HRESULT hr = S_OK;
    for (auto& [id, pBus] : m_auxBusMap)
    {
        HRESULT hrBus = pBus ? pBus->InvalidateInstances(nPatternId) : S_OK;
        if (FAILED(hrBus) && SUCCEEDED(hr))
            hr = hrBus;
    }
    IBus* pMain = nullptr;
    if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
    {
        HRESULT hrBus = pMain->InvalidateInstances(nPatternId);
        if (FAILED(hrBus) && SUCCEEDED(hr))
            hr = hrBus;
    }
    return hr;
}

// A groove pattern is started on the main bus and ignores previewTracks; other patterns are queued
// on each listed track. Tracks without a renderer are skipped, so S_OK does not prove that
// something was queued. It takes no lock itself: ValidateActiveIds calls it under the graph lock.
HRESULT CMidiDoc::QueuePatternPreview(CPattern* pPattern, const std::vector<short>& previewTracks)
{
    if (!pPattern)
        return E_POINTER;
    if (pPattern->GetType() == PATTERN_GROOVE)
    {
        IBus* pMain = nullptr;
        HRESULT hr = GetMainBus(&pMain);
        return SUCCEEDED(hr) && pMain ? pMain->StartPreview(pPattern->GetId()) : hr;
    }
    HRESULT hr = S_OK;
    for (short nId : previewTracks)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrack(nId, &pTrack)) || !pTrack || !pTrack->GetRenderer())
            continue;
        HRESULT hrQueue = pTrack->GetRenderer()->AddPreviewInstance(pPattern);
        if (SUCCEEDED(hrQueue))
            m_bPreview = TRUE;
        else if (SUCCEEDED(hr))
            hr = hrQueue;
    }
    return hr;
}

// Empties the preview queues, drops dead IDs, then fills the queues afresh, so repeated calls do
// not pile up entries. The order matters, since the target track is derived from the IDs just
// repaired.
HRESULT CMidiDoc::ValidateActiveIds()
{
    // The preview queues are the render pass's: they change under the graph lock.
    CRenderSharedLock graph(m_csGraph.GetSection());
    // The pattern-mode and preview lists empty, the main bus's preview stops.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->GetRenderer())
            pTrack->GetRenderer()->ClearExtraInstances();
    }
    IBus* pMain = nullptr;
    if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
        pMain->StopPreview();

    // IDs that name nothing any more.
    CPattern* pPattern = nullptr;
    if (m_activePattern.GetActive() != -1 && FAILED(GetPattern(m_activePattern.GetActive(), &pPattern)))
        m_activePattern.Clear();
    // The slot is written directly rather than through SetActivePatternInstance, so this repair
    // records no undo step.
    if (m_activeInstance[0] != -1 && !InstanceExistsOnSomeTrack(m_activeInstance[0]))
        m_activeInstance[0] = -1;
    m_bInstancesChanged = 0;

    // The edited pattern is heard on its track: the pattern-mode list that Pattern Preview
    // (play mode 1) plays holds the active instance, or without one the active pattern.
    m_bPreview = FALSE;
    CTrack* pTarget = nullptr;
    GetEditTargetTrack(&pTarget, nullptr);
    if (pTarget && pTarget->GetRenderer())
    {
        const LONG lActive = GetActivePatternInstanceId();
        // GetEditTargetTrack accepts an instance of any kind, while this lookup wants a pattern
        // instance. If it finds none, the active pattern is queued instead.
        CPatternInstance* pInstance = lActive != -1 ? pTarget->FindPatternInstance(lActive) : nullptr;
        HRESULT hrQueue = S_FALSE;
        if (pInstance)
            hrQueue = pTarget->GetRenderer()->AddActivePatternInstance(*pInstance);
        else if (SUCCEEDED(GetActivePattern(&pPattern)) && pPattern)
            hrQueue = pTarget->GetRenderer()->AddActivePatternInstance(pPattern);
        // S_FALSE, the starting value, means that nothing was queued, so SUCCEEDED would switch
        // the preview flag on wrongly.
        if (hrQueue == S_OK)
            m_bPreview = TRUE;
    }

    // The selected patterns of the cache and of the document on the preview track.
    std::vector<short> previewTracks;
    if (GetPreviewTrackIds(&previewTracks) == S_OK)
    {
        std::vector<CPattern*> selected;
        if (CPatternCache* pCache = CPatternCache::GetInstance())
            pCache->GetSelectedPatterns(&selected);
        for (auto& [id, pMapped] : m_patternMap)
        {
            if (pMapped && pMapped->IsSelected())
            {
                try
                {
                    selected.push_back(pMapped);
                }
                catch (...)
                {
                    // When memory runs out, the patterns gathered so far are still previewed; the
                    // repair itself does not fail.
                    break;
                }
            }
        }
        for (CPattern* pSelected : selected)
            QueuePatternPreview(pSelected, previewTracks);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Markers and meter/key changes

HRESULT CMidiDoc::InsertMarker(const CMarker& marker, BOOL bMakeCommand, CCommand* pCommand)
{
    CMvCommand* pOwn = nullptr;
    // A command is opened here only if the caller passed none and asked for one. Any answer but
    // S_OK from opening it returns before the marker list is touched.
    if (!pCommand && bMakeCommand)
    {
        CString label;
        label.Format(LoadResString(16458), marker.GetName());
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kMarkerHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    // After the last marker whose tick is not greater.
    int nPos = 0;
    // With ticks 0, 480, 480 and 960, a new marker at 480 gets position 3, so markers on one tick
    // keep their order of insertion. The scan stops at the first greater tick and so relies on a
    // sorted list.
    while (nPos < static_cast<int>(m_markers.size()) && m_markers[static_cast<size_t>(nPos)].GetTick() <= marker.GetTick())
        ++nPos;
    HRESULT hr = UndoRecord::Catch([&] {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CMarker>(&m_markers, nPos, marker));
        return S_OK;
    });
    // Passing pOwn, not pCommand, leaves a command supplied by the caller for the caller to
    // finish.
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::DeleteMarker(int nIndex, BOOL bMakeCommand)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_markers.size()))
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    if (bMakeCommand)
    {
        CString label;
        // The label takes the marker's name now, while the marker is still in the list.
        label.Format(LoadResString(16459), m_markers[static_cast<size_t>(nIndex)].GetName());
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kMarkerHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoRemoveStep<int, CMarker>(&m_markers, nIndex));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::InsertMeterKey(int nTick, CMeterKey* pChange, BOOL bMakeCommand, CMvCommand* pCommand)
{
    return m_meterKeys.InsertMeterKey(nTick, pChange, bMakeCommand != FALSE, pCommand);
}

HRESULT CMidiDoc::DeleteMeterKey(int nIndex, BOOL bMakeCommand, CMvCommand* pCommand)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_meterKeys.size()))
        return E_INVALIDARG;
    return m_meterKeys.DeleteMeterKey(nIndex, bMakeCommand != FALSE, pCommand);
}

HRESULT CMidiDoc::ReadMeterKeyFromStream(int nTick, CMeterKey* pChange)
{
    return m_meterKeys.ApplyHostMeterKey(nTick, pChange);
}

HRESULT CMidiDoc::ClearMeterKeys(DWORD dwKeep)
{
    // Any bit set in the low byte keeps the meter and key changes: 0x01 returns here, 0x100 goes
    // on to the restore.
    if (dwKeep & 0xFF)
        return S_FALSE;
    return m_meterKeys.RestoreHostMeterKey();
}

// ---------------------------------------------------------------------------------------------
// Swing and MIDI sync output

HRESULT CMidiDoc::SetSwing(float fSwing)
{
    // NaN needs its own test because both comparisons are false for it. The limits 0 and 1 are
    // themselves accepted.
    if (std::isnan(fSwing) || fSwing < 0.0f || fSwing > 1.0f)
        return E_INVALIDARG;
    // One store, which the tracks read when they render; each track hands it on to its
    // arpeggiator.
    m_fSwing = fSwing;
    HRESULT hr = S_OK;
    for (short nId : m_trackIds)
    {
        CTrack* pTrack = nullptr;
        if (GetTrack(nId, &pTrack) != S_OK || !pTrack)
            continue;
        // A track that fails does not stop the others, and the new swing stays stored; the caller
        // gets the first error.
        HRESULT hrTrack = pTrack->SetDocumentAmount(fSwing);
        if (FAILED(hrTrack) && SUCCEEDED(hr))
            hr = hrTrack;
    }
    return FAILED(hr) ? hr : S_OK;
}

// Tells whether sync can really go out, not just what is stored: without an output port it answers
// 0 even while m_lMidiSyncOut is 1.
LONG CMidiDoc::IsMidiSyncOutEnabled()
{
    LONG lPort = kNoMidiSyncPort;
    if (FAILED(GetAudioTransport()->GetMidiSyncOutputPort(&lPort)) || lPort == kNoMidiSyncPort)
        return 0;
    return m_lMidiSyncOut;
}

HRESULT CMidiDoc::EnableMidiSyncOut(LONG lOn)
{
    IAudioTransport* pTransport = GetAudioTransport();
    LONG lPort = kNoMidiSyncPort;
    if (FAILED(pTransport->GetMidiSyncOutputPort(&lPort)))
    {
        // Without a sync generator nothing can be started; the switch is kept, so the project
        // saves the setting it loaded.
        m_lMidiSyncOut = lOn ? 1 : 0;
        return lOn ? E_UNEXPECTED : S_OK;
    }
    if (lPort == kNoMidiSyncPort)
    {
        // Here a generator exists but no port is chosen, so the switch is cleared, unlike the case
        // above where it is kept. S_FALSE is returned for switching off as well.
        m_lMidiSyncOut = 0;
        return S_FALSE;
    }
    m_lMidiSyncOut = lOn ? 1 : 0;
    // Only the attached document drives the engine's clock output.
    CMidiDoc* pAttached = nullptr;
    // For a document that is not attached the switch is stored and reported as success, but the
    // clock is left alone.
    if (FAILED(pTransport->GetDocument(&pAttached)) || pAttached != this)
        return S_OK;
    return pTransport->RunMidiSync(lOn ? TRUE : FALSE);
}
