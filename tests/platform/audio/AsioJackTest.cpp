// The ASIO host layer and the JACK driver: registered with regsvr, listed under
// "software\asio", loaded by name, streaming over JACK's dummy server with a peer client that
// listens to the outputs and feeds the inputs.

#include "AsioDrivers.h"
#include "BuildTreePath.h"
#include "JackDeparture.h"
#include "ChildProcess.h"
#include "JackTestServer.h"
#include "WinReg.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <jack/jack.h>
#include <string>
#include <vector>

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only

    // What the host's callbacks saw.
    struct SHost
    {
        std::atomic<int> switches{0};
        std::atomic<int> target{20};   // the switch that sets switched
        std::atomic<int> badOrder{0};  // a half that did not alternate
        // -1 stands for "no switch yet", so the first switch of a stream is not judged and may
        // start with either half.
        std::atomic<int> lastIndex{-1};
        std::atomic<int> resets{0};
        std::atomic<int32_t> lastInput{0};
        // The driver fills in the two half pointers of each entry. BufferSwitch relies on the
        // order CreateBuffers gives the entries, so the two must change together.
        ASIOBufferInfo buffers[3] = {};
        HANDLE switched = nullptr;  // set at the target switch
        HANDLE reset = nullptr;     // set by each reset request
    };
    // Global because the ASIO callbacks carry no context pointer. It outlives the single test, so
    // SetUp has to bring it back to its starting state.
    SHost g_host;

    void BufferSwitch(LONG index, ASIOBool)
    {
        // The exchange stores the new index and yields the previous one in one step. The sequence
        // 0, 1, 1 counts one bad switch, at the second 1.
        const int last = g_host.lastIndex.exchange(index);
        if (last >= 0 && last == index)
            ++g_host.badOrder;
        // Input channel 0 is entry 0; outputs 0 and 1 are entries 1 and 2.
        g_host.lastInput.store(static_cast<const int32_t*>(g_host.buffers[0].buffers[index])[0]);
        for (int entry = 1; entry < 3; ++entry)
        {
            auto* out = static_cast<int32_t*>(g_host.buffers[entry].buffers[index]);
            // The 256 frames are the period the servers in these tests are started with. A test
            // with a smaller period would need a smaller count here, or the loop would write past
            // the half.
            for (int i = 0; i < 256; ++i)
                out[i] = 0x10000000 * entry;  // 0.125 on the first output, 0.25 on the second
        }
        // Compared for equality, so the event is set once for a target, at the moment the count
        // reaches it. A new target must therefore lie ahead of the current count.
        if (++g_host.switches == g_host.target.load())
            SetEvent(g_host.switched);
    }

    LONG AsioMessage(LONG selector, LONG, void*, double*)
    {
        // Returning 1 tells the driver that the request was taken. The rebuild is not done here,
        // inside the driver's call; the event only hands the news to the waiting test.
        if (selector == kAsioResetRequest)
        {
            ++g_host.resets;
            SetEvent(g_host.reset);
            return 1;
        }
        return selector == kAsioEngineVersion ? 2 : 0;
    }

    // The rate callback does nothing. The null last entry is the time-info form of the buffer
    // switch, and AsioMessage answers 0 when asked whether the host supports it.
    ASIOCallbacks g_callbacks = {BufferSwitch, [](ASIOSampleRate) {}, AsioMessage, nullptr};

    // A client beside the driver: listens to its first output, feeds its first input. It
    // outlives the driver's client (CJackDeparture says why).
    struct SPeer
    {
        jack_client_t* client = nullptr;
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
        std::atomic<float> heard{0.0f};
        std::atomic<int> xruns{0};
        CJackDeparture driverLeaving{"Morvane"};

        bool Open()
        {
            jack_status_t status{};
            // JackNoStartServer makes the open fail when no server runs, where JACK might
            // otherwise start one of its own and the test would talk to the wrong server.
            client = jack_client_open("peer", JackNoStartServer, &status);
            if (!client)
            {
                ADD_FAILURE() << "the peer cannot open a client: status " << std::hex << status;
                return false;
            }
            in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            // The callbacks and the departure watch are set up before jack_activate, because JACK
            // does not accept new callbacks on an active client.
            jack_set_process_callback(client, Process, this);
            // The comma expression counts the xrun and then yields the 0 that JACK expects for
            // success.
            jack_set_xrun_callback(
                client, [](void* arg) { return ++static_cast<SPeer*>(arg)->xruns, 0; }, this);
            driverLeaving.Watch(client);
            const int activated = jack_activate(client);
            EXPECT_EQ(0, activated) << "the peer cannot start";
            return activated == 0;
        }
        // Lets the driver go while the peer stays, and waits until the peer has seen it leave.
        bool OutliveTheDriver()
        {
            // The exit has to come before the wait, since it is what makes the driver's client
            // leave. TearDown calls ASIOExit once more after this.
            ASIOExit();
            return driverLeaving.Seen();
        }
        static int Process(jack_nframes_t frames, void* arg)
        {
            auto* self = static_cast<SPeer*>(arg);
            // The last frame of the period is kept, the newest sample there is. The driver's
            // output is constant, so one sample stands for the whole period.
            self->heard.store(static_cast<const float*>(jack_port_get_buffer(self->in, frames))[frames - 1]);
            auto* out = static_cast<float*>(jack_port_get_buffer(self->out, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = -0.5f;
            return 0;
        }
        // The driver's port of a short name ("out_1").
        std::string DriverPort(const char* shortName)
        {
            // The ".*" admits a suffix that JACK adds when a client name is taken, as in
            // "Morvane-01:out_1". The "$" keeps "out_1" from also matching "out_10".
            const std::string pattern = std::string("^Morvane.*:") + shortName + "$";
            const char** ports = jack_get_ports(client, pattern.c_str(), nullptr, 0);
            // The name is copied before jack_free releases the array. No match gives an empty
            // string, which then shows up as a failed jack_connect in the test.
            std::string name = ports && ports[0] ? ports[0] : "";
            jack_free(ports);
            return name;
        }
        jack_nframes_t Latency(const char* port, jack_latency_callback_mode_t mode)
        {
            // JACK reports a range, as a port can be reached over several paths; the longest path
            // is the one compared with the driver's figure.
            jack_latency_range_t range{};
            jack_port_get_latency_range(jack_port_by_name(client, port), mode, &range);
            return range.max;
        }
        ~SPeer()
        {
            // The client is still null when Open failed or was not called.
            if (client)
                jack_client_close(client);
        }
    };

    class AsioJackTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The driver is found through the registry, so it must be registered before any test
            // loads it by name.
            ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_ASIOJACK_PATH}));
            // Manual reset: once the target is reached it stays set until ResetEvent, so a test
            // that waits a second time has to reset it first.
            g_host.switched = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            // Auto reset: a successful wait uses the signal up, so the next wait needs a new
            // request.
            g_host.reset = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        }
        static void TearDownTestSuite()
        {
            CloseHandle(g_host.switched);
            CloseHandle(g_host.reset);
        }
        void SetUp() override
        {
            g_host.switches = 0;
            g_host.target = 20;
            g_host.badOrder = 0;
            g_host.lastIndex = -1;
            g_host.resets = 0;
            ResetEvent(g_host.switched);
            ResetEvent(g_host.reset);
        }
        void TearDown() override
        {
            // Runs even when a failed ASSERT has left the test early. Without it the driver would
            // stay loaded, and the next LoadDriver would be refused with E_UNEXPECTED.
            ASIOExit();
        }

        // Loads and initialises the driver on the server.
        static void Load(const CJackTestServer& server)
        {
            // Neither LoadDriver nor ASIOInit is told which server to use, so the default has to
            // be set before both.
            server.MakeDefault();
            ASSERT_EQ(S_OK, CAsioDriverList::LoadDriver("jack"));  // any case
            ASIODriverInfo info{};
            info.asioVersion = 2;
            ASSERT_EQ(ASE_OK, ASIOInit(&info)) << info.errorMessage;
            EXPECT_STREQ("JACK", info.name);
        }

        static ASIOError CreateBuffers()
        {
            g_host.buffers[0] = {ASIOTrue, 0, {nullptr, nullptr}};
            g_host.buffers[1] = {ASIOFalse, 0, {nullptr, nullptr}};
            g_host.buffers[2] = {ASIOFalse, 1, {nullptr, nullptr}};
            LONG size = 0;
            // Of the four values only the preferred size is asked for; the others may be null. The
            // driver must be loaded and initialised by now.
            ASIOGetBufferSize(nullptr, nullptr, &size, nullptr);
            return ASIOCreateBuffers(g_host.buffers, 3, size, &g_callbacks);
        }
    };
}

