// The ASIO device on the virtual sound card installed for ASIO (one driver per card output):
// the pair lists, the selection rules, streaming a pair through the buffer switch, the device
// lock and the control panel's reload.

#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CVirtualSoundCard.h"
#include "DeviceTestSupport.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

using namespace devicetest;

namespace
{
    // Describes one endpoint of the card. The channel count decides how many stereo pairs the
    // driver offers: 8 channels give four, 1 gives none.
    VirtualCardEndpoint AsioEndpoint(const char16_t* pszName, DWORD caps, int channels)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.caps = caps;
        e.hasProfile = TRUE;
        e.profile.MaxChannels = channels;
        return e;
    }

    // Gives each test a fresh card with three outputs and two inputs, and no saved device names.
    // m_transport takes the engine's place: it numbers the buffers it renders and counts the
    // calls, so the tests can tell rendered audio from silence.
    class AsioDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Buffers move when a test calls RunBuffers, which makes the number of buffer switches
            // exact and independent of timing.
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(AsioEndpoint(u"Card", 0x1100, 8));
            m_card.AddOutput(AsioEndpoint(u"Mono", 0x100, 1));
            m_card.AddOutput(AsioEndpoint(u"Desk", 0x100, 2));
            m_card.AddInput(AsioEndpoint(u"Card", 0x1100, 2));
            m_card.AddInput(AsioEndpoint(u"Desk", 0x100, 2));
            InstallVirtualCard(kVirtualCardAsio, &m_card);
            GetAppConfig()->SetAsioOutput(u"");
            GetAppConfig()->SetAsioInput(u"");
        }

        void TearDown() override
        {
            // The driver list belongs to the class, not to one device object, so it would outlive
            // the test. It is freed while the card behind it is still installed.
            CAsioDevice::FreeDriverList();
            InstallVirtualCard(kVirtualCardAsio, nullptr);
            GetAppConfig()->SetAsioOutput(u"");
            GetAppConfig()->SetAsioInput(u"");
        }

        CVirtualSoundCard m_card;
        CNumberingTransport m_transport;
    };
}

