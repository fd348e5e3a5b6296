// The ReWire panel's aux and instrument pairs across two processes: the engine runs in panel
// mode on the document's own graph (two test-synth tracks, one of them sending into aux bus 1),
// its gain/pan filters made from the registered libPanmix.so as the program makes them;
// the tests' host program enables some pairs, fills the mapping's pairs with a mark, sends
// requests and reads what reached each pair, and reads the messages the engine's transport
// sends it.

#include "CAppConfig.h"
#include "CMidiDoc.h"
#include "CMvRewireDevice.h"
#include "CStoppedTransport.h"
#include "COutputBranch.h"
#include "CRewireDevice.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "ISynthWrap.h"
#include "PanelHostProcess.h"
#include "RegisteredGainPan.h"
#include "RenderChecks.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    constexpr float kMark = -3.0f;  // what the host leaves in a pair before a request

    // An engine that renders silence and counts it.
    class CQuietTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE* pOutput, BYTE*, LONG lBytes, LONG, LONG*) override
        {
            std::memset(pOutput, 0, static_cast<size_t>(lBytes));
            ++m_nRenders;
            return S_OK;
        }
        int m_nRenders = 0;
    };

    std::string Set(DWORD dwOffset, LONG lValue)
    {
        return "set " + std::to_string(dwOffset) + " " + std::to_string(lValue);
    }

    // A float as text that reads back as the same float.
    std::string Exact(float fValue)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(fValue));
        return text;
    }

    std::string Differ(int nPair, LONG lFirst, LONG lFrames, float fValue)
    {
        return "differ " + std::to_string(nPair) + " " + std::to_string(lFirst) + " " + std::to_string(lFrames) + " " +
               Exact(fValue);
    }

    class RewirePanelPairsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_EQ(S_OK, m_gainPan.GetResult());
            ASSERT_TRUE(m_gainPan.ServedByModule());
            GetAppConfig()->SetRewireDecimationMS(10);
            // The host first: the engine's start-up in panel mode opens its connection.
            ASSERT_TRUE(m_host.Start());
            for (const std::string& line : {Set(CRewireDevice::kSampleRate, 44100), Set(CRewireDevice::kTempo, 120000),
                                            Set(CRewireDevice::kMeterNumerator, 4), Set(CRewireDevice::kMeterDenominator, 4)})
                ASSERT_EQ("ok", m_host.Ask(line));
            ASSERT_EQ(S_OK, m_engine.BringUp(TRUE));
            m_pDocument = m_engine.MakeDocument();
            // Instrument 0 (pair 5) sends into aux bus 1 (pair 1); instrument 1 (pair 6) sends
            // nowhere. Each sounds its constant level only.
            m_pFed = AddTrack(0.25f, 0);
            m_pOther = AddTrack(0.5f, -1);
            m_engine.Transport()->UpdateEngine();
            ASSERT_TRUE(m_engine.Transport()->IsDeviceOpen());
        }

        void TearDown() override
        {
            m_engine.TearDown();
            m_host.Stop();
            testplugins::RevokeTestPlugIns();
        }

        CTrack* AddTrack(float fLevel, int nSend)
        {
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_TestSynth1,
                                                         u"Synth", &pTrack));
            if (!pTrack)
                return nullptr;
            EXPECT_EQ(S_OK, m_pDocument->AddTrack(pTrack, nullptr));
            SetLevel(pTrack, fLevel);
            for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
                EXPECT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(0)->SetSendEnabled(s, s == nSend)));
            return pTrack;
        }

        static void SetLevel(CTrack* pTrack, float fLevel)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            ASSERT_NE(nullptr, pTest);
            pTest->SetLevel(0, fLevel);
            pTest->Release();
        }

        // The pairs enabled in the host's mask (bit 2k for pair k).
        void Enable(std::initializer_list<int> pairs)
        {
            DWORD mask[4] = {};
            for (int nPair : pairs)
                mask[(2 * nPair) / 32] |= 1u << ((2 * nPair) % 32);
            for (DWORD i = 0; i < 4; ++i)
                ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEnableMask + 4 * i, static_cast<LONG>(mask[i]))));
        }

        // One request of the frames with every pair but 0 marked first.
        void Request(LONG lFrames)
        {
            for (int nPair = 1; nPair < CRewireDevice::kPairCount; ++nPair)
                ASSERT_EQ("ok", m_host.Ask("fill " + std::to_string(nPair) + " " + Exact(kMark)));
            ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, lFrames)));
            ASSERT_EQ("ack", m_host.Ask("request 60000"));
        }

        // "<written> <samples of the frames that are not the value>"
        std::string Pair(int nPair, LONG lFirst, LONG lFrames, float fValue)
        {
            const std::string written = m_host.Ask("pair " + std::to_string(nPair) + " 0");
            const std::string differ = m_host.Ask(Differ(nPair, lFirst, lFrames, fValue));
            return written.substr(written.size() - 1) + " " + differ.substr(differ.find(' ') + 1);
        }

        // The messages waiting in the host's mailslot, as hex lines.
        std::vector<std::string> Messages()
        {
            std::vector<std::string> lines = m_host.AskUntil("messages", "end");
            if (!lines.empty())
                lines.pop_back();
            return lines;
        }

        CRegisteredGainPan m_gainPan;
        CPanelHostProcess m_host;
        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        CTrack* m_pFed = nullptr;
        CTrack* m_pOther = nullptr;
    };
}

