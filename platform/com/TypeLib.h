#pragma once

// Type-library registration. A server describes its library with a small record (id, version,
// help string) instead of a compiled type library; registering writes the library's key under
// HKEY_CLASSES_ROOT\TypeLib and unregistering removes it. Interfaces derived from IUnknown
// alone need no proxy registration in one process, so none is written for them.

#include "Unknwn.h"

struct TYPELIB_RECORD
{
    GUID libid;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    LPCWSTR pszHelpString;
};

enum SYSKIND
{
    SYS_WIN16 = 0,
    SYS_WIN32 = 1,
    SYS_MAC = 2,
    SYS_WIN64 = 3
};

// [ui] may block. Writes TypeLib\{libid}\<major>.<minor> (default: the help string) with
// "0\win32" (the module path), "FLAGS" ("0") and "HELPDIR" (the module's folder).
HRESULT RegisterTypeLibRecord(const TYPELIB_RECORD& record, LPCWSTR pszModulePath);

// [ui] may block. Removes TypeLib\{libid}\<major>.<minor>, and TypeLib\{libid} when no other
// version is left. TYPE_E_REGISTRYACCESS-like failures are reported as the registry's error;
// a library that is not registered gives TYPE_E_ELEMENTNOTFOUND.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
