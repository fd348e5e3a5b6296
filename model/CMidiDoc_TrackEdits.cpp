// The document's track and bus edits: clone, layer, insert, rename, move and delete tracks,
// rename and re-parameterise buses, and the numbers and names that labels and views show.

#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CMvCommand.h"
#include "CTrack.h"
#include "CUndoCheckIsRewirePanelAppOpen.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetBusAttributeSteps.h"
#include "CUndoSetTrackNameStep.h"
#include "CUndoSetTrackParamStep.h"
#include "IBus.h"
#include "ISynthWrap.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <new>

namespace
{
    // The hints 0x28, 0x68 and 0x8 share bit 0x8 with the mask 0x100D that CMvCommand::Repair
    // tests, so inserting, deleting or moving a track also kicks the disk reader after submit,
    // undo and redo. The hints 0x10 and 0x200 miss that mask, so renames and parameter changes do
    // not.
    const int kInsertTrackHint = 0x28;
    const int kTrackNameHint = 0x10;
    const int kDeleteTrackHint = 0x68;
    const int kMoveTrackHint = 0x8;
    const int kBusHint = 0x200;
    const int kTrackParamHint = 0x10;

    // A parameter change: one step, in a command of its own when asked (the views are not
    // refreshed, the document is not marked modified); hrWhenOpen when another command is open.
    template <typename FStep>
    HRESULT RecordParamStep(CMidiDoc* pDocument, BOOL bMakeCommand, const CString& strLabel, int nHint,
                            HRESULT hrWhenOpen, FStep fnMakeStep)
    {
        // Stays null without bMakeCommand; the step is then done without record and FinishOwn just
        // hands hr back.
        CMvCommand* pOwn = nullptr;
        if (bMakeCommand)
        {
            HRESULT hrOpen = OpenOwnCommand(&pOwn, pDocument, strLabel, nHint, 0, 0, hrWhenOpen);
            // The test is against S_OK and not FAILED because hrWhenOpen may be S_FALSE. No
            // command exists in that case, and going on would change the value with no way to undo
            // it.
            if (hrOpen != S_OK)
                return hrOpen;
        }
        HRESULT hr = UndoRecord::Catch([&] {
            UndoRecord::Record(static_cast<CCommand*>(pOwn), fnMakeStep());
            return S_OK;
        });
        return CMvCommand::FinishOwn(pOwn, hr);
    }

    // Tracks and buses name their formatter differently; these two overloads let the ParamTexts
    // template serve both, chosen by the owner's pointer type.
    HRESULT FormatValueText(CTrack* pTrack, DWORD dwHandle, float fValue, CString* pText)
    {
        return pTrack->FormatValue(dwHandle, fValue, pText);
    }
    HRESULT FormatValueText(IBus* pBus, DWORD dwHandle, float fValue, CString* pText)
    {
        return pBus->FormatParamValue(dwHandle, fValue, pText);
    }

