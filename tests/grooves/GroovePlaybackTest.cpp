// Groove clips played by the engine on the virtual sound card, as fast as it goes: a track's
// groove patterns reach the card through the track's audio timeline player and the engine's
// source; the samples the card plays are checked against the song's musical positions, at
// several tempos and across a tempo change, after a locate into the middle of a clip, from the
// groove pane and from a layer.

#include "CAppConfig.h"
#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "GrooveTestSupport.h"
#include "InstrumentClassIds.h"
#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace enginetest;
using namespace GrooveTest;

namespace
{
    constexpr LONG kRate = 44100;
    constexpr LONG kBeatTicks = 960;

    // The sample of a tick in a song at bpm that changes to bpm2 at tick change (0: no change),
    // straight from the musical position.
    double SampleOf(LONG lTick, double bpm, LONG lChange = 0, double bpm2 = 0.0)
    {
        const double perTick = [](double b) { return 60.0 * kRate / (b * kBeatTicks); }(bpm);
        if (bpm2 <= 0.0 || lTick <= lChange)
            return lTick * perTick;
        return lChange * perTick + (lTick - lChange) * 60.0 * kRate / (bpm2 * kBeatTicks);
    }

    // The left and right samples the card played, as floats, after the device's preroll.
    struct Played
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    // A value per frame that tells neighbouring frames apart at the card's 16 bits (5 steps a
    // frame), and the right channel its negation.
    float Value(INT32 frame, int channel)
    {
        const float v = static_cast<float>((frame * 5) % 12000 - 6000) / 32768.0f;
        return channel ? -v : v;
    }

