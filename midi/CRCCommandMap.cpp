#include "CRCCommandMap.h"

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
    // The least a saved target takes: its row and an empty chunk.
    constexpr ULONGLONG kMinEntryBytes = 1 + 12;
    using ECommandIndex = CMvRCCommand::ECommandIndex;

    // The row of a command id; false for an id outside the table.
    bool RowOf(LONG lCommandId, ECommandIndex* pRow)
    {
        *pRow = static_cast<ECommandIndex>(GetRemoteCommandIndex(lCommandId));
        return *pRow != CMvRCCommand::kInvalid;
    }
}

CRCCommandMap::CRCCommandMap() : CJovPersistObject(0, kClassId)
{
}

HRESULT CRCCommandMap::AssignCommand(LONG lCommandId, CMvRCCommand* pTarget, CMvCommand* pCommand)
{
    ECommandIndex row;
    if (!RowOf(lCommandId, &row))
        return E_FAIL;
    if (!pTarget)
        return E_POINTER;
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_ASSIGN, [&] {
        return new (std::nothrow) CUndoInsertPtrStep<ECommandIndex, CMvRCCommand>(&m_targets, row, pTarget);
    });
}

HRESULT CRCCommandMap::ModifyCommand(LONG lCommandId, CMvRCCommand* pTarget, CMvCommand* pCommand)
{
    ECommandIndex row;
    if (!RowOf(lCommandId, &row) || !m_targets.GetTargets().count(row))
        return E_FAIL;
    if (!pTarget)
        return E_POINTER;
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_MODIFY, [&] {
        return new (std::nothrow) CUndoSetPtrStep<ECommandIndex, CMvRCCommand>(&m_targets, row, pTarget);
    });
}

HRESULT CRCCommandMap::UnassignCommand(LONG lCommandId, CMvCommand* pCommand)
{
    ECommandIndex row;
    if (!RowOf(lCommandId, &row))
        return E_FAIL;
    return RunRCMapStep(static_cast<CCommand*>(pCommand), TRUE, IDS_RC_UNASSIGN, [&] {
        return new (std::nothrow) CUndoRemovePtrStep<ECommandIndex, CMvRCCommand>(&m_targets, row);
    });
}

HRESULT CRCCommandMap::GetCommandTarget(LONG lCommandId, CMvRCCommand** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    ECommandIndex row;
    if (!RowOf(lCommandId, &row))
        return E_FAIL;
    return SUCCEEDED(m_targets.Get(row, ppTarget)) ? S_OK : E_FAIL;
}

HRESULT CRCCommandMap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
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
        for (const auto& [row, pTarget] : m_targets.GetTargets())
        {
            BYTE bRow = row;
            PERSIST_IO(bRow);
            hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    if (dwCount * kMinEntryBytes > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        BYTE bRow = 0;
        PERSIST_IO(bRow);
        if (bRow >= CMvRCCommand::kCommandCount)
            return E_UNEXPECTED;
        CMvRCCommand* pLoaded = nullptr;
        hr = CMvRCCommand::Create(&pLoaded);
        if (FAILED(hr))
            return hr;
        std::unique_ptr<CMvRCCommand> pTarget(pLoaded);
        hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
        hr = m_targets.Insert(static_cast<ECommandIndex>(bRow), pTarget.get());
        if (FAILED(hr))
            return hr;
        pTarget.release();
    }
    return S_OK;
}
