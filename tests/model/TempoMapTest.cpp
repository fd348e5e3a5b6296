#include "CCommandHistory.h"
#include "CGappingPauser.h"
#include "CTempoCommand.h"
#include "CTempoMap.h"
#include "CStoppedTransport.h"

#include "MapChunkTestSupport.h"
#include "../core/TestMemStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // A map with the given (tick, tempo) changes after the first one at tick 0.
    CTempoMap MakeMap(std::initializer_list<std::pair<int, int>> changes)
    {
        CTempoMap map;
        int nIndex = 0;
        for (const auto& c : changes)
        {
            if (c.first == 0)
                EXPECT_EQ(S_OK, map.Set(0, CTempo(0, c.second)));
            else
                EXPECT_EQ(S_OK, map.Insert(++nIndex, CTempo(c.first, c.second)));
        }
        return map;
    }

    std::vector<BYTE> SaveMap(CTempoMap& map)
    {
        CTestMemStream stream;
        EXPECT_EQ(S_OK, map.Save(&stream, TRUE));
        return stream.Data();
    }

    // A tempo map chunk written by hand: count, then (tempo, tick) pairs.
    std::vector<BYTE> MapChunk(DWORD dwCount, std::initializer_list<std::pair<int, int>> entries)
    {
        CHandChunk chunk;
        chunk.Put(&dwCount, 4);
        for (const auto& e : entries)
        {
            chunk.Put(&e.second, 4);   // tempo
            chunk.Put(&e.first, 4);    // tick
        }
        return chunk.Finish(CTempoMap::kClassId);
    }
}

TEST(TempoMap, NewMapIsOneChangeAt120)
{
    CTempoMap map;
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(0, map[0].m_nTick);
    EXPECT_EQ(12000, map[0].m_nTempo);
    EXPECT_EQ(500000u, CTempoMap::MicrosecondsPerQuarter(12000));
    EXPECT_EQ(666667u, CTempoMap::MicrosecondsPerQuarter(9000));
    EXPECT_EQ(22050, map.TicksToSamples(960, 44100));
    EXPECT_EQ(960, map.SamplesToTicks(22050, 44100));
}

// Hand-worked: 120 BPM from 0, 60 BPM from tick 1920 (one second in), 240 BPM from tick 3840
// (three seconds in).
TEST(TempoMap, ConversionsAcrossTempoChanges)
{
    CTempoMap map = MakeMap({{0, 12000}, {1920, 6000}, {3840, 24000}});
    EXPECT_EQ(960000000u, map[1].m_ullStartTime);
    EXPECT_EQ(2880000000u, map[2].m_ullStartTime);

    struct Case
    {
        int nTick;
        int nSamples44k;
        LONGLONG llFrames25;
    } cases[] = {
        {0, 0, 0},
        {960, 22050, 13},      // 0.5 s: 12.5 frames rounds up
        {1920, 44100, 25},     // 1 s
        {2880, 88200, 50},     // 2 s
        {3840, 132300, 75},    // 3 s
        {4800, 143325, 81},    // 3.25 s: 81.25 frames
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nTick);
        EXPECT_EQ(c.nSamples44k, map.TicksToSamples(c.nTick, 44100));
        EXPECT_EQ(c.nTick, map.SamplesToTicks(c.nSamples44k, 44100));
        EXPECT_EQ(c.llFrames25, map.TicksToFrames(c.nTick, 1));
        const LONGLONG fixed = map.SamplesToFixedTicks(c.nSamples44k, 44100);
        EXPECT_EQ(static_cast<LONGLONG>(c.nTick) * 65536, fixed);
        EXPECT_EQ(c.nSamples44k, map.FixedTicksToSamples(fixed, 44100));
    }
    // Frames back to ticks: 2 s and 3.24 s.
    EXPECT_EQ(2880, map.FramesToTicks(50, 1));
    EXPECT_EQ(4762, map.FramesToTicks(81, 1));   // 81 frames = 3.24 s: 3840 + 921.6 ticks
    EXPECT_EQ(2, map.IndexAtSeconds(3.0));
    EXPECT_EQ(1, map.IndexAtSeconds(2.999));
    EXPECT_EQ(-1, map.IndexAtSeconds(-1.0));
    EXPECT_EQ(2, map.IndexAtFrame(75));
    EXPECT_EQ(-1, map.IndexAtFrame(-1));
    EXPECT_EQ(6000, map.TempoAtTick(3839));
    // 81 frames at 25 per second: 00:00:03:06.
    int h, m, s, f;
    ASSERT_EQ(S_OK, map.FramesToSmpte(map.TicksToFrames(4800, 1), &h, &m, &s, &f));
    EXPECT_EQ(0, h + m);
    EXPECT_EQ(3, s);
    EXPECT_EQ(6, f);
}

