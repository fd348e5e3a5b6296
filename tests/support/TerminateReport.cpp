#include "TerminateReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

// The sanitizer runtimes' stack printer; absent from a build without a sanitizer.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace
{
    // The exception being handled, if any, in a few words.
    void DescribeException()
    {
        const std::exception_ptr current = std::current_exception();
        if (!current)
        {
            std::fputs("with no active exception", stderr);
            return;
        }
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "with an active exception: %s", e.what());
        }
        catch (...)
        {
            std::fputs("with an active exception of an unknown type", stderr);
        }
    }

    [[noreturn]] void OnTerminate()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        // The runner's record of the current test; read without its lock, as the process ends.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "std::terminate on thread %ld (\"%s\") during %s%s%s, ", static_cast<long>(gettid()), name,
                     test ? test->test_suite_name() : "no test", test ? "." : "", test ? test->name() : "");
        DescribeException();
        std::fputs("; the thread's stack:\n", stderr);
        std::fflush(stderr);
        if (__sanitizer_print_stack_trace)
        {
            __sanitizer_print_stack_trace();
        }
        else
        {
            void* frames[64];
            backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
        }
        std::fflush(stderr);
        std::abort();
    }
}

namespace TerminateReport
{
    void Install()
    {
        std::set_terminate(&OnTerminate);
    }
}
