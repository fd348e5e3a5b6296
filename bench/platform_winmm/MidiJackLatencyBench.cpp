// JACK frame to MidiInProc: the MIDI peer writes notes at known frames of a private dummy
// server (48 kHz, 256 frames); the input callback notes the server's frame time when it runs.
// Reported: the latency's median, 99th percentile and worst, in microseconds (goal: within one
// period plus the MIDI thread's wake-up).
#include "MMSystem.h"
#include "MidiBackends.h"

#include "JackTestServer.h"
#include "MidiPeerProcess.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    // The callback fills this while the benchmark's thread polls count. An entry is written before
    // count moves past it, so a reader that stays below count sees finished entries.
    struct CArrivals
    {
        jack_client_t* pClock = nullptr;
        std::atomic<int> count{0};
        uint32_t frames[128] = {};
    };

    void CALLBACK InProc(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        CArrivals* pArrivals = reinterpret_cast<CArrivals*>(instance);
        // The low byte of p1 is the status and the mask drops its channel: note 40 at velocity
        // 0x40 arrives as 0x402890, which gives 0x90 and passes.
        if (msg != MIM_DATA || (p1 & 0xF0) != 0x90)
            return;
        // A separate load and store suffice only while one callback runs at a time.
        const int n = pArrivals->count.load();
        if (n < 128)
        {
            pArrivals->frames[n] = jack_frame_time(pArrivals->pClock);
            pArrivals->count.store(n + 1);
        }
    }

    void BM_JackFrameToMidiInProc(benchmark::State& state)
    {
        CJackTestServer* pServer = CJackTestServer::Shared({48000, 256, 2, 2});
        if (!pServer)
        {
            state.SkipWithError("no JACK dummy server");
            return;
        }
        pServer->MakeDefault();
        MidiSetBackends(MIDI_BACKEND_JACK);
        std::unique_ptr<CMidiPeerProcess> peer = CMidiPeerProcess::Start("latencypeer");
        if (!peer || !peer->AddOutput("keys"))
        {
            state.SkipWithError("the MIDI peer did not start");
            return;
        }
        CArrivals arrivals;
        jack_status_t status{};
        // Opened only to read the server's clock, and never activated here. JackNoStartServer
        // makes the call fail rather than launch a server.
        arrivals.pClock = jack_client_open("latencyclock", JackNoStartServer, &status);
        UINT id = 0;
        // Without a match, id ends at the device count, one past the last device, and midiInOpen
        // is left to refuse it.
        for (; id < midiInGetNumDevs(); ++id)
        {
            MIDIINCAPSW caps{};
            midiInGetDevCapsW(id, &caps, sizeof(caps));
            const std::string name = peer->ClientName() + ":keys";
            if (std::u16string(caps.szPname) == std::u16string(name.begin(), name.end()))
                break;
        }
        HMIDIIN h = nullptr;
        if (!arrivals.pClock || midiInOpen(&h, id, reinterpret_cast<DWORD_PTR>(&InProc), reinterpret_cast<DWORD_PTR>(&arrivals),
                                           CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        {
            state.SkipWithError("no input on the peer's port");
            return;
        }
        midiInStart(h);
        std::vector<double> latencies;
        for (auto _ : state)
        {
            arrivals.count = 0;
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
            // A spacing of 331 frames drifts against the 256-frame period: relative to the first
            // note, the next ones fall 75, 150, 225 and 44 frames further into a period, so the
            // latencies cover many positions. The last note is at 4,965 frames, about 103 ms.
            for (uint32_t i = 0; i < 16; ++i)
                script.push_back({i * 331, {0x90, static_cast<uint8_t>(40 + i), 0x40}});
            const std::vector<uint32_t> sent = peer->Send("keys", script);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            // Sleeping here does not blur the result, since the callback takes the time itself.
            // The deadline ends the iteration if a note is lost.
            while (arrivals.count.load() < 16 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const int n = std::min<int>(arrivals.count.load(), static_cast<int>(sent.size()));
            // Arrivals pair with sent frames by order. The unsigned difference survives a wrap of
            // the frame counter: 0x10 minus 0xFFFFFF90 is 0x80, so 128 frames or about 2,667
            // microseconds. The signed cast keeps a negative difference negative.
            for (int i = 0; i < n; ++i)
                latencies.push_back(static_cast<int32_t>(arrivals.frames[i] - sent[i]) * 1e6 / 48000.0);
        }
        midiInStop(h);
        midiInClose(h);
        // The callback reads this client's clock, so the client closes after the input.
        jack_client_close(arrivals.pClock);
        if (latencies.empty())
            return;
        std::sort(latencies.begin(), latencies.end());
        // With all 320 latencies (20 iterations of 16 notes) the indexes are 160, 316 and 319;
        // rounding down keeps them below the size.
        state.counters["p50_us"] = latencies[latencies.size() / 2];
        state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
        state.counters["worst_us"] = latencies.back();
    }
    BENCHMARK(BM_JackFrameToMidiInProc)->Iterations(20)->Unit(benchmark::kMillisecond);
}