    // The engine on the speakers of the WDM card, a document with one track without instrument
    // whose groove patterns play through the engine's clip manager; the clips registered under
    // the pattern ids.
    class GroovePlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CEngineGrooveClips::Install();
            CNivoHostSite::InstallEngineCreator();   // the clips convert through the site, as in the program
            UseCard();
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            m_pTransport = m_engine.Transport();
            m_pManager = m_pTransport->GetGrooveClipManager();
            ASSERT_NE(nullptr, m_pManager);
            m_pTrack = AddTrack();
        }

        void TearDown() override
        {
            if (m_pTransport)
                m_pTransport->Stop();
            for (ULONG id : m_clipIds)
                EXPECT_EQ(S_OK, m_pManager->ReleaseClip(id));
            m_engine.TearDown();
            m_sources.clear();
            CNivoHostSite::InstallEngineCreator(FALSE);
            CEngineGrooveClips::Install(FALSE);
        }

        // The card the engine opens: speakers that take any buffer length.
        virtual void UseCard() { m_engine.UseSpeakers(size_t{1} << 22); }

        CTrack* AddTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_SynthlessTrack,
                                                         u"", &pTrack));
            EXPECT_EQ(S_OK, m_pDocument->AddTrack(pTrack, nullptr));
            return pTrack;
        }

        // A groove pattern of the given length whose clip (new audio of the frames, cut into
        // slices of its beats as MakeClip does) is registered under the pattern's id.
        CPattern* AddGroovePattern(short nId, LONG lTicks, INT32 frames, INT32 beats, int slices,
                                   const std::function<float(INT32, int)>& f, int channels = 1)
        {
            ClipPtr source(MakeClip(m_pTransport->GetGrooveClipHost(), frames, channels, kRate, f, beats, slices));
            EXPECT_NE(nullptr, source);
            CGrooveClip* pClip = nullptr;
            EXPECT_EQ(S_OK, m_pManager->DuplicateClip(u"clip", source.get(), static_cast<ULONG>(nId), &pClip));
            if (pClip)
                pClip->SetHost(m_pTransport->GetGrooveClipHost());
            m_clipIds.push_back(static_cast<ULONG>(nId));
            m_sources.push_back(std::move(source));
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(nId, PATTERN_GROOVE, &pPattern));
            EXPECT_EQ(S_OK, pPattern->SetDuration(lTicks));
            EXPECT_EQ(S_OK, m_pDocument->AddPattern(pPattern, nullptr));
            return pPattern;
        }

        // An instance of the pattern on the track's timeline over [start, end) ticks.
        CPatternInstance* Place(CTrack* pTrack, CPattern* pPattern, LONG lStart, LONG lEnd, LONG lTranspose = 0)
        {
            CPatternInstance instance(pPattern);
            EXPECT_EQ(S_OK, instance.SetEnd(lEnd));
            EXPECT_EQ(S_OK, instance.SetStart(lStart));
            if (lTranspose)
            {
                EXPECT_EQ(S_OK, instance.SetTranspose(lTranspose));
            }
            CTimeline* pTimeline = pTrack->GetTimeline();
            const int nAt = pTimeline->FindInsertIndex(instance);
            EXPECT_EQ(S_OK, pTimeline->Insert(nAt, instance));
            return &(*pTimeline)[nAt];
        }

        // A cell of the track's groove pane playing the pattern from tick 0, without end.
        void Launch(CTrack* pTrack, CPattern* pPattern)
        {
            CPatternInstanceGroove cell(pPattern);
            ASSERT_EQ(S_OK, cell.Trigger(1, 0));
            cell.SetPlayState(CPatternInstanceGroove::STATE_PLAYING);
            cell.SetRange(0, CPatternInstanceGroove::kUnbounded, 0, CPatternInstanceGroove::kUnbounded);
            ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(pTrack->GetGroovePane()->size(), cell));
        }

        // The song's tempo (BPM) from tick 0, and a second one from the change on.
        void SetTempo(double bpm, LONG lChange = 0, double bpm2 = 0.0)
        {
            ASSERT_EQ(S_OK, m_pDocument->SetSongTempoAt(0, static_cast<int>(bpm * 100), FALSE, nullptr));
            if (bpm2 > 0.0)
            {
                ASSERT_EQ(S_OK, m_pDocument->SetSongTempoAt(lChange, static_cast<int>(bpm2 * 100), FALSE, nullptr));
            }
        }

        // After the patterns: the graph with the track's source into the card.
        void Start()
        {
            ASSERT_EQ(S_OK, m_pTransport->UpdateEngine() == E_FAIL ? E_FAIL : S_OK);
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
            m_engine.BuildGraphFor(m_pTrack);
        }

        // Plays at least the frames from the tick on and answers what the card played of them.
        Played PlayFrom(LONG lTick, LONGLONG llFrames)
        {
            Played played;
            const std::vector<BYTE> bytes = m_engine.PlayFrom(lTick, llFrames);
            for (size_t f = 0; f < bytes.size() / 4; ++f)
            {
                played.left.push_back(Sample16(bytes, f, 1, 0, 0) / 32768.0f);
                played.right.push_back(Sample16(bytes, f, 1, 0, 1) / 32768.0f);
            }
            return played;
        }

        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        CTransport* m_pTransport = nullptr;
        CGrooveClipManager* m_pManager = nullptr;
        CTrack* m_pTrack = nullptr;
        std::vector<ULONG> m_clipIds;
        std::vector<ClipPtr> m_sources;
    };

    // The card's 16 bits with their dither.
    constexpr float kCardStep = 3.0f / 32768.0f;
}