TEST(TempoMap, IndexAtTick)
{
    CTempoMap map = MakeMap({{0, 12000}, {1920, 6000}, {3840, 24000}});
    EXPECT_EQ(0, map.IndexAtTick(-5));
    EXPECT_EQ(0, map.IndexAtTick(1919));
    EXPECT_EQ(1, map.IndexAtTick(1920));
    EXPECT_EQ(1, map.IndexAtTick(2000));
    EXPECT_EQ(2, map.IndexAtTick(1 << 30));
}

// A time in seconds finds the change in force at that time rounded to the nearest 1/960 us, as
// IndexAtTime of it: at and beside each change's start, around time 0 (a time in (-1, 0) is time
// 0), far beyond the range and for values that are not numbers.
TEST(TempoMap, IndexAtSecondsIsIndexAtTimeOfTheRoundedTime)
{
    CTempoMap map = MakeMap({{0, 12000}, {1920, 6000}, {3840, 24000}, {1000000, 3000}});
    std::vector<double> seconds = {0.0, -0.0, 1e10, -1e10, 9.58e9, 9.59e9, 1e300, -1e300,
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
    const double kUnits = 960.0 * 1000000.0;
    std::vector<double> times = {-2.0, -1.5, -1.0, -0.5, 0.0, 0.5};   // around time 0
    for (const CTempo& e : map)
        for (double d : {-1.5, -1.0, -0.5, -0.25, 0.0, 0.25, 0.5, 1.0})
            times.push_back(static_cast<double>(e.m_ullStartTime) + d);
    for (double t : times)
    {
        double s = t / kUnits;
        for (int i = 0; i < 4; ++i)
            s = std::nextafter(s, -1e300);
        for (int i = 0; i < 9; ++i, s = std::nextafter(s, 1e300))
            seconds.push_back(s);
    }
    for (double s : seconds)
    {
        SCOPED_TRACE(testing::Message() << std::hexfloat << s);
        const long double x = static_cast<long double>(map.GetTicksPerQuarter()) * s * 1000000.0L + 0.5L;
        int nExpected = -1;
        if (x == x)
        {
            const LONGLONG t = x >= 9.2e18L ? LLONG_MAX : (x <= -9.2e18L ? LLONG_MIN : static_cast<LONGLONG>(x));
            nExpected = map.IndexAtTime(t);
        }
        EXPECT_EQ(nExpected, map.IndexAtSeconds(s));
    }
}

TEST(TempoMap, TicksOutsideTheSampleRange)
{
    CTempoMap map;
    EXPECT_EQ(0, map.TicksToSamples(-1, 44100));
    EXPECT_EQ(0, map.TicksToSamples(-2000000000, 44100));
    EXPECT_EQ(0, map.TicksToFrames(-960, 1));
    // Far beyond 2^31 samples: saturates instead of wrapping round in 64 bits.
    EXPECT_EQ(0x7FFFFFFF, map.TicksToSamples(2000000000, 96000));
    EXPECT_EQ(0x7FFFFFFF, map.TicksToSamples(0x7FFFFFFF, 192000));
    // A rate of 0 converts nothing instead of dividing by it.
    EXPECT_EQ(0, map.SamplesToTicks(1000, 0));
    EXPECT_EQ(0, map.TicksToSamples(960, 0));
    // Negative sample positions convert with the first change, below tick 0.
    EXPECT_EQ(-960, map.SamplesToTicks(-22050, 44100));
}

TEST(TempoMap, Smpte)
{
    CTempoMap map;
    int h, m, s, f;
    ASSERT_EQ(S_OK, map.FramesToSmpte(90000, &h, &m, &s, &f));
    EXPECT_EQ(1, h);
    EXPECT_EQ(0, m);
    EXPECT_EQ(0, s);
    EXPECT_EQ(0, f);
    EXPECT_EQ(90000, map.SmpteToFrames(1, 0, 0, 0));
    EXPECT_EQ(E_POINTER, map.FramesToSmpte(1, nullptr, &m, &s, &f));
}

// Drop-frame numbering (30 frames per second, two frame numbers skipped each minute but every
// tenth).
TEST(TempoMap, DropFrameNumbers)
{
    CTempoMap map;
    EXPECT_EQ(E_INVALIDARG, map.SetFrameRateKind(6));
    ASSERT_EQ(S_OK, map.SetFrameRateKind(2));
    ASSERT_EQ(2, map.GetFrameRateKind());
    int h, m, s, f;
    ASSERT_EQ(S_OK, map.FramesToSmpte(1800, &h, &m, &s, &f));
    EXPECT_EQ(0, h);
    EXPECT_EQ(1, m);
    EXPECT_EQ(0, s);
    EXPECT_EQ(2, f);
    EXPECT_EQ(1800, map.SmpteToFrames(0, 1, 0, 2));
}

TEST(TempoMap, IndexedOperationsCheckTheirIndex)
{
    CTempoMap map;
    CTempo t;
    EXPECT_EQ(E_INVALIDARG, map.Insert(2, CTempo(960, 6000)));
    EXPECT_EQ(E_INVALIDARG, map.Set(1, CTempo(960, 6000)));
    EXPECT_EQ(E_INVALIDARG, map.Remove(-1));
    EXPECT_EQ(E_INVALIDARG, map.Get(1, &t));
    EXPECT_EQ(E_POINTER, map.Get(0, nullptr));
    EXPECT_EQ(E_INVALIDARG, map.SetSelected(3, 1));
    // Removing the last change puts 120 BPM at tick 0 back.
    ASSERT_EQ(S_OK, map.Set(0, CTempo(0, 9000)));
    ASSERT_EQ(S_OK, map.Remove(0));
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(12000, map[0].m_nTempo);
}

TEST(TempoMap, ZeroTempoIsClampedWhereItEnters)
{
    CTempoMap map;
    ASSERT_EQ(S_OK, map.Set(0, CTempo(0, 0)));
    ASSERT_EQ(S_OK, map.Insert(1, CTempo(960, -5)));
    EXPECT_EQ(CTempo::kMinTempo, map[0].m_nTempo);
    EXPECT_EQ(CTempo::kMinTempo, map[1].m_nTempo);
    EXPECT_GT(map.TicksToSamples(1920, 44100), 0);
    EXPECT_EQ(0, map.SamplesToTicks(0, 44100));
}

TEST(TempoMap, SelectedIndexes)
{
    CTempoMap map = MakeMap({{0, 12000}, {960, 6000}, {1920, 9000}});
    ASSERT_EQ(S_OK, map.SetSelected(2, 0x101));   // low byte counts: on
    ASSERT_EQ(S_OK, map.SetSelected(1, 0x100));   // low byte 0: off
    std::vector<int> indexes;
    EXPECT_EQ(E_POINTER, map.GetSelectedIndexes(nullptr));
    ASSERT_EQ(S_OK, map.GetSelectedIndexes(&indexes));
    EXPECT_EQ(std::vector<int>{2}, indexes);
    EXPECT_EQ(E_INVALIDARG, map.GetSelectedIndexes(&indexes));
}

TEST(TempoMapPersistence, RoundTrip)
{
    CTempoMap map = MakeMap({{0, 9000}, {1920, 6000}, {3840, 24000}});
    std::vector<BYTE> data = SaveMap(map);
    // count + 3 x (tempo, tick) inside one chunk
    ASSERT_EQ(12u + 4 + 3 * 8, data.size());
    CTempoMap loaded;
    ASSERT_EQ(S_OK, LoadMapChunk(loaded, data));
    ASSERT_EQ(3u, loaded.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(map[i].m_nTick, loaded[i].m_nTick);
        EXPECT_EQ(map[i].m_nTempo, loaded[i].m_nTempo);
        EXPECT_EQ(map[i].m_ullStartTime, loaded[i].m_ullStartTime);
    }
}

TEST(TempoMapPersistence, DamagedListsLoadWithWhatIsSound)
{
    CTempoMap map;
    // First change not at tick 0: moved there.
    ASSERT_EQ(S_OK, LoadMapChunk(map, MapChunk(2, {{480, 6000}, {1920, 12000}})));
    ASSERT_EQ(2u, map.size());
    EXPECT_EQ(0, map[0].m_nTick);
    EXPECT_EQ(1920000000u, map[1].m_ullStartTime);   // 1920 ticks at 60 BPM

    // A tempo of 0, descending and repeated ticks: clamped, sorted, one change per tick.
    ASSERT_EQ(S_OK, LoadMapChunk(map, MapChunk(4, {{0, 0}, {1920, 6000}, {960, 24000}, {1920, 9000}})));
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(CTempo::kMinTempo, map[0].m_nTempo);
    EXPECT_EQ(960, map[1].m_nTick);
    EXPECT_EQ(1920, map[2].m_nTick);
    EXPECT_EQ(9000, map[2].m_nTempo);
    EXPECT_GT(map.SamplesToTicks(1000000, 44100), 0);

    // A count far beyond the chunk: refused before anything is read; the map stays usable.
    EXPECT_TRUE(FAILED(LoadMapChunk(map, MapChunk(0xFFFFFFF0, {{0, 12000}}))));
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(22050, map.TicksToSamples(960, 44100));

    // An empty list: 120 BPM at 0.
    ASSERT_EQ(S_OK, LoadMapChunk(map, MapChunk(0, {})));
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(12000, map[0].m_nTempo);
}

TEST(TempoMapPersistence, UnknownVersionRefused)
{
    CTempoMap map;
    CPersistArchive archive;
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, map.PersistData(MakePersistTag(CTempoMap::kClassId, 1), &archive));
    CTempo tempo;
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, tempo.PersistData(MakePersistTag(CTempo::kClassId, 1), &archive));
}

