#pragma once

// Memory: virtual memory (reserve, commit, release, page locking), the system's page size
// and allocation granularity, the memory status, and global memory blocks.
//
// VirtualAlloc hands out regions aligned to the allocation granularity (65536, as on Windows)
// in whole pages (GetSystemInfo's dwPageSize, the system's own). A refused VirtualLock (the
// user's locked-memory limit) answers FALSE with ERROR_WORKING_SET_QUOTA: the pages are then
// merely not locked.
// Global blocks: GMEM_FIXED blocks are their own handle (the pointer); GMEM_MOVEABLE blocks
// are reached through GlobalLock. A moveable block of 0 bytes is "discarded": it has no
// memory and GlobalLock answers nullptr.
// Threads: [any]; nothing here is for the render path (VirtualAlloc and GlobalAlloc allocate).

#include "WinTypes.h"
#include "WinError.h"

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_RESET 0x00080000
#define MEM_TOP_DOWN 0x00100000

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_GUARD 0x100
#define PAGE_NOCACHE 0x200

// [any] may block. With MEM_RESERVE (alone or with MEM_COMMIT) a new region at lpAddress
// (nullptr: anywhere; an address is a hint); with MEM_COMMIT alone the pages of an existing
// reserved region are committed (zero-filled). nullptr with ERROR_INVALID_PARAMETER or
// ERROR_NOT_ENOUGH_MEMORY.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// [any] may block. MEM_RELEASE: the whole region from its base address (dwSize must be 0).
// MEM_DECOMMIT: the pages of the range go back to reserved (contents lost).
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// [any] may block. Locks / unlocks the pages of the range in physical memory.
BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize);
BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize);

struct SYSTEM_INFO
{
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_AMD_X8664 8664

// [any] never blocks.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;

// [any] may block briefly (reads /proc/meminfo). Physical memory from the system (available:
// what can be had without swapping), page file = physical + swap, virtual = the address space.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// [any] may block. nullptr with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// [any] may block. Resizes (GMEM_ZEROINIT zero-fills the growth). A locked moveable block
// moves only with GMEM_MOVEABLE; a fixed one never moves. nullptr on failure (the block stays).
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// [any] never blocks. The block's memory (a fixed block: the handle itself), lock count + 1.
// nullptr for a discarded block, or with ERROR_INVALID_HANDLE for a bad handle.
LPVOID GlobalLock(HGLOBAL hMem);
// [any] never blocks. Lock count - 1; TRUE while still locked, FALSE (last error NO_ERROR)
// when it reaches 0, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// [any] never blocks. The size asked for; 0 for a bad handle (ERROR_INVALID_HANDLE).
SIZE_T GlobalSize(HGLOBAL hMem);
// [any] may block. nullptr on success; the handle again when it is not a global block.
HGLOBAL GlobalFree(HGLOBAL hMem);
