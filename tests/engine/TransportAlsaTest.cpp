// The engine on ALSA PCMs of the tests' configuration through the WDM device: what it plays
// reaches a "file" PCM sample for sample (a saved output or, with nothing saved, "default"),
// what a "file" PCM captures reaches the recorder's take unchanged, a busy device is reported
// with its name, and a device that fails or stalls while playing ends in the report and a
// stopped transport.

#include "AlsaTestConfig.h"
#include "AudioEventHooks.h"
#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CAudioRecorder.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "RebuildChecks.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "Synch.h"
#include "TestEnvironment.h"
#include "Waits.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace enginetest;

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only
    const char16_t kFilePcm[] = u"Test file PCM (morvane_file)";
    const char16_t kFaultPcm[] = u"Test fault PCM (morvane_fault)";

    // 24-bit packed samples: no dither, so the bytes are the engine's exactly.
    constexpr size_t kFrameBytes = 6;
    constexpr unsigned k44100Stereo16And24 = 0x300;
    constexpr LONG kBuffers = 40;

    void UseTwentyFourBits()
    {
        GetAppConfig()->SetBitDepth(24);
        GetAppConfig()->Set24BitMode(0);
    }

    // The frames from the first that is not silent.
    std::string FromFirstSound(const std::string& bytes)
    {
        const size_t at = bytes.find_first_not_of('\0');
        return at == std::string::npos ? std::string() : bytes.substr(at / kFrameBytes * kFrameBytes);
    }

    // The engine's output for kBuffers buffers from tick 0, as the virtual card in memory plays it.
    std::string PlayedByTheVirtualCard()
    {
        CEngineHarness engine;
        UseTwentyFourBits();
        engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16And24));
        engine.Card(kDriverWdm).PlayIntoMemory(1 << 22);
        engine.ProfileWdm();
        engine.BringUpWithGraph();
        CTransport* pTransport = engine.Transport();
        engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(S_OK, pTransport->Play());
        EXPECT_EQ(kBuffers + kWdmPrerollBuffers, engine.RunBuffers(kBuffers + kWdmPrerollBuffers));
        EXPECT_EQ(S_OK, pTransport->Stop());
        const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
        return FromFirstSound(std::string(played.begin(), played.end()));
    }

    class TransportAlsaTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { AlsaTestConfig::Install(); }

        void SetUp() override
        {
            AlsaTestConfig::SetFault("");
            AlsaTestConfig::WriteFile(AlsaTestConfig::DefaultOutput(), "");
            AlsaTestConfig::WriteFile(AlsaTestConfig::FileOutput(), "");
        }

        void TearDown() override { AlsaTestConfig::SetFault(""); }

        // The engine's kernel-streaming hardware is ALSA's (no virtual card), profiled (once:
        // the profile stays in the process's folder).
        static void UseAlsa(CEngineHarness& engine)
        {
            static bool s_bProfiled = false;
            engine.RemoveCard(kDriverWdm);
            if (!s_bProfiled)
                engine.ProfileWdm();
            s_bProfiled = !::testing::Test::HasFailure();
        }

        // Plays from tick 0 until the source delivered lBuffers buffers, then stops. The device
        // (which runs on a clock of its own) opens once the transport plays, so that nothing
        // rendered while it was stopped stands before the song.
        static void PlayBuffers(CEngineHarness& engine, LONG lBuffers)
        {
            CTransport* pTransport = engine.Transport();
            ASSERT_EQ(S_OK, pTransport->CloseAudioDevice());
            CTestEvent delivered;
            CSignalSource* pSource = engine.Source();
            pSource->SignalAt(pSource->GetDeliveries() + lBuffers, delivered);
            ASSERT_EQ(S_OK, pTransport->Play());
            // As the engine update opens it: under the graph lock, the graph restarted.
            CCritSecPtr& graphLock = engine.Document()->GetGraphLock();
            graphLock.Lock();
            LONG lLatency = 0;
            const HRESULT hrOpen = pTransport->OpenAudioDevice(&lLatency);
            graphLock.Unlock();
            ASSERT_EQ(S_OK, hrOpen);
            ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
            ASSERT_FALSE(pTransport->IsHalted());
            ASSERT_EQ(S_OK, pTransport->Stop());
        }
    };
}

