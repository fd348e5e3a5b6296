/*
 * Gives an application its registry paths, ini settings, single-instance test, version-change
 * test, help, fonts and window lookups. The constructor builds the paths from name and version
 * into one static record, which the path getters, static ones included, read from. SetIniFile has
 * to run before CheckSingleInstance and CheckVersionChange, since both read settings through the
 * ini path and section it stores. CheckVersionChange compares the executable's version resource
 * with a stored value and sets the flag that TakeFirstRunFlag gives out once.
 */
#include "CBaseApp.h"

#include "CMorvaRegKey.h"
#include "GradientFill.h"
#include "ProfileApi.h"
#include "ResStrings.h"
#include "UiFonts.h"
#include "VersionApi.h"

#include <algorithm>
#include <vector>

UINT g_uSpinCtrlDroppedMsg = 0;

namespace
{
    const DWORD kIniStringMax = 4096;
    const int kSoftwarePrefixLength = 9;  // "Software\"

    // The registry path strings, built once by the application base's constructor.
    struct CAppPaths
    {
        CString strAppKey;
        CString strProductKey;
        CString strRegistryPath;
        CString strAppName;
        CString strVersion;
    };

    CAppPaths& AppPaths()
    {
        // Built on the first call, so the getters return empty strings rather than fail when no
        // name was given to the constructor.
        static CAppPaths s_paths;
        return s_paths;
    }

    CString ReplaceAll(CString strText, LPCWSTR pszWhat, LPCWSTR pszWith)
    {
        strText.Replace(pszWhat, pszWith);
        return strText;
    }

