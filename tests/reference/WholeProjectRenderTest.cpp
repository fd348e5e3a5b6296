// A whole mixed project played by the engine in real time on the virtual card: loop tracks of
// groove clips, sine-synth tracks (one through a MIDI-effect plug-in), a track of audio clips
// streamed by the disk reader, automation of a track and of a bus, the aux buses' phasers, the
// metronome, a tempo change inside a loop. Once every part has played round the loop, the render
// pass allocates nothing and waits on no lock (besides the load throttle's counted sleeps) while
// the loop wraps and the tempo changes under it.

#include "BuildTreePath.h"
#include "CAuxBus.h"
#include "CBus.h"
#include "CEngineGrooveClips.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CGroovePlayerFilter.h"
#include "CDiskReaderDriver.h"
#include "CMidiDoc.h"
#include "CNivoChain.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CProjectFileBinding.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CCommandHistory.h"
#include "CInstanceChange.h"
#include "CRenderSharedLock.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "IGroovePatternClips.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "PlugInClasses.h"
#include "ReferenceProject.h"
#include "RegisteredGainPan.h"
#include "RenderChecks.h"
#include "TestEnvironment.h"
#include "TestPlugInIds.h"
#include "VintaphaseClassIds.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{
    constexpr long kBar = reference::kBarTicks;

    // Two loop and two synth rows of the reference table, each track sending to its aux bus.
    const char* const kTable =
        "track\tkind\tcontent\tvol_percent\tgain_db\tpan\tleft_gain\tright_gain\tbus\tnotes\n"
        "1\tloop\tloop-a\t3.8\t-28.40\t-60\t0.038000\t0.015200\t1\t64\n"
        "2\tloop\tloop-b\t4.8\t-26.38\t28\t0.034560\t0.048000\t2\t64\n"
        "17\tsynth\tsine, MIDI keys per bar 57 64 69 64 60 67 72 67 57 64 69 76 72 69 64 60\t1.5\t-36.48\t-60\t0.015000\t0.006000\t1\t1024\n"
        "18\tsynth\tsine, MIDI keys per bar 62 66 69 74 78 74 69 66 62 66 69 73 76 73 69 66\t1.9\t-34.42\t28\t0.013680\t0.019000\t2\t1024\n";

    // Frames of a decaying noise burst on every beat, its own noise per seed.
    std::vector<int16_t> BurstSamples(uint32_t seed, int nFrames)
    {
        std::vector<int16_t> out(2 * static_cast<size_t>(nFrames));
        uint32_t state = seed * 2654435761u + 1;
        for (int f = 0; f < nFrames; ++f)
        {
            const double envelope = 0.5 * std::exp(-(f % 22050) / 2000.0);
            for (int c = 0; c < 2; ++c)
            {
                state = state * 1664525u + 1013904223u;
                const double noise = static_cast<double>(state >> 8) / (1 << 23) - 1.0;
                out[2 * static_cast<size_t>(f) + c] = static_cast<int16_t>(std::lround(envelope * noise * 32767.0));
            }
        }
        return out;
    }

    // The largest left sample of the played frames [first, last).
    int PeakOf(const std::vector<BYTE>& played, size_t nFirst, size_t nLast)
    {
        int nPeak = 0;
        for (size_t f = nFirst; f < nLast && f < played.size() / 4; ++f)
            nPeak = std::max(nPeak, std::abs(static_cast<int>(Sample16(played, f, 1, 0, 0))));
        return nPeak;
    }

    CNivoEvent AutomationPoint(LONG lTick, DWORD dwHandle, float fValue)
    {
        CNivoEvent event(NIVO_AUTOMATION);
        event.SetTime(lTick);
        event.automation.lParam = static_cast<LONG>(dwHandle);
        event.automation.fValue = fValue;
        return event;
    }

    class WholeProjectRenderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The program's start-up, as far as the project needs it.
            CEngineGrooveClips::Install();
            CGroovePlayerFilter::InstallEngineCreator();
            CNivoHostSite::InstallEngineCreator();
            SetGroovePatternClips(&CGroovePatternClips::Get());
            CProjectFileBinding::InstallProjectFileHooks();
            CGroovePersistType::InstallProjectFileHook();
            ASSERT_EQ(S_OK, RegisterPlugInClasses());
            // The plug-ins as libraries registered outside the program.
            for (const char* pszPath : m_plugIns)
                ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", pszPath}));
            m_bRegistered = true;
            // The buses' and outputs' gain/pan filters from the registered module, as well.
            ASSERT_EQ(S_OK, m_gainPan.GetResult());
            ASSERT_TRUE(m_gainPan.ServedByModule());
            m_engine.UseSpeakers(size_t{1} << 23);   // the played frames kept: 47 s
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDoc = m_engine.MakeDocument();
            ASSERT_NE(E_FAIL, m_engine.Transport()->UpdateEngine());
            ASSERT_TRUE(m_engine.Transport()->IsDeviceOpen());
            ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
            m_pSite->SetDocument(m_pDoc);
            m_engine.Transport()->SetNivoHostSite(static_cast<INivoTempoMap*>(m_pSite));
        }

        void TearDown() override
        {
            // Deleted tracks kept for undo go before the engine whose timer their meters use.
            GetCommandHistory()->Clear();
            if (m_pSite)
            {
                m_engine.Transport()->Stop();
                m_engine.Transport()->SetNivoHostSite(nullptr);
                m_pSite->SetDocument(nullptr);
                m_pSite->Release();
            }
            m_engine.TearDown();
            for (const char* pszPath : m_plugIns)
            {
                if (m_bRegistered)
                    ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", pszPath});
            }
            SetGroovePatternClips(nullptr);
            CNivoHostSite::InstallEngineCreator(FALSE);
            CGroovePlayerFilter::InstallEngineCreator(FALSE);
            CEngineGrooveClips::Install(FALSE);
        }

        // The track at the position, its first output's parameter handle.
        CTrack* TrackAt(int nIndex)
        {
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, m_pDoc->GetTrackByIndex(nIndex, &pTrack));
            return pTrack;
        }
        static DWORD OutputParam(CTrack* pTrack, DWORD dwOffset)
        {
            DWORD dwFirst = 0;
            EXPECT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
            return dwFirst + dwOffset;
        }

        // Plays one buffer once the disk reader has served what the last one asked for.
        void PlayBuffer(CDiskReader* pReader)
        {
            ASSERT_TRUE(Waits::Until([&] {
                return pReader->GetOwedPasses() == 0 && !pReader->IsRefreshPending() && !pReader->IsPassRunning();
            }));
            ASSERT_EQ(1, m_engine.RunBuffers(1));
        }
        void PlayBuffers(LONG lCount)
        {
            auto* pDriver = static_cast<CDiskReaderDriver*>(m_engine.Transport()->GetDiskReaderDriver());
            ASSERT_NE(nullptr, pDriver);
            for (LONG i = 0; i < lCount; ++i)
                ASSERT_NO_FATAL_FAILURE(PlayBuffer(pDriver->GetReader()));
        }
        // The engine update after an edit, as the main window's tick runs it when it runs it
        // itself (the buffers here come from the test's thread, not from a worker's wake).
        void UpdateAfterEdit()
        {
            m_engine.Transport()->UpdateEngine();
            m_engine.Transport()->RestartGraph();
        }
        // The main window's request after an edit, on a thread of its own as the window's tick
        // makes it, buffers playing until it returned (the next pass wakes the worker for it).
        void RequestWhilePlaying()
        {
            std::atomic<bool> bDone{false};
            std::thread window([&] {
                BOOL bRanHere = FALSE;
                m_engine.Transport()->RequestRebuild(&bRanHere);
                bDone = true;
            });
            for (LONG i = 0; i < 1000 && !bDone; ++i)
                PlayBuffers(1);
            window.join();
            EXPECT_TRUE(bDone);
        }

        // Builds the project: its tracks, automation, the buses' phasers, the tempo, loop and
        // metronome; the transport located at 0.
        void BuildProject();
        // Builds the project, plays it round its loop once to warm up and twice more measured
        // (RenderChecks' counts of the measured buffers; *plThrottled: the load throttle's sleeps
        // meanwhile).
        void PlayProject(RENDER_CHECK_COUNTS* pCounts, LONG* plThrottled);

        const char* const m_plugIns[3] = {MORVANE_MVTEST_SYNTH_PATH, MORVANE_MVTEST_MIDIFX_PATH, MORVANE_VINTAPHASE_PATH};
        CRegisteredGainPan m_gainPan;
        CEngineHarness m_engine;
        CMidiDoc* m_pDoc = nullptr;
        CNivoHostSite* m_pSite = nullptr;
        bool m_bRegistered = false;
    };
}

