// What views, tracks and the engine ask of the whole project (cached summaries, edit targets,
// parameter targets) and the operations on every track at once.

#include "CMidiDoc.h"

#include "IOutputBranch.h"

#include "CCritSecLock.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "IBus.h"
#include "ISynthWrap.h"

#include <algorithm>

namespace
{
    // A summary recomputed when its valid flag is clear; a failure stores the fallback.
    template <typename F>
    BOOL Summary(BOOL& bValue, BOOL& bValid, BOOL bOnFailure, F fnCompute)
    {
        // The flags are references to the document's members, so clearing the valid flag elsewhere
        // is what forces a new pass over the tracks. A fallback stored after an exception is
        // cached like a real answer and is not retried until that flag is cleared.
        if (!bValid)
        {
            try
            {
                bValue = fnCompute() ? TRUE : FALSE;
            }
            catch (...)
            {
                bValue = bOnFailure;
            }
            bValid = TRUE;
        }
        return bValue;
    }

    // The outputs of a track that carry its switches: each own output, or output 0 once for a layer.
    int SwitchedOutputs(CTrack* pTrack)
    {
        return pTrack->IsLayer() ? 1 : pTrack->GetOwnOutputCount();
    }
}

// ---------------------------------------------------------------------------------------------
// Cached summaries

BOOL CMidiDoc::IsNothingMuted()
{
    // The walk stops at the first muted output or bus. A main bus that cannot be fetched counts as
    // not muted, so it does not turn the answer to FALSE.
    return Summary(m_bNothingMuted, m_bNothingMutedValid, TRUE, [&] {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (!pTrack)
                continue;
            for (int i = 0; i < SwitchedOutputs(pTrack); ++i)
            {
                if (pTrack->IsMuted(i))
                    return false;
            }
        }
        for (auto& [id, pBus] : m_auxBusMap)
        {
            if (pBus && pBus->IsMuted())
                return false;
        }
        IBus* pMain = nullptr;
        return !(SUCCEEDED(GetMainBus(&pMain)) && pMain && pMain->IsMuted());
    });
}

// A project without tracks gives TRUE, the same answer as the fallback after an exception.
BOOL CMidiDoc::IsNoTrackSelected()
{
    return Summary(m_bNoTrackSelected, m_bNoTrackSelectedValid, TRUE, [&] {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (pTrack && pTrack->IsSelected())
                return false;
        }
        return true;
    });
}

// With no tracks the loop finds no counterexample and the answer is TRUE, whereas an exception
// gives FALSE.
BOOL CMidiDoc::AreAllTracksBypassed()
{
    return Summary(m_bAllBypassed, m_bAllBypassedValid, FALSE, [&] {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (pTrack && !pTrack->IsBypassed())
                return false;
        }
        return true;
    });
}

// Not the opposite of AreAllTracksBypassed: with one of three tracks bypassed this is TRUE and the
// other FALSE, and with no tracks this is FALSE and the other TRUE.
BOOL CMidiDoc::IsAnyTrackBypassed()
{
    return Summary(m_bAnyBypassed, m_bAnyBypassedValid, FALSE, [&] {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (pTrack && pTrack->IsBypassed())
                return true;
        }
        return false;
    });
}

// ---------------------------------------------------------------------------------------------
// Queries

BOOL CMidiDoc::AnyTrackInGrooveMode(BOOL* pbAll)
{
    BOOL bAny = FALSE;
    if (pbAll)
        *pbAll = TRUE;
    // There is no early exit, because a later track can still clear *pbAll. Play sources 1, 0 and
    // 2 return TRUE with *pbAll FALSE. When each track is frozen or there are none, the return is
    // FALSE while *pbAll stays TRUE, so read the two together.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack || pTrack->IsFrozen())
            continue;
        const LONG lMode = pTrack->GetPlaySource();
        if (lMode == 1 || lMode == 2)
            bAny = TRUE;
        else if (pbAll)
            *pbAll = FALSE;
    }
    return bAny;
}

