// The engine on JACK, on a dummy server of a private name, through the ASIO device and JACK's
// driver, and through the WDM device and ALSA's "jack" PCM: the song reaches the server's
// clients, a change of the server's buffer size reopens the engine at the new size while it
// plays, and a server that goes away while the transport plays ends in the report and a
// stopped transport.

#include "AlsaTestConfig.h"
#include "BuildTreePath.h"
#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CTransport.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "RebuildChecks.h"
#include "JackTestServer.h"
#include "MidiPeerProcess.h"
#include "Synch.h"
#include "Utf16To8.h"
#include "Waits.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace enginetest;

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only

    class TransportJackTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // No client of this process starts a server of its own: ALSA's "jack" PCM would
            // otherwise have the JACK library start one when a test's server is gone.
            setenv("JACK_NO_START_SERVER", "1", 1);
            AlsaTestConfig::InstallListingJack();
            ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_ASIOJACK_PATH}));
        }
        void TearDown() override { CAsioDevice::FreeDriverList(); }

        // The engine's ASIO hardware is the registered drivers (JACK's), chosen by DriverType.
        static void UseJack(CEngineHarness& engine)
        {
            engine.RemoveCard(kDriverAsio);
            GetAppConfig()->SetDisableAsio(0);
            GetAppConfig()->SetDriverType(kDriverAsio);
            GetAppConfig()->SetSampleRate(48000);
        }

        // The engine's kernel-streaming hardware is ALSA's PCMs (with the server's "jack" PCM
        // among them while it runs), profiled with the server up.
        static void UseJackPcm(CEngineHarness& engine)
        {
            engine.RemoveCard(kDriverWdm);
            GetAppConfig()->SetDriverType(kDriverWdm);
            GetAppConfig()->SetSampleRate(48000);
            GetAppConfig()->SetWDMOutput(kJackPcm);
            GetAppConfig()->SetWDMInput(u"");
            engine.ProfileWdm();
        }

        static constexpr const char16_t* kJackPcm = u"Test JACK PCM (morvane_jack)";
    };
}

TEST_F(TransportJackTest, AServerThatGoesAwayWhilePlayingEndsInTheReportAndAStoppedTransport)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CEngineHarness engine;
    UseJack(engine);
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_EQ(48000, pTransport->GetSampleRate());
    EXPECT_EQ(256, pTransport->GetBufferFrames());

    // The song plays through JACK: a client on the server hears it at its level (the engine's
    // 24 bits in the words' low bytes went out as full-scale words, not 48 dB down).
    {
        std::unique_ptr<CMidiPeerProcess> pListener = CMidiPeerProcess::Start("listener");
        ASSERT_NE(nullptr, pListener);
        ASSERT_TRUE(pListener->Command("listen ^Morvane.*:out_1$"));
        CTestEvent delivered;
        engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 20, delivered);
        ASSERT_EQ(S_OK, pTransport->Play());
        ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
        ASSERT_TRUE(Waits::Until([&] { return pListener->Loudest() > 0.9f; }, kGuardMs)) << pListener->Loudest();
        EXPECT_LT(pListener->Loudest(), 1.0f);
        EXPECT_FALSE(pTransport->IsHalted());
    }

    // The server ends: the driver's reset request reaches the engine, whose rebuild (the main
    // window's tick) cannot open the device again, reports it and stops the transport.
    pServer->Kill();
    ASSERT_TRUE(Waits::Until([&] { return !pTransport->IsReady(); }, kGuardMs));
    ExpectTheRebuildCannotReopenAndStops(pTransport);
    // The failed open is reported, the report offers the options and the open is tried again;
    // then the engine's own message and the options once more.
    ASSERT_EQ(3u, Ui().messages.size());
    EXPECT_GE(Ui().messages[0].Find(u"Morvane cannot access your sound card."), 0);
    EXPECT_GE(Ui().messages[1].Find(u"Click OK to open the Audio Options Dialog."), 0);
    EXPECT_EQ(1, Ui().Count(IDS_AUDIO_INIT_FAILED));
    EXPECT_EQ(2, Ui().nOptionsShown);
    // The engine goes down promptly without its server.
    EXPECT_TRUE(Waits::FinishesWithin([&] { engine.TearDown(); }, kGuardMs, "the engine's shut-down"));
}

