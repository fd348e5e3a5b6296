// The DirectSound device on the virtual sound card installed for DirectSound: selection by
// GUID with its fallbacks, the two-half buffer and its worker, capture, and the error list.

#include "CAppConfig.h"
#include "CDirectSound.h"
#include "DeviceTestSupport.h"
#include "CVirtualSoundCard.h"
#include "ComApi.h"
#include "ManualClock.h"
#include "VirtualCardRegistry.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

using namespace devicetest;

namespace
{
    VirtualCardEndpoint DirectSoundEndpoint(const char16_t* pszName, DWORD caps, DWORD dwId)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.driverText = u"virtual.sys";
        e.caps = caps;
        e.id = {dwId, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
        return e;
    }

    CString GuidText(const GUID& id)
    {
        WCHAR szText[40] = {};
        StringFromGUID2(id, szText, 40);
        return CString(szText);
    }

    class DirectSoundDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(m_speakers);
            m_card.AddOutput(m_headphones);
            m_card.AddInput(m_line);
            InstallVirtualCard(kVirtualCardDirectSound, &m_card);
            GetAppConfig()->SetDSoundOutput(u"");
            GetAppConfig()->SetDSoundInput(u"");
        }

        void TearDown() override
        {
            InstallVirtualCard(kVirtualCardDirectSound, nullptr);
            GetAppConfig()->SetDSoundOutput(u"");
            GetAppConfig()->SetDSoundInput(u"");
        }

        std::vector<int> TakeCodes(CDirectSound& ds)
        {
            std::vector<int> codes;
            std::vector<CString> texts;
            ds.GetErrors(&codes, &texts);
            m_texts = texts;
            return codes;
        }

        VirtualCardEndpoint m_speakers = DirectSoundEndpoint(u"Speakers", 0x1100, 0x51);
        VirtualCardEndpoint m_headphones = DirectSoundEndpoint(u"Headphones", 0x100, 0x52);
        VirtualCardEndpoint m_line = DirectSoundEndpoint(u"Line In", 0x1100, 0x61);
        CVirtualSoundCard m_card;
        CNumberingTransport m_transport;
        std::vector<CString> m_texts;
    };
}