void WholeProjectRenderTest::BuildProject()
{
    const std::string dir = TestEnvironment::ScratchDir();
    std::string error;
    const std::vector<reference::TrackRow> rows = reference::ParseTable(kTable, &error);
    ASSERT_EQ(4u, rows.size()) << error;

    // Loop and synth tracks, each with its gains and its one send on (set here, whatever a new
    // track's sends start as), one instance a bar.
    reference::BuildOptions options;
    options.nBars = 8;
    options.pSynthClass = &CLSID_MvTestSynth;
    options.bBuses = true;
    uint32_t seed = 1;
    for (const reference::TrackRow& row : rows)
    {
        if (!row.bLoop)
            continue;
        const std::string path = dir + "/" + row.content + ".wav";
        ASSERT_TRUE(reference::WriteLoopWave(path, BurstSamples(seed++, reference::kBarFrames), 4));
        options.loopFiles.emplace_back(row.content, path);
    }
    ASSERT_EQ(S_OK, reference::Build(m_pDoc, rows, options, &error)) << error;
    ASSERT_EQ(4, m_pDoc->GetTrackCount());

    // The first synth track through a MIDI-effect plug-in.
    CTrack* pSynth = TrackAt(2);
    CNivoChain* pChain = CNivoChain::FromInterface(pSynth->GetNivoChain());
    ASSERT_NE(nullptr, pChain);
    ASSERT_EQ(S_OK, pChain->CreatePlugIn(0, CLSID_MvTestTranspose, MVTEST_TRANSPOSE_NAME));

    // A track of audio clips (a plain wave imports as an audio pattern), two of them, to the
    // main bus only.
    const std::string clipPath = dir + "/clip.wav";
    ASSERT_TRUE(reference::WriteLoopWave(clipPath, BurstSamples(7, 3 * reference::kBarFrames / 2), 0));
    std::vector<CPattern*> imported;
    ASSERT_EQ(S_OK, CPatternImporter::ImportFile(WindowsPathFromHost(clipPath.c_str()).c_str(), &imported, nullptr,
                                                 FALSE, FALSE));
    ASSERT_EQ(1u, imported.size());
    ASSERT_EQ(PATTERN_AUDIO, imported[0]->GetType());
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(imported[0], nullptr));
    CTrack* pAudio = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"Audio", &pAudio));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pAudio, nullptr));
    for (LONG lAt : {0L, 3 * kBar})
    {
        CPatternInstance instance(imported[0]);
        ASSERT_TRUE(SUCCEEDED(instance.MoveTo(lAt)));
        CTimeline* pTimeline = pAudio->GetTimeline();
        ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    }
    for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
        ASSERT_EQ(S_OK, pAudio->SetParamValue(OutputParam(pAudio, TRACK_PARAM_ENABLE_AUX + static_cast<DWORD>(s)), 0.0f));

    // Automation: the second synth track's volume and pan, and the first aux bus's volume.
    CTrack* pOther = TrackAt(3);
    for (LONG lTick = 0; lTick < 4 * kBar; lTick += 480)
    {
        const float f = 0.3f + 0.4f * static_cast<float>((lTick / 480) % 3) / 2.0f;
        ASSERT_TRUE(SUCCEEDED(pOther->GetAutomationPattern()->InsertEvent(
            AutomationPoint(lTick, OutputParam(pOther, 1), f), FALSE, nullptr, FALSE, nullptr)));
        ASSERT_TRUE(SUCCEEDED(pOther->GetAutomationPattern()->InsertEvent(
            AutomationPoint(lTick + 240, OutputParam(pOther, 4), 1.0f - f), FALSE, nullptr, FALSE, nullptr)));
    }
    // The aux buses' phasers; the first bus's volume automated.
    for (int i = 0; i < 2; ++i)
    {
        IBus* pBus = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(i, &pBus));
        ASSERT_EQ(S_OK, static_cast<CBus*>(pBus)->InsertEffect(0, CLSID_Vintaphase, u"Vintaphase"));
    }
    {
        IBus* pBus = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(0, &pBus));
        CBus* pAux = static_cast<CBus*>(pBus);
        DWORD dwVolume = 0;
        ASSERT_EQ(S_OK, pAux->FindSource(pAux->GetOwnGuid(), GUID_NULL, CBus::kVolume, &dwVolume));
        for (LONG lTick = 0; lTick < 4 * kBar; lTick += 960)
            ASSERT_TRUE(SUCCEEDED(pAux->GetAutomationPattern()->InsertEvent(
                AutomationPoint(lTick, dwVolume, (lTick / 960) % 2 ? 0.6f : 0.8f), FALSE, nullptr, FALSE, nullptr)));
    }

    // 120 BPM for two bars, then 150; the loop over the first four bars; the metronome on.
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(static_cast<int>(2 * kBar), 15000, FALSE, nullptr));
    CTransport* pTransport = m_engine.Transport();
    ASSERT_NE(E_FAIL, pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, pTransport->SetMetronomeMode(2));
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, static_cast<LONG>(4 * kBar), TRUE, FALSE));
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
}

