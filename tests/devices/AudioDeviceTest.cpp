#include "AudioDevices.h"
#include "CAppConfig.h"
#include "CAudioDeviceErrors.h"
#include "CDirectSound.h"
#include "CStoppedTransport.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "DeviceTestSupport.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "ManualClock.h"
#include "PathApi.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "VirtualCardRegistry.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace
{
    // Counts the buffers a device hands to the engine.
    class CCountingTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG*) override
        {
            m_lCalls++;
            m_lBytes = lBytes;
            m_lFrames = lFrames;
            m_bCapture = pCapture != nullptr;
            std::memset(pOutput, 0, static_cast<size_t>(lBytes));
            return S_OK;
        }

        HRESULT RequestReset() override
        {
            m_lResets++;
            SetEvent(m_hReset);
            return S_OK;
        }

        HANDLE m_hReset = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ~CCountingTransport() { CloseHandle(m_hReset); }
        std::atomic<LONG> m_lResets{0};
        std::atomic<LONG> m_lCalls{0};
        std::atomic<LONG> m_lBytes{0};
        std::atomic<LONG> m_lFrames{0};
        std::atomic<bool> m_bCapture{false};
    };

    VirtualCardEndpoint Endpoint(const char16_t* pszName, DWORD caps, int channels = 2)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.caps = caps;
        if (channels != 2)
        {
            e.hasProfile = TRUE;
            e.profile.MaxChannels = channels;
        }
        return e;
    }

    class AudioDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            // The WDM profile goes into this process's own folder, not the one all test
            // programs share.
            static const std::u16string s_strFolder = WindowsPathFromHost(TestEnvironment::ScratchDir().c_str());
            SetProgramFolderPath(s_strFolder.c_str());
            GetAppConfig()->SetWDMOutput(u"");
            GetAppConfig()->SetWDMInput(u"");
            GetAppConfig()->SetDSoundOutput(u"");
            GetAppConfig()->SetDSoundInput(u"");
            // A card in memory needs no settling time before it is profiled.
            CWDMAudio::SetProfilerPauses(0, 0);
            DeleteFile(CWDMAudio::GetProfilePath());
        }

        // Profiles the WDM hardware of the installed card as the engine's bring-up does.
        HRESULT ProfileWdm()
        {
            CWDMAudio wdm(&m_transport, GetAppConfig());
            if (FAILED(wdm.Initialize()))
                return E_UNEXPECTED;
            return wdm.Profile();
        }

        void TearDown() override
        {
            for (int i = 0; i < kVirtualCardDriverModels; ++i)
                InstallVirtualCard(i, nullptr);
            SetAudioDeviceCreator(nullptr);
        }

        CVirtualSoundCard m_card;
        CCountingTransport m_transport;
    };
}

TEST(AudioDeviceErrorsTest, TwelveFailuresKeepTenThenTooManyErrors)
{
    CAudioDeviceErrors errors;
    EXPECT_TRUE(errors.IsEmpty());
    for (int i = 0; i < 12; ++i)
        errors.Add(14, u"Speakers");
    errors.AddResult(2, E_FAIL);
    std::vector<int> codes;
    std::vector<CString> texts;
    ASSERT_EQ(S_OK, errors.Take(&codes, &texts));
    ASSERT_EQ(11u, codes.size());
    EXPECT_EQ(14, codes[9]);
    EXPECT_EQ(25, codes[10]);
    EXPECT_TRUE(texts[10].IsEmpty());
    EXPECT_EQ(CString(u"Speakers"), texts[0]);
    EXPECT_TRUE(errors.IsEmpty());
    errors.AddResult(2, E_FAIL);
    errors.Take(&codes, &texts);
    EXPECT_EQ(CString(u"80004005"), texts[0]);
}

TEST_F(AudioDeviceTest, ACardWithoutEndpointsIsNoHardware)
{
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    InstallVirtualCard(kVirtualCardDirectSound, &m_card);
    CWDMAudio wdm(&m_transport, GetAppConfig());
    EXPECT_EQ(E_FAIL, wdm.Initialize());
    EXPECT_EQ(S_FALSE, wdm.Shutdown(1));
    CDirectSound ds(&m_transport, GetAppConfig());
    EXPECT_TRUE(ds.HasNoOutputDevices());
}

