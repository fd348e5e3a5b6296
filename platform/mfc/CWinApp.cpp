/*
 * Runs the program around one application object: the constructor registers it, AfxWinMain
 * initialises it and enters the message loop, and the destructor frees what it owns. Documents are
 * reached through the list of templates, which opening, saving, closing and idle work all walk in
 * the order of adding. Settings go to the registry once SetRegistryKey has been called and to an
 * INI file before that; the profile methods choose by whether m_pszRegistryKey is null. A
 * library's application object is kept in its module state instead of the global pointer.
 */
#include "CWinApp.h"

#include "AfxMessageBox.h"
#include "AfxModuleState.h"
#include "AfxRes.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CCmdUI.h"
#include "CCommandLineInfo.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "CRecentFileList.h"
#include "ModuleApi.h"
#include "PathApi.h"
#include "WinReg.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace
{
// The program's own application object, set by its constructor and cleared by its destructor; a
// library's object is never stored here.
CWinApp* g_pApp = nullptr;

const TCHAR szSoftware[] = u"Software";
} // namespace

CWinApp* AfxGetApp()
{
    // Inside a plug-in library's scope (AFX_MANAGE_STATE) its own application object answers.
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // A module state without an application object falls through to the program's.
    if (pState != nullptr && pState->m_pCurrentWinApp != nullptr)
        return pState->m_pCurrentWinApp;
    return g_pApp;
}

LPCTSTR AfxGetAppName()
{
    // Reads the global directly and not through AfxGetApp, so the program's name is answered even
    // inside a library's scope.
    return g_pApp != nullptr ? g_pApp->m_pszAppName : _T("");
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName != nullptr)
    {
        // m_pszAppName points into the buffer of m_strAppName, so the string must not change
        // without the pointer being set again. A name left null here is chosen later by
        // InitApplication.
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    // An application object of a library is that library's own: it does not replace the
    // program's.
    AFX_MODULE_STATE* pState = AfxGetModuleStateFromAddress(this);
    // The module is looked up by the address of this object and not by the current scope. An
    // instance handle other than the program's marks a library, which returns early and so leaves
    // the global pointer and the thread object alone.
    if (pState != nullptr && pState->m_hCurrentInstanceHandle != ::GetModuleHandle(nullptr))
    {
        pState->m_pCurrentWinApp = this;
        m_hInstance = pState->m_hCurrentInstanceHandle;
        m_bModuleApp = TRUE;
        return;
    }
    // There can be one program application object at a time.
    ASSERT(g_pApp == nullptr);
    g_pApp = this;
    AfxSetThread(this);
    m_hInstance = AfxGetInstanceHandle();
}

