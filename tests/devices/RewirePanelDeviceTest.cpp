// The ReWire panel device across two processes: the tests' host program owns the mailslot,
// the mapping and the events; the device serves its requests in chunks, follows its transport
// state, hands its MIDI on, and sends its messages. A hostile host writes nothing outside the
// pairs and never hangs the device.

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "CMvRewireDevice.h"
#include "IGroovePaneRecorder.h"
#include "CStoppedTransport.h"
#include "DeviceTestSupport.h"
#include "ManualClock.h"
#include "PanelHostProcess.h"
#include "RewireHostCommand.h"
#include "ModuleApi.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // The engine's side: renders the running frame number into the left channel and its
    // negative into the right, keeps the chunks, the transport calls and the MIDI.
    class CPanelTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE* pOutput, BYTE*, LONG lBytes, LONG lFrames, LONG*) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto* pSamples = reinterpret_cast<float*>(pOutput);
            for (LONG f = 0; f < lFrames && f * 8 < lBytes; ++f, ++m_lFrame)
            {
                pSamples[2 * f] = static_cast<float>(m_lFrame);
                pSamples[2 * f + 1] = -static_cast<float>(m_lFrame);
            }
            m_chunks.push_back(lFrames);
            return S_OK;
        }
        HRESULT RequestReset() override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nResets;
            return S_OK;
        }
        BOOL IsPlaying() override { return m_bPlaying; }
        LONG GetPlayPosition(BOOL) override { return m_lTick; }
        HRESULT Play() override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back("play");
            m_bPlaying = TRUE;
            return S_OK;
        }
        HRESULT Stop() override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back("stop");
            m_bPlaying = FALSE;
            // The transport ends a groove-matrix pass when it stops.
            m_grooveRecorder.FinishRecording(m_lTick, nullptr);
            return S_OK;
        }
        IGroovePaneRecorder* GetGroovePaneRecorder() override { return &m_grooveRecorder; }

        // A groove-matrix recorder that notes its passes' beginnings and ends.
        struct CPassRecorder : IGroovePaneRecorder
        {
            BOOL IsRecording() const override { return bRecording.load(); }
            HRESULT BeginRecording() override
            {
                bRecording = TRUE;
                ++nBegins;
                return S_OK;
            }
            HRESULT FinishRecording(LONG, CCommand*) override
            {
                if (!bRecording.exchange(FALSE))
                    return S_FALSE;
                ++nFinishes;
                return S_OK;
            }
            std::atomic<BOOL> bRecording{FALSE};
            std::atomic<int> nBegins{0};
            std::atomic<int> nFinishes{0};
        } m_grooveRecorder;
        HRESULT Locate(LONG lTick) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back("locate " + std::to_string(lTick));
            m_lTick = lTick;
            return S_OK;
        }
        HRESULT SetLoop(LONG lStart, LONG lEnd, BOOL bOn, BOOL) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back("loop " + std::to_string(lStart) + " " + std::to_string(lEnd) + " " + std::to_string(bOn));
            m_bLoopOn = bOn;
            return S_OK;
        }
        BOOL IsLoopOn(BOOL) override { return m_bLoopOn; }
        LONG DispatchReWireMidi(DWORD dwMessage, LONG lTime) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_midi.emplace_back(dwMessage, lTime);
            return 1;
        }

        std::vector<LONG> Chunks()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::vector<LONG> chunks;
            chunks.swap(m_chunks);
            return chunks;
        }
        std::vector<std::string> Calls()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::vector<std::string> calls;
            calls.swap(m_calls);
            return calls;
        }
        std::vector<std::pair<DWORD, LONG>> Midi()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::vector<std::pair<DWORD, LONG>> midi;
            midi.swap(m_midi);
            return midi;
        }
        int Resets()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_nResets;
        }

        std::atomic<BOOL> m_bPlaying{FALSE};
        std::atomic<LONG> m_lTick{0};

    private:
        std::mutex m_lock;
        LONG m_lFrame = 0;
        std::vector<LONG> m_chunks;
        std::vector<std::string> m_calls;
        std::vector<std::pair<DWORD, LONG>> m_midi;
        int m_nResets = 0;
        std::atomic<BOOL> m_bLoopOn{FALSE};
    };

    // The process's views of named events and mappings (each open event or mapping has one).
    int NamedObjectViews()
    {
        std::ifstream maps("/proc/self/maps");
        int nViews = 0;
        for (std::string line; std::getline(maps, line);)
            nViews += line.find("/dev/shm/morvane-") != std::string::npos;
        return nViews;
    }

    std::string Set(DWORD dwOffset, LONG lValue)
    {
        return "set " + std::to_string(dwOffset) + " " + std::to_string(lValue);
    }

    class RewirePanelDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The device's name is a string of the program's resources.
            static HMODULE s_hResources = LoadLibrary(u"JovResMv2.dll");
            AfxSetResourceHandle(s_hResources);
            GetAppConfig()->SetRewireDecimationMS(10);
            ASSERT_TRUE(m_host.Start());
            // A host at 44100 Hz, stopped at the program's position, 120 BPM in 4/4.
            for (const std::string& line : {Set(CRewireDevice::kSampleRate, 44100), Set(CRewireDevice::kTempo, 120000),
                                            Set(CRewireDevice::kMeterNumerator, 4), Set(CRewireDevice::kMeterDenominator, 4)})
                ASSERT_EQ("ok", m_host.Ask(line));
        }

        void TearDown() override { m_host.Stop(); }

        // The messages waiting in the host's mailslot, as hex lines.
        std::vector<std::string> Messages()
        {
            std::vector<std::string> lines = m_host.AskUntil("messages", "end");
            if (!lines.empty())
                lines.pop_back();
            return lines;
        }

        CPanelHostProcess m_host;
        CPanelTransport m_transport;
    };

    const std::string kStarts = "message ff 00 d5 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string kStops = "message ff 00 d5 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
}