TEST_F(AudioDeviceTest, TheCreatorMakesTheFourDriverModels)
{
    RegisterAudioDevices();
    for (int model : {kDriverWdm, kDriverDirectSound, kDriverAsio, kDriverRewirePanel})
    {
        std::unique_ptr<IAudioDevice> pDevice(CreateAudioDevice(model, &m_transport, GetAppConfig()));
        EXPECT_NE(nullptr, pDevice) << model;
    }
    EXPECT_EQ(nullptr, CreateAudioDevice(4, &m_transport, GetAppConfig()));
}

TEST_F(AudioDeviceTest, WdmSelectsByNameWithStereoPairsAndStreamsAllChannels)
{
    m_card.AddOutput(Endpoint(u"Card", 0xF00, 4));
    m_card.AddOutput(Endpoint(u"Other", 0x100));
    m_card.AddInput(Endpoint(u"Mic", 0xF00));
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    ASSERT_EQ(S_OK, ProfileWdm());
    CWDMAudio wdm(&m_transport, GetAppConfig());

    // No name stored: the first output's first pair; the input is the placeholder.
    ASSERT_EQ(S_OK, wdm.Initialize());
    CString strName;
    ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 0, nullptr, nullptr));
    EXPECT_EQ(CString(u"Card: 4 ch.(1/2)"), strName);
    EXPECT_FALSE(wdm.IsInputSelected());
    DeviceProfile none{};
    EXPECT_EQ(S_FALSE, wdm.GetDeviceInfo(nullptr, &strName, 1, nullptr, &none));

    // The second pair, selected and kept in the settings, gives the profile's pair index.
    ASSERT_EQ(S_OK, wdm.SetDeviceName(nullptr, u"Card: 4 ch.(3/4)", 0));
    EXPECT_EQ(CString(u"Card: 4 ch.(3/4)"), CString(GetAppConfig()->GetWDMOutput()));
    ASSERT_EQ(S_OK, wdm.SetDeviceName(nullptr, u"Mic", 1));
    ASSERT_EQ(S_OK, wdm.Initialize());
    EXPECT_TRUE(wdm.IsInputSelected());
    unsigned caps = 0;
    DeviceProfile profile{};
    EXPECT_EQ(E_INVALIDARG, wdm.GetDeviceInfo(nullptr, nullptr, 0, &caps, &profile));
    ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 0, &caps, &profile));
    EXPECT_EQ(0xF00u, caps);
    EXPECT_EQ(4, profile.MaxChannels);
    EXPECT_EQ(1, profile.InterleaveChoice);
    // The card takes any length: one frame (two stereo units of four channels) is the step,
    // twice the rate the most.
    EXPECT_EQ(2, profile.Min[8]);
    EXPECT_EQ(88200, profile.Max[8]);
    EXPECT_EQ(2, profile.Grain[8]);

    // 24 bits in the low bytes of 32-bit words: the device format is one stereo pair, the
    // buffer spans all four channels.
    ASSERT_EQ(S_OK, wdm.SetSampleMode(1));
    ASSERT_EQ(S_OK, wdm.Open(44100, 24, 256));
    EXPECT_EQ(8, wdm.GetFormat()->nBlockAlign);
    EXPECT_EQ(24, wdm.GetFormat()->wBitsPerSample);
    EXPECT_EQ(2, wdm.GetFormat()->nChannels);
    int nSize = 0;
    ASSERT_EQ(S_OK, wdm.GetBufferSize(&nSize));
    EXPECT_EQ(256 * 4 * 4, nSize);
    EXPECT_EQ(S_FALSE, wdm.Stop());  // not started
    ASSERT_EQ(S_OK, wdm.Start());
    EXPECT_EQ(S_FALSE, wdm.Start());
    // Paced by the captured packets: one Render per card buffer, with the capture.
    EXPECT_EQ(2, m_card.RunBuffers(2));
    EXPECT_EQ(2, m_transport.m_lCalls);
    EXPECT_EQ(nSize, m_transport.m_lBytes);
    EXPECT_EQ(-1, m_transport.m_lFrames);
    EXPECT_TRUE(m_transport.m_bCapture);
    EXPECT_EQ(4, m_card.GetFormat().outputChannels);
    EXPECT_EQ(2, m_card.GetFormat().inputChannels);
    EXPECT_EQ(S_OK, wdm.Pause());
    EXPECT_EQ(S_FALSE, wdm.Pause());
    EXPECT_EQ(S_OK, wdm.Resume());
    EXPECT_EQ(S_FALSE, wdm.Resume());
    EXPECT_EQ(S_OK, wdm.Stop());
    EXPECT_EQ(S_FALSE, wdm.Stop());
    EXPECT_EQ(S_OK, wdm.Shutdown(0));
    EXPECT_FALSE(m_card.IsOpen());
    EXPECT_TRUE(wdm.HasNoErrors());

    // A saved output that matches no filter: the first filter's first pair, the name
    // rewritten; an input that matches none: no input.
    GetAppConfig()->SetWDMOutput(u"Gone");
    GetAppConfig()->SetWDMInput(u"Gone too");
    ASSERT_EQ(S_OK, wdm.Initialize());
    ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 0, &caps, nullptr));
    EXPECT_EQ(CString(u"Card: 4 ch.(1/2)"), strName);
    ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 1, nullptr, nullptr));
    EXPECT_TRUE(IsNoDeviceName(strName));
    EXPECT_EQ(S_FALSE, wdm.GetDeviceInfo(nullptr, &strName, 1, &caps, nullptr));
}