CWinApp::~CWinApp()
{
    // The templates added with AddDocTemplate are owned here.
    for (CDocTemplate* pTemplate : m_templateList)
        delete pTemplate;
    m_templateList.clear();
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (g_pApp == this)
        g_pApp = nullptr;
    if (m_bModuleApp)
    {
        AFX_MODULE_STATE* pState = AfxGetModuleStateFromAddress(this);
        // The module state is cleared only while it still names this object, so that a successor
        // is not unregistered.
        if (pState != nullptr && pState->m_pCurrentWinApp == this)
            pState->m_pCurrentWinApp = nullptr;
    }
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return FALSE;
    // A null handle keeps the one the constructor stored.
    if (hInstance != nullptr)
        pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    pApp->m_nCmdShow = nCmdShow;
    AfxSetThread(pApp);
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow)
{
    // The application object must exist before this runs, normally as a global; without one the
    // program ends with -1.
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    if (!pApp->InitApplication())
        return pApp->ExitInstance();
    if (!pApp->InitInstance())
    {
        // A failed InitInstance may already have made the main window, so it is destroyed before
        // the exit code is taken. The message loop is never entered on this path.
        if (pApp->m_pMainWnd != nullptr)
            pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

BOOL CWinApp::InitApplication()
{
    // The names the application goes by: its title and its program file name.
    if (m_strExeName.IsEmpty())
    {
        WCHAR szPath[MAX_PATH] = {};
        ::GetModuleFileName(nullptr, szPath, MAX_PATH);
        CString strPath(szPath);
        int nSlash = strPath.ReverseFind('/');
        int nBackslash = strPath.ReverseFind('\\');
        // Either separator may occur, so the later one counts. For "/opt/tools/viewer.exe" the
        // last slash is at 10 and the name starts at 11; with no separator both are -1 and the
        // whole string is taken.
        CString strName = strPath.Mid((nSlash > nBackslash ? nSlash : nBackslash) + 1);
        int nDot = strName.ReverseFind('.');
        // "viewer.exe" has its dot at 6 and gives "viewer". A name whose only dot comes first,
        // such as ".tool", is kept whole, since cutting there would leave nothing.
        m_strExeName = nDot > 0 ? strName.Left(nDot) : strName;
        m_pszExeName = m_strExeName;
    }
    if (m_pszAppName == nullptr)
    {
        CString strTitle;
        // The title comes from the resources when the string exists; the program file name stands
        // in otherwise.
        if (!strTitle.LoadString(AFX_IDS_APP_TITLE))
            strTitle = m_strExeName;
        m_strAppName = strTitle;
        m_pszAppName = m_strAppName;
    }
    if (m_pszProfileName == nullptr)
    {
        // Gives "viewer.INI" for the program name "viewer". A later SetRegistryKey replaces this
        // name.
        m_strProfileName = m_strExeName + _T(".INI");
        m_pszProfileName = m_strProfileName;
    }
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    // The list is written back only if LoadStdProfileSettings made one.
    if (m_pRecentFileList != nullptr)
        SaveStdProfileSettings();
    // For WM_QUIT, wParam is the code given to PostQuitMessage, so that becomes the exit code.
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::Run()
{
    if (m_pMainWnd == nullptr)
    {
        // Nothing to run for: end at once.
        ::PostQuitMessage(0);
    }
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount <= 0)
    {
        // The base class's answer is dropped; the return below alone decides whether idling goes
        // on.
        CWinThread::OnIdle(lCount);
        // The documents get their idle time too.
        for (CDocTemplate* pTemplate : m_templateList)
            pTemplate->OnIdle();
    }
    else if (lCount == 1)
    {
        CWinThread::OnIdle(lCount);
    }
    // Count 0 answers TRUE and asks for a second round; count 1 answers FALSE, which ends idling
    // until new messages arrive.
    return lCount < 1;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return CWinThread::PreTranslateMessage(pMsg);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* pTemplate : m_templateList)
    {
        // The first template that refuses stops the walk; documents saved before that stay saved.
        if (!pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* pTemplate : m_templateList)
        pTemplate->CloseAllDocuments(bEndSession);
}

void CWinApp::HideApplication()
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    return AfxShowMessageBox(lpszPrompt, m_pszAppName, nType, nIDPrompt);
}

// Documents.

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate == nullptr)
        return;
    // The list takes ownership and the destructor deletes each entry, so a template must come from
    // new and be added once. No check for duplicates is made.
    pTemplate->LoadTemplate();
    m_templateList.push_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    // A position is the index plus one.
    return m_templateList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    // For null the subtraction wraps to a huge index, which the test below catches together with a
    // position past the end.
    size_t nIndex = reinterpret_cast<uintptr_t>(pos) - 1;
    if (pos == nullptr || nIndex >= m_templateList.size())
    {
        pos = nullptr;
        return nullptr;
    }
    // With two templates, position 1 answers index 0 and moves to 2; position 2 answers index 1
    // and becomes null, which ends the caller's loop.
    pos = nIndex + 1 < m_templateList.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(nIndex + 2)) : nullptr;
    return m_templateList[nIndex];
}