TEST_F(RewirePanelDeviceTest, RequestsAreRenderedInChunksIntoThePairsAndAcknowledged)
{
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    ASSERT_EQ(S_OK, device.Open(44100, 32, 512));
    EXPECT_EQ(8, device.GetFormat()->nBlockAlign);
    int nSize = 0;
    device.GetBufferSize(&nSize);
    EXPECT_EQ(16384, nSize);
    ASSERT_EQ(S_OK, device.Start());

    // 10 ms at 44100 Hz: 1000 frames are 441 + 441 + 118, one pass of the host state first.
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 1000)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(std::vector<LONG>({441, 441, 118}), m_transport.Chunks());
    EXPECT_EQ(std::vector<std::string>({"loop 0 0 0"}), m_transport.Calls());  // the host's loop, taken over
    EXPECT_EQ("pair 0 1 0 -0 1 -1", m_host.Ask("pair 0 2"));
    const std::string tail = m_host.Ask("pair 0 1000");
    EXPECT_EQ(" 999 -999", tail.substr(tail.size() - 9));
    EXPECT_EQ("pair 1 0 0 0", m_host.Ask("pair 1 1"));
    EXPECT_EQ(0, m_transport.Resets());

    // 0 frames: the host state applied (the host plays), nothing rendered, acknowledged.
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 0)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kHostState, 1)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_TRUE(m_transport.Chunks().empty());
    EXPECT_EQ(std::vector<std::string>({"play"}), m_transport.Calls());
    EXPECT_EQ("pair 0 0", m_host.Ask("pair 0 0"));

    // The host's rate changes: the capability word follows and the engine rebuilds.
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kSampleRate, 48000)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(1, m_transport.Resets());
    unsigned caps = 0;
    device.GetDeviceInfo(nullptr, nullptr, 0, &caps, nullptr);
    EXPECT_EQ(0xF000u, caps);

    EXPECT_EQ(S_OK, device.Stop());
    EXPECT_EQ(std::vector<std::string>({kStarts, kStops}), Messages());
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, TheHostsMidiReachesTheEngineWithinItsChunk)
{
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    ASSERT_EQ(S_OK, device.Start());
    // Three events at frames 0, 500 and 999 of a 1000-frame request (chunks of 441).
    const LONG offsets[3] = {0, 500, 999};
    for (LONG i = 0; i < 3; ++i)
    {
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEvents + 8 * i, offsets[i])));
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEvents + 8 * i + 4, 0x403C90 + i)));
    }
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEventCount, 3)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 1000)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    // Each at its time in ms from its chunk's start (nothing was rendered before).
    const auto midi = m_transport.Midi();
    ASSERT_EQ(3u, midi.size());
    EXPECT_EQ(0x403C90u, midi[0].first);
    EXPECT_EQ(0, midi[0].second);
    EXPECT_EQ((500 - 441) * 1000 / 44100, midi[1].second);
    EXPECT_EQ((999 - 882) * 1000 / 44100, midi[2].second);
    // Every event delivered: the count in the block is cleared.
    EXPECT_EQ("value 0", m_host.Ask("get " + std::to_string(CRewireDevice::kEventCount)));
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, AHostileHostWritesNothingOutsideThePairsAndIsAcknowledged)
{
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    ASSERT_EQ(S_OK, device.Start());
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
        std::vector<LONG> wantChunks;
        size_t wantMidi;
    };
    const Case cases[] = {
        {"40000 frames", {Set(CRewireDevice::kFramesRequested, 40000)}, {}, 0},
        {"negative frames", {Set(CRewireDevice::kFramesRequested, -5)}, {}, 0},
        {"600 events far outside", {Set(CRewireDevice::kFramesRequested, 100), Set(CRewireDevice::kEventCount, 600),
                                    Set(CRewireDevice::kEvents, 1 << 30), Set(CRewireDevice::kEvents + 8, -7)},
         {100}, 512},
        {"tempo 0, denominator 3", {Set(CRewireDevice::kFramesRequested, 10), Set(CRewireDevice::kTempo, 0),
                                    Set(CRewireDevice::kMeterDenominator, 3)},
         {10}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& line : c.lines)
            ASSERT_EQ("ok", m_host.Ask(line));
        ASSERT_EQ("ack", m_host.Ask("request 60000"));
        EXPECT_EQ(c.wantChunks, m_transport.Chunks());
        EXPECT_EQ(c.wantMidi, m_transport.Midi().size());
        EXPECT_EQ(c.wantChunks.empty() ? "pair 0 0" : "pair 0 1", m_host.Ask("pair 0 0"));
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEventCount, 0)));
    }
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, TheHostStoppedAtZeroMovesTheProgramThereOnTheSecondRequest)
{
    m_transport.m_lTick = 960;
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    ASSERT_EQ(S_OK, device.Start());
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(std::vector<std::string>({"loop 0 0 0"}), m_transport.Calls());  // no locate yet
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(std::vector<std::string>({"locate 0"}), m_transport.Calls());
    // A position elsewhere moves it at once (ticks x 16 on the wire); relocated while playing:
    // stop, locate, play.
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kSongPosition, 1920 * 16)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(std::vector<std::string>({"locate 1920"}), m_transport.Calls());
    m_transport.m_bPlaying = TRUE;
    m_transport.m_grooveRecorder.bRecording = TRUE;   // a groove-matrix pass runs
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kHostState, 2)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kSongPosition, 3840 * 16)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    EXPECT_EQ(std::vector<std::string>({"stop", "locate 3840", "play"}), m_transport.Calls());
    // The stop ended the pass; it begins again at the new position.
    EXPECT_EQ(1, m_transport.m_grooveRecorder.nFinishes.load());
    EXPECT_EQ(1, m_transport.m_grooveRecorder.nBegins.load());
    EXPECT_TRUE(m_transport.m_grooveRecorder.IsRecording());
    // The host's loop is taken over once.
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kHostState, 1)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kLoopStart, 960 * 16)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kLoopEnd, 1920 * 16)));
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kLoopOn, 1)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    // A host that plays tells the engine to play at every request (it does not record).
    EXPECT_EQ(std::vector<std::string>({"play", "loop 960 1920 1", "play"}), m_transport.Calls());
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, MessagesReachTheHostUnlessTheHostCausedThem)
{
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    CString strName;
    device.GetDeviceInfo(nullptr, &strName, 0, nullptr, nullptr);
    EXPECT_EQ(CString(u"ReWire Device"), strName);
    EXPECT_EQ(S_OK, device.NotifyPlay());
    EXPECT_EQ(S_OK, device.NotifyStop());
    EXPECT_EQ(S_OK, device.NotifyPosition(100));
    EXPECT_EQ(S_OK, device.SendPanelMessage(10, 20, TRUE));
    // While the transport plays a position goes unsent; while the host's command runs, nothing.
    m_transport.m_bPlaying = TRUE;
    EXPECT_EQ(S_FALSE, device.NotifyPosition(200));
    {
        CRewireHostCommand command;
        EXPECT_EQ(S_OK, device.NotifyStop());
        EXPECT_EQ(S_OK, device.SendPanelMessage(1, 2, FALSE));
    }
    EXPECT_EQ(std::vector<std::string>({
                  "message 0f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                  "message 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                  "message 0b 00 00 00 40 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                  "message 0e 00 00 00 a0 00 00 00 40 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
              }),
              Messages());
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, AShortMappingOrAMissingHostFailsInitializeAndAKilledHostLeavesStopPrompt)
{
    m_host.Stop();
    CMvRewireDevice missing(&m_transport, GetAppConfig());
    EXPECT_EQ(E_FAIL, missing.Initialize());

    ASSERT_TRUE(m_host.Start({"--mapping-bytes", "1048576"}));
    CMvRewireDevice shortMapping(&m_transport, GetAppConfig());
    EXPECT_EQ(E_FAIL, shortMapping.Initialize());
    m_host.Stop();

    ASSERT_TRUE(m_host.Start());
    CMvRewireDevice device(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, device.Initialize());
    ASSERT_EQ(S_OK, device.Start());
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 64)));
    ASSERT_EQ("ack", m_host.Ask("request 60000"));
    kill(m_host.Pid(), SIGKILL);
    m_host.Stop();
    // No pulse reaches a thread waiting for a host that is gone; its 100-ms waits end it.
    EXPECT_EQ(S_OK, device.Stop());
    EXPECT_EQ(S_OK, device.Shutdown(0));
}

