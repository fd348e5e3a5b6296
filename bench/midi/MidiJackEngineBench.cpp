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
// (goal: within one device buffer plus one JACK period, 15.3 ms). A clock byte after the phrase
// tells that all of it reached the recorder; the song stops then. A take that lost notes while
// the dummy server ran cycles late (an xrun: the server drops what a late cycle carried) is
// played again, up to five times, and counted; one that lost notes with no xrun is an error.
#include "CMidiDoc.h"
#include "CMidiSource.h"
#include "CPattern.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "JackEngine.h"
#include "MidiBackends.h"
#include "TestPlugIns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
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

    // Told of every message after the engine's receivers (the recorder among them): which of
    // the phrase's note messages reached the input (a late server cycle may lose one and carry
    // another twice), and the clock byte the peer sends after them.
    struct CPhraseProbe : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int) override
        {
            if (dwMessage == 0xF8)
            {
                markers.fetch_add(1);
                CMidiPeerProcess::NotifyArrival();
            }
            else if ((dwMessage & 0xE0) == 0x80)
            {
                seen[(dwMessage & 0x10) ? 1 : 0][(dwMessage >> 8) & 0x7F].store(true);
            }
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        // [test] While nothing arrives.
        void Forget()
        {
            for (auto& kind : seen)
                for (auto& key : kind)
                    key.store(false);
        }
        int Seen() const
        {
            int n = 0;
            for (const auto& kind : seen)
                for (const auto& key : kind)
                    n += key.load() ? 1 : 0;
            return n;
        }
        std::atomic<int> markers{0};
        std::atomic<bool> seen[2][128] = {};   // [note-off, note-on][key]
    };

    // What one take of the phrase gave.
    enum class Take
    {
        Whole,          // every note in the pattern, in order, with its key and velocity
        LostToXrun,     // something is missing, and the server ran a cycle late meanwhile
        Broken,         // the recorder lost what reached the input, or something is missing with no
                        // xrun to blame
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
        CMidiSource* pSource = pTransport->GetMidiSource();
        CTrack* pTrack = nullptr;
        if (!pRecorder || !pSource || FAILED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)) ||
            pDoc->AddTrack(pTrack, nullptr) != S_OK)
        {
            state.SkipWithError("no track to record");
            return;
        }
        pTrack->SetMidiInputActive(TRUE);
        pTrack->SetSelected(TRUE);
        pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr);
        // A clock byte the peer sends after the phrase: once the probe (told after the
        // recorder) has it, every note of the phrase that arrived has reached the recorder.
        CPhraseProbe probe;
        if (pSource->AddListener(&probe) != S_OK)
        {
            state.SkipWithError("no listener on the MIDI input");
            return;
        }
        constexpr int kNotes = 16;
        constexpr uint32_t kNoteFrames = 4800;   // 100 ms
        constexpr uint8_t kVelocity = 100;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
        for (uint32_t i = 0; i < kNotes; ++i)
        {
            script.push_back({i * kNoteFrames, {0x90, static_cast<uint8_t>(48 + i), kVelocity}});
            script.push_back({i * kNoteFrames + kNoteFrames / 2, {0x80, static_cast<uint8_t>(48 + i), 0}});
        }
        script.push_back({kNotes * kNoteFrames, {0xF8}});
        constexpr double kTicksPerFrame = 1920.0 / kJackRate;   // 120 BPM
        constexpr int kTakes = 5;
        constexpr unsigned kMarkerMs = 5000;   // the phrase itself lasts 1.6 s from the last send
        std::vector<double> errors;
        int nLostToXruns = 0;
        int nXruns = 0;
        std::string broken;
        // One take: the song records while the peer plays the phrase; stopped once the marker
        // arrived (or its time ran out).
        auto take = [&](std::vector<double>* pErrors) {
            const int nPatterns = pDoc->GetPatternCount();
            const int nMarkers = probe.markers.load();
            probe.Forget();
            MIDI_STATS statsBefore = {};
            MidiGetStats(&statsBefore);
            const int nXrunsBefore = rt.engine.peer->Xruns();
            pTransport->LocateAndRestart(0, TRUE);
            pRecorder->StartRecording(CRecorder::kArrangement);
            pTransport->Play();
            // The song's pre-roll before the phrase.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::vector<uint32_t> sent = rt.engine.peer->Send("keys", script);
            const bool bMarker = CMidiPeerProcess::AwaitArrival([&] { return probe.markers.load() > nMarkers; }, kMarkerMs);
            pTransport->Stop();
            const int nXrunsAfter = rt.engine.peer->Xruns();
            const int nTakeXruns = nXrunsBefore < 0 || nXrunsAfter < 0 ? -1 : nXrunsAfter - nXrunsBefore;
            const int nArrived = probe.Seen();
            MIDI_STATS statsAfter = {};
            MidiGetStats(&statsAfter);
            const ULONGLONG ullDrops = statsAfter.ullQueueDrops - statsBefore.ullQueueDrops;
            // The notes recorded, against the phrase.
            CPattern* pPattern = nullptr;
            int nRecorded = 0;
            bool bWhole = sent.size() == script.size() && pDoc->GetPatternCount() == nPatterns + 1 &&
                          SUCCEEDED(pDoc->GetPatternByIndex(nPatterns, &pPattern)) && pPattern;
            if (bWhole)
            {
                nRecorded = pPattern->GetEventCount();
                bWhole = nRecorded == kNotes;
                for (int i = 0; bWhole && i < kNotes; ++i)
                {
                    const CNivoEvent& event = (*pPattern)[static_cast<size_t>(i)];
                    bWhole = event.lKind == NIVO_NOTE && event.note.bKey == 48 + i && event.note.bVelocity == kVelocity;
                }
            }
            if (!bWhole)
            {
                const std::string what = std::to_string(sent.size()) + " of " + std::to_string(script.size()) +
                                         " messages sent, " + std::to_string(nArrived) + " note messages arrived, marker " +
                                         (bMarker ? "arrived" : "missing") + ", " + std::to_string(nRecorded) + " of " +
                                         std::to_string(kNotes) + " notes recorded, " + std::to_string(ullDrops) +
                                         " dropped by the input queue, " + std::to_string(nTakeXruns) + " xruns";
                // What never reached the input was lost by the server in a late cycle.
                if (nArrived < 2 * kNotes && ullDrops == 0 && nTakeXruns != 0)
                {
                    std::fprintf(stderr, "phrase: a take lost to the server's xruns (%s); it is played again\n", what.c_str());
                    return Take::LostToXrun;
                }
                broken = "the phrase was not recorded whole: " + what;
                return Take::Broken;
            }
            nXruns += std::max(nTakeXruns, 0);
            const double firstTick = static_cast<double>((*pPattern)[0].lTime);
            for (int i = 0; i < kNotes; ++i)
            {
                const double recorded = static_cast<double>((*pPattern)[static_cast<size_t>(i)].lTime) - firstTick;
                const double played = static_cast<double>(sent[static_cast<size_t>(2 * i)] - sent[0]) * kTicksPerFrame;
                pErrors->push_back((recorded - played) / 1.92);   // 1.92 ticks a millisecond
            }
            return Take::Whole;
        };
        for (auto _ : state)
        {
            // A take that lost notes to an xrun (the server's, not ours) is played again.
            Take result = Take::LostToXrun;
            for (int nTake = 0; nTake < kTakes && result == Take::LostToXrun; ++nTake)
            {
                result = take(&errors);
                if (result == Take::LostToXrun)
                    ++nLostToXruns;
            }
            if (result != Take::Whole)
            {
                pSource->RemoveListener(&probe);
                state.SkipWithError(result == Take::Broken ? broken.c_str()
                                                           : "every take of the phrase lost notes to the server's xruns");
                return;
            }
        }
        pSource->RemoveListener(&probe);
        ReportSpread(state, errors, "ms");
        state.counters["takes_lost_to_xruns"] = nLostToXruns;
        state.counters["xruns_in_kept_takes"] = nXruns;
    }
    BENCHMARK(BM_RecordedPhraseTiming)->Iterations(3)->Unit(benchmark::kSecond);
}
