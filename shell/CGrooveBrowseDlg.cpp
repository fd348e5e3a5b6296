/*
 * Lets the user pick one groove file, with two extra buttons that work on the stored groove
 * folder. The constructor puts the panel template and the starting folder into m_ofn, which
 * DoModal then runs. Going to the default folder is reported through a flag: its handler cancels
 * the dialog and DoModal turns that into IDOK, so a caller has to ask GetGoToDefault before using
 * a file name.
 */
#include "CGrooveBrowseDlg.h"

#include "CAppConfig.h"
#include "CUserFolder.h"
#include "CommDlg.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CGrooveBrowseDlg, COurFileDialog)

BEGIN_MESSAGE_MAP(CGrooveBrowseDlg, COurFileDialog)
    ON_BN_CLICKED(IDC_GQ_SET_DEFAULT, OnSetDefault)
    ON_BN_CLICKED(IDC_GQ_GO_TO_DEFAULT, OnGoToDefault)
END_MESSAGE_MAP()

CGrooveBrowseDlg::CGrooveBrowseDlg(CWnd* pParent)
    : COurFileDialog(TRUE, u"grv", OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_SHOWHELP,
                     u"Groove Files (*.grv)|*.grv|", pParent)
{
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    // The panel comes from the resource library (the program's own resources without one).
    m_ofn.hInstance = AfxGetResourceHandle() ? AfxGetResourceHandle() : AfxGetInstanceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_GROOVE_BROWSE_PANEL);
    m_ofn.lpstrTitle = u"Open Groove File";
    if (CAppConfig* pConfig = GetAppConfig())
        if (CUserFolder* pFolder = pConfig->GetGrvFilesFolder())
            m_strInitialDir = pFolder->GetPath();
    // m_ofn keeps only a pointer into m_strInitialDir, so the string is a member and must not
    // change before the dialog has run.
    m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strInitialDir);
    SetFilterString(u"Groove Files (*.grv)|*.grv|");
}

CGrooveBrowseDlg::~CGrooveBrowseDlg() = default;

INT_PTR CGrooveBrowseDlg::DoModal()
{
    // Cleared for each run, or a later cancel of the same object would still answer IDOK.
    m_bGoToDefault = FALSE;
    const INT_PTR nResult = COurFileDialog::DoModal();
    return m_bGoToDefault ? IDOK : nResult;
}

void CGrooveBrowseDlg::OnSetDefault()
{
    // The folder the dialog shows becomes the stored groove folder.
    const CString folder = GetFolderPath();
    if (folder.IsEmpty())
        return;
    if (CAppConfig* pConfig = GetAppConfig())
        if (CUserFolder* pFolder = pConfig->GetGrvFilesFolder())
            pFolder->SetPath(folder, TRUE);
}

void CGrooveBrowseDlg::OnGoToDefault()
{
    m_bGoToDefault = TRUE;
    // The dialog ends without a file; DoModal answers OK for the flag.
    ::PostMessage(::GetParent(m_hWnd), WM_COMMAND, IDCANCEL, 0);
}
