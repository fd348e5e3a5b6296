// The main bus's groove players in the engine's graph, heard at the virtual sound card: the
// document's own metronome in the main bus clicking when the transport's metronome is on; a
// metronome clicking its tones, and its clips of wave files, on the beats of a song in 4/4 that
// turns 7/8 inside a buffer, and the preview player sounding three previews at 1/sqrt(3) each
// (these put a player's filter between a silent source and the bus's output, and tell its soft
// synth of the start as the bus does).

#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGroovePlayerFilter.h"
#include "CMainBus.h"
#include "CMeterKey.h"
#include "CMetronome.h"
#include "CMidiDoc.h"
#include "CMvSource.h"
#include "CNivoHostSite.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "FilterHarness.h"
#include "GrooveTestSupport.h"
#include "INivoSoftSynth.h"
#include "TestMemStream.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace enginetest;
using namespace GrooveTest;

namespace
{
    constexpr LONG kMetronomeRate = 44100;
    constexpr double kBpm = 130.0;   // beats fall between the card's 10 ms buffers
    constexpr float kMetronomeCardStep = 3.0f / 32768.0f;

    double MetronomeSampleOf(LONG lTick)
    {
        return lTick * 60.0 * kMetronomeRate / (kBpm * 960);
    }

    // The metronome's tone of a pitch: 81 is 440 Hz.
    double ToneHz(int pitch)
    {
        return 440.0 * std::pow(2.0, (pitch - 81) / 12.0);
    }

    class MetronomePlaybackTest : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            CEngineGrooveClips::Install();
            CGroovePlayerFilter::InstallEngineCreator();
            CNivoHostSite::InstallEngineCreator();
            m_engine.UseSpeakers(size_t{1} << 22);
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            m_pTransport = m_engine.Transport();
            ASSERT_EQ(S_OK, m_pDocument->SetSongTempoAt(0, static_cast<int>(kBpm * 100), FALSE, nullptr));
            ASSERT_EQ(S_OK, m_pTransport->UpdateEngine() == E_FAIL ? E_FAIL : S_OK);
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
        }

        void TearDown() override
        {
            if (m_pTransport)
                m_pTransport->Stop();
            m_engine.TearDown();
            CNivoHostSite::InstallEngineCreator(FALSE);
            CGroovePlayerFilter::InstallEngineCreator(FALSE);
            CEngineGrooveClips::Install(FALSE);
        }

        // 4/4 from tick 0, 7/8 from the second measure on, the change inside a buffer.
        void SetMeters()
        {
            CMeterKey fourFour(1, 4, 2, 0);
            CMeterKey sevenEight(1, 7, 3, 0);
            ASSERT_EQ(S_OK, m_pDocument->InsertMeterKey(0, &fourFour, FALSE, nullptr));
            ASSERT_EQ(S_OK, m_pDocument->InsertMeterKey(3840, &sevenEight, FALSE, nullptr));
            ASSERT_NE(0, static_cast<LONGLONG>(MetronomeSampleOf(3840)) % m_pTransport->GetBufferFrames());
        }

        // The player's filter between a source that delivers silence and the bus's output.
        void BuildGraph(CGroovePlayerWrap& player)
        {
            CMvSource* pSource = nullptr;
            ASSERT_EQ(S_OK, CMvSource::Create(m_pTransport->GetFilterGraph(), &pSource));
            m_engine.BuildGraph(pSource, player.GetFilter());
            pSource->Release();
        }

        // Plays the frames from tick 0, the player's soft synth told of the start (as the bus
        // will tell it), and answers the left samples the card played of them (the right ones
        // must be the same).
        std::vector<float> Play(CGroovePlayerWrap& player, LONGLONG llFrames)
        {
            INivoSoftSynth* pSynth = nullptr;
            EXPECT_EQ(S_OK, player.GetFilter()->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&pSynth)));
            if (!pSynth)
                return {};
            EXPECT_EQ(S_OK, pSynth->Start(0));
            std::vector<float> left = PlayCard(llFrames);
            pSynth->Stop(0);
            pSynth->Release();
            return left;
        }

        // Onsets: the first sound after at least 2000 quiet frames.
        static std::vector<LONGLONG> Onsets(const std::vector<float>& played, LONGLONG llFrames)
        {
            std::vector<LONGLONG> onsets;
            LONGLONG llQuiet = 2000;
            for (LONGLONG f = 0; f < llFrames && f < static_cast<LONGLONG>(played.size()); ++f)
            {
                if (std::fabs(played[static_cast<size_t>(f)]) > kMetronomeCardStep)
                {
                    if (llQuiet >= 2000)
                        onsets.push_back(f);
                    llQuiet = 0;
                }
                else
                {
                    ++llQuiet;
                }
            }
            return onsets;
        }

        // The left samples the card played from tick 0 (the right ones must be the same).
        std::vector<float> PlayCard(LONGLONG llFrames)
        {
            std::vector<float> left;
            const std::vector<BYTE> bytes = m_engine.PlayFrom(0, llFrames);
            int nApart = 0;
            for (size_t f = 0; f < bytes.size() / 4; ++f)
            {
                left.push_back(Sample16(bytes, f, 1, 0, 0) / 32768.0f);
                nApart += std::abs(Sample16(bytes, f, 1, 0, 0) - Sample16(bytes, f, 1, 0, 1)) > 3;
            }
            EXPECT_EQ(0, nApart);
            return left;
        }

        // The bus's chain runs through the metronome, the preview player and the rest of the
        // tail to "Render", in the signal's order.
        static void ExpectTailInOrder(CMainBus* pBus)
        {
            IBaseFilter* pAt = FilterHarness::Peer(pBus->GetChain()->GetOutputPin());
            EXPECT_EQ(pBus->GetMetronome()->GetFilter(), pAt);
            std::vector<std::u16string> path;
            for (int i = 0; i < 8 && pAt; ++i)
            {
                path.push_back(FilterHarness::PeerName(GetOutputPin(pAt, 0)));
                pAt = FilterHarness::Peer(GetOutputPin(pAt, 0));
            }
            const std::vector<std::u16string> expected = {u"MetroPad", u"Preview Groove Player", u"PrevPad", u"MainBusGainPan",
                                                          u"GPPad",    u"MainBusBufMatcher",     u"Render"};
            path.resize(expected.size());
            EXPECT_EQ(expected, path);
        }

        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        CTransport* m_pTransport = nullptr;
    };
}

