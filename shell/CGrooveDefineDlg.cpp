/*
 * Picks the file and the name under which a groove is to be saved; the saving itself is left to
 * the caller. The process-wide GrooveFileName and GroovePatternName fill the lists at the start
 * and are overwritten only when OK goes through. A change in either combo box posts kUpdateStates,
 * and UpdateStates then looks up the file and the groove to set the format box, Delete and OK.
 * m_bFilling keeps the code's own filling of the lists from being taken for user input.
 */
#include "CGrooveDefineDlg.h"

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CGrooveQuantizeSettings.h"
#include "CGrooveTemplate.h"
#include "CUserFolder.h"
#include "GrooveFiles.h"
#include "resource.h"

CGrooveDefineDlg::CGrooveDefineDlg(const CGrooveTemplate* pGroove, CWnd* pParent)
    : CMvGenDialog(IDD_GROOVE_DEFINE, pParent), m_pGroove(pGroove)
{
    BindProperty(IDC_GD_FORMAT, &m_format);
}

CGrooveDefineDlg::~CGrooveDefineDlg() = default;

void CGrooveDefineDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GD_FILE, m_comboFile);
    DDX_Control(pDX, IDC_GD_NAME, m_comboName);
}

CString CGrooveDefineDlg::FileText() const
{
    CString text;
    const_cast<CComboBox&>(m_comboFile).GetWindowText(text);
    // LimitText bounds only what the user types, not text set by code or taken from the list, so
    // the limit of 128 characters is applied here again.
    return text.Left(CGrooveQuantizeSettings::kMaxNameChars);
}

CString CGrooveDefineDlg::NameText() const
{
    CString text;
    const_cast<CComboBox&>(m_comboName).GetWindowText(text);
    return text.Left(CGrooveQuantizeSettings::kMaxNameChars);
}

CString CGrooveDefineDlg::PathOf(const CString& file) const
{
    WCHAR path[MAX_PATH] = {};
    // The path is copied into a CString because the buffer ends with this call.
    return CString(GrvMakePath(path, file));
}

BOOL CGrooveDefineDlg::OnInitDialog()
{
    // Set before the base class runs and cleared after FillLists, so that no notification during
    // setup starts an update; UpdateStates is called once at the end instead.
    m_bFilling = TRUE;
    m_nUserFormat = m_format.m_nValue;
    const BOOL bResult = CMvGenDialog::OnInitDialog();
    SetDlgItemText(IDC_GD_SOURCE, GrooveFileName());
    CString text;
    // The size is PointCount less one, so 17 points show as 16. Without a groove the size, length
    // and resolution all show 0.
    text.Format(u"%ld", m_pGroove ? static_cast<long>(m_pGroove->PointCount - 1) : 0L);
    SetDlgItemText(IDC_GD_SIZE, text);
    text.Format(u"%ld", m_pGroove ? static_cast<long>(m_pGroove->LengthBeats) : 0L);
    SetDlgItemText(IDC_GD_LENGTH, text);
    text.Format(u"%ld", m_pGroove ? static_cast<long>(m_pGroove->TicksPerQuarter) : 0L);
    SetDlgItemText(IDC_GD_PPQ, text);
    if (CAppConfig* pConfig = GetAppConfig())
        if (CUserFolder* pFolder = pConfig->GetGrvFilesFolder())
            SetDlgItemText(IDC_GD_FOLDER, pFolder->GetPath());
    m_comboFile.LimitText(CGrooveQuantizeSettings::kMaxNameChars);
    m_comboName.LimitText(CGrooveQuantizeSettings::kMaxNameChars);
    FillLists(GrooveFileName(), GroovePatternName());
    m_bFilling = FALSE;
    UpdateStates();
    return bResult;
}

void CGrooveDefineDlg::FillLists(const CString& file, const CString& name)
{
    // The previous value is put back at the end rather than FALSE, so a call from OnInitDialog
    // leaves the flag set for the rest of the setup.
    const BOOL bFilling = m_bFilling;
    m_bFilling = TRUE;
    std::vector<CString> files;
    GrvListFiles(&files);
    m_comboFile.ResetContent();
    int nFile = -1;
    for (size_t i = 0; i < files.size(); ++i)
    {
        m_comboFile.AddString(files[i]);
        if (nFile < 0 && files[i].CompareNoCase(file) == 0)
            nFile = static_cast<int>(i);
    }
    // Only an empty request falls back to the first file. A name that is not in the list stays as
    // typed text, since it may be a file yet to be created.
    if (nFile < 0 && !files.empty() && file.IsEmpty())
        nFile = 0;
    m_comboFile.SetCurSel(nFile);
    if (nFile < 0)
        m_comboFile.SetWindowText(file);
    CString current;
    if (nFile >= 0)
        m_comboFile.GetLBText(nFile, current);
    else
        current = file;
    std::vector<CString> names;
    if (!current.IsEmpty())
        GrvListGrooves(PathOf(current), &names);
    m_comboName.ResetContent();
    int nName = -1;
    for (size_t i = 0; i < names.size(); ++i)
    {
        m_comboName.AddString(names[i]);
        // Groove names must match in case, while file names above are compared without regard to
        // it.
        if (nName < 0 && names[i] == name)
            nName = static_cast<int>(i);
    }
    m_comboName.SetCurSel(nName);
    if (nName < 0)
        m_comboName.SetWindowText(name);
    m_bFilling = bFilling;
}

