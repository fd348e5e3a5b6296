/*
 * Keeps, per window handle, the two texts last handed to SetWindowTheme in a map that g_themesLock
 * guards, so that GetRecordedWindowTheme can copy them back; a later call for the same window
 * replaces both texts.
 */
#include "UxTheme.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace
{
std::mutex g_themesLock;
std::map<HWND, std::pair<std::u16string, std::u16string>> g_themes;

void CopyThemeText(const std::u16string& text, LPWSTR pszOut, int cch)
{
    if (pszOut == nullptr || cch <= 0)
        return;
    // One place stays for the terminator: a text of 6 with cch 4 gives n = 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
    text.copy(pszOut, n);
    pszOut[n] = 0;
}
} // namespace

HRESULT SetWindowTheme(HWND hWnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList)
{
    std::lock_guard<std::mutex> lock(g_themesLock);
    g_themes[hWnd] = {pszSubAppName != nullptr ? pszSubAppName : u"", pszSubIdList != nullptr ? pszSubIdList : u""};
    return S_OK;
}

BOOL GetRecordedWindowTheme(HWND hWnd, LPWSTR pszSubAppName, int cchApp, LPWSTR pszSubIdList, int cchList)
{
    std::lock_guard<std::mutex> lock(g_themesLock);
    auto it = g_themes.find(hWnd);
    if (it == g_themes.end())
        return FALSE;
    CopyThemeText(it->second.first, pszSubAppName, cchApp);
    CopyThemeText(it->second.second, pszSubIdList, cchList);
    return TRUE;
}
