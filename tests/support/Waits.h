#pragma once

// Waiting in tests for what another thread does, on the system's clock (never on the
// platform clock, so they work while a ManualClock is installed), each bounded: a wait that
// runs out adds a test failure instead of hanging the test.

#include "WinTypes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace Waits
{
    // A failure guard only: nothing waits this long when all goes well. Generous, so that it
    // holds on a slow machine shared by other tests and under the sanitizers' slowdown.
    constexpr DWORD kDefaultMs = 120000;

    // True once pred() answers true (checked at once, then about every 100 us); false with a
    // test failure when dwRealMs pass first.
    template <typename TPred>
    bool Until(TPred pred, DWORD dwRealMs = kDefaultMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwRealMs);
        while (!pred())
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                ADD_FAILURE() << "the condition did not come true within " << dwRealMs << " ms";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // Takes a waitable handle (as WaitForSingleObject does) once it is signalled; false with a
    // test failure when dwRealMs pass first.
    bool Signalled(HANDLE handle, DWORD dwRealMs = kDefaultMs);

    // Runs f on a thread of its own and answers true when it returns within dwRealMs. When it
    // does not (a deadlock), the test cannot go on safely (f still runs on objects the test
    // owns): the failure is reported and the test process ends with exit code 1.
    bool FinishesWithin(std::function<void()> f, DWORD dwRealMs, const char* what = "the call");
}
