/*
 * Runs an open-file dialog with an added panel and turns what the user does there into an action
 * and an ending, which the caller reads once the dialog has closed. The constructor gives the
 * dialog structure pointers into this object's own members, so they must stay alive and unmoved
 * while the dialog runs. Skip All, Search and acceptance of a file first read the radio buttons
 * through TakeChoice. A search is finished across several messages: OnSearch types the found
 * folder into the name box and sets m_bRestoreName, and OnFolderChange later uses that flag to put
 * the missing name back.
 */
#include "CMissingAudioDlg.h"

#include "CSearchMissingAudioDlg.h"

IMPLEMENT_DYNAMIC(CMissingAudioDlg, COurFileDialog)

BEGIN_MESSAGE_MAP(CMissingAudioDlg, COurFileDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_SKIP_ALL, OnSkipAll)
    ON_BN_CLICKED(IDC_SEARCH, OnSearch)
END_MESSAGE_MAP()

namespace
{
int g_nRememberedChoice = CMissingAudioDlg::IDC_MOVE;

// The filter string's pieces are separated by "^"; the file dialog takes "|".
CString LoadFilter()
{
    CString strFilter;
    strFilter.LoadString(CMissingAudioDlg::IDS_FILTER);
    strFilter.Replace(u'^', u'|');
    return strFilter;
}

CString FolderOf(const CString& path)
{
    // The backslash itself is dropped: "C:\a.wav" gives "C:", and a bare "a.wav" gives an empty
    // folder.
    const int nSlash = path.ReverseFind(u'\\');
    return nSlash < 0 ? CString() : path.Left(nSlash);
}

CString NameOf(const CString& path)
{
    // Without a backslash ReverseFind gives -1, so Mid starts at 0 and the whole text is the name.
    return path.Mid(path.ReverseFind(u'\\') + 1);
}
}  // namespace

int CMissingAudioDlg::GetRememberedChoice()
{
    return g_nRememberedChoice;
}

void CMissingAudioDlg::SetRememberedChoice(int nId)
{
    // The test relies on the three radio ids being consecutive (17010 to 17012). Any other id,
    // including the 0 that stands for no checked button, leaves the former choice in force.
    if (nId >= IDC_MOVE && nId <= IDC_REFERENCE)
        g_nRememberedChoice = nId;
}

CMissingAudioDlg::CMissingAudioDlg(LPCTSTR pszMissingPath, LPCTSTR pszAudioFolder, CWnd* pParentWnd)
    : COurFileDialog(TRUE, u"wav",
                     OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLETEMPLATE,
                     LoadFilter(), pParentWnd),
      m_strMissingPath(pszMissingPath ? pszMissingPath : u""),
      m_strAudioFolder(pszAudioFolder ? pszAudioFolder : u"")
{
    // Owned by the main window itself, not by a hidden one.
    m_bHiddenOwner = FALSE;
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = _MAX_PATH;
    // A longer path is cut to _MAX_PATH - 1 characters, which leaves room for the terminator
    // written below.
    const int n = std::min(m_strMissingPath.GetLength(), _MAX_PATH - 1);
    std::copy(m_strMissingPath.GetString(), m_strMissingPath.GetString() + n, m_szFileName);
    m_szFileName[n] = 0;
    m_strTitle = u"Find Missing Audio";
    m_ofn.lpstrTitle = m_strTitle;
    if (!m_strMissingPath.IsEmpty())
    {
        // The folder is kept in a member because m_ofn holds only a pointer to the text; a local
        // string would be gone by the time the dialog opens.
        m_strInitialDir = FolderOf(m_strMissingPath);
        m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strInitialDir);
    }
}

CMissingAudioDlg::~CMissingAudioDlg() = default;

HWND CMissingAudioDlg::NameBox() const
{
    // The file-name field: the edit of older dialogs (1152), else the name box (1148).
    HWND hName = GetDialogControl(edt1);
    return hName ? hName : GetDialogControl(cmb13);
}

CString CMissingAudioDlg::MissingName() const
{
    return NameOf(m_strMissingPath);
}

BOOL CMissingAudioDlg::OnInitDialog()
{
    // m_hWnd is the panel made from the template; the file dialog with the standard buttons is its
    // parent.
    if (HWND hDialog = ::GetParent(m_hWnd))
    {
        CWnd::FromHandle(hDialog)->CenterWindow();
        if (HWND hCancel = ::GetDlgItem(hDialog, IDCANCEL))
            ::SetWindowText(hCancel, u"S&kip");
    }
    CheckRadioButton(IDC_MOVE, IDC_REFERENCE, g_nRememberedChoice);
    PlaceButtons();
    // Each run starts with no result. These values are what the caller reads unless one of the
    // handlers below sets others.
    m_nAction = kActionNone;
    m_nEnding = kEndOther;
    return TRUE;
}

