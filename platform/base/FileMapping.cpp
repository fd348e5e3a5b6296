/*
 * Implements the Win32 section calls on mmap. Each mapping is a reference-counted kernel object
 * that holds one backing, a descriptor of its own or a shared segment, plus its size and a
 * read-only flag. CreateFileMapping and OpenFileMapping build or find such an object;
 * MapViewOfFile checks a request against its size and flag, maps the backing and records the view
 * in CViews. UnmapViewOfFile and VirtualQuery work from that table alone, so they need no mapping
 * handle. Failures set the last error and return null, FALSE or 0.
 */
#include "FileMapping.h"

#include "FileInternal.h"
#include "ObjectNames.h"
#include "SharedSegment.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Offsets of views must be multiples of this, which is stricter than mmap's own page rule:
    // with 4096-byte pages an offset of 4096 is refused although mmap would take it.
    constexpr SIZE_T kGranularity = 65536;

    SIZE_T PageSize()
    {
        static const SIZE_T size = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
        return size;
    }

    // A mapping: an unnamed one owns a memfd, a named one a shared segment, a file's mapping a
    // descriptor of that file.
    class CFileMappingObject : public CKernelObject
    {
    public:
        explicit CFileMappingObject(bool bReadOnly) : m_bReadOnly(bReadOnly)
        {
        }

        // Takes over fd (a descriptor of the mapped file); a writable mapping larger than the
        // file extends it to cbSize (its new blocks are reserved when a view is mapped).
        DWORD CreateForFile(int fd, SIZE_T cbSize)
        {
            // Stored before anything can fail, so that on each error return below the destructor
            // closes the descriptor and the caller must not.
            m_fd = fd;
            m_bFile = true;
            struct stat st;
            if (fstat(fd, &st) != 0)
                return FileErrorFromErrno(errno);
            const SIZE_T fileSize = static_cast<SIZE_T>(st.st_size);
            // Size 0 asks for the file's present length; that length may be 0 too, which the next
            // check catches.
            if (cbSize == 0)
                cbSize = fileSize;
            if (cbSize == 0)
                return ERROR_FILE_INVALID;  // an empty file cannot be mapped
            if (cbSize > fileSize)
            {
                if (m_bReadOnly)
                    return ERROR_FILE_INVALID;
                int result;
                // A signal can interrupt the call before the file has grown, so EINTR means trying
                // again and not failure.
                do
                    result = ftruncate(fd, static_cast<off_t>(cbSize));
                while (result != 0 && errno == EINTR);
                if (result != 0)
                    return FileErrorFromErrno(errno);
            }
            m_cbSize = cbSize;
            return ERROR_SUCCESS;
        }

        DWORD CreateUnnamed(SIZE_T cbSize)
        {
            // The name is only a label for the memfd and need not be unique. If ftruncate fails,
            // m_fd is already set and the destructor closes it.
            m_fd = memfd_create("morvane-mapping", MFD_CLOEXEC);
            if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(cbSize)) != 0)
                return ERROR_NOT_ENOUGH_MEMORY;
            m_cbSize = cbSize;
            return ERROR_SUCCESS;
        }

        DWORD OpenNamed(const std::u16string& name, bool bCreate, SIZE_T cbSize, bool* pbExisted)
        {
            const DWORD error = m_segment.Open("mapping", name, bCreate, cbSize, false, nullptr, pbExisted);
            if (error != ERROR_SUCCESS)
                return error;
            m_name = name;
            // Taken from the segment and not from cbSize: a segment that existed keeps its own
            // size, and OpenFileMapping passes 0.
            m_cbSize = m_segment.Size();
            return ERROR_SUCCESS;
        }

        int Fd() const
        {
            // A descriptor in m_fd belongs to an unnamed or file mapping; a named one leaves it at
            // -1 and uses the segment's.
            return m_fd >= 0 ? m_fd : m_segment.Fd();
        }
        SIZE_T Size() const
        {
            return m_cbSize;
        }
        bool IsFile() const
        {
            return m_bFile;
        }
        bool IsReadOnly() const
        {
            return m_bReadOnly;
        }

    protected:
        ~CFileMappingObject() override
        {
            // m_name is set only after the segment has opened, so an object whose OpenNamed failed
            // skips this. That matters because such an object is released inside the FindOrCreate
            // callback, where it was never entered under the name.
            if (!m_name.empty())
                CObjectNames::Instance().Remove(m_name, this, [this] { m_segment.Close(); });
            if (m_fd >= 0)
                close(m_fd);
        }

    private:
        const bool m_bReadOnly;
        bool m_bFile = false;
        // -1 means none, since 0 is a valid descriptor.
        int m_fd = -1;
        SIZE_T m_cbSize = 0;
        std::u16string m_name;
        CSharedSegment m_segment;
    };

    struct SView
    {
        SIZE_T cbMapped;  // whole pages
        DWORD dwProtect;
    };

    // The views of the process by base address.
    class CViews
    {
    public:
        static CViews& Instance()
        {
            static CViews* views = new CViews;  // never destroyed: views may outlive statics
            return *views;
        }

        // Replaces an entry with the same base, so the old one must be gone before the kernel can
        // hand that address out again; see the order in UnmapViewOfFile.
        void Add(void* base, const SView& view)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_views[reinterpret_cast<uintptr_t>(base)] = view;
        }

        // Matches the exact base only, not an address inside the view. Lookup and erase share one
        // lock, so of two threads unmapping the same base just one gets true and goes on to
        // munmap.
        bool Remove(const void* base, SIZE_T* pcbMapped)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_views.find(reinterpret_cast<uintptr_t>(base));
            if (it == m_views.end())
                return false;
            *pcbMapped = it->second.cbMapped;
            m_views.erase(it);
            return true;
        }

        bool Find(const void* address, uintptr_t* pBase, SView* pView)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto at = reinterpret_cast<uintptr_t>(address);
            // upper_bound gives the first view that starts after the address, so the one before it
            // is the only candidate. For a view at 0x10000 of 0x3000 bytes, 0x12FFF is inside and
            // 0x13000 is not; with no view before the address there is nothing to step back to.
            auto it = m_views.upper_bound(at);
            if (it == m_views.begin())
                return false;
            --it;
            if (at >= it->first + it->second.cbMapped)
                return false;
            *pBase = it->first;
            *pView = it->second;
            return true;
        }

    private:
        std::mutex m_lock;
        std::map<uintptr_t, SView> m_views;  // guarded by m_lock
    };

    // Also serves MapViewOfFile, as a null HANDLE converts to a null LPVOID. Callers release what
    // they hold first, so cleanup cannot replace the error set here.
    HANDLE FailMapping(DWORD error)
    {
        SetLastError(error);
        return nullptr;
    }

    // The mapping of a CreateFile handle (unnamed only).
    HANDLE CreateFileBacked(HANDLE hFile, bool readOnly, SIZE_T size, const std::u16string& name)
    {
        if (!name.empty())
            return FailMapping(ERROR_NOT_SUPPORTED);
        BOOL readable = FALSE;
        BOOL writable = FALSE;
        const int fd = DuplicateFileDescriptor(hFile, &readable, &writable);
        if (fd < 0)
            return nullptr;
        // Reading is required for writable mappings too, because mmap needs a readable descriptor
        // whatever the protection. The descriptor still belongs to this function here, hence the
        // close.
        if (!readable || (!readOnly && !writable))
        {
            close(fd);
            return FailMapping(ERROR_ACCESS_DENIED);
        }
        auto* mapping = new CFileMappingObject(readOnly);
        // From this call on the mapping owns fd, also when it fails: the Release below closes it,
        // and a close here would be a second one.
        const DWORD error = mapping->CreateForFile(fd, size);
        if (error != ERROR_SUCCESS)
        {
            mapping->Release();
            return FailMapping(error);
        }
        SetLastError(ERROR_SUCCESS);
        return mapping->ToHandle();
    }

    // Gives the file's blocks under a writable view their place on the disk now, so that a full
    // disk fails the mapping instead of a later store (which would raise SIGBUS).
    DWORD ReserveBlocks(int fd, SIZE_T offset, SIZE_T bytes)
    {
        int result;
        // posix_fallocate returns the error number and does not set errno, so the result itself is
        // tested and translated.
        do
            result = posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes));
        while (result == EINTR);
        return result == 0 ? ERROR_SUCCESS : FileErrorFromErrno(result);
    }

    // The mapping of a name in this process, or one opened (bCreate: made when no process of
    // the user holds it) and entered under the name; *pbExisted tells whether it existed
    // before. nullptr with the last error set (ERROR_INVALID_HANDLE for a name of another kind).
    HANDLE FindOrOpenNamed(const std::u16string& name, bool bCreate, SIZE_T size, bool readOnly, bool* pbExisted)
    {
        // The callback runs when an object has to be made; size and readOnly are used only there,
        // so an object already held under the name keeps its own.
        CKernelObject* object = CObjectNames::Instance().FindOrCreate(
            name,
            [&]() -> CKernelObject* {
                auto* mapping = new CFileMappingObject(readOnly);
                bool otherProcess = false;
                const DWORD error = mapping->OpenNamed(name, bCreate, size, &otherProcess);
                if (error != ERROR_SUCCESS)
                {
                    mapping->Release();
                    SetLastError(error);
                    return nullptr;
                }
                *pbExisted = otherProcess;
                return mapping;
            },
            pbExisted);
        if (!object)
            return nullptr;
        // Names are shared by all kinds of kernel objects, so the one found may not be a mapping.
        // The reference obtained for it is given back before failing.
        if (!dynamic_cast<CFileMappingObject*>(object))
        {
            object->Release();
            return FailMapping(ERROR_INVALID_HANDLE);
        }
        return object->ToHandle();
    }
}

HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                         DWORD dwMaximumSizeLow, LPCWSTR lpName)
{
    // Drops the SEC_* bits, which lie above the low byte: SEC_COMMIT | PAGE_READWRITE becomes
    // PAGE_READWRITE.
    const DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READWRITE && protect != PAGE_READONLY)
        return FailMapping(ERROR_INVALID_PARAMETER);
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. High 1
    // and low 0 give 4 GiB.
    const SIZE_T size = (static_cast<SIZE_T>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    const bool readOnly = protect == PAGE_READONLY;
    const std::u16string name = lpName ? std::u16string(lpName) : std::u16string();
    if (hFile != INVALID_HANDLE_VALUE)
        return CreateFileBacked(hFile, readOnly, size, name);
    // Tested after the file branch, since 0 is a valid size for a file and means its whole length.
    if (size == 0)
        return FailMapping(ERROR_INVALID_PARAMETER);
    if (name.empty())
    {
        auto* mapping = new CFileMappingObject(readOnly);
        const DWORD error = mapping->CreateUnnamed(size);
        if (error != ERROR_SUCCESS)
        {
            mapping->Release();
            return FailMapping(error);
        }
        SetLastError(ERROR_SUCCESS);
        return mapping->ToHandle();
    }
    bool existed = false;
    HANDLE handle = FindOrOpenNamed(name, true, size, readOnly, &existed);
    // The handle is good in both cases; only the last error tells the caller whether the memory
    // may already hold another's data.
    if (handle)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName)
{
    const std::u16string name = lpName ? std::u16string(lpName) : std::u16string();
    if (name.empty())
        return FailMapping(ERROR_INVALID_PARAMETER);
    // FILE_MAP_ALL_ACCESS contains the write bit, so it opens for writing; FILE_MAP_READ alone
    // does not.
    const bool readOnly = (dwDesiredAccess & FILE_MAP_WRITE) == 0;
    bool existed = false;
    HANDLE handle = FindOrOpenNamed(name, false, 0, readOnly, &existed);
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap)
{
    CKernelRef<CFileMappingObject> mapping(hFileMappingObject);
    if (!mapping)
        return FailMapping(ERROR_INVALID_HANDLE);
    const SIZE_T offset = (static_cast<SIZE_T>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kGranularity != 0)
        return FailMapping(ERROR_MAPPED_ALIGNMENT);
    // FILE_MAP_COPY alone asks for a private copy; FILE_MAP_ALL_ACCESS holds its bit too.
    const bool copy = dwDesiredAccess == FILE_MAP_COPY;
    // A private copy does not count as writing: its stores never reach the backing, so it is
    // allowed on a read-only mapping and reserves no blocks.
    const bool write = !copy && (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (write && mapping->IsReadOnly())
        return FailMapping(ERROR_ACCESS_DENIED);
    // Must come before the subtractions below, which would wrap around for an offset past the end.
    // An offset equal to the size passes here and is refused as 0 bytes.
    if (offset > mapping->Size())
        return FailMapping(ERROR_ACCESS_DENIED);
    const SIZE_T bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : mapping->Size() - offset;
    if (bytes == 0 || bytes > mapping->Size() - offset)
        return FailMapping(ERROR_ACCESS_DENIED);
    if (write && mapping->IsFile())
    {
        // Reserves the exact byte count and not the page-rounded one, because posix_fallocate
        // lengthens a file when the range passes its end.
        const DWORD error = ReserveBlocks(mapping->Fd(), offset, bytes);
        if (error != ERROR_SUCCESS)
            return FailMapping(error);
    }
    const SIZE_T page = PageSize();
    // Rounds up to whole pages, the unit VirtualQuery reports. A mapping of 100000 bytes viewed
    // from offset 65536 to its end has 34464 bytes, which 4096-byte pages make 36864.
    const SIZE_T mapped = (bytes + page - 1) / page * page;
    const int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    const int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    void* view = mmap(nullptr, mapped, prot, flags, mapping->Fd(), static_cast<off_t>(offset));
    if (view == MAP_FAILED)
        return FailMapping(ERROR_NOT_ENOUGH_MEMORY);
    CViews::Instance().Add(view, SView{mapped, static_cast<DWORD>((prot & PROT_WRITE) ? PAGE_READWRITE : PAGE_READONLY)});
    SetLastError(ERROR_SUCCESS);
    return view;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    SIZE_T mapped = 0;
    if (!CViews::Instance().Remove(lpBaseAddress, &mapped))
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    // Comes after the entry is removed: once unmapped, the address may be given to another
    // thread's new view, and removing afterwards could delete that view's entry.
    munmap(const_cast<void*>(lpBaseAddress), mapped);
    return TRUE;
}

SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength)
{
    uintptr_t base = 0;
    SView view{};
    if (!lpBuffer || dwLength < sizeof(MEMORY_BASIC_INFORMATION) || !CViews::Instance().Find(lpAddress, &base, &view))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Rounds down to the page start. The result is never below the view's base, because mmap
    // returns page-aligned addresses.
    const uintptr_t page = reinterpret_cast<uintptr_t>(lpAddress) / PageSize() * PageSize();
    lpBuffer->BaseAddress = reinterpret_cast<LPVOID>(page);
    lpBuffer->AllocationBase = reinterpret_cast<LPVOID>(base);
    lpBuffer->AllocationProtect = view.dwProtect;
    // Counts from the queried page and not from the base: for a view at 0x10000 of 0x3000 bytes,
    // address 0x11234 gives page 0x11000 and size 0x2000.
    lpBuffer->RegionSize = base + view.cbMapped - page;
    lpBuffer->State = MEM_COMMIT;
    lpBuffer->Protect = view.dwProtect;
    lpBuffer->Type = MEM_MAPPED;
    return sizeof(MEMORY_BASIC_INFORMATION);
}
