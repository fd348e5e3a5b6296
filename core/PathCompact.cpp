/*
 * Shortens a path by trial: a candidate is built, measured in the DC's font, and cut by one more
 * character until it fits. The folder is used up before the file name loses anything. The CString
 * form runs the same search on a stack copy.
 */
#include "PathCompact.h"

#include "Win32.h"

#include <string>

namespace
{
const char16_t kEllipsis[] = u"...";

bool Fits(HDC hdc, const std::u16string& strText, UINT cxWidth)
{
    if (strText.empty())
        return true;
    SIZE size = {0, 0};
    // A failed measurement counts as too wide.
    if (!GetTextExtentPoint32(hdc, strText.c_str(), static_cast<int>(strText.size()), &size))
        return false;
    return size.cx >= 0 && static_cast<UINT>(size.cx) <= cxWidth;
}
}  // namespace

BOOL CompactPathToWidth(HDC hdc, LPWSTR pszPath, UINT cxWidth)
{
    if (!hdc || !pszPath)
        return FALSE;
    const std::u16string strPath(pszPath);
    if (Fits(hdc, strPath, cxWidth))
        return TRUE;

    std::u16string strResult;
    bool bFits = false;
    // The file name with its backslash stays; the folder before it is shortened from its end.
    const size_t nSlash = strPath.rfind(u'\\');
    const std::u16string strName = nSlash == std::u16string::npos ? strPath : strPath.substr(nSlash);
    const std::u16string strFolder = nSlash == std::u16string::npos ? std::u16string() : strPath.substr(0, nSlash);
    // With the folder "C:\Program" (10 characters) the first try keeps 9, "C:\Progra...", and the
    // last keeps 0. An empty folder skips the loop.
    for (size_t nKeep = strFolder.size(); nKeep-- > 0 && !bFits;)
    {
        strResult = strFolder.substr(0, nKeep) + kEllipsis + strName;
        bFits = Fits(hdc, strResult, cxWidth);
    }
    // Then the file name itself, cut from its end.
    for (size_t nKeep = strName.size(); !bFits; --nKeep)
    {
        strResult = strName.substr(0, nKeep) + kEllipsis;
        bFits = Fits(hdc, strResult, cxWidth);
        // Leaving here, after "..." alone was tried, stops the unsigned count from wrapping below
        // 0.
        if (nKeep == 0)
            break;
    }
    // Not even "..." fits, so the caller gets an empty string along with FALSE.
    if (!bFits)
        strResult.clear();
    // The buffer holds MAX_PATH characters.
    if (strResult.size() >= MAX_PATH)
        strResult.resize(MAX_PATH - 1);
    std::char_traits<char16_t>::copy(pszPath, strResult.c_str(), strResult.size() + 1);
    return bFits ? TRUE : FALSE;
}

BOOL PathCompactPathCStr(HDC hdc, CString* pPath, UINT cxWidth)
{
    if (!pPath || pPath->GetLength() >= MAX_PATH)
        return FALSE;
    WCHAR szBuffer[MAX_PATH];
    lstrcpyn(szBuffer, *pPath, MAX_PATH);
    BOOL bOk = CompactPathToWidth(hdc, szBuffer, cxWidth);
    *pPath = szBuffer;
    return bOk;
}
