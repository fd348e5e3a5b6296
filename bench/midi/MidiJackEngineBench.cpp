// The engine playing in real time on a virtual card (one buffer of 441 frames per 10 ms) with
// JACK MIDI on the tests' dummy server (48 kHz, 256 frames), a MIDI peer on the other side.
// Clock output: at 120 and 177 BPM for four seconds, each clock's arrival at the peer against
// its ideal time (the best fit of a start to the nominal clock rate): the distance's median,
// 99th percentile and worst in ms (goal: within one timer period plus two JACK periods,
// 20.7 ms) and the mean rate's error in per cent (goal: within 0.5). The rate is measured in
// the server's frames; the server's own frame rate against the machine's clock and its xruns
// during the run are reported beside it, with the clocks' rate error against the machine's
// clock (a dummy server that runs cycles late on a loaded machine counts fewer frames than
// time passed), and each clock's distance from the line that fits the clocks best, rate and
// start both free (the "fit" figures: the spacing of the clocks, whatever the rate).
// Recording: a phrase of 16 notes the peer plays 100 ms apart while the song records at 120 BPM:
// each note's recorded start against the peer's frame, relative to the first note, in ms
// (goal: within one device buffer plus one JACK period, 15.3 ms).
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "JackEngine.h"
#include "TestPlugIns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr double kJackRate = 48000.0;

    // The engine with its card on its own clock, the peer with the ports asked for.
    struct CRealTimeEngine
    {
        bool Start(const char* pszPeer, bool bKeys)
        {
            engine.SetUp(pszPeer);
            if (!engine.peer)
                return false;
            engine.harness.Card(kDriverWdm).SetClock(CVirtualSoundCard::kDeadlines);
            if (bKeys)
            {
                if (!engine.peer->AddOutput("keys"))
                    return false;
                engine.SaveInputPort("keys");
            }
            else
            {
                if (!engine.peer->AddInput("clock"))
                    return false;
                const int nDevice = jackengine::FindOutputDevice(engine.peer->ClientName() + ":clock");
                if (nDevice < 0)
                    return false;
                GetAppConfig()->SetMidiSyncOutputPort(nDevice);
                GetAppConfig()->SetSendMidiSPP(1);
            }
            engine.harness.BringUpWithGraph();
            return engine.harness.Document() != nullptr;
        }
        ~CRealTimeEngine() { engine.TearDown(); }

        jackengine::CJackEngine engine;
    };

    // |values| sorted: median, 99th percentile, worst.
    void ReportSpread(benchmark::State& state, std::vector<double> values, const char* pszUnit)
    {
        if (values.empty())
            return;
        for (double& v : values)
            v = std::fabs(v);
        std::sort(values.begin(), values.end());
        state.counters[std::string("p50_") + pszUnit] = values[values.size() / 2];
        state.counters[std::string("p99_") + pszUnit] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
        state.counters[std::string("worst_") + pszUnit] = values.back();
    }

    void BM_ClockOutputJitter(benchmark::State& state)
    {
        const int nTempo = static_cast<int>(state.range(0));
        CRealTimeEngine rt;
        if (!rt.Start("clockbench", false))
        {
            state.SkipWithError("no engine with JACK MIDI");
            return;
        }
        CMidiDoc* pDoc = rt.engine.harness.Document();
        CTransport* pTransport = rt.engine.harness.Transport();
        pDoc->SetTempoFromUi(0, nTempo);
        pDoc->EnableMidiSyncOut(1);
        std::vector<double> distances;
        std::vector<double> fitDistances;
        double rateError = 0.0;
        double jackRateError = 0.0;
        double wallRateError = 0.0;
        int nXruns = 0;
        for (auto _ : state)
        {
            rt.engine.peer->Received();
            const int nXrunsBefore = rt.engine.peer->Xruns();
            uint32_t uFrame0 = 0, uFrame1 = 0;
            long long llUs0 = 0, llUs1 = 0;
            const bool bClock0 = rt.engine.peer->Clock(&uFrame0, &llUs0);
            pTransport->LocateAndRestart(0, TRUE);
            pTransport->Play();
            std::this_thread::sleep_for(std::chrono::seconds(4));
            pTransport->Stop();
            const bool bClock1 = rt.engine.peer->Clock(&uFrame1, &llUs1);
            nXruns = rt.engine.peer->Xruns() - nXrunsBefore;
            // The server's frames per second of the machine's clock over the run.
            const double jackRate = bClock0 && bClock1 && llUs1 > llUs0
                                        ? static_cast<double>(uFrame1 - uFrame0) * 1e6 / static_cast<double>(llUs1 - llUs0)
                                        : kJackRate;
            jackRateError = (jackRate / kJackRate - 1.0) * 100.0;
            std::vector<double> frames;
            for (;;)
            {
                const std::vector<CMidiPeerProcess::Event> events = rt.engine.peer->AwaitReceived(500);
                if (events.empty())
                    break;
                for (const CMidiPeerProcess::Event& event : events)
                {
                    if (event.bytes.size() == 1 && event.bytes[0] == 0xF8)
                        frames.push_back(static_cast<double>(event.frame));
                }
            }
            if (frames.size() < 3)
            {
                state.SkipWithError("no clocks arrived");
                return;
            }
            // The nominal distance between clocks; the start that fits them best.
            const double period = kJackRate * 60.0 / (nTempo / 100.0 * 24.0);
            double offset = 0.0;
            for (size_t k = 0; k < frames.size(); ++k)
                offset += frames[k] - static_cast<double>(k) * period;
            offset /= static_cast<double>(frames.size());
            for (size_t k = 0; k < frames.size(); ++k)
                distances.push_back((frames[k] - static_cast<double>(k) * period - offset) * 1000.0 / kJackRate);
            // The least-squares line through the clocks.
            const double n = static_cast<double>(frames.size());
            double sumK = 0.0, sumF = 0.0, sumKK = 0.0, sumKF = 0.0;
            for (size_t k = 0; k < frames.size(); ++k)
            {
                const double dk = static_cast<double>(k);
                sumK += dk;
                sumF += frames[k];
                sumKK += dk * dk;
                sumKF += dk * frames[k];
            }
            const double slope = (n * sumKF - sumK * sumF) / (n * sumKK - sumK * sumK);
            const double start = (sumF - slope * sumK) / n;
            for (size_t k = 0; k < frames.size(); ++k)
                fitDistances.push_back((frames[k] - start - slope * static_cast<double>(k)) * 1000.0 / kJackRate);
            const double measured = (frames.back() - frames.front()) / static_cast<double>(frames.size() - 1);
            rateError = (period / measured - 1.0) * 100.0;
            // The same distance in the machine's time.
            wallRateError = (period / kJackRate / (measured / jackRate) - 1.0) * 100.0;
        }
        ReportSpread(state, distances, "ms");
        ReportSpread(state, fitDistances, "fit_ms");
        state.counters["rate_error_pct"] = rateError;
        state.counters["jack_rate_error_pct"] = jackRateError;
        state.counters["wall_rate_error_pct"] = wallRateError;
        state.counters["xruns"] = nXruns;
        state.counters["clocks"] = static_cast<double>(distances.size());
    }
    BENCHMARK(BM_ClockOutputJitter)->Arg(12000)->Arg(17700)->ArgName("tempo")->Iterations(1)->Unit(benchmark::kSecond);

    // The test plug-ins and the recorder for the life of a run (the engine goes first).
    struct CRecordingClasses
    {
        CRecordingClasses() : bOk(SUCCEEDED(testplugins::RegisterTestPlugIns())) {}
        ~CRecordingClasses()
        {
            CRecorder::InstallRecorderCreator(FALSE);
            testplugins::RevokeTestPlugIns();
        }
        bool bOk;
    };

    void BM_RecordedPhraseTiming(benchmark::State& state)
    {
        CRecordingClasses classes;
        CRealTimeEngine rt;
        if (!classes.bOk)
        {
            state.SkipWithError("no test synth");
            return;
        }
        CRecorder::InstallRecorderCreator();
        if (!rt.Start("phrasebench", true))
        {
            state.SkipWithError("no engine with JACK MIDI");
            return;
        }
        CMidiDoc* pDoc = rt.engine.harness.Document();
        CTransport* pTransport = rt.engine.harness.Transport();
        CRecorder* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
        CTrack* pTrack = nullptr;
        if (!pRecorder || FAILED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)) ||
            pDoc->AddTrack(pTrack, nullptr) != S_OK)
        {
            state.SkipWithError("no track to record");
            return;
        }
        pTrack->SetMidiInputActive(TRUE);
        pTrack->SetSelected(TRUE);
        pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr);
        constexpr double kTicksPerFrame = 1920.0 / kJackRate;   // 120 BPM
        std::vector<double> errors;
        for (auto _ : state)
        {
            const int nPatterns = pDoc->GetPatternCount();
            pTransport->LocateAndRestart(0, TRUE);
            pRecorder->StartRecording(CRecorder::kArrangement);
            pTransport->Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
            for (uint32_t i = 0; i < 16; ++i)
            {
                script.push_back({i * 4800, {0x90, static_cast<uint8_t>(48 + i), 100}});
                script.push_back({i * 4800 + 2400, {0x80, static_cast<uint8_t>(48 + i), 0}});
            }
            const std::vector<uint32_t> sent = rt.engine.peer->Send("keys", script);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            pTransport->Stop();
            CPattern* pPattern = nullptr;
            if (sent.size() != script.size() || pDoc->GetPatternCount() != nPatterns + 1 ||
                FAILED(pDoc->GetPatternByIndex(nPatterns, &pPattern)) || pPattern->GetEventCount() != 16)
            {
                state.SkipWithError("the phrase was not recorded whole");
                return;
            }
            const double firstTick = static_cast<double>((*pPattern)[0].lTime);
            for (int i = 0; i < 16; ++i)
            {
                const double recorded = static_cast<double>((*pPattern)[static_cast<size_t>(i)].lTime) - firstTick;
                const double played = static_cast<double>(sent[static_cast<size_t>(2 * i)] - sent[0]) * kTicksPerFrame;
                errors.push_back((recorded - played) / 1.92);   // 1.92 ticks a millisecond
            }
        }
        ReportSpread(state, errors, "ms");
    }
    BENCHMARK(BM_RecordedPhraseTiming)->Iterations(3)->Unit(benchmark::kSecond);
}