TEST_F(TransportAlsaTest, WhatTheEnginePlaysReachesTheFilePcmSampleForSample)
{
    const std::string reference = PlayedByTheVirtualCard();
    ASSERT_GE(reference.size(), static_cast<size_t>(kBuffers - 1) * 441 * kFrameBytes);
    struct Case
    {
        const char* name;
        const char16_t* pszOutput;  // the saved WDM output
        std::string path;            // where its PCM writes
    };
    const Case cases[] = {
        {"the saved output", kFilePcm, AlsaTestConfig::FileOutput()},
        {"nothing saved: the default PCM", u"", AlsaTestConfig::DefaultOutput()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AlsaTestConfig::WriteFile(c.path, "");
        {
            CEngineHarness engine;
            UseTwentyFourBits();
            UseAlsa(engine);
            GetAppConfig()->SetWDMOutput(c.pszOutput);
            engine.BringUpWithGraph();
            CString strName;
            ASSERT_EQ(S_OK, engine.Transport()->GetAudioDevice()->GetDeviceInfo(nullptr, &strName, 0, nullptr, nullptr));
            EXPECT_EQ(CString(c.pszOutput[0] ? c.pszOutput : u"Test default output (default)"), strName);
            PlayBuffers(engine, kBuffers + 2);
            EXPECT_EQ(S_OK, engine.Transport()->CloseAudioDevice());
            EXPECT_TRUE(Ui().messages.empty());
        }
        // The buffers the engine rendered as silence while a lock it only tries was held stay
        // out; the rest is the song, buffer after buffer, exactly.
        const std::string file = FromFirstSound(AlsaTestConfig::ReadFile(c.path));
        const size_t cbBuffer = 441 * kFrameBytes;
        std::string played;
        for (size_t at = 0; at + cbBuffer <= file.size(); at += cbBuffer)
        {
            if (file.find_first_not_of('\0', at) < at + cbBuffer)
                played.append(file, at, cbBuffer);
        }
        ASSERT_GE(played.size(), reference.size());
        EXPECT_TRUE(played.compare(0, reference.size(), reference) == 0);
    }
}

// A capture pin that runs ahead of the render pin once had the WDM device rewrite render packets
// still queued (the pin then read a cleared header: an abort in snd_pcm_writei).
TEST_F(TransportAlsaTest, WhatTheFilePcmCapturesIsTheRecordedTake)
{
    // The input: frame f holds (f + 1, -(f + 1)) in 16 bits. The "file" PCM captures from its
    // input file as fast as it is read, and keeps what its buffer held once the file has no more:
    // the file stays empty (silence) until the take runs, then the input is appended.
    constexpr LONG kInputFrames = 441 * 40;
    std::string input;
    for (LONG f = 0; f < kInputFrames; ++f)
    {
        for (const int16_t v : {static_cast<int16_t>(f + 1), static_cast<int16_t>(-(f + 1))})
            input.append(reinterpret_cast<const char*>(&v), 2);
    }
    AlsaTestConfig::WriteFile(AlsaTestConfig::FileInput(), "");
    const std::string project = TestEnvironment::ScratchDir() + "/alsa-project";
    std::filesystem::create_directories(project);

    CEngineHarness engine;
    UseAlsa(engine);
    GetAppConfig()->SetWDMOutput(kFilePcm);
    GetAppConfig()->SetWDMInput(kFilePcm);
    ASSERT_EQ(S_OK, engine.BringUp());
    CMidiDoc* pDoc = engine.MakeDocument();
    pDoc->SetPathName(WindowsPathFromHost(project.c_str()).c_str());
    engine.Transport()->UpdateEngine();
    ASSERT_TRUE(engine.Transport()->IsDeviceOpen());
    {
        CCritSecPtr& graphLock = pDoc->GetGraphLock();
        graphLock.Lock();
        engine.BuildGraph();
        const HRESULT hrLocate = engine.Transport()->LocateAndRestart(0, TRUE);
        graphLock.Unlock();
        ASSERT_EQ(S_OK, hrLocate);
    }

    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
    pTrack->SetName(u"Line");
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    CAudioRecorder* pRecorder = engine.Transport()->GetAudioRecorder();
    ASSERT_EQ(S_OK, engine.Transport()->Play());
    ASSERT_EQ(S_OK, pRecorder->Arm());
    {
        CTestEvent delivered;
        engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 10, delivered);
        ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    }
    {
        std::ofstream file(AlsaTestConfig::FileInput(), std::ios::binary | std::ios::app);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    // The input takes 40 buffers; the take goes on well past it.
    CTestEvent delivered;
    engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 100, delivered);
    ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    ASSERT_EQ(S_OK, engine.Transport()->Stop());
    EXPECT_EQ(S_OK, engine.Transport()->CloseAudioDevice());

    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    auto* pEvent = pTrack->GetTimeline()->at(0).GetPattern()->GetAudioEvent();
    ASSERT_NE(nullptr, pEvent);
    const LONG lLength = GetAudioEventHooks().pfnGetLength(pEvent);
    ASSERT_EQ(2, pEvent->GetChannelCount());
    std::vector<float> frames(static_cast<size_t>(lLength) * 2);
    ASSERT_EQ(1, pEvent->ReadFramesFloat(0, lLength, frames.data()));
    // Silence, then the input whole, frame for frame.
    LONG lFirst = 0;
    while (lFirst < lLength && frames[2 * static_cast<size_t>(lFirst)] == 0.0f)
        ++lFirst;
    ASSERT_GE(lLength - lFirst, kInputFrames);
    LONG lDiffering = 0;
    for (LONG f = 0; f < kInputFrames; ++f)
    {
        const float left = static_cast<float>(f + 1) / 32768.0f;
        const size_t at = 2 * static_cast<size_t>(lFirst + f);
        if (frames[at] != left || frames[at + 1] != -left)
            ++lDiffering;
    }
    EXPECT_EQ(0, lDiffering);
}