void WholeProjectRenderTest::PlayProject(RENDER_CHECK_COUNTS* pCounts, LONG* plThrottled)
{
    ASSERT_NO_FATAL_FAILURE(BuildProject());
    CTransport* pTransport = m_engine.Transport();
    auto* pDriver = static_cast<CDiskReaderDriver*>(pTransport->GetDiskReaderDriver());
    ASSERT_NE(nullptr, pDriver);
    CDiskReader* pReader = pDriver->GetReader();
    ASSERT_NE(nullptr, pReader);

    // Warm-up: once round the loop (7.2 s) and into it again, so that every part has played.
    ASSERT_EQ(S_OK, pTransport->Play());
    const LONG lPerSecond = static_cast<LONG>(44100 / pTransport->GetBufferFrames());
    for (LONG i = 0; i < 8 * lPerSecond; ++i)
        ASSERT_NO_FATAL_FAILURE(PlayBuffer(pReader));
    const LONG lWrapped = pTransport->GetRenderTick();
    RenderChecks::Take();
    const LONG lThrottled = pTransport->GetThrottleSleeps();
    // Round the loop twice more: across the tempo change and the wrap.
    for (LONG i = 0; i < 15 * lPerSecond; ++i)
        ASSERT_NO_FATAL_FAILURE(PlayBuffer(pReader));
    *pCounts = RenderChecks::Take();
    *plThrottled = pTransport->GetThrottleSleeps() - lThrottled;
    EXPECT_EQ(0, pTransport->GetSilentBufferCount());
    EXPECT_LT(lWrapped, 4 * kBar);
    EXPECT_EQ(S_OK, pTransport->Stop());

    // The mix reached the card: not silence.
    const std::vector<BYTE> played = m_engine.Card(kDriverWdm).TakePlayed();
    EXPECT_GT(PeakOf(played, 0, played.size() / 4), 1000);
}