namespace
{
    int g_nPauses = 0;
    int g_nResumes = 0;

    // A playing transport that counts the pauses (stops) and resumes (plays) of tempo commands.
    class CCountingTransport : public CStoppedTransport
    {
    public:
        BOOL IsPlaying() override { return TRUE; }
        HRESULT StopAndReset() override
        {
            ++g_nPauses;
            return S_OK;
        }
        HRESULT Play() override
        {
            EXPECT_EQ(g_nPauses, g_nResumes + 1);
            ++g_nResumes;
            return S_OK;
        }
    };
    CCountingTransport g_countingTransport;

    class TempoClear : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetAudioTransport(&g_countingTransport);
            g_nPauses = g_nResumes = 0;
            m_map = MakeMap({{0, 12000}, {960, 6000}, {1920, 9000}, {2880, 24000}});
        }
        void TearDown() override
        {
            GetCommandHistory()->Clear();
            SetAudioTransport(nullptr);
        }
        CTempoMap m_map;
    };
}

TEST_F(TempoClear, RangeKeepsTickZeroAndUndoes)
{
    ASSERT_EQ(S_OK, m_map.ClearRange(0, 1920, TRUE, nullptr));
    ASSERT_EQ(2u, m_map.size());
    EXPECT_EQ(0, m_map[0].m_nTick);
    EXPECT_EQ(2880, m_map[1].m_nTick);
    EXPECT_EQ(1440000000u, m_map[1].m_ullStartTime);   // recomputed: 2880 ticks at 120 BPM
    EXPECT_FALSE(CMvCommand::IsOpen());

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(4u, m_map.size());
    EXPECT_EQ(960, m_map[1].m_nTick);
    EXPECT_EQ(1920, m_map[2].m_nTick);
    EXPECT_EQ(1, g_nPauses);
    EXPECT_EQ(1, g_nResumes);
}