TEST_F(TransportAlsaTest, ABusyDeviceIsReportedWithItsNameAndTheEngineRunsOnWithoutIt)
{
    CEngineHarness engine;
    UseAlsa(engine);
    GetAppConfig()->SetWDMOutput(kFaultPcm);
    ASSERT_EQ(S_OK, engine.BringUp());
    engine.MakeDocument();
    AlsaTestConfig::SetFault("busy");
    Ui().Clear();
    engine.Transport()->UpdateEngine();
    EXPECT_FALSE(engine.Transport()->IsDeviceOpen());
    EXPECT_TRUE(engine.Transport()->IsReady());
    ASSERT_FALSE(Ui().messages.empty());
    EXPECT_GE(Ui().messages[0].Find(u"CreateRenderPin failed on device Test fault PCM (morvane_fault)."), 0);
    EXPECT_GE(Ui().messages[0].Find(u"Morvane cannot access your sound card."), 0);
    EXPECT_EQ(1, Ui().Count(IDS_AUDIO_INIT_FAILED));
}

// The failure asks for a rebuild, the reopen fails and is reported, the transport stops.
TEST_F(TransportAlsaTest, ADeviceThatFailsWhilePlayingEndsInTheReportAndAStoppedTransport)
{
    for (const char* fault : {"nodev", "stall"})
    {
        SCOPED_TRACE(fault);
        AlsaTestConfig::SetFault("");
        CEngineHarness engine;
        UseAlsa(engine);
        GetAppConfig()->SetWDMOutput(kFaultPcm);
        engine.BringUpWithGraph();
        CTransport* pTransport = engine.Transport();
        CTestEvent delivered;
        engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 10, delivered);
        ASSERT_EQ(S_OK, pTransport->Play());
        ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
        AlsaTestConfig::SetFault(fault);
        // The device asks for a rebuild; the main window's tick runs it, and the reopen finds
        // the device gone.
        ASSERT_TRUE(Waits::Until([&] { return !pTransport->IsReady(); }, kGuardMs));
        AlsaTestConfig::SetFault("busy");
        ExpectTheRebuildCannotReopenAndStops(pTransport);
        ASSERT_FALSE(Ui().messages.empty());
        EXPECT_GE(Ui().messages[0].Find(u"WDM Play - Unexpected error."), 0);
        EXPECT_GE(Ui().messages[0].Find(u"CreateRenderPin failed on device Test fault PCM (morvane_fault)."), 0);
        EXPECT_EQ(1, Ui().Count(IDS_AUDIO_INIT_FAILED));
    }
}

// ALSA's "null" PCM, the default on a machine without a card, takes every frame at once: the
// WDM device over it is paced by the stream's own clock, so the song moves at the rate, never
// ahead of the time that passed (by more than the device's buffering). Real time, a second.
TEST_F(TransportAlsaTest, OnTheNullPcmTheSongMovesInRealTime)
{
    CEngineHarness engine;
    UseTwentyFourBits();
    UseAlsa(engine);
    GetAppConfig()->SetWDMOutput(u"ATI Rage Mobility (morvane_rage)");
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    const LONG lRate = pTransport->GetSampleRate();
    const LONG lBuffer = pTransport->GetBufferFrames();
    ASSERT_GT(lRate, 0);
    ASSERT_GT(lBuffer, 0);
    const LONG lBuffers = lRate / lBuffer;  // about a second of buffers
    CTestEvent delivered;
    CSignalSource* pSource = engine.Source();
    pSource->SignalAt(pSource->GetDeliveries() + lBuffers, delivered);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    LONGLONG llPosition = 0;
    ASSERT_EQ(S_OK, pTransport->TickToSample(pTransport->GetCurrentTick(), &llPosition));
    ASSERT_EQ(S_OK, pTransport->Stop());
    // The song's position against the time: never ahead by more than the buffers in flight.
    const double dPlayed = static_cast<double>(llPosition) / lRate;
    const double dElapsed = std::chrono::duration<double>(elapsed).count();
    const double dSlack = 4.0 * lBuffer / lRate;
    EXPECT_GE(dPlayed, 0.5 * lBuffers * lBuffer / lRate);
    EXPECT_LE(dPlayed, dElapsed + dSlack) << "played " << dPlayed << " s in " << dElapsed << " s";
}
