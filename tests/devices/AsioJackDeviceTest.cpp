// The ASIO device over JACK's driver on the dummy server of a private name: the server's
// physical ports as pairs, an impulse sent out and looped back by a peer client, the same
// through a second card's cable returning after the latency the driver reports, the rebuild a
// buffer-size change asks for, and a late cycle counted as an xrun.

#include "AsioDrivers.h"
#include "BuildTreePath.h"
#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CStoppedTransport.h"
#include "ChildProcess.h"
#include "DeviceTestSupport.h"
#include "JackDeparture.h"
#include "JackTestServer.h"
#include "MidiPeerProcess.h"
#include "Synch.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <jack/jack.h>
#include <string>

using namespace devicetest;

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only
    constexpr int32_t kImpulse = 0x40000000;

    // Sends one impulse on the left channel when armed (32-bit samples), else silence; notes
    // where in the streams it went out and where it came back.
    class CImpulseTransport : public CStoppedTransport
    {
    public:
        CImpulseTransport()
            : m_hHeard(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_hReset(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
              m_hHeld(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_hRelease(CreateEvent(nullptr, TRUE, FALSE, nullptr))
        {
        }
        ~CImpulseTransport()
        {
            CloseHandle(m_hHeard);
            CloseHandle(m_hReset);
            CloseHandle(m_hHeld);
            CloseHandle(m_hRelease);
        }

        HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG, LONG*) override
        {
            // A buffer held until the test lets it go: the cycle runs late.
            if (m_bHold.exchange(false))
            {
                SetEvent(m_hHeld);
                WaitForSingleObject(m_hRelease, kGuardMs);
            }
            const LONG lFrames = lBytes / 8;
            std::memset(pOutput, 0, static_cast<size_t>(lBytes));
            if (m_bArmed.exchange(false))
            {
                std::memcpy(pOutput, &kImpulse, sizeof(kImpulse));
                m_llSentAt = m_llFrames;
            }
            for (LONG f = 0; pCapture && m_llSentAt >= 0 && f < lFrames && m_llHeardAt < 0; ++f)
            {
                int32_t sample = 0;
                std::memcpy(&sample, pCapture + f * 8, sizeof(sample));
                if (sample != 0)
                {
                    m_llHeardAt = m_llFrames + f;
                    SetEvent(m_hHeard);
                }
            }
            m_llFrames += lFrames;
            m_lBytes = lBytes;
            return S_OK;
        }

        HRESULT RequestReset() override
        {
            SetEvent(m_hReset);
            return S_OK;
        }

        HANDLE m_hHeard;
        HANDLE m_hReset;
        HANDLE m_hHeld;
        HANDLE m_hRelease;
        std::atomic<bool> m_bArmed{false};       // the next buffer carries the impulse
        std::atomic<bool> m_bHold{false};        // the next buffer waits for m_hRelease
        std::atomic<LONGLONG> m_llSentAt{-1};
        std::atomic<LONGLONG> m_llHeardAt{-1};
        std::atomic<LONG> m_lBytes{0};

    private:
        LONGLONG m_llFrames = 0;
    };

    // A client beside the driver that loops its first output back into its first input. It
    // outlives the driver's client (CJackDeparture says why): CloseAfterTheDriver.
    struct SLoop
    {
        jack_client_t* client = nullptr;
        CJackDeparture driverLeaving{"Morvane"};

        bool Connect()
        {
            jack_status_t status{};
            client = jack_client_open("loop", JackNoStartServer, &status);
            if (!client)
                return false;
            driverLeaving.Watch(client);
            if (jack_activate(client) != 0)
                return false;
            return jack_connect(client, Port("out_1").c_str(), Port("in_1").c_str()) == 0;
        }
        // Call once the driver was let go.
        bool CloseAfterTheDriver()
        {
            const bool bSeen = driverLeaving.Seen();
            jack_client_close(client);
            client = nullptr;
            return bSeen;
        }
        std::string Port(const char* shortName)
        {
            const std::string pattern = std::string("^Morvane.*:") + shortName + "$";
            const char** ports = jack_get_ports(client, pattern.c_str(), nullptr, 0);
            std::string name = ports && ports[0] ? ports[0] : "";
            jack_free(ports);
            return name;
        }
        ~SLoop()
        {
            if (client)
                jack_client_close(client);
        }
    };

    // The xruns the driver's stream counted so far (-1 when it cannot tell).
    int StreamXruns()
    {
        AUDIO_STREAM_STATS stats{};
        stats.cbSize = sizeof(stats);
        return ASIOFuture(kAsioGetStreamStats, &stats) == ASE_SUCCESS ? static_cast<int>(stats.dwXruns) : -1;
    }

    // Sends an impulse and answers the frames until it came back (-1 when it never came in a
    // window without an xrun). A window an xrun fell in (a cycle run late may lose or shift
    // what it carried) is run again, at most five times in all.
    template <typename TXruns>
    LONGLONG ImpulseRoundTrip(CImpulseTransport& transport, TXruns xruns)
    {
        for (int nTry = 0; nTry < 5; ++nTry)
        {
            const int nXruns = xruns();
            ResetEvent(transport.m_hHeard);
            transport.m_llHeardAt = -1;
            transport.m_llSentAt = -1;
            transport.m_bArmed = true;
            const DWORD dwHeard = WaitForSingleObject(transport.m_hHeard, kGuardMs / 5);
            if (xruns() != nXruns)
                continue;
            EXPECT_EQ(WAIT_OBJECT_0, dwHeard) << "lost without an xrun";
            return dwHeard == WAIT_OBJECT_0 ? transport.m_llHeardAt.load() - transport.m_llSentAt.load() : -1;
        }
        ADD_FAILURE() << "an xrun in every window";
        return -1;
    }

    class AsioJackDeviceTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_ASIOJACK_PATH})); }

        void SetUp() override
        {
            GetAppConfig()->SetAsioOutput(u"");
            GetAppConfig()->SetAsioInput(u"");
        }
        void TearDown() override { CAsioDevice::FreeDriverList(); }
    };
}

