#pragma once

// A JACK server for tests and benchmarks: "jackd -d dummy" (no sound card, no real-time
// scheduling) under a private name, started in a child process that dies with its starter,
// ready once a client can connect (at most 5 s, else no server: the caller fails, since JACK
// runs here), ended by its process id.
// A server of a given geometry can be shared by the tests of a process (Shared); a test that
// ends its server (Kill) starts a private one (Start). Servers of different processes never run
// at the same time (they disturb each other's clients): a process holds a machine-wide lock
// while any of its server objects lives, and another waits for it.
// Threads: start servers on the test's main thread (the child's death signal follows the
// thread that started it).

#include <memory>
#include <string>
#include <sys/types.h>

struct JackServerSpec
{
    unsigned rate = 48000;
    unsigned period = 256;
    unsigned playback = 2;  // physical playback ports
    unsigned capture = 2;   // physical capture ports
};

class CJackTestServer
{
public:
    ~CJackTestServer();

    // [main] may block. A private server, ready, or nullptr (told on stderr).
    static std::unique_ptr<CJackTestServer> Start(const JackServerSpec& spec);
    // [main] may block. The shared server of a geometry (started on first use, ended when
    // the process ends), or nullptr (told on stderr).
    static CJackTestServer* Shared(const JackServerSpec& spec);

    const std::string& Name() const
    {
        return m_name;
    }
    pid_t Pid() const
    {
        return m_pid;
    }
    // [any] never blocks. Clients opened from now on without a server name use this one
    // (JACK_DEFAULT_SERVER).
    void MakeDefault() const;
    // [any] may block. Ends the server (SIGTERM) and waits for it. The machine-wide lock is
    // kept until the server object goes: a test that kills its server to see the program meet a
    // server gone must not meet another process's server of the same name in its place.
    void Kill();

private:
    CJackTestServer() = default;

    std::string m_name;
    std::string m_logPath;  // the server's log, which tells when it has started
    pid_t m_pid = -1;
    bool m_bLocked = false;  // holds the machine-wide lock of the tests' servers
};
