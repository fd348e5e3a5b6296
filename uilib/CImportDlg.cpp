/*
 * Adds a check box to the open dialog through a resource template and carries its state in
 * m_bConvertToGrooveClip. The constructor fills m_ofn before the dialog runs; OnInitDialog copies
 * the option into the box, and OnConvertClicked and OnDestroy copy it back, so it can be read
 * after the window is gone.
 */
#include "CImportDlg.h"

#include "CAppConfig.h"

IMPLEMENT_DYNAMIC(CImportDlg, COurFileDialog)

BEGIN_MESSAGE_MAP(CImportDlg, COurFileDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_CONVERT_TO_GROOVE, OnConvertClicked)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

namespace
{
// The type list's entry for MIDI files.
constexpr int kMidiFilesType = 1;

CString LoadFilter()
{
    CString strFilter;
    strFilter.LoadString(CImportDlg::IDS_FILTER);
    return strFilter;
}
}  // namespace

CImportDlg::CImportDlg()
    : COurFileDialog(TRUE, nullptr, OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT, LoadFilter(), AfxGetMainWnd())
{
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD);
    SetFilterString(LoadFilter());
    if (CAppConfig* pConfig = GetAppConfig())
        if (LPCWSTR pszFolder = pConfig->GetImportFolder())
            m_strInitialDir = pszFolder;
    // The structure holds only a pointer, so the text sits in a member that lives as long as the
    // dialog object; changing m_strInitialDir later could leave the pointer stale.
    m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strInitialDir);
}

void CImportDlg::OnHookInitDone()
{
    TakeHookWindow();
}

BOOL CImportDlg::OnInitDialog()
{
    CheckDlgButton(IDC_CONVERT_TO_GROOVE, m_bConvertToGrooveClip ? BST_CHECKED : BST_UNCHECKED);
    const int ids[] = {IDC_CONVERT_TO_GROOVE};
    CentreControls(ids, 1);
    UpdateOptionState();
    return TRUE;
}

void CImportDlg::OnTypeChange()
{
    UpdateOptionState();
}

void CImportDlg::UpdateOptionState()
{
    HWND hWndTypes = GetDialogControl(cmb1);
    // The selection counts from 0, so 1 is the second entry; CB_ERR (-1) or a missing list leaves
    // the option enabled. Disabling changes neither the check nor the stored value.
    const bool bMidi = hWndTypes != nullptr && ::SendMessage(hWndTypes, CB_GETCURSEL, 0, 0) == kMidiFilesType;
    if (HWND hWndOption = ::GetDlgItem(m_hWnd, IDC_CONVERT_TO_GROOVE))
        ::EnableWindow(hWndOption, !bMidi);
}

void CImportDlg::OnSize(UINT nType, int cx, int cy)
{
    COurFileDialog::OnSize(nType, cx, cy);
    const int ids[] = {IDC_CONVERT_TO_GROOVE};
    CentreControls(ids, 1);
}

void CImportDlg::OnConvertClicked()
{
    m_bConvertToGrooveClip = IsDlgButtonChecked(IDC_CONVERT_TO_GROOVE) == BST_CHECKED;
}

void CImportDlg::OnHelp()
{
    ShowHelp();
}

void CImportDlg::OnDestroy()
{
    // Without this test a missing box would read as unchecked and clear the option.
    if (::GetDlgItem(m_hWnd, IDC_CONVERT_TO_GROOVE) != nullptr)
        m_bConvertToGrooveClip = IsDlgButtonChecked(IDC_CONVERT_TO_GROOVE) == BST_CHECKED;
    COurFileDialog::OnDestroy();
}