TEST_F(AudioDeviceTest, AWdmStopThatGivesUpOnAHungRenderLeavesTheThreadItsBlockAndTheDeviceCanGo)
{
    m_card.AddOutput(Endpoint(u"Card", 0x100));
    m_card.AddInput(Endpoint(u"Mic", 0x100));
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    ASSERT_EQ(S_OK, ProfileWdm());
    devicetest::CHangingTransport transport;
    ManualClock clock;
    auto pWdm = std::make_unique<CWDMAudio>(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, pWdm->Initialize());
    ASSERT_EQ(S_OK, pWdm->Open(44100, 16, 441));
    ASSERT_EQ(S_OK, pWdm->Start());
    ASSERT_EQ(1, m_card.RunBuffers(1));
    ASSERT_TRUE(transport.WaitEntered());

    // The render never returns: Stop gives up after its 10 s, lists the failure (20) and opens
    // nothing again while the thread may still use the pins.
    EXPECT_EQ(E_FAIL, devicetest::StopUnderTheClock([&] { return pWdm->Stop(); }, clock));
    std::vector<int> codes;
    std::vector<CString> texts;
    pWdm->GetErrors(&codes, &texts);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(20, codes.back());
    EXPECT_EQ(S_OK, pWdm->Close());  // the pins forgotten, not closed under the thread
    EXPECT_EQ(E_FAIL, pWdm->Open(44100, 16, 441));

    // The filters gave the thread's pins up to it: profiling them again (every format's pin
    // made and closed) works on pins of its own and leaves the thread's pins open.
    EXPECT_EQ(S_OK, ProfileWdm());
    EXPECT_TRUE(m_card.IsOpen());

    // The device goes at once, and the layer with it; the thread, released, ends on its own
    // block, which closes its pins (and the card with them) and frees the packets.
    EXPECT_TRUE(Waits::FinishesWithin([&] { pWdm.reset(); }, Waits::kDefaultMs, "deleting the device"));
    transport.Release();
    EXPECT_TRUE(Waits::Until([&] { return transport.HasLeft() && !m_card.IsOpen(); }));

    // A card installed after it is the one the next device finds: the layer was started again.
    CVirtualSoundCard other;
    other.SetClock(CVirtualSoundCard::kOnDemand);
    other.AddOutput(Endpoint(u"Other", 0x100));
    other.AddInput(Endpoint(u"Other Mic", 0x100));
    InstallVirtualCard(kVirtualCardWdm, &other);
    ASSERT_EQ(S_OK, ProfileWdm());
    CWDMAudio next(&m_transport, GetAppConfig());
    ASSERT_EQ(S_OK, next.Initialize());
    CString strName;
    ASSERT_EQ(S_OK, next.GetDeviceInfo(nullptr, &strName, 0, nullptr, nullptr));
    EXPECT_EQ(CString(u"Other"), strName);  // not the card of before
    EXPECT_EQ(S_OK, next.Shutdown(0));
    InstallVirtualCard(kVirtualCardWdm, nullptr);
}

