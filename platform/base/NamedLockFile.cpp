/*
 * Turns a name into a file in a private folder and uses flock to tell whether anyone holds it.
 * Open and Close first lock the folder's guard file, so testing, creating and unlinking do not
 * interleave between processes. Under the guard, a non-blocking exclusive lock is the probe: it
 * fails while another descriptor has the file locked shared. A successful Open keeps its shared
 * lock on m_fd until Close.
 */
#include "NamedLockFile.h"

#include "WinError.h"
#include "Utf16To8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    DWORD Win32ErrorOf(int error)
    {
        switch (error)
        {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case ELOOP:
            return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
            return ERROR_DISK_FULL;
        default:
            return ERROR_INVALID_FUNCTION;
        }
    }

    // A folder of ours: a real folder (not a link), owned by us, closed to group and others.
    bool IsPrivateFolder(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
               (st.st_mode & 077) == 0;
    }

    // The folder of the lock files, made when missing; empty when no safe folder can be had.
    std::string LockFolder()
    {
        std::string folder;
        // A relative path is ignored, and the folder under /tmp, kept apart by user id, is used
        // instead.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        {
            folder = std::string(runtime) + "/morvane";
        }
        else
        {
            char buffer[64];
            std::snprintf(buffer, sizeof(buffer), "/tmp/morvane-%u", static_cast<unsigned>(getuid()));
            folder = buffer;
        }
        // EEXIST is no failure here, because IsPrivateFolder then judges whatever already stands
        // at that path.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        return IsPrivateFolder(folder) ? folder : std::string();
    }

    int OpenPrivateFile(const std::string& path, bool bCreate)
    {
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (bCreate ? O_CREAT : 0);
        int fd = open(path.c_str(), flags, 0600);
        if (fd < 0)
            return -1;
        // Checking the descriptor rather than the path describes the very file that was opened.
        // errno is set after close, which may change it, so that callers report
        // ERROR_ACCESS_DENIED.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
        {
            close(fd);
            errno = EACCES;
            return -1;
        }
        return fd;
    }

    int FlockRetry(int fd, int operation)
    {
        int result;
        // A signal can interrupt flock, which is then simply repeated; other failures, such as a
        // LOCK_NB conflict, go back to the caller.
        do
            result = flock(fd, operation);
        while (result != 0 && errno == EINTR);
        return result;
    }

    // Holds the folder's guard file exclusively for a scope.
    class CGuard
    {
    public:
        explicit CGuard(const std::string& folder)
        {
            m_fd = OpenPrivateFile(folder + "/guard", true);
            if (m_fd >= 0 && FlockRetry(m_fd, LOCK_EX) != 0)
            {
                close(m_fd);
                m_fd = -1;
            }
        }
        ~CGuard()
        {
            if (m_fd >= 0)
                close(m_fd);  // releases the lock
        }
        bool Held() const
        {
            return m_fd >= 0;
        }

    private:
        int m_fd;
    };

    bool SameFile(int fd, const std::string& path)
    {
        // Device and inode together identify a file, so this is false once the path has been
        // unlinked or names a newer file.
        struct stat a, b;
        return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
}

CNamedLockFile::~CNamedLockFile()
{
    Close();
}

std::string CNamedLockFile::Folder()
{
    return LockFolder();
}

std::string CNamedLockFile::FileNameOf(const std::u16string& name, const char* kind)
{
    const std::string utf8 = Utf16ToUtf8(name.data(), name.size());
    std::string file = std::string(kind) + "-";
    for (unsigned char c : utf8)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        {
            file += static_cast<char>(c);
        }
        else
        {
            // Three characters and a NUL fill the array exactly; a backslash, for example, becomes
            // "%5C".
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            file += hex;
        }
    }
    // The cut name has 128 + 1 + 16 = 145 characters, 150 with ".lock". The hash covers the whole
    // name, so long names with the same beginning still get different files.
    if (file.size() > 160)
    {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a over the whole name
        for (unsigned char c : utf8)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(hash));
        file.resize(128);
        file += tail;
    }
    return file + ".lock";
}

DWORD CNamedLockFile::Open(const std::u16string& name, bool bCreate, bool* pbExisted, const char* kind,
                          const std::function<DWORD(bool bExisted)>& underGuard)
{
    // An object holds one name at a time, so an earlier one is let go before the new one is tried.
    Close();
    *pbExisted = false;
    const std::string folder = LockFolder();
    if (folder.empty())
        return ERROR_ACCESS_DENIED;
    CGuard guard(folder);
    if (!guard.Held())
        return Win32ErrorOf(errno);

    const std::string path = folder + "/" + FileNameOf(name, kind);
    int fd = OpenPrivateFile(path, bCreate);
    if (fd < 0)
        return Win32ErrorOf(errno);

    // Under the guard only a holder's shared lock can stand in the way of an exclusive one.
    const bool held = FlockRetry(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held && !bCreate)
    {
        unlink(path.c_str());  // left behind by a process that ended: nobody holds the name
        close(fd);
        return ERROR_FILE_NOT_FOUND;
    }
    // Turns the probe's exclusive lock into a shared one, or joins the present holders. flock may
    // drop the old lock while converting, and the guard keeps others from probing in that gap.
    if (FlockRetry(fd, LOCK_SH) != 0)
    {
        const DWORD error = Win32ErrorOf(errno);
        close(fd);
        return error;
    }
    if (underGuard)
    {
        const DWORD error = underGuard(held);
        if (error != ERROR_SUCCESS)
        {
            if (!held)
                unlink(path.c_str());  // made by this call: nobody else holds it
            close(fd);
            return error;
        }
    }
    // Stored only after the last step that can fail, so after a failed Open m_fd is still -1 and
    // Close does nothing.
    m_fd = fd;
    m_path = path;
    *pbExisted = held;
    return ERROR_SUCCESS;
}

void CNamedLockFile::Close(const std::function<void(bool bLast)>& underGuard)
{
    if (m_fd < 0)
        return;
    // Taken from the stored path, so the guard is the one Open used even if the environment has
    // changed since.
    const std::string folder = m_path.substr(0, m_path.rfind('/'));
    {
        CGuard guard(folder);
        // The last holder (nobody else holds it shared) removes the file, while the guard keeps
        // new holders out.
        const bool last = guard.Held() && FlockRetry(m_fd, LOCK_EX | LOCK_NB) == 0 && SameFile(m_fd, m_path);
        // Without the guard, last is false and the file stays behind; a later Open then finds it
        // unlocked and treats the name as not existing.
        if (underGuard)
            underGuard(last);
        if (last)
            unlink(m_path.c_str());
        // Dropped after the unlink and still inside the guard's scope, so the next process sees
        // either a held name or no file.
        close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
}