TEST_F(AsioJackTest, RegistrationListsTheDriverUnderSoftwareAsio)
{
    const std::vector<std::string> names = CAsioDriverList::GetDriverNames();
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("JACK", names[0]);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"software\\asio\\JACK", 0, KEY_READ, &key));
    WCHAR text[64] = {};
    // The size is in bytes, not characters: 64 characters of two bytes make 128. The zeroed array
    // ends the text even if the stored value has no terminator.
    DWORD cb = sizeof(text);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, u"Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb));
    EXPECT_EQ(u"JACK", std::u16string(text));
    RegCloseKey(key);

    // Unregistering has to remove both the list entry and the class, hence the two checks below.
    // The driver is registered again afterwards because the other tests of the suite need it.
    ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", "/u", MORVANE_ASIOJACK_PATH}));
    EXPECT_TRUE(CAsioDriverList::GetDriverNames().empty());
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CAsioDriverList::LoadDriver("JACK"));
    ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_ASIOJACK_PATH}));
    EXPECT_EQ(ASE_NotPresent, ASIOStart());  // nothing loaded
}

TEST_F(AsioJackTest, TheDriverOffersTheServersPhysicalPortsAtItsOwnSizeAndRate)
{
    CJackTestServer* server = CJackTestServer::Shared({48000, 256, 8, 2});
    ASSERT_NE(nullptr, server);
    Load(*server);
    EXPECT_EQ(E_UNEXPECTED, CAsioDriverList::LoadDriver("JACK"));  // one at a time
    // Load asked for "jack"; the name given back is the registered spelling.
    EXPECT_EQ("JACK", CAsioDriverList::GetCurrentDriverName());

    LONG inputs = 0;
    LONG outputs = 0;
    ASSERT_EQ(ASE_OK, ASIOGetChannels(&inputs, &outputs));
    EXPECT_EQ(2, inputs);
    EXPECT_EQ(8, outputs);
    LONG sizes[4] = {};
    ASSERT_EQ(ASE_OK, ASIOGetBufferSize(&sizes[0], &sizes[1], &sizes[2], &sizes[3]));
    // Minimum, maximum and preferred size are the same and the granularity is 0, so the host has
    // no other size to choose.
    EXPECT_EQ(256, sizes[0]);
    EXPECT_EQ(256, sizes[1]);
    EXPECT_EQ(256, sizes[2]);
    EXPECT_EQ(0, sizes[3]);
    EXPECT_EQ(ASE_OK, ASIOCanSampleRate(48000.0));
    // The rate belongs to the server, so another one is refused both as a question and as a
    // setting, and the rate read back below is still 48000.
    EXPECT_EQ(ASE_NoClock, ASIOCanSampleRate(44100.0));
    EXPECT_EQ(ASE_NoClock, ASIOSetSampleRate(44100.0));
    ASIOSampleRate rate = 0;
    EXPECT_EQ(ASE_OK, ASIOGetSampleRate(&rate));
    EXPECT_EQ(48000.0, rate);

    ASIOChannelInfo info{};
    // ASIO counts channels from 0 and JACK's port names count from 1, so channel 6 is playback_7.
    info.channel = 6;
    info.isInput = ASIOFalse;
    ASSERT_EQ(ASE_OK, ASIOGetChannelInfo(&info));
    EXPECT_STREQ("system:playback_7", info.name);
    EXPECT_EQ(ASIOSTInt32LSB, info.type);
    info.channel = 1;
    info.isInput = ASIOTrue;
    ASSERT_EQ(ASE_OK, ASIOGetChannelInfo(&info));
    EXPECT_STREQ("system:capture_2", info.name);
    // With two inputs the valid channels are 0 and 1, so 2 is the first one past the end.
    info.channel = 2;
    EXPECT_EQ(ASE_InvalidParameter, ASIOGetChannelInfo(&info));

    SPeer peer;
    ASSERT_TRUE(peer.Open());
    LONG inputLatency = 0;
    LONG outputLatency = 0;
    ASSERT_EQ(ASE_OK, ASIOGetLatencies(&inputLatency, &outputLatency));
    // The peer asks JACK itself, which gives a figure independent of the driver to compare with.
    EXPECT_EQ(static_cast<LONG>(peer.Latency("system:capture_1", JackCaptureLatency)), inputLatency);
    EXPECT_EQ(static_cast<LONG>(peer.Latency("system:playback_1", JackPlaybackLatency)), outputLatency);
    EXPECT_GT(outputLatency, 0);
    EXPECT_EQ(ASE_NotPresent, ASIOControlPanel());
    EXPECT_EQ(ASE_OK, ASIOOutputReady());

    // Buffers only at the server's size, for channels that exist.
    ASIOBufferInfo wrong[1] = {{ASIOFalse, 8, {nullptr, nullptr}}};
    EXPECT_EQ(ASE_InvalidParameter, ASIOCreateBuffers(wrong, 1, 256, &g_callbacks));
    // Now the channel exists and only the size is wrong, which has to give a different error from
    // the missing channel 8 above.
    wrong[0].channelNum = 0;
    EXPECT_EQ(ASE_InvalidMode, ASIOCreateBuffers(wrong, 1, 128, &g_callbacks));
    EXPECT_TRUE(peer.OutliveTheDriver());
}

