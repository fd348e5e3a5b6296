/*
 * Runs the system's open and save dialogs with its own hook, filters and owner window, and saves a
 * document under the name chosen there. DoSave asks for a name through DoPromptFileName when it
 * has none, and that fills the framework's record m_ofn and calls DoModal. DoModal copies the
 * record into m_ofnEx, makes the system call and copies the results back. The hook finds its
 * object through lCustData and stores the hook window. The methods that reach into the open dialog
 * depend on that window, so they work only from WM_INITDIALOG until the call returns.
 */
#include "COurFileDialog.h"

#include "CHtmlHelper.h"
#include "FileApi.h"
#include "OsVersion.h"
#include "PathApi.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(COurFileDialog, CFileDialog)

namespace
{
// Help ids of dialogs are offset by this base.
constexpr UINT kHelpIdBase = 0x20000;
// The hidden owner sits this far left of and above the screen's centre.
constexpr int kOwnerLeftOfCentre = 230;
constexpr int kOwnerAboveCentre = 180;

// Pairs a common dialog error code with the text ErrorMessage returns for it.
struct CErrorText
{
    DWORD code;
    const char16_t* text;
};

const CErrorText kErrorTexts[] = {
    {CDERR_DIALOGFAILURE,
     u"The dialog box could not be created. The common dialog box function's call to the DialogBox function failed. "
     u"For example, this error occurs if the common dialog box call specifies an invalid window handle. "},
    {CDERR_STRUCTSIZE, u"The lStructSize member of the initialization structure for the corresponding common dialog box is invalid. "},
    {CDERR_INITIALIZATION,
     u"The common dialog box function failed during initialization. This error often occurs when sufficient memory is not available. "},
    {CDERR_NOTEMPLATE,
     u"The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the corresponding common dialog box, "
     u"but you failed to provide a corresponding template. "},
    {CDERR_NOHINSTANCE,
     u"The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the corresponding common dialog box, "
     u"but you failed to provide a corresponding instance handle. "},
    {CDERR_LOADSTRFAILURE, u"The common dialog box function failed to load a specified string. "},
    {CDERR_FINDRESFAILURE, u"The common dialog box function failed to find a specified resource. "},
    {CDERR_LOADRESFAILURE, u"The common dialog box function failed to load a specified resource. "},
    {CDERR_LOCKRESFAILURE, u"The common dialog box function failed to lock a specified resource. "},
    {CDERR_MEMALLOCFAILURE, u"The common dialog box function was unable to allocate memory for internal structures. "},
    {CDERR_MEMLOCKFAILURE, u"The common dialog box function was unable to lock the memory associated with a handle. "},
    {CDERR_NOHOOK,
     u"The ENABLEHOOK flag was set in the Flags member of the initialization structure for the corresponding common dialog box, "
     u"but you failed to provide a pointer to a corresponding hook procedure. "},
    {CDERR_REGISTERMSGFAIL,
     u"The RegisterWindowMessage function returned an error code when it was called by the common dialog box function. "},
    {FNERR_SUBCLASSFAILURE, u"An attempt to subclass a list box failed because sufficient memory was not available. "},
    {FNERR_INVALIDFILENAME, u"A filename is invalid. "},
    {FNERR_BUFFERTOOSMALL,
     u"The buffer pointed to by the lpstrFile member of the OPENFILENAME structure is too small for the filename specified by "
     u"the user. The first two bytes of the lpstrFile buffer contain an integer value specifying the size, in bytes (ANSI "
     u"version) or 16-bit characters (Unicode version), required to receive the full name."},
};

// The NUL-separated form of a "|"-separated filter (a second NUL ends it).
CString NulSeparated(const CString& filter)
{
    // The length is passed along because the text will hold NULs inside, at which a plain string
    // copy would stop.
    std::u16string text(static_cast<LPCTSTR>(filter), static_cast<size_t>(filter.GetLength()));
    std::replace(text.begin(), text.end(), u'|', u'\0');
    // A filter ending in a bar ends in a NUL by now; one without it gets a NUL here. The string's
    // own terminator then makes the second NUL that closes the list.
    if (text.empty() || text.back() != 0)
        text.push_back(0);
    return CString(text);
}

// The extension of a pattern such as "*.ptn" or ".mvh" (without "*" and the dot).
CString ExtensionOfPattern(const CString& pattern)
{
    // Only the first of several patterns counts: "*.ptn;*.mvh" gives "ptn". A pattern that still
    // holds a wildcard, such as "*.*", names no extension and gives an empty string.
    CString ext = pattern;
    int semi = ext.Find(u';');
    if (semi >= 0)
        ext = ext.Left(semi);
    if (ext.GetLength() > 0 && ext[0] == u'*')
        ext = ext.Mid(1);
    if (ext.GetLength() > 0 && ext[0] == u'.')
        ext = ext.Mid(1);
    return ext.Find(u'*') >= 0 || ext.Find(u'?') >= 0 ? CString() : ext;
}

LPCTSTR HiddenOwnerClass()
{
    static LPCTSTR s_class = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
    return s_class;
}

bool FileIsThere(LPCTSTR path)
{
    DWORD attrs = ::GetFileAttributes(path);
    // A folder of that name does not count as a file.
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

COurFileDialog::COurFileDialog(BOOL bOpen, LPCTSTR lpszDefExt, DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpen, lpszDefExt, nullptr, dwFlags, lpszFilter, pParentWnd), m_ofnEx{}
{
    // The framework's record, without the trailing fields; the call's record has them.
    m_ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    m_ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = OurHookProc;
    // The hook is a static function, so this is its way back to the object.
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_strFilterString.Empty();
}

COurFileDialog::~COurFileDialog() = default;

void COurFileDialog::SetFilterString(LPCTSTR lpszFilter)
{
    // DoPromptFileName uses this filter only when the title is not one of the save titles and no
    // template is given.
    m_strFilterString = lpszFilter != nullptr ? lpszFilter : u"";
}

CString COurFileDialog::ErrorMessage(DWORD dwError)
{
    for (const CErrorText& entry : kErrorTexts)
        if (entry.code == dwError)
            return CString(entry.text);
    // An unknown code, and 0 for no error, gives an empty text, which DoModal takes as nothing to
    // show.
    return CString();
}

UINT_PTR CALLBACK COurFileDialog::OurHookProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        // For this message lParam points to the record given to the system call. The object found
        // in it is stored with the window, because later messages do not bring the record along.
        auto* ofn = reinterpret_cast<OPENFILENAME*>(lParam);
        if (auto* pDlg = ofn != nullptr ? reinterpret_cast<COurFileDialog*>(ofn->lCustData) : nullptr)
        {
            pDlg->m_hWndHook = hWnd;
            ::SetWindowLongPtr(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(pDlg));
        }
        return 1;
    }
    if (message != WM_NOTIFY)
        return 0;
    auto* pDlg = reinterpret_cast<COurFileDialog*>(::GetWindowLongPtr(hWnd, DWLP_USER));
    auto* pNotify = reinterpret_cast<OFNOTIFY*>(lParam);
    // Without a stored object there is nobody to tell, so the notification is left to the default
    // handling.
    if (pDlg == nullptr || pNotify == nullptr)
        return 0;
    switch (pNotify->hdr.code)
    {
    case CDN_HELP:
        pDlg->ShowHelp();
        return 1;
    case CDN_INITDONE:
        pDlg->OnHookInitDone();
        return 0;
    default:
        return 0;
    }
}

