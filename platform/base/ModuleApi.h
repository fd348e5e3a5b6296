#pragma once

// Modules: shared libraries loaded by name at run time, and the program itself.
// An HMODULE is an opaque handle. For a loaded library it names the dlopen handle; the
// program has a handle of its own (GetModuleHandle(nullptr)). Windows module names
// ("Panmix.dll") are mapped to shared-library names ("libPanmix.so") by MapModuleName; the
// rule and the search order are written down in docs/modules.md.
// Threads: [any]; the table of handles is guarded by a mutex, nothing here blocks for long
// except the loading itself (dlopen runs the library's initialisers).

#include "WinTypes.h"
#include "WinError.h"

#include <string>

typedef INT_PTR (*FARPROC)();

// LoadLibraryEx flags that callers may pass. LOAD_LIBRARY_AS_DATAFILE and
// LOAD_LIBRARY_AS_IMAGE_RESOURCE still load the library: its resources are reached through
// an exported symbol.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

// [any] may block (loads the library and runs its initialisers). The library's handle with one
// more load reference, or nullptr: ERROR_MOD_NOT_FOUND when no file was found,
// ERROR_BAD_FORMAT when a file was found but could not be loaded, ERROR_INVALID_PARAMETER for
// a null or empty name.
HMODULE LoadLibrary(LPCWSTR lpLibFileName);
HMODULE LoadLibraryEx(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);

// [any] may block (runs the library's finalisers on the last reference). Drops one load
// reference. FALSE with ERROR_INVALID_HANDLE for a handle that names no loaded module. The
// program's own handle is never unloaded (TRUE).
BOOL FreeLibrary(HMODULE hLibModule);

// [any] never blocks. An exported function or data symbol of the module itself (not of the
// libraries it depends on). nullptr with ERROR_PROC_NOT_FOUND when the module has no such
// export (ordinals are not supported), ERROR_INVALID_HANDLE for an unknown handle.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// [any] never blocks. nullptr: the program's handle. A name: the handle of that module when it
// is already loaded (no load reference is taken), else nullptr with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandle(LPCWSTR lpModuleName);

// GetModuleHandleEx flags.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// [any] never blocks. The module named (as GetModuleHandle), or with FROM_ADDRESS the module
// whose code or data contains the address lpModuleName points to. Takes a load reference
// (released by FreeLibrary) unless UNCHANGED_REFCOUNT or PIN is given. FALSE with
// ERROR_MOD_NOT_FOUND (no such module), ERROR_INVALID_PARAMETER (no out-parameter).
BOOL GetModuleHandleEx(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

// [any] never blocks. The full path of the module's file (nullptr: the program's executable),
// with '/' separators. Returns the length without the terminating NUL; when the buffer is too
// small the path is cut to nSize - 1 characters plus NUL, the result is nSize and the error is
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_INVALID_HANDLE (unknown handle) or
// ERROR_INVALID_PARAMETER (no buffer).
DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// The same two in the system code page (Windows-1252), for modules built with 8-bit text.
// GetModuleFileNameA fails with ERROR_NO_UNICODE_TRANSLATION when the path has a character
// the code page lacks, rather than name another file.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// [any] never blocks. The shared-library file name for a Windows module name, directory part
// kept (with '/' separators): "ReWire.dll" -> "libReWire.so", "Tools\\X.dll" -> "Tools/libX.so",
// "JovResMv2" -> "libJovResMv2.so"; a name that is already a shared-library name ("libm.so.6")
// or has another extension is kept as it is. Empty for an empty name.
std::string MapModuleName(LPCWSTR lpModuleName);

// [any] never blocks. The folder of the program's executable, without a trailing '/'.
std::string GetProgramFolder();