TEST_F(AudioDeviceTest, AWdmStopWakesAStreamThatDeliversNoPacketsWithoutWaitingOutItsPacketWait)
{
    // The card completes packets only when the test runs them: the streaming thread sits in its
    // packet wait on the platform clock, which stands still. A stop must end it all the same,
    // with or without a capture pin pacing it, straight or through Shutdown's pause first.
    struct Case
    {
        bool bInput;
        bool bShutdown;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE(::testing::Message() << "input " << c.bInput << ", shutdown " << c.bShutdown);
        CVirtualSoundCard card;
        card.SetClock(CVirtualSoundCard::kOnDemand);
        card.AddOutput(Endpoint(u"Card", 0x100));
        card.AddInput(Endpoint(u"Mic", 0x100));
        InstallVirtualCard(kVirtualCardWdm, &card);
        DeleteFile(CWDMAudio::GetProfilePath());
        ASSERT_EQ(S_OK, ProfileWdm());
        GetAppConfig()->SetWDMInput(c.bInput ? u"Mic" : u"");
        CCountingTransport transport;
        CWDMAudio wdm(&transport, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        ASSERT_EQ(c.bInput, static_cast<bool>(wdm.IsInputSelected()));
        ManualClock clock;
        ASSERT_EQ(S_OK, wdm.Open(44100, 16, 441));
        ASSERT_EQ(S_OK, wdm.Start());
        ASSERT_TRUE(clock.WaitForWaits(1));  // the thread waits for its first packet
        HRESULT hr = E_UNEXPECTED;
        ASSERT_TRUE(Waits::FinishesWithin([&] { hr = c.bShutdown ? wdm.Shutdown(0) : wdm.Stop(); }, Waits::kDefaultMs, "the stop"));
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(0u, clock.ElapsedMs());
        EXPECT_EQ(0, transport.m_lCalls);
        if (c.bShutdown)
            EXPECT_FALSE(card.IsOpen());
        else
        {
            // The next start waits for the card's packets again: one buffer, one Render.
            ASSERT_EQ(S_OK, wdm.Start());
            EXPECT_EQ(1, card.RunBuffers(1));
            EXPECT_TRUE(Waits::Until([&] { return transport.m_lCalls == 1; }));
            EXPECT_EQ(S_OK, wdm.Shutdown(0));
        }
        EXPECT_TRUE(wdm.HasNoErrors());
        InstallVirtualCard(kVirtualCardWdm, nullptr);
    }
}

TEST_F(AudioDeviceTest, AnEightChannelCardIsFourPairsAndOpensAllEight)
{
    m_card.AddOutput(Endpoint(u"Card", 0x100, 8));
    m_card.AddInput(Endpoint(u"Mic", 0x100));
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    ASSERT_EQ(S_OK, ProfileWdm());

    struct CNames : IEnumAudioDeviceCallback
    {
        void AddDevice(const GUID*, LPCWSTR pszName, unsigned, LPCWSTR pszDriverText, const DeviceProfile* pProfile) override
        {
            names.push_back(pszName);
            texts.push_back(pszDriverText);
            EXPECT_NE(nullptr, pProfile);
        }
        std::vector<CString> names;
        std::vector<CString> texts;
    } list;
    CWDMAudio wdm(&m_transport, GetAppConfig());
    EXPECT_EQ(E_UNEXPECTED, wdm.EnumDevices(&list, 0));  // before Initialize: error 21
    ASSERT_EQ(S_OK, wdm.Initialize());
    ASSERT_EQ(S_OK, wdm.EnumDevices(&list, 0));
    const std::vector<CString> want = {u"Card: 8 ch.(1/2)", u"Card: 8 ch.(3/4)", u"Card: 8 ch.(5/6)", u"Card: 8 ch.(7/8)"};
    EXPECT_EQ(want, list.names);
    EXPECT_EQ(CString(u"Card"), list.texts[0]);  // the hardware id

    ASSERT_EQ(S_OK, wdm.SetDeviceName(nullptr, u"Card: 8 ch.(5/6)", 0));
    ASSERT_EQ(S_OK, wdm.Initialize());
    DeviceProfile profile{};
    EXPECT_EQ(E_INVALIDARG, wdm.GetDeviceInfo(nullptr, nullptr, 0, nullptr, &profile));
    CString strName;
    ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 0, nullptr, &profile));
    EXPECT_EQ(2, profile.InterleaveChoice);
    ASSERT_EQ(S_OK, wdm.Open(44100, 16, 100));
    int nSize = 0;
    ASSERT_EQ(S_OK, wdm.GetBufferSize(&nSize));
    EXPECT_EQ(100 * 8 * 2, nSize);
    ASSERT_EQ(S_OK, wdm.Start());
    EXPECT_EQ(8, m_card.GetFormat().outputChannels);
    EXPECT_EQ(S_OK, wdm.Shutdown(0));

    std::vector<int> codes;
    std::vector<CString> texts;
    wdm.GetErrors(&codes, &texts);
    EXPECT_EQ(std::vector<int>{21}, codes);
}

