#pragma once

// Helpers shared by the module, resource and version code of this layer; not part of the
// Win32 surface.

#include "WinTypes.h"

#include <string>

namespace ModuleInternal
{
    // [any] never blocks. The address of an export of the module itself (nullptr: the program).
    // nullptr with *pdwError = ERROR_INVALID_HANDLE (unknown handle) or ERROR_PROC_NOT_FOUND.
    void* FindExport(HMODULE hModule, const char* pszName, DWORD* pdwError);

    // [any] never blocks. The file a module name or path names, looked for as LoadLibrary does
    // but without loading anything: as given, then mapped by MapModuleName, a name without a
    // folder beside the program. Empty when no such file exists.
    std::string ResolveModuleFile(const WCHAR* pszName);

    // [any] never blocks. ASCII upper case, as resource names and version keys compare.
    inline WCHAR AsciiUpper(WCHAR c)
    {
        return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
    }
}