    // The parameter's label and the value's text that a parameter change's label shows; the
    // value's formatting failure is returned.
    template <typename T>
    HRESULT ParamTexts(T* pOwner, DWORD dwHandle, float fValue, CString* pParam, CString* pValue)
    {
        // A value that cannot be formatted stops the whole change, because RecordParamChange
        // returns before it makes a step. The result of GetParamLabel is not looked at.
        HRESULT hr = FormatValueText(pOwner, dwHandle, fValue, pValue);
        if (FAILED(hr))
            return hr;
        pOwner->GetParamLabel(dwHandle, pParam);
        return S_OK;
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers and names

void CMidiDoc::UpdateTrackIndexes()
{
    // Walks the track order once. Ordinary tracks get a master index from 0, layers a count from 1
    // that restarts at each ordinary track, and the index that does not apply is set to -1. The
    // order A, a1, a2, B (a1 and a2 being layers) gives A 0, a1 1, a2 2 and B 1. The result fits
    // only while layers stand after their own master.
    int nMaster = 0;
    int nLayer = 0;
    for (short nId : m_trackIds)
    {
        auto it = m_trackMap.find(nId);
        // An ID that has no track in the map is passed over and uses up no number.
        if (it == m_trackMap.end() || !it->second)
            continue;
        CTrack* pTrack = it->second;
        if (pTrack->IsLayer())
        {
            pTrack->SetLayerIndex(++nLayer);
            pTrack->SetMasterIndex(-1);
        }
        else
        {
            pTrack->SetMasterIndex(nMaster++);
            pTrack->SetLayerIndex(-1);
            nLayer = 0;
        }
    }
}

// The result is a place in m_trackIds with layers counted, so it is not the number that labels
// show; -1 when the ID is not listed.
int CMidiDoc::IndexOfTrack(short nId) const
{
    for (size_t i = 0; i < m_trackIds.size(); ++i)
    {
        if (m_trackIds[i] == nId)
            return static_cast<int>(i);
    }
    return -1;
}

// A position out of range gives -1, the ID for which GetContainerName returns an empty name.
short CMidiDoc::TrackIdAt(int nPos) const
{
    if (nPos < 0 || nPos >= static_cast<int>(m_trackIds.size()))
        return -1;
    return m_trackIds[static_cast<size_t>(nPos)];
}

int CMidiDoc::IndexOfAuxBus(short nId) const
{
    for (size_t i = 0; i < m_auxBusIds.size(); ++i)
    {
        if (m_auxBusIds[i] == nId)
            return static_cast<int>(i);
    }
    return -1;
}

// Tries the tracks, then the aux buses, and falls back to the main bus for an ID that neither
// knows. A stale ID therefore yields the main bus's name, not an error or an empty text.
CString CMidiDoc::GetContainerName(short nId)
{
    if (nId == -1)
        return CString();
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(GetTrack(nId, &pTrack)) && pTrack)
    {
        if (!pTrack->GetOwnName().IsEmpty())
            return pTrack->GetOwnName();
        CString name;
        // An unnamed track is called after its place with layers counted: in A, a1, a2, B the
        // track B has index 3 and gets 4, although GetTrackNumberText shows 2 for it.
        name.Format(LoadResString(16447), IndexOfTrack(nId) + 1);
        return name;
    }
    IBus* pBus = nullptr;
    if (SUCCEEDED(GetAuxBus(nId, &pBus)) && pBus)
        return pBus->GetName();
    if (SUCCEEDED(GetMainBus(&pBus)) && pBus)
        return pBus->GetName();
    return CString();
}

// Reads the indexes stored by UpdateTrackIndexes and does not count again, so the text is right
// only when that has run since the last change of order. An ID that is neither a track nor an aux
// bus gives an empty text.
CString CMidiDoc::GetTrackNumberText(short nId)
{
    CString text;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(GetTrack(nId, &pTrack)) && pTrack)
    {
        if (!pTrack->IsLayer())
            text.Format(u"%d", pTrack->GetMasterIndex() + 1);
        else
        {
            CTrack* pMaster = pTrack->GetMasterTrack();
            const int nMaster = (pMaster && pMaster != pTrack) ? pMaster->GetMasterIndex() : 0;
            // The master index starts at 0 and the layer index at 1, so only the first gets one
            // added: the second layer under master index 2 reads 3.2.
            text.Format(u"%d.%d", nMaster + 1, pTrack->GetLayerIndex());
        }
        return text;
    }
    const int nAux = IndexOfAuxBus(nId);
    if (nAux >= 0)
        text.Format(u"%d", nAux);
    return text;
}

CString CMidiDoc::GetTrackLabel(short nId)
{
    CString text;
    CAppConfig* pConfig = GetAppConfig();
    CTrack* pTrack = nullptr;
    // The text stays empty outside ReWire panel mode and for an ID that is no track. Channel index
    // 0 shows as [1].
    if (pConfig && pConfig->IsReWirePanelMode() && SUCCEEDED(GetTrack(nId, &pTrack)) && pTrack)
        text.Format(u"[%d]", pTrack->GetRewireChannelIndex() + 1);
    return text;
}

// ---------------------------------------------------------------------------------------------
// New tracks