    CString ModuleFilePath(HMODULE hModule)
    {
        std::vector<WCHAR> buffer(4096);
        const DWORD cch = GetModuleFileName(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero means failure and a full buffer means a cut-off path; both give an empty string, so
        // callers never work with half a path.
        if (cch == 0 || cch >= buffer.size())
            return CString();
        return CString(buffer.data());
    }
}

BEGIN_MESSAGE_MAP(CBaseApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CBaseApp::CBaseApp(LPCTSTR lpszAppName, LPCTSTR lpszVersion) : CWinApp(lpszAppName)
{
    if (lpszAppName)
    {
        CAppPaths& paths = AppPaths();
        const CString strVersion(lpszVersion ? lpszVersion : u"");
        const CString strProduct = ReplaceAll(u"Software\\Quillane Music Software\\APPNAME", u"APPNAME", lpszAppName);
        // With name "Demo" and version "2.0" the key ends in "Demo\2.0", while the product key
        // stops at "Demo" and is shared by all versions.
        paths.strAppKey = ReplaceAll(ReplaceAll(u"Software\\Quillane Music Software\\APPNAME\\APPVERSION", u"APPNAME",
                                                lpszAppName),
                                     u"APPVERSION", strVersion);
        paths.strProductKey = strProduct;
        // Drops the nine characters of "Software\", leaving the path relative to that key.
        paths.strRegistryPath = strProduct.Mid(kSoftwarePrefixLength);
        paths.strAppName = lpszAppName;
        paths.strVersion = strVersion;
        CMorvaRegKey::SetAppKeyPath(paths.strAppKey);
        ReadLanguage();
    }
    m_bFirstRun = FALSE;
    m_bFirstRunToTake = FALSE;
    // Windows returns the same message number for the same string, so every part that registers
    // this name agrees on it.
    g_uSpinCtrlDroppedMsg = ::RegisterWindowMessage(u"spinctrl_dropped");
}

CBaseApp::~CBaseApp()
{
    // The instance name is free again once the last handle to the mutex is closed.
    if (m_hInstanceMutex)
        ::CloseHandle(m_hInstanceMutex);
}

BOOL CBaseApp::InitApplication()
{
    return CWinApp::InitApplication();
}

int CBaseApp::ExitInstance()
{
    return CWinApp::ExitInstance();
}

LPCTSTR CBaseApp::GetRegistryPath() const
{
    return AppPaths().strRegistryPath;
}

LPCTSTR CBaseApp::GetAppName() const
{
    return AppPaths().strAppName;
}

LPCTSTR CBaseApp::GetAppVersion() const
{
    return AppPaths().strVersion;
}

LPCTSTR CBaseApp::GetAppKeyPath()
{
    return AppPaths().strAppKey;
}

LPCTSTR CBaseApp::GetProductKeyPath()
{
    return AppPaths().strProductKey;
}

// INI file

void CBaseApp::SetIniFile(LPCTSTR pszFileName, LPCTSTR pszSection)
{
    // The ini file sits beside the executable: "C:\App\Demo.exe" and "Demo.ini" give
    // "C:\App\Demo.ini". A full path matters because the profile functions look for a bare file
    // name in the Windows directory.
    CString strPath = ModuleFilePath(nullptr);
    const int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
    if (nSlash >= 0)
        strPath = strPath.Left(nSlash + 1);
    strPath += pszFileName ? pszFileName : u"";
    m_strIniFile = strPath;
    m_strIniSection = pszSection ? pszSection : u"";
}

UINT CBaseApp::GetIniInt(LPCTSTR pszKey, int nDefault, LPCTSTR pszSection)
{
    // A null section means the one stored by SetIniFile. The cast gives both branches of the
    // conditional the same type.
    return ::GetPrivateProfileInt(pszSection ? pszSection : static_cast<LPCTSTR>(m_strIniSection), pszKey, nDefault,
                                  m_strIniFile);
}

CString CBaseApp::GetIniString(LPCTSTR pszKey, LPCTSTR pszDefault, LPCTSTR pszSection)
{
    // The extra character holds the terminator, so up to 4096 characters of a value are returned
    // and the rest is cut.
    std::vector<WCHAR> buffer(kIniStringMax + 1);
    ::GetPrivateProfileString(pszSection ? pszSection : static_cast<LPCTSTR>(m_strIniSection), pszKey,
                              pszDefault ? pszDefault : u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                              m_strIniFile);
    return CString(buffer.data());
}

BOOL CBaseApp::WriteIniInt(LPCTSTR pszKey, int nValue, LPCTSTR pszSection)
{
    CString strValue;
    // Negative numbers are stored as their unsigned 32-bit form: -1 is written as 4294967295.
    strValue.Format(u"%lu", static_cast<unsigned long>(static_cast<DWORD>(nValue)));
    return WriteIniString(pszKey, strValue, pszSection);
}

BOOL CBaseApp::WriteIniString(LPCTSTR pszKey, LPCTSTR pszValue, LPCTSTR pszSection)
{
    // A null value deletes the key, and a null key deletes the whole section.
    return ::WritePrivateProfileString(pszSection ? pszSection : static_cast<LPCTSTR>(m_strIniSection), pszKey,
                                       pszValue, m_strIniFile);
}

DWORD CBaseApp::GetIniSectionKeys(LPCTSTR pszSection, LPTSTR pszBuffer, DWORD cchBuffer)
{
    // A null key makes the call list the section's key names, each ended by a null, with one more
    // null after the last.
    return ::GetPrivateProfileString(pszSection ? pszSection : static_cast<LPCTSTR>(m_strIniSection), nullptr, u"",
                                     pszBuffer, cchBuffer, m_strIniFile);
}

void CBaseApp::SetSettingsSection(LPCTSTR pszName)
{
    m_strSettingsSection = pszName ? pszName : u"";
}

// Start-up tests

BOOL CBaseApp::CheckSingleInstance(LPCTSTR pszName)
{
    HANDLE hMutex = ::OpenMutex(MUTEX_ALL_ACCESS, FALSE, pszName);
    if (!hMutex)
    {
        hMutex = ::CreateMutex(nullptr, FALSE, pszName);
        if (!hMutex)
            return TRUE;  // no test possible: start-up goes on
        // Must directly follow CreateMutex, as a later call could overwrite the error code that
        // tells a new mutex from an existing one.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
        {
            // The first instance: the name stays taken for the life of the process.
            if (m_hInstanceMutex)
                ::CloseHandle(m_hInstanceMutex);
            m_hInstanceMutex = hMutex;
            return TRUE;
        }
        // Another start took the name between the two calls: it is the first instance.
    }
    // A nonzero setting permits several instances. This one then keeps a handle too, so the name
    // stays taken even if the first instance exits earlier.
    if (GetIniInt(u"MultipleInstance", 0, nullptr) != 0)
    {
        if (!m_hInstanceMutex)
            m_hInstanceMutex = hMutex;
        else
            ::CloseHandle(hMutex);
        return TRUE;
    }
    ::CloseHandle(hMutex);
    // The running instance's window is found only when it belongs to this process: windows of
    // other processes are not visible here.
    HWND hWnd = ::FindWindow(pszName, nullptr);
    if (!hWnd)
        return FALSE;
    // Restored first, because bringing a minimised window to the foreground does not open it.
    if (::IsIconic(hWnd))
        ::ShowWindow(hWnd, SW_RESTORE);
    // If a dialog is open over the main window, the dialog gets the focus; without one the call
    // returns the window itself.
    HWND hPopup = ::GetLastActivePopup(hWnd);
    ::SetForegroundWindow(hPopup ? hPopup : hWnd);
    return FALSE;
}

void CBaseApp::CheckVersionChange()
{
    // Both texts are empty when neither can be read, which counts as unchanged; a missing stored
    // version alone counts as a change. The new version is not written back here.
    const CString strVersion = GetVersionString(u"ProductVersion");
    const CString strLast = GetIniString(u"LastVerExecuted", u"", u"Options");
    const BOOL bChanged = strVersion.CompareNoCase(strLast) != 0 ? TRUE : FALSE;
    m_bFirstRun = bChanged;
    m_bFirstRunToTake = bChanged;
}

BOOL CBaseApp::TakeFirstRunFlag()
{
    // Clears only the flag to take; m_bFirstRun keeps its value for later readers.
    const BOOL bFlag = m_bFirstRunToTake;
    m_bFirstRunToTake = FALSE;
    return bFlag;
}

BOOL CBaseApp::SkipStartupScan()
{
    return FALSE;
}

CString CBaseApp::GetVersionString(LPCTSTR pszName)
{
    if (!pszName)
        return CString();
    const CString strExe = ModuleFilePath(nullptr);
    DWORD dwHandle = 0;
    // An empty path skips the query and ends as size zero, the same as an executable without a
    // version record.
    const DWORD cbInfo = strExe.IsEmpty() ? 0 : ::GetFileVersionInfoSize(strExe, &dwHandle);
    if (cbInfo == 0)
        return CString();
    std::vector<BYTE> block(cbInfo);
    if (!::GetFileVersionInfo(strExe, dwHandle, cbInfo, block.data()))
        return CString();

    // The value found points into the block, so it is copied into strOut before the block is freed
    // on return.
    auto query = [&](const CString& strSub, CString& strOut) {
        LPVOID pValue = nullptr;
        UINT cch = 0;
        if (!::VerQueryValue(block.data(), strSub, &pValue, &cch) || !pValue)
            return false;
        strOut = static_cast<LPCWSTR>(pValue);
        return true;
    };

    // The record's own language and code page first (it names the block its strings are in),
    // then the language-neutral Unicode block.
    CString strValue;
    LPVOID pTranslation = nullptr;
    UINT cbTranslation = 0;
    // Four bytes are one pair of language and code page; only the first pair is used. 0x0409 and
    // 0x04B0 give the block name "040904b0".
    if (::VerQueryValue(block.data(), u"\\VarFileInfo\\Translation", &pTranslation, &cbTranslation) &&
        pTranslation && cbTranslation >= 4)
    {
        const WORD* pPair = static_cast<const WORD*>(pTranslation);
        CString strSub;
        strSub.Format(u"\\StringFileInfo\\%04x%04x\\%s", static_cast<unsigned>(pPair[0]),
                      static_cast<unsigned>(pPair[1]), pszName);
        if (query(strSub, strValue))
            return strValue;
    }
    CString strSub;
    strSub.Format(u"\\StringFileInfo\\000004B0\\%s", pszName);
    if (query(strSub, strValue))
        return strValue;
    return CString();
}

// Help

void CBaseApp::SetHelpFile(LPCTSTR pszFileName)
{
    m_htmlHelper.Init(m_hInstance ? m_hInstance : AfxGetInstanceHandle(), nullptr, pszFileName);
    m_strHelpFilePath = m_htmlHelper.GetPath();
    m_pszHelpFilePath = m_strHelpFilePath;
}

void CBaseApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    // Set on every call, since the main window may have been created or replaced since the last
    // one.
    m_htmlHelper.SetOwner(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr);
    // If the request fails, a second command is tried with no data, and its result is ignored.
    if (FAILED(m_htmlHelper.Invoke(nCmd, dwData, nullptr)))
        m_htmlHelper.Invoke(HELP_SETINDEX, 0, nullptr);
}

void CBaseApp::OnHelp()
{
    WinHelp(0, HELP_INDEX);
}

// Fonts and palette

void CBaseApp::CreateFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCTSTR pszFaceName, LPCTSTR pszSmallFaceName)
{
    m_nBaseFontSize = nPoints;
    // A null face name falls back to the string resource, separately for the normal and the small
    // face. The names are stored before the fonts are created from them.
    m_strFaceName = pszFaceName ? CString(pszFaceName) : CString(LoadResString(kIdsNormalFace));
    m_strSmallFaceName = pszSmallFaceName ? CString(pszSmallFaceName) : CString(LoadResString(kIdsSmallFace));
    CreateUiFonts(nPoints, nCharSet, nBoldWeight, m_strFaceName, m_strSmallFaceName);
}

