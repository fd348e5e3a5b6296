/*
 * Shows the command history as a list and takes a position in it, a new depth or a request to
 * clear. It changes nothing in the history itself: the results stay in the members for the caller
 * to read.
 */
#include "CUndoHistoryDlg.h"

#include "AfxMessageBox.h"
#include "CCommandHistory.h"
#include "CDataExchange.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CUndoHistoryDlg, CMvGenDialog)
    ON_BN_CLICKED(IDC_CLEAR, OnClear)
END_MESSAGE_MAP()

CUndoHistoryDlg::CUndoHistoryDlg(CCommandHistory* pHistory, CWnd* pParent) : CMvGenDialog(IDD, pParent), m_pHistory(pHistory)
{
    BindProperty(IDC_DEPTH, &m_depth);
}

void CUndoHistoryDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    DDX_LBIndex(pDX, IDC_COMMANDS, m_nPosition);
    DDX_Text(pDX, IDC_DEPTH_TEXT, m_strDepthText);
}

BOOL CUndoHistoryDlg::OnInitDialog()
{
    // The list is filled before the base initialisation, because the exchange there selects
    // m_nPosition and the item must already exist. With three commands, "<Start>" gets index 3.
    if (CWnd* pList = GetDlgItem(IDC_COMMANDS))
    {
        // Stays 0 without a history; the list then holds "<Start>" alone.
        int nCount = 0;
        if (m_pHistory)
            m_pHistory->GetCount(&nCount);
        for (int i = 0; i < nCount; ++i)
        {
            const CString strName = m_pHistory->GetCommandName(i);
            pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strName)));
        }
        CString strStart;
        strStart.LoadString(IDS_UNDO_HISTORY_START);
        pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strStart)));
    }
    return CMvGenDialog::OnInitDialog();
}

void CUndoHistoryDlg::OnClear()
{
    if (AfxMessageBox(IDS_UNDO_HISTORY_CLEAR_ASK, MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    m_dwClear = 1;
    // Clearing needs none of the other fields: the dialog ends without checking them.
    EndDialog(IDOK);
}
