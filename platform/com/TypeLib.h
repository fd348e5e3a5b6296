#pragma once

// Type-library registration. No compiled type libraries exist here: LoadTypeLib finds none in
// any file, so a server that looks for one in its own module skips that step. A server
// describes its library with a small record (id, version, help string) instead; registering writes the library's key under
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

// A loaded type library. None can be loaded here, so only its IUnknown part is declared.
struct ITypeLib : public IUnknown
{
protected:
    ~ITypeLib() = default;
};
MORVANE_DEFINE_IID(ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// [any] never blocks. *pptlib is nulled; TYPE_E_CANTLOADLIBRARY for every file (E_INVALIDARG
// for a null name or out-parameter).
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// [any] never blocks. E_INVALIDARG for a null library; otherwise E_NOTIMPL, as no library can
// have been loaded.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
