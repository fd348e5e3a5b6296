/*
 * Bounds two kinds of wait: a handle is polled through Until, while a call runs on a helper thread
 * that signals a condition variable.
 */
#include "Waits.h"

#include "Synch.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace Waits
{
    bool Signalled(HANDLE handle, DWORD dwRealMs)
    {
        // The zero timeout only polls, leaving the limit to Until; the poll that succeeds also
        // consumes an auto-reset event.
        return Until([handle] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, dwRealMs);
    }

    bool FinishesWithin(std::function<void()> f, DWORD dwRealMs, const char* what)
    {
        struct CDone
        {
            std::mutex lock;
            std::condition_variable changed;
            bool done = false;
        };
        auto state = std::make_shared<CDone>();
        std::thread runner([state, f = std::move(f)] {
            f();
            std::lock_guard<std::mutex> guard(state->lock);
            state->done = true;
            state->changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(state->lock);
        // The predicate also covers f finishing before this wait starts.
        if (state->changed.wait_for(guard, std::chrono::milliseconds(dwRealMs), [&] { return state->done; }))
        {
            guard.unlock();
            runner.join();
            return true;
        }
        ADD_FAILURE() << what << " did not finish within " << dwRealMs << " ms (deadlock?)";
        std::fprintf(stderr, "FinishesWithin: %s did not finish within %u ms (deadlock?); ending the test process\n", what,
                     static_cast<unsigned>(dwRealMs));
        // _Exit flushes no streams, hence this flush; it also skips destructors, as destroying the
        // still joinable runner would call std::terminate.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}