// A 2-beat loop at 120 BPM cut into 8 slices, an impulse at the start of each, on a groove
// pattern of the track's timeline: at 90, 120 and 150 BPM and across a tempo change each slice
// starts at its musical position (to a frame) with silence just before it, once per 2 beats.
TEST_F(GroovePlaybackTest, SlicesFollowTheSongTempoAtTheCard)
{
    const struct
    {
        double bpm;
        LONG lChange;
        double bpm2;
    } cases[] = {{90, 0, 0}, {120, 0, 0}, {150, 0, 0}, {90, 1440, 150}, {150, 1440, 90}};
    const auto impulses = [](INT32 i, int) {
        for (int k = 0; k < 8; ++k)
        {
            if (i == kRate * k / 8)
                return 0.5f;
        }
        return 0.0f;
    };
    CPattern* pPattern = AddGroovePattern(1, 2 * kBeatTicks, kRate, 2, 8, impulses);
    Place(m_pTrack, pPattern, 0, 4 * kBeatTicks);
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.bpm2 << " from tick " << c.lChange);
        SetTempo(c.bpm, c.lChange, c.bpm2);
        const LONGLONG llFrames = static_cast<LONGLONG>(SampleOf(4 * kBeatTicks, c.bpm, c.lChange, c.bpm2));
        const Played played = PlayFrom(0, llFrames);
        ASSERT_GE(static_cast<LONGLONG>(played.left.size()), llFrames);
        int nOnsets = 0;
        for (int k = 0; k < 2; ++k)
        {
            for (int i = 0; i < 8; ++i)
            {
                const LONG lTick = k * 2 * kBeatTicks + i * kBeatTicks / 4;
                const LONGLONG llAt = std::llround(SampleOf(lTick, c.bpm, c.lChange, c.bpm2));
                float peak = 0.0f;
                for (LONGLONG f = std::max<LONGLONG>(0, llAt - 1); f <= llAt + 1; ++f)
                    peak = std::max(peak, played.left[static_cast<size_t>(f)]);
                EXPECT_NEAR(0.5f, peak, kCardStep) << "repetition " << k << ", slice " << i;
                if (llAt >= 3)
                {
                    EXPECT_NEAR(0.0f, played.left[static_cast<size_t>(llAt - 3)], kCardStep)
                        << "before repetition " << k << ", slice " << i;
                }
                nOnsets += peak > 0.25f ? 1 : 0;
            }
        }
        EXPECT_EQ(16, nOnsets);
        // The mono clip sounds alike on both channels.
        int nApart = 0;
        for (LONGLONG f = 0; f < llFrames; ++f)
            nApart += std::fabs(played.left[static_cast<size_t>(f)] - played.right[static_cast<size_t>(f)]) > kCardStep;
        EXPECT_EQ(0, nApart);
    }
}

// A sine slice keeps its frequency lengthened (90 BPM) and shortened (150 BPM); the instance's
// transpose of +7 reaches the clip and sounds 2^(7/12) higher.
TEST_F(GroovePlaybackTest, ASineKeepsItsPitchAtEveryTempoAndTheInstanceTransposes)
{
    const auto sine = [](INT32 i, int) { return Sine(441.0, kRate, i); };
    Place(m_pTrack, AddGroovePattern(1, 2 * kBeatTicks, kRate, 2, 1, sine), 0, 4 * kBeatTicks);
    Place(m_pTrack, AddGroovePattern(2, 2 * kBeatTicks, kRate, 2, 1, sine), 8 * kBeatTicks, 12 * kBeatTicks, 7);
    Start();
    const struct
    {
        double bpm;
        LONG lTick;
        double hz;
    } cases[] = {{90, 0, 441.0}, {150, 0, 441.0}, {120, 8 * kBeatTicks, 441.0 * std::pow(2.0, 7.0 / 12.0)}};
    for (const auto& c : cases)
    {
        SetTempo(c.bpm);
        const LONGLONG llFrames = static_cast<LONGLONG>(SampleOf(2 * kBeatTicks, c.bpm));
        const Played played = PlayFrom(c.lTick, llFrames);
        ASSERT_GE(static_cast<LONGLONG>(played.left.size()), llFrames);
        EXPECT_NEAR(c.hz, ZeroCrossingHz(played.left.data(), static_cast<size_t>(llFrames), 1, kRate), c.hz * 0.01)
            << c.bpm << " BPM from tick " << c.lTick;
    }
}