HRESULT CMidiDoc::InsertTrackUndoable(int nPos, CTrack* pMaster, CTrack* pTrack, const CString& strLabel,
                                      BOOL bMakeCommand, CCommand* pCommand)
{
    UNREFERENCED_PARAMETER(pMaster);
    // From here on the method answers for pTrack: a path that does not insert it either deletes it
    // or leaves it to the recorded insert step. A caller must not use or delete the track after
    // anything but success.
    if (!pTrack)
        return E_POINTER;
    // A position equal to the track count is allowed and appends. The limit counts the map, in
    // which layers take a place like ordinary tracks.
    if (m_trackMap.size() >= MIDIDOC_MAX_TRACKS || nPos < 0 || nPos > GetTrackCount())
    {
        CTrack::Delete(&pTrack);
        return E_UNEXPECTED;
    }
    CMvCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, strLabel, kInsertTrackHint, 1, 1, S_FALSE);
        // With another command open this returns S_FALSE, the track is deleted and nothing is
        // inserted, so a caller that tests only FAILED would take it for success.
        if (hrOpen != S_OK)
        {
            CTrack::Delete(&pTrack);
            return hrOpen;
        }
        pCommand = pOwn;
    }
    const short nId = pTrack->GetId();
    bool bInMap = false;
    HRESULT hr = UndoRecord::Catch([&] {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertPtrStep<short, CTrack>(&m_trackMap, nId, pTrack));
        // Marks the point from which the map holds the track. Before it, the failure path below
        // must delete the track itself.
        bInMap = true;
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, short>(&m_trackIds, nPos, nId));
        // Comes after both insertions, so the ID already leads to a track with a place in the
        // order. It is recorded in the same command, so undoing that command covers the insertion
        // and the change of active container together.
        HRESULT hrActive = SetActiveContainer(nId, FALSE, pCommand);
        if (FAILED(hrActive))
            throw static_cast<long>(hrActive);
        // Only a command opened here records this step; a command passed in by the caller goes
        // without it.
        if (pOwn)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(pTrack));
        return S_OK;
    });
    if (FAILED(hr))
    {
        if (!bInMap)
            CTrack::Delete(&pTrack);
        else if (!pCommand)
        {
            // Done without record: take back what was done.
            int nAt = IndexOfTrack(nId);
            if (nAt >= 0)
                m_trackIds.Remove(nAt);
            // The track is deleted only if the map really gave it up; otherwise the map would be
            // left with a pointer to a deleted track.
            if (m_trackMap.Remove(nId) == S_OK)
                CTrack::Delete(&pTrack);
        }
        // With a command, its cancel took the track out again and the insert step owns it.
    }
    // With a caller's command pOwn is null, so a failure is only returned and cancelling is up to
    // the caller.
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::CloneInstrument(BOOL bMakeCommand, CCommand* pCommand)
{
    // The clone takes the first synth and the own name of the active track; its layers are not
    // cloned. The track limit is tested here as well as in InsertTrackUndoable, so a full document
    // is refused before a synth is duplicated.
    CTrack* pSource = nullptr;
    if (FAILED(GetTrack(GetActiveContainerId(), &pSource)) || !pSource || m_trackMap.size() >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    // After the active track and the layers that follow it.
    int nPos = IndexOfTrack(pSource->GetId()) + 1;
    // With the order A, a1, a2, B and A active, nPos runs from 1 to 3 and the clone lands before
    // B. At 1 it would stand between A and its layers, and MoveTrack would no longer find them as
    // A's block.
    while (nPos < GetTrackCount())
    {
        CTrack* pNext = nullptr;
        if (FAILED(GetTrack(m_trackIds[static_cast<size_t>(nPos)], &pNext)) || !pNext || !pNext->IsLayer())
            break;
        ++nPos;
    }
    ISynthWrap* pSynth = pSource->GetSynth(0);
    if (!pSynth)
        return E_UNEXPECTED;
    ISynthWrap* pCopy = nullptr;
    HRESULT hr = pSynth->Duplicate(&pCopy, -1, FALSE);
    if (FAILED(hr))
        return hr;
    const short nId = NextTrackId();
    // No track has taken the synth copy yet, so it must be destroyed here.
    if (nId == -1)
    {
        pCopy->Destroy();
        return E_UNEXPECTED;
    }
    CTrack* pTrack = nullptr;
    hr = CTrack::CreateWithSynth(this, nId, pCopy, &pTrack);
    if (FAILED(hr))
        return hr;
    if (!pTrack)
        return E_OUTOFMEMORY;
    // Passes on the own name, empty if there is none, and not the text of GetContainerName, whose
    // number would belong to the source's place.
    pTrack->SetName(pSource->GetOwnName());
    return InsertTrackUndoable(nPos, nullptr, pTrack, CString(LoadResString(16652)), bMakeCommand, pCommand);
}

HRESULT CMidiDoc::CreateLayer(BOOL bMakeCommand, CCommand* pCommand)
{
    CTrack* pActive = nullptr;
    if (FAILED(GetTrack(GetActiveContainerId(), &pActive)) || !pActive)
        return E_UNEXPECTED;
    return AddLayer(pActive->GetId(), nullptr, bMakeCommand, pCommand);
}

HRESULT CMidiDoc::AddLayer(short nTrackId, short* pnNewId, BOOL bMakeCommand, CCommand* pCommand)
{
    if (m_trackMap.size() >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    CTrack* pTrack = nullptr;
    HRESULT hr = GetTrack(nTrackId, &pTrack);
    if (FAILED(hr))
        return hr;
    // Layers do not nest: when nTrackId is itself a layer, the new layer joins the same master.
    // Its place is still directly after nTrackId, so in A, a1, a2 a call for a1 puts it between a1
    // and a2, and a call for A puts it before a1.
    CTrack* pMaster = pTrack->IsLayer() ? pTrack->GetMasterTrack() : pTrack;
    if (!pMaster || pMaster->IsLayer())
        return E_UNEXPECTED;
    const int nPos = IndexOfTrack(nTrackId) + 1;
    if (nPos < 0 || nPos > GetTrackCount())
        return E_UNEXPECTED;
    const short nId = NextTrackId();
    if (nId == -1)
        return E_UNEXPECTED;
    CTrack* pLayer = nullptr;
    hr = CTrack::CreateLayerTrack(this, nId, pMaster, &pLayer);
    if (FAILED(hr))
        return hr;
    if (!pLayer)
        return E_OUTOFMEMORY;
    // Written before the insertion, so the ID names a track of the document only if the call as a
    // whole succeeds.
    if (pnNewId)
        *pnNewId = nId;
    CString name;
    // The number is the size of the master's layer set, read after CreateLayerTrack has run. It is
    // a count put into a text, and nothing here checks that the name is unique.
    name.Format(u"%s %d (%s)", LoadResString(17014), static_cast<int>(pMaster->GetLayerSet().size()),
                static_cast<LPCWSTR>(pMaster->GetName()));
    pLayer->SetName(name);
    return InsertTrackUndoable(nPos, pMaster, pLayer, CString(LoadResString(277)), bMakeCommand, pCommand);
}

// ---------------------------------------------------------------------------------------------
// Rename

HRESULT CMidiDoc::SetTrackName(int nPos, LPCWSTR pszName, BOOL bMakeCommand)
{
    CTrack* pTrack = nullptr;
    if (nPos < 0 || nPos >= GetTrackCount() || FAILED(GetTrackByIndex(nPos, &pTrack)) || !pTrack)
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    if (bMakeCommand)
    {
        // N counts the ordinary tracks; a layer is N.L with L its place after its master.
        const int nNumber = GetTrackLabelNumber(pTrack->GetId());
        CString label;
        // In A, a1, a2, B the layer a2 has position 2 with one layer before it, so its number is 2
        // - 1 + 1 = 2. That is one more than its master's, hence nNumber - 1, and the label shows
        // 1 and 2.
        if (pTrack->IsLayer())
            label.Format(LoadResString(17056), nNumber - 1, pTrack->GetLayerIndex(), pszName ? pszName : u"");
        else
            label.Format(LoadResString(16400), nNumber, pszName ? pszName : u"");
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kTrackNameHint, 1, 1, S_FALSE);
        if (hrOpen != S_OK)
            return hrOpen;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        // A null name is stored as an empty one, as in the label.
        UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoSetTrackNameStep(
                                                             &m_trackMap, pTrack->GetId(), CString(pszName ? pszName : u"")));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

// ---------------------------------------------------------------------------------------------
// Delete

HRESULT CMidiDoc::DeleteTrackAt(int nPos, BOOL bMakeCommand)
{
    if (nPos < 0 || nPos >= GetTrackCount())
        return E_INVALIDARG;
    // 16403 is the label text for an ordinary track; DeleteTrack replaces it with 276 when the
    // position holds a layer.
    return DeleteTrack(m_trackIds[static_cast<size_t>(nPos)], bMakeCommand, 16403);
}

HRESULT CMidiDoc::DeleteTrackSteps(short nId, CCommand* pCommand)
{
    // Removes this one track and not its layers, which DeleteTrack must pass in first. The active
    // container and the active pattern instance are moved away while the track is still in the
    // map, so neither is left pointing at a removed track. No command is opened here, and a
    // failure part way takes nothing back: the caller has to cancel its command.
    CTrack* pTrack = nullptr;
    if (FAILED(GetTrack(nId, &pTrack)) || !pTrack)
        return E_INVALIDARG;
    return UndoRecord::Catch([&] {
        if (GetActiveContainerId() == nId)
        {
            short nNext = -1;
            const int nPos = IndexOfTrack(nId);
            // The new active container is the following track, or the previous one when the last
            // is deleted, or the main bus when no other track is left. Of four tracks, deleting
            // index 1 activates index 2, and deleting index 3 also activates index 2.
            if (m_trackMap.size() == 1 || nPos < 0)
            {
                IBus* pMain = nullptr;
                if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
                    nNext = pMain->GetId();
            }
            else if (nPos + 1 < GetTrackCount())
                nNext = m_trackIds[static_cast<size_t>(nPos + 1)];
            else
                nNext = m_trackIds[static_cast<size_t>(nPos - 1)];
            if (nNext != -1)
            {
                HRESULT hr = SetActiveContainer(nNext, FALSE, pCommand);
                if (FAILED(hr))
                    return hr;
            }
        }
        const LONG lActive = GetActivePatternInstanceId();
        // Must be asked before the removal, while pTrack can still be searched for the instance.
        if (lActive != -1 && pTrack->FindAnyInstance(lActive))
        {
            HRESULT hr = SetActivePatternInstance(-1, pCommand);
            if (FAILED(hr))
                return hr;
        }
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemovePtrStep<short, CTrack>(&m_trackMap, nId));
        const int nPos = IndexOfTrack(nId);
        // An ID missing from the order is not an error; then only the map entry is removed.
        if (nPos >= 0)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, short>(&m_trackIds, nPos));
        return S_OK;
    });
}