// Attaches this object to the hook window, once per dialog. WM_INITDIALOG has gone to the hook
// procedure before the window is subclassed, so OnInitDialog has to be called by hand. DoModal
// detaches the window again if it is still attached after the call.
void COurFileDialog::TakeHookWindow()
{
    if (m_hWndHook == nullptr || m_hWnd != nullptr)
        return;
    SubclassWindow(m_hWndHook);
    OnInitDialog();
}

void COurFileDialog::CentreControls(const int* pIds, int nCount)
{
    if (m_hWndHook == nullptr)
        return;
    RECT rcClient;
    ::GetClientRect(m_hWndHook, &rcClient);
    // Only the horizontal place changes: a control 100 wide in a client area of 400 moves to x 150
    // and keeps its top. Ids without a control are skipped.
    for (int i = 0; i < nCount; ++i)
    {
        HWND hWndCtrl = ::GetDlgItem(m_hWndHook, pIds[i]);
        if (hWndCtrl == nullptr)
            continue;
        RECT rc;
        ::GetWindowRect(hWndCtrl, &rc);
        ::MapWindowPoints(nullptr, m_hWndHook, reinterpret_cast<POINT*>(&rc), 2);
        const int cx = rc.right - rc.left;
        ::SetWindowPos(hWndCtrl, nullptr, (rcClient.right - cx) / 2, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HWND COurFileDialog::GetDialogControl(int nID) const
{
    // In an Explorer-style dialog the hook window is a child of the real dialog, so the standard
    // controls are found through its parent.
    return m_hWndHook != nullptr ? ::GetDlgItem(::GetParent(m_hWndHook), nID) : nullptr;
}

void COurFileDialog::ShowHelp()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(m_nIDHelp, HELP_CONTEXT);
}

// Builds the filter from one of three sources: all document templates for the save titles, the
// given template otherwise, or the string from SetFilterString when there is none. The name in
// fileName is offered as the initial choice and is replaced by the one the user picks. Returns
// whether the user confirmed.
BOOL COurFileDialog::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bAddAllFiles,
                                      CDocTemplate* pTemplate, UINT nIDHelp)
{
    m_strPromptTitle.LoadString(nIDSTitle);
    m_ofn.Flags |= lFlags;

    CString strFilter;
    if (nIDSTitle == AFX_IDS_SAVEFILE || nIDSTitle == AFX_IDS_SAVEFILECOPY)
    {
        // Every document template with a filter name and extension; the first one's extension
        // is the default.
        bool bFirst = true;
        CWinApp* pApp = AfxGetApp();
        POSITION pos = pApp != nullptr ? pApp->GetFirstDocTemplatePosition() : nullptr;
        while (pos != nullptr)
        {
            CDocTemplate* pDocTemplate = pApp->GetNextDocTemplate(pos);
            CString strName, strExt;
            // A template lacking a filter name or an extension has nothing to offer in the list
            // and is passed over.
            if (!pDocTemplate->GetDocString(strName, CDocTemplate::filterName) || strName.IsEmpty() ||
                !pDocTemplate->GetDocString(strExt, CDocTemplate::filterExt) || strExt.IsEmpty())
                continue;
            if (bFirst)
            {
                // The record wants the extension without its dot, so ".mvh" becomes "mvh". The
                // string is a member because the record keeps a pointer into it during the call.
                m_strDefExt = strExt[0] == u'.' ? strExt.Mid(1) : strExt;
                m_ofn.lpstrDefExt = m_strDefExt;
                m_ofn.nFilterIndex = 1;
                bFirst = false;
            }
            // A template named Pattern with the extension ".ptn" adds "Pattern|*.ptn|".
            strFilter += strName + u"|*" + strExt + u"|";
        }
    }
    else if (pTemplate != nullptr)
    {
        CString strName, strExt;
        if (pTemplate->GetDocString(strName, CDocTemplate::filterName) && !strName.IsEmpty() &&
            pTemplate->GetDocString(strExt, CDocTemplate::filterExt) && !strExt.IsEmpty())
            strFilter = strName + u"|*" + strExt + u"|";
    }
    else
    {
        strFilter = m_strFilterString;
        int bar = strFilter.Find(u'|');
        if (bar >= 0)
        {
            // The patterns lie between the first and the second bar: "Patterns|*.ptn;*.mvh|" gives
            // "*.ptn;*.mvh" and so the default extension "ptn". If no extension comes out, the
            // record gets null and the dialog adds none.
            CString strPatterns = strFilter.Mid(bar + 1);
            int end = strPatterns.Find(u'|');
            m_strDefExt = ExtensionOfPattern(end >= 0 ? strPatterns.Left(end) : strPatterns);
            m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strDefExt);
            m_ofn.nFilterIndex = 1;
        }
    }
    // The entry for all files is offered only when opening, whatever the caller asks for.
    if (m_bOpenFileDialog && bAddAllFiles)
    {
        CString strAll;
        strAll.LoadString(AFX_IDS_ALLFILTER);
        strFilter += strAll + u"|*.*|";
    }

    m_strPromptFilter = NulSeparated(strFilter);
    m_ofn.lpstrFilter = m_strPromptFilter;
    m_ofn.lpstrTitle = m_strPromptTitle;
    // The dialog writes straight into the caller's string. Its length is not valid again until
    // ReleaseBuffer, so nothing may use the string as text before that.
    m_ofn.lpstrFile = fileName.GetBuffer(_MAX_PATH);
    m_ofn.nMaxFile = _MAX_PATH;
    m_ofn.Flags |= OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    m_pParentWnd = AfxGetMainWnd();
    // An id of 0 keeps the help id that the object already has.
    if (nIDHelp != 0)
        m_nIDHelp = nIDHelp + kHelpIdBase;

    INT_PTR nResult = DoModal();
    fileName.ReleaseBuffer();
    // The record goes back to the object's own buffer, and the filter and title pointers are
    // cleared, because the strings they point to belong to the caller or are emptied or changed
    // later.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = _MAX_PATH;
    m_ofn.lpstrFilter = nullptr;
    m_ofn.lpstrTitle = nullptr;
    m_strPromptFilter.Empty();
    return nResult == IDOK;
}