TEST_F(AsioJackDeviceTest, EightOutputsAndTwoInputsAreFourPairsAndOne)
{
    CJackTestServer* pServer = CJackTestServer::Shared({48000, 256, 8, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CImpulseTransport transport;
    CAsioDevice asio(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    CDeviceList outputs;
    CDeviceList inputs;
    asio.EnumDevices(&outputs, 0);
    asio.EnumDevices(&inputs, 1);
    ASSERT_EQ(4u, outputs.names.size());
    EXPECT_EQ(CString(u"JACK system:playback_1"), outputs.names[0]);
    EXPECT_EQ(CString(u"JACK system:playback_7"), outputs.names[3]);
    EXPECT_EQ(std::vector<CString>({u"JACK system:capture_1"}), inputs.names);
    // The server's rate only, 32-bit samples, its buffer size fixed.
    EXPECT_EQ(0x8000u, outputs.capsWords[0]);
    DeviceProfile profile{};
    CString strName;
    ASSERT_EQ(S_OK, asio.GetDeviceInfo(nullptr, &strName, 0, nullptr, &profile));
    EXPECT_EQ(256, ComputeDeviceBufferFrames(100, 48000, 32, 4, &profile));
    EXPECT_EQ(S_OK, asio.Shutdown(1));
}

TEST_F(AsioJackDeviceTest, AnImpulseLoopedBackReturnsOnePeriodLaterAndASizeChangeAsksForARebuild)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CImpulseTransport transport;
    CAsioDevice asio(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_TRUE(asio.IsInputSelected());
    ASSERT_EQ(S_OK, asio.SetSampleMode(4));
    ASSERT_EQ(S_OK, asio.Open(48000, 32, 256));
    ASSERT_EQ(S_OK, asio.Start());
    SLoop loop;
    ASSERT_TRUE(loop.Connect());
    // Written in one cycle, read back by the driver in the next.
    EXPECT_EQ(256, ImpulseRoundTrip(transport, [] { return StreamXruns(); }));
    EXPECT_EQ(256 * 8, transport.m_lBytes.load());

    // The server's buffer size changes: the driver's reset request reaches the engine.
    ASSERT_EQ(0, jack_set_buffer_size(loop.client, 128));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(transport.m_hReset, kGuardMs));
    EXPECT_EQ(S_OK, asio.Stop());
    EXPECT_EQ(S_OK, asio.Close());
    EXPECT_EQ(S_OK, asio.Shutdown(1));
    EXPECT_TRUE(loop.CloseAfterTheDriver());
    // The rebuild loads the driver again and finds the new size.
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_EQ(S_OK, asio.Open(48000, 32, 128));
    int nSize = 0;
    asio.GetBufferSize(&nSize);
    EXPECT_EQ(128 * 8, nSize);
    EXPECT_EQ(S_OK, asio.Shutdown(1));
}

TEST_F(AsioJackDeviceTest, AnImpulseThroughACardsCableReturnsAfterTheReportedLatencyAndOnePeriod)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    // A second sound card on the server, as a bridge to another card shows itself to JACK:
    // physical ports whose latencies it sets itself, and a cable from its first output to its
    // first input. Its pairs are chosen, beside the server's own (whose latencies differ).
    constexpr LONG kPlaybackLatency = 96;
    constexpr LONG kCaptureLatency = 64;
    std::unique_ptr<CMidiPeerProcess> pCard = CMidiPeerProcess::Start("card");
    ASSERT_NE(nullptr, pCard);
    ASSERT_TRUE(pCard->Command("card " + std::to_string(kPlaybackLatency) + " " + std::to_string(kCaptureLatency)));
    GetAppConfig()->SetAsioOutput(u"JACK card:playback_1");
    GetAppConfig()->SetAsioInput(u"JACK card:capture_1");
    CImpulseTransport transport;
    CAsioDevice asio(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_EQ(S_OK, asio.SetSampleMode(4));
    ASSERT_EQ(S_OK, asio.Open(48000, 32, 256));
    ASSERT_EQ(S_OK, asio.Start());

    // The driver reports the card's latencies: those of the ports its buffers are connected to.
    LONG lInput = 0;
    LONG lOutput = 0;
    ASSERT_EQ(ASE_OK, ASIOGetLatencies(&lInput, &lOutput));
    EXPECT_EQ(kCaptureLatency, lInput);
    EXPECT_EQ(kPlaybackLatency, lOutput);

    // The impulse leaves the driver's buffer, spends the reported latency in the card and its
    // cable, and one period more on the way back (the driver reads the card's capture in the
    // cycle after it wrote the playback). A late cycle of either client, the card's or the
    // driver's, spoils the window.
    const LONGLONG llReturned = ImpulseRoundTrip(transport, [&] { return pCard->Xruns() + StreamXruns(); });
    EXPECT_EQ(lInput + lOutput + 256, llReturned);
    EXPECT_EQ(S_OK, asio.Stop());
    EXPECT_EQ(S_OK, asio.Close());
    EXPECT_EQ(S_OK, asio.Shutdown(1));
}

TEST_F(AsioJackDeviceTest, ABufferSwitchThatRunsLateIsCountedAsAnXrunOfTheStream)
{
    std::unique_ptr<CJackTestServer> pServer = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer);
    pServer->MakeDefault();
    CImpulseTransport transport;
    CAsioDevice asio(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_EQ(S_OK, asio.SetSampleMode(4));
    ASSERT_EQ(S_OK, asio.Open(48000, 32, 256));
    ASSERT_EQ(S_OK, asio.Start());
    AUDIO_STREAM_STATS stats{};
    stats.cbSize = sizeof(stats);
    ASSERT_EQ(ASE_SUCCESS, ASIOFuture(kAsioGetStreamStats, &stats));
    const DWORD dwBefore = stats.dwXruns;
    LONG lInput = 0;
    LONG lOutput = 0;
    ASSERT_EQ(ASE_OK, ASIOGetLatencies(&lInput, &lOutput));
    EXPECT_EQ(static_cast<DWORD>(lOutput), stats.dwLatencyFrames);
    EXPECT_EQ(256u, stats.dwPeriodFrames);

    // The engine's render holds the buffer switch past the server's next cycle: the server
    // reports the late cycle, and the stream counts it while the switch is still held.
    transport.m_bHold = true;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(transport.m_hHeld, kGuardMs));
    EXPECT_TRUE(Waits::Until([&] { return ASIOFuture(kAsioGetStreamStats, &stats) == ASE_SUCCESS && stats.dwXruns > dwBefore; }, kGuardMs));
    SetEvent(transport.m_hRelease);
    EXPECT_EQ(0u, stats.dwFailures);
    EXPECT_EQ(S_OK, asio.Stop());
    EXPECT_EQ(S_OK, asio.Close());
    EXPECT_EQ(S_OK, asio.Shutdown(1));
}