HRESULT CMidiDoc::DeleteTrack(short nId, BOOL bMakeCommand, UINT nLabelId)
{
    CTrack* pTrack = nullptr;
    if (FAILED(GetTrack(nId, &pTrack)) || !pTrack)
        return E_INVALIDARG;
    if (pTrack->IsLayer())
        nLabelId = 276;
    CMvCommand* pOwn = nullptr;
    if (bMakeCommand)
    {
        CString label;
        // Formatted before any removal, because the number depends on the track's present place in
        // the order.
        label.Format(LoadResString(nLabelId), GetTrackLabelNumber(nId));
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kDeleteTrackHint, 1, 1, S_FALSE);
        if (hrOpen != S_OK)
            return hrOpen;
    }
    // Asked before the first removal, and only for an ordinary track with a synth. A refusal
    // returns S_FALSE with nothing deleted. The command opened above must be cancelled then, or it
    // would stay the open command and block later edits.
    if (!pTrack->IsLayer() && pTrack->GetSynthCount() > 0)
    {
        if (FAILED(CUndoCheckIsRewirePanelAppOpen::Check(pTrack)))
        {
            if (pOwn)
                pOwn->CancelAndDelete();
            return S_FALSE;
        }
    }
    HRESULT hr = UndoRecord::Catch([&] {
        // This step and its twin after the removals enclose them, so the check stands at whichever
        // end a replay of the command begins.
        if (pOwn)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(pTrack));
        {
            // Spans the removal of the layers and of the track, so the document applies one
            // topology invalidation for them together. The inner braces release it before the
            // closing check is recorded, and the early returns release it too.
            CTopologyInvalidationLock lock(this);
            // A track's layers go first (they follow it in the order and name it as master).
            std::vector<short> layers(pTrack->GetLayerSet().begin(), pTrack->GetLayerSet().end());
            // Runs over a copy, so the loop does not depend on the master's layer set staying
            // unchanged during the removals. If a1 is active in A, a1, a2, B, the active container
            // is handed on by these calls and ends at B.
            for (short nLayer : layers)
            {
                HRESULT hrLayer = DeleteTrackSteps(nLayer, pOwn);
                if (FAILED(hrLayer))
                    return hrLayer;
            }
            HRESULT hrTrack = DeleteTrackSteps(nId, pOwn);
            if (FAILED(hrTrack))
                return hrTrack;
        }
        if (pOwn)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(pTrack));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