TEST_F(AsioDeviceTest, EveryDriverIsListedAsStereoPairsOfItsChannels)
{
    CAsioDevice asio(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    CDeviceList outputs;
    ASSERT_EQ(S_OK, asio.EnumDevices(&outputs, 0));
    // 8 outputs: 4 pairs named by channels 0, 2, 4 and 6; the one-channel driver is left out.
    const std::vector<CString> wantOutputs = {u"Card Out 1", u"Card Out 3", u"Card Out 5", u"Card Out 7", u"Desk Out 1"};
    EXPECT_EQ(wantOutputs, outputs.names);
    // Entries 0 to 3 are Card's pairs and entry 4 is Desk's; a pair carries the caps of its
    // driver.
    EXPECT_EQ(0x1100u, outputs.capsWords[0]);
    EXPECT_EQ(0x100u, outputs.capsWords[4]);
    EXPECT_EQ(CString(u"Card"), outputs.drivers[3]);
    EXPECT_EQ(GUID_NULL, outputs.ids[0]);
    EXPECT_EQ(5, outputs.profiles);
    CDeviceList inputs;
    ASSERT_EQ(S_OK, asio.EnumDevices(&inputs, 1));
    EXPECT_EQ(std::vector<CString>({u"Card In 1", u"Desk In 1"}), inputs.names);

    // Nothing saved: the first output and the first input.
    CString strName;
    unsigned caps = 0;
    DeviceProfile profile{};
    ASSERT_EQ(S_OK, asio.GetDeviceInfo(nullptr, &strName, 0, &caps, &profile));
    EXPECT_EQ(CString(u"Card Out 1"), strName);
    // One fixed length, whatever the latency: min = max = preferred, no step.
    for (int i : {0, 8, 23})
    {
        EXPECT_EQ(256, profile.Min[i]);
        EXPECT_EQ(256, profile.Max[i]);
        EXPECT_EQ(0, profile.Grain[i]);
    }
    // The profile describes the selected pair, so it says 2 although the driver has 8 outputs.
    EXPECT_EQ(2, profile.MaxChannels);
    EXPECT_EQ(256, ComputeDeviceBufferFrames(50, 44100, 16, 0, &profile));
    ASSERT_EQ(S_OK, asio.GetDeviceInfo(nullptr, &strName, 1, nullptr, nullptr));
    EXPECT_EQ(CString(u"Card In 1"), strName);
    EXPECT_TRUE(asio.HasNoErrors());
    EXPECT_EQ(S_OK, asio.Shutdown(1));
    // The first call has already shut the device down; repeating it is harmless and answers
    // S_FALSE.
    EXPECT_EQ(S_FALSE, asio.Shutdown(1));
}

TEST_F(AsioDeviceTest, SavedNamesAreMatchedWithoutCaseAndAnInputMustShareTheOutputsDriver)
{
    // The wanted names are those selected after Initialize. wantOpen is separate because a pair
    // from two different drivers is still selected and is refused at Open.
    struct Case
    {
        const char* name;
        const char16_t* output;
        const char16_t* input;
        const char16_t* wantOutput;
        const char16_t* wantInput;
        HRESULT wantOpen;
    };
    // A name that is no longer listed falls back to the first entry, while the "no device" name is
    // a real choice and is kept. In the last row both names exist, so neither is replaced, and
    // Open fails.
    const Case cases[] = {
        {"exact", u"Card Out 3", u"Card In 1", u"Card Out 3", u"Card In 1", S_OK},
        {"other case", u"card out 5", u"CARD IN 1", u"Card Out 5", u"Card In 1", S_OK},
        {"gone", u"Old Out 1", u"Old In 1", u"Card Out 1", u"Card In 1", S_OK},
        {"no input", u"Desk Out 1", GetNoDeviceName(), u"Desk Out 1", GetNoDeviceName(), S_OK},
        {"input of another driver", u"Desk Out 1", u"Card In 1", u"Desk Out 1", u"Card In 1", E_FAIL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetAppConfig()->SetAsioOutput(c.output);
        GetAppConfig()->SetAsioInput(c.input);
        CAsioDevice asio(&m_transport, GetAppConfig());
        ASSERT_EQ(S_OK, asio.Initialize());
        CString strName;
        unsigned caps = 0;
        EXPECT_EQ(S_OK, asio.GetDeviceInfo(nullptr, &strName, 0, &caps, nullptr));
        EXPECT_EQ(CString(c.wantOutput), strName);
        asio.GetDeviceInfo(nullptr, &strName, 1, nullptr, nullptr);
        EXPECT_EQ(CString(c.wantInput), strName);
        EXPECT_EQ(c.wantOpen, asio.Open(44100, 16, 256));
        EXPECT_EQ(S_OK, asio.Shutdown(1));
    }
}

TEST_F(AsioDeviceTest, WithoutInputsAnUnmatchedInputIsNoInput)
{
    // Done before Initialize, so the list is built from a card with one stereo output and no
    // inputs. The saved input then has no first entry to fall back to.
    m_card.ClearEndpoints();
    m_card.AddOutput(AsioEndpoint(u"Card", 0x100, 2));
    GetAppConfig()->SetAsioInput(u"Card In 1");
    CAsioDevice asio(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    EXPECT_FALSE(asio.IsInputSelected());
    CString strName;
    DeviceProfile profile{};
    EXPECT_EQ(S_FALSE, asio.GetDeviceInfo(nullptr, &strName, 1, nullptr, &profile));
    EXPECT_TRUE(IsNoDeviceName(strName));

    // No driver with two outputs: no hardware.
    m_card.ClearEndpoints();
    m_card.AddOutput(AsioEndpoint(u"Mono", 0x100, 1));
    CAsioDevice none(&m_transport, GetAppConfig());
    EXPECT_EQ(E_FAIL, none.Initialize());
}

TEST_F(AsioDeviceTest, APairStreamsThroughTheBufferSwitchAndABusyLockGivesSilence)
{
    // "Card Out 3" is the pair on channels 2 and 3, counted from 0, which is where the played
    // samples are looked for below.
    GetAppConfig()->SetAsioOutput(u"Card Out 3");
    GetAppConfig()->SetAsioInput(u"Card In 1");
    // The captured frames carry 7 on the left and 9 on the right.
    std::vector<BYTE> captured(256 * 4);
    auto* pCaptured = reinterpret_cast<SHORT*>(captured.data());
    for (int f = 0; f < 256; ++f)
    {
        pCaptured[2 * f] = 7;
        pCaptured[2 * f + 1] = 9;
    }
    m_card.CaptureFromMemory(captured, TRUE);
    m_card.PlayIntoMemory(1 << 20);
    CAsioDevice asio(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_EQ(S_OK, asio.Open(48000, 16, 256));
    int nSize = 0;
    ASSERT_EQ(S_OK, asio.GetBufferSize(&nSize));
    // 256 frames * 2 channels * 2 bytes = 1024 bytes: the size covers the pair, not the card's 8
    // channels.
    EXPECT_EQ(1024, nSize);
    ASSERT_EQ(S_OK, asio.Start());
    // Starting a running device is accepted, and the call count below shows that it renders
    // nothing extra.
    EXPECT_EQ(S_OK, asio.Start());
    EXPECT_EQ(48000u, m_card.GetFormat().rate);
    EXPECT_EQ(8, m_card.GetFormat().outputChannels);

    ASSERT_EQ(2, m_card.RunBuffers(2));
    EXPECT_EQ(2, m_transport.m_lCalls);
    // The size of one call's buffer, not the sum of both calls, which would be 2048.
    EXPECT_EQ(1024, m_transport.m_lBytes);
    EXPECT_EQ(std::vector<SHORT>({7, 7}), m_transport.m_captured);
    // While the engine (another thread) holds the device lock the half is silent, nothing is
    // rendered, and the driver is still told the output is ready.
    std::promise<void> locked;
    // Two-way handshake: locked tells the test that the other thread holds the lock, and release
    // keeps it held until the checks are done. Without it the buffer could run before the lock was
    // taken or after it was given back.
    std::promise<void> release;
    std::thread engine([&] {
        CAsioDevice::LockDevice();
        locked.set_value();
        release.get_future().wait();
        CAsioDevice::UnlockDevice();
    });
    locked.get_future().wait();
    const LONG lReady = m_card.GetOutputReadyCount();
    EXPECT_EQ(1, m_card.RunBuffers(1));
    EXPECT_EQ(lReady + 1, m_card.GetOutputReadyCount());
    release.set_value();
    // Setting release merely lets the thread go on; the join makes sure UnlockDevice has run
    // before the next buffer.
    engine.join();
    EXPECT_EQ(2, m_transport.m_lCalls);
    ASSERT_EQ(1, m_card.RunBuffers(1));
    EXPECT_EQ(S_OK, asio.Stop());
    EXPECT_EQ(S_OK, asio.Stop());

    // Each card buffer carries the call's number on channels 2 and 3 only.
    const std::vector<BYTE> played = m_card.TakePlayed();
    // 2 + 1 + 1 buffers of 256 frames, at 8 channels * 2 bytes = 16 bytes a frame: 16384 bytes.
    ASSERT_EQ(4u * 256 * 16, played.size());
    const auto* pPlayed = reinterpret_cast<const SHORT*>(played.data());
    // The third buffer ran under the lock. It made no call, so the fourth carries 3 and not 4.
    const SHORT want[4] = {1, 2, 0, 3};
    for (int nBuffer = 0; nBuffer < 4; ++nBuffer)
    {
        for (int f : {0, 255})
        {
            // Samples are interleaved, 8 to a frame. Frame 255 of buffer 3 starts at (768 + 255) *
            // 8 = 8184, the last of the 8192 samples' frames.
            const SHORT* pFrame = pPlayed + (nBuffer * 256 + f) * 8;
            EXPECT_EQ(0, pFrame[0]) << nBuffer;
            EXPECT_EQ(want[nBuffer], pFrame[2]) << nBuffer;
            EXPECT_EQ(want[nBuffer], pFrame[3]) << nBuffer;
            EXPECT_EQ(0, pFrame[4]) << nBuffer;
        }
    }
    EXPECT_EQ(S_OK, asio.Close());
    EXPECT_FALSE(m_card.IsOpen());
}

TEST_F(AsioDeviceTest, WhileADriversResetIsPendingTheHalvesAreSilent)
{
    GetAppConfig()->SetAsioOutput(u"Card Out 1");
    m_card.PlayIntoMemory(1 << 20);
    CAsioDevice asio(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    ASSERT_EQ(S_OK, asio.Open(48000, 16, 256));
    ASSERT_EQ(S_OK, asio.Start());
    ASSERT_EQ(2, m_card.RunBuffers(2));
    // The driver asks for a reset: the engine is told, and until it reopens the device both
    // halves play silence instead of the audio they held, nothing is rendered, and the
    // driver still hears that the output is ready.
    m_card.RequestDriverReset();
    const LONG lReady = m_card.GetOutputReadyCount();
    ASSERT_EQ(2, m_card.RunBuffers(2));
    // Two buffers ran after the request, yet the engine is told once, and the call count stays
    // where it was before the reset.
    EXPECT_EQ(1, m_transport.m_lResets);
    EXPECT_EQ(2, m_transport.m_lCalls);
    EXPECT_EQ(lReady + 2, m_card.GetOutputReadyCount());
    EXPECT_EQ(S_OK, asio.Stop());

    const std::vector<BYTE> played = m_card.TakePlayed();
    ASSERT_EQ(4u * 256 * 16, played.size());
    const auto* pPlayed = reinterpret_cast<const SHORT*>(played.data());
    // Old audio left in the two halves would show up here as 1 and 2 again in place of the zeros.
    const SHORT want[4] = {1, 2, 0, 0};
    for (int nBuffer = 0; nBuffer < 4; ++nBuffer)
    {
        for (int f : {0, 255})
        {
            // "Card Out 1" is the first pair, so its samples are at offsets 0 and 1 of the frame.
            const SHORT* pFrame = pPlayed + (nBuffer * 256 + f) * 8;
            EXPECT_EQ(want[nBuffer], pFrame[0]) << nBuffer;
            EXPECT_EQ(want[nBuffer], pFrame[1]) << nBuffer;
        }
    }
    EXPECT_EQ(S_OK, asio.Close());
}

TEST_F(AsioDeviceTest, TheControlPanelsCloseBuildsTheListsAgain)
{
    CAsioDevice asio(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, asio.Initialize());
    // No panel has been asked for yet, so there is nothing to close and the answer is S_FALSE.
    EXPECT_EQ(S_FALSE, asio.CloseDriverControlPanel());
    // The virtual driver has no panel; the driver is still loaded for it.
    EXPECT_EQ(E_FAIL, asio.OpenDriverControlPanel(u"Desk Out 1"));
    // Added after Initialize, so the new driver can appear in the list only if closing the panel
    // builds it again. That close answers S_OK even though opening the panel failed.
    m_card.AddOutput(AsioEndpoint(u"New", 0x100, 4));
    ASSERT_EQ(S_OK, asio.CloseDriverControlPanel());
    CDeviceList outputs;
    asio.EnumDevices(&outputs, 0);
    // Four pairs from Card, one from Desk and two from New's 4 channels make 7. The last one
    // starts at New's channel 2 and is therefore named "New Out 3".
    ASSERT_EQ(7u, outputs.names.size());
    EXPECT_EQ(CString(u"New Out 3"), outputs.names[6]);
}
