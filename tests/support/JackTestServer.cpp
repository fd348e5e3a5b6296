#include "JackTestServer.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/inotify.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <jack/jack.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
    // JACK keeps the running servers in a registry in shared memory with room for eight, and
    // frees the entry of a server that died without ending only when a server of the same name
    // starts. Entries left by servers of other names (another program's, or test servers named
    // otherwise before) would fill it for good ("Too many servers already active"): before a
    // server starts, the entries of servers whose process is gone are cleared, under the
    // registry's lock (JACK's System V semaphore). The layout is that of the packaged JACK (1.9):
    // a 24-byte header, then eight entries of 264 bytes, each a pid and a name; a registry that
    // does not look so is left alone.
    void ReclaimDeadServerEntries()
    {
        const size_t kHeader = 24;
        const size_t kEntry = 264;
        const int kServers = 8;
        const int fd = open("/dev/shm/jack-shm-registry", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info{};
        if (fstat(fd, &info) != 0 || static_cast<size_t>(info.st_size) < kHeader + kServers * kEntry)
        {
            close(fd);
            return;
        }
        void* pMap = mmap(nullptr, kHeader + kServers * kEntry, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (pMap == MAP_FAILED)
            return;
        unsigned char* pBytes = static_cast<unsigned char*>(pMap);
        const int sem = semget(0x282929, 1, 0);
        sembuf lock{0, -1, SEM_UNDO};
        const bool bLocked = sem >= 0 && semop(sem, &lock, 1) == 0;
        if (bLocked && std::memcmp(pBytes, "KCAJ", 4) == 0)
        {
            for (int i = 0; i < kServers; ++i)
            {
                unsigned char* pServer = pBytes + kHeader + i * kEntry;
                int32_t pid = 0;
                std::memcpy(&pid, pServer, sizeof(pid));
                if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH && std::memcmp(pServer + 4, "jack-", 5) == 0)
                    std::memset(pServer, 0, kEntry);
            }
        }
        if (bLocked)
        {
            sembuf unlock{0, 1, SEM_UNDO};
            semop(sem, &unlock, 1);
        }
        munmap(pMap, kHeader + kServers * kEntry);
    }

    // A guard, not a timing: a loaded machine (a parallel build beside the tests) can take
    // several seconds to start jackd.
    constexpr int kReadyGuardSeconds = 120;

    // Waits until the server takes a client: its log (verbose) tells when it has started, and
    // every line it writes wakes this wait; a client then confirms. A server may log its start
    // before it takes clients and then write nothing more, so once the start is logged a
    // refused client is tried again every 100 ms. At most the guard.
    bool WaitUntilReady(const std::string& name, pid_t pid, const std::string& logPath)
    {
        // The attempts before the server is up fail, noisily: JACK's words are not needed.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || inotify_add_watch(watch, logPath.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0)
        {
            if (watch >= 0)
                close(watch);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadyGuardSeconds);
        bool ready = false;
        for (;;)
        {
            std::ifstream log(logPath);
            const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            const bool bStarted = text.find("JackServer::Start") != std::string::npos;
            if (bStarted)
            {
                jack_status_t status{};
                jack_client_t* client = jack_client_open("morvane-ready", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                         &status, name.c_str());
                if (client)
                {
                    jack_client_close(client);
                    ready = true;
                    break;
                }
            }
            int exitStatus = 0;
            if (waitpid(pid, &exitStatus, WNOHANG) == pid)
                break;  // the server ended: it will not answer
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;  // the guard ran out
            // A server that ends at once (its name still held by one a killed test process
            // left) writes its last line before it ends: its end is looked for every 250 ms.
            pollfd events{watch, POLLIN, 0};
            const int woken = poll(&events, 1, static_cast<int>(std::min<long long>(left, bStarted ? 100 : 250)));
            if (woken < 0 && errno != EINTR)
                break;
            char buffer[4096];
            while (read(watch, buffer, sizeof(buffer)) > 0)
            {
            }
        }
        close(watch);
        return ready;
    }

    // JACK servers of one user that run at the same time make each other's clients fail now
    // and then (they share one registry in /dev/shm): the servers of tests run one process at a
    // time, on this machine-wide lock, which a process holds while any of its servers runs.
    class CServerLock
    {
    public:
        static CServerLock& Instance()
        {
            static CServerLock lock;
            return lock;
        }
        void Acquire()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_count++ > 0)
                return;
            const std::string path = "/tmp/morvane-jack-" + std::to_string(getuid()) + ".lock";
            m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd >= 0)
            {
                while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR)
                {
                }
            }
        }
        void Release()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_count == 0 || --m_count > 0)
                return;
            if (m_fd >= 0)
                close(m_fd);  // lets the lock go
            m_fd = -1;
        }

    private:
        std::mutex m_lock;
        int m_count = 0;  // guarded by m_lock
        int m_fd = -1;    // guarded by m_lock
    };

    struct SSharedServers
    {
        std::map<std::tuple<unsigned, unsigned, unsigned, unsigned>, std::unique_ptr<CJackTestServer>> servers;
    };

    SSharedServers& Servers()
    {
        static SSharedServers servers;  // destroyed at exit: the servers end with the process
        return servers;
    }
}