TEST_F(RewirePanelDeviceTest, AStopThatGivesUpOnAHungRequestLeavesTheThreadItsBlockAndTheDeviceCanGo)
{
    devicetest::CHangingTransport transport;
    ManualClock clock;
    const int nViewsBefore = NamedObjectViews();
    auto pDevice = std::make_unique<CMvRewireDevice>(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, pDevice->Initialize());
    EXPECT_GT(NamedObjectViews(), nViewsBefore);
    ASSERT_EQ(S_OK, pDevice->Start());
    ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 64)));
    ASSERT_EQ("timeout", m_host.Ask("request 0"));
    ASSERT_TRUE(transport.WaitEntered());

    // The render never returns: Stop gives up after its 10 s and says so.
    EXPECT_EQ(E_FAIL, devicetest::StopUnderTheClock([&] { return pDevice->Stop(); }, clock));
    EXPECT_EQ(E_FAIL, pDevice->Start());
    EXPECT_EQ(S_OK, pDevice->Shutdown(0));
    EXPECT_EQ(E_FAIL, pDevice->Initialize());  // the events and the view are the thread's now
    EXPECT_GT(NamedObjectViews(), nViewsBefore);

    // The device goes at once; the thread, released, touches it no more, acknowledges the
    // request it finished through its own block and frees that (the events and the view).
    EXPECT_TRUE(Waits::FinishesWithin([&] { pDevice.reset(); }, Waits::kDefaultMs, "deleting the device"));
    transport.Release();
    EXPECT_TRUE(Waits::Until([&] { return transport.HasLeft() && NamedObjectViews() == nViewsBefore; }));
    EXPECT_EQ("ack", m_host.Ask("request 0"));  // the late acknowledgement, still waiting
    EXPECT_EQ(std::vector<std::string>({kStarts}), Messages());
}
