/*
 * Implements the Windows file calls on POSIX descriptors: Windows paths become host paths, errno
 * values become Windows error codes, and FILETIME ticks are converted to and from timespec.
 * CreateFile checks an open against the process-wide COpenTable and wraps the descriptor in a
 * CFileObject; the read, write, seek, lock and information calls turn the handle back into that
 * object. File transfers finish before their call returns, even with an OVERLAPPED, which just
 * receives the result. A search reads its matching entries at the start and then hands them out
 * one at a time. Share modes are enforced among this process's own handles.
 */
#include "FileApi.h"

#include "FileInternal.h"
#include "PathApi.h"
#include "RenderCheck.h"
#include "Synch.h"
#include "TextApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr LONGLONG kTicksPerSecond = 10000000;
    // The 134774 days between 1601-01-01, where FILETIME starts, and 1970-01-01, times
    // 864000000000 ticks of 100 ns a day.
    constexpr LONGLONG kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in FILETIME ticks

    // Open access: what a handle reads, writes or deletes, for the share-mode rules.
    struct SAccess
    {
        bool read = false;
        bool write = false;
        bool remove = false;
    };

    // Folds generic and specific rights into three flags; GENERIC_READ | DELETE gives read and
    // remove. A request for attributes alone leaves the three flags false, which exempts the open
    // from the share checks in COpenTable.
    SAccess AccessOf(DWORD desired)
    {
        SAccess access;
        access.read = (desired & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE)) != 0;
        access.write = (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
        access.remove = (desired & (DELETE | GENERIC_ALL)) != 0;
        return access;
    }

    // The test runs both ways: what b does must be allowed by a's share mode, and what a does by
    // b's. If a reads and shares FILE_SHARE_READ, a writing b conflicts even when b shares
    // everything, because shareA lacks FILE_SHARE_WRITE.
    bool Conflicts(const SAccess& a, DWORD shareA, const SAccess& b, DWORD shareB)
    {
        return (b.read && !(shareA & FILE_SHARE_READ)) || (b.write && !(shareA & FILE_SHARE_WRITE)) ||
               (b.remove && !(shareA & FILE_SHARE_DELETE)) || (a.read && !(shareB & FILE_SHARE_READ)) ||
               (a.write && !(shareB & FILE_SHARE_WRITE)) || (a.remove && !(shareB & FILE_SHARE_DELETE));
    }

    // Identifies a file by device and inode, so two spellings of a path, or two hard links, lead
    // to the same entries in the table of opens.
    struct SFileKey
    {
        dev_t device;
        ino_t inode;
        // A strict weak ordering, as the multimap requires: the device decides, and the inode
        // breaks a tie.
        bool operator<(const SFileKey& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };

    // One side of a share check: what an open does with the file, and what it lets others do.
    struct SOpen
    {
        SAccess access;
        DWORD share;
    };

    // The files this process has open, for the share modes.
    class COpenTable
    {
    public:
        static COpenTable& Instance()
        {
            static COpenTable s_table;
            return s_table;
        }

        // Registers an open unless it conflicts with one already there.
        bool TryAdd(const SFileKey& key, const SAccess& access, DWORD share, const void* owner)
        {
            // The check and the insertion happen under one lock. Otherwise two threads opening the
            // same file could both pass the check before either was registered.
            std::lock_guard<std::mutex> lock(m_lock);
            if (ConflictsLocked(key, access, share))
                return false;
            // An open for attributes alone succeeds without being stored; the later Remove for it
            // finds nothing, which is fine.
            if (access.read || access.write || access.remove)
                m_opens.emplace(key, SEntry{{access, share}, owner});
            return true;
        }

        // Registers an open without the check (a duplicate of an open already registered).
        void Add(const SFileKey& key, const SAccess& access, DWORD share, const void* owner)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The same filter as in TryAdd, so the table holds just the opens that can matter to a
            // share check.
            if (access.read || access.write || access.remove)
                m_opens.emplace(key, SEntry{{access, share}, owner});
        }

        // Looks among the opens of one file for the one that belongs to owner. An owner that is
        // not there is no error: the destructor of a refused open and that of an attributes-only
        // open rely on it.
        void Remove(const SFileKey& key, const void* owner)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto range = m_opens.equal_range(key);
            for (auto it = range.first; it != range.second; ++it)
            {
                if (it->second.owner == owner)
                {
                    // Erasing invalidates the iterator, so the loop must end here; an owner has at
                    // most one entry.
                    m_opens.erase(it);
                    return;
                }
            }
        }

        // Whether an operation with this access would conflict with the open handles.
        bool WouldConflict(const SFileKey& key, const SAccess& access, DWORD share)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            return ConflictsLocked(key, access, share);
        }

    private:
        // The owner pointer serves as an identity to compare in Remove and is not dereferenced, so
        // the table keeps no object alive.
        struct SEntry
        {
            SOpen open;
            const void* owner;
        };

        // An open for attributes only takes part in no share check, either way.
        bool ConflictsLocked(const SFileKey& key, const SAccess& access, DWORD share) const
        {
            // Without this return, an attributes-only request would still be refused by an entry
            // whose reading or writing its own share mode does not allow.
            if (!access.read && !access.write && !access.remove)
                return false;
            auto range = m_opens.equal_range(key);
            for (auto it = range.first; it != range.second; ++it)
            {
                if (Conflicts(it->second.open.access, it->second.open.share, access, share))
                    return true;
            }
            return false;
        }

        std::mutex m_lock;
        // A multimap, because one file can be open through several handles at once, with an access
        // and a share mode for each.
        std::multimap<SFileKey, SEntry> m_opens;  // guarded by m_lock
    };

    // A file opened by CreateFile.
    class CFileObject : public CKernelObject
    {
    public:
        // directFd: a second descriptor of the same file opened with O_DIRECT, or -1.
        CFileObject(int fd, int directFd, const SFileKey& key, SAccess access, DWORD share, DWORD flags,
                    std::string host)
            : m_fd(fd), m_directFd(directFd), m_key(key), m_access(access), m_share(share), m_flags(flags),
              m_host(std::move(host))
        {
        }

        // Called once the open has passed the share check: from then on, closing the last
        // handle honours FILE_FLAG_DELETE_ON_CLOSE.
        void Accept() { m_accepted = true; }

        // The buffered descriptor. Its file pointer is the handle's file pointer, also for an
        // unbuffered file.
        int Fd() const { return m_fd; }
        // The descriptor that bypasses the system cache, or -1 (buffered file, or a file
        // system that refuses O_DIRECT).
        int DirectFd() const { return m_directFd; }
        // The rights asked for at the open. They can be narrower than what the descriptor permits,
        // so the calls check these first.
        const SAccess& Access() const { return m_access; }
        // Decides whether a transfer at an OVERLAPPED position also moves the file pointer; see
        // ReadFile and WriteFile.
        bool IsOverlapped() const { return (m_flags & FILE_FLAG_OVERLAPPED) != 0; }
        const SFileKey& Key() const { return m_key; }

        // A second handle of the same open file: its descriptors share the file pointer with
        // these, it takes part in the share checks from now on without being checked itself
        // (the file is already open with these rights), and closing it deletes nothing.
        CKernelObject* CreateDuplicate() override
        {
            // Duplicating, unlike opening again, keeps one open file description, and that is what
            // shares the file pointer and the range locks. Close-on-exec has to be asked for anew,
            // since a plain duplicate would not have it.
            int fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return nullptr;
            // If this duplication fails, the copy has -1 here and simply does buffered transfers.
            int directFd = m_directFd >= 0 ? fcntl(m_directFd, F_DUPFD_CLOEXEC, 0) : -1;
            // Accept is not called on the copy, so m_accepted stays false and its destructor skips
            // the unlinking.
            auto* copy = new CFileObject(fd, directFd, m_key, m_access, m_share, m_flags, m_host);
            // The copy is registered as an owner of its own. Closing either handle then removes
            // just that handle's entry, and the other still counts in the share checks.
            COpenTable::Instance().Add(m_key, m_access, m_share, copy);
            return copy;
        }

    protected:
        ~CFileObject() override
        {
            // Removal goes by owner, so other handles on the same file keep their entries.
            COpenTable::Instance().Remove(m_key, this);
            if (m_accepted && (m_flags & FILE_FLAG_DELETE_ON_CLOSE))
            {
                struct stat st;
                // The name may have come to mean another file since the open. Comparing device and
                // inode makes sure that just the file this handle opened is unlinked, and a
                // newcomer under the same name stays.
                if (stat(m_host.c_str(), &st) == 0 && st.st_dev == m_key.device && st.st_ino == m_key.inode)
                    unlink(m_host.c_str());
            }
            if (m_directFd >= 0)
                close(m_directFd);
            close(m_fd);
        }

    private:
        // The const members are fixed at construction, so threads sharing the handle can read them
        // without a lock.
        const int m_fd;
        const int m_directFd;
        const SFileKey m_key;
        const SAccess m_access;
        const DWORD m_share;
        const DWORD m_flags;
        // Kept for FILE_FLAG_DELETE_ON_CLOSE, because unlink takes a name and not a descriptor.
        const std::string m_host;
        bool m_accepted = false;  // set by the creating thread before the handle is handed out
    };

    // A directory search: the matching entries, read when the search starts.
    class CFindObject : public CKernelObject
    {
    public:
        std::vector<WIN32_FIND_DATA> m_entries;
        // Index of the entry FindNextFile hands out next. FindFirstFileEx answers entry 0 itself
        // and sets this to 1.
        size_t m_next = 0;  // the searcher's own thread only

    protected:
        ~CFindObject() override = default;
    };

    // The openers of the device names "\\.\<kind>\...".
    class CDeviceKinds
    {
    public:
        static CDeviceKinds& Instance()
        {
            static CDeviceKinds s_kinds;
            return s_kinds;
        }

        // A second opener for the same kind replaces the first, and a null one takes the kind out.
        void Set(const std::u16string& kind, PFN_OPEN_DEVICE_FILE open)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (open)
                m_openers[Key(kind)] = open;
            else
                m_openers.erase(Key(kind));
        }

        // Answers a copy of the function pointer, so CreateFile calls the opener after the lock
        // has been released and an opener may itself use this table. Null when the kind has no
        // opener.
        PFN_OPEN_DEVICE_FILE Find(const std::u16string& kind)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_openers.find(Key(kind));
            return it == m_openers.end() ? nullptr : it->second;
        }

    private:
        // Takes its argument by value and lowers it in place, so that registration and lookup
        // ignore case alike.
        static std::u16string Key(std::u16string kind)
        {
            for (auto& ch : kind)
                ch = towlower(ch);
            return kind;
        }

        std::mutex m_lock;
        std::map<std::u16string, PFN_OPEN_DEVICE_FILE> m_openers;  // guarded by m_lock
    };

    // Tells a missing file from a missing folder. For "/a/b/c.txt" it looks at "/a/b", for
    // "/c.txt" at "/"; a name without a slash lies in the current folder, which counts as present.
    bool ParentExists(const std::string& host)
    {
        size_t slash = host.find_last_of('/');
        if (slash == std::string::npos)
            return true;
        std::string parent = slash == 0 ? "/" : host.substr(0, slash);
        struct stat st;
        return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // The host path matters for ENOENT alone, where it separates ERROR_FILE_NOT_FOUND from
    // ERROR_PATH_NOT_FOUND. The errno arrives by value, so the stat in ParentExists may overwrite
    // the global one without changing the answer.
    DWORD ErrorFromErrno(int error, const std::string& host = std::string())
    {
        switch (error)
        {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return (host.empty() || ParentExists(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EBADF:
            return ERROR_ACCESS_DENIED;  // a handle used for what it was not opened for
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EIO:
            return ERROR_WRITE_FAULT;
        case EBUSY:
            return ERROR_SHARING_VIOLATION;
        case ELOOP:
            return ERROR_CANTOPEN;
        default:
            return ERROR_INVALID_PARAMETER;
        }
    }

    // Answers FALSE so that a BOOL function can set the last error and leave in one statement.
    BOOL Fail(DWORD error)
    {
        SetLastError(error);
        return FALSE;
    }

    // The host path that map gives for a Windows path, or "" with the last error set (a null or
    // empty path, or one that maps to nothing).
    std::string MappedHostPath(LPCWSTR path, std::string (*map)(LPCWSTR))
    {
        if (!path || !*path)
        {
            // A null pointer is a bad parameter, while an empty string is a path that leads
            // nowhere.
            SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
            return std::string();
        }
        std::string host = map(path);
        if (host.empty())
            SetLastError(ERROR_BAD_NETPATH);
        return host;
    }

    // The host path of a Windows path, or "" with the last error set.
    std::string HostPath(LPCWSTR path)
    {
        return MappedHostPath(path, HostPathFromWindows);
    }

    // The host path for a name that is about to be made: the folders are matched without
    // regard to case, the last name is kept as written.
    std::string HostPathForNewName(LPCWSTR path)
    {
        std::string host = MappedHostPath(path, HostPathFromWindowsNoResolve);
        if (host.empty())
            return host;
        // Trailing slashes would leave an empty last name: "/data/New/" becomes "/data/New", so
        // that "New" is the part kept as written.
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        size_t slash = host.find_last_of('/');
        if (slash == std::string::npos)
            return host;
        // For "/data/docs/New.txt" the folder part "/data/docs" is resolved against the disk and
        // "New.txt" is appended untouched. A slash at position 0 means the parent is the root,
        // which needs no resolving.
        std::string folder = slash == 0 ? "/" : ResolveHostPathCase(host.substr(0, slash)) + "/";
        return folder + host.substr(slash + 1);
    }

    // One second and 500 ns after 1970 gives 10000000 + 5 + 116444736000000000 =
    // 116444736010000005 ticks. What is left below 100 ns is dropped.
    FILETIME FileTimeFromTimespec(const struct timespec& ts)
    {
        LONGLONG ticks = static_cast<LONGLONG>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kUnixEpochTicks;
        // Times before 1601 have no FILETIME; they are clamped to 0, as a negative count would
        // turn into a huge one in the unsigned halves.
        if (ticks < 0)
            ticks = 0;
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) & 0xFFFFFFFF);
        ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32);
        return ft;
    }

    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    ULONGLONG Ticks(const FILETIME& ft)
    {
        return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    }

    // The inverse of Ticks.
    FILETIME FromTicks(ULONGLONG ticks)
    {
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
        ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        return ft;
    }

    // Undoes FileTimeFromTimespec, and gives a valid timespec for times before 1970 as well.
    struct timespec TimespecFromFileTime(const FILETIME& ft)
    {
        LONGLONG ticks = static_cast<LONGLONG>(Ticks(ft)) - kUnixEpochTicks;
        struct timespec ts;
        LONGLONG seconds = ticks / kTicksPerSecond;
        LONGLONG rest = ticks % kTicksPerSecond;
        // Division truncates toward zero, so a time before 1970 can leave a negative remainder,
        // which tv_nsec must not hold. One tick before the epoch gives seconds 0 and rest -1,
        // corrected to seconds -1 and rest 9999999, that is 999999900 ns.
        if (rest < 0)
        {
            rest += kTicksPerSecond;
            --seconds;
        }
        ts.tv_sec = static_cast<time_t>(seconds);
        ts.tv_nsec = static_cast<long>(rest * 100);
        return ts;
    }

    // The creation time where the file system keeps one, else the last write time.
    FILETIME CreationTime(int dirFd, const char* path, int flags, const struct stat& st)
    {
        struct statx stx;
        // A successful statx does not mean the file system keeps a birth time; the bit in stx_mask
        // says whether the field was filled. Callers with a descriptor pass it as dirFd with an
        // empty path and AT_EMPTY_PATH.
        if (statx(dirFd, path, flags, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME))
        {
            struct timespec ts;
            ts.tv_sec = stx.stx_btime.tv_sec;
            ts.tv_nsec = stx.stx_btime.tv_nsec;
            return FileTimeFromTimespec(ts);
        }
        return FileTimeFromTimespec(st.st_mtim);
    }

    // The owner's write bit alone decides, whoever runs the process. Folders do not count as
    // read-only.
    bool IsReadOnly(const struct stat& st)
    {
        return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
    }

    // "/a/b/" gives "b". The root "/" gives an empty name, which AttributesOf then treats as not
    // hidden.
    std::string BaseName(const std::string& host)
    {
        std::string trimmed = host;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        size_t slash = trimmed.find_last_of('/');
        return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    }

    // The name serves just to find hidden files: ".profile" is hidden, "." and ".." are not. A
    // caller that has no name passes an empty one and gets no hidden flag.
    DWORD AttributesOf(const struct stat& st, const std::string& name)
    {
        DWORD attributes = 0;
        if (S_ISDIR(st.st_mode))
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (IsReadOnly(st))
            attributes |= FILE_ATTRIBUTE_READONLY;
        if (name.size() > 1 && name[0] == '.' && name != "..")
            attributes |= FILE_ATTRIBUTE_HIDDEN;
        // Pipes, sockets and device nodes, which are neither folder nor regular file.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            attributes |= FILE_ATTRIBUTE_DEVICE;
        // FILE_ATTRIBUTE_NORMAL stands alone: it is answered just when no other attribute applies.
        return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    }

    // Case-insensitive match of a name against a pattern of '*' and '?'.
    bool Matches(const char16_t* pattern, const char16_t* name)
    {
        // Where to go back to on a mismatch: star is the latest '*' in the pattern, resume the
        // place in the name up to which that star has matched. Earlier stars need no retry, since
        // the latest one can take up whatever they would have.
        const char16_t* star = nullptr;
        const char16_t* resume = nullptr;
        while (*name)
        {
            if (*pattern == '*')
            {
                // The star first matches nothing; the branch for a mismatch widens it when needed.
                star = pattern++;
                resume = name;
            }
            else if (*pattern == '?' || (*pattern && towlower(*pattern) == towlower(*name)))
            {
                ++pattern;
                ++name;
            }
            else if (star)
            {
                // The star takes in one more character and the rest of the pattern starts over.
                // With "a*bc" and "abbc", 'c' fails against the second 'b', the star swallows the
                // first 'b', and "bc" then matches the end.
                pattern = star + 1;
                name = ++resume;
            }
            else
            {
                return false;
            }
        }
        // The name is used up, so what remains of the pattern may consist of stars alone, which
        // match nothing.
        while (*pattern == '*')
            ++pattern;
        return *pattern == 0;
    }

    // With "read*.*" the name "readme" fails the plain match and is tried again with "read*",
    // which fits. A name that has a dot gets the plain match only.
    bool MatchesWindows(const std::u16string& pattern, const std::u16string& name)
    {
        if (Matches(pattern.c_str(), name.c_str()))
            return true;
        // "name.*" also matches "name" (and so "*.*" matches every name).
        if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0 &&
            name.find(u'.') == std::u16string::npos)
            return Matches(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
        return false;
    }

    // Answers false, with data untouched, when the name does not fit or the entry is gone; both
    // callers then leave the entry out instead of failing the search.
    bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATA& data)
    {
        std::u16string wide = FromUtf8(name);
        // cFileName holds MAX_PATH characters including the terminator, so a name may have at most
        // MAX_PATH - 1 of them. The copy at the end relies on this.
        if (wide.size() >= MAX_PATH)
            return false;
        std::string full = folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
        struct stat st;
        // A link is described by what it points to. When its target is missing, lstat describes
        // the link itself, so that a dangling link still shows up in listings.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0)
            return false;
        std::memset(&data, 0, sizeof(data));
        data.dwFileAttributes = AttributesOf(st, name);
        struct stat link;
        if (S_ISDIR(st.st_mode) && lstat(full.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;  // a link: a scan need not follow it
        data.ftCreationTime = CreationTime(AT_FDCWD, full.c_str(), 0, st);
        data.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
        data.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
        // Folders keep the size 0 from the memset, whatever the host reports for them.
        if (!S_ISDIR(st.st_mode))
        {
            auto size = static_cast<ULONGLONG>(st.st_size);
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
        }
        std::memcpy(data.cFileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        return true;
    }

    // The status and the byte count are stored before the event is set, so that a thread woken by
    // the event finds them in place.
    void CompleteOverlapped(LPOVERLAPPED overlapped, ULONG_PTR status, DWORD bytes)
    {
        overlapped->Internal = status;
        overlapped->InternalHigh = bytes;
        // The low bit of hEvent only tells Windows to skip a completion port.
        auto event = reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(overlapped->hEvent) & ~uintptr_t{1});
        if (event)
            SetEvent(event);
    }

    // Turns the status left by CompleteOverlapped back into the error the transfer itself
    // reported.
    DWORD StatusToError(ULONG_PTR status)
    {
        if (status == 0)
            return ERROR_SUCCESS;
        if (status == STATUS_END_OF_FILE)
            return ERROR_HANDLE_EOF;
        if (status == STATUS_PENDING)
            return ERROR_IO_INCOMPLETE;
        // Failures are stored as kStatusFailed | code and the code is taken back from the low 16
        // bits, so a code must fit into 16 bits.
        if ((status & 0xF0000000) == kStatusFailed)
            return static_cast<DWORD>(status & 0xFFFF);
        return ERROR_INVALID_PARAMETER;
    }

    // Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
    LONGLONG DaysFromCivil(LONGLONG year, unsigned month, unsigned day)
    {
        // The year is counted from March, which puts the leap day at its end; January and February
        // belong to the year before.
        year -= month <= 2 ? 1 : 0;
        // A floor division into 400-year eras; the subtraction of 399 corrects the truncation for
        // negative years.
        LONGLONG era = (year >= 0 ? year : year - 399) / 400;
        auto yearOfEra = static_cast<unsigned>(year - era * 400);
        // With March as month 0, (153 * m + 2) / 5 gives the days before a month: 0 for March, 31
        // for April, 61 for May. The -3 wraps in unsigned arithmetic and still lands on the right
        // month.
        unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
        // 1970-01-01 itself the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
        return era * 146097 + static_cast<LONGLONG>(dayOfEra) - 719468;
    }

    // The inverse of DaysFromCivil, with the same years that start in March.
    void CivilFromDays(LONGLONG days, LONGLONG& year, unsigned& month, unsigned& day)
    {
        days += 719468;
        LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
        auto dayOfEra = static_cast<unsigned>(days - era * 146097);
        // Takes the leap days out before dividing by 365. Day 135080 of an era gives (135080 - 92
        // + 3 - 0) / 365 = 369.
        unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        // The month counted from March, so 10 and 11 are January and February, which belong to the
        // next calendar year. For days = 0 dayOfYear is 306 and mp is 10, which makes 1970-01-01.
        unsigned mp = (5 * dayOfYear + 2) / 153;
        day = dayOfYear - (153 * mp + 2) / 5 + 1;
        month = mp < 10 ? mp + 3 : mp - 9;
        year = static_cast<LONGLONG>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    }

    bool IsLeap(unsigned year)
    {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }

    // The offset of local time from UTC at a moment, in seconds.
    long LocalOffset(time_t when)
    {
        // The offset includes daylight saving time if it is in force at that moment, and is
        // positive east of Greenwich. A time that cannot be converted is treated as UTC.
        struct tm local;
        if (!localtime_r(&when, &local))
            return 0;
        return local.tm_gmtoff;
    }

    // Reads or writes the whole request, retrying short transfers; returns the bytes moved
    // and the errno of a failure (0 when none).
    template <typename Op>
    size_t Transfer(Op op, size_t total, int& error)
    {
        // The operation is given the number of bytes already moved and must go on from there. The
        // count is valid after a failure too, so callers can report a partial transfer.
        size_t done = 0;
        error = 0;
        while (done < total)
        {
            ssize_t n = op(done);
            if (n < 0)
            {
                // A signal interrupted the call before it moved anything, so the same piece is
                // tried again.
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            // For a read this is the end of the file. For a write it would loop forever; the
            // callers see done < total and answer a full disk.
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // A descriptor of the same file that bypasses the system cache: the file reopened with
    // O_DIRECT through its /proc entry (so it names the same file even after a rename), or -1
    // where the file system refuses O_DIRECT (tmpfs, some network and FUSE file systems).
    int OpenDirect(int fd, int flags)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        // The flags for making or emptying a file are dropped, since the file is already there:
        // O_EXCL would make this open fail. Opening again gives a description with a file pointer
        // of its own, so this descriptor is used with positioned transfers alone.
        int directFlags = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_DIRECT | O_CLOEXEC;
        int directFd;
        do
            directFd = open(path, directFlags);
        while (directFd < 0 && errno == EINTR);
        return directFd;
    }

    // Moves count bytes at offset. An unbuffered file goes through its O_DIRECT descriptor; a
    // request the device cannot take unbuffered (an address, offset or length off its block
    // size: EINVAL) goes, from where it stopped, through the buffered one, which the kernel
    // keeps coherent with the direct transfers.
    template <typename TDirect, typename TBuffered>
    size_t TransferAt(int directFd, size_t count, int& error, TDirect direct, TBuffered buffered)
    {
        size_t done = 0;
        error = 0;
        if (directFd >= 0)
        {
            done = Transfer([&](size_t at) { return direct(at); }, count, error);
            // Success, the end of the file and other errors are final; EINVAL alone leads to the
            // buffered attempt.
            if (error != EINVAL)
                return done;
        }
        // Goes on after the bytes already moved and clears the EINVAL. If 8192 of 10000 bytes went
        // direct and the rest was refused, the buffered descriptor moves the 1808 bytes from
        // position 8192.
        size_t rest = Transfer([&](size_t at) { return buffered(done + at); }, count - done, error);
        return done + rest;
    }

    // A positioned read or write of the file (pread or pwrite at offset).
    size_t TransferFile(const CFileObject& file, bool write, char* bytes, size_t count, off_t offset, int& error)
    {
        // Makes the transfer function for one descriptor. The fd is captured by value, because it
        // is a parameter of the outer lambda and gone when the inner one runs; what is captured by
        // reference outlives both.
        auto op = [&](int fd) {
            return [&, fd](size_t at) -> ssize_t {
                off_t where = offset + static_cast<off_t>(at);
                return write ? pwrite(fd, bytes + at, count - at, where) : pread(fd, bytes + at, count - at, where);
            };
        };
        // A buffered file passes a function for descriptor -1 here, which TransferAt does not
        // call.
        return TransferAt(file.DirectFd(), count, error, op(file.DirectFd()), op(file.Fd()));
    }

    // A read or write at the file pointer, which moves past the bytes moved.
    size_t TransferAtPointer(const CFileObject& file, bool write, char* bytes, size_t count, int& error)
    {
        int fd = file.Fd();
        // With one descriptor, read and write move the file pointer by themselves.
        if (file.DirectFd() < 0)
        {
            return Transfer([&](size_t at) -> ssize_t {
                return write ? ::write(fd, bytes + at, count - at) : read(fd, bytes + at, count - at);
            }, count, error);
        }
        // The direct descriptor's own pointer means nothing to callers, so the position is taken
        // from the buffered one.
        off_t offset = lseek(fd, 0, SEEK_CUR);
        if (offset < 0)
        {
            error = errno;
            return 0;
        }
        size_t done = TransferFile(file, write, bytes, count, offset, error);
        // The positioned transfer left the pointer alone; it is moved by what was really
        // transferred, also after an error partway.
        lseek(fd, offset + static_cast<off_t>(done), SEEK_SET);
        return done;
    }

    // Copies from the current position of the source to its end and leaves closing, and removing a
    // partial target, to the caller.
    BOOL CopyContents(int from, int to)
    {
        std::vector<char> buffer(1 << 20);
        for (;;)
        {
            ssize_t n = read(from, buffer.data(), buffer.size());
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return Fail(ErrorFromErrno(errno));
            }
            if (n == 0)
                return TRUE;
            int error;
            size_t written = Transfer([&](size_t done) { return write(to, buffer.data() + done, static_cast<size_t>(n) - done); },
                                      static_cast<size_t>(n), error);
            // Fewer bytes written without an errno means that the device took no more.
            if (written < static_cast<size_t>(n))
                return Fail(error ? ErrorFromErrno(error) : ERROR_DISK_FULL);
        }
    }
}

// The order of the steps matters: look at the path, open without truncating, register in
// COpenTable, and empty the file last. A refused open therefore leaves the contents of an existing
// file as they were. Failures answer INVALID_HANDLE_VALUE with the last error set.
HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    UNREFERENCED_PARAMETER(lpSecurityAttributes);
    UNREFERENCED_PARAMETER(hTemplateFile);
    if (lpFileName && lpFileName[0] == '\\' && lpFileName[1] == '\\' && lpFileName[2] == '.' &&
        lpFileName[3] == '\\')
    {
        // A device name: handed to the owner of its kind.
        std::u16string rest(lpFileName + 4);
        // The kind runs to the next backslash or, without one, to the end: "\\.\kind\name" gives
        // "kind".
        PFN_OPEN_DEVICE_FILE open = CDeviceKinds::Instance().Find(rest.substr(0, rest.find(u'\\')));
        if (!open)
        {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return open(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
    }
    SAccess access = AccessOf(dwDesiredAccess);
    // The dispositions are consecutive values, so two comparisons cover them. TRUNCATE_EXISTING
    // demands write access, while CREATE_ALWAYS may empty a file without it.
    if (!lpFileName || dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !access.write))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string host = HostPath(lpFileName);
    if (host.empty())
        return INVALID_HANDLE_VALUE;

    struct stat st;
    bool existed = stat(host.c_str(), &st) == 0;
    // A file about to be made keeps the case its name was given in; an existing one is opened
    // under the spelling on the disk.
    if (!existed && dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING)
        host = HostPathForNewName(lpFileName);
    if (existed)
    {
        if (dwCreationDisposition == CREATE_NEW)
        {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // A folder can be opened just with FILE_FLAG_BACKUP_SEMANTICS and without write access.
        if (S_ISDIR(st.st_mode) && (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || access.write))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // CREATE_ALWAYS changes the contents even when no write access was asked for, so a
        // read-only file refuses it too.
        bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
        if (IsReadOnly(st) && (access.write || truncates))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    else if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)
    {
        // The errno is still that of the stat above, since nothing on this path has made a system
        // call in between.
        SetLastError(ErrorFromErrno(errno, host));
        return INVALID_HANDLE_VALUE;
    }

    // O_TRUNC is left out on purpose, as the share modes have not been checked yet. Opens for
    // deletion or attributes alone also get a descriptor, a read-only one.
    int flags = O_CLOEXEC;
    if (access.read && access.write)
        flags |= O_RDWR;
    else if (access.write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // O_DIRECTORY makes the open fail if something else has taken the folder's place since the
    // look.
    if (existed && S_ISDIR(st.st_mode))
        flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // O_EXCL lets the kernel decide whether the file is new. If someone makes it between the look
    // and the open, the call fails with ERROR_FILE_EXISTS instead of opening a foreign file.
    if (dwCreationDisposition == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
        flags |= O_CREAT;
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    // These permissions, reduced by the umask, matter just when the file is made. A new file with
    // mode 0444 can still be written through this descriptor.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    int fd;
    do
        fd = open(host.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SetLastError(ErrorFromErrno(errno, host));
        return INVALID_HANDLE_VALUE;
    }
    // The identity comes from the descriptor and not from the earlier stat, because the name may
    // have changed hands in between; the share check needs the file that was really opened.
    struct stat opened;
    if (fstat(fd, &opened) != 0)
    {
        // Taken before close, which may change errno.
        DWORD error = ErrorFromErrno(errno);
        close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SFileKey key{opened.st_dev, opened.st_ino};
    int directFd = -1;
    // When the file system refuses O_DIRECT this stays -1 and the handle works through the system
    // cache.
    if ((dwFlagsAndAttributes & FILE_FLAG_NO_BUFFERING) && S_ISREG(opened.st_mode))
        directFd = OpenDirect(fd, flags);
    // From here the object owns both descriptors, so the failures below release it instead of
    // closing them.
    auto* file = new CFileObject(fd, directFd, key, access, dwShareMode, dwFlagsAndAttributes, host);
    if (!COpenTable::Instance().TryAdd(key, access, dwShareMode, file))
    {
        // Not registered: the table entry removal in the destructor finds nothing.
        file->Release();
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Must come after the share check: a refused open with FILE_FLAG_DELETE_ON_CLOSE would
    // otherwise delete the file that somebody else has open.
    file->Accept();
    // Truncate only once the share modes allow this open (also a file made by someone else
    // between the look and the open).
    if (S_ISREG(opened.st_mode) &&
        (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING) &&
        opened.st_size != 0)
    {
        // ftruncate needs a descriptor open for writing. CREATE_ALWAYS without write access has a
        // read-only one, so the file is emptied by name.
        int result = access.write ? ftruncate(fd, 0) : truncate(host.c_str(), 0);
        if (result != 0)
        {
            // Worked out before Release, whose closing of descriptors may change errno.
            DWORD error = ErrorFromErrno(errno);
            file->Release();
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Success with ERROR_ALREADY_EXISTS tells the caller that the file was there before, as seen
    // by the first look.
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file->ToHandle();
}

namespace
{
    // The position an OVERLAPPED names.
    off_t OverlappedOffset(const OVERLAPPED* lpOverlapped)
    {
        // OffsetHigh 1 with Offset 0 is byte 4294967296.
        return static_cast<off_t>((static_cast<ULONGLONG>(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset);
    }

    // How ReadFile and WriteFile take their handle: a device handle goes to onDevice, a file
    // opened with the access asked for (read or write) to onFile; anything else is refused.
    template <typename TOnDevice, typename TOnFile>
    BOOL WithTransferTarget(HANDLE hFile, bool bWrite, TOnDevice onDevice, TOnFile onFile)
    {
        CKernelRef<CFileObject> file(hFile);
        if (!file)
        {
            CKernelRef<CDeviceFile> device(hFile);
            if (device)
                return onDevice(*device.get());
            return Fail(ERROR_INVALID_HANDLE);
        }
        // The handle's rights decide, not the descriptor's: an open for attributes alone has a
        // readable descriptor but must not read. For a device no rights are checked here; that is
        // left to its own Read or Write.
        if (!(bWrite ? file->Access().write : file->Access().read))
            return Fail(ERROR_ACCESS_DENIED);
        return onFile(*file.get());
    }
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    // Cleared first, so that failures which return early report 0 bytes.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    // A null buffer is acceptable for a request of 0 bytes.
    if (!lpBuffer && nNumberOfBytesToRead)
        return Fail(ERROR_NOACCESS);
    return WithTransferTarget(
        hFile, false,
        [&](CDeviceFile& device) { return device.Read(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped); },
        [&](CFileObject& file) -> BOOL {
            auto* bytes = static_cast<char*>(lpBuffer);
            int fd = file.Fd();
            int error = 0;
            size_t done;
            if (lpOverlapped)
            {
                off_t offset = OverlappedOffset(lpOverlapped);
                done = TransferFile(file, false, bytes, nNumberOfBytesToRead, offset, error);
                // On a handle opened without FILE_FLAG_OVERLAPPED the file pointer follows a
                // positioned transfer, so a later read without an OVERLAPPED goes on after it.
                if (!file.IsOverlapped())
                    lseek(fd, offset + static_cast<off_t>(done), SEEK_SET);
                if (lpNumberOfBytesRead)
                    *lpNumberOfBytesRead = static_cast<DWORD>(done);
                if (error)
                {
                    // The same code goes into the OVERLAPPED and the last error, so
                    // GetOverlappedResult repeats what this call answered.
                    DWORD code = ErrorFromErrno(error);
                    CompleteOverlapped(lpOverlapped, kStatusFailed | code, static_cast<DWORD>(done));
                    return Fail(code);
                }
                // At the end of the file a positioned read fails with ERROR_HANDLE_EOF, while a
                // read at the file pointer succeeds with 0 bytes. A request for 0 bytes is no end
                // of file.
                if (done == 0 && nNumberOfBytesToRead > 0)
                {
                    CompleteOverlapped(lpOverlapped, STATUS_END_OF_FILE, 0);
                    return Fail(ERROR_HANDLE_EOF);
                }
                CompleteOverlapped(lpOverlapped, 0, static_cast<DWORD>(done));
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
            // Partial data before an error is still counted in lpNumberOfBytesRead, although the
            // call fails.
            done = TransferAtPointer(file, false, bytes, nNumberOfBytesToRead, error);
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = static_cast<DWORD>(done);
            if (error)
                return Fail(ErrorFromErrno(error));
            return TRUE;
        });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    if (!lpBuffer && nNumberOfBytesToWrite)
        return Fail(ERROR_NOACCESS);
    return WithTransferTarget(
        hFile, true,
        [&](CDeviceFile& device) { return device.Write(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped); },
        [&](CFileObject& file) -> BOOL {
            // TransferFile and TransferAtPointer serve both directions and so take a writable
            // pointer.
            auto* bytes = const_cast<char*>(static_cast<const char*>(lpBuffer));  // only read
            int fd = file.Fd();
            int error = 0;
            size_t done;
            if (lpOverlapped)
            {
                off_t offset;
                // Both halves at 0xFFFFFFFF ask for the end of the file. It is looked up once, and
                // the pieces of a split write follow on from there.
                if (lpOverlapped->Offset == 0xFFFFFFFF && lpOverlapped->OffsetHigh == 0xFFFFFFFF)
                {
                    struct stat st;
                    offset = fstat(fd, &st) == 0 ? st.st_size : 0;  // append
                }
                else
                {
                    offset = OverlappedOffset(lpOverlapped);
                }
                done = TransferFile(file, true, bytes, nNumberOfBytesToWrite, offset, error);
                if (!file.IsOverlapped())
                    lseek(fd, offset + static_cast<off_t>(done), SEEK_SET);
            }
            else
            {
                done = TransferAtPointer(file, true, bytes, nNumberOfBytesToWrite, error);
            }
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = static_cast<DWORD>(done);
            // A write that stops short without an errno counts as a full disk, so TRUE means that
            // the whole request was written.
            DWORD code = ERROR_SUCCESS;
            if (error)
                code = ErrorFromErrno(error);
            else if (done < nNumberOfBytesToWrite)
                code = ERROR_DISK_FULL;
            // The OVERLAPPED is completed for success and failure alike, so that somebody waiting
            // for its event is woken in both cases.
            if (lpOverlapped)
                CompleteOverlapped(lpOverlapped, code ? (kStatusFailed | code) : 0, static_cast<DWORD>(done));
            if (code)
                return Fail(code);
            if (lpOverlapped)
                SetLastError(ERROR_SUCCESS);
            return TRUE;
        });
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait)
{
    // Transfers on files are complete when ReadFile or WriteFile returns, so there is nothing to
    // wait for.
    UNREFERENCED_PARAMETER(bWait);
    if (lpNumberOfBytesTransferred)
        *lpNumberOfBytesTransferred = 0;
    if (!CKernelObject::FromHandle(hFile))
        return Fail(ERROR_INVALID_HANDLE);
    if (!lpOverlapped || !lpNumberOfBytesTransferred)
        return Fail(ERROR_INVALID_PARAMETER);
    *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    // The byte count was stored above even for a failed transfer, so the caller learns how much
    // was moved before the error.
    DWORD error = StatusToError(lpOverlapped->Internal);
    if (error)
        return Fail(error);
    return TRUE;
}

BOOL CancelIo(HANDLE hFile)
{
    if (!CKernelObject::FromHandle(hFile))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;  // every request has completed by the time its call returned
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    int whence;
    switch (dwMoveMethod)
    {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A position past the end is allowed and does not lengthen the file; a later write there or
    // SetEndOfFile does.
    off_t result = lseek(file->Fd(), static_cast<off_t>(liDistanceToMove.QuadPart), whence);
    // The origin has been checked above, so EINVAL means that the position would lie before the
    // start of the file.
    if (result < 0)
        return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = result;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    LARGE_INTEGER distance;
    // With a high half, the low one is an unsigned part of a 64-bit distance: -1 with high 0 means
    // 4294967295 forward. Without it, the distance is a signed 32-bit number and -1 means one byte
    // back.
    if (lpDistanceToMoveHigh)
    {
        distance.LowPart = static_cast<DWORD>(lDistanceToMove);
        distance.HighPart = *lpDistanceToMoveHigh;
    }
    else
    {
        distance.QuadPart = lDistanceToMove;
    }
    CKernelRef<CFileObject> file(hFile);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Remembered so that a move whose result cannot be answered can be undone.
    off_t before = lseek(file->Fd(), 0, SEEK_CUR);
    LARGE_INTEGER result;
    if (!SetFilePointerEx(hFile, distance, &result, dwMoveMethod))
        return INVALID_SET_FILE_POINTER;
    // The limit is 0xFFFFFFFE, because 0xFFFFFFFF is INVALID_SET_FILE_POINTER and would read as a
    // failure.
    if (!lpDistanceToMoveHigh && result.QuadPart > 0xFFFFFFFELL)
    {
        // The position does not fit the 32-bit answer: leave the pointer where it was.
        lseek(file->Fd(), before, SEEK_SET);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = result.HighPart;
    // When a high half is returned, a low half of 0xFFFFFFFF is a valid position; the cleared last
    // error tells the caller that it is no failure.
    SetLastError(ERROR_SUCCESS);
    return result.LowPart;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    if (!lpFileSize)
        return Fail(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (fstat(file->Fd(), &st) != 0)
        return Fail(ErrorFromErrno(errno));
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return INVALID_FILE_SIZE;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size.HighPart);
    // A file of 4294967295 bytes has a low half equal to INVALID_FILE_SIZE, and the cleared last
    // error marks it as a valid answer.
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    if (!file->Access().write)
        return Fail(ERROR_ACCESS_DENIED);
    // The file pointer becomes the end of the file: data behind it is cut off, and a pointer past
    // the old end lengthens the file with zeros.
    off_t position = lseek(file->Fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->Fd(), position) != 0)
        return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    if (!file->Access().write)
        return Fail(ERROR_ACCESS_DENIED);
    // EINVAL and EROFS mean that the descriptor has nothing that can be synchronised, which counts
    // as flushed. fsync works on the file, so data written through the direct descriptor is
    // covered as well.
    if (fsync(file->Fd()) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(ErrorFromErrno(errno));
    return TRUE;
}

namespace
{
    // An open-file-description lock: it belongs to this handle's descriptor, conflicts with
    // every other descriptor's, and goes with it.
    BOOL SetRangeLock(HANDLE hFile, short nType, bool bWait, DWORD dwLow, DWORD dwHigh, LPOVERLAPPED lpOverlapped)
    {
        CKernelRef<CFileObject> file(hFile);
        if (!file)
            return Fail(ERROR_INVALID_HANDLE);
        if (!lpOverlapped)
            return Fail(ERROR_INVALID_PARAMETER);
        // The fields must start at zero, since a lock of this kind requires l_pid to be 0.
        struct flock range = {};
        range.l_type = nType;
        range.l_whence = SEEK_SET;
        range.l_start = static_cast<off_t>((static_cast<ULONGLONG>(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset);
        range.l_len = static_cast<off_t>((static_cast<ULONGLONG>(dwHigh) << 32) | dwLow);
        // To fcntl a length of 0 means up to the end of the file, so it is refused instead of
        // locking more than was asked for. Offsets or lengths from 2^63 on turn negative here: two
        // halves of 0xFFFFFFFF give -1.
        if (range.l_start < 0 || range.l_len <= 0)
            return Fail(ERROR_INVALID_PARAMETER);
        // Called before the wait can begin, and just for requests that may block.
        if (bWait)
            RenderCheckCountBlockingWait();
        while (fcntl(file->Fd(), bWait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0)
        {
            if (errno == EINTR)
                continue;
            // Both values mean that another descriptor holds a conflicting lock, and arise when
            // the caller did not want to wait.
            if (errno == EAGAIN || errno == EACCES)
                return Fail(ERROR_LOCK_VIOLATION);
            // A shared lock needs a descriptor open for reading and an exclusive one a descriptor
            // open for writing. Otherwise fcntl answers EBADF, which becomes ERROR_ACCESS_DENIED.
            return Fail(ErrorFromErrno(errno));
        }
        return TRUE;
    }
}

// The caller owns the descriptor it gets and must close it; it shares the file pointer with hFile.
// It is not entered in COpenTable, so the share mode lasts as long as the handle and not as long
// as the descriptor. -1 means failure, with the last error set.
int DuplicateFileDescriptor(HANDLE hFile, BOOL* pbReadable, BOOL* pbWritable)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const int fd = fcntl(file->Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
    {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    if (pbReadable)
        *pbReadable = file->Access().read ? TRUE : FALSE;
    if (pbWritable)
        *pbWritable = file->Access().write ? TRUE : FALSE;
    return fd;
}

// No path is at hand here, so ENOENT becomes ERROR_FILE_NOT_FOUND without a look at the parent
// folder.
DWORD FileErrorFromErrno(int error)
{
    return ErrorFromErrno(error);
}

BOOL LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD, DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh,
                LPOVERLAPPED lpOverlapped)
{
    // Without LOCKFILE_EXCLUSIVE_LOCK the lock is shared: several handles can hold it on one
    // range, and it keeps exclusive ones out.
    const short nType = (dwFlags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    return SetRangeLock(hFile, nType, (dwFlags & LOCKFILE_FAIL_IMMEDIATELY) == 0, nNumberOfBytesToLockLow,
                        nNumberOfBytesToLockHigh, lpOverlapped);
}

BOOL UnlockFileEx(HANDLE hFile, DWORD, DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh,
                  LPOVERLAPPED lpOverlapped)
{
    return SetRangeLock(hFile, F_UNLCK, false, nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh, lpOverlapped);
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation)
{
    if (!lpFileInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    struct stat st;
    if (fstat(file->Fd(), &st) != 0)
        return Fail(ErrorFromErrno(errno));
    BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
    std::memset(&info, 0, sizeof(info));
    // A handle brings no name along, so hidden files are not marked as such here.
    info.dwFileAttributes = AttributesOf(st, std::string());
    info.ftCreationTime = CreationTime(file->Fd(), "", AT_EMPTY_PATH, st);
    info.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    info.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    const auto device = static_cast<unsigned long long>(st.st_dev);
    // Folds the 64-bit device number into 32 bits: 0x100000002 gives 2 ^ 1 = 3.
    info.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    if (!S_ISDIR(st.st_mode))
    {
        const auto size = static_cast<ULONGLONG>(st.st_size);
        info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        info.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    }
    info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    // The inode serves as the file index; two handles that agree in index and volume number can be
    // taken for the same file.
    const auto index = static_cast<unsigned long long>(st.st_ino);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFF);
    return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime)
{
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    struct stat st;
    if (fstat(file->Fd(), &st) != 0)
        return Fail(ErrorFromErrno(errno));
    // The three times are optional, and a null pointer skips one.
    if (lpCreationTime)
        *lpCreationTime = CreationTime(file->Fd(), "", AT_EMPTY_PATH, st);
    if (lpLastAccessTime)
        *lpLastAccessTime = FileTimeFromTimespec(st.st_atim);
    if (lpLastWriteTime)
        *lpLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime)
{
    // POSIX offers no call that sets a creation time, so this argument has no effect.
    UNREFERENCED_PARAMETER(lpCreationTime);
    CKernelRef<CFileObject> file(hFile);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    if (!file->Access().write)
        return Fail(ERROR_ACCESS_DENIED);
    struct timespec times[2];
    // UTIME_OMIT makes futimens leave that time as it is and ignore tv_sec. A null pointer and a
    // FILETIME of zero both end up here.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lpLastAccessTime && Ticks(*lpLastAccessTime) != 0)
        times[0] = TimespecFromFileTime(*lpLastAccessTime);
    if (lpLastWriteTime && Ticks(*lpLastWriteTime) != 0)
        times[1] = TimespecFromFileTime(*lpLastWriteTime);
    if (futimens(file->Fd(), times) != 0)
        return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL DeleteFile(LPCWSTR lpFileName)
{
    std::string host = HostPath(lpFileName);
    if (host.empty())
        return FALSE;
    struct stat st;
    // lstat, because unlink removes a link and not its target. The key below is then the link's
    // own, so handles open on the target do not stand in the way.
    if (lstat(host.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, host));
    if (S_ISDIR(st.st_mode) || IsReadOnly(st))
        return Fail(ERROR_ACCESS_DENIED);
    // The deletion is checked like an open with DELETE access that shares everything, so the
    // outcome depends on whether the open handles granted FILE_SHARE_DELETE.
    SAccess remove;
    remove.remove = true;
    if (COpenTable::Instance().WouldConflict(SFileKey{st.st_dev, st.st_ino}, remove,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    // Handles still open keep working on the file; its storage is freed when the last of them
    // closes.
    if (unlink(host.c_str()) != 0)
        return Fail(ErrorFromErrno(errno, host));
    return TRUE;
}

BOOL MoveFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    // Does not replace an existing target, but may cross file systems by copying.
    return MoveFileEx(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileEx(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpNewFileName || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string from = HostPath(lpExistingFileName);
    if (from.empty())
        return FALSE;
    struct stat source;
    if (lstat(from.c_str(), &source) != 0)
        return Fail(ErrorFromErrno(errno, from));
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Renaming takes the old name away, so it needs the same consent from open handles as a
    // deletion.
    SAccess remove;
    remove.remove = true;
    if (COpenTable::Instance().WouldConflict(SFileKey{source.st_dev, source.st_ino}, remove, shareAll))
        return Fail(ERROR_SHARING_VIOLATION);

    std::string to = HostPath(lpNewFileName);
    if (to.empty())
        return FALSE;
    struct stat target;
    bool exists = lstat(to.c_str(), &target) == 0;
    // Moving "a.txt" to "A.TXT" finds the same file under both names.
    if (exists && target.st_dev == source.st_dev && target.st_ino == source.st_ino)
    {
        // The same file under another spelling: a change of case only.
        to = HostPathForNewName(lpNewFileName);
        // Lets the rename go ahead without MOVEFILE_REPLACE_EXISTING, since nothing else is being
        // replaced.
        exists = false;
    }
    else if (exists)
    {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        // Just a file can replace a file, and not a read-only one.
        if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) || IsReadOnly(target))
            return Fail(ERROR_ACCESS_DENIED);
        if (COpenTable::Instance().WouldConflict(SFileKey{target.st_dev, target.st_ino}, remove, shareAll))
            return Fail(ERROR_SHARING_VIOLATION);
    }
    else
    {
        to = HostPathForNewName(lpNewFileName);
    }

    int result;
    if (!exists && !(dwFlags & MOVEFILE_REPLACE_EXISTING))
    {
        // RENAME_NOREPLACE makes the kernel refuse a target that has appeared since the look
        // above. A plain rename would silently overwrite it.
        result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        // The file system or the kernel does not know the flag, so the plain rename has to do.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
            result = rename(from.c_str(), to.c_str());
    }
    else
    {
        result = rename(from.c_str(), to.c_str());
    }
    if (result == 0)
        return TRUE;
    if (errno == EEXIST)
        return Fail(ERROR_ALREADY_EXISTS);
    // Just regular files are copied across file systems; a folder or a link fails with
    // ERROR_NOT_SAME_DEVICE.
    if (errno != EXDEV || !(dwFlags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode))
        return Fail(ErrorFromErrno(errno, to));
    // Another file system: copy, then remove the original.
    if (!CopyFile(lpExistingFileName, lpNewFileName, (dwFlags & MOVEFILE_REPLACE_EXISTING) ? FALSE : TRUE))
        return FALSE;
    // The original goes last, so a failed copy loses nothing. If this step fails, both files exist
    // and the call reports the error.
    if (unlink(from.c_str()) != 0)
        return Fail(ErrorFromErrno(errno, from));
    return TRUE;
}

BOOL CopyFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    // Sharing for reading alone keeps this process's other handles from writing to the source
    // during the copy, and refuses a source that is already open for writing.
    HANDLE source = CreateFile(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    CKernelRef<CFileObject> from(source);
    struct stat st;
    if (fstat(from->Fd(), &st) != 0 || S_ISDIR(st.st_mode))
    {
        CloseHandle(source);
        return Fail(ERROR_ACCESS_DENIED);
    }
    // Share mode 0 keeps others off the unfinished copy. Copying a file onto itself with
    // overwriting allowed conflicts with the source handle and ends before CreateFile would have
    // emptied it.
    HANDLE target = CreateFile(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE)
    {
        // Saved first, because closing the source may change the last error.
        DWORD error = GetLastError();
        CloseHandle(source);
        return Fail(error);
    }
    CKernelRef<CFileObject> to(target);
    // Looked up after the target was made, so that it leads to the file now on the disk; it is
    // needed to remove a failed copy.
    std::string targetHost = HostPathFromWindows(lpNewFileName);
    BOOL ok = CopyContents(from->Fd(), to->Fd());
    DWORD error = GetLastError();
    if (ok)
    {
        // The copy keeps the last write time and the read-only attribute.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        // Done after the contents are written, as writing would set a new write time.
        futimens(to->Fd(), times);
        // Goes through the descriptor, which stays writable even if the mode takes the write
        // permission away; unlike at creation, the umask plays no part.
        fchmod(to->Fd(), st.st_mode & 07777);
    }
    CloseHandle(target);
    CloseHandle(source);
    if (!ok)
    {
        unlink(targetHost.c_str());  // no half copies
        return Fail(error);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileAttributes(LPCWSTR lpFileName)
{
    std::string host = HostPath(lpFileName);
    if (host.empty())
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
    {
        SetLastError(ErrorFromErrno(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = AttributesOf(st, BaseName(host));
    struct stat link;
    // stat has followed the link, so a second look without following is needed to mark a linked
    // folder.
    if (S_ISDIR(st.st_mode) && lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes;
}

BOOL GetFileAttributesEx(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string host = HostPath(lpFileName);
    if (host.empty())
        return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, host));
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    data->dwFileAttributes = AttributesOf(st, BaseName(host));
    data->ftCreationTime = CreationTime(AT_FDCWD, host.c_str(), 0, st);
    data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    // Folders answer 0, as in a search.
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    return TRUE;
}

BOOL SetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    std::string host = HostPath(lpFileName);
    if (host.empty())
        return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, host));
    // Folders have no read-only state here, so the request succeeds without changing anything.
    if (S_ISDIR(st.st_mode))
        return TRUE;
    mode_t mode = st.st_mode & 07777;
    // Setting the attribute clears the three write bits, while clearing it gives back just the
    // owner's: 0666 becomes 0444 and then 0644. The other attributes are ignored.
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (chmod(host.c_str(), mode) != 0)
        return Fail(ErrorFromErrno(errno, host));
    return TRUE;
}

BOOL CreateDirectory(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    UNREFERENCED_PARAMETER(lpSecurityAttributes);
    std::string host = HostPath(lpPathName);
    if (host.empty())
        return FALSE;
    struct stat st;
    // The look goes through the resolved path, so a folder that differs in case alone also counts
    // as existing; mkdir by itself would make a second one next to it.
    if (stat(host.c_str(), &st) == 0)
        return Fail(ERROR_ALREADY_EXISTS);
    host = HostPathForNewName(lpPathName);
    if (mkdir(host.c_str(), 0777) != 0)
    {
        // Someone else made the folder after the look.
        if (errno == EEXIST)
            return Fail(ERROR_ALREADY_EXISTS);
        // mkdir answers ENOENT when a parent folder is missing, not the new folder itself.
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, host));
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCWSTR lpPathName)
{
    std::string host = HostPath(lpPathName);
    if (host.empty())
        return FALSE;
    // ENOTDIR gets a code of its own for a path that names a file; a folder with entries gives
    // ERROR_DIR_NOT_EMPTY.
    if (rmdir(host.c_str()) != 0)
        return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, host));
    return TRUE;
}

HANDLE FindFirstFile(LPCWSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData)
{
    return FindFirstFileEx(lpFileName, FindExInfoStandard, lpFindFileData, FindExSearchNameMatch, nullptr, 0);
}

HANDLE FindFirstFileEx(LPCWSTR lpFileName, FINDEX_INFO_LEVELS, LPVOID lpFindData, FINDEX_SEARCH_OPS fSearchOp, LPVOID,
                       DWORD)
{
    auto* lpFindFileData = static_cast<LPWIN32_FIND_DATA>(lpFindData);
    // The filter goes by the type in the directory listing. Links and entries of unknown type stay
    // in, so a caller must still test FILE_ATTRIBUTE_DIRECTORY.
    const bool bFoldersOnly = fSearchOp == FindExSearchLimitToDirectories;
    if (!lpFileName || !lpFindFileData)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string pattern(lpFileName);
    // Divides at the last separator: "C:\logs\*.txt" gives the folder "C:\logs\" and the leaf
    // "*.txt". Wildcards are matched in the leaf alone.
    size_t split = pattern.find_last_of(u"\\/");
    std::u16string folder = split == std::u16string::npos ? std::u16string() : pattern.substr(0, split + 1);
    std::u16string leaf = split == std::u16string::npos ? pattern : pattern.substr(split + 1);
    if (folder.empty() && leaf.size() >= 2 && leaf[1] == ':')
    {
        folder = leaf.substr(0, 2) + u"\\";  // "C:*.txt"
        leaf = leaf.substr(2);
    }
    // A path that ends in a separator names no entry to look for.
    if (leaf.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string host = folder.empty() ? std::string(".") : HostPath(folder.c_str());
    if (host.empty())
        return INVALID_HANDLE_VALUE;

    // Has to be released on the ways out below that fail, since no handle exists yet that could be
    // closed.
    auto* search = new CFindObject;
    if (leaf.find_first_of(u"*?") == std::u16string::npos)
    {
        // One name: the entry it names, spelled as it is on the disk.
        std::string full = HostPathFromWindows((folder + leaf).c_str());
        if (folder.empty())
            full = HostPathFromWindows(leaf.c_str());
        WIN32_FIND_DATA data;
        size_t slash = full.find_last_of('/');
        // The parent keeps its slash, so FillFindData joins the two without adding another.
        std::string parent = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
        if (FillFindData(parent, name, data))
            search->m_entries.push_back(data);
    }
    else
    {
        DIR* dir = opendir(host.c_str());
        if (!dir)
        {
            // Worked out before Release, which may change errno.
            DWORD error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
            search->Release();
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        // Pairs of the lowered name, to sort by, and the host name, to open by.
        std::vector<std::pair<std::u16string, std::string>> names;
        while (dirent* entry = readdir(dir))
        {
            std::u16string wide = FromUtf8(entry->d_name);
            if ((wide == u"." || wide == u"..") && host == "/")
                continue;  // a drive's root lists neither
            // What the listing knows is no folder (nor a link that may lead to one).
            if (bFoldersOnly && entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            if (MatchesWindows(leaf, wide))
            {
                std::u16string key = wide;
                for (auto& ch : key)
                    ch = towlower(ch);
                names.emplace_back(key, entry->d_name);
            }
        }
        closedir(dir);
        // readdir gives no useful order. Sorting by the lowered name ignores case, and names equal
        // but for case are ordered by their real spelling, so the result is repeatable.
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
        {
            WIN32_FIND_DATA data;
            // An entry deleted since it was listed is left out.
            if (FillFindData(host, name.second, data))
                search->m_entries.push_back(data);
        }
    }
    // A search without a match is an error and yields no handle, so an open search has at least
    // one entry.
    if (search->m_entries.empty())
    {
        search->Release();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = search->m_entries[0];
    search->m_next = 1;
    SetLastError(ERROR_SUCCESS);
    return search->ToHandle();
}

BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData)
{
    CKernelRef<CFindObject> search(hFindFile);
    if (!search)
        return Fail(ERROR_INVALID_HANDLE);
    if (!lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER);
    // The index stays at the end, so further calls give the same answer.
    if (search->m_next >= search->m_entries.size())
        return Fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = search->m_entries[search->m_next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    // The type is checked first, so that a handle of another kind passed by mistake is not closed.
    if (!CKernelObject::FromHandleAs<CFindObject>(hFindFile))
        return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(hFindFile);
}

namespace
{
    // Copies a result into a caller's buffer by the Windows rules.
    DWORD Answer(const std::u16string& text, DWORD nBufferLength, LPWSTR lpBuffer)
    {
        // Too small a buffer, or none, gets the size needed with the terminator; success gives the
        // length without it. Five characters need a buffer of 6: with 5 the answer is 6, with 6 it
        // is 5. A result below nBufferLength therefore means that the text was written.
        if (!lpBuffer || nBufferLength <= text.size())
            return static_cast<DWORD>(text.size() + 1);
        std::memcpy(lpBuffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return static_cast<DWORD>(text.size());
    }

    std::u16string CurrentFolder()
    {
        std::vector<char> buffer(4096);
        // ERANGE means that the path is longer than the buffer, which is doubled until it fits.
        // Other failures, such as a deleted current folder, fall back to the root.
        while (!getcwd(buffer.data(), buffer.size()))
        {
            if (errno != ERANGE)
                return u"C:\\";
            buffer.resize(buffer.size() * 2);
        }
        return WindowsPathFromHost(buffer.data());
    }
}

DWORD GetTempPath(DWORD nBufferLength, LPWSTR lpBuffer)
{
    const char* folder = nullptr;
    // The first variable that is set and not empty wins, and /tmp is used when none is.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
        {
            folder = value;
            break;
        }
    }
    std::u16string path = WindowsPathFromHost(folder ? folder : "/tmp");
    if (folder && path.size() >= 2 && path[1] != ':')
    {
        // A relative setting: make it whole.
        WCHAR full[MAX_PATH];
        if (GetFullPathName(path.c_str(), MAX_PATH, full, nullptr) < MAX_PATH)
            path = full;
    }
    // Callers append a file name directly, so "C:\tmp" is answered as "C:\tmp\".
    if (path.empty() || path.back() != '\\')
        path += u'\\';
    return Answer(path, nBufferLength, lpBuffer);
}

UINT GetTempFileName(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string base(lpPathName);
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += u'\\';
    // At most three characters of the prefix are used.
    if (lpPrefixString)
        base += std::u16string(lpPrefixString).substr(0, 3);
    // The low 16 bits in upper-case hex make the name: 0x1A2B gives "1A2B.TMP" after the prefix.
    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%X", number & 0xFFFF);
        return base + FromUtf8(hex) + u".TMP";
    };
    // 0xFFFF has the most digits a number can have, so this one test covers the length of the
    // names tried below.
    if (nameFor(0xFFFF).size() >= MAX_PATH)
    {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    // A number chosen by the caller just makes the name. No file is created, and it is not checked
    // whether one exists.
    if (uUnique != 0)
    {
        std::u16string name = nameFor(uUnique);
        std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        SetLastError(ERROR_SUCCESS);
        return uUnique;
    }
    // Clock and process id make processes start at different numbers, so that they seldom try the
    // same names.
    auto seed = static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                static_cast<UINT>(getpid());
    for (UINT attempt = 0; attempt < 0xFFFF; ++attempt)
    {
        // Runs through 1 to 0xFFFF from the starting point; 0 is left out because it is the answer
        // for failure.
        UINT number = ((seed + attempt) % 0xFFFF) + 1;  // 1..0xFFFF
        std::u16string name = nameFor(number);
        // CREATE_NEW tests and claims the name in one step. The empty file stays behind and
        // reserves the name for the caller.
        HANDLE file = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
            std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        DWORD error = GetLastError();
        // These errors concern this one name, so the next is tried. Others, such as a missing
        // folder, would repeat for the rest, and the last error is left as CreateFile set it.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED &&
            error != ERROR_SHARING_VIOLATION)
            return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return Answer(CurrentFolder(), nBufferLength, lpBuffer);
}

BOOL SetCurrentDirectory(LPCWSTR lpPathName)
{
    std::string host = HostPath(lpPathName);
    if (host.empty())
        return FALSE;
    // The current folder belongs to the whole process, so this changes how relative paths resolve
    // on its other threads too.
    if (chdir(host.c_str()) != 0)
        return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, host));
    return TRUE;
}

// Works on the text: apart from the current folder nothing on the disk is consulted, and the path
// need not exist. It is made absolute first, and then "." and ".." are resolved.
DWORD GetFullPathName(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart)
{
    if (lpFilePart)
        *lpFilePart = nullptr;
    if (!lpFileName || !*lpFileName)
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string name(lpFileName);
    for (auto& ch : name)
    {
        if (ch == '/')
            ch = '\\';
    }
    // iswalpha also accepts letters beyond ASCII, which cannot name a drive; the second test keeps
    // them out.
    bool hasDrive = name.size() >= 2 && name[1] == ':' && iswalpha(name[0]) && name[0] < 0x80;
    bool unc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
    std::u16string full;
    if (unc)
    {
        full = name;
    }
    else if (hasDrive)
    {
        name[0] = towupper(name[0]);
        if (name.size() >= 3 && name[2] == '\\')
        {
            full = name;
        }
        else
        {
            // "C:notes" is relative to the current folder when that lies on the same drive. For
            // another drive no current folder is kept, so "D:notes" becomes "D:\notes".
            std::u16string cwd = CurrentFolder();
            std::u16string rest = name.substr(2);
            full = (cwd[0] == name[0]) ? cwd + u"\\" + rest : name.substr(0, 2) + u"\\" + rest;
        }
    }
    else if (name[0] == '\\')
    {
        // A leading backslash means the root of the current drive: "\a" becomes "C:\a" while the
        // current folder is on C:.
        full = CurrentFolder().substr(0, 2) + name;
    }
    else
    {
        // At a drive's root this doubles the backslash, which the collapsing below removes.
        full = CurrentFolder() + u"\\" + name;
    }
    // Collapse "." and ".." and repeated separators.
    std::u16string collapsed;
    {
        // The length of the prefix that ".." cannot climb above.
        size_t root = 0;
        if (unc)
        {
            // For "\\srv\pub\a" the separators after server and share are at 5 and 9, so the root
            // is the first 10 characters. A path without a complete share has nothing to collapse.
            size_t server = full.find('\\', 2);
            size_t share = server == std::u16string::npos ? std::u16string::npos : full.find('\\', server + 1);
            root = share == std::u16string::npos ? full.size() : share + 1;
        }
        else
        {
            root = 3;  // "X:\"
        }
        std::vector<std::u16string> parts;
        size_t pos = root;
        while (pos < full.size())
        {
            size_t next = full.find('\\', pos);
            if (next == std::u16string::npos)
                next = full.size();
            std::u16string part = full.substr(pos, next - pos);
            // The parts form a stack that ".." pops; at the root it is ignored. "C:\a\.\b\..\c"
            // leaves a and c, which gives "C:\a\c".
            if (part == u"..")
            {
                if (!parts.empty())
                    parts.pop_back();
            }
            else if (!part.empty() && part != u".")
            {
                parts.push_back(part);
            }
            pos = next + 1;
        }
        // The prefix may be shorter than root says, hence the min.
        collapsed = full.substr(0, std::min(root, full.size()));
        if (unc && collapsed.back() != '\\' && !parts.empty())
            collapsed += u'\\';
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (i > 0)
                collapsed += u'\\';
            collapsed += parts[i];
        }
        // A separator at the end of the input is kept, so "C:\a\" stays as it is; a bare root has
        // its own already.
        bool trailing = full.back() == '\\' && !parts.empty() && name.back() == '\\';
        if (trailing)
            collapsed += u'\\';
    }
    DWORD result = Answer(collapsed, nBufferLength, lpBuffer);
    // The pointer leads into the caller's buffer, so it is set just when the text was written
    // there. A path that ends in a backslash has no file part, and the pointer stays null.
    if (lpBuffer && result < nBufferLength && lpFilePart)
    {
        size_t last = collapsed.find_last_of(u'\\');
        if (last != std::u16string::npos && last + 1 < collapsed.size())
            *lpFilePart = lpBuffer + last + 1;
    }
    return result;
}

BOOL GetDiskFreeSpaceEx(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                        PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    // Without a name the current folder's file system is measured.
    std::string host = lpDirectoryName && *lpDirectoryName ? HostPath(lpDirectoryName) : std::string(".");
    if (host.empty())
        return FALSE;
    struct statvfs fs;
    if (statvfs(host.c_str(), &fs) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, host));
    // The block counts are in units of f_frsize; a file system that leaves it 0 is taken to count
    // in f_bsize.
    ULONGLONG unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // f_bavail leaves out blocks reserved for the superuser, which f_bfree below includes, so the
    // free total can be larger than what the caller may use.
    if (lpFreeBytesAvailableToCaller)
        lpFreeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(fs.f_bavail) * unit;
    if (lpTotalNumberOfBytes)
        lpTotalNumberOfBytes->QuadPart = static_cast<ULONGLONG>(fs.f_blocks) * unit;
    if (lpTotalNumberOfFreeBytes)
        lpTotalNumberOfFreeBytes->QuadPart = static_cast<ULONGLONG>(fs.f_bfree) * unit;
    return TRUE;
}

BOOL GetDiskFreeSpace(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                      LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters)
{
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    if (!GetDiskFreeSpaceEx(lpRootPathName, &available, &total, nullptr))
        return FALSE;
    const ULONGLONG sector = 512;
    // A cluster is one sector of 512 bytes here, so 1 MiB counts as 2048 clusters. The count is
    // capped at 0xFFFFFFFF, reached at about 2 TiB, instead of wrapping to a small number.
    auto clusters = [&](ULONGLONG bytes) { return static_cast<DWORD>(std::min<ULONGLONG>(bytes / sector, 0xFFFFFFFF)); };
    if (lpSectorsPerCluster)
        *lpSectorsPerCluster = 1;
    if (lpBytesPerSector)
        *lpBytesPerSector = static_cast<DWORD>(sector);
    if (lpNumberOfFreeClusters)
        *lpNumberOfFreeClusters = clusters(available.QuadPart);
    if (lpTotalNumberOfClusters)
        *lpTotalNumberOfClusters = clusters(total.QuadPart);
    return TRUE;
}

namespace
{
    // True when the block device under a file system says it is removable (a partition asks
    // its disk).
    bool IsRemovableDevice(dev_t device)
    {
        char path[96];
        // A whole disk has the file in its own entry. The entry of a partition lies below that of
        // its disk, which the second path reaches.
        for (const char* suffix : {"/removable", "/../removable"})
        {
            std::snprintf(path, sizeof(path), "/sys/dev/block/%u:%u%s", major(device), minor(device), suffix);
            FILE* file = std::fopen(path, "r");
            if (!file)
                continue;
            int c = std::fgetc(file);
            std::fclose(file);
            // The first file that opens decides. Devices without such an entry end below as not
            // removable.
            return c == '1';
        }
        return false;
    }

    // The drive class of the file system that holds a host folder.
    UINT DriveTypeOfHostFolder(const std::string& host)
    {
        struct stat st;
        if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return DRIVE_NO_ROOT_DIR;
        struct statfs fs;
        if (statfs(host.c_str(), &fs) != 0)
            return DRIVE_UNKNOWN;
        // The type of f_type differs between platforms and may be signed. Masking to 32 bits lets
        // values with the top bit set, such as 0x9123683E, match their cases.
        switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul)
        {
        // Disks: ext2/3/4, XFS, Btrfs, ZFS, F2FS, JFS, ReiserFS, bcachefs, NILFS, HFS+, NTFS,
        // FAT, exFAT, SquashFS and EROFS images, and the overlay a container's root is made of.
        case 0xEF53: case 0x58465342: case 0x9123683E: case 0x2FC12FC1: case 0xF2F52010:
        case 0x3153464A: case 0x52654973: case 0xCA451A4E: case 0x3434: case 0x482B:
        case 0x5346544E: case 0x4D44: case 0x2011BAB0: case 0x73717368: case 0xE0F5E1E2:
        case 0x794C7630: case 0x7461636F:
            return IsRemovableDevice(st.st_dev) ? DRIVE_REMOVABLE : DRIVE_FIXED;
        // Optical discs: ISO 9660 and UDF.
        case 0x9660: case 0x15013346:
            return DRIVE_CDROM;
        // Network: NFS, SMB and CIFS, SMB2, Coda, AFS, Ceph, 9P, and FUSE (sshfs and the like).
        case 0x6969: case 0x517B: case 0xFF534D42: case 0xFE534D42: case 0x73757245:
        case 0x5346414F: case 0x00C36400: case 0x01021997: case 0x65735546:
            return DRIVE_REMOTE;
        // Memory: tmpfs and ramfs.
        case 0x01021994: case 0x858458F6:
            return DRIVE_RAMDISK;
        default:
            // proc, sysfs, devtmpfs, devpts, cgroup, debugfs, securityfs and the like.
            return DRIVE_UNKNOWN;
        }
    }
}

UINT GetDriveType(LPCWSTR lpRootPathName)
{
    if (!lpRootPathName || !*lpRootPathName)
        return DRIVE_FIXED;  // the current drive
    // Two leading separators make a network path, answered without looking at the disk.
    if ((lpRootPathName[0] == '\\' || lpRootPathName[0] == '/') &&
        (lpRootPathName[1] == '\\' || lpRootPathName[1] == '/'))
        return DRIVE_REMOTE;
    WCHAR letter = towlower(lpRootPathName[0]);
    if (letter < 'a' || letter > 'z' || lpRootPathName[1] != ':')
        return DRIVE_NO_ROOT_DIR;
    std::u16string path(lpRootPathName);
    // "D:" becomes "D:\", so that the root is examined and not a current folder.
    if (path.size() < 3)
        path += u'\\';
    // A bare root has no names whose case would need resolving.
    UINT type = DriveTypeOfHostFolder(HostPathFromWindowsNoResolve(path.c_str()));
    if (letter == 'c' && path.size() == 3 && (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN))
        return DRIVE_FIXED;  // this machine's root is always there
    return type;
}

DWORD GetLogicalDrives()
{
    DWORD drives = 0;
    for (int i = 0; i < 26; ++i)
    {
        // Bit 0 stands for A:, bit 2 for C:. Drives without a folder behind them or of an unknown
        // class are left out.
        WCHAR root[4] = {static_cast<WCHAR>('A' + i), ':', '\\', 0};
        UINT type = GetDriveType(root);
        if (type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN)
            drives |= 1u << i;
    }
    return drives;
}

// Makes CreateFile pass names of the form "\\.\kind\..." to open. A null open withdraws the kind,
// and a null kind is ignored.
void RegisterDeviceFileKind(LPCWSTR kind, PFN_OPEN_DEVICE_FILE open)
{
    if (kind)
        CDeviceKinds::Instance().Set(kind, open);
}

// Compares the joined 64-bit values, so that the high half counts before the low one. Both
// pointers must be valid.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2)
{
    ULONGLONG a = Ticks(*lpFileTime1);
    ULONGLONG b = Ticks(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime)
        return Fail(ERROR_INVALID_PARAMETER);
    ULONGLONG ticks = Ticks(*lpFileTime);
    // Values with the top bit set are refused, since other conversions here treat ticks as signed.
    if (ticks > 0x7FFFFFFFFFFFFFFFULL)
        return Fail(ERROR_INVALID_PARAMETER);
    const ULONGLONG ticksPerDay = 864000000000ULL;
    ULONGLONG days1601 = ticks / ticksPerDay;
    ULONGLONG rest = ticks % ticksPerDay;
    LONGLONG year;
    unsigned month;
    unsigned day;
    // DaysFromCivil(1601, 1, 1) is -134774, which shifts the count from 1601 to the 1970 base that
    // CivilFromDays expects.
    CivilFromDays(static_cast<LONGLONG>(days1601) + DaysFromCivil(1601, 1, 1), year, month, day);
    lpSystemTime->wYear = static_cast<WORD>(year);
    lpSystemTime->wMonth = static_cast<WORD>(month);
    lpSystemTime->wDay = static_cast<WORD>(day);
    // Sunday is 0, so day 0 gives (0 + 1) % 7 = 1, Monday.
    lpSystemTime->wDayOfWeek = static_cast<WORD>((days1601 + 1) % 7);  // 1601-01-01 was a Monday
    // The rest is less than a day, so the hour needs no modulo. Ticks below a millisecond are
    // dropped.
    lpSystemTime->wHour = static_cast<WORD>(rest / 36000000000ULL);
    lpSystemTime->wMinute = static_cast<WORD>(rest / 600000000ULL % 60);
    lpSystemTime->wSecond = static_cast<WORD>(rest / 10000000ULL % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(rest / 10000ULL % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime)
{
    if (!lpSystemTime || !lpFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    const SYSTEMTIME& st = *lpSystemTime;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it is used as an index into kDays, and the limit on the year
    // keeps the ticks in the positive signed range. wDayOfWeek is not looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > kDays[st.wMonth - 1] + ((st.wMonth == 2 && IsLeap(st.wYear)) ? 1 : 0) || st.wHour > 23 ||
        st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER);
    LONGLONG days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(1601, 1, 1);
    // 1970-01-01 00:00:01 gives 134774 * 864000000000 + 10000000 = 116444736010000000.
    ULONGLONG ticks = static_cast<ULONGLONG>(days) * 864000000000ULL + st.wHour * 36000000000ULL +
                      st.wMinute * 600000000ULL + st.wSecond * 10000000ULL + st.wMilliseconds * 10000ULL;
    *lpFileTime = FromTicks(ticks);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime)
{
    if (!lpFileTime || !lpLocalFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    LONGLONG ticks = static_cast<LONGLONG>(Ticks(*lpFileTime));
    // Whole seconds are enough to look up the offset; the fraction stays in ticks. The offset is
    // the one in force at that time, not today's.
    auto when = static_cast<time_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
    *lpLocalFileTime = FromTicks(static_cast<ULONGLONG>(ticks + LocalOffset(when) * kTicksPerSecond));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime)
{
    if (!lpLocalFileTime || !lpFileTime)
        return Fail(ERROR_INVALID_PARAMETER);
    LONGLONG ticks = static_cast<LONGLONG>(Ticks(*lpLocalFileTime));
    auto local = static_cast<time_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
    // The offset depends on the UTC time, which is what is being sought. The local time taken as
    // UTC gives a first offset, and the offset at the moment corrected by it is used. Two hours
    // east, 12:00 local leads to 10:00 UTC, and the offset valid there is subtracted.
    long offset = LocalOffset(local - LocalOffset(local));
    *lpFileTime = FromTicks(static_cast<ULONGLONG>(ticks - offset * kTicksPerSecond));
    return TRUE;
}
