#pragma once

// Runs a program of the build (regsvr, a child test process) with arguments and the test's
// environment, and waits for it. Its exit code; -1 when it could not start or did not exit.

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace testsupport
{
inline int RunProgram(const char* pszPath, std::vector<std::string> args)
{
    args.insert(args.begin(), pszPath);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace testsupport
