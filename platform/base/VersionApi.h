#pragma once

// Version resources: the version record (VS_VERSIONINFO, laid out as on Windows) that the
// program and each module carry, read from a file without loading it, and queried by path.
// The record sits in the module's ELF section MORVANE_VERSION_SECTION and, as the RT_VERSION
// resource 1, in its resource directory; tools/rc generates both from a VERSIONINFO block.
// Threads: [any]; nothing here keeps state.

#include "WinTypes.h"
#include "WinError.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature;         // VS_FFI_SIGNATURE
    DWORD dwStrucVersion;      // VS_FFI_STRUCVERSION
    DWORD dwFileVersionMS;     // major << 16 | minor
    DWORD dwFileVersionLS;     // patch << 16 | build
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// [any] may block (reads the file). The size of the file's version record in bytes, or 0:
// ERROR_FILE_NOT_FOUND (no such file), ERROR_RESOURCE_DATA_NOT_FOUND (not a module),
// ERROR_RESOURCE_TYPE_NOT_FOUND (a module without a version record), ERROR_BAD_FORMAT (a
// damaged record). lpdwHandle (optional) receives 0. A name without a folder is looked for as
// LoadLibrary would (beside the program, mapped by MapModuleName).
DWORD GetFileVersionInfoSize(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);

// [any] may block (reads the file). Copies the version record (at most dwLen bytes) into
// lpData; a cut copy records its own length so that VerQueryValue stays inside it. FALSE with
// the errors of GetFileVersionInfoSize, ERROR_INVALID_PARAMETER, or ERROR_INSUFFICIENT_BUFFER
// for fewer than 6 bytes.
BOOL GetFileVersionInfo(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);

// [any] never blocks. A value of a version record that GetFileVersionInfo filled:
//   "\\"                              the VS_FIXEDFILEINFO (puLen: its size in bytes)
//   "\\StringFileInfo\\040904b0\\Key" a text (puLen: characters with the NUL)
//   "\\VarFileInfo\\Translation"      language and code-page pairs (puLen: bytes)
// Keys are compared without regard to case. FALSE (and *lplpBuffer null, *puLen 0) when the
// value is missing or the record is damaged.
BOOL VerQueryValue(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
