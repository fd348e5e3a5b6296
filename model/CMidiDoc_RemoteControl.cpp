// CMidiDoc: remote control: the document's command bindings as a container, the track number of
// a parameter set and the quick assignment over every binding of the project.
#include "CMidiDoc.h"

#include "CMvCommand.h"
#include "CTrack.h"
#include "IBus.h"
#include "IGroovePane.h"
#include "IRCQuickModDialog.h"
#include "ResStrings.h"

#include <atomic>
#include <new>

namespace
{
    // This pointer is only borrowed: the code here stores it and hands it out but does not delete
    // it. While it is null, the quick assignment returns E_NOTIMPL before it touches a binding.
    std::atomic<IRCQuickModDialog*> s_pDialog{nullptr};

    const UINT kIdsModifyRemoteControl = 16386;   // "Modify Remote Control"
    const UINT kIdsTrackSourceName = 16709;       // "Track %d, %s"
    // As the handle, this means that no particular parameter was asked about. No binding is then
    // preselected on its account and no entry is added for it.
    const DWORD kNoHandle = 0xFFFFFFFFu;

    // Binds a target again that the gathering unbound.
    void Rebind(IRCFactory* pFactory, CRCTarget* pTarget)
    {
        // The bound check lets this run over a whole list, including entries that were not
        // unbound. Entries without a target, such as one just added or one already replaced, are
        // skipped.
        if (pTarget && !pFactory->IsTargetBound(pTarget))
            pFactory->BindTarget(pTarget, TRUE);
    }
}