// The document's main bus holds the metronome and the preview player between its chain and the
// gain/pan, each before its pad. With the transport's metronome on, the song's start starts the
// metronome and it clicks at the card on every beat (the first of the measure at its own pitch)
// through the whole main bus; switched off, the card stays silent.
TEST_F(MetronomePlaybackTest, TheMainBusMetronomeClicksAtTheCardWhileTheTransportsMetronomeIsOn)
{
    CMainBus* pBus = CMainBus::Of(m_pDocument);
    ASSERT_NE(nullptr, pBus);
    CMetronome* pMetronome = pBus->GetMetronome();
    ASSERT_NE(nullptr, pMetronome);
    ASSERT_NE(nullptr, pMetronome->GetFilter());
    ASSERT_NE(nullptr, pBus->GetPreviewPlayer()->GetFilter());
    ExpectTailInOrder(pBus);

    CMeterKey fourFour(1, 4, 2, 0);
    ASSERT_EQ(S_OK, m_pDocument->InsertMeterKey(0, &fourFour, FALSE, nullptr));
    pMetronome->SetFirstBeatUseWave(0);
    pMetronome->SetOtherBeatUseWave(0);
    pMetronome->SetOtherBeatPitch(84);
    ASSERT_EQ(S_OK, m_pTransport->SetMetronomeMode(1));
    EXPECT_EQ(1, pMetronome->GetClickMode());
    const LONGLONG llFrames = static_cast<LONGLONG>(MetronomeSampleOf(6 * 960));
    const std::vector<float> played = PlayCard(llFrames);
    const std::vector<LONGLONG> onsets = Onsets(played, llFrames);
    ASSERT_EQ(6u, onsets.size());
    for (LONG b = 0; b < 6; ++b)
    {
        SCOPED_TRACE(testing::Message() << "beat " << b);
        const LONGLONG llBeat = std::llround(MetronomeSampleOf(b * 960));
        EXPECT_GE(onsets[static_cast<size_t>(b)], llBeat - 1);
        EXPECT_LE(onsets[static_cast<size_t>(b)], llBeat + 12);
        const double want = ToneHz(b % 4 == 0 ? pMetronome->GetFirstBeatPitch() : 84);
        EXPECT_NEAR(want, ZeroCrossingHz(played.data() + llBeat + 40, 800, 1, kMetronomeRate), want * 0.02);
    }

    ASSERT_EQ(S_OK, m_pTransport->SetMetronomeMode(0));
    EXPECT_EQ(0, pMetronome->GetClickMode());
    EXPECT_TRUE(Onsets(PlayCard(llFrames), llFrames).empty());

    // After a stop of the graph the tail is taken out and put back: the same path, and the
    // metronome clicks again on every beat.
    ASSERT_EQ(S_OK, m_pTransport->GetFilterGraph()->Stop());
    ASSERT_EQ(S_OK, pBus->ResetTail());
    ExpectTailInOrder(pBus);
    ASSERT_EQ(S_OK, m_pTransport->SetMetronomeMode(1));
    EXPECT_EQ(6u, Onsets(PlayCard(llFrames), llFrames).size());
}

