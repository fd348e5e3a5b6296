#pragma once

// The panel host program (PanelHost.cpp) run beside a test as a second process: started with
// the test's environment (so it shares the test's runtime folder and named objects), driven by
// lines, each answer read with a time-out guard; ended by its process id.

#include <string>
#include <sys/types.h>
#include <vector>

class CPanelHostProcess
{
public:
    // A failure guard only: a host that answers at all answers long before it.
    static constexpr int kGuardMs = 120000;

    ~CPanelHostProcess();

    // [main] may block. Starts the host (extra arguments after the program) and waits for its
    // "ready": false when it does not come within the guard.
    bool Start(const std::vector<std::string>& args = {});
    // [any] may block up to the guard. Sends a line and answers the host's next line ("" when
    // none came within timeoutMs).
    std::string Ask(const std::string& line, int timeoutMs = kGuardMs);
    // [any] may block. Lines until one equals last (included); empty when the guard ran out.
    std::vector<std::string> AskUntil(const std::string& line, const std::string& last, int timeoutMs = kGuardMs);
    // [any] may block. Ends the host (quit, then SIGKILL when it lingers) and waits for it.
    void Stop();
    pid_t Pid() const
    {
        return m_pid;
    }

private:
    std::string ReadLine(int timeoutMs);

    pid_t m_pid = -1;
    int m_toHost = -1;
    int m_fromHost = -1;
    std::string m_pending;
};
