/*
 * Runs a MIDI peer as a child process and talks to it in lines of text over two pipes. Start forks
 * the child and waits for its "ready"; later requests go through Command, which writes the text
 * and collects lines from ReadLine until "ok" or an error. Send, ReceivedWithin, Loudest, Xruns
 * and Clock build such commands and parse the answers. A process-wide arrival counter links
 * NotifyArrival to AwaitArrival, which Exchange uses to run a scripted exchange again when an xrun
 * fell into it.
 */
#include "MidiPeerProcess.h"

#include "BuildTreePath.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // What Exchange waits on: a count of arrivals the tests report.
    std::mutex g_arrivalLock;
    std::condition_variable g_arrived;
    unsigned long long g_arrivals = 0;

    unsigned long long Arrivals()
    {
        std::lock_guard<std::mutex> guard(g_arrivalLock);
        return g_arrivals;
    }

    // Waits until the child has ended, at most dwMs (its process descriptor becomes readable);
    // true when it did.
    bool WaitForExit(int pid, int ms)
    {
        int status = 0;
        // Without a descriptor (the call fails) nothing is waited for, and the WNOHANG check below
        // decides at once. That check also reaps the child, so a true result means the pid is
        // gone.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0)
        {
            pollfd wait{fd, POLLIN, 0};
            while (poll(&wait, 1, ms) < 0 && errno == EINTR)
            {
            }
            close(fd);
        }
        return waitpid(pid, &status, WNOHANG) == pid;
    }
}

void CMidiPeerProcess::NotifyArrival()
{
    {
        std::lock_guard<std::mutex> guard(g_arrivalLock);
        ++g_arrivals;
    }
    g_arrived.notify_all();
}