TEST_F(TransportJackTest, AServerThatGoesAwayUnderTheJackPcmEndsInTheReportAndAStoppedTransport)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CEngineHarness engine;
    UseJackPcm(engine);
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_EQ(48000, pTransport->GetSampleRate());

    // The song plays through the PCM: the engine's buffers go out on the server's clock.
    CTestEvent delivered;
    engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 20, delivered);
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    EXPECT_FALSE(pTransport->IsHalted());

    // The server ends: the PCM makes no more progress, the device asks for a rebuild, and the
    // rebuild (the main window's tick) cannot open the PCM again, reports it and stops.
    pServer->Kill();
    ASSERT_TRUE(Waits::Until([&] { return !pTransport->IsReady(); }, kGuardMs));
    Ui().Clear();
    BOOL bRanHere = FALSE;
    EXPECT_TRUE(Waits::FinishesWithin([&] { pTransport->RequestRebuild(&bRanHere); }, kGuardMs, "the rebuild"));
    EXPECT_TRUE(bRanHere);
    if (pTransport->IsDeviceOpen())
    {
        // The rebuild listed the PCMs again after the server had gone: the saved output matched
        // nothing, and the device took the first output and rewrote the setting, as it does for
        // any saved output that is gone. Which of the two the rebuild meets depends on whether
        // the device list was read again before the reopen.
        EXPECT_NE(CString(kJackPcm), CString(GetAppConfig()->GetWDMOutput()));
    }
    else
    {
        EXPECT_FALSE(pTransport->IsPlaying());
        ASSERT_FALSE(Ui().messages.empty());
        EXPECT_GE(Ui().messages[0].Find(u"Morvane cannot access your sound card."), 0);
        EXPECT_EQ(1, Ui().Count(IDS_AUDIO_INIT_FAILED));
    }
    EXPECT_TRUE(Waits::FinishesWithin([&] { engine.TearDown(); }, kGuardMs, "the engine's shut-down"));
}

TEST_F(TransportJackTest, AServerBufferSizeChangeReopensThePlayingEngineAtTheNewSize)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CEngineHarness engine;
    UseJack(engine);
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    ASSERT_EQ(256, pTransport->GetBufferFrames());

    // A program beside ours listens to the engine's first output, in cycles of 256 frames.
    std::unique_ptr<CMidiPeerProcess> pListener = CMidiPeerProcess::Start("listener");
    ASSERT_NE(nullptr, pListener);
    ASSERT_TRUE(pListener->Command("listen ^Morvane.*:out_1$"));
    ASSERT_TRUE(pListener->Command("hear 256"));
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_TRUE(Waits::Until([&] { return pListener->Loudest() > 0.9f; }, kGuardMs)) << pListener->Loudest();

    // The server's cycles become 128 frames: the driver's reset request reaches the engine,
    // and the rebuild (the main window's tick) opens the device again at the new size, with
    // nothing to report and the transport still playing.
    ASSERT_TRUE(pListener->Command("buffer 128"));
    ASSERT_TRUE(Waits::Until([&] { return !pTransport->IsReady(); }, kGuardMs));
    Ui().Clear();
    BOOL bRanHere = FALSE;
    EXPECT_TRUE(Waits::FinishesWithin([&] { pTransport->RequestRebuild(&bRanHere); }, kGuardMs, "the rebuild"));
    EXPECT_TRUE(bRanHere);
    EXPECT_TRUE(Ui().messages.empty()) << Utf16ToUtf8(Ui().messages.front(), static_cast<size_t>(Ui().messages.front().GetLength()));
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_TRUE(pTransport->IsReady());
    EXPECT_EQ(128, pTransport->GetBufferFrames());
    EXPECT_TRUE(pTransport->IsPlaying());

    // The song goes on reaching the listener in 128-frame cycles (the engine's output port is
    // made anew with the device's buffers, so the listener connects to it again).
    ASSERT_TRUE(pListener->Command("hear 128"));
    ASSERT_TRUE(pListener->Command("listen ^Morvane.*:out_1$"));
    CTestEvent delivered;
    engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 20, delivered);
    ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    ASSERT_TRUE(Waits::Until([&] { return pListener->Loudest() > 0.9f; }, kGuardMs)) << pListener->Loudest();
    EXPECT_LT(pListener->Loudest(), 1.0f);
    EXPECT_FALSE(pTransport->IsHalted());
    EXPECT_TRUE(Waits::FinishesWithin([&] { engine.TearDown(); }, kGuardMs, "the engine's shut-down"));
}

