#include "FullDisk.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
    // Runs body on this thread in a mount namespace of its own, once mountIt has made there what
    // the body must meet; false when the namespace or the mount could not be made. The thread
    // then goes back to its namespace; where a thread the body started and keeps (an engine's
    // or a worker pool's) shares its file-system context, the kernel refuses the way back, and
    // the folder is unmounted instead: the namespace is then the one left, but for nothing.
    bool InThreadMountNamespace(const std::function<bool()>& mountIt, const std::string& folder,
                                const std::function<void()>& body)
    {
        const int home = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0 || cwd < 0)
        {
            if (home >= 0)
                close(home);
            if (cwd >= 0)
                close(cwd);
            return false;
        }
        // CLONE_NEWNS gives this thread a file-system context of its own too: the other threads
        // keep theirs, and their namespace.
        bool ran = false;
        if (unshare(CLONE_NEWNS) == 0)
        {
            // Nothing mounted here may reach the namespace left.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mountIt())
            {
                body();
                ran = true;
            }
            // Back, and in the working folder the thread had (setns moves it to the root).
            bool left = setns(home, CLONE_NEWNS) == 0;
            if (!left && errno == EINVAL)
                left = umount2(folder.c_str(), MNT_DETACH) == 0;
            const bool back = left && fchdir(cwd) == 0;
            if (!back)
            {
                // The thread would go on in a namespace no test expects: the process's threads
                // are named for the reader.
                std::fprintf(stderr, "the thread cannot leave its mount namespace (%s); the process's threads:",
                             std::strerror(errno));
                for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
                {
                    std::ifstream comm(task.path() / "comm");
                    std::string name;
                    std::getline(comm, name);
                    std::fprintf(stderr, " %s", name.c_str());
                }
                std::fprintf(stderr, "\n");
                std::abort();
            }
        }
        close(home);
        close(cwd);
        return ran;
    }
}

namespace FullDisk
{
    bool WithReadOnlyFolder(const std::string& folder, const std::function<void()>& body)
    {
        return InThreadMountNamespace(
            [&] {
                return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                       mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            },
            folder, body);
    }

    bool WithSmallDiskAt(const std::string& folder, size_t bytes, const std::function<void()>& body)
    {
        return InThreadMountNamespace(
            [&] {
                const std::string options = "size=" + std::to_string(bytes);
                return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
            },
            folder, body);
    }

    int RunOnSmallDisk(size_t bytes, const std::function<int(const std::string& folder)>& body)
    {
        static std::atomic<int> counter{0};
        const std::string folder =
            TestEnvironment::ScratchDir() + "/small-disk-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        std::filesystem::create_directories(folder);
        const int code = ChildProcess::Fork([&]() -> int {
            if (unshare(CLONE_NEWNS) != 0)
                return kMountRefused;
            // Nothing mounted here may reach the parent's namespace.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return kMountRefused;
            const std::string options = "size=" + std::to_string(bytes);
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
                return kMountRefused;
            return body(folder);
        });
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return code;
    }

    void WithFileSizeLimit(size_t bytes, const std::function<void()>& body)
    {
        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limited);
        body();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
}
