#pragma once

// The registry reads the plug-in managers share: class ids in registry form, subkey names
// taken as class ids, a plug-in's user type name, and the description values of the
// "QuillanePlugIns" key. Failures the managers pass over are logged here.
// Threads: [ui] may block (registry I/O).

#include "CString.h"
#include "Guid.h"
#include "WinReg.h"

// The most characters of a name or text the managers take from the registry.
constexpr int kPlugInMaxName = 127;

// The class id in registry form: braces, 38 characters.
CString ClassIdRegistryText(REFCLSID clsid);
// The first 63 characters of a subkey name read as a class id in braces form; FALSE for
// anything else.
BOOL ClassIdFromKeyName(LPCWSTR pszName, CLSID* pClsid);
// The REG_SZ value cut to cchMax characters; empty when it is missing or of another type.
CString ReadPlugInText(HKEY hKey, LPCWSTR pszValue, int cchMax);
// A help topic stored as a REG_DWORD or as decimal text; -1 when missing or no number.
LONG ReadPlugInTopic(HKEY hKey, LPCWSTR pszValue);
// The class's full user type name cut to 127 characters; FALSE when it has none or it is empty.
BOOL ReadPlugInUserTypeName(REFCLSID clsid, CString* pName);
// The number of subkeys of root\path; 0 when the key is missing or cannot be read.
DWORD CountPlugInSubKeys(HKEY hRoot, LPCWSTR pszPath);
// The name of subkey nIndex of root\path (at most 127 characters); FALSE when it cannot be read.
BOOL ReadPlugInSubKeyName(HKEY hRoot, LPCWSTR pszPath, DWORD nIndex, CString* pName);
// A warning line in the program's log.
void LogPlugInWarning(LPCWSTR pszFormat, ...);
