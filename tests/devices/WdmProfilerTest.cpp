// The WDM device's profiling: what it stores for the tests' ALSA PCMs and for the virtual card
// (byte for byte the files in tests/data/devices), and how long it waits for devices that
// answer nothing (on the manual clock).

#include "AlsaTestConfig.h"
#include "CAppConfig.h"
#include "CStoppedTransport.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "ManualClock.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "VirtualCardRegistry.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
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

    class WdmProfilerTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            AlsaTestConfig::Install();
            static const std::u16string s_strFolder = WindowsPathFromHost(TestEnvironment::ScratchDir().c_str());
            SetProgramFolderPath(s_strFolder.c_str());
        }
        void SetUp() override
        {
            GetAppConfig()->SetWDMOutput(u"");
            GetAppConfig()->SetWDMInput(u"");
            CWDMAudio::SetProfilerPauses(0, 0);
            DeleteFile(CWDMAudio::GetProfilePath());
        }
        void TearDown() override
        {
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            CWDMAudio::SetProfilerPauses(0, 0);
        }

        // Profiles the hardware as the engine's bring-up does; the device's errors go to
        // *pCodes and *pTexts.
        HRESULT Profile(std::vector<int>* pCodes = nullptr, std::vector<CString>* pTexts = nullptr)
        {
            CWDMAudio wdm(&m_transport, GetAppConfig());
            if (FAILED(wdm.Initialize()))
                return E_UNEXPECTED;
            const HRESULT hr = wdm.Profile();
            std::vector<int> codes;
            std::vector<CString> texts;
            wdm.GetErrors(pCodes ? pCodes : &codes, pTexts ? pTexts : &texts);
            return hr;
        }

        static std::string StoredProfile()
        {
            return AlsaTestConfig::ReadFile(TestEnvironment::ScratchDir() + "/MvAud.ini");
        }
        static std::string Expected(const char* pszName)
        {
            return AlsaTestConfig::ReadFile(TestEnvironment::DataDir() + "/devices/" + pszName);
        }

        // A card of four outputs (stereo, eight channels, a name with brackets, one that takes
        // no format) and two inputs.
        static void BuildCard(CVirtualSoundCard* pCard, int nDeadOutputs)
        {
            pCard->SetClock(CVirtualSoundCard::kOnDemand);
            pCard->AddOutput(Endpoint(u"Speakers", 0x1111));
            pCard->AddOutput(Endpoint(u"Octo", 0x00FF, 8));
            pCard->AddOutput(Endpoint(u"Out [1]", 0x0100));
            for (int i = 0; i < nDeadOutputs; ++i)
                pCard->AddOutput(Endpoint(i == 0 ? u"Dead" : (i == 1 ? u"Dead 2" : u"Dead 3"), 0));
            pCard->AddInput(Endpoint(u"Line In", 0x0303));
            pCard->AddInput(Endpoint(u"Quad In", 0x0100, 4));
            InstallVirtualCard(kVirtualCardWdm, pCard);
        }

        CStoppedTransport m_transport;
    };
}

TEST_F(WdmProfilerTest, TheTestPcmsAreProfiledAsTheyAlwaysWere)
{
    ASSERT_EQ(S_OK, Profile());
    const std::string strStored = StoredProfile();
    ASSERT_FALSE(strStored.empty());
    EXPECT_EQ(Expected("MvAud-alsa.ini"), strStored);
}

TEST_F(WdmProfilerTest, TheVirtualCardIsProfiledAsItAlwaysWasAndTheDeviceWithoutFormatIsNamed)
{
    CVirtualSoundCard card;
    BuildCard(&card, 1);
    std::vector<int> codes;
    std::vector<CString> texts;
    ASSERT_EQ(E_FAIL, Profile(&codes, &texts));
    ASSERT_EQ(std::vector<int>{23}, codes);
    EXPECT_EQ(CString(u"Dead\n"), texts[0]);
    EXPECT_EQ(Expected("MvAud-virtual.ini"), StoredProfile());
}

// Devices that answer nothing are tried again after a pause, but every device is first tried
// at once and the pauses are shared: the profiling of N silent devices waits once for them
// all (the first pause, then one more), not twice per device; with every device answering it
// does not wait at all. The attempts stay three per silent device, so they are named.
TEST_F(WdmProfilerTest, SilentDevicesShareThePausesAndAnsweringOnesAreNotWaitedFor)
{
    struct SCase
    {
        int nDeadOutputs;
        ULONGLONG ullWaitedMs;
        const char16_t* pszNamed;
    };
    const SCase cases[] = {
        {0, 0, nullptr},
        {1, 1500 + 500, u"Dead\n"},
        {3, 1500 + 500, u"Dead\nDead 2\nDead 3\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nDeadOutputs);
        CVirtualSoundCard card;
        BuildCard(&card, c.nDeadOutputs);
        DeleteFile(CWDMAudio::GetProfilePath());
        CWDMAudio::SetProfilerPauses(1500, 500);
        ManualClock clock;
        std::atomic<bool> bDone{false};
        HRESULT hr = E_PENDING;
        std::vector<int> codes;
        std::vector<CString> texts;
        std::thread profiler([&] {
            hr = Profile(&codes, &texts);
            bDone = true;
        });
        // Every pause the profiler takes is let pass at once.
        while (!bDone)
        {
            ASSERT_TRUE(Waits::Until([&] { return bDone || clock.PendingWaits() > 0; }));
            if (!bDone)
                clock.AdvanceToNextWait();
        }
        profiler.join();
        InstallVirtualCard(kVirtualCardWdm, nullptr);
        EXPECT_EQ(c.ullWaitedMs, clock.ElapsedMs());
        if (c.pszNamed)
        {
            EXPECT_EQ(E_FAIL, hr);
            ASSERT_EQ(std::vector<int>{23}, codes);
            EXPECT_EQ(CString(c.pszNamed), texts[0]);
        }
        else
        {
            EXPECT_EQ(S_OK, hr);
            EXPECT_TRUE(codes.empty());
        }
    }
}