// A start-only clip keeps the natural durations of its slices: at 90 BPM each of the four
// quarter-second slices of a 120-BPM loop starts at its musical position, sounds its own
// 11025 frames and leaves silence until the next one.
TEST_F(GroovePlaybackTest, AStartOnlyClipKeepsTheNaturalDurationsOfItsSlicesAtTheCard)
{
    Place(m_pTrack, AddGroovePattern(1, 2 * kBeatTicks, kRate, 2, 4, [](INT32, int) { return 0.5f; }), 0,
          4 * kBeatTicks);
    m_pManager->FindClip(1)->SetStartOnly(1);
    Start();
    SetTempo(90);
    const LONGLONG llFrames = static_cast<LONGLONG>(SampleOf(4 * kBeatTicks, 90));
    const Played played = PlayFrom(0, llFrames);
    ASSERT_GE(static_cast<LONGLONG>(played.left.size()), llFrames);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(testing::Message() << "slice " << i);
        const LONGLONG llOnset = std::llround(SampleOf(i * kBeatTicks / 2, 90));
        const LONGLONG llNext = std::llround(SampleOf((i + 1) * kBeatTicks / 2, 90));
        for (LONGLONG f : {llOnset + 10, llOnset + 5000, llOnset + 11000})
            EXPECT_NEAR(0.5f, played.left[static_cast<size_t>(f)], kCardStep) << "frame " << f;
        for (LONGLONG f : {llOnset + 11060, (llOnset + llNext) / 2 + 6000, llNext - 10})
            EXPECT_NEAR(0.0f, played.left[static_cast<size_t>(f)], kCardStep) << "frame " << f;
    }
}

// A clip on the timeline from beat 2 and one launched in the groove pane from tick 0, and a
// layer's clip beside the master's: located into the middle of the clips, the card plays the
// frame of each clip that lies there, the pane's and the layer's mixed with the timeline's.
TEST_F(GroovePlaybackTest, ALocateIntoTheClipsResumesEachAtItsFrame)
{
    // One-beat clips (22050 frames at 120 BPM) of frame-telling values.
    Place(m_pTrack, AddGroovePattern(1, kBeatTicks, kRate / 2, 1, 0, Value, 2), 2 * kBeatTicks, 4 * kBeatTicks);
    Launch(m_pTrack, AddGroovePattern(2, kBeatTicks, kRate / 2, 1, 0, Value, 2));
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDocument, m_pDocument->NextTrackId(), m_pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDocument->AddTrack(pLayer, nullptr));
    // The layer's clip plays from beat 3 to beat 5.
    Place(pLayer, AddGroovePattern(3, kBeatTicks, kRate / 2, 1, 0, Value, 2), 3 * kBeatTicks, 5 * kBeatTicks);
    Start();
    SetTempo(120);
    constexpr LONGLONG kBeat = kRate / 2;
    const auto frameOf = [](LONGLONG llSample, LONGLONG llOrigin) { return (llSample - llOrigin) % kBeat; };
    const struct
    {
        LONG lSource;
        LONG lTick;   // located there
    } cases[] = {{0, 2 * kBeatTicks + 700}, {1, 500}, {2, 3 * kBeatTicks + 100}, {0, 4 * kBeatTicks + 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "play source " << c.lSource << " from tick " << c.lTick);
        m_pTrack->SetPlaySource(c.lSource);
        pLayer->SetPlaySource(c.lSource);
        const LONGLONG llFirst = std::llround(SampleOf(c.lTick, 120));
        const LONGLONG llFrames = 3000;
        const Played played = PlayFrom(c.lTick, llFrames);
        ASSERT_GE(static_cast<LONGLONG>(played.left.size()), llFrames);
        int nWrong = 0;
        for (LONGLONG f = 0; f < llFrames; ++f)
        {
            const LONGLONG s = llFirst + f;
            float want = 0.0f;
            if (c.lSource != 1 && s >= 2 * kBeat && s < 4 * kBeat)
                want += Value(static_cast<INT32>(frameOf(s, 2 * kBeat)), 0);
            if (c.lSource != 0)
                want += Value(static_cast<INT32>(frameOf(s, 0)), 0);
            if (c.lSource != 1 && s >= 3 * kBeat && s < 5 * kBeat)
                want += Value(static_cast<INT32>(frameOf(s, 3 * kBeat)), 0);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float got = ch ? -played.right[static_cast<size_t>(f)] : played.left[static_cast<size_t>(f)];
                if (std::fabs(got - want) > kCardStep && nWrong++ < 5)
                    ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << got << ", expected " << want;
            }
        }
        EXPECT_EQ(0, nWrong);
    }
}