TEST_F(TempoClear, FromRestoresStartTimesOnUndo)
{
    CTempoMap before = m_map;
    ASSERT_EQ(S_OK, m_map.ClearFrom(-100, TRUE, nullptr));
    ASSERT_EQ(1u, m_map.size());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(before.size(), m_map.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(before[i].m_nTick, m_map[i].m_nTick);
        EXPECT_EQ(before[i].m_ullStartTime, m_map[i].m_ullStartTime);
    }
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(1u, m_map.size());
    EXPECT_EQ(2, g_nPauses);
    EXPECT_EQ(2, g_nResumes);
}

TEST_F(TempoClear, WithAnotherCommandOpen)
{
    CMvCommand* pOther = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOther, nullptr, CString(u"other"), 0, 1, 1));
    EXPECT_EQ(E_FAIL, m_map.ClearFrom(960, TRUE, nullptr));
    EXPECT_EQ(4u, m_map.size());
    CTempoCommand* pTempo = nullptr;
    EXPECT_EQ(E_FAIL, CTempoCommand::Open(&pTempo, nullptr, CString(u"t"), 0x1100, 1, 1));
    EXPECT_EQ(nullptr, pTempo);
    // Recording into the caller's command: nothing submitted here.
    ASSERT_EQ(S_OK, m_map.ClearFrom(1920, FALSE, pOther));
    EXPECT_EQ(2u, m_map.size());
    EXPECT_EQ(2, pOther->GetStepCount());
    pOther->CancelAndDelete();
    EXPECT_EQ(4u, m_map.size());
    EXPECT_FALSE(CMvCommand::IsOpen());
}

