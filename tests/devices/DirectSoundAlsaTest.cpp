// The DirectSound device over real ALSA PCMs of the tests' configuration: a sine rendered by
// the engine's side reaches the "file" PCM sample for sample, and a stream that fails mid-run
// stops the rendering, asks for a rebuild and is reported by the Stop that follows.

#include "AlsaTestConfig.h"
#include "CAppConfig.h"
#include "CDirectSound.h"
#include "ComApi.h"
#include "DeviceTestSupport.h"
#include "Synch.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only

    // Renders a 440 Hz sine (left) and a third of it (right) in 16 bits, keeps what it
    // rendered and signals after a number of buffers and at a reset request.
    class CSineTransport : public CStoppedTransport
    {
    public:
        CSineTransport() : m_hRendered(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_hReset(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
        ~CSineTransport()
        {
            CloseHandle(m_hRendered);
            CloseHandle(m_hReset);
        }

        HRESULT Render(BYTE* pOutput, BYTE*, LONG lBytes, LONG, LONG*) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (LONG i = 0; i < lBytes / 4; ++i, ++m_nFrame)
            {
                const auto left = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(m_nFrame) / 44100.0)));
                const auto right = static_cast<int16_t>(left / 3);
                std::memcpy(pOutput + i * 4, &left, 2);
                std::memcpy(pOutput + i * 4 + 2, &right, 2);
            }
            m_rendered.append(reinterpret_cast<const char*>(pOutput), static_cast<size_t>(lBytes));
            if (++m_nCalls == m_nWanted)
                SetEvent(m_hRendered);
            return S_OK;
        }

        HRESULT RequestReset() override
        {
            SetEvent(m_hReset);
            return S_OK;
        }

        std::string Rendered()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_rendered;
        }

        int Calls()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_nCalls;
        }

        HANDLE m_hRendered;
        HANDLE m_hReset;
        int m_nWanted = 0;

    private:
        std::mutex m_lock;
        std::string m_rendered;
        size_t m_nFrame = 0;
        int m_nCalls = 0;
    };

    CString GuidText(const GUID& id)
    {
        WCHAR szText[40] = {};
        StringFromGUID2(id, szText, 40);
        return CString(szText);
    }

    class DirectSoundAlsaTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { AlsaTestConfig::Install(); }

        void SetUp() override
        {
            AlsaTestConfig::SetFault("");
            GetAppConfig()->SetDSoundInput(GetNoDeviceName());
        }

        void TearDown() override
        {
            AlsaTestConfig::SetFault("");
            GetAppConfig()->SetDSoundOutput(u"");
            GetAppConfig()->SetDSoundInput(u"");
        }
    };
}

TEST_F(DirectSoundAlsaTest, ASineReachesTheFilePcmSampleForSample)
{
    GetAppConfig()->SetDSoundOutput(GuidText(DirectSoundGuidOf("morvane_file")));
    AlsaTestConfig::WriteFile(AlsaTestConfig::FileOutput(), "");
    CSineTransport transport;
    transport.m_nWanted = 30;
    {
        CDirectSound ds(&transport, GetAppConfig());
        ASSERT_EQ(S_OK, ds.Initialize());
        CString strName;
        ASSERT_EQ(S_OK, ds.GetDeviceInfo(nullptr, &strName, 0, nullptr, nullptr));
        EXPECT_GE(strName.Find(u"(morvane_file)"), 0);
        ASSERT_EQ(S_OK, ds.Open(44100, 16, 441));
        ASSERT_EQ(S_OK, ds.Start());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(transport.m_hRendered, kGuardMs));
        ASSERT_EQ(S_OK, ds.Stop());
        EXPECT_TRUE(ds.HasNoErrors());
        ASSERT_EQ(S_OK, ds.Shutdown(0));
    }
    // Two silent halves (the zeroed buffer), then every half in the order rendered, as far as
    // the stop let it go.
    const size_t cbHalf = 441 * 4;
    const std::string written = AlsaTestConfig::ReadFile(AlsaTestConfig::FileOutput());
    ASSERT_GE(written.size(), 30 * cbHalf);
    EXPECT_EQ(std::string(2 * cbHalf, '\0'), written.substr(0, 2 * cbHalf));
    const std::string played = written.substr(2 * cbHalf);
    const std::string rendered = transport.Rendered();
    ASSERT_LE(played.size(), rendered.size());
    EXPECT_TRUE(played == rendered.substr(0, played.size()));
}

TEST_F(DirectSoundAlsaTest, AStreamThatFailsMidRunStopsRenderingAndIsReported)
{
    GetAppConfig()->SetDSoundOutput(GuidText(DirectSoundGuidOf("morvane_fault")));
    CSineTransport transport;
    transport.m_nWanted = 4;
    CDirectSound ds(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    ASSERT_EQ(S_OK, ds.Open(44100, 16, 441));
    ASSERT_EQ(S_OK, ds.Start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(transport.m_hRendered, kGuardMs));
    AlsaTestConfig::SetFault("nodev");
    // The worker asks for a rebuild and renders no more.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(transport.m_hReset, kGuardMs));
    const int nCalls = transport.Calls();
    EXPECT_EQ(S_OK, ds.Stop());
    EXPECT_EQ(nCalls, transport.Calls());
    std::vector<int> codes;
    std::vector<CString> texts;
    ds.GetErrors(&codes, &texts);
    ASSERT_EQ(std::vector<int>({12}), codes);
    EXPECT_EQ(CString(u"88780096"), texts[0]);  // DSERR_BUFFERLOST
    EXPECT_EQ(S_OK, ds.Shutdown(0));
}

TEST_F(DirectSoundAlsaTest, ABusyDeviceFallsBackToTheDefaultOutput)
{
    GetAppConfig()->SetDSoundOutput(GuidText(DirectSoundGuidOf("morvane_fault")));
    CSineTransport transport;
    CDirectSound ds(&transport, GetAppConfig());
    ASSERT_EQ(S_OK, ds.Initialize());
    AlsaTestConfig::SetFault("busy");
    ASSERT_EQ(S_OK, ds.Open(44100, 16, 441));
    std::vector<int> codes;
    std::vector<CString> texts;
    ds.GetErrors(&codes, &texts);
    EXPECT_EQ(std::vector<int>({1}), codes);
    EXPECT_EQ(GuidText(DSDEVID_DefaultPlayback), CString(GetAppConfig()->GetDSoundOutput()));
    EXPECT_EQ(S_OK, ds.Shutdown(0));
}
