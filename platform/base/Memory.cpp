/*
 * Gives Windows-style memory calls on top of Linux mmap, mprotect and malloc. Reserving maps
 * address space and records its base and size in one shared, mutex-guarded table; committing and
 * decommitting look a range up there and then change page protection, so a range must lie inside
 * one recorded region. Global blocks stay out of that table: a header holds size, capacity and
 * lock count, and the calls that take a handle first turn it back into its header. Failures mostly
 * come back as a null or FALSE result with the reason in the last error.
 */
#include "Memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Virtual memory.

namespace
{
    // Must stay a multiple of the page size, since region bases rounded to it are handed to mmap
    // and munmap as page addresses.
    constexpr SIZE_T kGranularity = 65536;

    SIZE_T PageSize()
    {
        static const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
        return page;
    }

    // The processors online, counted once: sysconf reads a file of the kernel's each time, and
    // allocators ask for the system's figures every time they are sized.
    long OnlineProcessors()
    {
        // sysconf answers -1 on failure; the lower bound of 1 keeps the count usable as a shift
        // distance in GetSystemInfo.
        static const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        return processors;
    }

    // Works by integer division, so unit need not be a power of two, only non-zero: 0x12345 with
    // unit 0x10000 gives 0x10000.
    uintptr_t RoundDown(uintptr_t value, SIZE_T unit)
    {
        return value / unit * unit;
    }

    // A value already on a boundary stays put: with unit 4096, 4096 gives 4096 and 4097 gives
    // 8192. Near the top of the address range the sum wraps to a small number, which VirtualAlloc
    // detects by comparing the result with its input.
    uintptr_t RoundUp(uintptr_t value, SIZE_T unit)
    {
        return (value + unit - 1) / unit * unit;
    }

    // The regions VirtualAlloc reserved: base address -> size. Never destroyed.
    struct CRegions
    {
        std::mutex lock;
        std::map<uintptr_t, SIZE_T> regions;  // guarded by lock

        // With lock held: the region that holds [address, address + size), or end().
        std::map<uintptr_t, SIZE_T>::iterator Find(uintptr_t address, SIZE_T size)
        {
            // upper_bound finds the first region that starts above address, so the one before it
            // is the only candidate. With regions at 0x10000 and 0x30000, address 0x30000 steps
            // back to the second one. If nothing starts at or below address, including when the
            // map is empty, there is no candidate.
            auto it = regions.upper_bound(address);
            if (it == regions.begin())
                return regions.end();
            --it;
            // A range may end exactly where the region ends. The second test rejects a range whose
            // end wraps past zero and would otherwise look small enough to fit.
            if (address + size > it->first + it->second || address + size < address)
                return regions.end();
            return it;
        }
    };

    // The table is left on the heap on purpose: destructors of static objects that free memory
    // while the program exits still find a valid map and mutex.
    CRegions& Regions()
    {
        static CRegions* regions = new CRegions;
        return *regions;
    }

    // Only the low byte chooses the protection, so modifiers such as PAGE_GUARD and PAGE_NOCACHE
    // are accepted and have no effect. Exactly one base value must be given; a combination such as
    // 0x06 matches no case and fails, leaving *prot as it was.
    bool ProtectionOf(DWORD flProtect, int* prot)
    {
        switch (flProtect & 0xFF)
        {
        case PAGE_NOACCESS:
            *prot = PROT_NONE;
            return true;
        case PAGE_READONLY:
            *prot = PROT_READ;
            return true;
        // Regions are private anonymous mappings, with no shared original to copy from, so
        // write-copy amounts to plain read and write.
        case PAGE_READWRITE:
        case PAGE_WRITECOPY:
            *prot = PROT_READ | PROT_WRITE;
            return true;
        case PAGE_EXECUTE:
        case PAGE_EXECUTE_READ:
            *prot = PROT_READ | PROT_EXEC;
            return true;
        case PAGE_EXECUTE_READWRITE:
            *prot = PROT_READ | PROT_WRITE | PROT_EXEC;
            return true;
        default:
            return false;
        }
    }

    // Always returns nullptr, so that a caller can set the last error and leave in one statement.
    LPVOID Fail(DWORD error)
    {
        SetLastError(error);
        return nullptr;
    }