// After warm-up the render pass allocates nothing.
TEST_F(WholeProjectRenderTest, AMixedProjectPlaysRoundItsLoopWithoutAllocating)
{
    RENDER_CHECK_COUNTS counts{};
    LONG lThrottled = 0;
    ASSERT_NO_FATAL_FAILURE(PlayProject(&counts, &lThrottled));
    EXPECT_EQ(0, counts.llAllocations);
}

// After warm-up the render pass waits on no lock: only the load throttle's counted sleeps.
TEST_F(WholeProjectRenderTest, AMixedProjectPlaysRoundItsLoopWithoutBlocking)
{
    RENDER_CHECK_COUNTS counts{};
    LONG lThrottled = 0;
    ASSERT_NO_FATAL_FAILURE(PlayProject(&counts, &lThrottled));
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(lThrottled, counts.llBlockingWaits);
}

// The project's four instrument tracks deleted while it plays, the engine updated after each
// edit as the main window updates it: the aux buses that no track feeds any more leave the main
// bus's mixer, which would otherwise wait for them for good, so the engine renders on and does
// not halt. Undoing the deletions brings the tracks back, and the card hears them.
TEST_F(WholeProjectRenderTest, DeletingTheInstrumentTracksKeepsTheEngineRenderingAndUndoBringsThemBack)
{
    ASSERT_NO_FATAL_FAILURE(BuildProject());
    CTransport* pTransport = m_engine.Transport();
    // Nothing but the tracks sounds.
    ASSERT_EQ(S_OK, pTransport->SetMetronomeMode(0));
    const LONG lPerSecond = static_cast<LONG>(44100 / pTransport->GetBufferFrames());
    // The loop (7.2 s) from its start, seven seconds of it: what the card played of it.
    auto playLoop = [&](std::vector<BYTE>* pPlayed) {
        ASSERT_EQ(S_OK, pTransport->Stop());
        ASSERT_EQ(S_OK, pTransport->Locate(0));
        m_engine.Card(kDriverWdm).TakePlayed();
        ASSERT_EQ(S_OK, pTransport->Play());
        ASSERT_NO_FATAL_FAILURE(PlayBuffers(7 * lPerSecond));
        EXPECT_FALSE(pTransport->IsHalted());
        EXPECT_EQ(0, pTransport->GetSilentBufferCount());
        *pPlayed = m_engine.Card(kDriverWdm).TakePlayed();
    };
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_NO_FATAL_FAILURE(PlayBuffers(lPerSecond));
    std::vector<short> instruments;
    for (int i = 0; i < 4; ++i)
        instruments.push_back(TrackAt(i)->GetId());
    for (short nId : instruments)
    {
        ASSERT_EQ(S_OK, m_pDoc->DeleteTrack(nId, TRUE, 16403));
        UpdateAfterEdit();
        ASSERT_NO_FATAL_FAILURE(PlayBuffers(lPerSecond / 10));
        ASSERT_FALSE(pTransport->IsHalted());
    }
    ASSERT_EQ(1, m_pDoc->GetTrackCount());
    std::vector<BYTE> played;
    ASSERT_NO_FATAL_FAILURE(playLoop(&played));

    for (size_t i = 0; i < instruments.size(); ++i)
    {
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        UpdateAfterEdit();
        ASSERT_NO_FATAL_FAILURE(PlayBuffers(lPerSecond / 10));
    }
    ASSERT_EQ(5, m_pDoc->GetTrackCount());
    ASSERT_NO_FATAL_FAILURE(playLoop(&played));
    EXPECT_GT(PeakOf(played, 0, played.size() / 4), 1000);
}


