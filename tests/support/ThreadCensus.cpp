#include "ThreadCensus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

// Defined only in the programs made with morvane_test's SINGLE_THREAD.
extern "C" __attribute__((weak)) const bool g_bMorvaneSingleThreadProgram;

namespace
{
    std::atomic<int> g_nThreads{0};
    std::string g_strFirstThreaded;  // main thread only

    using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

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
            const std::string line = name + " " + std::to_string(nThreads) + "\n";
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