TEST_F(AsioJackTest, TheBufferSwitchAlternatesHalvesAndCarriesSamplesBothWays)
{
    CJackTestServer* server = CJackTestServer::Shared({48000, 256, 8, 2});
    ASSERT_NE(nullptr, server);
    Load(*server);
    ASSERT_EQ(ASE_OK, CreateBuffers());
    ASSERT_NE(nullptr, g_host.buffers[1].buffers[0]);
    ASSERT_NE(g_host.buffers[1].buffers[0], g_host.buffers[1].buffers[1]);
    ASSERT_EQ(ASE_OK, ASIOStart());

    SPeer peer;
    ASSERT_TRUE(peer.Open());
    // JACK connects only ports of active clients, so the driver is started and the peer activated
    // before this. Each connection runs from an output port to an input port.
    ASSERT_EQ(0, jack_connect(peer.client, peer.DriverPort("out_1").c_str(), jack_port_name(peer.in)));
    ASSERT_EQ(0, jack_connect(peer.client, jack_port_name(peer.out), peer.DriverPort("in_1").c_str()));

    // Ten switches after the peer is in place, it has heard the driver and been heard. The
    // dummy server without real-time scheduling misses a cycle now and then: a window with an
    // xrun in it is run again.
    bool carried = false;
    for (int window = 0; window < 10 && !carried; ++window)
    {
        const int xruns = peer.xruns.load();
        // The event may still be set from an earlier target. It is cleared before the new target
        // is stored; the other way round, a quick switch could set it and have its signal wiped
        // out.
        ResetEvent(g_host.switched);
        g_host.target = g_host.switches.load() + 10;
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_host.switched, kGuardMs));
        // Both values are exact in binary: 0x10000000 is 2^28, and 2^28 / 2^31 = 0.125, so plain
        // equality will do.
        carried = peer.heard.load() == 0.125f && g_host.lastInput.load() == -0x40000000;
        if (!carried && peer.xruns.load() == xruns)
            break;  // no xrun to blame
    }
    EXPECT_EQ(0.125f, peer.heard.load());
    EXPECT_EQ(-0x40000000, g_host.lastInput.load());  // -0.5
    EXPECT_EQ(0, g_host.badOrder.load());
    ASIOSamples position{};
    EXPECT_EQ(ASE_OK, ASIOGetSamplePosition(&position, nullptr));
    // The position comes as two 32-bit parts. A window waits for ten more switches, so at least 10
    // * 256 = 2560 samples must have passed.
    EXPECT_GE(AsioToUInt64(position.hi, position.lo), 10u * 256);

    EXPECT_EQ(ASE_OK, ASIOStop());
    const int stoppedAt = g_host.switches.load();
    EXPECT_EQ(ASE_OK, ASIODisposeBuffers());
    EXPECT_EQ(stoppedAt, g_host.switches.load());  // no switch after the stop returned
    EXPECT_TRUE(peer.OutliveTheDriver());
}

