#pragma once

// What the file mappings need of a CreateFile handle, and the status words of overlapped
// requests that the files and the devices complete, inside the base layer only.

#include "WinTypes.h"

// [any] may block briefly. A new descriptor of the file a CreateFile handle names (close it
// with close()), and whether the handle reads and writes; -1 with the last error set
// (ERROR_INVALID_HANDLE for a handle that names no file).
int DuplicateFileDescriptor(HANDLE hFile, BOOL* pbReadable, BOOL* pbWritable);
// [any] never blocks. The Win32 error of an errno value of a file call.
DWORD FileErrorFromErrno(int error);

// The status of a failed request in OVERLAPPED::Internal, or'd with the Win32 error, as
// GetOverlappedResult reads it.
constexpr ULONG_PTR kStatusFailed = 0xE0000000;