void CBaseApp::CreateFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight)
{
    m_nBaseFontSize = nPoints;
    m_strFaceName = LoadResString(kIdsNormalFace);
    m_strSmallFaceName = LoadResString(kIdsSmallFace);
    CreateUiFontsDefault(nPoints, nCharSet, nBoldWeight);
}

void CBaseApp::CreateAppFonts(int nBaseFontSize, LPCTSTR pszFaceName)
{
    // The limit applies before the increase, so a base size of 50 becomes 36, and 37 where a
    // larger font is needed.
    int nPoints = std::clamp(nBaseFontSize, 3, 36);
    if (NeedsLargerFont() != 0)
        ++nPoints;
    // One face serves for both normal and small text; null lets CreateFonts load each from the
    // resources.
    CreateFonts(nPoints, static_cast<BYTE>(GetFontCharSet() & 0xFF), 600, pszFaceName, pszFaceName);
}

int CBaseApp::NeedsLargerFont()
{
    return CLocalization::NeedsLargerFont();
}

DWORD CBaseApp::GetFontCharSet()
{
    return CLocalization::GetFontCharSet();
}

void CBaseApp::CreatePalette()
{
    // The palette handle is passed on only after creation succeeded; otherwise the gradient code
    // keeps what it had.
    if (SUCCEEDED(CreateUiPalette()))
        SetGradientPalette(static_cast<HPALETTE>(g_palHalftone.GetSafeHandle()));
}

