/*
 * Keeps remote-control targets by parameter handle and makes them for callers that know only the
 * CRCTarget interface. An edit arrives as a handle, perhaps with a target and a command, is
 * wrapped in an undo step on m_targets and is run by RunRCMapStep. The container binds what enters
 * and unbinds what leaves, so the edit methods do not call Bind themselves. The factory makes maps
 * and targets, and others reach it once InstallFactory has registered it.
 */
#include "CRCParamMap.h"

#include "CRCCommandMap.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoSetPtrStep.h"
#include "RCMapStep.h"
#include "resource.h"

#include <new>

CRCParamMap::CRCParamMap(CControlParamSet* pSet) : CJovPersistObject(0, kClassId), m_pSet(pSet)
{
}

HRESULT CRCParamMap::AssignParam(DWORD dwHandle, CMvRCParam* pTarget, CMvCommand* pCommand)
{
    if (!pTarget)
        return E_POINTER;
    // The step is built in a callback, so it exists only once RunRCMapStep asks for it; a failed
    // nothrow allocation gives a null step.
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_ASSIGN, [&] {
        return new (std::nothrow) CUndoInsertPtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle, pTarget);
    });
}

HRESULT CRCParamMap::ModifyParam(DWORD dwHandle, CMvRCParam* pTarget, CMvCommand* pCommand)
{
    if (!pTarget)
        return E_POINTER;
    // Checked before the step runs, so a handle without a target fails without a command being
    // opened.
    if (!m_targets.GetTargets().count(dwHandle))
        return E_FAIL;   // nothing to replace
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_MODIFY, [&] {
        return new (std::nothrow) CUndoSetPtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle, pTarget);
    });
}

HRESULT CRCParamMap::UnassignParam(DWORD dwHandle, CMvCommand* pCommand, BOOL bOwnCommand)
{
    return RunRCMapStep(static_cast<CCommand*>(pCommand), bOwnCommand, IDS_RC_UNASSIGN, [&] {
        return new (std::nothrow) CUndoRemovePtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle);
    });
}

HRESULT CRCParamMap::RemoveParam(DWORD dwHandle, CUndoMultiStep* pMultiStep)
{
    // One builder serves both branches, whose first arguments differ in type.
    auto makeStep = [&] { return new (std::nothrow) CUndoRemovePtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle); };
    if (pMultiStep)
        return RunRCMapStep(pMultiStep, FALSE, 0, makeStep);
    // The cast gives the null a type; a bare nullptr would not say which kind of parent is meant.
    return RunRCMapStep(static_cast<CCommand*>(nullptr), FALSE, 0, makeStep);
}

HRESULT CRCParamMap::GetParamTarget(DWORD dwHandle, CMvRCParam** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    // The container answers E_INVALIDARG for an absent handle; callers of this method see E_FAIL
    // instead.
    return SUCCEEDED(m_targets.Get(dwHandle, ppTarget)) ? S_OK : E_FAIL;
}

HRESULT CRCParamMap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    // Loading makes each target for m_pSet and then reads its nested data into it. Every DWORD
    // passes as a handle; a repeated one is still refused by the container's Insert.
    return m_targets.Persist<DWORD>(
        dwTag, pArchive, [&](CMvRCParam** ppTarget) { return CMvRCParam::Create(m_pSet, GUID_NULL, GUID_NULL, ppTarget); },
        [](DWORD) { return true; });
}

namespace
{
    // Downcasts by the target's own kind, since a CRCTarget may also be a command target. Null and
    // command targets both give null, which the callers turn into E_FAIL.
    CMvRCParam* AsParamTarget(CRCTarget* pTarget)
    {
        return pTarget && pTarget->GetTargetKind() == CRCTarget::kParamTarget ? static_cast<CMvRCParam*>(pTarget) : nullptr;
    }

