// The MIDI peer: a JACK client of its own that tests drive through its standard input, as a
// MIDI interface or another program would be. It joins the server named by
// JACK_DEFAULT_SERVER (never starting one), registers and drops MIDI ports, sends scripted
// bytes at chosen frame offsets and reports what it received with the frame times. It also
// listens to audio and plays a second sound card with a cable, so that no second JACK client
// runs inside a test process (ThreadSanitizer cannot see the server order the two clients'
// cycles, and would report every sample handed over).
//
// Commands (one a line; every answer ends with a line "ok" or "error <why>"):
//   out <port>                a port the peer writes (an input device for the program)
//   in <port>                 a port the peer reads (an output device for the program)
//   drop <port>               the port goes away
//   pretty <port> <text...>   sets the port's pretty name
//   send <port>               then lines "<frame offset> <hex bytes>" and a line "end": each
//                             line is one JACK event, written that many frames after the
//                             start of a cycle two periods after the one that took the whole
//                             script (events less than a period apart share a cycle, so an
//                             xrun loses all of them or none); answers "sent <frame>
//                             <cycle>" for each, in order, with the number of the process
//                             cycle that wrote it
//   received [<ms>]           answers "recv <port> <frame> <hex bytes>" for each event read
//                             since the last time, in order; with a time, first waits at most
//                             that long until there is one
//   cycles <n>                answers once n whole process cycles ran after the command
//   xruns                     answers "xruns <n>": the server's xruns since the peer joined
//                             (a cycle in which a client ran late may lose what it carried)
//   clock                     answers "clock <frame> <us>": the server's frame time now and
//                             this machine's monotonic clock in microseconds, read together
//                             (how fast the server's frames run against the machine's time)
// and for audio:
//   listen <port pattern>     an audio input "in" (made once) fed by the first port whose
//                             name matches the pattern (a regular expression)
//   hear <frames>             from now on "loudest" counts only cycles of that many frames (0:
//                             every cycle), from silence
//   loudest                   answers "loudest <value>": the loudest sample heard on "in"
//   card <out> <in>           a second sound card with a cable from its first output to its
//                             first input: physical playback ports playback_1 and _2 whose
//                             playback latency is <out> frames, physical capture ports
//                             capture_1 and _2 whose capture latency is <in>; what reaches
//                             playback_1 leaves capture_1 <out> + <in> frames later
//   buffer <frames>           asks the server for cycles of that many frames
//   connections <pattern>     answers "connection <port>" for each port connected to the
//                             first port whose name matches the pattern, in name order
//   disconnect <from> <to>    breaks the connection between the first output port matching
//                             the pattern <from> and the first input port matching <to>
//   quit
#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <semaphore.h>
#include <ctime>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    constexpr int kMaxPorts = 16;
    constexpr size_t kMaxEventBytes = 4096;

    struct Port
    {
        std::atomic<jack_port_t*> port{nullptr};
        std::atomic<bool> output{false};
        std::atomic<bool> closing{false};  // an output is cleared each period and written no more
        std::string name;
    };

    // One event to write: the port slot, the frame (its offset in the script until the process
    // thread placed it, then absolute), the bytes.
    struct Scheduled
    {
        int slot;
        uint32_t frame;
        bool last;    // the script's last event
        bool placed;  // frame is absolute
        uint32_t size;
        unsigned char bytes[kMaxEventBytes];
    };

    struct Received
    {
        int slot;
        uint32_t frame;
        uint32_t size;
        unsigned char bytes[kMaxEventBytes];
    };

    struct Written
    {
        uint32_t frame;
        uint64_t cycle;  // the process cycles ended before the one that wrote it
    };

    // A fixed ring of records between one producing and one consuming thread (its records are
    // published with release and read with acquire, so the other thread sees them whole).
    template <typename T>
    class Ring
    {
    public:
        explicit Ring(size_t n) : m_records(n) {}
        bool Push(const T& record)
        {
            const size_t tail = m_tail.load(std::memory_order_relaxed);
            if (tail - m_head.load(std::memory_order_acquire) >= m_records.size())
                return false;
            m_records[tail % m_records.size()] = record;
            m_tail.store(tail + 1, std::memory_order_release);
            return true;
        }
        bool Empty() const { return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire); }
        bool Pop(T* pRecord)
        {
            const size_t head = m_head.load(std::memory_order_relaxed);
            if (head == m_tail.load(std::memory_order_acquire))
                return false;
            *pRecord = m_records[head % m_records.size()];
            m_head.store(head + 1, std::memory_order_release);
            return true;
        }

    private:
        std::vector<T> m_records;
        std::atomic<size_t> m_head{0};
        std::atomic<size_t> m_tail{0};
    };

    // The audio side: a listening input, and a card with a cable (a delay line of at most
    // kMaxDelay frames), published to the process thread through the atomics.
    constexpr jack_nframes_t kMaxDelay = 8192;
    std::atomic<jack_port_t*> g_listen{nullptr};
    std::atomic<jack_nframes_t> g_hearFrames{0};
    std::atomic<float> g_loudest{0.0f};
    std::atomic<jack_port_t*> g_cardPlayback[2] = {};
    std::atomic<jack_port_t*> g_cardCapture[2] = {};
    std::atomic<jack_nframes_t> g_playbackLatency{0};
    std::atomic<jack_nframes_t> g_captureLatency{0};
    std::atomic<jack_nframes_t> g_delay{0};  // set before the card's ports are published
    float g_line[kMaxDelay];                 // process thread only
    jack_nframes_t g_lineHead = 0;           // process thread only

    jack_client_t* g_client = nullptr;
    Port g_ports[kMaxPorts];
    Ring<Scheduled>* g_toProcess = nullptr;     // main -> process
    Ring<Received>* g_received = nullptr;       // process -> main
    Ring<Written>* g_written = nullptr;         // process -> main
    std::vector<Scheduled> g_pending;          // process thread only (reserved up front)
    std::atomic<int> g_xruns{0};
    std::atomic<uint64_t> g_cycles{0};          // process cycles ended
    // The end of a process cycle, posted when the main thread asked for it (a post never
    // blocks, so the process callback may make it).
    sem_t g_cycleEnded;
    std::atomic<bool> g_cycleWanted{false};

    // A guard only: the server ends a cycle every few milliseconds while it runs.
    constexpr int kCycleGuardMs = 60000;

    timespec DeadlineIn(int ms)
    {
        timespec at{};
        clock_gettime(CLOCK_MONOTONIC, &at);
        at.tv_sec += ms / 1000;
        at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (at.tv_nsec >= 1000000000L)
        {
            at.tv_sec += 1;
            at.tv_nsec -= 1000000000L;
        }
        return at;
    }

    // Waits for the end of a process cycle; false when the deadline passes first (a server
    // that stopped running). A stale post makes a wait return early: callers check again.
    bool WaitForCycleEnd(const timespec& deadline)
    {
        g_cycleWanted.store(true, std::memory_order_release);
        while (sem_clockwait(&g_cycleEnded, CLOCK_MONOTONIC, &deadline) != 0)
        {
            if (errno != EINTR)
                return false;
        }
        return true;
    }

    // Waits until n whole process cycles have run after this call: the cycle in progress ends,
    // then n more start and end (within the guard).
    void WaitForWholeCycles(uint64_t n)
    {
        const uint64_t from = g_cycles.load(std::memory_order_acquire);
        const timespec guard = DeadlineIn(kCycleGuardMs);
        while (g_cycles.load(std::memory_order_acquire) < from + n + 1 && WaitForCycleEnd(guard))
        {
        }
    }

    void WaitForAWholeCycle()
    {
        WaitForWholeCycles(1);
    }

    void ProcessAudio(jack_nframes_t nframes)
    {
        if (jack_port_t* port = g_listen.load())
        {
            const jack_nframes_t heard = g_hearFrames.load();
            if (heard == 0 || heard == nframes)
            {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(port, nframes));
                float loudest = g_loudest.load();
                for (jack_nframes_t f = 0; f < nframes; ++f)
                    loudest = std::max(loudest, std::fabs(in[f]));
                g_loudest.store(loudest);
            }
        }
        jack_port_t* playback = g_cardPlayback[0].load();
        jack_port_t* capture = g_cardCapture[0].load();
        jack_port_t* capture2 = g_cardCapture[1].load();
        const jack_nframes_t delay = g_delay.load();
        if (!playback || !capture || !capture2 || delay == 0)
            return;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(playback, nframes));
        auto* out = static_cast<float*>(jack_port_get_buffer(capture, nframes));
        for (jack_nframes_t f = 0; f < nframes; ++f)
        {
            out[f] = g_line[g_lineHead];
            g_line[g_lineHead] = in[f];
            g_lineHead = (g_lineHead + 1) % delay;
        }
        std::memset(jack_port_get_buffer(capture2, nframes), 0, nframes * sizeof(float));
    }

    // The card's ports carry the latencies it was given (the client's other ports none).
    void SetLatencies(jack_latency_callback_mode_t mode, void*)
    {
        const bool playback = mode == JackPlaybackLatency;
        const jack_nframes_t frames = playback ? g_playbackLatency.load() : g_captureLatency.load();
        jack_latency_range_t range{frames, frames};
        for (auto& port : playback ? g_cardPlayback : g_cardCapture)
        {
            if (jack_port_t* p = port.load())
                jack_port_set_latency_range(p, mode, &range);
        }
    }

    bool AddCard(jack_nframes_t playbackLatency, jack_nframes_t captureLatency)
    {
        if (g_cardPlayback[0].load() || playbackLatency + captureLatency == 0 || playbackLatency + captureLatency > kMaxDelay)
            return false;
        g_playbackLatency.store(playbackLatency);
        g_captureLatency.store(captureLatency);
        g_delay.store(playbackLatency + captureLatency);
        const unsigned long physical = JackPortIsPhysical | JackPortIsTerminal;
        for (int i = 0; i < 2; ++i)
        {
            const std::string n = std::to_string(i + 1);
            jack_port_t* playback = jack_port_register(g_client, ("playback_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | physical, 0);
            jack_port_t* capture = jack_port_register(g_client, ("capture_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | physical, 0);
            if (!playback || !capture)
                return false;
            g_cardPlayback[i].store(playback);
            g_cardCapture[i].store(capture);
        }
        return jack_recompute_total_latencies(g_client) == 0;
    }

    bool Listen(const std::string& pattern)
    {
        if (!g_listen.load())
        {
            jack_port_t* port = jack_port_register(g_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!port)
                return false;
            g_listen.store(port);
        }
        const char** ports = jack_get_ports(g_client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        const std::string from = ports && ports[0] ? ports[0] : "";
        jack_free(ports);
        if (from.empty())
            return false;
        const int connected = jack_connect(g_client, from.c_str(), jack_port_name(g_listen.load()));
        return connected == 0 || connected == EEXIST;
    }

    // The full name of the first port matching the pattern with the flags, or "".
    std::string FirstPort(const std::string& pattern, unsigned long flags)
    {
        const char** ports = jack_get_ports(g_client, pattern.c_str(), nullptr, flags);
        const std::string name = ports && ports[0] ? ports[0] : "";
        jack_free(ports);
        return name;
    }

    int Process(jack_nframes_t nframes, void*)
    {
        ProcessAudio(nframes);
        const jack_nframes_t start = jack_last_frame_time(g_client);
        // Inputs: everything read, with its frame.
        for (int i = 0; i < kMaxPorts; ++i)
        {
            jack_port_t* port = g_ports[i].port.load();
            if (!port)
                continue;
            void* buffer = jack_port_get_buffer(port, nframes);
            if (g_ports[i].output.load())
            {
                jack_midi_clear_buffer(buffer);
                continue;
            }
            if (g_ports[i].closing.load())
                continue;
            const jack_nframes_t n = jack_midi_get_event_count(buffer);
            for (jack_nframes_t e = 0; e < n; ++e)
            {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, e) != 0 || event.size > kMaxEventBytes)
                    continue;
                Received received;
                received.slot = i;
                received.frame = start + event.time;
                received.size = static_cast<uint32_t>(event.size);
                std::memcpy(received.bytes, event.buffer, event.size);
                g_received->Push(received);
            }
        }
        // Outputs: take new events, place the scripts taken whole, write the due events in order.
        while (g_pending.size() < g_pending.capacity())
        {
            g_pending.emplace_back();
            if (!g_toProcess->Pop(&g_pending.back()))
            {
                g_pending.pop_back();
                break;
            }
        }
        // A script is placed only once its last event is here, all of it from one cycle start:
        // the main thread may be held between two of its events, and events placed from a
        // start that is not a cycle's would fall into two cycles when they straddle its end.
        // One larger than the room left is placed as it comes.
        const bool bFull = g_pending.size() == g_pending.capacity();
        const jack_nframes_t base = start + 2 * nframes;
        size_t firstUnplaced = g_pending.size();
        for (size_t i = 0; i < g_pending.size(); ++i)
        {
            Scheduled& event = g_pending[i];
            if (event.placed)
                continue;
            firstUnplaced = std::min(firstUnplaced, i);
            if (!event.last && !(bFull && i + 1 == g_pending.size()))
                continue;
            for (size_t j = firstUnplaced; j <= i; ++j)
            {
                if (!g_pending[j].placed)
                {
                    g_pending[j].frame += base;
                    g_pending[j].placed = true;
                }
            }
            firstUnplaced = g_pending.size();
        }
        size_t kept = 0;
        for (size_t i = 0; i < g_pending.size(); ++i)
        {
            Scheduled& event = g_pending[i];
            const int32_t offset = static_cast<int32_t>(event.frame - start);
            jack_port_t* port = g_ports[event.slot].closing.load() ? nullptr : g_ports[event.slot].port.load();
            if (!event.placed || offset >= static_cast<int32_t>(nframes) || !port)
            {
                if (kept != i)
                    g_pending[kept] = event;
                ++kept;
                continue;
            }
            const jack_nframes_t at = offset < 0 ? 0 : static_cast<jack_nframes_t>(offset);
            void* buffer = jack_port_get_buffer(port, nframes);
            jack_midi_event_write(buffer, at, event.bytes, event.size);
            Written written{start + at, g_cycles.load(std::memory_order_relaxed)};
            g_written->Push(written);
        }
        g_pending.resize(kept);
        g_cycles.fetch_add(1, std::memory_order_release);
        if (g_cycleWanted.exchange(false, std::memory_order_acq_rel))
            sem_post(&g_cycleEnded);
        return 0;
    }

    int FindPort(const std::string& name)
    {
        for (int i = 0; i < kMaxPorts; ++i)
        {
            if (g_ports[i].port.load() && g_ports[i].name == name)
                return i;
        }
        return -1;
    }

    std::vector<unsigned char> ParseHex(const std::string& text)
    {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        return bytes;
    }

    std::string Hex(const unsigned char* bytes, size_t n)
    {
        std::string text;
        char part[4];
        for (size_t i = 0; i < n; ++i)
        {
            std::snprintf(part, sizeof(part), "%02X", bytes[i]);
            text += part;
        }
        return text;
    }

    void Answer(const std::string& line)
    {
        std::cout << line << std::endl;
    }

    void ReportConnections(const std::string& pattern)
    {
        const std::string name = FirstPort(pattern, 0);
        jack_port_t* port = name.empty() ? nullptr : jack_port_by_name(g_client, name.c_str());
        if (!port)
        {
            Answer("error no such port");
            return;
        }
        std::vector<std::string> peers;
        const char** connections = jack_port_get_all_connections(g_client, port);
        for (const char** peer = connections; peer && *peer; ++peer)
            peers.emplace_back(*peer);
        jack_free(connections);
        std::sort(peers.begin(), peers.end());
        for (const std::string& peer : peers)
            Answer("connection " + peer);
        Answer("ok");
    }

    bool AddPort(const std::string& name, bool output)
    {
        if (FindPort(name) >= 0)
            return false;
        for (int i = 0; i < kMaxPorts; ++i)
        {
            if (g_ports[i].port.load())
                continue;
            jack_port_t* port = jack_port_register(g_client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                   output ? JackPortIsOutput : JackPortIsInput, 0);
            if (!port)
                return false;
            g_ports[i].name = name;
            g_ports[i].output.store(output);
            g_ports[i].port.store(port);
            return true;
        }
        return false;
    }

    void Send(const std::string& portName)
    {
        const int slot = FindPort(portName);
        std::vector<std::pair<uint32_t, std::vector<unsigned char>>> script;
        std::string line;
        while (std::getline(std::cin, line) && line != "end")
        {
            std::istringstream in(line);
            uint32_t offset = 0;
            std::string hex;
            in >> offset >> hex;
            script.push_back({offset, ParseHex(hex)});
        }
        if (slot < 0 || !g_ports[slot].output.load())
        {
            Answer("error no such output port");
            return;
        }
        const timespec deadline = DeadlineIn(kCycleGuardMs);
        size_t reported = 0;
        bool late = false;
        // Written events are reported as they go (a full ring waits for the process cycle that
        // empties it).
        auto report = [&] {
            Written written;
            while (g_written->Pop(&written))
            {
                Answer("sent " + std::to_string(written.frame) + " " + std::to_string(written.cycle));
                ++reported;
            }
        };
        for (size_t i = 0; i < script.size(); ++i)
        {
            const auto& entry = script[i];
            Scheduled event{};
            event.slot = slot;
            event.frame = entry.first;
            event.last = i + 1 == script.size();
            event.size = static_cast<uint32_t>(entry.second.size() < kMaxEventBytes ? entry.second.size() : kMaxEventBytes);
            std::memcpy(event.bytes, entry.second.data(), event.size);
            while (!late && !g_toProcess->Push(event))
            {
                report();
                late = !WaitForCycleEnd(deadline);
            }
        }
        // Every event is reported once written.
        for (report(); !late && reported < script.size(); report())
            late = !WaitForCycleEnd(deadline);
        Answer(reported == script.size() ? "ok" : "error not all written");
    }

    void ReportReceived(int waitMs)
    {
        // With a time: the first event waited for, cycle by cycle.
        if (waitMs > 0)
        {
            const timespec deadline = DeadlineIn(waitMs);
            while (g_received->Empty() && WaitForCycleEnd(deadline))
            {
            }
        }
        Received received;
        while (g_received->Pop(&received))
        {
            Answer("recv " + g_ports[received.slot].name + " " + std::to_string(received.frame) + " " + Hex(received.bytes, received.size));
        }
        Answer("ok");
    }
}

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "peer";
    // JACK's own words go to standard error: standard output is the answers' channel.
    jack_set_info_function([](const char* text) { std::fprintf(stderr, "%s\n", text); });
    jack_set_error_function([](const char* text) { std::fprintf(stderr, "%s\n", text); });
    jack_status_t status{};
    g_client = jack_client_open(name, JackNoStartServer, &status);
    if (!g_client)
    {
        std::fprintf(stderr, "midi peer: no JACK server (status %x)\n", static_cast<unsigned>(status));
        return 2;
    }
    g_toProcess = new Ring<Scheduled>(512);
    g_received = new Ring<Received>(1024);
    g_written = new Ring<Written>(1024);
    g_pending.reserve(512);
    sem_init(&g_cycleEnded, 0, 0);
    jack_set_process_callback(g_client, Process, nullptr);
    jack_set_xrun_callback(g_client, [](void*) { return ++g_xruns, 0; }, nullptr);
    jack_set_latency_callback(g_client, SetLatencies, nullptr);
    if (jack_activate(g_client) != 0)
        return 3;
    Answer("ready");
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream in(line);
        std::string command;
        std::string port;
        in >> command >> port;
        if (command == "out" || command == "in")
            Answer(AddPort(port, command == "out") ? "ok" : "error cannot register");
        else if (command == "drop")
        {
            const int slot = FindPort(port);
            if (slot < 0)
            {
                Answer("error no such port");
                continue;
            }
            // First periods that clear the port and write nothing (a buffer left as it was
            // would be read again by the other side every period), then none that touch it.
            g_ports[slot].closing.store(true);
            WaitForAWholeCycle();
            jack_port_t* old = g_ports[slot].port.exchange(nullptr);
            // The process thread may hold it for the rest of this period.
            WaitForAWholeCycle();
            g_ports[slot].closing.store(false);
            jack_port_unregister(g_client, old);
            Answer("ok");
        }
        else if (command == "pretty")
        {
            std::string text;
            std::getline(in >> std::ws, text);
            const int slot = FindPort(port);
            if (slot < 0)
            {
                Answer("error no such port");
                continue;
            }
            jack_uuid_t uuid = jack_port_uuid(g_ports[slot].port.load());
            Answer(jack_set_property(g_client, uuid, JACK_METADATA_PRETTY_NAME, text.c_str(), "text/plain") == 0 ? "ok" : "error property");
        }
        else if (command == "send")
            Send(port);
        else if (command == "received")
            ReportReceived(port.empty() ? 0 : std::atoi(port.c_str()));
        else if (command == "cycles")
        {
            WaitForWholeCycles(static_cast<uint64_t>(std::max(1, std::atoi(port.c_str()))));
            Answer("ok");
        }
        else if (command == "xruns")
        {
            Answer("xruns " + std::to_string(g_xruns.load()));
            Answer("ok");
        }
        else if (command == "clock")
        {
            timespec now = {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const jack_nframes_t frame = jack_frame_time(g_client);
            const long long us = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
            Answer("clock " + std::to_string(frame) + " " + std::to_string(us));
            Answer("ok");
        }
        else if (command == "listen")
            Answer(Listen(port) ? "ok" : "error no such port");
        else if (command == "hear")
        {
            g_hearFrames.store(static_cast<jack_nframes_t>(std::atoi(port.c_str())));
            g_loudest.store(0.0f);
            Answer("ok");
        }
        else if (command == "loudest")
        {
            char text[64];
            std::snprintf(text, sizeof(text), "loudest %.9g", static_cast<double>(g_loudest.load()));
            Answer(text);
            Answer("ok");
        }
        else if (command == "card")
        {
            jack_nframes_t captureLatency = 0;
            in >> captureLatency;
            Answer(AddCard(static_cast<jack_nframes_t>(std::atoi(port.c_str())), captureLatency) ? "ok" : "error cannot make the card");
        }
        else if (command == "buffer")
            Answer(jack_set_buffer_size(g_client, static_cast<jack_nframes_t>(std::atoi(port.c_str()))) == 0 ? "ok" : "error refused");
        else if (command == "connections")
            ReportConnections(port);
        else if (command == "disconnect")
        {
            std::string to;
            in >> to;
            const std::string from = FirstPort(port, JackPortIsOutput);
            const std::string into = FirstPort(to, JackPortIsInput);
            if (from.empty() || into.empty())
                Answer("error no such port");
            else
                Answer(jack_disconnect(g_client, from.c_str(), into.c_str()) == 0 ? "ok" : "error not connected");
        }
        else if (command == "quit")
            break;
        else
            Answer("error unknown command");
    }
    jack_client_close(g_client);
    return 0;
}
