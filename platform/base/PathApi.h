#pragma once

// Paths: the shell path functions on Windows-style paths, _wsplitpath and _wfullpath, and the
// mapping between the program's Windows-style paths and this machine's paths that every file
// call goes through (the rule is written down in docs/paths.md).
// Buffers are MAX_PATH characters unless a size is passed, as on Windows; a result that would
// not fit is refused and the buffer left as it was.
// Threads: [any]. The string functions never block; the mapping and the functions that look
// at the disk (PathFileExists, PathIsDirectory, PathSearchAndQualify, _wfullpath) may block.

#include "WinTypes.h"
#include "WinError.h"

#include <string>

// PathGetCharType classes.
#define GCT_INVALID 0x0000
#define GCT_LFNCHAR 0x0001
#define GCT_SHORTCHAR 0x0002
#define GCT_WILD 0x0004
#define GCT_SEPARATOR 0x0008

// _wsplitpath part sizes (characters, with the terminating NUL).
#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

LPWSTR PathAddBackslash(LPWSTR path);
BOOL PathAddExtension(LPWSTR path, LPCWSTR extension);
BOOL PathAppend(LPWSTR path, LPCWSTR more);
LPWSTR PathBuildRoot(LPWSTR root, int drive);
BOOL PathCanonicalize(LPWSTR dest, LPCWSTR path);
LPWSTR PathCombine(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
int PathCommonPrefix(LPCWSTR path1, LPCWSTR path2, LPWSTR prefix);
BOOL PathCompactPathEx(LPWSTR dest, LPCWSTR path, UINT maxChars, DWORD flags);
LPWSTR PathFindExtension(LPCWSTR path);
LPWSTR PathFindFileName(LPCWSTR path);
BOOL PathFileExists(LPCWSTR path);
inline BOOL PathFileExistsW(LPCWSTR path)
{
    return PathFileExists(path);
}
UINT PathGetCharType(WCHAR ch);
BOOL PathIsDirectory(LPCWSTR path);
BOOL PathIsRelative(LPCWSTR path);
BOOL PathMakePretty(LPWSTR path);
BOOL PathQuoteSpaces(LPWSTR path);
BOOL PathRelativePathTo(LPWSTR dest, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD toAttributes);
LPWSTR PathRemoveBackslash(LPWSTR path);
void PathRemoveBlanks(LPWSTR path);
void PathRemoveExtension(LPWSTR path);
BOOL PathRemoveFileSpec(LPWSTR path);
BOOL PathRenameExtension(LPWSTR path, LPCWSTR extension);
BOOL PathSearchAndQualify(LPCWSTR path, LPWSTR dest, UINT destChars);
void PathStripPath(LPWSTR path);
BOOL PathStripToRoot(LPWSTR path);
BOOL PathUnquoteSpaces(LPWSTR path);

// The C runtime path calls. _wsplitpath cuts each part to its _MAX_* size. _wfullpath with a
// null buffer returns a malloc'd one (free() it); null on failure.
void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);
WCHAR* _wfullpath(WCHAR* absPath, const WCHAR* relPath, size_t maxLength);
#define _tsplitpath _wsplitpath
#define _tfullpath _wfullpath

// The mapping to this machine (docs/paths.md).
// [any] may block. The host path (UTF-8) of a Windows-style path: '\' and '/' separate, "C:"
// (and a drive-less root) is the host root, another drive letter X is the folder "x" under the
// drive folder (MORVANE_DRIVES, default "/mnt"), a relative path stays relative to the current
// folder. A name that does not exist as written but matches an existing entry without regard
// to case names that entry. Empty for a path with no host form (network and device paths).
std::string HostPathFromWindows(LPCWSTR path);
// [any] never blocks. The same without looking at the disk.
std::string HostPathFromWindowsNoResolve(LPCWSTR path);
// [any] may block. A host path whose missing names are matched without regard to case
// against the entries that exist (the rest of the path is kept as written).
std::string ResolveHostPathCase(const std::string& hostPath);
// [any] never blocks. The Windows-style form of an absolute host path ("/a/b" -> "C:\a\b",
// "<drive folder>/d/x" -> "D:\x"); a relative one only has its separators turned.
std::u16string WindowsPathFromHost(const char* hostPath);