// ---------------------------------------------------------------------------------------------
// Move

HRESULT CMidiDoc::MoveTrack(int nFrom, int nTo)
{
    // Only the order in m_trackIds changes; the map and the tracks stay untouched. The label is
    // made before the steps, so its numbers show both places as they were before the move.
    const int nCount = GetTrackCount();
    if (nFrom < 0 || nFrom >= nCount || nTo < 0 || nTo >= nCount)
        return E_INVALIDARG;
    CTrack* pFrom = nullptr;
    CTrack* pTo = nullptr;
    GetTrackByIndex(nFrom, &pFrom);
    GetTrackByIndex(nTo, &pTo);
    if (!pFrom || !pTo)
        return E_INVALIDARG;
    // N: the position minus the layers below it, plus one; L: a layer's place after its master.
    auto number = [&](CTrack* pTrack) { return GetTrackLabelNumber(pTrack->GetId()); };
    // The one of the two tracks that stands later decides the label's form. If it is a layer, both
    // are given as N and L, with 0 as L for an ordinary track.
    CTrack* pLater = nFrom > nTo ? pFrom : pTo;
    CString label;
    if (pLater->IsLayer())
    {
        auto n = [&](CTrack* pTrack) { return pTrack->IsLayer() ? number(pTrack) - 1 : number(pTrack); };
        auto l = [&](CTrack* pTrack) { return pTrack->IsLayer() ? pTrack->GetLayerIndex() : 0; };
        label.Format(LoadResString(17057), n(pFrom), l(pFrom), n(pTo), l(pTo));
    }
    else
        label.Format(LoadResString(16401), number(pFrom), number(pTo));

    // The moving block: the track and, for an ordinary track, its layers after it; the target
    // block: the track at the target and its layers.
    auto blockSize = [&](int nPos) {
        CTrack* pTrack = nullptr;
        GetTrackByIndex(nPos, &pTrack);
        int nSize = 1;
        if (pTrack && !pTrack->IsLayer())
        {
            // The block ends at the first track that is not a layer of this master. A layer is a
            // block of one, so it moves alone.
            while (nPos + nSize < nCount)
            {
                CTrack* pNext = nullptr;
                GetTrackByIndex(nPos + nSize, &pNext);
                if (!pNext || !pNext->IsLayer() || pNext->GetMasterTrackId() != pTrack->GetId())
                    break;
                ++nSize;
            }
        }
        return nSize;
    };
    const int nMoving = blockSize(nFrom);
    const int nTarget = blockSize(nTo);
    // The IDs are copied now because the removal steps take them out of m_trackIds before they are
    // inserted again.
    std::vector<short> block(m_trackIds.begin() + nFrom, m_trackIds.begin() + nFrom + nMoving);
    int nInsertAt = nTo;
    // Moving down, the block goes behind the target block, and the places freed by its own removal
    // are subtracted. In A, a1, B, b1, C, moving 0 to 2 gives 2 + 2 - 2 = 2: after the removal B,
    // b1, C is left, and inserting at 2 yields B, b1, A, a1, C. Moving up, nTo can be used as it
    // is, since the removal lies behind it.
    if (nFrom < nTo)
        nInsertAt = nTo + nTarget - nMoving;

    CMvCommand* pOwn = nullptr;
    HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kMoveTrackHint, 1, 1, S_FALSE);
    if (hrOpen != S_OK)
        return hrOpen;
    HRESULT hr = UndoRecord::Catch([&] {
        // Each pass removes at nFrom, because the rest of the block moves up into that place. The
        // insertions then count upward, which keeps the master ahead of its layers.
        for (size_t i = 0; i < block.size(); ++i)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoRemoveStep<int, short>(&m_trackIds, nFrom));
        for (size_t i = 0; i < block.size(); ++i)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoInsertStep<int, short>(
                                                                 &m_trackIds, nInsertAt + static_cast<int>(i), block[i]));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

