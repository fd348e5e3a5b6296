/*
 * Resolves the help file's path and passes WinHelp commands on to CallViewer. Init comes first: it
 * stores the path, owner and cookie, and Invoke and DisplayTopic check the cookie before they
 * build a call. As CallViewer writes no cookie, Init returns 0 and both end with E_INVALIDARG.
 */
#include "CHtmlHelper.h"

#include "ModuleApi.h"

#include <algorithm>

#include <vector>

HWND CHtmlHelper::CallViewer(HWND, LPCWSTR, UINT, DWORD_PTR)
{
    return nullptr;
}

UINT CHtmlHelper::MapCommand(UINT nWinHelpCommand)
{
    switch (nWinHelpCommand)
    {
    case HELP_CONTEXT: return HH_HELP_CONTEXT;
    case HELP_QUIT: return HH_CLOSE_ALL;
    // HELP_CONTENTS has the same value, 3, so it maps to the index as well.
    case HELP_INDEX: return HH_DISPLAY_INDEX;
    case HELP_CONTEXTPOPUP: return HH_DISPLAY_TEXT_POPUP;
    case HELP_CONTEXTMENU: return HH_TP_HELP_CONTEXTMENU;
    case HELP_WM_HELP: return HH_TP_HELP_WM_HELP;
    default: return HH_DISPLAY_TOPIC;
    }
}

DWORD_PTR CHtmlHelper::Init(HMODULE hModule, HWND hWndOwner, LPCWSTR pszFileName)
{
    if (!pszFileName || !pszFileName[0])
        return 0;
    CString strName(pszFileName);
    CString strPath;
    if (strName.FindOneOf(u"\\/") < 0)
    {
        if (!hModule)
            return 0;
        std::vector<WCHAR> buffer(4096);
        const DWORD cch = GetModuleFileName(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path too long for the buffer is cut and the count equals the buffer size, so it is
        // refused rather than used cut.
        if (cch == 0 || cch >= buffer.size())
            return 0;
        strPath = buffer.data();
        // ReverseFind gives -1 for a missing separator, so the larger result is the last one of
        // either kind. The separator is kept: C:\App\x.exe with Help.chm gives C:\App\Help.chm.
        const int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
        strPath = nSlash >= 0 ? strPath.Left(nSlash + 1) : CString();
        strPath += strName;
    }
    else
    {
        strPath = strName;
    }
    DWORD_PTR dwCookie = 0;
    CallViewer(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&dwCookie));
    // Path and owner are stored even when the cookie is 0.
    m_strPath = strPath;
    m_hWndOwner = hWndOwner;
    m_dwCookie = dwCookie;
    return m_dwCookie;
}

HRESULT CHtmlHelper::Invoke(UINT nCommand, DWORD_PTR dwData, LPCWSTR pszFileName)
{
    if (m_dwCookie == 0)
        return E_INVALIDARG;
    const bool bGiven = pszFileName && pszFileName[0];
    if (!bGiven && m_strPath.IsEmpty())
        return E_INVALIDARG;
    HWND hWnd = CallViewer(m_hWndOwner, bGiven ? pszFileName : static_cast<LPCWSTR>(m_strPath), MapCommand(nCommand), dwData);
    return hWnd ? S_OK : E_FAIL;
}

HRESULT CHtmlHelper::DisplayTopic(LPCWSTR pszTopic)
{
    if (m_dwCookie == 0 || !pszTopic || m_strPath.IsEmpty())
        return E_INVALIDARG;
    CString strTarget = m_strPath + u"::/" + pszTopic;
    HWND hWnd = CallViewer(m_hWndOwner, strTarget, HH_DISPLAY_TOPIC, 0);
    return hWnd ? S_OK : E_FAIL;
}

void CHtmlHelper::Uninit()
{
    if (m_dwCookie != 0)
        CallViewer(nullptr, nullptr, HH_UNINITIALIZE, m_dwCookie);
    m_dwCookie = 0;
}