BOOL CMidiDoc::AnyGrooveCellLaunched()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        // An active cell on a frozen track, or on one whose play source is 0, does not count as
        // launched.
        if (!pTrack || pTrack->IsFrozen() || pTrack->GetPlaySource() == 0)
            continue;
        BOOL bLaunched = FALSE;
        // The callback cannot end the walk, so bLaunched keeps the first hit and the later cells
        // are passed over without asking them.
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { bLaunched = bLaunched || cell.IsActive(); });
        if (bLaunched)
            return TRUE;
    }
    return FALSE;
}

BOOL CMidiDoc::HasPatternOfType(LONG lType)
{
    for (auto& [id, pPattern] : m_patternMap)
    {
        if (pPattern && pPattern->GetType() == lType)
            return TRUE;
    }
    return FALSE;
}

// Only the synth in slot 0 of a track is looked at, as in the two methods below. The name must
// match exactly, including case, and a null name is compared as an empty string.
BOOL CMidiDoc::IsReWireDeviceInUse(LPCWSTR pszName)
{
    const CString name(pszName ? pszName : u"");
    for (auto& [id, pTrack] : m_trackMap)
    {
        ISynthWrap* pSynth = pTrack && pTrack->GetSynthCount() > 0 ? pTrack->GetSynth(0) : nullptr;
        if (pSynth && pSynth->IsRewireDevice() && pSynth->GetName() == name)
            return TRUE;
    }
    return FALSE;
}

BOOL CMidiDoc::IsAnyReWirePanelOpen()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        ISynthWrap* pSynth = pTrack && pTrack->GetSynthCount() > 0 ? pTrack->GetSynth(0) : nullptr;
        if (pSynth && pSynth->IsRewirePanelOpen())
            return TRUE;
    }
    return FALSE;
}

