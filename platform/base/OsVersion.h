#pragma once

// The operating system's version as Windows programs ask for it. This layer reports itself as
// the NT platform (VER_PLATFORM_WIN32_NT), version 5.1, build 2600, no service pack: the
// platform the program's code paths were written for.
// [any] never blocks, never allocates.

#include "WinTypes.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOW* LPOSVERSIONINFO;
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record; FALSE with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is the
// record's size, ERROR_INVALID_PARAMETER for a null record.
BOOL GetVersionEx(LPOSVERSIONINFOW lpVersionInformation);
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// The version packed as Windows packs it: major in the low byte, minor in the next, the build
// in the high word (bit 31 clear on the NT platform).
DWORD GetVersion();

// The Windows folder, "C:\Windows": a name the program builds paths of system files from (no
// such folder exists here, so those paths name nothing). The length without the NUL, or the
// size needed (with it) when uSize is too small.
UINT GetWindowsDirectory(LPWSTR lpBuffer, UINT uSize);