TEST_F(AsioJackTest, ASizeChangeAndTheServersEndSendTheResetRequest)
{
    // A server of its own rather than the shared one, because this test changes its period and
    // then kills it.
    std::unique_ptr<CJackTestServer> server = CJackTestServer::Start({48000, 256, 2, 2});
    ASSERT_NE(nullptr, server);
    Load(*server);
    ASSERT_EQ(ASE_OK, CreateBuffers());
    ASSERT_EQ(ASE_OK, ASIOStart());
    // Waits for the twentieth switch, so that the changes below meet a stream that is really
    // running.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_host.switched, kGuardMs));

    {
        // The scope closes the peer's client while the server is still alive, before the kill
        // below.
        SPeer peer;
        ASSERT_TRUE(peer.Open());
        ASSERT_EQ(0, jack_set_buffer_size(peer.client, 128));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_host.reset, kGuardMs));
    }
    server->Kill();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_host.reset, kGuardMs));
    AUDIO_STREAM_STATS stats{};
    stats.cbSize = sizeof(stats);
    EXPECT_EQ(ASE_SUCCESS, ASIOFuture(kAsioGetStreamStats, &stats));
    // The size change asked for a reset too but is not counted as a failure; the server's end is
    // the one that is.
    EXPECT_EQ(1u, stats.dwFailures);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), stats.dwLastError);
    // The host's rebuild finds the server gone; stopping and letting go stay prompt.
    EXPECT_EQ(ASE_OK, ASIOStop());
    EXPECT_EQ(ASE_OK, ASIODisposeBuffers());
    EXPECT_EQ(ASE_OK, ASIOExit());
}
