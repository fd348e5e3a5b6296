#include "ThreadCensus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <libgen.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

// Defined only in the programs made with morvane_test's SINGLE_THREAD.
extern "C" __attribute__((weak)) const bool g_bMorvaneSingleThreadProgram;

namespace
{
    std::atomic<int> g_nThreads{0};
    std::atomic<int> g_nProcesses{0};
    std::string g_strFirstThreaded;  // main thread only

    // Whether the program a spawn starts is one of ours: the test program itself, or a program
    // built beside it (regsvr, the test hosts). A system tool (sox, xdg-open) has no thread of
    // ours.
    bool IsOurProgram(const char* pszPath)
    {
        if (!pszPath || !std::strchr(pszPath, '/'))
            return false;
        char szSelf[PATH_MAX];
        char szProgram[PATH_MAX];
        if (!realpath("/proc/self/exe", szSelf) || !realpath(pszPath, szProgram))
            return false;
        return std::strcmp(dirname(szSelf), dirname(szProgram)) == 0;
    }

    using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    using Fork = pid_t (*)();
    using PosixSpawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                               char* const*, char* const*);

    class CCensusListener : public testing::EmptyTestEventListener
    {
        void OnTestEnd(const testing::TestInfo& info) override
        {
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            const int nThreads = g_nThreads.load();
            if (nThreads > 0 && g_strFirstThreaded.empty())
                g_strFirstThreaded = name;
            const char* pszFile = std::getenv("MORVANE_THREAD_CENSUS");
            if (!pszFile || !*pszFile)
                return;
            const std::string line =
                name + " " + std::to_string(nThreads) + " " + std::to_string(g_nProcesses.load()) + "\n";
            const int fd = open(pszFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0)
                return;
            (void)!write(fd, line.data(), line.size());
            close(fd);
        }
    };
}

// Every thread of the process starts here: the executable's definition comes before the C
// library's (and the sanitizer's, which is then the next definition in the search order).
extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*pfnStart)(void*), void* pArg)
{
    static const PthreadCreate pfnNext = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    g_nThreads.fetch_add(1);
    return pfnNext(pThread, pAttr, pfnStart, pArg);
}

// Every forked child too (a forked body runs our code; a fork that executes a program is counted
// whatever the program), and every program of ours spawned (posix_spawn does not go through fork).
extern "C" pid_t fork()
{
    static const Fork pfnNext = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
    g_nProcesses.fetch_add(1);
    return pfnNext();
}

extern "C" int posix_spawn(pid_t* pPid, const char* pszPath, const posix_spawn_file_actions_t* pActions,
                           const posix_spawnattr_t* pAttr, char* const argv[], char* const envp[])
{
    static const PosixSpawn pfnNext = reinterpret_cast<PosixSpawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    if (IsOurProgram(pszPath))
        g_nProcesses.fetch_add(1);
    return pfnNext(pPid, pszPath, pActions, pAttr, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pPid, const char* pszFile, const posix_spawn_file_actions_t* pActions,
                            const posix_spawnattr_t* pAttr, char* const argv[], char* const envp[])
{
    static const PosixSpawn pfnNext = reinterpret_cast<PosixSpawn>(dlsym(RTLD_NEXT, "posix_spawnp"));
    if (IsOurProgram(pszFile))
        g_nProcesses.fetch_add(1);
    return pfnNext(pPid, pszFile, pActions, pAttr, argv, envp);
}

namespace ThreadCensus
{
    void Install()
    {
        testing::UnitTest::GetInstance()->listeners().Append(new CCensusListener);
    }

    int Check(int nStatus)
    {
        if (&g_bMorvaneSingleThreadProgram == nullptr || g_strFirstThreaded.empty())
            return nStatus;
        std::fprintf(stderr,
                     "%s started a thread, but its program is made with SINGLE_THREAD (which leaves it out of the "
                     "ThreadSanitizer run): take the mark off its morvane_test\n",
                     g_strFirstThreaded.c_str());
        return 1;
    }
}