// Window functions

LPCTSTR CBaseApp::RegisterWndClassOnce(LPCTSTR pszClassName, UINT nStyle, HCURSOR hCursor, HBRUSH hbrBackground,
                                       HICON hIcon)
{
    if (!pszClassName)
        return nullptr;
    HINSTANCE hInstance = AfxGetInstanceHandle();
    WNDCLASS wc{};
    // A class already registered is reused as it is, so the style, cursor, brush and icon of a
    // repeated call have no effect.
    if (::GetClassInfo(hInstance, pszClassName, &wc))
        return pszClassName;
    wc = WNDCLASS{};
    wc.style = nStyle;
    // Windows of this class get default handling until the creator subclasses them.
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = hInstance;
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = pszClassName;
    // The caller's own pointer is returned, valid only as long as the caller's string; null
    // reports a failed registration.
    return ::RegisterClass(&wc) ? pszClassName : nullptr;
}

CView* CBaseApp::GetActiveView()
{
    // Null without a frame, which GetActiveDocument passes on as a null document.
    CFrameWnd* pFrame = GetBaseFrame();
    return pFrame ? pFrame->GetActiveView() : nullptr;
}

CDocument* CBaseApp::GetActiveDocument()
{
    CView* pView = GetActiveView();
    return pView ? pView->GetDocument() : nullptr;
}
