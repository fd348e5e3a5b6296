#pragma once

// A registrar: writes a server's registry entries on registration and removes them on
// unregistration. Each entry is a key (a path below the root) with its default value and its
// named string values; "%MODULE%" in a value stands for the server library's full path. An
// entry marked for removal is deleted with everything below it when the server unregisters;
// the other entries (shared keys like "CLSID") are only walked through and never deleted.

#include "Unknwn.h"

struct REGISTRAR_VALUE
{
    LPCWSTR pszName;   // null for the key's default value
    LPCWSTR pszValue;  // REG_SZ
};

struct REGISTRAR_KEY
{
    LPCWSTR pszPath;                  // below the root, '\\'-separated
    LPCWSTR pszDefault;               // null: no default value
    const REGISTRAR_VALUE* pValues;   // may be null
    int cValues;
    BOOL bRemoveOnUnregister;         // delete the key and its subtree on unregistration
};

// [ui] may block. Registers (bRegister TRUE) or unregisters the entries under the root. A
// failure during registration removes what this call wrote and returns the failure
// (SELFREG_E_CLASS); unregistration deletes every entry marked for removal (missing ones are
// no failure) in reverse order.
HRESULT RegistrarRun(HKEY hRoot, const REGISTRAR_KEY* pKeys, int cKeys, LPCWSTR pszModulePath, BOOL bRegister);