// The metronome's settings travel in the main bus's chunk: loading it gives them to the bus's
// player at once, and the loaded bus saves the same bytes again.
TEST_F(MetronomePlaybackTest, TheMetronomesSettingsTravelInTheMainBusChunkAndReachThePlayer)
{
    CMainBus* pBus = CMainBus::Of(m_pDocument);
    ASSERT_NE(nullptr, pBus);
    CMetronome* pMetronome = pBus->GetMetronome();
    IGroovePlayer* pPlayer = pMetronome->GetPlayer();
    ASSERT_NE(nullptr, pPlayer);
    pMetronome->SetVolume(1.25f);
    pMetronome->SetFirstBeatUseWave(0);
    pMetronome->SetOtherBeatPitch(70);
    pMetronome->SetOtherBeatVelocity(90);
    pMetronome->SetToneDuration(240);
    pMetronome->SetOtherBeatWaveFile(u"/nowhere/other.wav");
    CTestMemStream saved;
    ASSERT_EQ(S_OK, pBus->GetPersist()->Save(&saved, TRUE));

    // Other settings meanwhile; the chunk brings the saved ones back to the bus and its player.
    pMetronome->SetVolume(0.25f);
    pMetronome->SetFirstBeatUseWave(1);
    pMetronome->SetOtherBeatPitch(20);
    pMetronome->SetOtherBeatVelocity(10);
    pMetronome->SetToneDuration(30);
    pMetronome->SetOtherBeatWaveFile(u"");
    CTestMemStream read(saved.Data());
    ASSERT_EQ(S_OK, pBus->GetPersist()->Load(&read));
    EXPECT_FLOAT_EQ(1.25f, pMetronome->GetVolume());
    EXPECT_EQ(CString(u"/nowhere/other.wav"), pMetronome->GetOtherBeatWaveFile());
    float fVolume = 0.0f;
    INT32 nTone = -1, nPitch = -1, nVelocity = -1;
    LONG lTicks = -1;
    pPlayer->GetVolume(&fVolume);
    pPlayer->GetFirstBeatTone(&nTone);
    pPlayer->GetOtherPitch(&nPitch);
    pPlayer->GetOtherVelocity(&nVelocity);
    pPlayer->GetToneDuration(&lTicks);
    EXPECT_FLOAT_EQ(1.25f, fVolume);
    EXPECT_EQ(1, nTone);
    EXPECT_EQ(70, nPitch);
    EXPECT_EQ(90, nVelocity);
    EXPECT_EQ(240, lTicks);
    CTestMemStream again;
    ASSERT_EQ(S_OK, pBus->GetPersist()->Save(&again, TRUE));
    EXPECT_EQ(saved.Data(), again.Data());
}

namespace
{
    // The metronome of one measure of 4/4 and two of 7/8 (the change falls inside a buffer)
    // played from tick 0: one onset on every beat and nowhere else, the first beat of each
    // measure at the first frequency and the others at the other.
    void ExpectClicksOnEveryBeatOf4Over4And7Over8(MetronomePlaybackTest* pTest, CMetronome& metronome, double firstHz,
                                                  double otherHz)
    {
        std::vector<std::pair<LONG, bool>> beats;   // tick, first of its measure
        for (LONG b = 0; b < 4; ++b)
            beats.push_back({b * 960, b == 0});
        for (LONG b = 0; b < 14; ++b)
            beats.push_back({3840 + b * 480, b % 7 == 0});
        const LONGLONG llFrames = static_cast<LONGLONG>(MetronomeSampleOf(3840 + 14 * 480));
        const std::vector<float> played = pTest->Play(metronome, llFrames);
        ASSERT_GE(static_cast<LONGLONG>(played.size()), llFrames);

        const std::vector<LONGLONG> onsets = MetronomePlaybackTest::Onsets(played, llFrames);
        ASSERT_EQ(beats.size(), onsets.size());
        for (size_t i = 0; i < beats.size(); ++i)
        {
            const LONGLONG llBeat = std::llround(MetronomeSampleOf(beats[i].first));
            SCOPED_TRACE(testing::Message() << "beat at tick " << beats[i].first);
            // The attack starts on the beat (a few frames of it under the card's last bit).
            EXPECT_GE(onsets[i], llBeat - 1);
            EXPECT_LE(onsets[i], llBeat + 12);
            const double hz = ZeroCrossingHz(played.data() + llBeat + 40, 800, 1, kMetronomeRate);
            const double want = beats[i].second ? firstHz : otherHz;
            EXPECT_NEAR(want, hz, want * 0.02);
        }
    }
}

