#pragma once

// Child processes for the tests that need a second process (named objects, the registry
// store, single-instance checks, command-line tools).

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ChildProcess
{
    // Runs the test `testName` of this test program (a disabled one, "Suite.DISABLED_Name",
    // which then runs only when asked for) in a child process, with `environment` set on top
    // of this process's own environment. The child's standard output is dropped. Answers its
    // exit code, or -1 when it could not start or ended by a signal.
    int RunTest(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment = {});

    // Runs a program (args[0] is its path) with this process's environment and waits for it.
    // Answers its exit code, or -1 when it could not start or ended by a signal.
    int Run(const std::vector<std::string>& args);

    // Forks: body runs in the child, whose exit code is what body returns (the child ends
    // with _exit, running no exit handlers). Only for bodies that need no other thread of
    // this process. Answers the exit code, or -1.
    int Fork(const std::function<int()>& body);

    // Forks like Fork but does not wait: answers the child's process id (or -1). Wait answers
    // its exit code, or -1.
    int Start(const std::function<int()>& body);
    int Wait(int pid);
}