// Makes the system call itself instead of using the framework's DoModal, so everything around it
// is done here: owner, disabled parent, focus and error text. A failed call and a cancelled one
// both return IDCANCEL; only a failure with a known code shows a message.
INT_PTR COurFileDialog::DoModal()
{
    // The buffer holds the initial name only.
    if (m_ofn.lpstrFile != nullptr && m_ofn.nMaxFile > 0)
    {
        // Everything from the end of the name to the end of the buffer becomes 0: with a name of 5
        // characters and room for 260, positions 5 to 259.
        size_t n = std::char_traits<WCHAR>::length(m_ofn.lpstrFile);
        std::fill(m_ofn.lpstrFile + std::min<size_t>(n, m_ofn.nMaxFile - 1), m_ofn.lpstrFile + m_ofn.nMaxFile, WCHAR(0));
    }

    CWnd* pMain = AfxGetMainWnd();
    HWND hWndMain = pMain != nullptr ? pMain->GetSafeHwnd() : nullptr;
    HWND hWndParent = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : hWndMain;
    // Remembered before the dialog takes the focus, to be given back at the end.
    HWND hWndFocus = ::GetFocus();

    // The hidden owner places the dialog near the centre of the primary screen.
    HWND hWndOwner = hWndParent;
    if (m_bHiddenOwner)
    {
        // On a screen of 1920 by 1080 the owner stands at 730, 360. It has no size and is never
        // shown; it only gives the dialog a place.
        const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - kOwnerLeftOfCentre;
        const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - kOwnerAboveCentre;
        hWndOwner = ::CreateWindowEx(WS_EX_TRANSPARENT, HiddenOwnerClass(), u"", WS_POPUP, x, y, 0, 0, hWndMain, nullptr,
                                     nullptr, nullptr);
    }

    // The filter in its NUL-separated form (a caller's "|"-separated one is turned).
    if (m_ofn.lpstrFilter != nullptr && CString(m_ofn.lpstrFilter).Find(u'|') >= 0)
    {
        // The test reads the filter up to its first NUL, so one that DoPromptFileName has already
        // converted shows no bar and is left as it is.
        m_strPromptFilter = NulSeparated(CString(m_ofn.lpstrFilter));
        m_ofn.lpstrFilter = m_strPromptFilter;
    }
    // The system disables only the dialog's owner, which may be the hidden window, so the parent
    // is disabled here. The flag remembers whether it was enabled, so that a parent disabled by
    // someone else stays that way.
    const BOOL bEnableParent = hWndParent != nullptr && ::IsWindowEnabled(hWndParent);
    if (bEnableParent)
        ::EnableWindow(hWndParent, FALSE);

    // The call's record: the framework's, with the trailing fields when the system has them.
    m_ofnEx = OPENFILENAME{};
    // Only the older, shorter part is copied, as the framework's record is declared with that
    // size. The trailing fields keep the zeros from the line above.
    std::memcpy(&m_ofnEx, &m_ofn, OPENFILENAME_SIZE_VERSION_400);
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // Major versions above 4 know the longer record; older ones would refuse its size.
    if (::GetVersionEx(&version) && version.dwMajorVersion > 4)
        m_ofnEx.lStructSize = sizeof(OPENFILENAME);
    else
        m_ofnEx.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    m_ofnEx.hwndOwner = hWndOwner;

    BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofnEx) : ::GetSaveFileName(&m_ofnEx);
    const DWORD dwError = bResult ? 0 : ::CommDlgExtendedError();
    // What the call wrote back.
    m_ofn.Flags = m_ofnEx.Flags;
    // The chosen name needs no copying, because both records point to the same file buffer.
    m_ofn.nFilterIndex = m_ofnEx.nFilterIndex;
    m_ofn.nFileOffset = m_ofnEx.nFileOffset;
    m_ofn.nFileExtension = m_ofnEx.nFileExtension;
    // The dialog is gone by now, so the methods that need the hook window must find none.
    m_hWndHook = nullptr;
    if (m_hWnd != nullptr)
        UnsubclassWindow();

    if (!bResult)
    {
        CString strMessage = ErrorMessage(dwError);
        if (!strMessage.IsEmpty())
            AfxMessageBox(strMessage, MB_OK);
    }

    // The parent is enabled before the hidden owner is destroyed; otherwise the system could find
    // it still disabled and activate another window. The handles are checked again because the
    // windows may have gone while the dialog was open.
    if (bEnableParent && ::IsWindow(hWndParent))
        ::EnableWindow(hWndParent, TRUE);
    if (hWndFocus != nullptr && ::IsWindow(hWndFocus))
        ::SetFocus(hWndFocus);
    if (m_bHiddenOwner && hWndOwner != nullptr)
        ::DestroyWindow(hWndOwner);
    return bResult ? IDOK : IDCANCEL;
}

