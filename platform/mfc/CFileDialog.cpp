/*
 * Wraps the system's open and save dialogs around one OPENFILENAME record. The constructor fills
 * the record, DoModal hands it to the system call, and HookProc attaches the object to the
 * dialog's child window while it runs. From then on OnNotify turns the dialog's notifications into
 * virtual calls. The path getters share GetPathName, which asks the live dialog or reads the
 * record, depending on m_hWnd and m_pofnTemp.
 */
#include "CFileDialog.h"

#include "AfxRes.h"
#include "CWinThread.h"
#include "PathApi.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

BEGIN_MESSAGE_MAP(CFileDialog, CDialog)
END_MESSAGE_MAP()

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                         CWnd* pParentWnd)
    : m_ofn{}, m_bOpenFileDialog(bOpenFileDialog)
{
    m_pParentWnd = pParentWnd;
    m_ofn.lStructSize = sizeof(OPENFILENAME);
    // The record points into this object (name buffers, filter, lCustData), so the object must
    // stay at one address. lpszDefExt is stored as a bare pointer and must stay valid until
    // DoModal returns.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = _MAX_PATH;
    m_ofn.lpstrDefExt = lpszDefExt;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = static_cast<DWORD>(std::size(m_szFileTitle));
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK | OFN_EXPLORER;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (lpszFileName != nullptr)
    {
        size_t n = 0;
        // A name too long for the buffer is cut, leaving room for the NUL.
        for (; lpszFileName[n] != 0 && n + 1 < std::size(m_szFileName); ++n)
            m_szFileName[n] = lpszFileName[n];
        m_szFileName[n] = 0;
    }
    if (lpszFilter != nullptr)
    {
        std::u16string filter(lpszFilter);
        for (char16_t& c : filter)
            if (c == u'|')
                c = 0;
        // "Text|*.txt" becomes Text, NUL, *.txt, NUL: 11 characters. The string's own terminator
        // then supplies the second NUL that ends the list. The length is passed explicitly because
        // the text has NULs inside.
        if (filter.empty() || filter.back() != 0)
            filter.push_back(0);
        m_strFilter = CString(filter.c_str(), static_cast<int>(filter.size()));
        m_ofn.lpstrFilter = m_strFilter;
    }
}

CFileDialog::~CFileDialog() = default;

UINT_PTR CALLBACK CFileDialog::HookProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return 0;
    // At WM_INITDIALOG lParam is the OPENFILENAME, and its lCustData leads this static function
    // back to the object.
    auto* ofn = reinterpret_cast<OPENFILENAME*>(lParam);
    auto* pDlg = ofn != nullptr ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
    if (pDlg != nullptr && pDlg->m_hWnd == nullptr)
        pDlg->SubclassWindow(hWnd);
    return 1;
}

INT_PTR CFileDialog::DoModal()
{
    m_ofn.hwndOwner = PreModal();
    BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
    PostModal();
    // Once detached, GetPathName reads the final choice from the record instead of asking a
    // dialog.
    if (m_hWnd != nullptr)
        UnsubclassWindow();
    return bResult ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    if (m_hWnd != nullptr && m_pofnTemp == nullptr)
    {
        WCHAR path[_MAX_PATH * 2] = {};
        if (::SendMessage(::GetParent(m_hWnd), CDM_GETFILEPATH, std::size(path), reinterpret_cast<LPARAM>(path)) > 0)
            return CString(path);
        return CString();
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    return CString(PathFindFileName(path));
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    // The last dot counts: "a.tar.gz" gives "gz" here and "a.tar" in GetFileTitle. Without a dot
    // the extension is empty.
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? name : name.Left(dot);
}

POSITION CFileDialog::GetStartPosition() const
{
    return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != 0 ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// The position is a pointer into the record's buffer, which must not change between calls. With
// C:\Dir, NUL, a.txt, NUL, b.txt, NUL, NUL, folderLength is 6, so the first call skips 7
// characters to a.txt and returns C:\Dir\a.txt. The second returns C:\Dir\b.txt and sets pos to
// null, because the next character is the closing NUL.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    auto* p = reinterpret_cast<LPCTSTR>(pos);
    // One name: the whole path. Several: the folder, then the names after it.
    const size_t folderLength = std::char_traits<WCHAR>::length(m_ofn.lpstrFile);
    if (m_ofn.lpstrFile[folderLength + 1] == 0 || !(m_ofn.Flags & OFN_ALLOWMULTISELECT))
    {
        pos = nullptr;
        return CString(p);
    }
    if (p == m_ofn.lpstrFile)
        p += folderLength + 1;
    CString name(p);
    LPCTSTR next = p + name.GetLength() + 1;
    pos = *next != 0 ? reinterpret_cast<POSITION>(const_cast<LPTSTR>(next)) : nullptr;
    CString folder(m_ofn.lpstrFile);
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] != u'\\')
        folder += u'\\';
    return folder + name;
}

CString CFileDialog::GetFolderPath() const
{
    if (m_hWnd == nullptr)
        return CString();
    WCHAR path[_MAX_PATH * 2] = {};
    if (::SendMessage(::GetParent(m_hWnd), CDM_GETFOLDERPATH, std::size(path), reinterpret_cast<LPARAM>(path)) <= 0)
        return CString();
    return CString(path);
}

void CFileDialog::SetControlText(int nID, LPCTSTR lpsz)
{
    if (m_hWnd != nullptr)
        ::SendMessage(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, static_cast<WPARAM>(nID), reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::HideControl(int nID)
{
    if (m_hWnd != nullptr)
        ::SendMessage(::GetParent(m_hWnd), CDM_HIDECONTROL, static_cast<WPARAM>(nID), 0);
}

void CFileDialog::SetDefExt(LPCTSTR lpsz)
{
    // Only the running dialog is told; the record's lpstrDefExt keeps its value.
    if (m_hWnd != nullptr)
        ::SendMessage(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(lpsz));
}

BOOL CFileDialog::OnFileNameOK()
{
    return FALSE;
}

void CFileDialog::OnInitDone()
{
}

void CFileDialog::OnFileNameChange()
{
}

void CFileDialog::OnFolderChange()
{
}

void CFileDialog::OnTypeChange()
{
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pNotify = reinterpret_cast<OFNOTIFY*>(lParam);
    // The CDN_ notifications come from the dialog, which is the parent of the attached child; the
    // rest goes to the base class.
    if (pNotify == nullptr || pNotify->hdr.hwndFrom != ::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, pResult);
    m_pofnTemp = pNotify;
    BOOL bHandled = FALSE;
    switch (pNotify->hdr.code)
    {
    case CDN_INITDONE:
        OnInitDone();
        break;
    case CDN_SELCHANGE:
        OnFileNameChange();
        break;
    case CDN_FOLDERCHANGE:
        OnFolderChange();
        break;
    case CDN_TYPECHANGE:
        OnTypeChange();
        break;
    case CDN_HELP:
        bHandled = OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr);
        break;
    case CDN_FILEOK:
        m_pofnTemp = nullptr;  // the name is in the record now
        *pResult = OnFileNameOK();
        // A dialog procedure returns its result through DWLP_MSGRESULT; a nonzero value there is
        // what keeps the dialog open.
        if (m_hWnd != nullptr)
            ::SetWindowLongPtr(m_hWnd, DWLP_MSGRESULT, *pResult);
        bHandled = *pResult != 0;
        break;
    default:
        break;
    }
    m_pofnTemp = nullptr;
    return bHandled;
}
