// The functors that switch other tracks' instruments off around a freeze or a combine, and back.
#include "CBypassTracks.h"
#include "CUnbypassTracks.h"
#include "CombineAudioExport.h"
#include "CombineAudioRender.h"
#include "IOutputBranch.h"
#include "OfflineRender.h"
#include "TestEnvironment.h"
#include "TrackTestSupport.h"
#include "WaveTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
    // The instruments of a track as a string: '1' on, '0' off, one character per output.
    std::string States(CTrack* pTrack)
    {
        std::string s;
        for (int n = 0; n < pTrack->GetOutputCount(); ++n)
            s += pTrack->IsInstrumentBypassed(n) ? '0' : '1';
        return s;
    }

    class ExportFunctors : public TrackFixture
    {
    protected:
        void SetUp() override
        {
            TrackFixture::SetUp();
            // A new instrument's first output is on, the others off.
            m_pTwo = AddTrack(CLSID_TestTwoOutputs, u"Two");          // index 0: "10"
            m_pThree = AddTrack(CLSID_TestThreeOutputs, u"Three");    // index 1: "101" below
            m_pSpared = AddTrack(CLSID_TestTwoOutputs, u"Spared");    // index 2: "10"
            m_pOff = AddTrack(CLSID_TestTwoOutputs, u"Off");          // index 3: "00" (bypassed)
            m_pLayer = AddLayer(m_pTwo);                              // index 4: the master's
            ASSERT_EQ(S_OK, m_pThree->BypassInstrument(2, FALSE));
            ASSERT_EQ(S_OK, m_pOff->SetAllOutputsDisabled(TRUE));
            ASSERT_TRUE(m_pOff->IsBypassed());
        }
        std::string All() { return States(m_pTwo) + "|" + States(m_pThree) + "|" + States(m_pSpared) + "|" + States(m_pOff); }

        CTrack* m_pTwo = nullptr;
        CTrack* m_pThree = nullptr;
        CTrack* m_pSpared = nullptr;
        CTrack* m_pOff = nullptr;
        CTrack* m_pLayer = nullptr;
    };
}