IRCQuickModDialog* GetRCQuickModDialog()
{
    return s_pDialog.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load in the getter, so a thread that sees the pointer
// also sees what was written to the dialog before it was registered.
void SetRCQuickModDialog(IRCQuickModDialog* pDialog)
{
    s_pDialog.store(pDialog, std::memory_order_release);
}

// Clears the result before anything else, so the caller reads null and not an old pointer when the
// document has no command bindings.
HRESULT CMidiDoc::CreateRCParam(DWORD dwId, CRCTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    *ppTarget = nullptr;
    return m_pRCCommands ? m_pRCCommands->CreateCommandTarget(static_cast<LONG>(dwId), ppTarget) : E_NOTIMPL;
}

HRESULT CMidiDoc::DeleteRCTarget(CRCTarget* pTarget)
{
    return m_pRCCommands ? m_pRCCommands->DeleteCommandTarget(pTarget) : E_NOTIMPL;
}

// Appends to the list without clearing it, which lets the gathering below chain several containers
// into one vector. Each entry names this document as its container, so later create, modify and
// delete calls come back here.
HRESULT CMidiDoc::ListRCBindings(std::vector<CRCBinding>* pList)
{
    if (!pList)
        return E_POINTER;
    // No bindings is a success and not E_NOTIMPL, because an error here would end the gathering
    // before the buses and tracks are reached.
    if (!m_pRCCommands)
        return S_OK;
    try
    {
        std::vector<std::pair<LONG, CRCTarget*>> targets;
        m_pRCCommands->ListCommandTargets(&targets);
        for (auto& [lCommandId, pTarget] : targets)
            pList->push_back({this, pTarget, nullptr, m_pRCCommands->GetCommandName(lCommandId)});
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::UnassignRCParam(DWORD dwId, CMvCommand* pCommand)
{
    return m_pRCCommands ? m_pRCCommands->UnassignCommandTarget(static_cast<LONG>(dwId), pCommand) : E_NOTIMPL;
}

HRESULT CMidiDoc::AddRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand)
{
    return m_pRCCommands ? m_pRCCommands->AssignCommandTarget(static_cast<LONG>(dwId), pTarget, pCommand) : E_NOTIMPL;
}

HRESULT CMidiDoc::ModifyRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand)
{
    return m_pRCCommands ? m_pRCCommands->ModifyCommandTarget(static_cast<LONG>(dwId), pTarget, pCommand) : E_NOTIMPL;
}

// Finds the track that is this parameter set and gives its number counted from 1. S_FALSE means
// the set belongs to no track, and the number is then left unwritten.
HRESULT CMidiDoc::GetTrackNumberOfSet(CControlParamSet* pSet, int* pnNumber)
{
    if (!pnNumber)
        return E_POINTER;
    for (int i = 0; i < GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        // The track is converted to its base class before the comparison, so that both sides are
        // pointers to the same type of object.
        if (SUCCEEDED(GetTrackByIndex(i, &pTrack)) && pTrack && static_cast<CControlParamSet*>(pTrack) == pSet)
        {
            *pnNumber = pTrack->GetMasterIndex() + 1;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CMidiDoc::QuickAssignRemoteControl(REFGUID, REFGUID, DWORD dwHandle, const CString& name,
                                           CRCContainer* pContainer)
{
    return GatherRemoteControlParams(pContainer, dwHandle, name);
}

// Works in four stages: list the bindings, unbind them and make copies, let the dialog edit the
// copies, then write the result as one command. Once the unbinding has begun, every exit has to
// rebind the targets still in use and delete the copies no container took.
HRESULT CMidiDoc::GatherRemoteControlParams(CRCContainer* pContainer, DWORD dwHandle, const CString& name)
{
    // Never inside another command.
    if (CMvCommand::IsOpen())
        return S_FALSE;
    IRCQuickModDialog* pDialog = GetRCQuickModDialog();
    IRCFactory* pFactory = GetRCFactory();
    if (!pDialog || !pFactory)
        return E_NOTIMPL;

    // The document's commands, the main bus, the aux buses, the tracks that are no layers.
    std::vector<CRCBinding> entries;
    HRESULT hr = ListRCBindings(&entries);
    for (int i = 0; SUCCEEDED(hr) && i < static_cast<int>(m_mainBuses.size()); ++i)
    {
        if (m_mainBuses[i] && m_mainBuses[i]->GetParamSet())
            hr = m_mainBuses[i]->GetParamSet()->ListRCBindings(&entries);
    }
    for (int i = 0; SUCCEEDED(hr) && i < GetAuxBusCount(); ++i)
    {
        IBus* pBus = nullptr;
        if (SUCCEEDED(GetAuxBusByIndex(i, &pBus)) && pBus && pBus->GetParamSet())
            hr = pBus->GetParamSet()->ListRCBindings(&entries);
    }
    CString trackFormat = LoadResText(kIdsTrackSourceName, u"Track %d, %s");
    for (int i = 0; SUCCEEDED(hr) && i < GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrackByIndex(i, &pTrack)) || !pTrack || pTrack->IsLayer())
            continue;
        // Remembers where this track's entries begin, so that only they get the track prefix. With
        // a master index of 2, an entry "Volume" becomes "Track 3, Volume" in the fallback format.
        size_t first = entries.size();
        hr = pTrack->ListRCBindings(&entries);
        for (size_t j = first; SUCCEEDED(hr) && j < entries.size(); ++j)
        {
            CString named;
            named.Format(trackFormat, pTrack->GetMasterIndex() + 1, static_cast<LPCWSTR>(entries[j].name));
            entries[j].name = named;
        }
    }
    // The groove matrix's sets, when it is bound to this document.
    if (IGroovePane* pMatrix = GetGrooveMatrix(); pMatrix && pMatrix->GetDocument() == this)
    {
        // The number of sets is not asked for; the first null set ends the loop.
        for (int i = 0; SUCCEEDED(hr); ++i)
        {
            CControlParamSet* pSet = pMatrix->GetRemoteControlSet(i);
            if (!pSet)
                break;
            hr = pSet->ListRCBindings(&entries);
        }
    }
    if (FAILED(hr))
        return hr;

    // Every listed binding stops reacting while the dialog runs; the dialog edits copies.
    for (const CRCBinding& entry : entries)
    {
        // Checked for the whole list before the first target is unbound, so this return has
        // nothing to restore.
        if (!entry.pTarget)
            return E_FAIL;
    }
    int nSelected = -1;
    // Deletes each copy through the container that created it. Setting the pointer to null makes a
    // second pass harmless and keeps a deleted copy from being used.
    auto discardCopies = [](std::vector<CRCBinding>& list) {
        for (CRCBinding& entry : list)
        {
            if (entry.pCopy)
                entry.pContainer->DeleteRCTarget(entry.pCopy);
            entry.pCopy = nullptr;
        }
    };
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
    {
        CRCBinding& entry = entries[i];
        pFactory->BindTarget(entry.pTarget, FALSE);
        DWORD dwId = pFactory->GetTargetId(entry.pTarget);
        // A binding whose copy cannot be made stays in the list without one. The write stage skips
        // it and its old target is bound again.
        if (SUCCEEDED(entry.pContainer->CreateRCParam(dwId, &entry.pCopy)) && entry.pCopy)
            pFactory->CopyTarget(entry.pCopy, entry.pTarget);
        else
            entry.pCopy = nullptr;
        // The container is compared as well as the ID, since the list mixes several containers and
        // an ID alone does not tell which of them is meant.
        if (entry.pContainer == pContainer && dwId == dwHandle)
            nSelected = i;
    }
    // The binding asked about that has none yet.
    if (dwHandle != kNoHandle && nSelected < 0 && pContainer)
    {
        // The new entry has a copy but no target. That difference later selects AddRCParam instead
        // of ModifyRCParam.
        CRCBinding added{pContainer, nullptr, nullptr, name};
        pContainer->CreateRCParam(dwHandle, &added.pCopy);
        try
        {
            entries.push_back(added);
            nSelected = static_cast<int>(entries.size()) - 1;
        }
        catch (...)
        {
            // The entry did not get into the list, so discardCopies cannot reach its copy and it
            // is deleted here.
            if (added.pCopy)
                pContainer->DeleteRCTarget(added.pCopy);
            for (CRCBinding& entry : entries)
                Rebind(pFactory, entry.pTarget);
            discardCopies(entries);
            return E_OUTOFMEMORY;
        }
    }

    // The dialog.
    std::vector<CRCBinding> deleted;
    if (pDialog->Run(&entries, nSelected, &deleted) != IRCQuickModDialog::kOk)
    {
        // Cancel: everything as it was.
        for (CRCBinding& entry : deleted)
            entries.push_back(entry);
        for (CRCBinding& entry : entries)
            Rebind(pFactory, entry.pTarget);
        discardCopies(entries);
        return S_OK;
    }

    // OK: one command for every change.
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, this, LoadResText(kIdsModifyRemoteControl, u"Modify Remote Control"), 0, 1, 1);
    if (SUCCEEDED(hr) && !pCommand)
        hr = E_OUTOFMEMORY;
    // First, what the user deleted.
    for (CRCBinding& entry : deleted)
    {
        // Once one step has failed no more targets are unassigned, but the loop goes on so that
        // the remaining copies are still deleted.
        if (SUCCEEDED(hr) && entry.pTarget)
            hr = entry.pContainer->UnassignRCParam(pFactory->GetTargetId(entry.pTarget), pCommand);
        if (entry.pCopy)
            entry.pContainer->DeleteRCTarget(entry.pCopy);
        entry.pCopy = nullptr;
    }
    // Then the bindings changed and the one made; a copy the container took is its own now.
    for (CRCBinding& entry : entries)
    {
        if (FAILED(hr) || !entry.pCopy)
            continue;
        // S_FALSE is the starting value for an entry that is neither modified nor added. Only S_OK
        // counts as the container taking the copy; after any other result the copy stays ours and
        // is deleted below.
        HRESULT hrEntry = S_FALSE;
        if (entry.pTarget)
            hrEntry = entry.pContainer->ModifyRCParam(pFactory->GetTargetId(entry.pTarget), entry.pCopy, pCommand);
        else if (dwHandle != kNoHandle)
            hrEntry = entry.pContainer->AddRCParam(dwHandle, entry.pCopy, pCommand);
        if (hrEntry == S_OK)
        {
            entry.pCopy = nullptr;
            entry.pTarget = nullptr;   // replaced: the command holds the old one
        }
        else if (FAILED(hrEntry))
            hr = hrEntry;
    }
    discardCopies(entries);
    // Last, the command submitted, or nothing changed.
    if (SUCCEEDED(hr))
    {
        // Only targets that were not replaced are still set here. Those the user deleted are in
        // the other list and stay unbound.
        for (CRCBinding& entry : entries)
            Rebind(pFactory, entry.pTarget);
        return CMvCommand::FinishOwn(pCommand, S_OK);
    }
    if (pCommand)
        pCommand->CancelAndDelete();
    // After a failure the deleted bindings are wanted again, so they join the list before the
    // rebinding.
    for (CRCBinding& entry : deleted)
        entries.push_back(entry);
    for (CRCBinding& entry : entries)
        Rebind(pFactory, entry.pTarget);
    return hr;
}
