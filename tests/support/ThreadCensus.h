#pragma once

// Counts the threads and child processes a test process starts (every pthread_create and fork
// of the process, whoever calls it: the program's libraries, the standard library, the
// system's; and every posix_spawn or posix_spawnp of a program of ours, built beside the test
// program), so that a run can tell which tests never run a second thread: those have nothing
// for ThreadSanitizer to find. A child process counts because its own threads (a program of
// ours the test starts, a forked body) are not seen from here; a system tool (sox) does not.
// - MORVANE_THREAD_CENSUS=<file>: each test that ends appends "<suite>.<name> <threads>
//   <processes>" to the file (one line, written at once, so that parallel test processes can
//   share the file). A test's counts are what started since the test before it in the process
//   ended (static initialisers and SetUpTestSuite count for the first test after them), plus one
//   thread when another thread still ran as the test began (one its suite's set-up left
//   running): a test of a group (cmake/MorvaneTestGroups.cmake) is noted as it would be alone,
//   not for what the tests before it started. scripts/test writes the file in the
//   AddressSanitizer run; scripts/tsan runs only the tests it lists with a thread or a process
//   (and those it does not list).
// - In a program made with morvane_test's SINGLE_THREAD (SingleThreadMark.cpp), which the
//   ThreadSanitizer run leaves out, a test that starts a thread fails its process, so that the
//   mark cannot go stale.
// Threads: [any]; the counts are atomic.

namespace ThreadCensus
{
    // [main] Installs the listener; call before RUN_ALL_TESTS.
    void Install();
    // [main] The process's status after RUN_ALL_TESTS: 1 when a test of a single-threaded
    // program started a thread (said on stderr), else the status given.
    int Check(int nStatus);
}
