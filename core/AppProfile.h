#pragma once

#include "Win32.h"
#include "CString.h"

// The application's registry key under HKEY_CURRENT_USER and the application profile kept
// there: a profile section is a sub key of the application key, an entry a value in it. The
// application object sets the same key and profile name at start-up, so these calls and its
// own profile calls (GetProfileInt, WriteProfileString, ...) read and write the same values;
// the libraries below the UI library use these, which need no application object (plug-in
// hosts, tools and tests have none).
// Threads: [any] may block (registry I/O); never on the audio thread.

// [any] never blocks. "Software\Quillane Music Software\Morvane\2.0".
LPCWSTR GetAppRegistryKeyPath();

// The REG_SZ entry of the section, else the default.
CString GetAppProfileString(LPCWSTR pszSection, LPCWSTR pszEntry, LPCWSTR pszDefault);
// The REG_DWORD entry of the section, else the default.
UINT GetAppProfileInt(LPCWSTR pszSection, LPCWSTR pszEntry, int nDefault);
// Writes the entry (the section is created when missing); a null value deletes the entry.
BOOL WriteAppProfileString(LPCWSTR pszSection, LPCWSTR pszEntry, LPCWSTR pszValue);
BOOL WriteAppProfileInt(LPCWSTR pszSection, LPCWSTR pszEntry, int nValue);
