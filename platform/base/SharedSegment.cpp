/*
 * Creates, opens and removes blocks of POSIX shared memory whose lifetime follows a named lock.
 * Open works out the system name, then hands the lock a callback that opens or makes the block,
 * checks it and maps it while the lock's guard is held. The members are filled in only after all
 * of that has succeeded, so a failed Open leaves the object closed. Close undoes the steps and
 * removes the system name if this was the last holder.
 */
#include "SharedSegment.h"

#include "Utf16To8.h"
#include "WinError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ull)
    {
        for (unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
        return hash;
    }

    DWORD ErrorOf(int error)
    {
        switch (error)
        {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case ENOSPC:
        case EFBIG:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        default:
            return ERROR_INVALID_FUNCTION;
        }
    }
}

CSharedSegment::~CSharedSegment()
{
    Close();
}

std::string CSharedSegment::SystemNameOf(const char* kind, const std::u16string& name)
{
    const std::string utf8 = Utf16ToUtf8(name.data(), name.size());
    char text[96];
    // The longest result for the kind "event" is 59 characters: 9 for the prefix, 10 for the user
    // id, 16 for each hash, 5 for the kind and 3 dashes. A kind of more than 41 characters would
    // cut into the name's hash.
    std::snprintf(text, sizeof(text), "/morvane-%u-%016llx-%s-%016llx", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(Fnv1a(CNamedLockFile::Folder())), kind,
                  static_cast<unsigned long long>(Fnv1a(utf8)));
    return text;
}

DWORD CSharedSegment::Open(const char* kind, const std::u16string& name, bool bCreate, size_t cbSize, bool bMapWhole,
                           const std::function<void(void*)>& init, bool* pbExisted)
{
    Close();
    *pbExisted = false;
    const std::string systemName = SystemNameOf(kind, name);
    int fd = -1;
    size_t size = 0;
    void* data = nullptr;
    auto underGuard = [&](bool bExisted) -> DWORD {
        if (bExisted)
        {
            fd = shm_open(systemName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return ErrorOf(errno);
        }
        else
        {
            // Nobody holds the name: whatever a process that ended left behind goes first.
            shm_unlink(systemName.c_str());
            fd = shm_open(systemName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return ErrorOf(errno);
            if (ftruncate(fd, static_cast<off_t>(cbSize)) != 0)
            {
                // The error is taken before close and shm_unlink, which may change errno.
                const DWORD error = ErrorOf(errno);
                close(fd);
                shm_unlink(systemName.c_str());
                return error;
            }
        }
        struct stat st;
        // The block must belong to this user and give group and others no rights: mode 0600 & 077
        // is 0, whereas 0640 & 077 is 040 and is refused.
        if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        {
            close(fd);
            return ERROR_ACCESS_DENIED;
        }
        // Taken from the block, not from cbSize, because an existing block keeps the size its
        // creator gave it.
        size = static_cast<size_t>(st.st_size);
        if (bMapWhole || (!bExisted && init))
        {
            data = size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : nullptr;
            if (data == MAP_FAILED)
            {
                const DWORD error = ErrorOf(errno);
                close(fd);
                if (!bExisted)
                    shm_unlink(systemName.c_str());
                return error;
            }
            if (!bExisted && init)
                init(data);
            // The mapping was needed only for the initialiser; what it wrote stays in the block
            // after the unmap.
            if (!bMapWhole && data)
            {
                munmap(data, size);
                data = nullptr;
            }
        }
        return ERROR_SUCCESS;
    };
    const DWORD error = m_lock.Open(name, bCreate, pbExisted, kind, underGuard);
    if (error != ERROR_SUCCESS)
        return error;
    m_systemName = systemName;
    m_fd = fd;
    m_pData = data;
    m_cbSize = size;
    return ERROR_SUCCESS;
}

void CSharedSegment::Close()
{
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    if (m_fd < 0)
        return;
    if (m_pData)
        munmap(m_pData, m_cbSize);
    close(m_fd);
    // The name is removed from inside the lock's callback, and m_systemName must last until then,
    // so it is cleared afterwards.
    m_lock.Close([this](bool bLast) {
        if (bLast)
            shm_unlink(m_systemName.c_str());
    });
    m_fd = -1;
    m_pData = nullptr;
    m_cbSize = 0;
    m_systemName.clear();
}