TEST_F(RewirePanelPairsTest, TheAuxBusAndTheInstrumentsReachTheirEnabledPairsSampleForSample)
{
    // Pair 2 (aux bus 2, fed by nothing) is enabled, pair 6 (instrument 1) is not.
    Enable({0, 1, 2, 5});
    const LONG lFrames = 1000;  // chunks of 441, 441 and 118
    Request(lFrames);
    RenderChecks::Take();
    for (float fLevel : {0.25f, 0.125f})
    {
        SCOPED_TRACE(fLevel);
        SetLevel(m_pFed, fLevel);
        Request(lFrames);
        struct Case
        {
            int nPair;
            float fValue;         // every sample of the request's frames
            const char* pszWant;  // written word, then the samples that differ
        };
        const Case cases[] = {
            {1, fLevel, "1 0"},   // aux bus 1: instrument 0 through its send
            {5, fLevel, "1 0"},   // instrument 0
            {2, 0.0f, "0 0"},     // enabled, but nothing feeds aux bus 2: silence, not written
            {6, kMark, "0 0"},    // instrument 1, not enabled: untouched
            {3, kMark, "0 0"},    // neither enabled nor fed
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.nPair);
            EXPECT_EQ(c.pszWant, Pair(c.nPair, 0, lFrames, c.fValue));
            // Nothing past the request's frames.
            EXPECT_EQ("0", Pair(c.nPair, lFrames, CRewireDevice::kMaxFrames - lFrames, kMark).substr(2));
        }
        // The main mix carries both instruments and the aux return.
        EXPECT_EQ("1 0", Pair(0, 0, lFrames, 2 * fLevel + 0.5f));
    }
    // The streaming thread's chunks allocated nothing (the engine's pass through the channel
    // strips takes the gain/pan parameters' value locks, so waits are counted below).
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);

    // The pairs' walk itself takes no lock it has to wait for: a device of its own walks the
    // same document for a chunk on this thread, over an engine that renders nothing.
    CQuietTransport quiet;
    CMvRewireDevice walker(&quiet, GetAppConfig());
    std::vector<BYTE> block(CRewireDevice::kLayoutBytes);
    auto pHost = std::make_unique<CRewireDevice::SHostBlock>();
    for (DWORD& dwWord : pHost->enableMask)
        dwWord = 0xFFFFFFFF;
    RenderChecks::Take();
    EXPECT_EQ(S_OK, walker.RenderChunk(m_pDocument, block.data(), *pHost, 441, 0));
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(1, quiet.m_nRenders);
}

