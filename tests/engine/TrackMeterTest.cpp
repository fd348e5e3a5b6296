// A track's level meter on the engine: with live input on, the audio the virtual card captures
// reaches the track through its source in the document's graph, and a meter client reads its
// level the way a meter view does; silence reads no signal; live input switches the server
// active; an engine restart at another rate gives the meter the new format and it meters on.

#include "CAppConfig.h"
#include "CAudioRenderer.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVUMeterServer.h"
#include "EngineTestSupport.h"
#include "IVUMeter.h"
#include "InstrumentClassIds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace enginetest;

namespace
{
    // No signal reads the floor of the meter's ballistics, -97 dB.
    constexpr float kNoSignalDb = -96.9f;

    // The capability bits of 44,100 and 48,000 Hz stereo 16-bit.
    constexpr unsigned k44100And48000Stereo16 = 0x1100;

    // 16-bit stereo frames holding left and right throughout.
    std::vector<BYTE> ConstantFrames(SHORT left, SHORT right, size_t frames)
    {
        std::vector<BYTE> bytes;
        bytes.reserve(frames * 4);
        for (size_t f = 0; f < frames; ++f)
        {
            for (SHORT v : {left, right})
            {
                bytes.push_back(static_cast<BYTE>(v & 0xFF));
                bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
            }
        }
        return bytes;
    }

    // Half scale on the left (-6.02 dB), a quarter on the right (-12.04 dB).
    const std::vector<BYTE>& Loud()
    {
        static const std::vector<BYTE> frames = ConstantFrames(16384, -8192, 4800);
        return frames;
    }

    const std::vector<BYTE>& Silent()
    {
        static const std::vector<BYTE> frames = ConstantFrames(0, 0, 4800);
        return frames;
    }

    class TrackMeterTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CVirtualSoundCard& card = m_engine.Card(kDriverWdm);
            card.AddOutput(Endpoint(u"Speakers", k44100And48000Stereo16));
            card.AddInput(Endpoint(u"Line In", k44100And48000Stereo16));
            card.CaptureFromMemory(Loud(), TRUE);
            m_engine.ProfileWdm();
            GetAppConfig()->SetWDMInput(u"Line In");
            GetAppConfig()->SetBufferMsec(10);
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            // An audio track: no instrument, its input in stereo.
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_NullSynth, u"",
                                                         &m_pTrack));
            ASSERT_EQ(S_OK, m_pDocument->AddTrack(m_pTrack, nullptr));
            ASSERT_NE(nullptr, m_pTrack->GetMeterServer());
            ASSERT_EQ(S_OK, m_pTrack->CreateMeterClient(&m_pMeter));
            ASSERT_NE(nullptr, m_pMeter);
            ASSERT_EQ(S_OK, m_pMeter->SetMode(VU_MODE_PEAK | VU_MODE_RMS));
            ASSERT_TRUE(SUCCEEDED(m_pDocument->InvalidateTopology()));
            ASSERT_EQ(S_OK, Transport()->UpdateEngine());
            ASSERT_TRUE(Transport()->IsDeviceOpen());
            ASSERT_NE(nullptr, m_pDocument->FindSourceFilter(m_pTrack));
        }

        void TearDown() override
        {
            if (m_pMeter)
                m_pMeter->Release();
            m_pMeter = nullptr;
            m_engine.TearDown();
        }

        CTransport* Transport() const { return m_engine.Transport(); }
        CVUMeterServer* Server() const { return m_pTrack->GetMeterServer(); }

        // From the song's start, with the card capturing the frames: plays a quarter of a second
        // (a discontinuity first, so the meter starts over) and stops.
        void PlayCapturing(const std::vector<BYTE>& frames)
        {
            m_engine.Card(kDriverWdm).CaptureFromMemory(frames, TRUE);
            ASSERT_EQ(S_OK, Transport()->LocateAndRestart(0, TRUE));
            ASSERT_EQ(S_OK, Transport()->Play());
            EXPECT_EQ(25, m_engine.RunBuffers(25));
            ASSERT_EQ(S_OK, Transport()->Stop());
        }

        // What a meter view reads now, in dB: {left peak, right peak, left RMS, right RMS}.
        std::vector<float> Read()
        {
            CVUMeterLevel levels[2];
            EXPECT_TRUE(SUCCEEDED(m_pMeter->GetLevels(2, levels)));
            return {levels[0].peak, levels[1].peak, levels[0].sumsq, levels[1].sumsq};
        }

        void ExpectLoud(const char* pszWhen)
        {
            const std::vector<float> dB = Read();
            EXPECT_NEAR(-6.02f, dB[0], 0.05f) << pszWhen;
            EXPECT_NEAR(-12.04f, dB[1], 0.05f) << pszWhen;
            EXPECT_NEAR(-6.02f, dB[2], 0.05f) << pszWhen;
            EXPECT_NEAR(-12.04f, dB[3], 0.05f) << pszWhen;
        }

        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        CTrack* m_pTrack = nullptr;
        IVUMeter* m_pMeter = nullptr;
    };
}