int CWinApp::GetOpenDocumentCount()
{
    int nCount = 0;
    for (CDocTemplate* pTemplate : m_templateList)
    {
        POSITION pos = pTemplate->GetFirstDocPosition();
        while (pos != nullptr)
        {
            // Called for its effect on pos; the document itself is not needed.
            pTemplate->GetNextDoc(pos);
            ++nCount;
        }
    }
    return nCount;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    // An empty path is refused here; a new document is made by passing null to a template
    // directly, as OnFileNew does.
    if (lpszFileName == nullptr || *lpszFileName == 0)
        return nullptr;
    CDocTemplate* pBestTemplate = nullptr;
    CDocument* pOpenDocument = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (CDocTemplate* pTemplate : m_templateList)
    {
        CDocument* pMatch = nullptr;
        CDocTemplate::Confidence match = pTemplate->MatchDocType(lpszFileName, pMatch);
        // Relies on the Confidence values rising with the quality of the match. The comparison is
        // strict, so among equal matches the template added first wins, and one that answers
        // noAttempt is never chosen.
        if (match > bestMatch)
        {
            bestMatch = match;
            pBestTemplate = pTemplate;
        }
        // A document that is already open settles the search, as opening the file again would give
        // two documents for one path.
        if (match == CDocTemplate::yesAlreadyOpen)
        {
            pOpenDocument = pMatch;
            break;
        }
    }
    if (pOpenDocument != nullptr)
    {
        // Already open: bring its view forward.
        POSITION pos = pOpenDocument->GetFirstViewPosition();
        // Only the first view's frame is activated; a document without views is still returned.
        if (pos != nullptr)
        {
            CView* pView = pOpenDocument->GetNextView(pos);
            CFrameWnd* pFrame = pView->GetParentFrame();
            if (pFrame != nullptr)
                pFrame->ActivateFrame();
        }
        return pOpenDocument;
    }
    if (pBestTemplate == nullptr)
        return nullptr;
    return pBestTemplate->OpenDocumentFile(lpszFileName);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::OnFileNew()
{
    if (m_templateList.empty())
        return;
    // A null path asks the template for a new, empty document. The template added first is used,
    // so the order of AddDocTemplate calls matters.
    m_templateList.front()->OpenDocumentFile(nullptr);
}

BOOL CWinApp::DoPromptFileName(CString&, UINT, DWORD, BOOL, CDocTemplate*)
{
    // No dialog is shown at this level, and OnFileOpen takes the FALSE as a cancelled prompt.
    return FALSE;
}

void CWinApp::OnFileOpen()
{
    CString strFileName;
    if (!DoPromptFileName(strFileName, 0, 0, TRUE, nullptr))
        return;  // cancelled
    OpenDocumentFile(strFileName);
}

void CWinApp::OnAppExit()
{
    // Sending WM_CLOSE takes the same path as closing the window by hand, so the main window's
    // close handling still runs.
    if (m_pMainWnd != nullptr)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    // FALSE means the command was not handled here, which lets routing go on.
    if (m_pRecentFileList == nullptr)
        return FALSE;
    // The identifiers are consecutive, so ID_FILE_MRU_FILE1 + 2 gives index 2, the third entry.
    int nIndex = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (nIndex < 0 || nIndex >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[nIndex].IsEmpty())
        return FALSE;
    // A copy is taken because opening a file can change the list while the path is still in use.
    CString strPath = (*m_pRecentFileList)[nIndex];
    // An entry that no longer opens is dropped from the list. The command counts as handled either
    // way.
    if (OpenDocumentFile(strPath) == nullptr)
        m_pRecentFileList->Remove(nIndex);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // The message map ties this handler to the first recent file identifier alone; from that item
    // the list fills in the entries.
    if (m_pRecentFileList == nullptr)
        pCmdUI->Enable(FALSE);
    else
        m_pRecentFileList->UpdateMenu(pCmdUI);
}

// Profile.

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : _T("");
    // From here on the pointer is not null, which is what switches the profile methods from the
    // INI file to the registry.
    m_pszRegistryKey = m_strRegistryKey;
    // With a registry key the profile is named after the application.
    m_strProfileName = m_pszAppName != nullptr ? m_pszAppName : _T("");
    // This replaces the INI name. Called from InitInstance, the application name is already known,
    // because AfxWinMain runs InitApplication first.
    m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString strKey;
    // The copy made by the other overload outlives this local string.
    strKey.LoadString(nIDRegistryKey);
    SetRegistryKey(strKey);
}