// The metronome's tones: each fades out long before the next beat.
TEST_F(MetronomePlaybackTest, TheMetronomeClicksEveryBeatOfA4Over4And7Over8Song)
{
    SetMeters();
    CMetronome metronome;
    ASSERT_EQ(S_OK, metronome.CreateFilter());
    metronome.SetFirstBeatUseWave(0);
    metronome.SetOtherBeatUseWave(0);
    ASSERT_EQ(S_OK, metronome.SetClickMode(1));
    BuildGraph(metronome);
    ExpectClicksOnEveryBeatOf4Over4And7Over8(this, metronome, ToneHz(metronome.GetFirstBeatPitch()),
                                            ToneHz(metronome.GetOtherBeatPitch()));
}

// The metronome's clips: a wave file of a short sine for the first beat and another for the
// others sound on the beats of the same song.
TEST_F(MetronomePlaybackTest, TheMetronomesClipsSoundOnEveryBeatOfA4Over4And7Over8Song)
{
    SetMeters();
    const std::string folder = WaveTest::Folder();
    const struct
    {
        const char* name;
        const char* hz;
    } waves[] = {{"first.wav", "1000"}, {"other.wav", "600"}};
    for (const auto& w : waves)
    {
        ASSERT_EQ(0, WaveTest::RunTool({"sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16", "-t", "wavpcm",
                                        folder + "/" + w.name, "synth", "0.04", "sine", w.hz, "vol", "0.5"}));
    }
    CMetronome metronome;
    ASSERT_EQ(S_OK, metronome.CreateFilter());
    metronome.SetFirstBeatUseWave(1);
    metronome.SetOtherBeatUseWave(1);
    metronome.SetFirstBeatWaveFile(CString(WaveTest::Win(folder + "/first.wav").c_str()));
    metronome.SetOtherBeatWaveFile(CString(WaveTest::Win(folder + "/other.wav").c_str()));
    ASSERT_EQ(S_OK, metronome.SetClickMode(1));
    BuildGraph(metronome);
    ExpectClicksOnEveryBeatOf4Over4And7Over8(this, metronome, 1000.0, 600.0);
    std::filesystem::remove_all(folder);
}

// Three clips previewed at once sound at 1/sqrt(3) each, on top of the silent mix.
TEST_F(MetronomePlaybackTest, ThreePreviewsSoundAtOneOverTheRootOfThree)
{
    CGrooveClipManager* pManager = m_pTransport->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CGroovePlayerWrap previews;
    ASSERT_EQ(S_OK, previews.CreateFilter());
    ASSERT_EQ(S_OK, previews.GetPlayer()->SetPreviewEnabled(1));
    const float values[] = {0.1f, 0.2f, 0.3f};
    std::vector<ClipPtr> sources;
    for (ULONG id = 1; id <= 3; ++id)
    {
        const float v = values[id - 1];
        sources.emplace_back(MakeClip(m_pTransport->GetGrooveClipHost(), kMetronomeRate, 1, kMetronomeRate,
                                      [v](INT32, int) { return v; }, 2, 0));
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"preview", sources.back().get(), id, &pClip));
        ASSERT_EQ(S_OK, previews.AddPreviewClip(id));
    }
    BuildGraph(previews);
    const std::vector<float> played = Play(previews, 20000);
    ASSERT_GE(played.size(), 20000u);
    const float want = 0.6f / std::sqrt(3.0f);
    int nWrong = 0;
    for (size_t f = 2000; f < 18000; ++f)
        nWrong += std::fabs(played[f] - want) > kMetronomeCardStep;
    EXPECT_EQ(0, nWrong) << "at frame 10000: " << played[10000] << ", expected " << want;
    EXPECT_EQ(S_OK, previews.ResetPlayer());
    for (ULONG id = 1; id <= 3; ++id)
        EXPECT_EQ(S_OK, pManager->ReleaseClip(id));
}
