#include "PathHelpers.h"

namespace
{
BOOL IsUncWithoutShare(const CString& strPath)
{
    return strPath.GetLength() >= 2 && strPath[0] == u'\\' && strPath[1] == u'\\' &&
           strPath.Find(u'\\', 2) < 0;
}

BOOL HasDrive(const CString& strPath)
{
    return strPath.GetLength() >= 2 && strPath[1] == u':';
}

// The index where the last component starts.
int LastComponentStart(const CString& strPath)
{
    return strPath.ReverseFind(u'\\') + 1;
}

int ExtensionDot(const CString& strPath)
{
    int nDot = strPath.ReverseFind(u'.');
    return nDot >= LastComponentStart(strPath) ? nDot : -1;
}

// Copies the path into a MAX_PATH buffer; FALSE for a missing or too long path.
BOOL Load(const CString* pPath, WCHAR (&szBuffer)[MAX_PATH])
{
    if (!pPath || pPath->GetLength() >= MAX_PATH)
        return FALSE;
    lstrcpyn(szBuffer, *pPath, MAX_PATH);
    return TRUE;
}
}  // namespace

BOOL PathReplaceExtension(CString& strPath, LPCWSTR pszExtension, CString* pOldExtension)
{
    if (pOldExtension)
        pOldExtension->Empty();
    int nLength = strPath.GetLength();
    if (nLength == 0 || strPath[nLength - 1] == u':' || strPath[nLength - 1] == u'\\')
        return FALSE;
    int nDot = ExtensionDot(strPath);
    if (nDot >= 0)
    {
        if (pOldExtension)
            *pOldExtension = strPath.Mid(nDot);
        strPath = strPath.Left(nDot);
    }
    if (pszExtension && pszExtension[0])
    {
        if (pszExtension[0] != u'.')
            strPath += u'.';
        strPath += pszExtension;
    }
    return TRUE;
}

void PathAddBackslashStr(CString& strPath)
{
    int nLength = strPath.GetLength();
    if (nLength == 0 || strPath[nLength - 1] != u'\\')
        strPath += u'\\';
}

CString PathGetExtension(const CString& strPath)
{
    int nDot = ExtensionDot(strPath);
    return nDot >= 0 ? strPath.Mid(nDot + 1) : CString();
}

CString PathGetExtensionWithDot(const CString& strPath)
{
    int nDot = ExtensionDot(strPath);
    return nDot >= 0 ? strPath.Mid(nDot) : CString();
}

CString PathGetFileName(const CString& strPath)
{
    if (IsUncWithoutShare(strPath))
        return CString();
    int nSlash = strPath.ReverseFind(u'\\');
    if (nSlash >= 0)
        return strPath.Mid(nSlash + 1);
    if (HasDrive(strPath))
        return strPath.Mid(2);
    return strPath;
}

CString PathGetFolder(const CString& strPath)
{
    if (IsUncWithoutShare(strPath))
        return strPath;
    int nSlash = strPath.ReverseFind(u'\\');
    if (nSlash == 0)
        return CString(u"\\");
    if (nSlash > 0)
        return strPath.Left(nSlash);
    if (HasDrive(strPath))
        return strPath.Left(2);
    return CString();
}

CString PathGetFolderWithSlash(const CString& strPath)
{
    if (IsUncWithoutShare(strPath))
        return strPath + u'\\';
    int nLength = strPath.GetLength();
    if (nLength > 0 && strPath[nLength - 1] == u'\\')
        return strPath;
    int nSlash = strPath.ReverseFind(u'\\');
    if (nSlash >= 0)
        return strPath.Left(nSlash + 1);
    if (HasDrive(strPath))
        return strPath.Left(2);
    return CString();
}

BOOL PathReplaceFileName(CString& strPath, LPCWSTR pszName)
{
    strPath = PathGetFolderWithSlash(strPath) + CString(pszName ? pszName : u"");
    return TRUE;
}

CString PathGetFileTitle(const CString& strPath)
{
    CString strName = PathGetFileName(strPath);
    int nDot = strName.ReverseFind(u'.');
    return nDot >= 0 ? strName.Left(nDot) : strName;
}

void MakeSafeFileName(CString& strName, BOOL bStrict)
{
    for (int i = 0; i < strName.GetLength(); ++i)
    {
        WCHAR ch = strName[i];
        UINT uType = PathGetCharType(ch);
        BOOL bReplace = uType == GCT_INVALID || (uType & (GCT_SEPARATOR | GCT_WILD)) != 0;
        if (!bReplace && bStrict)
        {
            BOOL bPlain = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                          ch == u'-' || ch == u'_' || ch == u'.';
            bReplace = !bPlain;
        }
        if (bReplace)
            strName.SetAt(i, u'_');
    }
}