HKEY CWinApp::GetAppRegistryKey()
{
    // Opens Software, the registry key and the profile name below HKEY_CURRENT_USER, each inside
    // the one before. Missing keys are created, even when the caller only wants to read. Null is
    // answered if a step fails, and otherwise the caller must close the key.
    if (m_pszRegistryKey == nullptr || m_pszProfileName == nullptr)
        return nullptr;
    HKEY hSoftKey = nullptr;
    HKEY hCompanyKey = nullptr;
    HKEY hAppKey = nullptr;
    DWORD dw;
    if (::RegCreateKeyEx(HKEY_CURRENT_USER, szSoftware, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                         nullptr, &hSoftKey, &dw) == ERROR_SUCCESS)
    {
        if (::RegCreateKeyEx(hSoftKey, m_pszRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                             nullptr, &hCompanyKey, &dw) == ERROR_SUCCESS)
        {
            ::RegCreateKeyEx(hCompanyKey, m_pszProfileName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                             nullptr, &hAppKey, &dw);
        }
    }
    // An open subkey does not depend on its parents' handles, so both are closed on success and on
    // failure.
    if (hSoftKey != nullptr)
        ::RegCloseKey(hSoftKey);
    if (hCompanyKey != nullptr)
        ::RegCloseKey(hCompanyKey);
    return hAppKey;
}

HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection)
{
    if (lpszSection == nullptr)
        return nullptr;
    // The application key is needed only to reach the section and is closed here; the section key
    // is the caller's to close.
    HKEY hAppKey = GetAppRegistryKey();
    if (hAppKey == nullptr)
        return nullptr;
    HKEY hSectionKey = nullptr;
    DWORD dw;
    ::RegCreateKeyEx(hAppKey, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, nullptr,
                     &hSectionKey, &dw);
    ::RegCloseKey(hAppKey);
    return hSectionKey;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    // A negative default comes back as unsigned: -1 is answered as 4294967295 and turns into -1
    // again when cast to int.
    if (lpszSection == nullptr || lpszEntry == nullptr)
        return static_cast<UINT>(nDefault);
    if (m_pszRegistryKey != nullptr)
    {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return static_cast<UINT>(nDefault);
        DWORD dwValue = 0;
        DWORD dwType = 0;
        DWORD dwCount = sizeof(DWORD);
        LONG lResult = ::RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &dwCount);
        ::RegCloseKey(hSecKey);
        // A value of another type or size counts as missing, so a string stored under this name
        // gives the default.
        if (lResult == ERROR_SUCCESS && dwType == REG_DWORD && dwCount == sizeof(DWORD))
            return static_cast<UINT>(dwValue);
        return static_cast<UINT>(nDefault);
    }
    return ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    if (lpszSection == nullptr || lpszEntry == nullptr)
        return FALSE;
    if (m_pszRegistryKey != nullptr)
    {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        // The bits are kept, so -1 is stored as 0xFFFFFFFF and GetProfileInt returns the same
        // bits.
        DWORD dwValue = static_cast<DWORD>(nValue);
        LONG lResult = ::RegSetValueEx(hSecKey, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                       sizeof(dwValue));
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    CString strValue;
    // The INI file holds decimal text, which GetPrivateProfileInt reads back.
    strValue.Format(_T("%d"), nValue);
    return ::WritePrivateProfileString(lpszSection, lpszEntry, strValue, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    CString strDefault(lpszDefault != nullptr ? lpszDefault : _T(""));
    if (lpszSection == nullptr || lpszEntry == nullptr)
        return strDefault;
    if (m_pszRegistryKey != nullptr)
    {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return strDefault;
        CString strValue;
        DWORD dwType = 0;
        DWORD dwCount = 0;
        // The first query passes no buffer and only learns the type and size.
        LONG lResult = ::RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
        if (lResult == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ))
        {
            // The size in bytes, with the terminating NUL when the value has one.
            int nChars = static_cast<int>(dwCount / sizeof(TCHAR));
            // One character more than the stored size leaves room for a terminator if the value
            // was written without one.
            LPTSTR pBuffer = strValue.GetBuffer(nChars + 1);
            lResult = ::RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(pBuffer), &dwCount);
            // "abc" stored with its NUL is 8 bytes, so the terminator goes to index 4 of a
            // 5-character buffer, and ReleaseBuffer then finds length 3. A failed second query
            // leaves an empty string, which the test below turns into the default.
            pBuffer[lResult == ERROR_SUCCESS ? dwCount / sizeof(TCHAR) : 0] = 0;
            strValue.ReleaseBuffer();
        }
        ::RegCloseKey(hSecKey);
        if (lResult == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ))
            return strValue;
        return strDefault;
    }
    // INI: read until the buffer is large enough.
    CString strValue;
    for (DWORD nSize = 256;; nSize *= 2)
    {
        LPTSTR pBuffer = strValue.GetBuffer(static_cast<int>(nSize));
        DWORD nCopied = ::GetPrivateProfileString(lpszSection, lpszEntry, strDefault, pBuffer, nSize, m_pszProfileName);
        strValue.ReleaseBuffer(static_cast<int>(nCopied));
        // A result of nSize - 1 means the text may have been cut, so 255 characters in a buffer of
        // 256 lead to another read with 512. Growth stops at 0x100000 characters, and what fitted
        // is returned.
        if (nCopied < nSize - 1 || nSize >= 0x100000)
            break;
    }
    return strValue;
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (lpszSection == nullptr)
        return FALSE;
    if (m_pszRegistryKey != nullptr)
    {
        // A null entry removes the section and a null value removes the entry, as
        // WritePrivateProfileString does on the INI path.
        if (lpszEntry == nullptr)
        {
            // The whole section goes.
            HKEY hAppKey = GetAppRegistryKey();
            if (hAppKey == nullptr)
                return FALSE;
            LONG lResult = ::SHDeleteKey(hAppKey, lpszSection);
            ::RegCloseKey(hAppKey);
            // A section that is already absent counts as removed.
            return lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND;
        }
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        LONG lResult;
        if (lpszValue == nullptr)
        {
            lResult = ::RegDeleteValue(hSecKey, lpszEntry);
            // The aim is that the value is gone, so a missing one is a success.
            if (lResult == ERROR_FILE_NOT_FOUND)
                lResult = ERROR_SUCCESS;
        }
        else
        {
            // The size is in bytes and includes the terminating NUL: "abc" gives (3 + 1) * 2 = 8.
            DWORD cb = static_cast<DWORD>((CString(lpszValue).GetLength() + 1) * sizeof(TCHAR));
            lResult = ::RegSetValueEx(hSecKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue), cb);
        }
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    return ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    // The outputs are cleared before the arguments are checked, so after a failure the caller
    // finds null and 0. After TRUE the caller owns the array and frees it with delete[].
    if (ppData != nullptr)
        *ppData = nullptr;
    if (pBytes != nullptr)
        *pBytes = 0;
    if (ppData == nullptr || pBytes == nullptr || lpszSection == nullptr || lpszEntry == nullptr)
        return FALSE;
    if (m_pszRegistryKey != nullptr)
    {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        DWORD dwType = 0;
        DWORD dwCount = 0;
        LONG lResult = ::RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
        if (lResult == ERROR_SUCCESS && dwType == REG_BINARY)
        {
            // An empty value still gets one byte of memory, so the pointer is not null and the
            // result is TRUE with 0 bytes.
            BYTE* pData = new BYTE[dwCount > 0 ? dwCount : 1];
            lResult = ::RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, pData, &dwCount);
            if (lResult == ERROR_SUCCESS && dwType == REG_BINARY)
            {
                *ppData = pData;
                *pBytes = dwCount;
            }
            else
            {
                delete[] pData;
            }
        }
        ::RegCloseKey(hSecKey);
        return *ppData != nullptr;
    }
    // INI: two letters per byte, 'A' + the low nibble, then 'A' + the high nibble.
    CString str = GetProfileString(lpszSection, lpszEntry, nullptr);
    int nLen = str.GetLength();
    // An odd length cannot be made of pairs, and an empty string cannot be told from a missing
    // entry, so both answer FALSE.
    if (nLen == 0 || nLen % 2 != 0)
        return FALSE;
    UINT nBytes = static_cast<UINT>(nLen / 2);
    BYTE* pData = new BYTE[nBytes];
    for (UINT i = 0; i < nBytes; ++i)
    {
        // The text "PC" gives low 15 and high 2, which join to the byte 0x2F.
        int nLow = str[static_cast<int>(2 * i)] - 'A';
        int nHigh = str[static_cast<int>(2 * i + 1)] - 'A';
        // One letter outside 'A' to 'P' rejects the whole value, so no partly decoded data gets
        // out.
        if (nLow < 0 || nLow > 15 || nHigh < 0 || nHigh > 15)
        {
            delete[] pData;
            return FALSE;
        }
        pData[i] = static_cast<BYTE>((nHigh << 4) | nLow);
    }
    *ppData = pData;
    *pBytes = nBytes;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    if (lpszSection == nullptr || lpszEntry == nullptr || (pData == nullptr && nBytes != 0))
        return FALSE;
    if (m_pszRegistryKey != nullptr)
    {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        LONG lResult = ::RegSetValueEx(hSecKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    CString str;
    for (UINT i = 0; i < nBytes; ++i)
    {
        // The low nibble goes first, in the order GetProfileBinary expects: 0x2F is written as
        // "PC".
        str.AppendChar(static_cast<TCHAR>('A' + (pData[i] & 0x0F)));
        str.AppendChar(static_cast<TCHAR>('A' + ((pData[i] >> 4) & 0x0F)));
    }
    // The registry case has returned above, so this string goes to the INI file.
    return WriteProfileString(lpszSection, lpszEntry, str);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // The message map covers sixteen recent file identifiers, so a longer list would have entries
    // no command reaches.
    if (nMaxMRU > 16)
        nMaxMRU = 16;
    // Allows a second call: the old list goes without being written back. With nMaxMRU 0 none
    // replaces it, which disables the recent file menu item and leaves nothing to save at exit.
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (nMaxMRU != 0)
    {
        m_pRecentFileList = new CRecentFileList(0, _T("Recent File List"), _T("File%d"), static_cast<int>(nMaxMRU));
        m_pRecentFileList->ReadList();
    }
    m_nNumPreviewPages = GetProfileInt(_T("Settings"), _T("PreviewPages"), 0);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->WriteList();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    std::vector<CString> params = AfxSplitCommandLine(m_lpCmdLine);
    for (size_t i = 0; i < params.size(); ++i)
    {
        const CString& strParam = params[i];
        BOOL bFlag = !strParam.IsEmpty() && (strParam[0] == '-' || strParam[0] == '/');
        BOOL bLast = i + 1 == params.size();
        // The flag character is skipped, so "/p" arrives as "p" with bFlag TRUE, while a plain
        // file name arrives unchanged. bLast marks the final parameter, and an empty command line
        // calls ParseParam for none.
        rCmdInfo.ParseParam(bFlag ? strParam.GetString() + 1 : strParam.GetString(), bFlag, bLast);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand)
    {
    case CCommandLineInfo::FileNew:
        // Goes through command routing and not straight to OnFileNew, so a handler for ID_FILE_NEW
        // in a derived class is honoured.
        OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
        // The command reports no result of its own, so success is judged by whether a main window
        // exists.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        // Printing, DDE and unregistering are not offered: the program ends.
        return FALSE;
    }
}

HCURSOR CWinApp::LoadCursor(LPCTSTR lpszResourceName) const
{
    // Looks in the application's resources; LoadStandardCursor passes a null instance to get the
    // system's cursors.
    return ::LoadCursor(AfxGetResourceHandle(), lpszResourceName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const
{
    return ::LoadCursor(nullptr, lpszCursorName);
}