    // A new region of size bytes (whole pages) at a granularity boundary.
    LPVOID Reserve(uintptr_t hint, SIZE_T size, int prot)
    {
        void* base = nullptr;
        if (hint)
        {
            // MAP_FIXED_NOREPLACE makes mmap fail when something already occupies the range, where
            // plain MAP_FIXED would silently replace the existing mapping.
            base = mmap(reinterpret_cast<void*>(RoundDown(hint, kGranularity)), size, prot,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (base == MAP_FAILED)
                return Fail(ERROR_INVALID_ADDRESS);
            // Such a kernel takes the address as a mere hint and may map elsewhere. That mapping
            // is undone, as the caller asked for this place.
            if (reinterpret_cast<uintptr_t>(base) != RoundDown(hint, kGranularity))  // kernels without NOREPLACE
            {
                munmap(base, size);
                return Fail(ERROR_INVALID_ADDRESS);
            }
        }
        else
        {
            // Over-allocate by one granule and trim both ends to reach the alignment.
            const SIZE_T span = size + kGranularity;
            void* raw = mmap(nullptr, span, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw == MAP_FAILED)
                return Fail(ERROR_NOT_ENOUGH_MEMORY);
            const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
            // For example, size 0x3000 maps a span of 0x13000. If it starts at 0x7F0000012000,
            // aligned is 0x7F0000020000: 0xE000 bytes go back in front and 0x2000 behind, leaving
            // exactly 0x3000.
            const uintptr_t aligned = RoundUp(start, kGranularity);
            if (aligned > start)
                munmap(raw, aligned - start);
            const uintptr_t end = start + span;
            if (end > aligned + size)
                munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
            base = reinterpret_cast<void*>(aligned);
        }
        // Recorded only once the final base is known; VirtualFree and later commits recognise the
        // region by this entry.
        CRegions& regions = Regions();
        std::lock_guard<std::mutex> guard(regions.lock);
        regions.regions[reinterpret_cast<uintptr_t>(base)] = size;
        return base;
    }
}

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    int prot = 0;
    if (dwSize == 0 || !(flAllocationType & (MEM_COMMIT | MEM_RESERVE)) || !ProtectionOf(flProtect, &prot))
        return Fail(ERROR_INVALID_PARAMETER);
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);

    // A null address cannot name an existing region, so MEM_COMMIT alone with nullptr reserves and
    // commits in one step.
    if ((flAllocationType & MEM_RESERVE) || !lpAddress)
    {
        const SIZE_T size = RoundUp(dwSize, PageSize());
        // Rounding up can only yield less than the request when the sum wrapped around.
        if (size < dwSize)
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        // Pages that are only reserved get no access rights, so touching them faults until a later
        // commit grants the requested protection.
        return Reserve(address, size, (flAllocationType & MEM_COMMIT) ? prot : PROT_NONE);
    }

    // Commit pages of a reserved region.
    const uintptr_t first = RoundDown(address, PageSize());
    // The end is rounded after adding the offset within the page, so each page touched is
    // included: with 4096-byte pages, 0x1000 bytes at 0x10010 commit 0x10000 up to 0x12000, two
    // pages.
    const uintptr_t last = RoundUp(address + dwSize, PageSize());
    CRegions& regions = Regions();
    // Held through mprotect, so that another thread's VirtualFree cannot release the region
    // between the lookup and the change.
    std::lock_guard<std::mutex> guard(regions.lock);
    if (regions.Find(first, last - first) == regions.regions.end())
        return Fail(ERROR_INVALID_ADDRESS);
    // Only the protection changes. Pages committed earlier keep their contents, while pages never
    // touched read as zero because the mapping is anonymous.
    if (mprotect(reinterpret_cast<void*>(first), last - first, prot) != 0)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<LPVOID>(first);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
    CRegions& regions = Regions();
    std::lock_guard<std::mutex> guard(regions.lock);
    if (dwFreeType == MEM_RELEASE)
    {
        // An exact lookup: an address inside a region is refused, only its base releases it.
        auto it = regions.regions.find(address);
        if (dwSize != 0 || it == regions.regions.end())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Unmapping and erasing happen under one lock. A concurrent Reserve may get the same
        // address as soon as it is unmapped, but must wait to record it, so the erase cannot
        // remove the new entry.
        munmap(lpAddress, it->second);
        regions.regions.erase(it);
        return TRUE;
    }
    if (dwFreeType == MEM_DECOMMIT)
    {
        uintptr_t first = RoundDown(address, PageSize());
        uintptr_t last = RoundUp(address + dwSize, PageSize());
        // Size 0 means the whole region, which requires its base address; the end then comes from
        // the recorded size.
        if (dwSize == 0)
        {
            auto it = regions.regions.find(address);
            if (it == regions.regions.end())
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            last = address + it->second;
        }
        if (regions.Find(first, last - first) == regions.regions.end())
        {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // MADV_DONTNEED drops the pages, so they read as zero if committed again. Removing access
        // then returns them to the reserved state, while the region keeps its table entry.
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        mprotect(reinterpret_cast<void*>(first), last - first, PROT_NONE);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The range is widened to whole pages, so neighbouring data on the first and last page is locked
// too. The region table is not consulted.
BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize)
{
    const uintptr_t first = RoundDown(reinterpret_cast<uintptr_t>(lpAddress), PageSize());
    const uintptr_t last = RoundUp(reinterpret_cast<uintptr_t>(lpAddress) + dwSize, PageSize());
    if (!lpAddress || dwSize == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mlock(reinterpret_cast<void*>(first), last - first) != 0)
    {
        SetLastError(ERROR_WORKING_SET_QUOTA);  // the locked-memory limit, or no privilege
        return FALSE;
    }
    return TRUE;
}

// Page locks do not stack on Linux: one unlock undoes several locks of the same page, including
// those made for other data on it.
BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize)
{
    const uintptr_t first = RoundDown(reinterpret_cast<uintptr_t>(lpAddress), PageSize());
    const uintptr_t last = RoundUp(reinterpret_cast<uintptr_t>(lpAddress) + dwSize, PageSize());
    if (!lpAddress || dwSize == 0 || munlock(reinterpret_cast<void*>(first), last - first) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
    std::memset(lpSystemInfo, 0, sizeof(*lpSystemInfo));
#if defined(__aarch64__)
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    lpSystemInfo->dwProcessorType = PROCESSOR_AMD_X8664;
    lpSystemInfo->wProcessorLevel = 6;
#endif
    lpSystemInfo->dwPageSize = static_cast<DWORD>(PageSize());
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kGranularity);
    lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFF));
    const long processors = OnlineProcessors();
    lpSystemInfo->dwNumberOfProcessors = static_cast<DWORD>(processors);
    // Shifting a 64-bit value by 64 or more is undefined, hence the separate case with all bits
    // set. For 8 processors the mask is 0xFF.
    lpSystemInfo->dwActiveProcessorMask = processors >= 64 ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << processors) - 1;
    lpSystemInfo->dwAllocationGranularity = static_cast<DWORD>(kGranularity);
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    struct sysinfo info{};
    sysinfo(&info);
    // A unit of 0 is taken as 1, so the counts are then read as bytes.
    const SIZE_T unit = info.mem_unit ? info.mem_unit : 1;
    const SIZE_T total = static_cast<SIZE_T>(info.totalram) * unit;
    SIZE_T available = static_cast<SIZE_T>(info.freeram + info.bufferram) * unit;
    // MemAvailable counts cache the kernel can reclaim, which the free and buffer figures above
    // miss. Those remain the answer when the file or the line cannot be read.
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r"))
    {
        char line[128];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof(line), meminfo))
        {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            {
                available = static_cast<SIZE_T>(kb) * 1024;
                break;
            }
        }
        std::fclose(meminfo);
    }
    // Keeps the load below from going under zero, which would wrap in unsigned arithmetic. With 16
    // GB in total and 4 GB available the load is 100 - 25 = 75.
    available = std::min(available, total);
    const SIZE_T swapTotal = static_cast<SIZE_T>(info.totalswap) * unit;
    const SIZE_T swapFree = static_cast<SIZE_T>(info.freeswap) * unit;

    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    lpBuffer->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
    lpBuffer->dwTotalPhys = total;
    lpBuffer->dwAvailPhys = available;
    lpBuffer->dwTotalPageFile = total + swapTotal;
    lpBuffer->dwAvailPageFile = available + swapFree;
    lpBuffer->dwTotalVirtual = static_cast<SIZE_T>(0x7FFFFFFE0000);
    lpBuffer->dwAvailVirtual = static_cast<SIZE_T>(0x7FFFFFFE0000);
}

