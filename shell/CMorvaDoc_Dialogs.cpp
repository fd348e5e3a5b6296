// The document's commands that run the shell's small dialogs: Undo History..., Insert and
// Change Time Signature... (on the meter change in force at the now time) and File > Info....

#include "AfxWin.h"
#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CSongInfoDlg.h"
#include "CTimeSignatureDlg.h"
#include "CTransport.h"
#include "CUndoHistoryDlg.h"
#include "EngineServices.h"
#include "resource.h"

#include <algorithm>

// ---- Undo history ----

void CMorvaDoc::OnEditUndoHistory()
{
    // Opens the history dialog with the current state in its fields, then applies what the user
    // chose once OK closes it. Cancel leaves the history and the settings untouched.
    CCommandHistory* pHistory = GetCommandHistory();
    // The dialog can clear, move through or resize the history, so it does not open while a
    // command is still open.
    if (!pHistory || CMvCommand::IsOpen())
        return;
    int nRedoCount = 0;
    int nCount = 0;
    pHistory->GetRedoCount(&nRedoCount);
    pHistory->GetCount(&nCount);

    CUndoHistoryDlg dlg(pHistory, AfxGetMainWnd());
    // A position is counted in commands waiting to be redone: the dialog starts from the current
    // redo count, and GoTo later receives the same kind of number.
    dlg.m_nPosition = nRedoCount;
    dlg.m_depth.m_nValue = static_cast<int>(GetAppConfig()->GetUndoDepth());
    CString strFormat;
    strFormat.LoadString(IDS_UNDO_HISTORY_DEPTH);
    dlg.m_strDepthText.Format(strFormat, nCount);
    if (dlg.DoModal() != IDOK)
        return;

    // Clearing wins over the other choices: a position or depth picked in the same dialog is
    // dropped.
    if (dlg.m_dwClear)
    {
        pHistory->Clear();
        return;
    }
    // Going to another point of the history changes the project as its undo and redo do.
    if (dlg.m_nPosition >= 0 && dlg.m_nPosition != nRedoCount && SUCCEEDED(pHistory->GoTo(dlg.m_nPosition)))
        SetModifiedFlag(TRUE);
    // The depth is applied after the move, because the chosen position was counted in the history
    // as it stood before resizing.
    pHistory->Resize(dlg.m_depth.m_nValue);
    GetAppConfig()->SetUndoDepth(dlg.m_depth.m_nValue);
}

void CMorvaDoc::OnUpdateEditUndoHistory(CCmdUI* pCmdUI)
{
    CMorvaApp* pApp = GetApp();
    pCmdUI->Enable((!pApp || pApp->GetLoadDepth() <= 0) && !CMvCommand::IsOpen());
}

// ---- Time signatures ----

void CMorvaDoc::OnEditInsertTimeSignature()
{
    if (!m_pMidiDoc || CMvCommand::IsOpen())
        return;
    CMeterKeySigMap& map = m_pMidiDoc->GetMeterKeySigMap();
    const int nNow = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
    CMeterKey meter;
    if (FAILED(map.Get(map.IndexAtTime(nNow), &meter)))
        return;
    // An insertion is offered at the measure of the now time, not where the meter in force began:
    // with a meter from measure 1 and the now time in measure 9, the dialog gets 9.
    CTimeSignatureDlg dlg(m_pMidiDoc, &meter, CTimeSignatureDlg::kInsert, map.MeasureAtTime(nNow), AfxGetMainWnd());
    dlg.DoModal();
}

void CMorvaDoc::OnEditChangeTimeSignature()
{
    if (!m_pMidiDoc || CMvCommand::IsOpen())
        return;
    CMeterKeySigMap& map = m_pMidiDoc->GetMeterKeySigMap();
    const int nNow = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
    const int nIndex = map.IndexAtTime(nNow);
    CMeterKey meter;
    if (FAILED(map.Get(nIndex, &meter)))
        return;
    // Index 0 is the project's first meter and has a mode of its own. Either way the dialog gets
    // the measure stored in the meter, so a change applies where that meter starts.
    const int nMode = nIndex == 0 ? CTimeSignatureDlg::kChangeFirst : CTimeSignatureDlg::kChangeOther;
    CTimeSignatureDlg dlg(m_pMidiDoc, &meter, nMode, meter.m_nMeasure, AfxGetMainWnd());
    dlg.DoModal();
}

// ---- Song information ----

void CMorvaDoc::OnFileInfo()
{
    CSongInfoDlg dlg(this, AfxGetMainWnd());
    dlg.DoModal();
}
