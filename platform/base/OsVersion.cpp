/*
 * Answers version queries from three constants and the Windows folder from a fixed string.
 */
#include "OsVersion.h"

#include "WinError.h"

#include <cstring>

namespace
{
    constexpr DWORD kMajor = 5;
    constexpr DWORD kMinor = 1;
    constexpr DWORD kBuild = 2600;

    // One body serves both records, since they differ only in the character type of szCSDVersion;
    // sizeof(Info) is 276 or 148.
    template <typename Info>
    BOOL Fill(Info* pInfo)
    {
        if (!pInfo)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (pInfo->dwOSVersionInfoSize != sizeof(Info))
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        pInfo->dwMajorVersion = kMajor;
        pInfo->dwMinorVersion = kMinor;
        pInfo->dwBuildNumber = kBuild;
        pInfo->dwPlatformId = VER_PLATFORM_WIN32_NT;
        std::memset(pInfo->szCSDVersion, 0, sizeof(pInfo->szCSDVersion));
        return TRUE;
    }
}

BOOL GetVersionEx(LPOSVERSIONINFOW lpVersionInformation)
{
    return Fill(lpVersionInformation);
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    return Fill(lpVersionInformation);
}

DWORD GetVersion()
{
    // Gives 0x0A280105: 2600 is 0x0A28, then minor 01 and major 05.
    return kMajor | (kMinor << 8) | (kBuild << 16);
}

UINT GetWindowsDirectory(LPWSTR lpBuffer, UINT uSize)
{
    static const WCHAR kFolder[] = u"C:\\Windows";
    const UINT length = sizeof(kFolder) / sizeof(kFolder[0]) - 1;
    // The path has 10 characters, so uSize 10 returns 11 and writes nothing, while 11 is enough
    // for the copy with its NUL.
    if (!lpBuffer || uSize <= length)
        return length + 1;
    std::memcpy(lpBuffer, kFolder, sizeof(kFolder));
    return length;
}
