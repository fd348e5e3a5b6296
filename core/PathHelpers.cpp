/*
 * Splits and edits paths held in CString. The first group searches the string for its last
 * backslash and dot; the second passes shell calls a raw MAX_PATH buffer. Apart from
 * PathCommonPrefixCStr, those wrappers are lambdas over three helpers: EditInPlace for calls that
 * rewrite their argument, MakeInto for calls that only produce a path, and MakeFrom for calls that
 * read one buffer and write another. When the shell call fails, EditInPlace still stores the
 * buffer back, while the other two leave the string as it was.
 */
#include "PathHelpers.h"

namespace
{
// The search starts at index 2, past the leading pair, so "\\server" matches and "\\server\share"
// does not.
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
    // Without a backslash ReverseFind gives -1, so the component starts at 0.
    return strPath.ReverseFind(u'\\') + 1;
}

int ExtensionDot(const CString& strPath)
{
    // A dot inside a folder name must not count: in "C:\a.b\file" the last dot is at 4 but the
    // last component starts at 7, so the result is -1.
    int nDot = strPath.ReverseFind(u'.');
    return nDot >= LastComponentStart(strPath) ? nDot : -1;
}

// Copies the path into a MAX_PATH buffer; FALSE for a missing or too long path.
BOOL Load(const CString* pPath, WCHAR (&szBuffer)[MAX_PATH])
{
    // The limit leaves room for the terminating null, so the copy is never cut short.
    if (!pPath || pPath->GetLength() >= MAX_PATH)
        return FALSE;
    lstrcpyn(szBuffer, *pPath, MAX_PATH);
    return TRUE;
}

// Runs an in-place path call on a MAX_PATH copy of *pPath and stores the copy back, whatever
// the call answered. FALSE for a missing or too long path, else what the call answered.
template <typename TEdit>
BOOL EditInPlace(CString* pPath, TEdit edit)
{
    WCHAR sz[MAX_PATH];
    if (!Load(pPath, sz))
        return FALSE;
    BOOL bOk = edit(sz);
    *pPath = sz;
    return bOk;
}

// Runs a path call that writes a path into an empty MAX_PATH buffer and stores it in *pPath
// only when the call succeeds.
template <typename TMake>
BOOL MakeInto(CString* pPath, TMake make)
{
    if (!pPath)
        return FALSE;
    WCHAR sz[MAX_PATH] = {};
    BOOL bOk = make(sz);
    if (bOk)
        *pPath = sz;
    return bOk;
}

// MakeInto for a call that reads a MAX_PATH copy of *pPath (FALSE for a missing or too long path).
template <typename TMake>
BOOL MakeFrom(CString* pPath, TMake make)
{
    WCHAR szIn[MAX_PATH];
    if (!Load(pPath, szIn))
        return FALSE;
    // The output gets its own buffer, so the call never overwrites the text it is still reading.
    return MakeInto(pPath, [&](LPWSTR szOut) { return make(szIn, szOut); });
}
}  // namespace

BOOL PathReplaceExtension(CString& strPath, LPCWSTR pszExtension, CString* pOldExtension)
{
    // Emptied before the checks, so a refusal leaves no stale extension with the caller.
    if (pOldExtension)
        pOldExtension->Empty();
    int nLength = strPath.GetLength();
    if (nLength == 0 || strPath[nLength - 1] == u':' || strPath[nLength - 1] == u'\\')
        return FALSE;
    int nDot = ExtensionDot(strPath);
    if (nDot >= 0)
    {
        // Must be taken before the cut below. For "song.wav" the dot is at 4: ".wav" is handed out
        // and "song" stays.
        if (pOldExtension)
            *pOldExtension = strPath.Mid(nDot);
        strPath = strPath.Left(nDot);
    }
    // Both "mid" and ".mid" turn "song" into "song.mid"; null or empty text just removes the
    // extension.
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
    // A name ending in a dot gives an empty text, the same as a name without one;
    // PathGetExtensionWithDot tells the two apart.
    return nDot >= 0 ? strPath.Mid(nDot + 1) : CString();
}

CString PathGetExtensionWithDot(const CString& strPath)
{
    int nDot = ExtensionDot(strPath);
    return nDot >= 0 ? strPath.Mid(nDot) : CString();
}

CString PathGetFileName(const CString& strPath)
{
    // Tested first, because the general rule below would return "server" as a file name.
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
    // Kept apart because Left(0) would lose the root: "\file" must give "\".
    if (nSlash == 0)
        return CString(u"\\");
    // A file in a drive's root loses the backslash too: "C:\file" gives "C:", where
    // PathGetFolderWithSlash gives "C:\".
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
    // No backslash is added after a bare drive, so PathReplaceFileName turns "C:old.mid" into
    // "C:new.mid" and the path stays relative to the drive.
    if (HasDrive(strPath))
        return strPath.Left(2);
    return CString();
}

BOOL PathReplaceFileName(CString& strPath, LPCWSTR pszName)
{
    // The right side is built in full before the assignment, so pszName may point into strPath. A
    // null name leaves just the folder.
    strPath = PathGetFolderWithSlash(strPath) + CString(pszName ? pszName : u"");
    return TRUE;
}

CString PathGetFileTitle(const CString& strPath)
{
    CString strName = PathGetFileName(strPath);
    // Only the last extension goes: "song.v2.mid" gives "song.v2", and ".mid" gives an empty
    // title.
    int nDot = strName.ReverseFind(u'.');
    return nDot >= 0 ? strName.Left(nDot) : strName;
}