// Pattern Preview plays the active groove pattern on the track that holds the selection from
// the clip's first frame, though no instance of it lies on the timeline.
TEST_F(GroovePlaybackTest, PatternPreviewPlaysTheActiveGroovePatternsClipFromItsFirstFrame)
{
    CPattern* pPattern = AddGroovePattern(1, kBeatTicks, kRate / 2, 1, 0, Value, 2);
    ASSERT_EQ(S_OK, m_pDocument->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDocument->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_pDocument->ValidateActiveIds());
    Start();
    SetTempo(120);
    const LONG lBuffer = m_pTransport->GetBufferFrames();
    ASSERT_GT(lBuffer, 0);
    constexpr LONGLONG kFrames = kRate;   // two beats: the clip and its repetition
    m_engine.Card(kDriverWdm).TakePlayed();
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    const LONG lBuffers = static_cast<LONG>((kFrames + lBuffer - 1) / lBuffer) + kWdmPrerollBuffers;
    EXPECT_EQ(lBuffers, m_engine.RunBuffers(lBuffers));
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_FALSE(m_pTransport->IsPlaying());
    const std::vector<BYTE> bytes = m_engine.Card(kDriverWdm).TakePlayed();
    const size_t nPreroll = static_cast<size_t>(kWdmPrerollBuffers) * lBuffer;
    ASSERT_GE(bytes.size() / 4, nPreroll + kFrames);
    int nWrong = 0;
    for (LONGLONG f = 0; f < kFrames; ++f)
    {
        const float want = Value(static_cast<INT32>(f % (kRate / 2)), 0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float got = Sample16(bytes, nPreroll + static_cast<size_t>(f), 1, 0, ch) / 32768.0f;
            if (std::fabs((ch ? -got : got) - want) > kCardStep && nWrong++ < 5)
                ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << (ch ? -got : got) << ", expected " << want;
        }
    }
    EXPECT_EQ(0, nWrong);
}

// A track without instrument whose pattern holds program changes fails the windows that hold
// them (there is no instrument to hand them to): the clip track beside it plays every frame on
// time, from the start and after a locate past a program change (whose chase skips it), and
// the stop reports the failures once, as one engine error.
TEST_F(GroovePlaybackTest, AFailingTrackBesideAClipTrackCostsTheClipNoBuffer)
{
    Place(m_pTrack, AddGroovePattern(1, kBeatTicks, kRate / 2, 1, 0, Value, 2), 0, 8 * kBeatTicks);
    CTrack* pFailing = AddTrack();
    CPattern* pPatches = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(2, PATTERN_MIDI, &pPatches));
    ASSERT_EQ(S_OK, pPatches->SetDuration(4 * kBeatTicks));
    for (LONG lTick = 0; lTick < 4 * kBeatTicks; lTick += kBeatTicks / 4)
    {
        CNivoEvent patch(NIVO_PATCH);
        patch.SetTime(lTick);
        patch.patch.bPatch = 5;
        patch.patch.nBank = -1;
        ASSERT_EQ(S_OK, pPatches->InsertEvent(patch, FALSE, nullptr, FALSE, nullptr));
    }
    ASSERT_EQ(S_OK, m_pDocument->AddPattern(pPatches, nullptr));
    Place(pFailing, pPatches, 0, 8 * kBeatTicks);
    Start();
    SetTempo(120);
    constexpr LONGLONG kBeat = kRate / 2;
    for (LONG lTick : {LONG{0}, LONG{3 * kBeatTicks + 100}})
    {
        SCOPED_TRACE(testing::Message() << "from tick " << lTick);
        Ui().Clear();
        const LONGLONG llFirst = std::llround(SampleOf(lTick, 120));
        const LONGLONG llFrames = kBeat;
        const Played played = PlayFrom(lTick, llFrames);
        ASSERT_GE(static_cast<LONGLONG>(played.left.size()), llFrames);
        int nWrong = 0;
        for (LONGLONG f = 0; f < llFrames; ++f)
        {
            const float want = Value(static_cast<INT32>((llFirst + f) % kBeat), 0);
            if (std::fabs(played.left[static_cast<size_t>(f)] - want) > kCardStep && nWrong++ < 5)
                ADD_FAILURE() << "frame " << f << ": " << played.left[static_cast<size_t>(f)] << ", expected " << want;
        }
        EXPECT_EQ(0, nWrong);
        EXPECT_EQ(0, m_pTransport->GetPlayFailureCount()) << "the stop took the count";
        std::vector<CString> errors;
        ASSERT_EQ(S_OK, m_pTransport->GetErrorList(&errors));
        EXPECT_EQ(1u, errors.size()) << "one report for the play";
        ASSERT_EQ(S_OK, m_pTransport->ClearErrorList());
    }
}