namespace
{
    // A transport that keeps its state and writes down the calls that change it.
    class CJournalTransport : public CStoppedTransport
    {
    public:
        BOOL IsPlaying() override { return m_bPlaying; }
        BOOL IsSongPlay() override { return m_bSongPlay; }
        LONG GetPlayMode() override { return m_lMode; }
        HRESULT StopAndReset() override
        {
            m_bPlaying = FALSE;
            m_bSongPlay = FALSE;
            m_lMode = 0;
            m_journal += "stop;";
            return S_OK;
        }
        HRESULT LocateAndRestart(LONG lTick, BOOL bRestart) override
        {
            m_journal += "locate " + std::to_string(lTick) + (bRestart ? " restart;" : ";");
            return S_OK;
        }
        HRESULT SetSongPlay(BOOL bOn) override
        {
            m_bSongPlay = bOn;
            m_journal += bOn ? "song;" : "no song;";
            return S_OK;
        }
        HRESULT SetPlayMode(LONG lBits) override
        {
            m_lMode = lBits;
            m_journal += "mode " + std::to_string(lBits) + ";";
            return S_OK;
        }
        HRESULT Play() override
        {
            m_bPlaying = TRUE;
            m_journal += "play;";
            return S_OK;
        }
        BOOL m_bPlaying = FALSE;
        BOOL m_bSongPlay = FALSE;
        LONG m_lMode = 0;
        std::string m_journal;
    };
}

// The pauser stops the engine for its scope and brings back the position, the song-play (record)
// flag and the mode bits of a transport that played; a stopped one is only located again.
TEST(GappingPauser, RestoresWhatThePlayingTransportHad)
{
    struct Case
    {
        BOOL bPlaying;
        BOOL bSongPlay;
        LONG lMode;
        const char* journal;
    };
    const Case cases[] = {
        {TRUE, TRUE, 0, "stop;locate -1 restart;song;mode 0;play;"},
        {TRUE, FALSE, 5, "stop;locate -1 restart;no song;mode 5;play;"},
        {FALSE, FALSE, 1, "stop;locate -1 restart;"},
    };
    for (const Case& c : cases)
    {
        CJournalTransport transport;
        transport.m_bPlaying = c.bPlaying;
        transport.m_bSongPlay = c.bSongPlay;
        transport.m_lMode = c.lMode;
        SetAudioTransport(&transport);
        {
            CGappingPauser pause;
            EXPECT_FALSE(transport.m_bPlaying);
            EXPECT_EQ("stop;", transport.m_journal);
        }
        SetAudioTransport(nullptr);
        EXPECT_EQ(c.journal, transport.m_journal);
        EXPECT_EQ(c.bPlaying, transport.m_bPlaying);
        if (c.bPlaying)
        {
            EXPECT_EQ(c.bSongPlay, transport.m_bSongPlay);
            EXPECT_EQ(c.lMode, transport.m_lMode);
        }
    }
}