// An automated track deleted and restored by undo while the project plays, and a new track given
// automation while it plays: the render passes never allocate for their automation. The restored
// track's targets are made as it enters the document, so none of its points waits; the new
// track's first points wait for the main window's request, which makes its targets, and from
// then on none does.
TEST_F(WholeProjectRenderTest, AutomatedTracksDeletedRestoredAndAddedWhilePlayingAllocateNothing)
{
    ASSERT_NO_FATAL_FAILURE(BuildProject());
    CTransport* pTransport = m_engine.Transport();
    const LONG lPerSecond = static_cast<LONG>(44100 / pTransport->GetBufferFrames());
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_NO_FATAL_FAILURE(PlayBuffers(8 * lPerSecond));
    RenderChecks::Take();
    const LONG lThrottled = pTransport->GetThrottleSleeps();

    CTrack* pAutomated = TrackAt(3);
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrack(pAutomated->GetId(), TRUE, 16403));
    ASSERT_NO_FATAL_FAILURE(RequestWhilePlaying());
    ASSERT_NO_FATAL_FAILURE(PlayBuffers(lPerSecond));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_NO_FATAL_FAILURE(RequestWhilePlaying());
    ASSERT_NO_FATAL_FAILURE(PlayBuffers(4 * lPerSecond));
    EXPECT_EQ(0, pAutomated->GetMissedPointCount());

    ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pDoc->GetTrackCount(), TRUE, &CLSID_MvTestSynth, u"Sine", nullptr));
    CTrack* pAdded = TrackAt(m_pDoc->GetTrackCount() - 1);
    ASSERT_EQ(S_OK, pAdded->CopyAutomationFrom(pAutomated, TRUE));
    // The main window's tick, every 100 ms: a second of it, then three more.
    auto play = [&](LONG lTenths) {
        for (LONG i = 0; i < lTenths; ++i)
        {
            ASSERT_NO_FATAL_FAILURE(PlayBuffers(lPerSecond / 10));
            ASSERT_NO_FATAL_FAILURE(RequestWhilePlaying());
        }
    };
    ASSERT_NO_FATAL_FAILURE(play(10));
    EXPECT_FALSE(pAdded->GetEnvelopeTargets().empty());
    const LONG lMissed = pAdded->GetMissedPointCount();
    EXPECT_LE(lMissed, 2);
    ASSERT_NO_FATAL_FAILURE(play(30));
    EXPECT_EQ(lMissed, pAdded->GetMissedPointCount());

    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