void CMissingAudioDlg::OnSize(UINT nType, int cx, int cy)
{
    COurFileDialog::OnSize(nType, cx, cy);
    PlaceButtons();
}

void CMissingAudioDlg::PlaceButtons()
{
    // "Skip All" and "Search..." keep to the left edge of the file dialog's OK button.
    HWND hOk = GetDialogControl(IDOK);
    if (!hOk || !m_hWnd)
        return;
    // Both rectangles are converted from screen to panel coordinates. Only the left edge comes
    // from OK; each button keeps its own top and size.
    RECT rcOk;
    ::GetWindowRect(hOk, &rcOk);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rcOk), 2);
    for (int nId : {static_cast<int>(IDC_SKIP_ALL), static_cast<int>(IDC_SEARCH)})
    {
        HWND hButton = ::GetDlgItem(m_hWnd, nId);
        if (!hButton)
            continue;
        RECT rc;
        ::GetWindowRect(hButton, &rc);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        ::SetWindowPos(hButton, nullptr, rcOk.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CMissingAudioDlg::TakeChoice()
{
    const int nId = GetCheckedRadioButton(IDC_MOVE, IDC_REFERENCE);
    SetRememberedChoice(nId);
    // With no button checked the action is kActionNone, although the remembered choice stays as it
    // was.
    m_nAction = nId == IDC_MOVE ? kActionMove : nId == IDC_COPY ? kActionCopy : nId == IDC_REFERENCE ? kActionReference : kActionNone;
}

void CMissingAudioDlg::OnSkipAll()
{
    TakeChoice();
    m_nEnding = kEndSkipAll;
    // Skip All closes the dialog as a click on Cancel would, so only m_nEnding tells the two
    // apart. The click is posted, which lets this handler return before the dialog starts to
    // close.
    if (HWND hDialog = ::GetParent(m_hWnd))
        ::PostMessage(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, IDCANCEL)));
}

void CMissingAudioDlg::OnSearch()
{
    TakeChoice();
    CSearchMissingAudioDlg dlg(this);
    dlg.SetSourceName(MissingName());
    dlg.SetFileName(MissingName());
    // A cancelled or empty search leaves the name box alone, but the radio choice taken above is
    // already remembered.
    if (dlg.DoModal() != IDOK || dlg.GetChosenPath().IsEmpty())
        return;
    // The found folder goes into the name box and a press of Enter takes the dialog there; the
    // missing name then comes back into the box (OnFolderChange) for the user to accept.
    HWND hName = NameBox();
    if (!hName)
        return;
    ::SetWindowText(hName, dlg.GetChosenPath());
    ::SendMessage(hName, EM_SETSEL, 0, -1);
    ::SendMessage(hName, EM_SCROLLCARET, 0, 0);
    ::SetFocus(hName);
    // Set before the key presses, because the folder change they cause arrives later and
    // OnFolderChange does nothing without the flag.
    m_bRestoreName = TRUE;
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
}

void CMissingAudioDlg::OnFolderChange()
{
    if (!m_bRestoreName)
        return;
    // Cleared on first use, so a folder the user opens afterwards does not overwrite what is in
    // the name box.
    m_bRestoreName = FALSE;
    if (HWND hName = NameBox())
        ::SetWindowText(hName, MissingName());
}

// Returning TRUE keeps the dialog open for another choice. The checks run in order: a different
// name, then the expected folder, then a move.
BOOL CMissingAudioDlg::OnFileNameOK()
{
    TakeChoice();
    m_nEnding = kEndAccepted;
    const CString chosen = m_ofn.lpstrFile ? CString(m_ofn.lpstrFile) : CString();
    HWND hOwner = ::GetParent(m_hWnd);
    if (NameOf(chosen).CompareNoCase(MissingName()) != 0)
    {
        if (::MessageBox(hOwner,
                         u"The file you have chosen has a name different from the original.\n\nIf you are certain that you "
                         u"want to use this file, choose OK.\nOtherwise, choose Cancel to select a different file.",
                         u"Possible File Mismatch", MB_ICONWARNING | MB_OKCANCEL) != IDOK)
            return TRUE;
    }
    // The expected folder overrides the radio button, and so also skips the move question below.
    // If C:\Audio\a.wav is missing and C:\Audio\b.wav is accepted, the action is kActionInPlace
    // even with Move checked.
    if (FolderOf(chosen).CompareNoCase(FolderOf(m_strMissingPath)) == 0)
        m_nAction = kActionInPlace;
    if (m_nAction == kActionMove)
    {
        if (::MessageBox(hOwner,
                         u"Moving files is potentially dangerous: other projects sharing these files may not be able to "
                         u"locate their data.\n\nClick OK to continue.\nClick Cancel to choose another option",
                         u"Confirmation", MB_ICONWARNING | MB_OKCANCEL) != IDOK)
            return TRUE;
    }
    return COurFileDialog::OnFileNameOK();
}