    class CRCFactory : public IRCFactory
    {
    public:
        HRESULT CreateParamMap(CControlParamSet* pSet, IRCParamMap** ppMap) override
        {
            if (!ppMap)
                return E_POINTER;
            *ppMap = new (std::nothrow) CRCParamMap(pSet);
            return *ppMap ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT CreateParamTarget(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, DWORD dwIndex,
                                  CRCTarget** ppTarget) override
        {
            if (!ppTarget)
                return E_POINTER;
            *ppTarget = nullptr;
            CMvRCParam* pTarget = nullptr;
            HRESULT hr = CMvRCParam::Create(pSet, clsid, instance, &pTarget);
            if (FAILED(hr))
                return hr;
            hr = pTarget->SetParamIndex(static_cast<LONG>(dwIndex));
            if (FAILED(hr))
            {
                // Still owned here, as *ppTarget stays null until every step has succeeded.
                delete pTarget;
                return hr;
            }
            pTarget->SetNewBindingPattern();
            pTarget->m_dwMode = 0;
            *ppTarget = pTarget;
            return S_OK;
        }
        HRESULT DeleteParamTarget(CRCTarget* pTarget) override
        {
            // A target that a map still holds must not come here, since the container deletes it
            // too.
            CMvRCParam* pParam = AsParamTarget(pTarget);
            if (!pParam)
                return E_FAIL;
            delete pParam;
            return S_OK;
        }
        HRESULT GetParamTargetSource(CRCTarget* pTarget, GUID* pClass, GUID* pInstance) override
        {
            CMvRCParam* pParam = AsParamTarget(pTarget);
            if (!pParam)
                return E_FAIL;
            if (pClass)
                *pClass = pParam->GetSourceClass();
            if (pInstance)
                *pInstance = pParam->GetSourceInstance();
            return S_OK;
        }
        HRESULT CreateCommandMap(IRCCommandMap** ppMap) override
        {
            if (!ppMap)
                return E_POINTER;
            *ppMap = new (std::nothrow) CRCCommandMap();
            return *ppMap ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT BindTarget(CRCTarget* pTarget, BOOL bBind) override
        {
            if (!pTarget)
                return E_POINTER;
            return bBind ? pTarget->Bind() : pTarget->Unbind();
        }
        BOOL IsTargetBound(CRCTarget* pTarget) override { return pTarget && pTarget->IsBound(); }
        DWORD GetTargetId(CRCTarget* pTarget) override { return pTarget ? pTarget->GetTargetId() : 0xFFFFFFFFu; }
        void CopyTarget(CRCTarget* pTo, CRCTarget* pFrom) override
        {
            // Uses CRCTarget's assignment, so the pattern and listener state are copied while pTo
            // keeps its kind and its binding.
            if (pTo && pFrom)
                *pTo = *pFrom;
        }
    };

    // Lives as long as the program, so the pointer given to SetRCFactory stays valid.
    CRCFactory s_factory;
}

void CRCParamMap::InstallFactory()
{
    SetRCFactory(&s_factory);
}

HRESULT CRCParamMap::AssignTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand)
{
    CMvRCParam* pParam = AsParamTarget(pTarget);
    return pParam ? AssignParam(dwHandle, pParam, pCommand) : E_FAIL;
}

HRESULT CRCParamMap::ModifyTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand)
{
    CMvRCParam* pParam = AsParamTarget(pTarget);
    return pParam ? ModifyParam(dwHandle, pParam, pCommand) : E_FAIL;
}

// An absent handle is an ordinary answer here, S_FALSE with a null target, where GetParamTarget
// fails.
HRESULT CRCParamMap::FindTarget(DWORD dwHandle, CRCTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    CMvRCParam* pParam = nullptr;
    if (FAILED(m_targets.Get(dwHandle, &pParam)))
    {
        *ppTarget = nullptr;
        return S_FALSE;
    }
    *ppTarget = pParam;
    return S_OK;
}

// Appends in ascending handle order without clearing the vector first; the pointers stay the
// map's.
void CRCParamMap::ListTargets(std::vector<std::pair<DWORD, CRCTarget*>>* pTargets)
{
    for (const auto& [dwHandle, pTarget] : m_targets.GetTargets())
        pTargets->push_back({dwHandle, pTarget});
}

void CRCParamMap::BindAll()
{
    for (const auto& [dwHandle, pTarget] : m_targets.GetTargets())
        pTarget->Bind();
}

void CRCParamMap::UnbindAll()
{
    for (const auto& [dwHandle, pTarget] : m_targets.GetTargets())
        pTarget->Unbind();
}

void CRCParamMap::EndRemoteEdits()
{
    for (const auto& [dwHandle, pTarget] : m_targets.GetTargets())
        pTarget->EndRemoteEdit();
}
