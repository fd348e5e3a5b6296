#pragma once

// What the file mappings need of a CreateFile handle, inside the base layer only.

#include "WinTypes.h"

// [any] may block briefly. A new descriptor of the file a CreateFile handle names (close it
// with close()), and whether the handle reads and writes; -1 with the last error set
// (ERROR_INVALID_HANDLE for a handle that names no file).
int DuplicateFileDescriptor(HANDLE hFile, BOOL* pbReadable, BOOL* pbWritable);
// [any] never blocks. The Win32 error of an errno value of a file call.
DWORD FileErrorFromErrno(int error);