// The captured input, metered on its way into the track, shows at the meter client at its
// level, channel by channel; silence shows none though its frames were metered. Without live
// input the server is not active and meters nothing; with it again it meters on.
TEST_F(TrackMeterTest, LiveInputShowsAtTheTracksMeterAndSilenceShowsNone)
{
    EXPECT_FALSE(Server()->IsActive());
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    EXPECT_TRUE(Server()->IsActive());

    PlayCapturing(Loud());
    // 25 buffers of 441 frames: six whole frames of 40 ms at least.
    EXPECT_GE(Server()->GetCommitted(), 6);
    ExpectLoud("live input");

    PlayCapturing(Silent());
    EXPECT_GE(Server()->GetCommitted(), 6);
    for (float dB : Read())
        EXPECT_LT(dB, kNoSignalDb);

    // Off: no buffer reaches the meter.
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(FALSE));
    EXPECT_FALSE(Server()->IsActive());
    ASSERT_EQ(S_OK, Server()->Reset());
    PlayCapturing(Loud());
    EXPECT_EQ(0, Server()->GetCommitted());
    for (float dB : Read())
        EXPECT_LT(dB, kNoSignalDb);

    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    EXPECT_TRUE(Server()->IsActive());
    PlayCapturing(Loud());
    EXPECT_GE(Server()->GetCommitted(), 6);
    ExpectLoud("live input again");
}

// Stopped, with no source taking the card's input, the capture is left alone and the graph goes
// out after its quiet time; live input turned on then shows the input at its level at once, and
// turned off again leaves the meter without signal.
TEST_F(TrackMeterTest, LiveInputTurnedOnWhileStoppedAndIdleShowsAtItsLevel)
{
    ASSERT_FALSE(Transport()->IsPlaying());
    const LONGLONG llSkippedBefore = Transport()->GetAudioRenderer()->GetQuietGate().GetSkippedWindows();
    // 10 ms buffers: a second and a half.
    EXPECT_EQ(150, m_engine.RunBuffers(150));
    EXPECT_GT(Transport()->GetAudioRenderer()->GetQuietGate().GetSkippedWindows(), llSkippedBefore) << "the graph still runs";
    EXPECT_EQ(0, Server()->GetCommitted());

    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    EXPECT_EQ(25, m_engine.RunBuffers(25));
    EXPECT_GE(Server()->GetCommitted(), 6);
    ExpectLoud("stopped, live input");

    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(FALSE));
    ASSERT_EQ(S_OK, Server()->Reset());
    EXPECT_EQ(150, m_engine.RunBuffers(150));
    EXPECT_EQ(0, Server()->GetCommitted());
    for (float dB : Read())
        EXPECT_LT(dB, kNoSignalDb);
}

// The engine restarted at 48,000 Hz: the meter takes the graph's new format (its frames 1,920
// samples long) and the engine's clock, and the same input shows at the same level.
TEST_F(TrackMeterTest, AfterARestartAtAnotherRateTheMeterGoesOnAtTheNewRate)
{
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    PlayCapturing(Loud());
    ExpectLoud("at 44100 Hz");
    EXPECT_EQ(1764, Server()->GetFrameLength());

    GetAppConfig()->SetSampleRate(48000);
    ASSERT_EQ(S_OK, Transport()->RequestReset());
    ASSERT_EQ(S_OK, Transport()->UpdateEngine());
    ASSERT_TRUE(Transport()->IsDeviceOpen());
    ASSERT_EQ(48000, Transport()->GetSampleRate());
    EXPECT_EQ(1920, Server()->GetFrameLength());
    WAVEFORMATEX wfx{};
    ASSERT_EQ(S_OK, m_pMeter->GetFormat(&wfx));
    EXPECT_EQ(48000u, wfx.nSamplesPerSec);
    EXPECT_EQ(2, wfx.nChannels);

    PlayCapturing(Loud());
    EXPECT_GE(Server()->GetCommitted(), 6);
    ExpectLoud("at 48000 Hz");
}

// The master's server follows live input in the master or any of its layers; a layer has no
// meter of its own.
TEST_F(TrackMeterTest, TheMastersMeterIsActiveWhileTheMasterOrALayerHasLiveInput)
{
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDocument, m_pDocument->NextTrackId(), m_pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDocument->AddTrack(pLayer, nullptr));
    EXPECT_EQ(nullptr, pLayer->GetMeterServer());
    IVUMeter* pLayerMeter = reinterpret_cast<IVUMeter*>(1);
    EXPECT_EQ(S_FALSE, pLayer->CreateMeterClient(&pLayerMeter));
    EXPECT_EQ(nullptr, pLayerMeter);

    struct Step
    {
        CTrack* pTrack;
        BOOL bOn;
        BOOL bActive;
    };
    for (const Step& step : {Step{pLayer, TRUE, TRUE}, Step{m_pTrack, TRUE, TRUE}, Step{pLayer, FALSE, TRUE},
                             Step{m_pTrack, FALSE, FALSE}, Step{pLayer, TRUE, TRUE}, Step{pLayer, FALSE, FALSE}})
    {
        ASSERT_EQ(S_OK, step.pTrack->SetMidiInputActive(step.bOn));
        EXPECT_EQ(step.bActive, Server()->IsActive())
            << (step.pTrack == pLayer ? "layer " : "master ") << (step.bOn ? "on" : "off");
    }
}
