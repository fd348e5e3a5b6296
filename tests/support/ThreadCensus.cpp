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

// A sanitizer runtime linked into the program (clang's) defines its interceptors in the program
// too, where the definitions below take the functions' names from them: each is called by its
// own name, or the sanitizer would not know the threads and processes (the leak check would not
// scan a thread's stack). A shared runtime (g++'s) is the next definition in the search order.
extern "C" __attribute__((weak)) int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern "C" __attribute__((weak)) pid_t __interceptor_fork();
extern "C" __attribute__((weak)) int __interceptor_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*,
                                                               const posix_spawnattr_t*, char* const[], char* const[]);
extern "C" __attribute__((weak)) int __interceptor_posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                                                                const posix_spawnattr_t*, char* const[], char* const[]);

namespace
{
    std::atomic<int> g_nThreads{0};
    std::atomic<int> g_nRunning{0};  // threads started through pthread_create that have not ended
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

    // The definition a replacement below passes its call on to: the sanitizer's interceptor, else
    // the next one in the search order.
    template <typename F>
    F NextDefinition(F pfnInterceptor, const char* pszName)
    {
        return pfnInterceptor ? pfnInterceptor : reinterpret_cast<F>(dlsym(RTLD_NEXT, pszName));
    }

    using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    using Fork = pid_t (*)();
    using PosixSpawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                               char* const*, char* const*);

    // A started thread's own start, counted while it runs (a sanitizer's own threads are not).
    struct SThreadStart
    {
        void* (*pfnStart)(void*);
        void* pArg;
    };

    void* RunCounted(void* pStart)
    {
        const SThreadStart start = *static_cast<SThreadStart*>(pStart);
        delete static_cast<SThreadStart*>(pStart);
        // Also when the thread ends by pthread_exit or is cancelled: both unwind its stack.
        struct SEnd
        {
            ~SEnd() { g_nRunning.fetch_sub(1); }
        } end;
        return start.pfnStart(start.pArg);
    }

    // A test's counts are what started since the test before it ended (its own body, and the
    // suite's set-up when it is the suite's first), plus one thread when a thread started before
    // still ran as it began: a test that shares a process with others (a group) is noted as it
    // would be alone, where the threads its suite's set-up left running count for it too.
    class CCensusListener : public testing::EmptyTestEventListener
    {
        void OnTestStart(const testing::TestInfo&) override
        {
            m_bOthersRan = g_nRunning.load() > 0;
        }

        void OnTestEnd(const testing::TestInfo& info) override
        {
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            const int nThreadsSoFar = g_nThreads.load();
            const int nProcessesSoFar = g_nProcesses.load();
            const int nThreads = nThreadsSoFar - m_nThreadsBefore + (m_bOthersRan ? 1 : 0);
            const int nProcesses = nProcessesSoFar - m_nProcessesBefore;
            m_nThreadsBefore = nThreadsSoFar;
            m_nProcessesBefore = nProcessesSoFar;
            if (nThreads > 0 && g_strFirstThreaded.empty())
                g_strFirstThreaded = name;
            const char* pszFile = std::getenv("MORVANE_THREAD_CENSUS");
            if (!pszFile || !*pszFile)
                return;
            const std::string line = name + " " + std::to_string(nThreads) + " " + std::to_string(nProcesses) + "\n";
            const int fd = open(pszFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0)
                return;
            (void)!write(fd, line.data(), line.size());
            close(fd);
        }

        int m_nThreadsBefore = 0;
        int m_nProcessesBefore = 0;
        bool m_bOthersRan = false;
    };
}

// Every thread of the process starts here: the executable's definition comes before the C
// library's (and the sanitizer's, which is then the next definition in the search order).
extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*pfnStart)(void*), void* pArg)
{
    static const PthreadCreate pfnNext = NextDefinition<PthreadCreate>(__interceptor_pthread_create, "pthread_create");
    g_nThreads.fetch_add(1);
    g_nRunning.fetch_add(1);
    auto* pStart = new SThreadStart{pfnStart, pArg};
    const int nResult = pfnNext(pThread, pAttr, RunCounted, pStart);
    if (nResult != 0)
    {
        g_nRunning.fetch_sub(1);
        delete pStart;
    }
    return nResult;
}

// Every forked child too (a forked body runs our code; a fork that executes a program is counted
// whatever the program), and every program of ours spawned (posix_spawn does not go through fork).
extern "C" pid_t fork()
{
    static const Fork pfnNext = NextDefinition<Fork>(__interceptor_fork, "fork");
    g_nProcesses.fetch_add(1);
    return pfnNext();
}

extern "C" int posix_spawn(pid_t* pPid, const char* pszPath, const posix_spawn_file_actions_t* pActions,
                           const posix_spawnattr_t* pAttr, char* const argv[], char* const envp[])
{
    static const PosixSpawn pfnNext = NextDefinition<PosixSpawn>(__interceptor_posix_spawn, "posix_spawn");
    if (IsOurProgram(pszPath))
        g_nProcesses.fetch_add(1);
    return pfnNext(pPid, pszPath, pActions, pAttr, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pPid, const char* pszFile, const posix_spawn_file_actions_t* pActions,
                            const posix_spawnattr_t* pAttr, char* const argv[], char* const envp[])
{
    static const PosixSpawn pfnNext = NextDefinition<PosixSpawn>(__interceptor_posix_spawnp, "posix_spawnp");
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