// ---------------------------------------------------------------------------------------------
// Buses

HRESULT CMidiDoc::SetAuxBusName(int nPos, LPCWSTR pszName, BOOL bMakeCommand)
{
    if (nPos < 0 || nPos >= GetAuxBusCount())
        return E_INVALIDARG;
    // The position is turned into an ID here, since the step finds the bus through the map; the
    // label still shows the position, counted from 1.
    const short nId = m_auxBusIds[static_cast<size_t>(nPos)];
    CMvCommand* pOwn = nullptr;
    if (bMakeCommand)
    {
        CString label;
        label.Format(LoadResString(16596), nPos + 1, pszName ? pszName : u"");
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, label, kBusHint, 1, 1, S_FALSE);
        if (hrOpen != S_OK)
            return hrOpen;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        UndoRecord::Record(static_cast<CCommand*>(pOwn),
                           new (std::nothrow) CUndoSetAuxNameStep(&m_auxBusMap, nId, CString(pszName ? pszName : u"")));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::SetTrackParam(short nTrackId, DWORD dwHandle, float fValue, BOOL bMakeCommand)
{
    // The null start value selects the step constructor that takes only the new value;
    // RecordEndedParamEdits is the caller that passes a start.
    return RecordParamChange(kTrackParamEdit, nTrackId, dwHandle, nullptr, fValue, bMakeCommand);
}

HRESULT CMidiDoc::SetAuxBusParam(short nId, DWORD dwHandle, float fValue, BOOL bMakeCommand)
{
    return RecordParamChange(kAuxBusParamEdit, nId, dwHandle, nullptr, fValue, bMakeCommand);
}

HRESULT CMidiDoc::SetMainBusParam(DWORD dwHandle, float fValue, BOOL bMakeCommand)
{
    // The ID 0 has no meaning here, as the main-bus case does not read nId.
    return RecordParamChange(kMainBusParamEdit, 0, dwHandle, nullptr, fValue, bMakeCommand);
}

HRESULT CMidiDoc::RecordParamChange(ParamEditOwner owner, short nId, DWORD dwHandle, const float* pfStart, float fValue,
                                    BOOL bMakeCommand)
{
    // Finds the owner, makes the label and lets RecordParamStep do the rest. The texts are made
    // even without bMakeCommand, so a value that cannot be formatted is refused either way. An
    // owner outside the three cases falls through to E_INVALIDARG.
    CString strParam, strValue;
    CString label;
    HRESULT hr = S_OK;
    switch (owner)
    {
    case kTrackParamEdit:
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrack(nId, &pTrack)) || !pTrack)
            return E_INVALIDARG;
        hr = ParamTexts(pTrack, dwHandle, fValue, &strParam, &strValue);
        if (FAILED(hr))
            return hr;
        label.Format(LoadResString(16406), GetTrackLabelNumber(nId), static_cast<LPCWSTR>(strParam),
                     static_cast<LPCWSTR>(strValue));
        return RecordParamStep(this, bMakeCommand, label, kTrackParamHint, E_FAIL, [&] {
            // A given start value becomes part of the step. An edit recorded late needs this,
            // because the parameter may no longer hold the value from which the edit began.
            return pfStart ? new (std::nothrow) CUndoSetTrackParamStep(&m_trackMap, nId, dwHandle, *pfStart, fValue)
                           : new (std::nothrow) CUndoSetTrackParamStep(&m_trackMap, nId, dwHandle, fValue);
        });
    }
    case kAuxBusParamEdit:
    {
        IBus* pBus = nullptr;
        if (FAILED(GetAuxBus(nId, &pBus)) || !pBus)
            return E_INVALIDARG;
        hr = ParamTexts(pBus, dwHandle, fValue, &strParam, &strValue);
        if (FAILED(hr))
            return hr;
        label.Format(LoadResString(16434), IndexOfAuxBus(nId) + 1, static_cast<LPCWSTR>(strParam),
                     static_cast<LPCWSTR>(strValue));
        return RecordParamStep(this, bMakeCommand, label, kBusHint, E_FAIL, [&] {
            return pfStart ? new (std::nothrow) CUndoSetAuxParamStep(&m_auxBusMap, nId, dwHandle, *pfStart, fValue)
                           : new (std::nothrow) CUndoSetAuxParamStep(&m_auxBusMap, nId, dwHandle, fValue);
        });
    }
    case kMainBusParamEdit:
    {
        // Exactly one main bus is required, which is why the step below can name it by index 0.
        if (m_mainBuses.size() != 1 || !m_mainBuses[0])
            return E_UNEXPECTED;
        IBus* pBus = m_mainBuses[0];
        hr = ParamTexts(pBus, dwHandle, fValue, &strParam, &strValue);
        if (FAILED(hr))
            return hr;
        label.Format(LoadResString(16409), static_cast<LPCWSTR>(strParam), static_cast<LPCWSTR>(strValue));
        // With another command open, a main-bus change returns S_FALSE where tracks and aux buses
        // return E_FAIL, so RecordEndedParamEdits does not count it as a failure.
        return RecordParamStep(this, bMakeCommand, label, kBusHint, S_FALSE, [&] {
            return pfStart ? new (std::nothrow) CUndoSetMainBusParamStep(&m_mainBuses, 0, dwHandle, *pfStart, fValue)
                           : new (std::nothrow) CUndoSetMainBusParamStep(&m_mainBuses, 0, dwHandle, fValue);
        });
    }
    }
    return E_INVALIDARG;
}

