// The groove-matrix model's column edits: the groove names' undoable edits and the edits that
// move the cells of whole grooves (swap, insert, remove, clear). [ui] only.
#include "CGroovePane.h"

#include "CCommandHistory.h"
#include "CGroovePaneGrooveNames.h"
#include "CGroovePaneGroovesParams.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetStep.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <map>
#include <new>

namespace
{
    constexpr UINT kIdsRenamed = 17470;   // "Renamed Groove in Vuvado Viroru"
    constexpr UINT kIdsInsert = 17471;    // "Insert Groove"
    constexpr UINT kIdsRemove = 17472;    // "Remove Groove"
    constexpr UINT kIdsClear = 17473;     // "Clear Groove %d"
    constexpr UINT kIdsReorder = 17474;   // "Reorder Grooves"

    // Runs an edit the way every column edit runs: with bOpen and no command, in a command of its
    // own that is submitted on success and cancelled on failure; a given command is only added
    // to; with neither, without undo. Failures thrown by the steps are caught here.
    template <typename F>
    HRESULT RunEdit(CMidiDoc* pDoc, BOOL bOpen, CMvCommand* pCommand, UINT nLabel, int nHint, F fn)
    {
        CMvCommand* pOwn = nullptr;
        if (bOpen && !pCommand)
        {
            if (FAILED(CMvCommand::Open(&pOwn, pDoc, CString(LoadResString(nLabel)), nHint)))
                return E_FAIL;
            if (!pOwn)
                return E_OUTOFMEMORY;
            pCommand = pOwn;
        }
        HRESULT hr;
        try
        {
            hr = fn(pCommand);
        }
        catch (long lThrown)
        {
            hr = static_cast<HRESULT>(lThrown);
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        catch (...)
        {
            hr = E_FAIL;
        }
        if (!pOwn)
            return hr;
        return CMvCommand::FinishOwn(pOwn, hr);
    }

    // The first cell of the track in the groove (a copy), FALSE when none.
    BOOL FirstCellCopy(CTrack* pTrack, int nGroove, CPatternInstanceGroove* pOut)
    {
        BOOL bFound = FALSE;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            if (!bFound && cell.GetSlot() == nGroove)
            {
                *pOut = cell;
                bFound = TRUE;
            }
        });
        return bFound;
    }
}

HRESULT CGroovePane::RenameGroove(int nIndex, const CString& name, BOOL bOpen, CMvCommand* pCommand)
{
    if (!HasGrooveName(nIndex))
        return E_FAIL;
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsRenamed, 0x10, [&](CMvCommand* pCmd) {
        UndoRecord::Record(pCmd, new (std::nothrow) CUndoSetStep<int, CString>(m_pNames, nIndex, name));
        return S_OK;
    });
}

HRESULT CGroovePane::InsertGrooveName(int nIndex, const CString& name, BOOL bOpen, CMvCommand* pCommand)
{
    if (!HasGrooveName(nIndex))
        return E_FAIL;
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsRenamed, 0x10, [&](CMvCommand* pCmd) {
        UndoRecord::Record(pCmd, new (std::nothrow) CUndoInsertStep<int, CString>(m_pNames, nIndex, name));
        return S_OK;
    });
}

HRESULT CGroovePane::RemoveGrooveName(int nIndex, BOOL bOpen, CMvCommand* pCommand)
{
    if (!HasGrooveName(nIndex))
        return E_FAIL;
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsRenamed, 0x10, [&](CMvCommand* pCmd) {
        UndoRecord::Record(pCmd, new (std::nothrow) CUndoRemoveStep<int, CString>(m_pNames, nIndex));
        return S_OK;
    });
}

HRESULT CGroovePane::SwapCells(int a, int b, CMvCommand* pCommand)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return S_OK;
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount; ++i)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || pTrack->IsFrozen())
            continue;
        CPatternInstanceGroove cellA;
        CPatternInstanceGroove cellB;
        const BOOL bA = FirstCellCopy(pTrack, a, &cellA);
        const BOOL bB = FirstCellCopy(pTrack, b, &cellB);
        HRESULT hr = S_OK;
        if (bA)
            hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(cellA.GetInstanceId()), FALSE, pCommand);
        if (SUCCEEDED(hr) && bB)
            hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(cellB.GetInstanceId()), FALSE, pCommand);
        if (SUCCEEDED(hr) && bA)
        {
            cellA.SetSlot(b);
            hr = pTrack->AddGrooveInstance(cellA, FALSE, pCommand);
        }
        if (SUCCEEDED(hr) && bB)
        {
            cellB.SetSlot(a);
            hr = pTrack->AddGrooveInstance(cellB, FALSE, pCommand);
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CGroovePane::SwapGrooves(int a, int b, BOOL bOpen, CMvCommand* pCommand)
{
    const int nCount = GetGrooveCount(TRUE);
    if (a < 0 || b < 0 || a >= nCount || b >= nCount)
        return E_FAIL;
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsRenamed, 0x18,
                   [&](CMvCommand* pCmd) { return SwapCells(a, b, pCmd); });
}

