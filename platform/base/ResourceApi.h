#pragma once

// Resources: typed, named blocks of bytes that a module carries (string tables, menus,
// dialog templates, accelerators, bitmaps, cursors, the toolbar, the version record).
// A module carries its resources in one exported symbol, MorvaneResources, a directory that
// the resource compiler (tools/rc) generates from the text sources in resources/; the
// program carries its own the same way. Each resource is (type, id or name, language, bytes),
// and the bytes are laid out as the Windows resource of that type is.
// Threads: [any]; the data are read-only for the life of the module, nothing here blocks.

#include "WinTypes.h"
#include "WinError.h"

// Resource types with their Windows numbers.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// Languages.
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)

// The resource directory a module exports under MORVANE_RESOURCE_SYMBOL. A type or name is
// either a number (pszType/pszName null) or an upper-case name.
struct MORVANE_RESOURCE_ENTRY
{
    const WCHAR* pszType;  // null for a numbered type
    WORD wType;
    const WCHAR* pszName;  // null for a numbered resource
    WORD wName;
    WORD wLanguage;
    DWORD cbData;
    const BYTE* pData;
};

struct MORVANE_RESOURCE_DIRECTORY
{
    DWORD dwMagic;    // MORVANE_RESOURCE_MAGIC
    DWORD dwVersion;  // MORVANE_RESOURCE_FORMAT
    DWORD cEntries;
    const MORVANE_RESOURCE_ENTRY* pEntries;
};

#define MORVANE_RESOURCE_SYMBOL "MorvaneResources"
#define MORVANE_RESOURCE_MAGIC 0x5352564Du  // 'MVRS'
#define MORVANE_RESOURCE_FORMAT 1u
// The ELF section that holds a copy of the module's version record, so that the version of a
// file can be read without loading it.
#define MORVANE_VERSION_SECTION "morvane_version"

// [any] never blocks. The resource of that name and type in the module (nullptr: the program),
// in the default language (neutral, else U.S. English, else the first one found). nullptr with
// ERROR_RESOURCE_DATA_NOT_FOUND (the module carries no resources), ERROR_RESOURCE_TYPE_NOT_FOUND
// or ERROR_RESOURCE_NAME_NOT_FOUND. A name is a MAKEINTRESOURCE number, "#123", or a name
// compared without regard to case.
HRSRC FindResource(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// [any] never blocks. The same with a language: LANG_NEUTRAL picks as FindResource does; any
// other language must match, else ERROR_RESOURCE_LANG_NOT_FOUND.
HRSRC FindResourceEx(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// [any] never blocks. The resource's data; valid while the module stays loaded.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// [any] never blocks. Nothing to free: returns FALSE as Windows does.
BOOL FreeResource(HGLOBAL hResData);

// [any] never blocks. String uID of the module's string tables (blocks of 16 strings, block
// (uID >> 4) + 1). Copies at most cchBufferMax - 1 characters and a NUL and returns the number
// copied; 0 (and an empty buffer) for a missing or empty string. With cchBufferMax 0 the buffer
// receives a pointer to the read-only string itself (not NUL-terminated) and the result is its
// length.
int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
