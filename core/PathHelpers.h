#pragma once

#include "Win32.h"
#include "CString.h"

// Path and file-name helpers on CString paths with '\' as separator, and CString wrappers of
// the shell's path functions.
// Threads: [any]; the string helpers never block, PathSearchAndQualifyCStr may (disk).

// Empties *pOldExtension (when given); refuses (0) an empty path or one ending in ':' or '\';
// moves the extension of the last component (with its dot) into *pOldExtension and cuts it off;
// then appends pszExtension (when given and not empty), with a '.' first unless it has one.
BOOL PathReplaceExtension(CString& strPath, LPCWSTR pszExtension, CString* pOldExtension);
// Appends '\' unless the path ends with one (an empty path becomes "\").
void PathAddBackslashStr(CString& strPath);
CString PathGetExtension(const CString& strPath);
CString PathGetExtensionWithDot(const CString& strPath);
// The text after the last '\' (without one: the path less a drive "X:", or the whole path;
// "\\server" with no further '\' gives an empty text).
CString PathGetFileName(const CString& strPath);
// The text before the last '\' ("\" when that is the first character; without one: the drive
// "X:" or empty; "\\server" with no further '\' is returned whole).
CString PathGetFolder(const CString& strPath);
// The path when it ends in '\', else up to and including the last '\' (without one: the drive
// or empty; "\\server" gives "\\server\").
CString PathGetFolderWithSlash(const CString& strPath);
BOOL PathReplaceFileName(CString& strPath, LPCWSTR pszName);
CString PathGetFileTitle(const CString& strPath);
// Replaces by '_' every character that is invalid in a file name, a separator or a wildcard;
// with bStrict also every character other than 0-9, a-z, A-Z, '-', '_' and '.'.
void MakeSafeFileName(CString& strName, BOOL bStrict);

// The shell path functions on a CString: a path of MAX_PATH (260) characters or more, or a
// null string, is refused with 0 and left unchanged; otherwise the function's result (1 for
// functions that answer nothing).
BOOL PathAddBackslashCStr(CString* pPath);
BOOL PathAddExtensionCStr(CString* pPath, LPCWSTR pszExtension);
BOOL PathAppendCStr(CString* pPath, LPCWSTR pszMore);
BOOL PathBuildRootCStr(CString* pPath, int nDrive);
BOOL PathCanonicalizeCStr(CString* pPath);
BOOL PathCombineCStr(CString* pPath, LPCWSTR pszDir, LPCWSTR pszFile);
BOOL PathCompactPathExCStr(CString* pPath, UINT cchMax, DWORD dwFlags);
int PathCommonPrefixCStr(LPCWSTR pszPath1, LPCWSTR pszPath2, CString* pPrefix);
BOOL PathMakePrettyCStr(CString* pPath);
BOOL PathQuoteSpacesCStr(CString* pPath);
BOOL PathRelativePathToCStr(CString* pPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo, DWORD dwAttrTo);
BOOL PathRemoveBackslashCStr(CString* pPath);
BOOL PathRemoveBlanksCStr(CString* pPath);
BOOL PathRemoveExtensionCStr(CString* pPath);
BOOL PathRemoveFileSpecCStr(CString* pPath);
BOOL PathRenameExtensionCStr(CString* pPath, LPCWSTR pszExtension);
BOOL PathSearchAndQualifyCStr(CString* pPath);
BOOL PathStripPathCStr(CString* pPath);
BOOL PathStripToRootCStr(CString* pPath);
BOOL PathUnquoteSpacesCStr(CString* pPath);
