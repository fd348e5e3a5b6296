#include "CRCParamMap.h"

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
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_ASSIGN, [&] {
        return new (std::nothrow) CUndoInsertPtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle, pTarget);
    });
}

HRESULT CRCParamMap::ModifyParam(DWORD dwHandle, CMvRCParam* pTarget, CMvCommand* pCommand)
{
    if (!pTarget)
        return E_POINTER;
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
    auto makeStep = [&] { return new (std::nothrow) CUndoRemovePtrStep<DWORD, CMvRCParam>(&m_targets, dwHandle); };
    if (pMultiStep)
        return RunRCMapStep(pMultiStep, FALSE, 0, makeStep);
    return RunRCMapStep(static_cast<CCommand*>(nullptr), FALSE, 0, makeStep);
}

HRESULT CRCParamMap::GetParamTarget(DWORD dwHandle, CMvRCParam** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    return SUCCEEDED(m_targets.Get(dwHandle, ppTarget)) ? S_OK : E_FAIL;
}

HRESULT CRCParamMap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    return m_targets.Persist<DWORD>(
        dwTag, pArchive, [&](CMvRCParam** ppTarget) { return CMvRCParam::Create(m_pSet, GUID_NULL, GUID_NULL, ppTarget); },
        [](DWORD) { return true; });
}
