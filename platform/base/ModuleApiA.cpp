// The module calls in the system code page: each converts and calls its wide form.

#include "ModuleApi.h"
#include "TextApi.h"

#include <string>

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !lpLibFileName[0])
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A source length of -1 makes both calls count the terminating NUL, so "ab" gives cch = 3 and
    // the second call must report the same 3.
    int cch = MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(cch > 0 ? cch : 1), u'\0');
    if (cch <= 0 || MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, wide.data(), cch) != cch)
        return nullptr;
    return LoadLibrary(wide.c_str());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (!lpFilename && nSize > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The whole path first, so that a short buffer cuts it exactly as the wide form does.
    std::u16string wide(4096, u'\0');
    DWORD cch = GetModuleFileName(hModule, wide.data(), static_cast<DWORD>(wide.size()));
    // A path that was cut comes back as the full buffer size, so a count of 4096 is refused
    // instead of converting half a path.
    if (cch == 0 || cch >= wide.size())
        return 0;
    BOOL bUsedDefault = FALSE;
    std::string narrow(cch, '\0');
    // The code page has one byte per character, so the result must be exactly cch bytes long, and
    // no substitute character may have been used.
    if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(cch), narrow.data(), static_cast<int>(cch), nullptr,
                            &bUsedDefault) != static_cast<int>(cch) ||
        bUsedDefault)
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (nSize == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The NUL needs room too: a 10-character path with nSize 10 stores 9 characters and a NUL and
    // returns 10.
    if (narrow.size() >= nSize)
    {
        narrow.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    narrow.copy(lpFilename, narrow.size());
    lpFilename[narrow.size()] = 0;
    return cch;
}