BOOL COurFileDialog::SaveDocument(LPCTSTR lpszPathName)
{
    // Relies on DoSave having checked that there is a document.
    return m_pDocument->OnSaveDocument(lpszPathName);
}

// Saves under the given name, or asks for one when it is null or empty. With bReplace the document
// takes over the new path; without it the file is a copy and the document keeps its old path. Only
// a prompted save makes a backup and cleans up after a failure. Returns 0 when there is no
// document, the user cancels or the save fails.
BOOL COurFileDialog::DoSave(LPCTSTR lpszPathName, BOOL bReplace, UINT nIDHelp)
{
    if (m_pDocument == nullptr)
        return 0;
    CString strName = lpszPathName != nullptr ? lpszPathName : u"";
    const bool bPrompted = strName.IsEmpty();
    if (bPrompted)
    {
        CDocTemplate* pTemplate = m_pDocument->GetDocTemplate();
        strName = m_pDocument->GetPathName();
        if (bReplace && strName.IsEmpty())
        {
            // The title up to the first character a file name should not start a cut at,
            // with the template's extension.
            strName = m_pDocument->GetTitle();
            // A title "Plan 2/b" is cut at the space to "Plan", and with the template extension
            // ".mvh" it becomes "Plan.mvh".
            int cut = strName.FindOneOf(u" #%;/\\");
            if (cut >= 0)
                strName = strName.Left(cut);
            CString strExt;
            if (pTemplate != nullptr && pTemplate->GetDocString(strExt, CDocTemplate::filterExt) && !strExt.IsEmpty())
                strName += strExt;
        }
        // A full path would take precedence over the initial folder, so only the file name is
        // offered when such a folder is set.
        if (m_ofn.lpstrInitialDir != nullptr && *m_ofn.lpstrInitialDir != 0)
            strName = PathFindFileName(strName);
        if (!DoPromptFileName(strName, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, FALSE, pTemplate, nIDHelp))
            return 0;
    }

    // A file that is there already is kept aside, so that a failed save can put it back.
    CString strBackup;
    const bool bExisted = FileIsThere(strName);
    if (bPrompted && bExisted)
    {
        // The backup lies in the target's own folder, so that putting it back is a rename on the
        // same volume. A name without a backslash uses the current folder.
        CString strFolder = strName;
        int slash = strFolder.ReverseFind(u'\\');
        strFolder = slash > 0 ? strFolder.Left(slash) : CString(u".");
        WCHAR szBackup[_MAX_PATH * 2] = {};
        // GetTempFileName with 0 also creates the file, so it has to be deleted when the copy
        // fails. The save then goes on without a backup.
        if (::GetTempFileName(strFolder, u"mvs", 0, szBackup) != 0 && ::CopyFile(strName, szBackup, FALSE))
            strBackup = szBackup;
        else if (szBackup[0] != 0)
            ::DeleteFile(szBackup);
    }

    CWaitCursor wait;
    if (!SaveDocument(strName))
    {
        // After a failed save the backup replaces the file, or a file that was not there before is
        // removed. A file that existed but has no backup is not touched, so that it is never
        // deleted.
        if (bPrompted)
        {
            if (!strBackup.IsEmpty())
                ::MoveFileEx(strBackup, strName, MOVEFILE_REPLACE_EXISTING);
            else if (!bExisted)
                ::DeleteFile(strName);
        }
        return 0;
    }
    if (!strBackup.IsEmpty())
        ::DeleteFile(strBackup);
    // A longer name is cut to leave room for the closing NUL.
    const int n = std::min(strName.GetLength(), _MAX_PATH - 1);
    std::copy(static_cast<LPCTSTR>(strName), static_cast<LPCTSTR>(strName) + n, m_szSaveName);
    m_szSaveName[n] = 0;
    if (bReplace)
        m_pDocument->SetPathName(strName);
    return 1;
}