BOOL PathAddBackslashCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathAddBackslash(sz) != nullptr;
    *pPath = sz;
    return bOk;
}

BOOL PathAddExtensionCStr(CString* pPath, LPCWSTR pszExtension)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathAddExtension(sz, pszExtension);
    *pPath = sz;
    return bOk;
}

BOOL PathAppendCStr(CString* pPath, LPCWSTR pszMore)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathAppend(sz, pszMore);
    *pPath = sz;
    return bOk;
}

BOOL PathBuildRootCStr(CString* pPath, int nDrive)
{
    if (!pPath || nDrive < 0 || nDrive > 25)
        return FALSE;
    WCHAR sz[MAX_PATH] = {};
    BOOL bOk = PathBuildRoot(sz, nDrive) != nullptr && sz[0] != 0;
    if (bOk)
        *pPath = sz;
    return bOk;
}

BOOL PathCanonicalizeCStr(CString* pPath)
{
    WCHAR szIn[MAX_PATH];
    if (!Load(pPath, szIn))
        return FALSE;
    WCHAR szOut[MAX_PATH] = {};
    BOOL bOk = PathCanonicalize(szOut, szIn);
    if (bOk)
        *pPath = szOut;
    return bOk;
}

BOOL PathCombineCStr(CString* pPath, LPCWSTR pszDir, LPCWSTR pszFile)
{
    if (!pPath)
        return FALSE;
    WCHAR sz[MAX_PATH] = {};
    BOOL bOk = PathCombine(sz, pszDir, pszFile) != nullptr;
    if (bOk)
        *pPath = sz;
    return bOk;
}

BOOL PathCompactPathExCStr(CString* pPath, UINT cchMax, DWORD dwFlags)
{
    WCHAR szIn[MAX_PATH];
    if (!Load(pPath, szIn))
        return FALSE;
    if (cchMax > MAX_PATH)
        cchMax = MAX_PATH;
    WCHAR szOut[MAX_PATH] = {};
    BOOL bOk = PathCompactPathEx(szOut, szIn, cchMax, dwFlags);
    if (bOk)
        *pPath = szOut;
    return bOk;
}

int PathCommonPrefixCStr(LPCWSTR pszPath1, LPCWSTR pszPath2, CString* pPrefix)
{
    if (!pszPath1 || !pszPath2 || !pPrefix || wcslen(pszPath1) >= MAX_PATH || wcslen(pszPath2) >= MAX_PATH)
        return 0;
    WCHAR sz[MAX_PATH] = {};
    int n = PathCommonPrefix(pszPath1, pszPath2, sz);
    *pPrefix = sz;
    return n;
}

BOOL PathMakePrettyCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathMakePretty(sz);
    *pPath = sz;
    return bOk;
}

BOOL PathQuoteSpacesCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathQuoteSpaces(sz);
    *pPath = sz;
    return bOk;
}

BOOL PathRelativePathToCStr(CString* pPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo, DWORD dwAttrTo)
{
    if (!pPath)
        return FALSE;
    WCHAR sz[MAX_PATH] = {};
    BOOL bOk = PathRelativePathTo(sz, pszFrom, dwAttrFrom, pszTo, dwAttrTo);
    if (bOk)
        *pPath = sz;
    return bOk;
}

BOOL PathRemoveBackslashCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    PathRemoveBackslash(sz);
    *pPath = sz;
    return TRUE;
}

BOOL PathRemoveBlanksCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    PathRemoveBlanks(sz);
    *pPath = sz;
    return TRUE;
}

BOOL PathRemoveExtensionCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    PathRemoveExtension(sz);
    *pPath = sz;
    return TRUE;
}

BOOL PathRemoveFileSpecCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathRemoveFileSpec(sz);
    *pPath = sz;
    return bOk;
}

BOOL PathRenameExtensionCStr(CString* pPath, LPCWSTR pszExtension)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathRenameExtension(sz, pszExtension);
    *pPath = sz;
    return bOk;
}

BOOL PathSearchAndQualifyCStr(CString* pPath)
{
    WCHAR szIn[MAX_PATH];
    if (!Load(pPath, szIn))
        return FALSE;
    WCHAR szOut[MAX_PATH] = {};
    BOOL bOk = PathSearchAndQualify(szIn, szOut, MAX_PATH);
    if (bOk)
        *pPath = szOut;
    return bOk;
}

BOOL PathStripPathCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    PathStripPath(sz);
    *pPath = sz;
    return TRUE;
}

BOOL PathStripToRootCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathStripToRoot(sz);
    *pPath = sz;
    return bOk;
}

BOOL PathUnquoteSpacesCStr(CString* pPath)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = PathUnquoteSpaces(sz);
    *pPath = sz;
    return bOk;
}