TEST_F(AudioDeviceTest, AFormatTheCardLacksAndAFailedStreamFillTheErrorList)
{
    m_card.AddOutput(Endpoint(u"Card", 0x100));
    m_card.AddInput(Endpoint(u"Mic", 0x100));
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    ASSERT_EQ(S_OK, ProfileWdm());
    CWDMAudio wdm(&m_transport, GetAppConfig());
    EXPECT_EQ(E_FAIL, wdm.Start());  // not open: error 18
    EXPECT_EQ(E_FAIL, wdm.CheckOpen());  // error 16
    ASSERT_EQ(S_OK, wdm.Initialize());
    ASSERT_EQ(S_OK, wdm.SetSampleMode(0));
    EXPECT_EQ(E_FAIL, wdm.Open(48000, 16, 480));
    EXPECT_FALSE(wdm.HasNoErrors());
    std::vector<int> codes;
    std::vector<CString> texts;
    wdm.GetErrors(&codes, &texts);
    ASSERT_EQ(3u, codes.size());
    EXPECT_EQ(18, codes[0]);
    EXPECT_EQ(16, codes[1]);
    EXPECT_EQ(14, codes[2]);  // CreateRenderPin failed on device %s.
    EXPECT_EQ(CString(u"Card"), texts[2]);

    // A stream that fails once it runs: no more Render, a rebuild asked for, and Stop
    // records what happened.
    m_card.SetFault(9, E_FAIL, -1, nullptr, 1);
    ASSERT_EQ(S_OK, wdm.Open(44100, 16, 441));
    EXPECT_EQ(S_OK, wdm.Start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_transport.m_hReset, Waits::kDefaultMs));
    EXPECT_EQ(0, m_transport.m_lCalls);
    EXPECT_EQ(S_OK, wdm.Stop());
    wdm.GetErrors(&codes, &texts);
    EXPECT_EQ(std::vector<int>{18}, codes);  // WDM Play - Unexpected error.
    // The next start runs.
    EXPECT_EQ(S_OK, wdm.Start());
    EXPECT_EQ(1, m_card.RunBuffers(1));
    EXPECT_EQ(1, m_transport.m_lCalls);
    EXPECT_EQ(S_FALSE, wdm.CheckOpen());
    EXPECT_EQ(S_OK, wdm.Shutdown(0));
    EXPECT_TRUE(wdm.HasNoErrors());
}

