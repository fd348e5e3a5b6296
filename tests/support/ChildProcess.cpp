/*
 * Starts children in two ways and collects them in one. RunTest and Run launch a program through
 * Spawn, while Fork and Start run a function in a copy of this process; Wait turns the ending of
 * either kind into an exit code.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    int Spawn(const std::vector<std::string>& args, char** envp, bool quiet)
    {
        // The argument array needs writable strings; the copies must outlive the spawn call.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        return ChildProcess::Wait(pid);
    }
}

namespace ChildProcess
{
    int RunTest(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment)
    {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text(*entry);
            bool replaced = false;
            // The "=" is part of the match, so setting PATH leaves PATH_X alone.
            for (const auto& [name, value] : environment)
                replaced = replaced || text.rfind(name + "=", 0) == 0;
            if (!replaced)
                entries.push_back(text);
        }
        for (const auto& [name, value] : environment)
            entries.push_back(name + "=" + value);
        // Pointers are taken only once entries is complete, since growing it could move the
        // strings.
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        return Spawn({"/proc/self/exe", "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"}, envp.data(), true);
    }

    int Run(const std::vector<std::string>& args)
    {
        return Spawn(args, environ, false);
    }

    int Fork(const std::function<int()>& body)
    {
        return Wait(Start(body));
    }

    int Start(const std::function<int()>& body)
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body());
        return pid;
    }

    int Wait(int pid)
    {
        // A failed fork's -1 must not reach waitpid, which would take it as any child.
        if (pid <= 0)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
}