CJackTestServer::~CJackTestServer()
{
    Kill();
    if (m_bLocked)
        CServerLock::Instance().Release();
}

std::unique_ptr<CJackTestServer> CJackTestServer::Start(const JackServerSpec& spec)
{
    static int serial = 0;
    CServerLock::Instance().Acquire();
    ReclaimDeadServerEntries();
    std::unique_ptr<CJackTestServer> server(new CJackTestServer);
    server->m_bLocked = true;
    // The same names in every test process: JACK's registry holds eight servers, and frees the
    // entry of one that died without ending (a test process killed mid-run) only when a server
    // of the same name starts. Names of their own per process would fill the registry for good.
    server->m_name = "morvane-test-" + std::to_string(++serial);
    std::vector<std::string> args = {"jackd", "--no-realtime", "--verbose", "-n", server->m_name, "-d", "dummy",
                                     "-r", std::to_string(spec.rate), "-p", std::to_string(spec.period),
                                     "-P", std::to_string(spec.playback), "-C", std::to_string(spec.capture)};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The server's log: it tells when the server has started.
    server->m_logPath = "/tmp/" + server->m_name + ".log";
    const int log = open(server->m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const pid_t parent = getpid();
    const pid_t pid = log >= 0 ? fork() : -1;
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        execvp("jackd", argv.data());
        _exit(127);
    }
    if (log >= 0)
        close(log);
    if (pid < 0)
    {
        std::fprintf(stderr, "cannot start jackd\n");
        return nullptr;
    }
    server->m_pid = pid;
    if (!WaitUntilReady(server->m_name, pid, server->m_logPath))
    {
        std::fprintf(stderr, "jackd (%s) ended or did not take a client within %d s (its log: %s)\n", server->m_name.c_str(),
                     kReadyGuardSeconds, server->m_logPath.c_str());
        return nullptr;
    }
    return server;
}

CJackTestServer* CJackTestServer::Shared(const JackServerSpec& spec)
{
    auto key = std::make_tuple(spec.rate, spec.period, spec.playback, spec.capture);
    auto& servers = Servers().servers;
    auto it = servers.find(key);
    if (it != servers.end())
        return it->second.get();
    std::unique_ptr<CJackTestServer> server = Start(spec);
    CJackTestServer* raw = server.get();
    if (server)
        servers.emplace(key, std::move(server));
    return raw;
}

void CJackTestServer::MakeDefault() const
{
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

void CJackTestServer::Kill()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        // What the server and its clients leave in /dev/shm under its name.
        if (DIR* dir = opendir("/dev/shm"))
        {
            const std::string socket = "jack_" + m_name + "_";
            const std::string semaphore = "_" + m_name + "_";
            while (dirent* entry = readdir(dir))
            {
                const std::string file = entry->d_name;
                if (file.rfind(socket, 0) == 0 || (file.rfind("jack_sem.", 0) == 0 && file.find(semaphore) != std::string::npos))
                    unlink(("/dev/shm/" + file).c_str());
            }
            closedir(dir);
        }
    }
    if (!m_logPath.empty())
        unlink(m_logPath.c_str());
    m_logPath.clear();
}