TEST_F(AudioDeviceTest, WdmProfilingWritesASectionPerFilterAndNamesTheOnesThatTakeNoFormat)
{
    m_card.AddOutput(Endpoint(u"Dead", 0));  // takes no format
    m_card.AddOutput(Endpoint(u"Out [1]", 0x100));
    InstallVirtualCard(kVirtualCardWdm, &m_card);
    {
        CWDMAudio wdm(&m_transport, GetAppConfig());
        EXPECT_FALSE(wdm.IsProfiled());
        EXPECT_NE(S_OK, wdm.Initialize());  // no input
        EXPECT_EQ(E_UNEXPECTED, wdm.Profile());
    }
    m_card.AddInput(Endpoint(u"In", 0x100));
    {
        CWDMAudio wdm(&m_transport, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        EXPECT_FALSE(wdm.IsProfiled());
        // Every attempt on "Dead" fails: it is named.
        EXPECT_EQ(E_FAIL, wdm.Profile());
        EXPECT_TRUE(wdm.IsProfiled());
        std::vector<int> codes;
        std::vector<CString> texts;
        wdm.GetErrors(&codes, &texts);
        ASSERT_EQ(std::vector<int>{23}, codes);
        EXPECT_EQ(CString(u"Dead\n"), texts[0]);
    }
    WCHAR szValue[128] = {};
    const CString strPath = CWDMAudio::GetProfilePath();
    GetPrivateProfileString(u"Out:Out (1)", u"Format 8", u"", szValue, 128, strPath);
    EXPECT_EQ(CString(u"Min 1 Max 88200 Grain 1"), CString(szValue));
    GetPrivateProfileString(u"Out:Out (1)", u"Format 9", u"", szValue, 128, strPath);
    EXPECT_EQ(CString(u"Not Allowed"), CString(szValue));
    GetPrivateProfileString(u"Out:Out (1)", u"MaxChannels", u"", szValue, 128, strPath);
    EXPECT_EQ(CString(u"2"), CString(szValue));
    GetPrivateProfileString(u"Out:Dead", u"Format 8", u"", szValue, 128, strPath);
    EXPECT_EQ(CString(u"Not Allowed"), CString(szValue));
    {
        // Read back from the file: "Dead" has no format and is not offered.
        CWDMAudio wdm(&m_transport, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        struct CNames : IEnumAudioDeviceCallback
        {
            void AddDevice(const GUID*, LPCWSTR pszName, unsigned, LPCWSTR, const DeviceProfile*) override { names.push_back(pszName); }
            std::vector<CString> names;
        } list;
        ASSERT_EQ(S_OK, wdm.EnumDevices(&list, 0));
        EXPECT_EQ(std::vector<CString>{CString(u"Out [1]")}, list.names);
        unsigned caps = 0;
        ASSERT_EQ(S_OK, wdm.SetDeviceName(nullptr, u"Out [1]", 0));
        CString strName;
        ASSERT_EQ(S_OK, wdm.GetDeviceInfo(nullptr, &strName, 0, &caps, nullptr));
        EXPECT_EQ(0x100u, caps);
    }
    m_card.AddInput(Endpoint(u"In 2", 0x100));
    {
        CWDMAudio wdm(&m_transport, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        EXPECT_FALSE(wdm.IsProfiled());
        EXPECT_EQ(S_OK, wdm.DeleteProfile());
    }
}

TEST_F(AudioDeviceTest, DirectSoundKeepsTheDeviceIdsText)
{
    VirtualCardEndpoint speakers = Endpoint(u"Speakers", 0x100);
    speakers.id = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    m_card.AddOutput(Endpoint(u"Primary", 0x100));
    m_card.AddOutput(speakers);
    InstallVirtualCard(kVirtualCardDirectSound, &m_card);
    CDirectSound ds(&m_transport, GetAppConfig());
    EXPECT_FALSE(ds.HasNoOutputDevices());
    ASSERT_EQ(S_OK, ds.SetDeviceName(&speakers.id, u"Speakers", 0));
    ASSERT_EQ(S_OK, ds.Initialize());
    GUID id = GUID_NULL;
    unsigned caps = 0;
    ASSERT_EQ(S_OK, ds.GetDeviceInfo(&id, nullptr, 0, &caps, nullptr));
    EXPECT_EQ(speakers.id, id);
    EXPECT_EQ(CString(u"{11111111-2222-3333-0102-030405060708}"), CString(GetAppConfig()->GetDSoundOutput()));
}
