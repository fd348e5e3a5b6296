#include "FullDisk.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace FullDisk
{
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