TEST_F(RewirePanelPairsTest, ASwitchedOffOutputOrABusyDocumentLeavesItsPairSilentAndHostileRequestsWriteNoPair)
{
    Enable({0, 1, 5, 6});
    // Instrument 1's output switched off: its pair is silence, written word clear; instrument 0
    // and the aux bus go on.
    ASSERT_EQ(S_OK, m_pOther->BypassInstrument(0, TRUE));
    m_engine.Transport()->UpdateEngine();
    Request(500);
    EXPECT_EQ("0 0", Pair(6, 0, 500, 0.0f));
    EXPECT_EQ("1 0", Pair(5, 0, 500, 0.25f));
    EXPECT_EQ("1 0", Pair(1, 0, 500, 0.25f));

    // While another thread holds the document's graph lock no tap is pointed: every enabled
    // pair is silence for the request, none is written (the main mix is silence as well).
    m_pDocument->GetGraphLock().Lock();
    Request(500);
    m_pDocument->GetGraphLock().Unlock();
    for (int nPair : {1, 5, 6})
    {
        SCOPED_TRACE(nPair);
        EXPECT_EQ("0 0", Pair(nPair, 0, 500, 0.0f));
    }

    // More frames than a pair holds, or none: no pair is touched.
    for (LONG lFrames : {40000L, -5L, 0L})
    {
        SCOPED_TRACE(lFrames);
        Request(lFrames);
        for (int nPair : {1, 5, 6})
            EXPECT_EQ("0 0", Pair(nPair, 0, CRewireDevice::kMaxFrames, kMark));
    }
}

TEST_F(RewirePanelPairsTest, TheSixtiethInstrumentGetsNoPair)
{
    // 60 instruments, numbered 0 to 59 in the tracks' order: 0 to 58 take pairs 5 to 63.
    for (int t = 2; t < 60; ++t)
        ASSERT_NE(nullptr, AddTrack(static_cast<float>(t) / 128.0f, -1));
    m_engine.Transport()->UpdateEngine();
    for (DWORD i = 0; i < 4; ++i)
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kEnableMask + 4 * i, -1)));
    Request(100);
    for (int t = 0; t < 59; ++t)
    {
        SCOPED_TRACE(t);
        const float fLevel = t == 0 ? 0.25f : (t == 1 ? 0.5f : static_cast<float>(t) / 128.0f);
        EXPECT_EQ("1 0", Pair(t + 5, 0, 100, fLevel));
    }
    // Nothing past the last pair: the sample rate behind the written words is the host's.
    EXPECT_EQ("value 44100", m_host.Ask("get " + std::to_string(CRewireDevice::kSampleRate)));
}

TEST_F(RewirePanelPairsTest, AnEngineLocateTellsTheHostItsPositionOnlyWhileTheHostIsStopped)
{
    CTransport* pTransport = m_engine.Transport();
    struct Case
    {
        LONG lHostState;  // 1: the host plays, 0: it is stopped
        LONG lTick;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {1, 1920, {}},  // the host plays and moves on by itself: no position message
        {0, 960, {"message 0b 00 00 00 00 3c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}},  // ticks x 16
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lHostState);
        // The host's state reaches the engine with its next request (the panel's play or stop).
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kHostState, c.lHostState)));
        ASSERT_EQ("ok", m_host.Ask(Set(CRewireDevice::kFramesRequested, 441)));
        ASSERT_EQ("ack", m_host.Ask("request 60000"));
        ASSERT_EQ(c.lHostState == 1, pTransport->IsPlaying() != FALSE);
        Messages();
        // The user moves the program's position (the engine's locate, outside a host command).
        EXPECT_TRUE(SUCCEEDED(pTransport->Locate(c.lTick)));
        EXPECT_EQ(c.want, Messages());
    }
}