void MakeSafeFileName(CString& strName, BOOL bStrict)
{
    for (int i = 0; i < strName.GetLength(); ++i)
    {
        WCHAR ch = strName[i];
        UINT uType = PathGetCharType(ch);
        // GCT_INVALID is 0, so it needs a comparison of its own; a bit test could not detect it.
        BOOL bReplace = uType == GCT_INVALID || (uType & (GCT_SEPARATOR | GCT_WILD)) != 0;
        if (!bReplace && bStrict)
        {
            BOOL bPlain = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                          ch == u'-' || ch == u'_' || ch == u'.';
            bReplace = !bPlain;
        }
        // One character replaces one, so the length and the loop index stay valid. In strict mode
        // "My song.mid" becomes "My_song.mid".
        if (bReplace)
            strName.SetAt(i, u'_');
    }
}

BOOL PathAddBackslashCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) { return PathAddBackslash(sz) != nullptr; });
}

BOOL PathAddExtensionCStr(CString* pPath, LPCWSTR pszExtension)
{
    return EditInPlace(pPath, [&](LPWSTR sz) { return PathAddExtension(sz, pszExtension); });
}

BOOL PathAppendCStr(CString* pPath, LPCWSTR pszMore)
{
    return EditInPlace(pPath, [&](LPWSTR sz) { return PathAppend(sz, pszMore); });
}

BOOL PathBuildRootCStr(CString* pPath, int nDrive)
{
    if (nDrive < 0 || nDrive > 25)
        return FALSE;
    // The buffer starts zeroed, so an empty first character shows that no root was written.
    return MakeInto(pPath, [&](LPWSTR sz) { return PathBuildRoot(sz, nDrive) != nullptr && sz[0] != 0; });
}

BOOL PathCanonicalizeCStr(CString* pPath)
{
    return MakeFrom(pPath, [](LPCWSTR szIn, LPWSTR szOut) { return PathCanonicalize(szOut, szIn); });
}

BOOL PathCombineCStr(CString* pPath, LPCWSTR pszDir, LPCWSTR pszFile)
{
    // The result is made in a local buffer, so pszDir or pszFile may be the text of *pPath itself.
    return MakeInto(pPath, [&](LPWSTR sz) { return PathCombine(sz, pszDir, pszFile) != nullptr; });
}

BOOL PathCompactPathExCStr(CString* pPath, UINT cchMax, DWORD dwFlags)
{
    // cchMax includes the terminating null and may not exceed the output buffer.
    if (cchMax > MAX_PATH)
        cchMax = MAX_PATH;
    return MakeFrom(pPath, [&](LPCWSTR szIn, LPWSTR szOut) { return PathCompactPathEx(szOut, szIn, cchMax, dwFlags); });
}

int PathCommonPrefixCStr(LPCWSTR pszPath1, LPCWSTR pszPath2, CString* pPrefix)
{
    // A refusal leaves *pPrefix unchanged, whereas two valid paths with nothing in common also
    // return 0 but empty it.
    if (!pszPath1 || !pszPath2 || !pPrefix || wcslen(pszPath1) >= MAX_PATH || wcslen(pszPath2) >= MAX_PATH)
        return 0;
    WCHAR sz[MAX_PATH] = {};
    int n = PathCommonPrefix(pszPath1, pszPath2, sz);
    *pPrefix = sz;
    return n;
}

BOOL PathMakePrettyCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) { return PathMakePretty(sz); });
}

BOOL PathQuoteSpacesCStr(CString* pPath)
{
    // FALSE also comes back for a path without spaces, which needs no quotes.
    return EditInPlace(pPath, [](LPWSTR sz) { return PathQuoteSpaces(sz); });
}

BOOL PathRelativePathToCStr(CString* pPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo, DWORD dwAttrTo)
{
    return MakeInto(pPath, [&](LPWSTR sz) { return PathRelativePathTo(sz, pszFrom, dwAttrFrom, pszTo, dwAttrTo); });
}

BOOL PathRemoveBackslashCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) {
        PathRemoveBackslash(sz);
        // The shell call gives no BOOL, so TRUE means that it ran, even if there was no backslash
        // to remove.
        return TRUE;
    });
}

BOOL PathRemoveBlanksCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) {
        PathRemoveBlanks(sz);
        return TRUE;
    });
}

BOOL PathRemoveExtensionCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) {
        PathRemoveExtension(sz);
        return TRUE;
    });
}

BOOL PathRemoveFileSpecCStr(CString* pPath)
{
    // FALSE can mean a refused path or one with nothing to remove.
    return EditInPlace(pPath, [](LPWSTR sz) { return PathRemoveFileSpec(sz); });
}

BOOL PathRenameExtensionCStr(CString* pPath, LPCWSTR pszExtension)
{
    return EditInPlace(pPath, [&](LPWSTR sz) { return PathRenameExtension(sz, pszExtension); });
}

BOOL PathSearchAndQualifyCStr(CString* pPath)
{
    return MakeFrom(pPath, [](LPCWSTR szIn, LPWSTR szOut) { return PathSearchAndQualify(szIn, szOut, MAX_PATH); });
}

BOOL PathStripPathCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) {
        PathStripPath(sz);
        return TRUE;
    });
}

BOOL PathStripToRootCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) { return PathStripToRoot(sz); });
}

BOOL PathUnquoteSpacesCStr(CString* pPath)
{
    return EditInPlace(pPath, [](LPWSTR sz) { return PathUnquoteSpaces(sz); });
}
