// CControlParamSet: the source lookups remote-control targets resolve their parameter with, and
// the set's remote-control maps.
#include "CControlParamSet.h"

#include "ResStrings.h"

#include <atomic>
#include <new>

namespace
{
    // Process-wide and null until SetRCFactory is called. Replacing the pointer does not delete
    // the factory it held before, so that stays with whoever installed it.
    std::atomic<IRCFactory*> s_pFactory{nullptr};

    // Both a null and an empty resource string give way to the fallback, so Format is not handed a
    // null or empty pattern. A translated string must take the same arguments in the same order as
    // its fallback.
    CString ResText(UINT nId, LPCWSTR pszFallback)
    {
        LPCWSTR psz = LoadResString(nId);
        return CString((psz && *psz) ? psz : pszFallback);
    }

    const UINT kIdsTrackSourceName = 16709;   // "Track %d, %s"
    const UINT kIdsBindingName = 16710;       // "%s, %s"
}

IRCFactory* GetRCFactory()
{
    return s_pFactory.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load in GetRCFactory: a thread that sees the new
// pointer also sees everything written to the factory before it was installed.
void SetRCFactory(IRCFactory* pFactory)
{
    s_pFactory.store(pFactory, std::memory_order_release);
}

// A source's handles are consecutive, so the handle is the block's first handle plus the index:
// first 40 and index 3 give 43. An unknown source gives S_FALSE, which SUCCEEDED accepts, and
// leaves *pdwHandle untouched; compare with S_OK.
HRESULT CControlParamSet::FindSource(REFGUID clsid, REFGUID instance, DWORD dwIndex, DWORD* pdwHandle) const
{
    const CBlock* pBlock = FindSourceBlock({clsid, instance});
    if (!pBlock)
        return S_FALSE;
    if (pdwHandle)
        *pdwHandle = pBlock->first + dwIndex;
    return S_OK;
}

// The reverse of FindSource: handle 43 in a block starting at 40 gives index 3 and the block's two
// GUIDs. Each output may be null, but not all three at once.
HRESULT CControlParamSet::GetParamIdentity(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance) const
{
    if (!pdwIndex && !pClass && !pInstance)
        return E_INVALIDARG;
    const CBlock* pBlock = BlockOf(dwHandle);
    if (!pBlock)
        return E_INVALIDARG;
    if (pdwIndex)
        *pdwIndex = dwHandle - pBlock->first;
    if (pClass)
        *pClass = pBlock->source;
    if (pInstance)
        *pInstance = pBlock->identity;
    return S_OK;
}

// The pointer is borrowed, as the set's map keeps ownership; null means that nothing has yet
// created a map for this source.
IRCParamMap* CControlParamSet::GetRCParamMap(const CSourceId& id) const
{
    auto it = m_rcMaps.find(id);
    return it == m_rcMaps.end() ? nullptr : it->second.get();
}

// Maps are made on first need, one per source, and the set owns them from then on. *ppMap is
// cleared by the lookup, so it stays null on every failure.
HRESULT CControlParamSet::GetOrCreateRCParamMap(const CSourceId& id, IRCParamMap** ppMap)
{
    *ppMap = GetRCParamMap(id);
    if (*ppMap)
        return S_OK;
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return E_NOTIMPL;
    IRCParamMap* pMap = nullptr;
    HRESULT hr = pFactory->CreateParamMap(this, &pMap);
    if (FAILED(hr))
        return hr;
    try
    {
        m_rcMaps.emplace(id, std::unique_ptr<IRCParamMap>(pMap));
    }
    catch (...)
    {
        delete pMap;
        return E_OUTOFMEMORY;
    }
    *ppMap = pMap;
    return S_OK;
}

// Looks up the source that owns the handle and leaves the removal to that source's map. A source
// without a map gives E_FAIL; none is created just to remove from it.
HRESULT CControlParamSet::RemoveRemoteControl(DWORD dwHandle, CUndoMultiStep* pMultiStep)
{
    CSourceId id = {};
    if (FAILED(GetParamIdentity(dwHandle, nullptr, &id.source, &id.identity)))
        return E_INVALIDARG;
    IRCParamMap* pMap = GetRCParamMap(id);
    return pMap ? pMap->RemoveParam(dwHandle, pMultiStep) : E_FAIL;
}

// bOwnCommand comes before the command here but after it in UnassignParam. UnassignRCParam passes
// TRUE, the cleanup in CopyRemoteControlFrom FALSE.
HRESULT CControlParamSet::UnassignRemoteControl(DWORD dwHandle, BOOL bOwnCommand, CMvCommand* pCommand)
{
    CSourceId id = {};
    if (FAILED(GetParamIdentity(dwHandle, nullptr, &id.source, &id.identity)))
        return E_INVALIDARG;
    IRCParamMap* pMap = GetRCParamMap(id);
    return pMap ? pMap->UnassignParam(dwHandle, pCommand, bOwnCommand) : E_FAIL;
}

// A source without a map is no error and gives S_FALSE with a null target. Callers in this set
// therefore test for S_OK and also check the pointer.
HRESULT CControlParamSet::GetRemoteControl(DWORD dwHandle, CRCTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    *ppTarget = nullptr;
    CSourceId id = {};
    if (FAILED(GetParamIdentity(dwHandle, nullptr, &id.source, &id.identity)))
        return E_INVALIDARG;
    IRCParamMap* pMap = GetRCParamMap(id);
    return pMap ? pMap->FindTarget(dwHandle, ppTarget) : S_FALSE;
}

void CControlParamSet::EndRemoteEdits()
{
    for (auto& [id, pMap] : m_rcMaps)
        pMap->EndRemoteEdits();
}

// Appends to the caller's list without clearing it. Handles added before an E_OUTOFMEMORY stay in
// it, and without a factory it is left alone and S_FALSE returned.
HRESULT CControlParamSet::ListBoundRemoteControls(std::vector<DWORD>* pHandles)
{
    if (!pHandles)
        return E_POINTER;
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return S_FALSE;
    // Kept outside the loop so that its storage is reused from one map to the next.
    std::vector<std::pair<DWORD, CRCTarget*>> targets;
    try
    {
        for (auto& [id, pMap] : m_rcMaps)
        {
            targets.clear();
            pMap->ListTargets(&targets);
            for (auto& [dwHandle, pTarget] : targets)
            {
                if (pFactory->IsTargetBound(pTarget))
                    pHandles->push_back(dwHandle);
            }
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Handles without a target are skipped, and a failure does not stop the rest. If the second and
// third of three handles fail, the third is still tried and the second's code is returned.
HRESULT CControlParamSet::BindRemoteControls(const std::vector<DWORD>& handles, BOOL bBind)
{
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return E_NOTIMPL;
    HRESULT hrFirst = S_OK;
    for (DWORD dwHandle : handles)
    {
        CRCTarget* pTarget = nullptr;
        if (GetRemoteControl(dwHandle, &pTarget) != S_OK || !pTarget)
            continue;
        const HRESULT hr = pFactory->BindTarget(pTarget, bBind);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

HRESULT CControlParamSet::CopyRemoteControlFrom(DWORD dwHandle, CControlParamSet* pSource, DWORD dwSourceHandle,
                                                CMvCommand* pCommand)
{
    if (!pSource)
        return E_POINTER;
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return E_NOTIMPL;
    CRCTarget* pOwn = nullptr;
    // Read before anything changes, because it decides between modifying and adding below and
    // whether a failure has an old binding to take off.
    const BOOL bHasOwn = GetRemoteControl(dwHandle, &pOwn) == S_OK && pOwn;
    CRCTarget* pFrom = nullptr;
    if (pSource->GetRemoteControl(dwSourceHandle, &pFrom) != S_OK || !pFrom)
        return S_FALSE;   // nothing to copy: the handle keeps what it has
    CRCTarget* pCopy = nullptr;
    HRESULT hr = CreateRCParam(dwHandle, &pCopy);
    if (SUCCEEDED(hr))
    {
        // The copy drives this set's parameter: only the pattern and the mapping come along.
        pFactory->CopyTarget(pCopy, pFrom);
        // ModifyRCParam needs a map that already exists, while AddRCParam creates one if
        // necessary. Only a failure leaves the copy to be deleted here.
        hr = bHasOwn ? ModifyRCParam(dwHandle, pCopy, pCommand) : AddRCParam(dwHandle, pCopy, pCommand);
        if (FAILED(hr))
            DeleteRCTarget(pCopy);
        else if (!pFactory->IsTargetBound(pFrom))
            pFactory->BindTarget(pCopy, FALSE);
    }
    // Past this point the copy has failed, at creation or at assignment, on a handle that had a
    // target before.
    if (SUCCEEDED(hr) || !bHasOwn)
        return hr;
    // The copy failed: the handle keeps no binding of its own either.
    UnassignRemoteControl(dwHandle, FALSE, pCommand);
    return hr;
}

HRESULT CControlParamSet::QuickAssign(REFGUID clsid, REFGUID instance, DWORD dwHandle)
{
    // This one value is told apart from other unknown handles, which get E_INVALIDARG from the
    // block check.
    if (dwHandle == 0xFFFFFFFFu)
        return E_UNEXPECTED;
    if (!BlockOf(dwHandle))
        return E_INVALIDARG;
    if (!m_pParamDocument)
        return E_UNEXPECTED;
    CString source = GetSourceName(clsid, instance);
    int nTrack = 0;
    // The track prefix is added only if the document can number this set. Track 3, source Reverb
    // and label Mix give "Track 3, Reverb, Mix" with the fallback patterns, otherwise "Reverb,
    // Mix".
    if (m_pParamDocument->GetTrackNumberOfSet(this, &nTrack) == S_OK)
    {
        // Format reads the text of source as an argument, so the result is built in a second
        // string and then assigned.
        CString named;
        named.Format(ResText(kIdsTrackSourceName, u"Track %d, %s"), nTrack, static_cast<LPCWSTR>(source));
        source = named;
    }
    CString label;
    GetParamLabel(dwHandle, &label);
    CString name;
    name.Format(ResText(kIdsBindingName, u"%s, %s"), static_cast<LPCWSTR>(source), static_cast<LPCWSTR>(label));
    return m_pParamDocument->QuickAssignRemoteControl(clsid, instance, dwHandle, name, this);
}

// Only makes the target, from the index within its source rather than the handle. It enters no map
// until AddRCParam or ModifyRCParam is called; a target that is not assigned goes back through
// DeleteRCTarget.
HRESULT CControlParamSet::CreateRCParam(DWORD dwHandle, CRCTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    *ppTarget = nullptr;
    DWORD dwIndex = 0;
    CSourceId id = {};
    HRESULT hr = GetParamIdentity(dwHandle, &dwIndex, &id.source, &id.identity);
    if (FAILED(hr))
        return hr;
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return E_NOTIMPL;
    return pFactory->CreateParamTarget(this, id.source, id.identity, dwIndex, ppTarget);
}

HRESULT CControlParamSet::DeleteRCTarget(CRCTarget* pTarget)
{
    IRCFactory* pFactory = GetRCFactory();
    if (!pFactory)
        return E_NOTIMPL;
    return pFactory->DeleteParamTarget(pTarget);
}

// Lists bound and unbound targets alike and, unlike ListBoundRemoteControls, works without a
// factory. Entries are appended, and those added before an E_OUTOFMEMORY remain.
HRESULT CControlParamSet::ListRCBindings(std::vector<CRCBinding>* pList)
{
    if (!pList)
        return E_POINTER;
    IRCFactory* pFactory = GetRCFactory();
    std::vector<std::pair<DWORD, CRCTarget*>> targets;
    try
    {
        for (auto& [id, pMap] : m_rcMaps)
        {
            targets.clear();
            pMap->ListTargets(&targets);
            for (auto& [dwHandle, pTarget] : targets)
            {
                // Starts from the map's key, which names the source when there is no factory to
                // ask for the target's own.
                CSourceId source = id;
                if (pFactory)
                    pFactory->GetParamTargetSource(pTarget, &source.source, &source.identity);
                CString label;
                GetParamLabel(dwHandle, &label);
                CRCBinding binding;
                binding.pContainer = this;
                binding.pTarget = pTarget;
                binding.name.Format(ResText(kIdsBindingName, u"%s, %s"),
                                    static_cast<LPCWSTR>(GetSourceName(source.source, source.identity)),
                                    static_cast<LPCWSTR>(label));
                pList->push_back(binding);
            }
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CControlParamSet::UnassignRCParam(DWORD dwHandle, CMvCommand* pCommand)
{
    return UnassignRemoteControl(dwHandle, TRUE, pCommand);
}

// The one path here that may create a map; a new map stays in the set even if AssignTarget then
// fails.
HRESULT CControlParamSet::AddRCParam(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand)
{
    CSourceId id = {};
    if (FAILED(GetParamIdentity(dwHandle, nullptr, &id.source, &id.identity)))
        return E_INVALIDARG;
    IRCParamMap* pMap = nullptr;
    HRESULT hr = GetOrCreateRCParamMap(id, &pMap);
    if (FAILED(hr))
        return hr;
    return pMap->AssignTarget(dwHandle, pTarget, pCommand);
}

// Replaces within an existing map only: a source without one gives E_FAIL, where AddRCParam would
// create it.
HRESULT CControlParamSet::ModifyRCParam(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand)
{
    if (!pTarget)
        return E_INVALIDARG;
    CSourceId id = {};
    if (FAILED(GetParamIdentity(dwHandle, nullptr, &id.source, &id.identity)))
        return E_INVALIDARG;
    IRCParamMap* pMap = GetRCParamMap(id);
    return pMap ? pMap->ModifyTarget(dwHandle, pTarget, pCommand) : E_FAIL;
}