namespace
{
    // The engine under a stream of edits: the card renders on its own thread as fast as it can
    // while the test's thread, the UI's, edits the playing project.
    class EngineStressTest : public WholeProjectRenderTest
    {
    protected:
        // The device reopened on a card whose own thread renders one buffer after the other.
        void RenderOnTheCardsThread()
        {
            m_engine.Card(kDriverWdm).SetClock(CVirtualSoundCard::kFreeRunning);
            m_engine.Transport()->RequestReset();
            BOOL bRanHere = FALSE;
            ASSERT_EQ(S_OK, m_engine.Transport()->RequestRebuild(&bRanHere));
            ASSERT_TRUE(m_engine.Transport()->IsDeviceOpen());
        }
        // Waits (in real time, bounded) until the card has rendered lCount more buffers.
        void AwaitBuffers(LONG lCount)
        {
            CVirtualSoundCard& card = m_engine.Card(kDriverWdm);
            ASSERT_TRUE(card.WaitForBuffers(card.GetBufferCount() + lCount, 60000));
        }
        // The main window's rebuild request, made after every edit as its tick makes it.
        void Request()
        {
            BOOL bRanHere = FALSE;
            m_engine.Transport()->RequestRebuild(&bRanHere);
        }
        // A run started: once its first buffers have played it plays the song's tempo.
        void PlayAndCheckTheTempo(int nStep)
        {
            CTransport* pTransport = m_engine.Transport();
            ASSERT_EQ(S_OK, pTransport->Play());
            ASSERT_NO_FATAL_FAILURE(AwaitBuffers(3));
            const LONG lTick = pTransport->GetRenderTick();
            EXPECT_EQ(m_pDoc->GetSongTempoMap().TempoAtTick(lTick), m_pDoc->GetLiveTempoMap().TempoAtTick(lTick))
                << "step " << nStep << ": a run started with a tempo the song does not have";
        }
    };
}