// Hands the wrapper the names already taken by the tracks' slot 0 synths. A device used on two
// tracks is passed twice, and a failure stops the walk with the earlier names already added.
HRESULT CMidiDoc::ReportUsedReWireDevices(ISynthWrap* pWrapper)
{
    if (!pWrapper)
        return E_FAIL;
    for (auto& [id, pTrack] : m_trackMap)
    {
        ISynthWrap* pSynth = pTrack && pTrack->GetSynthCount() > 0 ? pTrack->GetSynth(0) : nullptr;
        if (!pSynth || !pSynth->IsRewireDevice())
            continue;
        HRESULT hr = pWrapper->AddReservedDeviceName(pSynth->GetName());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Track-wide operations

HRESULT CMidiDoc::UnsoloAllTracks()
{
    // The first failure ends the walk, so outputs already visited are unsoloed and the rest keep
    // their state.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            continue;
        for (int i = 0; i < SwitchedOutputs(pTrack); ++i)
        {
            HRESULT hr = pTrack->SetSoloed(i, FALSE);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CMidiDoc::UnmuteAll()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            continue;
        for (int i = 0; i < SwitchedOutputs(pTrack); ++i)
        {
            HRESULT hr = pTrack->SetMuted(i, FALSE);
            if (FAILED(hr))
                return hr;
        }
    }
    for (auto& [id, pBus] : m_auxBusMap)
    {
        HRESULT hr = pBus ? pBus->SetMuted(FALSE) : S_OK;
        if (FAILED(hr))
            return hr;
    }
    // A missing main bus is not an error here, but a main bus that refuses the change is.
    IBus* pMain = nullptr;
    if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
    {
        HRESULT hr = pMain->SetMuted(FALSE);
        if (FAILED(hr))
            return hr;
    }
    InvalidateSoloCache();
    return S_OK;
}

HRESULT CMidiDoc::ForEachTrackLocked()
{
    // The section is held until the method returns, across every track's effect chain. Nothing
    // called from PulseLiveInput may therefore wait for a thread that needs this same section.
    CCritSecLock lock(m_csInput.GetSection());
    // Each track's pending live input goes through its MIDI-effect chain; the first failure is
    // returned after every track had its pulse.
    HRESULT hrFirst = S_OK;
    for (auto& [id, pTrack] : m_trackMap)
    {
        HRESULT hr = pTrack ? pTrack->PulseLiveInput() : S_OK;
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

HRESULT CMidiDoc::ResetTransportState()
{
    m_bTransportFlag = FALSE;
    IAudioTransport* pTransport = GetAudioTransport();
    HRESULT hr = pTransport->Stop();
    // Each transport step runs only if the one before it succeeded, and the play mode is written
    // only when it is not already 0. The tracks' notes are flushed whatever happened here, and the
    // result is the first failure met.
    if (SUCCEEDED(hr) && pTransport->GetPlayMode() != 0)
        hr = pTransport->SetPlayMode(0);
    if (SUCCEEDED(hr))
        hr = pTransport->RequestReset();
    if (SUCCEEDED(hr))
    {
        // Kept in its own variable so that a success code from RequestReset other than S_OK is not
        // overwritten.
        HRESULT hrMidi = pTransport->ResetMidiOutputs();
        if (FAILED(hrMidi))
            hr = hrMidi;
    }
    // Every track lets go of its held live notes.
    for (auto& [id, pTrack] : m_trackMap)
    {
        HRESULT hrTrack = pTrack ? pTrack->FlushHeldNotes() : S_OK;
        if (FAILED(hrTrack) && SUCCEEDED(hr))
            hr = hrTrack;
    }
    return hr;
}

// A bus's position among the aux buses is also the index of the send that feeds it, so a position
// beyond the sends of a branch cannot be fed. Frozen and bypassed tracks are passed over; muting
// is not considered.
BOOL CMidiDoc::IsAuxBusFed(short nId)
{
    int nSend = -1;
    if (FAILED(GetAuxBusIndex(nId, &nSend)) || nSend < 0 || nSend >= OUTPUT_BRANCH_SEND_COUNT)
        return FALSE;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack || pTrack->IsFrozen() || pTrack->IsBypassed())
            continue;
        for (int i = 0; i < pTrack->GetOwnOutputCount(); ++i)
        {
            // A send whose filter could not be made feeds nothing.
            IOutputBranch* pBranch = pTrack->GetOutputBranch(i);
            if (pBranch && pBranch->IsSendEnabled(nSend) && pBranch->GetSendFilter(nSend))
                return TRUE;
        }
    }
    return FALSE;
}

HRESULT CMidiDoc::ConnectAuxSends(int nAuxIndex, BOOL bConnect)
{
    UNREFERENCED_PARAMETER(bConnect);
    // The tracks' sends are not walked here (CTrack::RefreshSends): a send changes on every new
    // track, which made filling a document quadratic, and each rebuild connects every enabled
    // send of a branch anyway.
    IBus* pBus = nullptr;
    // An index without a bus is treated as nothing to do rather than as a failure.
    if (FAILED(GetAuxBusByIndex(nAuxIndex, &pBus)) || !pBus)
        return S_OK;
    return pBus->RefreshFed();
}

// ---------------------------------------------------------------------------------------------
// Editing entry points for views

HRESULT CMidiDoc::GetEditTarget(short nContainerId, CPattern** ppPattern, CString* pName)
{
    if (!ppPattern && !pName)
        return E_INVALIDARG;
    CTrack* pTrack = nullptr;
    const LONG lActive = GetActivePatternInstanceId();
    // The active pattern is the target only if this container holds its instance, directly or
    // through one of its layers. Otherwise, and for buses, editing goes to the container's own
    // automation below. A container that is itself a layer is searched alone.
    if (lActive != -1 && SUCCEEDED(GetTrack(nContainerId, &pTrack)) && pTrack)
    {
        bool bHolds = pTrack->FindAnyInstance(lActive) != nullptr;
        if (!bHolds && !pTrack->IsLayer())
        {
            for (short nLayer : pTrack->GetLayerSet())
            {
                CTrack* pLayer = nullptr;
                if (SUCCEEDED(GetTrack(nLayer, &pLayer)) && pLayer && pLayer->FindAnyInstance(lActive))
                    bHolds = true;
            }
        }
        if (bHolds)
        {
            CPattern* pPattern = nullptr;
            HRESULT hr = GetPattern(GetActivePatternId(), &pPattern);
            if (FAILED(hr))
                return hr;
            if (ppPattern)
                *ppPattern = pPattern;
            if (pName)
                *pName = pPattern->GetName();
            return S_OK;
        }
    }
    CPattern* pAutomation = nullptr;
    CString label;
    HRESULT hr = GetContainerAutomation(nContainerId, &pAutomation, &label);
    if (FAILED(hr))
        return hr;
    if (ppPattern)
        *ppPattern = pAutomation;
    if (pName)
        *pName = label;
    return S_OK;
}

HRESULT CMidiDoc::SetAutomationValues(short nContainerId, const std::vector<DWORD>& handles, const std::vector<float>& values)
{
    if (handles.empty() || values.empty())
        return E_INVALIDARG;
    // Handles and values are paired by index, so lists of different length are refused before
    // anything is inserted.
    if (handles.size() != values.size())
        return E_UNEXPECTED;
    CPattern* pTarget = nullptr;
    HRESULT hr = GetEditTarget(nContainerId, &pTarget, nullptr);
    if (FAILED(hr))
        return hr;
    // One refused event does not stop the rest. If the second of three fails, the first and third
    // are still inserted and the result is 1, which is S_FALSE: SUCCEEDED accepts it, so a caller
    // that cares must compare with S_OK.
    HRESULT hrResult = 0;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        CNivoEvent event(NIVO_AUTOMATION);
        event.automation.lParam = static_cast<LONG>(handles[i]);
        event.automation.fValue = values[i];
        if (FAILED(pTarget->InsertEvent(event, FALSE, nullptr, FALSE, nullptr)))
            hrResult = 1;
    }
    return hrResult;
}

HRESULT CMidiDoc::PreviewNoteOnEditTrack(BYTE bKey, BYTE bVelocity)
{
    CTrack* pTrack = nullptr;
    short nChannel = -1;
    // The return value is not used; a null track is the sign that there is nothing to play on, and
    // that counts as success.
    GetEditTargetTrack(&pTrack, &nChannel);
    if (!pTrack)
        return S_OK;
    if (nChannel < 0)
    {
        // Without a channel from the edit target the track's own is used, and channel 0 when that
        // lies outside 0 to 15.
        nChannel = pTrack->GetMidiChannel();
        if (nChannel > 15 || nChannel < 0)
            nChannel = 0;
    }
    // Clamped to the MIDI key range after transposing: key 120 with a transpose of 12 gives 132
    // and plays as 127, and key 5 with -12 plays as 0.
    const int nKey = std::clamp(static_cast<int>(bKey) + pTrack->GetInputTranspose(), 0, 127);
    pTrack->SendNoteOn(nChannel, nKey, bVelocity);
    return S_OK;
}

HRESULT CMidiDoc::GetParamTarget(LONG lInstanceId, short nContainerId, std::vector<CString>* pLabels,
                                 std::vector<DWORD>* pHandles)
{
    if (nContainerId == -1)
        return E_INVALIDARG;
    if (!pLabels || !pHandles)
        return E_POINTER;
    CTrack* pTrack = nullptr;
    // The track holding the instance takes precedence over the container id. Both lookups are
    // judged by pTrack alone, so an instance that is not found falls through to the container, and
    // an id that is no track falls through to the buses.
    if (lInstanceId != -1)
        FindAnyInstance(lInstanceId, nullptr, &pTrack);
    if (!pTrack)
        GetTrack(nContainerId, &pTrack);
    // The set and its group: the track's outputs, else the aux bus's or the main bus's own.
    CControlParamSet* pSet = nullptr;
    GUID group = GUID_TrackOutputsSource;
    BOOL bBus = FALSE;
    if (pTrack)
    {
        pSet = pTrack->GetParamView();
    }
    else
    {
        IBus* pBus = nullptr;
        // The aux buses are tried first, so the main bus answers for an id that belongs to neither
        // a track nor an aux bus.
        if (SUCCEEDED(GetAuxBus(nContainerId, &pBus)) && pBus)
            group = GUID_AuxBusSource;
        else if (SUCCEEDED(GetMainBus(&pBus)) && pBus)
            group = GUID_MainBusSource;
        pSet = pBus ? pBus->GetParamSet() : nullptr;
        bBus = TRUE;
    }
    if (!pSet)
        return E_FAIL;
    try
    {
        if (FAILED(pSet->ListSourceParams(group, GUID_NULL, pLabels, pHandles, nullptr)))
            return E_FAIL;
        if (bBus)
        {
            // A bus's targets are its width, balance and mute.
            if (pLabels->size() != pHandles->size())
                return E_UNEXPECTED;
            size_t nKept = 0;
            // Filters both lists in place, keeping handles 3 to 5 with their labels. Handles 2, 3,
            // 6, 5 become 3, 5. nKept never passes i, so no entry is overwritten before it has
            // been read, and the resize then cuts off the leftovers.
            for (size_t i = 0; i < pHandles->size(); ++i)
            {
                const DWORD dw = (*pHandles)[i];
                if (dw < 3 || dw > 5)
                    continue;
                (*pHandles)[nKept] = dw;
                (*pLabels)[nKept] = (*pLabels)[i];
                ++nKept;
            }
            pHandles->resize(nKept);
            pLabels->resize(nKept);
        }
    }
    catch (...)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMidiDoc::GetContainerParamGroup(short nContainerId, std::vector<CControlParamSet::CSourceId>* pSources,
                                         std::vector<CString>* pNames, CControlParamSet** ppSet,
                                         CControlParamSet::CSourceId* pSynthIds, CControlParamSet::CSourceId* pGroup)
{
    // A track with its outputs' group and its instrument's identity; else an aux bus with its
    // own group, else the main bus with its own.
    CControlParamSet* pSet = nullptr;
    // For a bus this pair stays GUID_NULL, which is what the caller receives in pSynthIds.
    CControlParamSet::CSourceId synthIds = {GUID_NULL, GUID_NULL};
    GUID group = GUID_TrackOutputsSource;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(GetTrack(nContainerId, &pTrack)) && pTrack)
    {
        // Required even when the caller passes no pSynthIds: a track whose synth ids cannot be
        // read fails the whole call.
        if (FAILED(pTrack->GetSynthIds(0, &synthIds.source, &synthIds.identity)))
            return E_FAIL;
        pSet = pTrack->GetParamView();
    }
    else
    {
        IBus* pBus = nullptr;
        group = GUID_AuxBusSource;
        if (FAILED(GetAuxBus(nContainerId, &pBus)) || !pBus)
        {
            group = GUID_MainBusSource;
            if (FAILED(GetMainBus(&pBus)) || !pBus)
                return E_FAIL;
        }
        pSet = pBus->GetParamSet();
    }
    if (!pSet)
        return E_FAIL;
    // These three outputs are optional and are written before the sources are listed, so they are
    // already filled in if ListSources then fails.
    if (ppSet)
        *ppSet = pSet;
    if (pSynthIds)
        *pSynthIds = synthIds;
    if (pGroup)
        *pGroup = {group, GUID_NULL};
    return pSet->ListSources(pSources, pNames);
}