// Reads the names typed or selected in the dialog while it is still open. A single name comes back
// as it stands in the edit field, while quoted names get the current folder in front. Returns the
// number found, at most nMaximum for quoted names; pNames may be null to count only.
int COurFileDialog::GetSelectedFiles(CString* pNames, int nMaximum) const
{
    if (m_hWndHook == nullptr || !(m_ofn.Flags & OFN_EXPLORER))
        return 0;
    HWND hWndDialog = ::GetParent(m_hWndHook);
    WCHAR szSpec[4096] = {};
    WCHAR szFolder[_MAX_PATH * 2] = {};
    // The returned length includes the closing NUL, so 1 means an empty field and a negative value
    // a failure.
    if (::SendMessage(hWndDialog, CDM_GETSPEC, std::size(szSpec), reinterpret_cast<LPARAM>(szSpec)) <= 1)
        return 0;
    ::SendMessage(hWndDialog, CDM_GETFOLDERPATH, std::size(szFolder), reinterpret_cast<LPARAM>(szFolder));
    CString strSpec(szSpec);
    if (strSpec.Find(u'"') < 0)
    {
        if (nMaximum > 0 && pNames != nullptr)
            pNames[0] = strSpec;
        return 1;
    }
    CString strFolder(szFolder);
    int nCount = 0;
    int at = 0;
    while (nCount < nMaximum)
    {
        // For "a.mvh" "b.mvh" in the folder C:\Plans the result is C:\Plans\a.mvh and
        // C:\Plans\b.mvh, and the count is 2. A quote without a partner ends the search.
        int open = strSpec.Find(u'"', at);
        if (open < 0)
            break;
        int close = strSpec.Find(u'"', open + 1);
        if (close < 0)
            break;
        if (pNames != nullptr)
            pNames[nCount] = strFolder + u"\\" + strSpec.Mid(open + 1, close - open - 1);
        ++nCount;
        // Continues behind the closing quote, which would otherwise be taken for the next opening
        // one.
        at = close + 1;
    }
    return nCount;
}
