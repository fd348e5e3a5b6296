// Marks a test program made with morvane_test's SINGLE_THREAD: tests/support/ThreadCensus.cpp
// fails a test of it that starts a thread.
extern "C" const bool g_bMorvaneSingleThreadProgram = true;