TEST_F(ExportFunctors, InstrumentSwitch)
{
    EXPECT_EQ(S_FALSE, m_pTwo->BypassInstrument(1, TRUE));   // off already
    EXPECT_EQ(E_INVALIDARG, m_pTwo->BypassInstrument(2, TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pTwo->BypassInstrument(-1, FALSE));
    EXPECT_FALSE(m_pTwo->IsInstrumentBypassed(5));
    // A layer's instruments are its master's.
    ASSERT_EQ(S_OK, m_pLayer->BypassInstrument(0, TRUE));
    EXPECT_EQ("00", States(m_pTwo));
    EXPECT_TRUE(m_pTwo->IsBypassed());
    ASSERT_EQ(S_OK, m_pTwo->BypassInstrument(0, FALSE));
    EXPECT_FALSE(m_pTwo->IsBypassed());
}

TEST_F(ExportFunctors, BypassThenUnbypassRestoresExactlyWhatWasOn)
{
    struct Case
    {
        const char* name;
        int nFirst;
        int nLast;
        bool bSpareTrack;        // spare the track "Spared", else the third output of "Three"
        const char* during;      // Two|Three|Spared|Off while bypassed
        BypassedInstruments map;
    };
    const Case cases[] = {
        {"spared track", 0, 4, true, "00|000|10|00", {{0, {0}}, {1, {0, 2}}}},
        {"spared instrument", 0, 4, false, "00|001|00|00", {{0, {0}}, {1, {0}}, {2, {0}}}},
        {"one track of the range", 1, 1, true, "10|000|10|00", {{1, {0, 2}}}},
        {"range past the end", 2, 99, false, "10|101|00|00", {{2, {0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ("10|101|10|00", All());
        BypassedInstruments map;
        HRESULT hr = c.bSpareTrack
                         ? CBypassTracks(m_pDoc, c.nFirst, c.nLast, m_pSpared, &map).Apply()
                         : CBypassTracks(m_pDoc, c.nFirst, c.nLast, m_pThree->GetOutputBranch(2), &map).Apply();
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(c.during, All());
        std::map<short, std::vector<int>> byId;
        for (auto& [id, v] : c.map)
            byId[static_cast<short>(id == 0 ? m_pTwo->GetId() : id == 1 ? m_pThree->GetId() : m_pSpared->GetId())] = v;
        EXPECT_EQ(byId, map);
        ASSERT_EQ(S_OK, CUnbypassTracks(m_pDoc, c.nFirst, c.nLast, &map).Apply());
        // What was off when the freeze began stays off; the bypassed track is untouched.
        EXPECT_EQ("10|101|10|00", All());
    }
    EXPECT_EQ(E_POINTER, CBypassTracks(m_pDoc, 0, 4, m_pSpared, nullptr).Apply());
    EXPECT_EQ(E_POINTER, CUnbypassTracks(nullptr, 0, 4, nullptr).Apply());
}

namespace
{
    // What the stand-in offline render was asked: the range; it connects (the exporter hands
    // the tap to the track's host) and renders nothing.
    struct RenderLog
    {
        LONG lStart = -1;
        LONG lEnd = -1;
        int nBits = 0;
        int nRate = 0;
    };
    RenderLog g_render;

    HRESULT StandInRender(IAudioExporter* pSink)
    {
        g_render = RenderLog{pSink->GetStartTime(), pSink->GetEndTime(), pSink->GetBitDepth(), pSink->GetSampleRate()};
        HRESULT hr = pSink->PrepareRender();
        if (SUCCEEDED(hr))
            hr = pSink->Connect();
        pSink->Disconnect();
        pSink->FinishRender();
        return hr;
    }
}

// The audio Combine's operations as the audio-file layer installs them: every other track's
// instruments off (what was off stays off once they come back), and the track rendered offline
// from its instrument's tap into a wave file of the render's format and range.
TEST_F(ExportFunctors, TheCombineSwitchesTheOtherTracksAndRendersTheTrack)
{
    InstallCombineAudioExport();
    const CombineAudioExport& ops = GetCombineAudioExport();
    void* pState = nullptr;
    ASSERT_EQ(S_OK, ops.pfnBypassTracks(m_pDoc, m_pSpared, &pState));
    ASSERT_NE(nullptr, pState);
    EXPECT_EQ("00|000|10|00", All());
    ASSERT_EQ(S_OK, ops.pfnUnbypassTracks(m_pDoc, pState));
    EXPECT_EQ("10|101|10|00", All());
    EXPECT_EQ(S_FALSE, ops.pfnUnbypassTracks(m_pDoc, nullptr));

    ASSERT_NE(nullptr, m_pSpared->GetSynthTapHost());
    const std::string folder = TestEnvironment::ScratchDir() + "/combine";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Spared Merged Audio.wav";
    CombineAudioRender render{m_pDoc, m_pSpared, 960, 2880, 48000, 24, 1, CString(u"Combining"),
                              CString(WaveTest::Win(path).c_str())};
    const PFN_RENDER_OFFLINE pfnBefore = SetOfflineRenderer(StandInRender);
    const HRESULT hr = ops.pfnRender(render);
    SetOfflineRenderer(pfnBefore);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(960, g_render.lStart);
    EXPECT_EQ(2880, g_render.lEnd);
    EXPECT_EQ(24, g_render.nBits);
    EXPECT_EQ(48000, g_render.nRate);
    // The file: mono, 24-bit, 48000 Hz, nothing rendered.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t fmt = bytes.find("fmt ");
    ASSERT_NE(std::string::npos, fmt);
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, bytes.data() + fmt + 8, 16);
    EXPECT_EQ(1, wfx.nChannels);
    EXPECT_EQ(24, wfx.wBitsPerSample);
    EXPECT_EQ(48000u, wfx.nSamplesPerSec);

    render.pTrack = nullptr;
    EXPECT_EQ(E_INVALIDARG, ops.pfnRender(render));
    SetCombineAudioExport(nullptr);
    std::filesystem::remove_all(folder);
}
