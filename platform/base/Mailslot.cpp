/*
 * Carries mailslot messages over Unix datagram sockets, one datagram for each message. Reader and
 * writer meet through SocketPathOf, which turns the same mailslot name into the same socket path
 * on both sides. CreateMailslot binds a socket there and wraps it in a CMailslotServer; the opener
 * registered at start-up connects another socket to that path and wraps it in a CMailslotClient.
 * Each object owns its descriptor and closes it when its last handle or reference goes. The reader
 * has to be bound before a writer can open the name.
 */
#include "Mailslot.h"

#include "DeviceIo.h"
#include "NamedLockFile.h"
#include "Utf16To8.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr char16_t kPrefix[] = u"\\\\.\\mailslot\\";
    // The length without the terminator, 13 characters; a name has to be longer than this to have
    // a part of its own.
    constexpr size_t kPrefixLength = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;

    BOOL Fail(DWORD error)
    {
        SetLastError(error);
        return FALSE;
    }

    // The socket path of a mailslot name (the part after the prefix, any case), or "" when the
    // name is no local mailslot name or no safe folder exists.
    std::string SocketPathOf(LPCWSTR lpName)
    {
        if (!lpName)
            return std::string();
        std::u16string name(lpName);
        if (name.size() <= kPrefixLength)
            return std::string();
        for (size_t i = 0; i < kPrefixLength; ++i)
        {
            char16_t c = name[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != kPrefix[i])
                return std::string();
        }
        std::u16string rest = name.substr(kPrefixLength);
        // Lower-cased before the file name is derived, so that names differing only in the case of
        // A to Z reach the same socket.
        for (char16_t& c : rest)
        {
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        }
        const std::string folder = CNamedLockFile::Folder();
        if (folder.empty())
            return std::string();
        std::string file = CNamedLockFile::FileNameOf(rest, "mailslot");
        // Relies on FileNameOf ending its result in a five-character extension.
        file.replace(file.size() - 5, 5, ".sock");  // ".lock"
        std::string path = folder + "/" + file;
        // sun_path must hold the path and its terminator, so a path exactly as long as the array
        // is already too long. The fallback replaces the file name with a 64-bit FNV-1a hash of
        // the lower-cased name, which both ends compute alike. If the folder alone makes even that
        // too long, the result is empty and the callers fail.
        if (path.size() >= sizeof(sockaddr_un::sun_path))
        {
            uint64_t hash = 14695981039346656037ull;
            const std::string utf8 = Utf16ToUtf8(rest.data(), rest.size());
            for (unsigned char c : utf8)
                hash = (hash ^ c) * 1099511628211ull;
            char shortName[48];
            std::snprintf(shortName, sizeof(shortName), "mailslot-~%016llx.sock", static_cast<unsigned long long>(hash));
            path = folder + "/" + shortName;
        }
        return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
    }

    sockaddr_un AddressOf(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies the terminator too, so the path must be shorter than sun_path; SocketPathOf
        // returns no longer one.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    // Connecting a datagram socket only fixes its peer and sends nothing, so this serves both to
    // open a writer and to test whether a reader is alive. It fails when the file is absent or no
    // open socket is bound to it.
    bool ConnectTo(int fd, const std::string& path)
    {
        sockaddr_un address = AddressOf(path);
        int result;
        do
            result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        while (result != 0 && errno == EINTR);
        return result == 0;
    }

    // The reading end: the bound socket; its file goes when it closes.
    class CMailslotServer : public CDeviceFile
    {
    public:
        CMailslotServer(int fd, std::string path, DWORD maxMessage, DWORD timeout)
            : m_fd(fd), m_path(std::move(path)), m_maxMessage(maxMessage), m_timeout(timeout)
        {
        }

        // Waits for a datagram, peeks at its size, and only then decides whether to drop it, leave
        // it or take it. The loop restarts when a signal interrupts the wait, when another reader
        // takes the message first, or after an oversized message is dropped. Each restart waits
        // the full time-out again.
        BOOL Read(LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) override
        {
            for (;;)
            {
                // Loaded on each pass, so a changed time-out applies from the next wait, not to
                // one already in progress.
                const DWORD timeout = m_timeout.load();
                pollfd poller{m_fd, POLLIN, 0};
                // poll takes a signed int and treats negative values as endless. The cap keeps a
                // time-out such as 0x80000000 ms from turning into an endless wait; 0 makes poll
                // return at once.
                const int waitMs = timeout == MAILSLOT_WAIT_FOREVER ? -1 : static_cast<int>(std::min<DWORD>(timeout, 0x7FFFFFFF));
                const int ready = poll(&poller, 1, waitMs);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    return Complete(lpOverlapped, ERROR_SEM_TIMEOUT, 0);
                // MSG_TRUNC returns the datagram's real length although the buffer is empty, and
                // MSG_PEEK leaves it queued. MSG_DONTWAIT matters because another thread may have
                // emptied the queue since poll returned.
                const ssize_t size = recv(m_fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
                if (size < 0)
                {
                    if (errno == EAGAIN || errno == EINTR)
                        continue;
                    return Complete(lpOverlapped, ERROR_INVALID_FUNCTION, 0);
                }
                // With a limit of 100, a message of 150 bytes is discarded and the caller sees
                // only the next one that fits; a limit of 0 turns the check off.
                if (m_maxMessage != 0 && static_cast<size_t>(size) > m_maxMessage)
                {
                    // Without MSG_PEEK even a receive of zero bytes removes the whole datagram.
                    recv(m_fd, nullptr, 0, MSG_DONTWAIT);  // over the limit: dropped
                    continue;
                }
                // Checked before the real receive, since a datagram socket discards whatever does
                // not fit the buffer. The caller can retry with a larger one.
                if (static_cast<size_t>(size) > nNumberOfBytesToRead)
                    return Complete(lpOverlapped, ERROR_INSUFFICIENT_BUFFER, 0);  // the message stays
                const ssize_t got = recv(m_fd, lpBuffer, nNumberOfBytesToRead, MSG_DONTWAIT);
                if (got < 0)
                    continue;
                if (lpNumberOfBytesRead)
                    *lpNumberOfBytesRead = static_cast<DWORD>(got);
                return Complete(lpOverlapped, ERROR_SUCCESS, static_cast<DWORD>(got));
            }
        }

        BOOL Write(LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) override
        {
            return Fail(ERROR_ACCESS_DENIED);
        }

        void Info(LPDWORD lpMaxMessageSize, LPDWORD lpNextSize, LPDWORD lpMessageCount, LPDWORD lpReadTimeout) const
        {
            // Peeks without waiting. An empty message counts as waiting, with size 0, while a
            // negative result means there is none to report.
            const ssize_t size = recv(m_fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (lpMaxMessageSize)
                *lpMaxMessageSize = m_maxMessage;
            if (lpNextSize)
                *lpNextSize = size >= 0 ? static_cast<DWORD>(size) : MAILSLOT_NO_MESSAGE;
            if (lpMessageCount)
                *lpMessageCount = size >= 0 ? 1 : 0;
            if (lpReadTimeout)
                *lpReadTimeout = m_timeout.load();
        }

        void SetTimeout(DWORD timeout)
        {
            m_timeout.store(timeout);
        }

    protected:
        ~CMailslotServer() override
        {
            // The name goes before the socket closes. In the other order a new reader could find
            // the socket dead, replace the file and bind, and this unlink would then remove the
            // new reader's file.
            unlink(m_path.c_str());
            close(m_fd);
        }

    private:
        // Ends a read on every path, successful or not. The last error is set after the overlapped
        // completion, so nothing done there can replace the value the caller sees.
        static BOOL Complete(LPOVERLAPPED lpOverlapped, DWORD error, DWORD bytes)
        {
            if (lpOverlapped)
                CompleteOverlappedIo(lpOverlapped, error, bytes);
            if (error)
                return Fail(error);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }

        const int m_fd;
        const std::string m_path;
        const DWORD m_maxMessage;
        // Atomic because SetMailslotInfo may store it while another thread is in Read.
        std::atomic<DWORD> m_timeout;
    };

    // The writing end: a socket connected to the reader's.
    class CMailslotClient : public CDeviceFile
    {
    public:
        explicit CMailslotClient(int fd) : m_fd(fd)
        {
        }

        BOOL Read(LPVOID, DWORD, LPDWORD, LPOVERLAPPED) override
        {
            return Fail(ERROR_ACCESS_DENIED);
        }

        BOOL Write(LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) override
        {
            ssize_t sent;
            // MSG_DONTWAIT turns a full queue into an error instead of a wait, and MSG_NOSIGNAL
            // keeps a vanished reader from raising SIGPIPE in this process.
            do
                sent = send(m_fd, lpBuffer, nNumberOfBytesToWrite, MSG_DONTWAIT | MSG_NOSIGNAL);
            while (sent < 0 && errno == EINTR);
            DWORD error = ERROR_SUCCESS;
            if (sent < 0)
            {
                switch (errno)
                {
                // The reader's queue is full for now; the same write can succeed once messages
                // have been read.
                case EAGAIN:
                case ENOBUFS:
                    error = ERROR_NOT_ENOUGH_QUOTA;
                    break;
                // The message is larger than the socket can send as one datagram, and it is not
                // split.
                case EMSGSIZE:
                    error = ERROR_INVALID_PARAMETER;
                    break;
                default:
                    error = ERROR_BROKEN_PIPE;  // ECONNREFUSED, ENOTCONN: the reader is gone
                    break;
                }
            }
            const DWORD bytes = sent > 0 ? static_cast<DWORD>(sent) : 0;
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = bytes;
            if (lpOverlapped)
                CompleteOverlappedIo(lpOverlapped, error, bytes);
            if (error)
                return Fail(error);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }

    protected:
        ~CMailslotClient() override
        {
            close(m_fd);
        }

    private:
        const int m_fd;
    };

    // INVALID_HANDLE_VALUE with the last error set.
    HANDLE FailHandle(DWORD error)
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }

    // The name is checked first, so a malformed one reports file not found whatever the access.
    // Read access and any disposition but OPEN_EXISTING are refused, since only CreateMailslot
    // makes the socket.
    HANDLE OpenMailslotForWriting(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, DWORD dwCreationDisposition, DWORD)
    {
        const std::string path = SocketPathOf(lpFileName);
        if (path.empty())
            return FailHandle(ERROR_FILE_NOT_FOUND);
        if ((dwDesiredAccess & (GENERIC_READ | FILE_READ_DATA)) || dwCreationDisposition != OPEN_EXISTING)
            return FailHandle(ERROR_ACCESS_DENIED);
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return FailHandle(ERROR_TOO_MANY_OPEN_FILES);
        if (!ConnectTo(fd, path))
        {
            close(fd);
            return FailHandle(ERROR_FILE_NOT_FOUND);
        }
        SetLastError(ERROR_SUCCESS);
        // The object takes over the descriptor, and its initial reference belongs to the returned
        // handle.
        return (new CMailslotClient(fd))->ToHandle();
    }

    // CreateFile hands "\\.\mailslot\..." names to the writer's opener from the start.
    struct CRegisterMailslots
    {
        // Runs during static initialisation, through the global instance below.
        CRegisterMailslots()
        {
            RegisterDeviceFileKind(u"mailslot", OpenMailslotForWriting);
        }
    } g_registerMailslots;
}

HANDLE CreateMailslot(LPCWSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout, LPSECURITY_ATTRIBUTES)
{
    const std::string path = SocketPathOf(lpName);
    if (path.empty())
        return FailHandle(ERROR_INVALID_NAME);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailHandle(ERROR_TOO_MANY_OPEN_FILES);
    sockaddr_un address = AddressOf(path);
    // Binds at most twice: a first failure with EADDRINUSE leads to the probe and, if no reader
    // answers, to removal of the file; a second failure of any kind ends the attempt.
    for (int attempt = 0;; ++attempt)
    {
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            break;
        if (errno != EADDRINUSE || attempt > 0)
        {
            close(fd);
            return FailHandle(ERROR_ACCESS_DENIED);
        }
        // The name is taken while a reader is bound to it; a file left by a reader that ended
        // refuses connections and is replaced.
        const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool alive = probe >= 0 && ConnectTo(probe, path);
        if (probe >= 0)
            close(probe);
        if (alive)
        {
            close(fd);
            return FailHandle(ERROR_ALREADY_EXISTS);
        }
        unlink(path.c_str());
    }
    // bind gives the socket file a mode that depends on the umask; this narrows it to the owner.
    chmod(path.c_str(), 0600);
    SetLastError(ERROR_SUCCESS);
    return (new CMailslotServer(fd, path, nMaxMessageSize, lReadTimeout))->ToHandle();
}

BOOL GetMailslotInfo(HANDLE hMailslot, LPDWORD lpMaxMessageSize, LPDWORD lpNextSize, LPDWORD lpMessageCount,
                     LPDWORD lpReadTimeout)
{
    // The reference keeps the object alive if another thread closes the handle meanwhile. The type
    // check leaves it null for other kinds of handle, a mailslot's writing handle among them.
    CKernelRef<CMailslotServer> mailslot(hMailslot);
    if (!mailslot)
        return Fail(ERROR_INVALID_HANDLE);
    mailslot->Info(lpMaxMessageSize, lpNextSize, lpMessageCount, lpReadTimeout);
    return TRUE;
}

BOOL SetMailslotInfo(HANDLE hMailslot, DWORD lReadTimeout)
{
    CKernelRef<CMailslotServer> mailslot(hMailslot);
    if (!mailslot)
        return Fail(ERROR_INVALID_HANDLE);
    mailslot->SetTimeout(lReadTimeout);
    return TRUE;
}