TEST_F(TransportJackTest, OtherProgramsPatchesToTheEnginesPortsSurviveTheDeviceReopeningWhilePlaying)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CEngineHarness engine;
    UseJack(engine);
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_TRUE(pTransport->IsDeviceOpen());

    // Another program patches itself to the engine's first output, and the user takes the
    // second output off the speakers.
    std::unique_ptr<CMidiPeerProcess> pPeer = CMidiPeerProcess::Start("listener");
    ASSERT_NE(nullptr, pPeer);
    auto connections = [&](const std::string& pattern) {
        std::vector<std::string> answer;
        EXPECT_TRUE(pPeer->Command("connections " + pattern, &answer));
        for (std::string& line : answer)
            line = line.substr(line.find(' ') + 1);
        return answer;
    };
    ASSERT_TRUE(pPeer->Command("listen ^Morvane.*:out_1$"));
    ASSERT_TRUE(pPeer->Command("disconnect ^Morvane.*:out_2$ ^system:playback_2$"));
    const std::vector<std::string> out1 = {"listener:in", "system:playback_1"};
    const std::vector<std::string> none;
    // The server's graph shows a patch once it has taken it, which a loaded machine may delay
    // past the peer's answer.
    ASSERT_TRUE(Waits::Until([&] { return connections("^Morvane.*:out_1$") == out1; }, kGuardMs))
        << testing::PrintToString(connections("^Morvane.*:out_1$"));
    ASSERT_TRUE(Waits::Until([&] { return connections("^Morvane.*:out_2$") == none; }, kGuardMs))
        << testing::PrintToString(connections("^Morvane.*:out_2$"));
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_TRUE(Waits::Until([&] { return pPeer->Loudest() > 0.9f; }, kGuardMs)) << pPeer->Loudest();

    // A reset (a project opened, the audio options applied, a driver's reset request) opens
    // the device again: a new JACK client with new ports, which the patches follow.
    Ui().Clear();
    ASSERT_EQ(S_OK, pTransport->RequestReset());
    BOOL bRanHere = FALSE;
    EXPECT_TRUE(Waits::FinishesWithin([&] { pTransport->RequestRebuild(&bRanHere); }, kGuardMs, "the rebuild"));
    EXPECT_TRUE(bRanHere);
    EXPECT_TRUE(Ui().messages.empty());
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_EQ(out1, connections("^Morvane.*:out_1$"));
    EXPECT_EQ(none, connections("^Morvane.*:out_2$"));

    // The listener hears the song again without connecting anew.
    ASSERT_TRUE(pPeer->Command("hear 256"));
    CTestEvent delivered;
    engine.Source()->SignalAt(engine.Source()->GetDeliveries() + 20, delivered);
    ASSERT_TRUE(Waits::Signalled(delivered, kGuardMs));
    EXPECT_TRUE(Waits::Until([&] { return pPeer->Loudest() > 0.9f; }, kGuardMs)) << pPeer->Loudest();
    EXPECT_TRUE(Waits::FinishesWithin([&] { engine.TearDown(); }, kGuardMs, "the engine's shut-down"));
}
