#pragma once

// The MIDI peer (MidiPeer.cpp) as a child process that a test drives: a JACK client of its
// own on the server named by JACK_DEFAULT_SERVER (CJackTestServer::MakeDefault), with MIDI
// ports that come and go, scripted sends at chosen frame offsets and the events it received
// with their frame times; audio too, through Command (an input that listens, a second card
// with a cable: see MidiPeer.cpp). The child ends with its driver (and with the test process).
// Threads: one test thread drives it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMidiPeerProcess
{
public:
    struct Event
    {
        std::string port;
        uint32_t frame = 0;
        std::vector<uint8_t> bytes;
    };

    ~CMidiPeerProcess();

    // [test] may block. Starts the peer as client `clientName` and waits until it joined the
    // server (a guard of minutes); nullptr when it did not (told on stderr).
    static std::unique_ptr<CMidiPeerProcess> Start(const std::string& clientName);

    // [test] may block. One command; its answer lines before "ok" (false with the rest on
    // stderr at "error ..." or when the peer is gone).
    bool Command(const std::string& line, std::vector<std::string>* pAnswer = nullptr);

    bool AddOutput(const std::string& port) { return Command("out " + port); }
    bool AddInput(const std::string& port) { return Command("in " + port); }
    bool Drop(const std::string& port) { return Command("drop " + port); }
    bool SetPrettyName(const std::string& port, const std::string& name) { return Command("pretty " + port + " " + name); }
    // [test] may block. Writes each (frame offset, bytes) as one event of the port and answers
    // the frames at which they were written, in order (empty on failure), and in *pCycles the
    // number of the peer's process cycle that wrote each. Events less than a period apart are
    // written in one cycle: an xrun loses all of them or none.
    std::vector<uint32_t> Send(const std::string& port, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& script,
                               std::vector<uint64_t>* pCycles = nullptr);
    // [test] may block. What the peer read since the last call.
    std::vector<Event> Received();
    // [test] may block. The same, but the peer first waits (at most dwMs, cycle by cycle) until
    // it has read something; something read wakes Exchange (NotifyArrival).
    std::vector<Event> AwaitReceived(unsigned dwMs = 1000);
    // [test] may block. Answers once the server ran n whole process cycles after the call: what
    // any client wrote before has been read by every other client.
    bool WaitCycles(int n) { return Command("cycles " + std::to_string(n)); }
    // [any] Wakes Exchange: something it may be waiting for happened. The tests' MIDI callbacks
    // and receivers call it after they stored what arrived.
    static void NotifyArrival();

    // [test] may block. The server's xruns since the peer joined (-1 when it cannot tell): under
    // load the dummy server now and then runs a cycle late, and what it carried may be lost, so
    // a test runs a scripted exchange again when an xrun fell into it.
    int Xruns();
    // [test] may block. The server's frame time and the machine's monotonic clock in
    // microseconds, read together by the peer; false when it cannot tell.
    bool Clock(uint32_t* pFrame, long long* pllMicroseconds);
    // [test] may block. The loudest sample the peer's audio input heard ("listen", "hear"), or
    // -1 when it cannot tell.
    float Loudest();
    // [test] may block. A scripted exchange: reset(), then send(), then arrived() asked at once
    // and again after each NotifyArrival, for up to dwMs; true once it answers true. When it
    // does not and the server had an xrun meanwhile, the exchange runs again (at most five times
    // in all); false without an xrun to blame.
    bool Exchange(const std::function<void()>& reset, const std::function<void()>& send, const std::function<bool()>& arrived,
                  unsigned dwMs = 30000);
    // [test] may block. Asks arrived() at once and again after each NotifyArrival, for up to
    // dwMs; true once it answers true.
    static bool AwaitArrival(const std::function<bool()>& arrived, unsigned dwMs);

    const std::string& ClientName() const { return m_clientName; }

private:
    CMidiPeerProcess() = default;
    bool ReadLine(std::string* pLine);
    std::vector<Event> ReceivedWithin(unsigned dwMs);

    std::string m_clientName;
    int m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_pending;  // bytes read past the last line
};
