#pragma once

// Counts the threads a test process starts (every pthread_create of the process, whoever calls
// it: the program's libraries, the standard library, the system's), so that a run can tell
// which test programs never run a second thread: those have nothing for ThreadSanitizer to find.
// - MORVANE_THREAD_CENSUS=<file>: each test that ends appends "<suite>.<name> <threads>" to the
//   file (one line, written at once, so that parallel test processes can share the file).
// - In a program made with morvane_test's SINGLE_THREAD (SingleThreadMark.cpp), which the
//   ThreadSanitizer run leaves out, a test that starts a thread fails its process, so that the
//   mark cannot go stale.
// Threads: [any]; the count is atomic.

namespace ThreadCensus
{
    // [main] Installs the listener; call before RUN_ALL_TESTS.
    void Install();
    // [main] The process's status after RUN_ALL_TESTS: 1 when a test of a single-threaded
    // program started a thread (said on stderr), else the status given.
    int Check(int nStatus);
}