void CGrooveDefineDlg::UpdateStates()
{
    const CString file = FileText();
    const CString name = NameText();
    BOOL bExists = FALSE, bExtended = FALSE, bFound = FALSE;
    if (!file.IsEmpty())
        GrvFindGroove(PathOf(file), name.IsEmpty() ? u"\x01" : static_cast<LPCWSTR>(name), &bExists, &bExtended,
                      &bFound);
    // An existing file shows its format; a new one the user's choice.
    CheckDlgButton(IDC_GD_FORMAT, (bExists ? bExtended : m_nUserFormat) ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* pFormat = GetDlgItem(IDC_GD_FORMAT))
        pFormat->EnableWindow(!bExists);
    // Delete needs both the file and a groove of that name in it.
    if (CWnd* pDelete = GetDlgItem(IDC_GD_DELETE))
        pDelete->EnableWindow(bExists && bFound);
    if (CWnd* pOk = GetDlgItem(IDOK))
        pOk->EnableWindow(!file.IsEmpty() && !name.IsEmpty());
}

BOOL CGrooveDefineDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    // A zero lParam marks the posted command; a control's notification carries its window handle
    // there.
    if (nId == kUpdateStates && lParam == 0)
    {
        UpdateStates();
        return TRUE;
    }
    // Only a real click changes the remembered choice, as CheckDlgButton sends no BN_CLICKED. If
    // the user clears the box and then names an existing extended file, the box shows checked, but
    // a new file name brings back the cleared state.
    if (nId == IDC_GD_FORMAT && nCode == BN_CLICKED)
        m_nUserFormat = IsDlgButtonChecked(IDC_GD_FORMAT) == BST_CHECKED ? 1 : 0;
    if (nId == IDC_GD_DELETE && nCode == BN_CLICKED)
    {
        OnDelete();
        return TRUE;
    }
    if (!m_bFilling && (nId == IDC_GD_FILE || nId == IDC_GD_NAME) &&
        (nCode == CBN_SELCHANGE || nCode == CBN_EDITCHANGE))
    {
        if (nId == IDC_GD_FILE)
        {
            // The selected item's text on a selection, the typed text on an edit.
            CString file;
            // During CBN_SELCHANGE the edit part still holds the old text, so the new file name
            // has to come from the list.
            const int nSel = m_comboFile.GetCurSel();
            if (nCode == CBN_SELCHANGE && nSel >= 0)
                m_comboFile.GetLBText(nSel, file);
            else
                m_comboFile.GetWindowText(file);
            m_bFilling = TRUE;
            std::vector<CString> names;
            GrvListGrooves(PathOf(file), &names);
            // ResetContent also empties the edit part, so the name typed so far is saved first and
            // put back after the refill.
            const CString name = NameText();
            m_comboName.ResetContent();
            for (const CString& n : names)
                m_comboName.AddString(n);
            m_comboName.SetWindowText(name);
            m_bFilling = FALSE;
        }
        // Posted rather than called, so that UpdateStates reads the edit text after the combo box
        // has taken over the selection.
        PostMessage(WM_COMMAND, kUpdateStates, 0);
        return CMvGenDialog::OnCommand(wParam, lParam);
    }
    return CMvGenDialog::OnCommand(wParam, lParam);
}

void CGrooveDefineDlg::OnOK()
{
    const CString file = FileText();
    const CString name = NameText();
    if (file.IsEmpty() || name.IsEmpty())
        return;
    const CString path = PathOf(file);
    // The box also shows the format of an existing file, so this check covers both new and
    // existing short-format files. A refusal leaves the dialog open.
    if (IsDlgButtonChecked(IDC_GD_FORMAT) != BST_CHECKED && !GrvCheckShortFormat(m_pGroove))
        return;
    // Both questions come before the shared names are changed; answering Cancel keeps the dialog
    // open and the earlier choice intact.
    BOOL bFound = FALSE;
    GrvFindGroove(path, name, nullptr, nullptr, &bFound);
    if (bFound && ::AfxMessageBox(u"Replace existing groove?", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // These functions return references, so the assignments change the process-wide strings that
    // AskGrooveQuantize later loads from.
    GrooveFileName() = GrvForceExtension(file);
    GroovePatternName() = name;
    CMvGenDialog::OnOK();
}

void CGrooveDefineDlg::OnDelete()
{
    if (::AfxMessageBox(u"Delete groove?", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    const CString file = FileText();
    const CString name = NameText();
    // Set only by a successful deletion and not cleared afterwards, so it still tells the caller
    // of the change when the dialog is then cancelled.
    if (GrvDeleteGroove(PathOf(file), name))
        m_bDeleted = TRUE;
    // The file stays selected and the name is emptied, whether or not the deletion succeeded.
    FillLists(file, CString());
    UpdateStates();
    // The disabled Delete button cannot keep the focus.
    CWnd* pDelete = GetDlgItem(IDC_GD_DELETE);
    if (pDelete && !pDelete->IsWindowEnabled())
        m_comboName.SetFocus();
}