namespace
{
    // A device's buffer length and a tempo.
    struct BlockEdgeCase
    {
        LONG lFrames;
        double bpm;
    };

    // The clips played on a card whose buffers are always the case's frames long, and exported.
    class GrooveBlockEdgeTest : public GroovePlaybackTest, public testing::WithParamInterface<BlockEdgeCase>
    {
    protected:
        // An ASIO card, whose driver sets the buffer's length: the case's frames.
        void UseCard() override
        {
            VirtualCardEndpoint out = Endpoint(u"ASIO Out", k44100Stereo16);
            for (int i = 0; i < 24; ++i)
                out.profile.Min[i] = GetParam().lFrames;
            m_engine.Card(kDriverAsio).AddOutput(out);
            m_engine.Card(kDriverAsio).PlayIntoMemory(size_t{1} << 23);
            GetAppConfig()->SetDisableAsio(0);
            GetAppConfig()->SetDriverType(kDriverAsio);
        }

        // The song played from its start for at least the frames: what the card played.
        std::vector<BYTE> PlaySong(LONGLONG llFrames)
        {
            const LONG lBuffer = m_pTransport->GetBufferFrames();
            EXPECT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
            m_engine.Card(kDriverAsio).TakePlayed();
            EXPECT_EQ(S_OK, m_pTransport->Play());
            const LONG lBuffers = static_cast<LONG>((llFrames + lBuffer - 1) / lBuffer);
            EXPECT_EQ(lBuffers, m_engine.RunBuffers(lBuffers, kDriverAsio));
            EXPECT_EQ(S_OK, m_pTransport->Stop());
            return m_engine.Card(kDriverAsio).TakePlayed();
        }

        // The first tick from lFrom on whose sample is a frame of a block of lBlock frames that
        // the predicate takes (given its place in the block).
        LONG TickAt(LONG lFrom, LONG lBlock, const std::function<bool(LONG)>& takes)
        {
            for (LONG lTick = lFrom; lTick < lFrom + 100000; ++lTick)
            {
                LONGLONG llSample = 0;
                EXPECT_EQ(S_OK, m_pTransport->TickToSample(lTick, &llSample));
                if (takes(static_cast<LONG>(llSample % lBlock)))
                    return lTick;
            }
            ADD_FAILURE() << "no tick found";
            return lFrom;
        }

        // Places instances of the pattern from lFrom on, each starting in the last 8 frames of a
        // block of lBlock frames and ending in the first 8 of one, two beats or more after; answers
        // the tick after the last.
        LONG PlaceAtBlockEdges(CPattern* pPattern, LONG lFrom, LONG lBlock, int nCount)
        {
            for (int k = 0; k < nCount; ++k)
            {
                const LONG lStart = TickAt(lFrom, lBlock, [&](LONG f) { return f >= lBlock - 8; });
                const LONG lEnd = TickAt(lStart + 2 * kBeatTicks, lBlock, [](LONG f) { return f >= 1 && f <= 8; });
                Place(m_pTrack, pPattern, lStart, lEnd);
                lFrom = lEnd + kBeatTicks / 4;
            }
            return lFrom;
        }

