#pragma once

// File mappings backed by the paging file: memory that views share, and, for a named mapping,
// that the user's other processes share (POSIX shared memory, see CSharedSegment): the panel
// connection's block is one. Mappings of files (a CreateFile handle in place of
// INVALID_HANDLE_VALUE): the views read and write the file itself; a writable mapping larger
// than the file extends it, and a writable view reserves the file's blocks under it
// (posix_fallocate) before it is mapped, so that a full disk fails MapViewOfFile with
// ERROR_DISK_FULL and never a later store (which would raise SIGBUS). Views are mapped with mmap
// and live until UnmapViewOfFile, also after the mapping's and the file's handles are closed.
// VirtualQuery answers for views: the size of a view whole pages from an address on, which
// tells the reader how much of a block it may touch.
// Threads: [any]; creating, opening, mapping and unmapping may block briefly. Nothing here is
// for the render path except reading and writing a view.

#include "KernelObject.h"
#include "Memory.h"
#include "WinError.h"

#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

#define SEC_COMMIT 0x08000000
#define SEC_RESERVE 0x04000000

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

#define MEM_MAPPED 0x00040000
#define MEM_PRIVATE 0x00020000

struct MEMORY_BASIC_INFORMATION
{
    LPVOID BaseAddress;
    LPVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
typedef MEMORY_BASIC_INFORMATION* PMEMORY_BASIC_INFORMATION;

// [any] may block briefly. flProtect: PAGE_READWRITE or PAGE_READONLY, SEC_* bits ignored.
// hFile INVALID_HANDLE_VALUE: memory of the given size (not 0: ERROR_INVALID_PARAMETER); a name
// already held by a mapping of this user answers that mapping, its own size kept, with
// ERROR_ALREADY_EXISTS. A file handle: an unnamed mapping of the file (a name:
// ERROR_NOT_SUPPORTED); size 0 maps the file as long as it is (an empty file:
// ERROR_FILE_INVALID); PAGE_READWRITE needs a handle that reads and writes, PAGE_READONLY one
// that reads (else ERROR_ACCESS_DENIED); a larger size extends a file mapped for writing
// (ERROR_DISK_FULL when it cannot grow) and is refused for reading (ERROR_FILE_INVALID).
HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh,
                         DWORD dwMaximumSizeLow, LPCWSTR lpName);
inline HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName)
{
    return CreateFileMapping(hFile, lpAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow, lpName);
}
// [any] may block briefly. nullptr with ERROR_FILE_NOT_FOUND when no process of the user holds
// a mapping of that name.
HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
inline HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName)
{
    return OpenFileMapping(dwDesiredAccess, bInheritHandle, lpName);
}
// [any] may block briefly. The offset must be a multiple of the allocation granularity
// (ERROR_MAPPED_ALIGNMENT); 0 bytes maps to the end; a view past the end fails with
// ERROR_ACCESS_DENIED, as does write access to a read-only mapping. A writable view of a file
// fails with ERROR_DISK_FULL when the file's blocks under it cannot be reserved.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// [any] may block briefly. FALSE with ERROR_INVALID_ADDRESS for an address that is not the
// start of a view.
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
// [any] never blocks long. For an address inside a view: the page holding it, the view's base,
// and the bytes of whole pages from that page to the view's end. 0 with
// ERROR_INVALID_PARAMETER for any other address (other memory is not described here).
SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength);