// From a fixed seed, a bounded run of the edits a user makes while the project plays: tracks
// deleted and added (with automation), instances moved, undo and redo, tempo dragged (also just
// before a stop, no buffer between), the loop changed, stop and play, a groove cell triggered and
// released; the main window's rebuild request after each, and the cell's state read as the groove
// matrix paints it. The engine never halts, the passes allocate nothing and wait on no lock but
// the load throttle's, and every run starts at the song's tempo.
TEST_F(EngineStressTest, EditsWhileTheCardRendersOnItsOwnThread)
{
    ASSERT_NO_FATAL_FAILURE(BuildProject());
    CTransport* pTransport = m_engine.Transport();
    ASSERT_NO_FATAL_FAILURE(RenderOnTheCardsThread());
    // Warm-up: once round the loop.
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_NO_FATAL_FAILURE(AwaitBuffers(8 * 44100 / pTransport->GetBufferFrames()));
    RenderChecks::Take();
    const LONG lThrottled = pTransport->GetThrottleSleeps();

    std::mt19937 rng(75);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    CTrack* pAutomated = TrackAt(3);
    const short nAutomated = pAutomated->GetId();
    // A groove cell of the first synth track's bar, the track playing its cells and its
    // arrangement; the cell while its track lasts (an undo may take it away).
    CTrack* pCellTrack = TrackAt(2);
    const short nCellTrack = pCellTrack->GetId();
    CPatternInstance bar;
    ASSERT_EQ(S_OK, pCellTrack->GetTimelineInstanceCopy(0, &bar));
    CPatternInstanceGroove groove(bar.GetPattern());
    groove.SetSlot(0);
    ASSERT_EQ(S_OK, pCellTrack->AddGrooveInstance(groove, FALSE, nullptr));
    ASSERT_EQ(S_OK, pCellTrack->SetPlaySource(2));
    auto cell = [&]() -> CPatternInstanceGroove* {
        CTrack* pTrack = nullptr;
        return m_pDoc->GetTrack(nCellTrack, &pTrack) == S_OK && pTrack
                   ? pTrack->FindGrooveInstance(static_cast<LONG>(groove.GetInstanceId()))
                   : nullptr;
    };
    LONG lPainted = 0;
    for (int nStep = 0; nStep < 120; ++nStep)
    {
        const int nTracks = m_pDoc->GetTrackCount();
        switch (pick(10))
        {
        case 0:   // a track deleted (the cell's stays, to be painted)
        {
            const short nId = TrackAt(pick(nTracks))->GetId();
            if (nTracks > 1 && nId != nCellTrack)
                m_pDoc->DeleteTrack(nId, TRUE, 16403);
            break;
        }
        case 1:   // a track added, given the automated track's automation while it plays
        {
            if (m_pDoc->AddTrack(nTracks, TRUE, &CLSID_MvTestSynth, u"Sine", nullptr) != S_OK)
                break;
            CTrack* pSource = nullptr;
            if (m_pDoc->GetTrack(nAutomated, &pSource) == S_OK && pSource)
                TrackAt(nTracks)->CopyAutomationFrom(pSource, TRUE);
            break;
        }
        case 2:   // an instance moved to another bar
        {
            CTrack* pTrack = TrackAt(pick(nTracks));
            const int nCount = static_cast<int>(pTrack->GetTimeline()->size());
            CPatternInstance instance;
            if (nCount > 0 && pTrack->GetTimelineInstanceCopy(pick(nCount), &instance) == S_OK)
            {
                CInstanceChange change;
                change.moveTo = pick(6) * kBar;
                pTrack->EditPatternInstance(static_cast<LONG>(instance.GetInstanceId()), change, TRUE, nullptr);
            }
            break;
        }
        case 3:
            GetCommandHistory()->Undo();
            break;
        case 4:
            GetCommandHistory()->Redo();
            break;
        case 5:   // the tempo dragged
            m_pDoc->SetTempoFromUi(pTransport->GetRenderTick(), 8000 + 1000 * pick(13));
            break;
        case 6:   // the tempo dragged just before Stop, no buffer between; then played again
        {
            {
                CRenderSharedLock noPass(pTransport->GetLockA().GetSection());
                m_pDoc->SetTempoFromUi(pTransport->GetRenderTick(), 8000 + 1000 * pick(13));
                pTransport->Stop();
            }
            Request();
            ASSERT_NO_FATAL_FAILURE(PlayAndCheckTheTempo(nStep));
            break;
        }
        case 8:   // the cell triggered, or released at the next grid line
            if (CPatternInstanceGroove* pCell = cell())
                pCell->Trigger(pCell->GetTriggerRequest() == 0 ? 1 : 0, 1);
            break;
        case 7:   // the loop moved
        {
            const LONG lStart = pick(3) * kBar;
            pTransport->SetLoop(lStart, lStart + (1 + pick(3)) * kBar, pick(4) != 0, TRUE);
            break;
        }
        default:  // stopped and played again
            pTransport->Stop();
            Request();
            ASSERT_NO_FATAL_FAILURE(PlayAndCheckTheTempo(nStep));
            break;
        }
        Request();
        ASSERT_NO_FATAL_FAILURE(AwaitBuffers(4));
        ASSERT_FALSE(pTransport->IsHalted()) << "step " << nStep;
        // The grid paints the cell from its state, without a lock.
        if (CPatternInstanceGroove* pCell = cell())
            lPainted += pCell->GetPlayState() + (pCell->IsActive() ? 1 : 0) + (pCell->GetRemaining() > 0 ? 1 : 0) +
                        (pCell->GetLoopPosition() > 0 ? 1 : 0);
    }
    EXPECT_GT(lPainted, 0);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
    EXPECT_EQ(S_OK, pTransport->Stop());
}