CMidiPeerProcess::~CMidiPeerProcess()
{
    if (m_toChild >= 0)
    {
        const char quit[] = "quit\n";
        ssize_t written = write(m_toChild, quit, sizeof(quit) - 1);
        (void)written;
        close(m_toChild);
    }
    if (m_fromChild >= 0)
        close(m_fromChild);
    // A pid of -1 must not reach kill, which would take it as every process it may signal.
    if (m_pid > 0)
    {
        // The peer leaves its server cleanly; a peer that hangs is ended.
        if (!WaitForExit(m_pid, 2000))
        {
            int status = 0;
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
}

std::unique_ptr<CMidiPeerProcess> CMidiPeerProcess::Start(const std::string& clientName)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these descriptors out of the executed peer; the dup2 copies on 0 and 1 do
    // not carry the flag and survive the exec.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        return nullptr;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect sends no death signal, so a changed parent
        // pid ends the child here.
        if (getppid() != parent)
            _exit(127);
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        execl(MORVANE_MIDI_PEER_PATH, MORVANE_MIDI_PEER_PATH, clientName.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    // With the parent's copy of the write end closed, the child's exit shows up as end of file in
    // ReadLine.
    close(fromChild[1]);
    std::unique_ptr<CMidiPeerProcess> peer(new CMidiPeerProcess);
    peer->m_clientName = clientName;
    peer->m_pid = pid;
    peer->m_toChild = toChild[1];
    peer->m_fromChild = fromChild[0];
    // Checked after the peer took over its pipe ends, so that its destructor closes them when fork
    // failed.
    if (pid < 0)
        return nullptr;
    std::string line;
    if (!peer->ReadLine(&line) || line != "ready")
    {
        std::fprintf(stderr, "the MIDI peer did not join the JACK server\n");
        return nullptr;
    }
    return peer;
}

bool CMidiPeerProcess::ReadLine(std::string* pLine)
{
    // One deadline covers the whole line, however many reads it takes. A read may bring several
    // lines: from "a\nb\n" this call returns "a" and m_pending keeps "b\n" for the next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;)
    {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos)
        {
            *pLine = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd wait{m_fromChild, POLLIN, 0};
        // The test for left <= 0 comes first because poll takes a negative timeout as no limit.
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_fromChild, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

bool CMidiPeerProcess::Command(const std::string& line, std::vector<std::string>* pAnswer)
{
    const std::string text = line + "\n";
    if (write(m_toChild, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    std::string answer;
    while (ReadLine(&answer))
    {
        if (answer == "ok")
            return true;
        if (answer.rfind("error", 0) == 0)
        {
            std::fprintf(stderr, "MIDI peer: %s: %s\n", line.c_str(), answer.c_str());
            return false;
        }
        if (pAnswer)
            pAnswer->push_back(answer);
    }
    std::fprintf(stderr, "MIDI peer: no answer to %s\n", line.c_str());
    return false;
}

std::vector<uint32_t> CMidiPeerProcess::Send(const std::string& port, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& script,
                                             std::vector<uint64_t>* pCycles)
{
    // The whole script is one command with a single closing answer: the bytes 90 3C 40 at offset 0
    // give "send <port>", "0 903C40" and "end" on three lines.
    std::ostringstream text;
    text << "send " << port;
    for (const auto& entry : script)
    {
        text << "\n" << entry.first << " ";
        char part[4];
        for (uint8_t b : entry.second)
        {
            std::snprintf(part, sizeof(part), "%02X", b);
            text << part;
        }
    }
    text << "\nend";
    std::vector<std::string> answer;
    std::vector<uint32_t> frames;
    if (!Command(text.str(), &answer))
        return frames;
    for (const std::string& line : answer)
    {
        if (line.rfind("sent ", 0) == 0)
        {
            char* pEnd = nullptr;
            // For "sent 480 7" the number starts at offset 5; strtoul yields 480 and leaves pEnd
            // at " 7", from which the cycle 7 is read.
            frames.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, &pEnd, 10)));
            if (pCycles)
                pCycles->push_back(std::strtoull(pEnd, nullptr, 10));
        }
    }
    return frames;
}

std::vector<CMidiPeerProcess::Event> CMidiPeerProcess::AwaitReceived(unsigned dwMs)
{
    std::vector<Event> events = ReceivedWithin(dwMs);
    if (!events.empty())
        NotifyArrival();
    return events;
}

std::vector<CMidiPeerProcess::Event> CMidiPeerProcess::Received()
{
    return ReceivedWithin(0);
}

std::vector<CMidiPeerProcess::Event> CMidiPeerProcess::ReceivedWithin(unsigned dwMs)
{
    std::vector<std::string> answer;
    std::vector<Event> events;
    if (!Command(dwMs ? "received " + std::to_string(dwMs) : std::string("received"), &answer))
        return events;
    for (const std::string& line : answer)
    {
        std::istringstream in(line);
        std::string word;
        std::string hex;
        Event event;
        in >> word >> event.port >> event.frame >> hex;
        // Two hex digits make a byte, so "903C40" gives three; an odd digit at the end is dropped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            event.bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        events.push_back(event);
    }
    return events;
}

float CMidiPeerProcess::Loudest()
{
    std::vector<std::string> answer;
    // A failed command, an empty answer or a different first word all give -1; offset 8 is the
    // length of "loudest ".
    if (!Command("loudest", &answer) || answer.empty() || answer[0].rfind("loudest ", 0) != 0)
        return -1.0f;
    return std::strtof(answer[0].c_str() + 8, nullptr);
}

int CMidiPeerProcess::Xruns()
{
    std::vector<std::string> answer;
    if (!Command("xruns", &answer) || answer.empty() || answer[0].rfind("xruns ", 0) != 0)
        return -1;
    return std::atoi(answer[0].c_str() + 6);
}

bool CMidiPeerProcess::Clock(uint32_t* pFrame, long long* pllMicroseconds)
{
    std::vector<std::string> answer;
    if (!Command("clock", &answer) || answer.empty() || answer[0].rfind("clock ", 0) != 0)
        return false;
    unsigned long ulFrame = 0;
    long long llUs = 0;
    // Both numbers must parse before either output is written, so a false return leaves the
    // caller's values untouched.
    if (std::sscanf(answer[0].c_str() + 6, "%lu %lld", &ulFrame, &llUs) != 2)
        return false;
    *pFrame = static_cast<uint32_t>(ulFrame);
    *pllMicroseconds = llUs;
    return true;
}

bool CMidiPeerProcess::Exchange(const std::function<void()>& reset, const std::function<void()>& send,
                                const std::function<bool()>& arrived, unsigned dwMs)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        reset();
        // Counted after reset and before send, so that an xrun during the reset does not excuse a
        // failed exchange. A count going from 3 to 4 repeats it; an unchanged count, also -1 both
        // times, ends it with false.
        const int xruns = Xruns();
        send();
        if (AwaitArrival(arrived, dwMs))
            return true;
        if (Xruns() == xruns)
            return false;  // nothing to blame but the code under test
        std::fprintf(stderr, "midi peer: an xrun fell into the exchange; it runs again\n");
    }
    return false;
}

bool CMidiPeerProcess::AwaitArrival(const std::function<bool()>& arrived, unsigned dwMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMs);
    for (;;)
    {
        // The count is taken before arrived() is asked: an arrival between the question and the
        // wait then already differs from seen, and the wait returns at once instead of missing it.
        // arrived() runs without the lock, so it may itself call NotifyArrival, as AwaitReceived
        // does.
        const unsigned long long seen = Arrivals();
        if (arrived())
            return true;
        std::unique_lock<std::mutex> guard(g_arrivalLock);
        // At the deadline arrived() has the last word, for a condition that came true without a
        // notification.
        if (!g_arrived.wait_until(guard, deadline, [&] { return g_arrivals != seen; }))
            return arrived();
    }
}