BOOL CMidiDoc::IsUiThread() const
{
    return GetCurrentThreadId() == m_dwUiThread ? TRUE : FALSE;
}

// On the UI thread the edit becomes a command at once. On another thread it is only kept in
// m_endedEdits, under the lock, until RecordEndedParamEdits runs; S_OK then means kept, not
// recorded.
HRESULT CMidiDoc::RecordParamEdit(ParamEditOwner owner, short nId, DWORD dwHandle, float fStart, float fValue)
{
    if (IsUiThread())
    {
        // Edits kept for this thread ended before this one.
        RecordEndedParamEdits();
        switch (owner)
        {
        case kTrackParamEdit:
            return SetTrackParam(nId, dwHandle, fValue, TRUE);
        case kAuxBusParamEdit:
            return SetAuxBusParam(nId, dwHandle, fValue, TRUE);
        case kMainBusParamEdit:
            return SetMainBusParam(dwHandle, fValue, TRUE);
        }
        return E_INVALIDARG;
    }
    CCritSecLock lock(m_csEndedEdits.GetSection());
    for (CEndedParamEdit& kept : m_endedEdits)
    {
        if (kept.owner == owner && kept.nId == nId && kept.dwHandle == dwHandle)
        {
            // A second edit of the same parameter changes only the end value: 0.2 to 0.5 followed
            // by 0.5 to 0.8 is kept as 0.2 to 0.8 and becomes one command. The entry keeps its
            // first start and its place in the list.
            kept.fValue = fValue;
            return S_OK;
        }
    }
    try
    {
        m_endedEdits.push_back({owner, nId, dwHandle, fStart, fValue});
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Turns the kept edits into one command each, in the order in which they were first kept. S_FALSE
// means that none were waiting.
HRESULT CMidiDoc::RecordEndedParamEdits()
{
    std::vector<CEndedParamEdit> ended;
    {
        CCritSecLock lock(m_csEndedEdits.GetSection());
        // Swapping empties the shared list in one short hold of the lock. The commands are made
        // after it is released, so another thread can keep new edits meanwhile.
        ended.swap(m_endedEdits);
    }
    if (ended.empty())
        return S_FALSE;
    HRESULT hrFirst = S_OK;
    for (const CEndedParamEdit& edit : ended)
    {
        // An edit that came back to its start changed nothing.
        if (edit.fStart == edit.fValue)
            continue;
        const HRESULT hr = RecordParamChange(edit.owner, edit.nId, edit.dwHandle, &edit.fStart, edit.fValue, TRUE);
        // A failure does not stop the loop; the remaining edits are still tried and the first
        // failure is the one returned.
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}