        // Counts the frames of the 16-bit stereo samples that differ from the mix by more than the
        // card's dither; reports the first few with their place in a block of lBlock frames.
        int CountWrong(const std::vector<float>& mix, const std::function<SHORT(size_t, int)>& sample, LONG lBlock)
        {
            int nWrong = 0;
            for (size_t f = 0; f < mix.size() / 2; ++f)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float got = sample(f, ch) / 32768.0f;
                    if (std::fabs(got - mix[2 * f + static_cast<size_t>(ch)]) > kCardStep && nWrong++ < 5)
                        ADD_FAILURE() << "frame " << f << " (" << f % static_cast<size_t>(lBlock) << " of its block), channel "
                                      << ch << ": " << got << ", expected " << mix[2 * f + static_cast<size_t>(ch)];
                }
            }
            return nWrong;
        }
    };
}

// Clips that start in the last frames of a block or end in the first frames of one, at the
// buffer lengths devices use (and the export's own block) and at several tempos: the card hears every frame of each as the
// clips rendered in one piece place them, and so does an export of the song.
TEST_P(GrooveBlockEdgeTest, ClipsStartingOrEndingAtABlocksEdgeSoundWhole)
{
    const LONG lBlock = GetParam().lFrames;
    // One-beat clips (22050 frames) of frame-telling values, looped when longer.
    CPattern* pPattern = AddGroovePattern(1, kBeatTicks, kRate / 2, 1, 0, Value, 2);
    Start();
    ASSERT_EQ(lBlock, m_pTransport->GetBufferFrames());
    SetTempo(GetParam().bpm);
    const LONG lEnd = PlaceAtBlockEdges(pPattern, kBeatTicks / 2, lBlock, 3);

    // The mix: each instance's clip rendered in one piece over the whole song.
    LONGLONG llFrames = 0;
    ASSERT_EQ(S_OK, m_pTransport->TickToSample(lEnd, &llFrames));
    std::vector<float> mix(2 * static_cast<size_t>(llFrames), 0.0f);
    const WAVEFORMATEX wfx = FloatFormat(2, kRate);
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    for (size_t i = 0; i < pTimeline->size(); ++i)
        ASSERT_EQ(S_OK, (*pTimeline)[i].RenderGrooveClip(mix.data(), &wfx, 0, llFrames));

    // Played on the card.
    {
        SCOPED_TRACE("played");
        const std::vector<BYTE> played = PlaySong(llFrames);
        ASSERT_GE(played.size() / 4, static_cast<size_t>(llFrames));
        EXPECT_EQ(0, CountWrong(mix, [&](size_t f, int ch) { return Sample16(played, f, 1, 0, ch); }, lBlock));
    }
    // Exported.
    {
        SCOPED_TRACE("exported");
        CRecordingSink sink;
        sink.m_lEnd = lEnd;
        ASSERT_EQ(S_OK, m_pTransport->RenderOffline(&sink));
        const std::vector<SHORT> exported = sink.Samples();
        ASSERT_GE(exported.size() / 2, static_cast<size_t>(llFrames));
        EXPECT_EQ(0, CountWrong(mix, [&](size_t f, int ch) { return exported[2 * f + static_cast<size_t>(ch)]; }, lBlock));
    }
}

INSTANTIATE_TEST_SUITE_P(BuffersAndTempos, GrooveBlockEdgeTest,
                         testing::Values(BlockEdgeCase{64, 120}, BlockEdgeCase{88, 120}, BlockEdgeCase{96, 90},
                                         BlockEdgeCase{128, 150}, BlockEdgeCase{441, 120}, BlockEdgeCase{88, 137.5},
                                         BlockEdgeCase{2048, 120}),
                         [](const testing::TestParamInfo<BlockEdgeCase>& info) {
                             return std::to_string(info.param.lFrames) + "Frames" +
                                    std::to_string(static_cast<int>(info.param.bpm * 10)) + "Bpm10";
                         });