// ---------------------------------------------------------------------------------------------
// Global memory blocks. Every block has a header. A fixed block is one allocation, header then
// data, and its handle is the data (16-byte aligned). A moveable block's header is allocated
// on its own and its data apart, so that the data can move; its handle is the header's
// address + 4, which no fixed handle can be.

namespace
{
    constexpr uint32_t kGlobalMagic = 0x474D454D;  // 'GMEM'
    constexpr uintptr_t kMoveableTag = 4;

    struct CGlobalBlock
    {
        uint32_t magic;
        UINT flags;              // GMEM_FIXED or GMEM_MOVEABLE
        std::atomic<LONG> locks; // moveable blocks only
        SIZE_T size;             // the size asked for
        SIZE_T capacity;         // the data's allocated size
        BYTE* data;              // nullptr for a discarded moveable block
    };
    constexpr SIZE_T kFixedHeader = 48;
    // A multiple of 16 carries malloc's alignment over to the data, and BlockOf relies on that to
    // tell the two kinds of handle apart.
    static_assert(sizeof(CGlobalBlock) <= kFixedHeader && kFixedHeader % 16 == 0);

    // The low four bits choose the layout: 4 means a header just below the handle, 0 means data
    // that begins kFixedHeader bytes after its header. The magic is then read from that place, so
    // the address must be readable. Null and other low bits fail before memory is touched.
    CGlobalBlock* BlockOf(HGLOBAL hMem)
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(hMem);
        CGlobalBlock* block = nullptr;
        if (value && (value & 15) == kMoveableTag)
            block = reinterpret_cast<CGlobalBlock*>(value - kMoveableTag);
        else if (value > kFixedHeader && (value & 15) == 0)
            block = reinterpret_cast<CGlobalBlock*>(value - kFixedHeader);
        if (!block || block->magic != kGlobalMagic)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return block;
    }

    CGlobalBlock* NewFixed(SIZE_T bytes, bool zero)
    {
        // A request for 0 bytes still gets one byte of data, so the handle points inside its own
        // allocation; size stays 0, and GlobalSize reports that.
        const SIZE_T capacity = std::max<SIZE_T>(bytes, 1);
        if (capacity > SIZE_MAX - kFixedHeader)
            return nullptr;
        void* memory = zero ? std::calloc(1, kFixedHeader + capacity) : std::malloc(kFixedHeader + capacity);
        if (!memory)
            return nullptr;
        // The header sits at the start of the allocation, so freeing the block pointer frees the
        // data with it.
        auto* block = new (memory) CGlobalBlock{kGlobalMagic, GMEM_FIXED, {0}, bytes, capacity, nullptr};
        block->data = static_cast<BYTE*>(memory) + kFixedHeader;
        return block;
    }
}

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const bool zero = (uFlags & GMEM_ZEROINIT) != 0;
    if (!(uFlags & GMEM_MOVEABLE))
    {
        CGlobalBlock* block = NewFixed(dwBytes, zero);
        if (!block)
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        return block->data;
    }
    auto* block = static_cast<CGlobalBlock*>(std::malloc(sizeof(CGlobalBlock)));
    if (!block)
        return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
    new (block) CGlobalBlock{kGlobalMagic, GMEM_MOVEABLE, {0}, dwBytes, dwBytes, nullptr};
    // With 0 bytes the handle is valid but data stays null: the discarded state, which a later
    // GlobalReAlloc can fill.
    if (dwBytes > 0)
    {
        block->data = static_cast<BYTE*>(zero ? std::calloc(1, dwBytes) : std::malloc(dwBytes));
        if (!block->data)
        {
            block->magic = 0;
            std::free(block);
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        }
    }
    return reinterpret_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(block) + kMoveableTag);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    CGlobalBlock* block = BlockOf(hMem);
    if (!block)
        return nullptr;
    if (uFlags & GMEM_MODIFY)
        return hMem;
    const bool zero = (uFlags & GMEM_ZEROINIT) != 0;
    const SIZE_T oldSize = block->size;

    if (block->flags == GMEM_FIXED)
    {
        // Shrinking keeps the capacity, so growing again may need no new memory. A block of 100
        // bytes cut to 40 and then grown to 80 stays in place, and GMEM_ZEROINIT clears bytes 40
        // to 79, which may still hold old data.
        if (dwBytes <= block->capacity)
        {
            if (zero && dwBytes > oldSize)
                std::memset(block->data + oldSize, 0, dwBytes - oldSize);
            block->size = dwBytes;
            return hMem;
        }
        if (!(uFlags & GMEM_MOVEABLE))
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        // Here the data is the handle, so moving it changes the handle: the caller must go on with
        // the returned one. If the allocation fails, the old block is untouched.
        CGlobalBlock* moved = NewFixed(dwBytes, zero);
        if (!moved)
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        std::memcpy(moved->data, block->data, oldSize);
        block->magic = 0;
        std::free(block);
        return moved->data;
    }

    if (dwBytes == 0)
    {
        // Discarding is refused while locked, since a pointer from GlobalLock may still be in use.
        if (block->locks.load() > 0)
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        std::free(block->data);
        block->data = nullptr;
        block->size = block->capacity = 0;
        return hMem;
    }
    if (dwBytes > block->capacity || !block->data)
    {
        // Growing past the capacity may move the data and invalidate pointers from GlobalLock; a
        // caller holding locks must accept that by passing GMEM_MOVEABLE.
        if (block->locks.load() > 0 && !(uFlags & GMEM_MOVEABLE))
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        // A discarded block has null data, for which realloc acts as malloc. On failure realloc
        // leaves the old data alone, and the header is updated only after success.
        auto* data = static_cast<BYTE*>(std::realloc(block->data, dwBytes));
        if (!data)
            return static_cast<HGLOBAL>(Fail(ERROR_NOT_ENOUGH_MEMORY));
        block->data = data;
        block->capacity = dwBytes;
    }
    if (zero && dwBytes > oldSize)
        std::memset(block->data + oldSize, 0, dwBytes - oldSize);
    block->size = dwBytes;
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    CGlobalBlock* block = BlockOf(hMem);
    if (!block)
        return nullptr;
    if (block->flags == GMEM_FIXED)
        return block->data;
    // A discarded block is not counted as locked, so this null result needs no matching
    // GlobalUnlock.
    if (!block->data)
        return nullptr;
    block->locks.fetch_add(1);
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    CGlobalBlock* block = BlockOf(hMem);
    if (!block)
        return FALSE;
    // Fixed blocks keep no count, so the answer is the same as for a last unlock; the last error
    // is what tells it from a failure.
    if (block->flags == GMEM_FIXED)
    {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    // A failed exchange reloads locks, so the zero test runs again on the fresh value and the
    // count cannot drop below 0. If two threads unlock a count of 1, one reaches 0 and the other
    // gets ERROR_NOT_LOCKED.
    LONG locks = block->locks.load();
    do
    {
        if (locks == 0)
        {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
    } while (!block->locks.compare_exchange_weak(locks, locks - 1));
    // Judges by the value this call itself stored; reading the counter again could pick up another
    // thread's change.
    if (locks - 1 == 0)
    {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

// Reports size, not capacity, so a shrunk block shows its new size. A discarded block also gives
// 0, without setting an error.
SIZE_T GlobalSize(HGLOBAL hMem)
{
    CGlobalBlock* block = BlockOf(hMem);
    return block ? block->size : 0;
}

// The lock count is not consulted: a locked block is freed as well, and pointers from GlobalLock
// end with it.
HGLOBAL GlobalFree(HGLOBAL hMem)
{
    CGlobalBlock* block = BlockOf(hMem);
    if (!block)
        return hMem;
    block->magic = 0;
    // Only a moveable block has its data in a separate allocation; for a discarded one this frees
    // null, which does nothing.
    if (block->flags == GMEM_MOVEABLE)
        std::free(block->data);
    std::free(block);
    return nullptr;
}
