#include "TerminateReport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>
#include <thread>

// A test process that meets std::terminate says on which thread, during which test and with
// which exception, before it aborts (the hint a CI log needs to find the fault).
namespace
{
    // Runs body on a thread named "reopener" and waits for it.
    template <typename Body>
    void OnANamedThread(Body body)
    {
        std::thread thread([body] {
            pthread_setname_np(pthread_self(), "reopener");
            body();
        });
        thread.join();
    }
}

TEST(TerminateReportDeathTest, SaysTheThreadTheTestAndTheException)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A std::thread destroyed while it still could be joined.
    EXPECT_DEATH(OnANamedThread([] { std::thread forgotten([] {}); }),
                 "std::terminate on thread [0-9]+ \\(\"reopener\"\\) during "
                 "TerminateReportDeathTest\\.SaysTheThreadTheTestAndTheException, with no active exception; the "
                 "thread's stack:");
    // An exception that leaves the thread's function.
    EXPECT_DEATH(OnANamedThread([] { throw std::runtime_error("the device went away"); }),
                 "std::terminate on thread [0-9]+ \\(\"reopener\"\\) during "
                 "TerminateReportDeathTest\\.SaysTheThreadTheTestAndTheException, with an active exception: the "
                 "device went away; the thread's stack:");
}