HRESULT CGroovePane::MoveCells(int nIndex, BOOL bRight, CMvCommand* pCommand)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return S_OK;
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount; ++i)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || pTrack->IsFrozen())
            continue;
        // Groove to cell (a later cell of the same groove replaces an earlier one).
        std::map<LONG, CPatternInstanceGroove> cells;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { cells[cell.GetSlot()] = cell; });
        HRESULT hr = S_OK;
        if (bRight)
        {
            // Highest first, so that no cell lands on a groove still occupied.
            for (auto it = cells.rbegin(); it != cells.rend() && SUCCEEDED(hr) && it->first >= nIndex; ++it)
            {
                CPatternInstanceGroove moved(it->second);
                hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(moved.GetInstanceId()), FALSE, pCommand);
                moved.SetSlot(it->first + 1);
                if (SUCCEEDED(hr))
                    hr = pTrack->AddGrooveInstance(moved, FALSE, pCommand);
            }
        }
        else
        {
            for (auto it = cells.lower_bound(nIndex); it != cells.end() && SUCCEEDED(hr); ++it)
            {
                CPatternInstanceGroove moved(it->second);
                hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(moved.GetInstanceId()), FALSE, pCommand);
                if (SUCCEEDED(hr) && it->first > nIndex)
                {
                    moved.SetSlot(it->first - 1);
                    hr = pTrack->AddGrooveInstance(moved, FALSE, pCommand);
                }
            }
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CGroovePane::ShiftCellsRight(int nIndex, BOOL bOpen, CMvCommand* pCommand)
{
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsInsert, 0x18,
                   [&](CMvCommand* pCmd) { return MoveCells(nIndex, TRUE, pCmd); });
}

HRESULT CGroovePane::ShiftCellsLeft(int nIndex, BOOL bOpen, CMvCommand* pCommand)
{
    return RunEdit(GetDocument(), bOpen, pCommand, kIdsRemove, 0x18,
                   [&](CMvCommand* pCmd) { return MoveCells(nIndex, FALSE, pCmd); });
}

HRESULT CGroovePane::InsertGroove(int nIndex, BOOL bOpen, CMvCommand* pCommand)
{
    // An empty project shows 64 unnamed grooves: they get their names first, so that the new
    // name has a place before the index.
    for (int n = GetGrooveCount(TRUE); static_cast<int>(m_pNames->size()) < n;)
        AppendGrooveName(CString());
    const HRESULT hr = RunEdit(GetDocument(), bOpen, pCommand, kIdsInsert, 0x18, [&](CMvCommand* pCmd) {
        HRESULT hrEdit = InsertGrooveName(nIndex, CString(), FALSE, pCmd);
        if (SUCCEEDED(hrEdit))
            hrEdit = MoveCells(nIndex, TRUE, pCmd);
        // The new groove gets its remote-control parameter (removing one keeps them all).
        if (SUCCEEDED(hrEdit) && m_pGrooveParams)
            hrEdit = m_pGrooveParams->RebuildParams();
        return hrEdit;
    });
    Notify([](IGrooveMatrixListener* pListener) { pListener->OnGrooveColumnsChanged(FALSE); });
    return hr;
}

HRESULT CGroovePane::RemoveGroove(int nIndex, BOOL bOpen, CMvCommand* pCommand)
{
    for (int n = GetGrooveCount(TRUE); static_cast<int>(m_pNames->size()) < n;)
        AppendGrooveName(CString());
    const HRESULT hr = RunEdit(GetDocument(), bOpen, pCommand, kIdsRemove, 0x18, [&](CMvCommand* pCmd) {
        HRESULT hrEdit = RemoveGrooveName(nIndex, FALSE, pCmd);
        if (SUCCEEDED(hrEdit))
            hrEdit = MoveCells(nIndex, FALSE, pCmd);
        return hrEdit;
    });
    Notify([](IGrooveMatrixListener* pListener) { pListener->OnGrooveColumnsChanged(FALSE); });
    return hr;
}

int CGroovePane::ClearGroove(int nIndex)
{
    CMidiDoc* pDoc = GetDocument();
    if (!pDoc)
        return 0;
    CString label;
    label.Format(LoadResString(kIdsClear), nIndex + 1);
    CMvCommand* pOwn = nullptr;
    if (FAILED(CMvCommand::Open(&pOwn, pDoc, label, 0x41)) || !pOwn)
        return 0;
    HRESULT hr = S_OK;
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount && SUCCEEDED(hr); ++i)
    {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || pTrack->IsFrozen())
            continue;
        CPatternInstanceGroove cell;
        if (FirstCellCopy(pTrack, nIndex, &cell))
            hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(cell.GetInstanceId()), FALSE, pOwn);
    }
    if (FAILED(hr))
    {
        pOwn->CancelAndDelete();
        return 0;
    }
    hr = CMvCommand::FinishOwn(pOwn, S_OK);
    return SUCCEEDED(hr) ? 1 : 0;
}

HRESULT CGroovePane::MoveGroove(int nFrom, int nBefore)
{
    const int nCount = GetGrooveCount(TRUE);
    if (nFrom < 0 || nFrom >= nCount || nBefore < 0 || nBefore > nCount)
        return E_FAIL;
    // Where the groove ends up once it has left its place.
    const int nTo = nBefore > nFrom ? nBefore - 1 : nBefore;
    if (nTo == nFrom)
        return S_FALSE;
    for (int n = nCount; static_cast<int>(m_pNames->size()) < n;)
        AppendGrooveName(CString());
    return RunEdit(GetDocument(), TRUE, nullptr, kIdsReorder, 0x18, [&](CMvCommand* pCmd) {
        // The name moves; the list may take it back at its end.
        const CString name = GetGrooveName(nFrom);
        UndoRecord::Record(pCmd, new (std::nothrow) CUndoRemoveStep<int, CString>(m_pNames, nFrom));
        UndoRecord::Record(pCmd, new (std::nothrow) CUndoInsertStep<int, CString>(m_pNames, nTo, name));
        // The cells follow it one groove at a time, so the grooves between move by one.
        HRESULT hr = S_OK;
        const int nStep = nTo > nFrom ? 1 : -1;
        for (int g = nFrom; g != nTo && SUCCEEDED(hr); g += nStep)
            hr = SwapCells(g, g + nStep, pCmd);
        return hr;
    });
}
