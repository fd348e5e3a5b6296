/*
 * Runs the host program as a child with pipes for its standard input and output, and talks to it
 * in lines. Answers carry nothing that ties them to a command, so a caller reads one command's
 * answer to its end before sending the next. Bytes that arrive beyond a line end wait in m_pending
 * for the next read.
 */
#include "PanelHostProcess.h"

#include "BuildTreePath.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CPanelHostProcess::~CPanelHostProcess()
{
    Stop();
}

bool CPanelHostProcess::Start(const std::vector<std::string>& args)
{
    signal(SIGPIPE, SIG_IGN);  // a host that ended fails the write, not the test
    int toHost[2];
    int fromHost[2];
    // Close-on-exec keeps the parent's pipe ends out of the host; the copies made on 0 and 1 below
    // do not inherit the flag.
    if (pipe2(toHost, O_CLOEXEC) != 0 || pipe2(fromHost, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
    std::vector<std::string> all = {MORVANE_PANEL_HOST_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must stay unchanged until the spawn.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the parent kept the host's write end, the host's exit would not show as end of file and
    // reads would last until their time-out.
    close(toHost[0]);
    close(fromHost[1]);
    m_toHost = toHost[1];
    m_fromHost = fromHost[0];
    if (spawned != 0)
    {
        m_pid = -1;
        return false;
    }
    // On false here the host may still be running; m_pid is set, so Stop ends it.
    return ReadLine(kGuardMs) == "ready";
}

std::string CPanelHostProcess::ReadLine(int timeoutMs)
{
    // The deadline is fixed on entry, so partial lines do not extend it. If one read brings
    // "ok\nend\n", this call returns "ok" and the next finds "end" without polling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd reader{m_fromHost, POLLIN, 0};
        if (left <= 0 || poll(&reader, 1, static_cast<int>(left)) <= 0)
            return std::string();
        char buffer[4096];
        const ssize_t got = read(m_fromHost, buffer, sizeof(buffer));
        if (got <= 0)
            return std::string();
        m_pending.append(buffer, static_cast<size_t>(got));
    }
}

std::string CPanelHostProcess::Ask(const std::string& line, int timeoutMs)
{
    const std::string text = line + "\n";
    if (write(m_toHost, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::string();
    return ReadLine(timeoutMs);
}

std::vector<std::string> CPanelHostProcess::AskUntil(const std::string& line, const std::string& last, int timeoutMs)
{
    std::vector<std::string> lines;
    std::string answer = Ask(line, timeoutMs);
    // The time-out starts anew for each line; a failure drops the lines gathered so far.
    while (!answer.empty())
    {
        lines.push_back(answer);
        if (answer == last)
            return lines;
        answer = ReadLine(timeoutMs);
    }
    return {};
}

void CPanelHostProcess::Stop()
{
    if (m_pid > 0)
    {
        const std::string quit = "quit\n";
        [[maybe_unused]] ssize_t written = write(m_toHost, quit.data(), quit.size());
        // End of file also ends the host's input loop, should the quit not have arrived.
        close(m_toHost);
        // A host that does not leave at once is ended.
        int status = 0;
        // At most 100 waits of 20 ms, about two seconds.
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        {
            pollfd reader{m_fromHost, POLLIN, 0};
            poll(&reader, 1, 20);  // its output closing tells that it left
        }
        // A host already collected by the loop gives -1 here, not 0, so its old process id is
        // never signalled.
        if (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        close(m_fromHost);
        m_pid = -1;
    }
}
