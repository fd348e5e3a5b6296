#include "CRCParamMap.h"

#include "CUndoInsertPtrStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoSetPtrStep.h"
#include "IJovPersist.h"
#include "RCMapStep.h"
#include "resource.h"

#include <memory>
#include <new>

namespace
{
    // The least a saved target takes: its handle and an empty chunk.
    constexpr ULONGLONG kMinEntryBytes = 4 + 12;
}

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
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = S_OK;
    DWORD dwCount = static_cast<DWORD>(m_targets.GetTargets().size());
    PERSIST_IO(dwCount);
    if (pArchive->IsSaving())
    {
        for (const auto& [dwHandle, pTarget] : m_targets.GetTargets())
        {
            DWORD dwKey = dwHandle;
            PERSIST_IO(dwKey);
            hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // A count that the chunk cannot hold is damage, refused before anything is made.
    if (dwCount * kMinEntryBytes > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        DWORD dwHandle = 0;
        PERSIST_IO(dwHandle);
        CMvRCParam* pLoaded = nullptr;
        hr = CMvRCParam::Create(m_pSet, GUID_NULL, GUID_NULL, &pLoaded);
        if (FAILED(hr))
            return hr;
        std::unique_ptr<CMvRCParam> pTarget(pLoaded);
        hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
        // Taken in without undo entry; the container binds it.
        hr = m_targets.Insert(dwHandle, pTarget.get());
        if (FAILED(hr))
            return hr;
        pTarget.release();
    }
    return S_OK;
}
