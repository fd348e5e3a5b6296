#pragma once

// What a test process says when something calls std::terminate: a joinable std::thread
// destroyed, a rethrow with no exception, an exception leaving a thread or a noexcept function.
// The default handler says only "terminate called without an active exception", and the process
// aborts with no hint of where. This one says which thread (its id and name), during which test,
// with which exception if one is active, and prints the calling thread's stack (symbolized by
// the sanitizer runtime where it symbolizes), then aborts as before.
// Threads: [main] Install, before any test runs; the handler runs on the terminating thread.

namespace TerminateReport
{
    void Install();
}
