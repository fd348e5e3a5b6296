/*
 * Command ids are turned into table rows on the way in, and m_targets holds the targets by row.
 * Assigning, modifying and unassigning do not change m_targets directly: they hand RunRCMapStep a
 * factory for an undo step on it. The calls that take a CRCTarget check its kind first and then
 * join the typed ones. A target made by CreateCommandTarget is meant either for such a step or for
 * DeleteCommandTarget.
 */
#include "CRCCommandMap.h"

#include "CUndoInsertPtrStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoSetPtrStep.h"
#include "RCMapStep.h"
#include "resource.h"

#include <new>

namespace
{
    using ECommandIndex = CMvRCCommand::ECommandIndex;

    // The row of a command id; false for an id outside the table.
    bool RowOf(LONG lCommandId, ECommandIndex* pRow)
    {
        *pRow = static_cast<ECommandIndex>(GetRemoteCommandIndex(lCommandId));
        return *pRow != CMvRCCommand::kInvalid;
    }

    // The kind check is what makes the downcast valid. Null and a target of another kind both give
    // null, which the callers turn into E_FAIL.
    CMvRCCommand* AsCommandTarget(CRCTarget* pTarget)
    {
        return pTarget && pTarget->GetTargetKind() == CRCTarget::kCommandTarget ? static_cast<CMvRCCommand*>(pTarget)
                                                                                : nullptr;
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
        // With nothrow, a lack of memory reaches RunRCMapStep as a null step instead of an
        // exception.
        return new (std::nothrow) CUndoInsertPtrStep<ECommandIndex, CMvRCCommand>(&m_targets, row, pTarget);
    });
}

HRESULT CRCCommandMap::ModifyCommand(LONG lCommandId, CMvRCCommand* pTarget, CMvCommand* pCommand)
{
    ECommandIndex row;
    // Modifying needs a target already on the row; AssignCommand makes no such check.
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
    // The row travels as a BYTE. The second lambda accepts only values below kCommandCount, so
    // that a byte outside the table can be told from a row.
    return m_targets.Persist<BYTE>(
        dwTag, pArchive, [](CMvRCCommand** ppTarget) { return CMvRCCommand::Create(ppTarget); },
        [](BYTE bRow) { return bRow < CMvRCCommand::kCommandCount; });
}

void CRCCommandMap::DeleteAllCommands()
{
    m_targets.DeleteAll();
}

HRESULT CRCCommandMap::CreateCommandTarget(LONG lCommandId, CRCTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    *ppTarget = nullptr;
    CMvRCCommand* pTarget = nullptr;
    HRESULT hr = CMvRCCommand::Create(&pTarget);
    if (FAILED(hr))
        return hr;
    hr = pTarget->SetCommand(lCommandId);
    if (FAILED(hr))
    {
        // The new target has not been handed out yet, so it is deleted here; the caller's pointer
        // stays null.
        CMvRCCommand::Delete(pTarget);
        return hr;
    }
    pTarget->SetNewBindingPattern();
    pTarget->m_dwMode = 9;
    *ppTarget = pTarget;
    return S_OK;
}

HRESULT CRCCommandMap::DeleteCommandTarget(CRCTarget* pTarget)
{
    CMvRCCommand* pCommandTarget = AsCommandTarget(pTarget);
    if (!pCommandTarget)
        return E_FAIL;
    // Nothing is taken out of m_targets here, so the target passed must not be one the map still
    // holds.
    CMvRCCommand::Delete(pCommandTarget);
    return S_OK;
}

void CRCCommandMap::ListCommandTargets(std::vector<std::pair<LONG, CRCTarget*>>* pTargets)
{
    // Appends in row order without clearing the list first; the pointers still belong to the map.
    for (const auto& [row, pTarget] : m_targets.GetTargets())
        pTargets->emplace_back(GetRemoteCommandId(row), pTarget);
}

HRESULT CRCCommandMap::AssignCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand)
{
    CMvRCCommand* pCommandTarget = AsCommandTarget(pTarget);
    return pCommandTarget ? AssignCommand(lCommandId, pCommandTarget, pCommand) : E_FAIL;
}

HRESULT CRCCommandMap::ModifyCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand)
{
    CMvRCCommand* pCommandTarget = AsCommandTarget(pTarget);
    return pCommandTarget ? ModifyCommand(lCommandId, pCommandTarget, pCommand) : E_FAIL;
}