TEST_F(DirectSoundDeviceTest, NothingSavedIsTheDefaultDeviceAndEveryDeviceIsSixteenBitAt44And48)
{
    CDirectSound ds(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    EXPECT_EQ(S_FALSE, ds.Initialize());
    EXPECT_FALSE(ds.HasNoOutputDevices());
    GUID id = GUID_NULL;
    CString strName;
    unsigned caps = 0;
    DeviceProfile profile{};
    profile.MaxChannels = 8;
    profile.InterleaveChoice = 3;
    ASSERT_EQ(S_OK, ds.GetDeviceInfo(&id, &strName, 0, &caps, &profile));
    EXPECT_EQ(DSDEVID_DefaultPlayback, id);
    EXPECT_EQ(CString(u"Primary Sound Driver"), strName);
    EXPECT_EQ(CDirectSound::kUnknownCaps, caps);  // the default device is in no map
    EXPECT_EQ(2, profile.MaxChannels);
    EXPECT_EQ(0, profile.InterleaveChoice);
    EXPECT_TRUE(ds.IsInputSelected());  // the default capture device

    // The primary entry is not offered; every device the enumeration found is 0x1100,
    // whatever its hardware says, with its module as driver text and no profile.
    CDeviceList outputs;
    ASSERT_EQ(S_OK, ds.EnumDevices(&outputs, 0));
    ASSERT_EQ(2u, outputs.names.size());
    EXPECT_EQ(CString(u"Speakers"), outputs.names[0]);
    EXPECT_EQ(m_headphones.id, outputs.ids[1]);
    EXPECT_EQ(std::vector<unsigned>({0x1100, 0x1100}), outputs.capsWords);
    EXPECT_EQ(CString(u"virtual.sys"), outputs.drivers[0]);
    EXPECT_EQ(0, outputs.profiles);
    CDeviceList inputs;
    ASSERT_EQ(S_OK, ds.EnumDevices(&inputs, 1));
    ASSERT_EQ(1u, inputs.names.size());
    EXPECT_EQ(CString(u"Line In"), inputs.names[0]);

    // A selected device reports its own word, its id asked for or not (the engine opens it by
    // the word it gets without asking for the id); the setting keeps its GUID text.
    ASSERT_EQ(S_OK, ds.SetDeviceName(&m_headphones.id, u"Headphones", 0));
    EXPECT_EQ(GuidText(m_headphones.id), CString(GetAppConfig()->GetDSoundOutput()));
    ASSERT_EQ(S_OK, ds.GetDeviceInfo(&id, &strName, 0, &caps, nullptr));
    EXPECT_EQ(m_headphones.id, id);
    EXPECT_EQ(0x1100u, caps);
    caps = 0;
    EXPECT_EQ(S_OK, ds.GetDeviceInfo(nullptr, &strName, 0, &caps, nullptr));
    EXPECT_EQ(0x1100u, caps);
}

TEST_F(DirectSoundDeviceTest, SavedSettingsAreReadAsGuidsAndADamagedOneIsTheDefault)
{
    struct Case
    {
        const char* name;
        const char16_t* output;
        const char16_t* input;
        GUID wantOutput;
        GUID wantInput;
        const char16_t* wantOutputName;
        bool wantInputSelected;
        bool outputRewritten;
    };
    const CString headphones = GuidText(m_headphones.id);
    const CString line = GuidText(m_line.id);
    const Case cases[] = {
        {"both saved", headphones, line, m_headphones.id, m_line.id, u"Headphones", true, false},
        {"no input", headphones, GetNoDeviceName(), m_headphones.id, *GetNoDeviceGuid(), u"Headphones", false, false},
        {"output no GUID", u"Speakers", u"", DSDEVID_DefaultPlayback, DSDEVID_DefaultCapture, u"Primary Sound Driver", true, true},
        {"input no GUID", u"", u"{nonsense", DSDEVID_DefaultPlayback, DSDEVID_DefaultCapture, u"Primary Sound Driver", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetAppConfig()->SetDSoundOutput(c.output);
        GetAppConfig()->SetDSoundInput(c.input);
        CDirectSound ds(&m_transport, GetAppConfig());
        ASSERT_EQ(S_OK, ds.Initialize());
        GUID id = GUID_NULL;
        CString strName;
        ds.GetDeviceInfo(&id, &strName, 0, nullptr, nullptr);
        EXPECT_EQ(c.wantOutput, id);
        EXPECT_EQ(CString(c.wantOutputName), strName);
        ds.GetDeviceInfo(&id, &strName, 1, nullptr, nullptr);
        EXPECT_EQ(c.wantInput, id);
        EXPECT_EQ(c.wantInputSelected, ds.IsInputSelected() != FALSE);
        if (c.outputRewritten)
        {
            EXPECT_EQ(GuidText(DSDEVID_DefaultPlayback), CString(GetAppConfig()->GetDSoundOutput()));
        }
        if (CString(c.input) == CString(u"{nonsense"))
        {
            EXPECT_EQ(GuidText(DSDEVID_DefaultCapture), CString(GetAppConfig()->GetDSoundInput()));
        }
        EXPECT_TRUE(ds.HasNoErrors());
    }
}

TEST_F(DirectSoundDeviceTest, TwoHalvesPlayWhatTheEngineRenderedWithoutInput)
{
    GetAppConfig()->SetDSoundInput(GetNoDeviceName());
    m_card.PlayIntoMemory(1 << 20);
    CDirectSound ds(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    EXPECT_FALSE(ds.IsInputSelected());
    EXPECT_EQ(E_FAIL, ds.Stop());  // nothing open
    // 100 frames at 44100 Hz: the period is 10 ms.
    ASSERT_EQ(S_OK, ds.Open(44100, 16, 100));
    int nSize = 0;
    ASSERT_EQ(S_OK, ds.GetBufferSize(&nSize));
    EXPECT_EQ(1764, nSize);
    EXPECT_EQ(S_FALSE, ds.Stop());
    ASSERT_EQ(S_OK, ds.Start());
    EXPECT_EQ(S_FALSE, ds.Start());
    EXPECT_EQ(441, m_card.GetFormat().frames);
    EXPECT_EQ(0, m_card.GetFormat().inputChannels);

    // Each card buffer hands a half over; the worker fills it while the other plays.
    ASSERT_EQ(6, m_card.RunBuffers(6));
    EXPECT_EQ(S_OK, ds.Pause());
    EXPECT_EQ(S_FALSE, ds.Pause());
    EXPECT_EQ(S_OK, ds.Resume());
    EXPECT_EQ(S_FALSE, ds.Resume());
    EXPECT_EQ(S_OK, ds.Stop());
    EXPECT_EQ(S_FALSE, ds.Stop());
    EXPECT_EQ(1764, m_transport.m_lBytes);
    EXPECT_EQ(-1, m_transport.m_lFrames);
    for (SHORT nCaptured : m_transport.m_captured)
        EXPECT_EQ(-1, nCaptured);

    // The first two halves are the silence Start wrote; then the halves in the order rendered.
    const std::vector<BYTE> played = m_card.TakePlayed();
    ASSERT_EQ(6u * 1764, played.size());
    const auto* pSamples = reinterpret_cast<const SHORT*>(played.data());
    const SHORT want[6] = {0, 0, 1, 2, 3, 4};
    for (int nHalf = 0; nHalf < 6; ++nHalf)
    {
        for (int i = 0; i < 882; i += 441)
            EXPECT_EQ(want[nHalf], pSamples[nHalf * 882 + i]) << "half " << nHalf;
    }
    EXPECT_TRUE(ds.HasNoErrors());
    EXPECT_EQ(S_OK, ds.Shutdown(0));
    EXPECT_FALSE(m_card.IsOpen());
}

TEST_F(DirectSoundDeviceTest, CaptureRunsBesideThePlayBufferAndReachesRender)
{
    GetAppConfig()->SetDSoundOutput(GuidText(m_speakers.id));
    GetAppConfig()->SetDSoundInput(GuidText(m_line.id));
    // Each captured period carries its number (1, 2, ...) in every sample.
    std::vector<BYTE> captured(4 * 480 * 4);
    auto* pCaptured = reinterpret_cast<SHORT*>(captured.data());
    for (int i = 0; i < 4 * 480 * 2; ++i)
        pCaptured[i] = static_cast<SHORT>(100 + i / 960);
    m_card.CaptureFromMemory(captured, FALSE);
    CDirectSound ds(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    ASSERT_EQ(S_OK, ds.Open(48000, 16, 480));
    ASSERT_EQ(S_OK, ds.Start());
    EXPECT_EQ(2, m_card.GetFormat().inputChannels);
    EXPECT_EQ(48000u, m_card.GetFormat().rate);
    ASSERT_EQ(4, m_card.RunBuffers(4));
    ASSERT_EQ(S_OK, ds.Stop());
    // The worker reads the capture half beside the play half: the first read finds the half
    // not captured yet, then each captured period in order.
    ASSERT_EQ(4u, m_transport.m_captured.size());
    EXPECT_EQ(std::vector<SHORT>({0, 100, 101, 102}), m_transport.m_captured);
    EXPECT_TRUE(ds.HasNoErrors());
}

TEST_F(DirectSoundDeviceTest, ADeviceThatDoesNotOpenFallsBackToTheDefaultAndFailuresAreListed)
{
    // The saved output is there at start-up and gone at the open.
    GetAppConfig()->SetDSoundOutput(GuidText(m_headphones.id));
    GetAppConfig()->SetDSoundInput(GetNoDeviceName());
    CDirectSound ds(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    m_card.ClearEndpoints();
    m_card.AddOutput(m_speakers);
    ASSERT_EQ(S_OK, ds.Open(44100, 16, 441));
    EXPECT_EQ(std::vector<int>({1}), TakeCodes(ds));
    EXPECT_EQ(CString(u"Headphones"), m_texts[0]);
    EXPECT_EQ(GuidText(DSDEVID_DefaultPlayback), CString(GetAppConfig()->GetDSoundOutput()));
    GUID id = GUID_NULL;
    CString strName;
    ds.GetDeviceInfo(&id, &strName, 0, nullptr, nullptr);
    EXPECT_EQ(DSDEVID_DefaultPlayback, id);

    // Play and stop failing: 12 and 13 with the result.
    m_card.SetFault(9, DSERR_GENERIC, -1, nullptr, 1);
    EXPECT_EQ(DSERR_GENERIC, ds.Start());
    EXPECT_FALSE(m_card.IsRunning());
    ASSERT_EQ(S_OK, ds.Start());
    m_card.SetFault(10, DSERR_GENERIC, -1, nullptr, 1);
    EXPECT_EQ(DSERR_GENERIC, ds.Stop());
    EXPECT_EQ(std::vector<int>({12, 13}), TakeCodes(ds));
    EXPECT_EQ(CString(u"80004005"), m_texts[0]);
    ASSERT_EQ(S_OK, ds.Shutdown(0));

    // The saved device and the default both fail: 1, then 2 with the result.
    ASSERT_EQ(S_OK, ds.SetDeviceName(&m_speakers.id, u"Speakers", 0));
    ASSERT_EQ(S_OK, ds.Initialize());
    m_card.SetFault(5, DSERR_ALLOCATED, -1, nullptr, 2);
    EXPECT_EQ(DSERR_ALLOCATED, ds.Open(44100, 16, 441));
    EXPECT_EQ(std::vector<int>({1, 2}), TakeCodes(ds));
    EXPECT_EQ(CString(u"Speakers"), m_texts[0]);

    // A format the device cannot take: the buffer is not made (6).
    ASSERT_EQ(S_OK, ds.Shutdown(0));
    ASSERT_EQ(S_OK, ds.Initialize());
    EXPECT_EQ(DSERR_BADFORMAT, ds.Open(96000, 16, 441));
    EXPECT_EQ(std::vector<int>({6}), TakeCodes(ds));
    // Pause and Resume without a buffer: 8 and 10.
    ASSERT_EQ(S_OK, ds.Shutdown(0));
    EXPECT_EQ(E_FAIL, ds.Pause());
    EXPECT_EQ(E_FAIL, ds.Resume());
    EXPECT_EQ(std::vector<int>({8, 10}), TakeCodes(ds));
}

TEST_F(DirectSoundDeviceTest, WithoutAnOutputDeviceTheEnumerationSaysSo)
{
    m_card.ClearEndpoints();
    CDirectSound ds(&m_transport, GetAppConfig());
    EXPECT_TRUE(ds.HasNoOutputDevices());
    // A broken enumeration fails Initialize.
    m_card.AddOutput(m_speakers);
    CDirectSound broken(&m_transport, GetAppConfig());
    m_card.SetFault(2, E_FAIL, -1, nullptr, 1);
    EXPECT_EQ(E_FAIL, broken.Initialize());
    EXPECT_EQ(S_OK, broken.Initialize());
}

// A worker stuck in the engine's Render: Stop waits its 10 s, gives up with error 13 and stops
// the buffers; the device can be deleted at once, and the worker, once it comes back, frees
// what it was left (the card's buffer goes with its last reference).
TEST_F(DirectSoundDeviceTest, AStopThatGivesUpOnAStuckWorkerLeavesItItsBlockAndTheDeviceCanGo)
{
    GetAppConfig()->SetDSoundInput(GetNoDeviceName());
    m_card.PlayIntoMemory(1 << 20);
    CHangingTransport transport;
    ManualClock clock;
    auto pDs = std::make_unique<CDirectSound>(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, pDs->Initialize());
    ASSERT_EQ(S_OK, pDs->Open(44100, 16, 441));
    ASSERT_EQ(S_OK, pDs->Start());
    ASSERT_EQ(1, m_card.RunBuffers(1));
    ASSERT_TRUE(transport.WaitEntered());

    EXPECT_EQ(E_FAIL, StopUnderTheClock([&] { return pDs->Stop(); }, clock));
    const std::vector<int> codes = TakeCodes(*pDs);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(13, codes.back());
    EXPECT_EQ(E_UNEXPECTED, pDs->Open(44100, 16, 441));  // the event is the worker's now

    EXPECT_TRUE(Waits::FinishesWithin([&] { pDs.reset(); }, Waits::kDefaultMs, "deleting the device"));
    transport.Release();
    EXPECT_TRUE(Waits::Until([&] { return transport.HasLeft() && !m_card.IsOpen(); }));
}
