/*
 * Checks the map of meter and key changes that turns ticks into measure, beat and tick and back. A
 * new map holds one entry at measure 1: 4 beats of 960 ticks, so 3840 per measure. Direct edits by
 * index sit beside edits by tick, which can record a command in the program's history; the fixture
 * empties that history after its tests. Loading is tried both on saved bytes and on chunks built
 * by hand with damaged values.
 */
#include "CCommandHistory.h"
#include "CMeterKeySigMap.h"
#include "CMvCommand.h"

#include "MapChunkTestSupport.h"
#include "../core/TestMemStream.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
    std::u16string Format(const CMeterKeySigMap& map, int nTick, bool bPadded)
    {
        WCHAR buffer[CMeterKeySigMap::kMbtChars];
        EXPECT_EQ(S_OK, map.FormatMbt(nTick, buffer, bPadded));
        return std::u16string(buffer);
    }

    // The result starts at -1, which no test expects, so a parse that reports S_OK without writing
    // a value still fails the comparison.
    int Parse(const CMeterKeySigMap& map, const char16_t* pszText)
    {
        int nTicks = -1;
        EXPECT_EQ(S_OK, map.ParseMbt(pszText, &nTicks));
        return nTicks;
    }

    // A meter/key map chunk written by hand: count, then (measure, beats, beat value, key).
    std::vector<BYTE> MeterKeyMapChunk(DWORD dwCount, std::initializer_list<std::array<int, 4>> entries)
    {
        CHandChunk chunk;
        // The count is written as given and not taken from the entries, so a test can announce far
        // more entries than follow.
        chunk.Put(&dwCount, 4);
        for (const auto& e : entries)
        {
            chunk.Put(&e[0], 4);
            // Beats and key are signed bytes and the beat value is unsigned, so -3 beats and a
            // beat value of 200 both reach the loader intact. With the 4-byte measure an entry
            // takes 7 bytes.
            const signed char beats = static_cast<signed char>(e[1]);
            const BYTE value = static_cast<BYTE>(e[2]);
            const signed char key = static_cast<signed char>(e[3]);
            chunk.Put(&beats, 1);
            chunk.Put(&value, 1);
            chunk.Put(&key, 1);
        }
        return chunk.Finish(CMeterKeySigMap::kClassId);
    }

    class MeterEdits : public ::testing::Test
    {
    protected:
        // Runs before m_map is destroyed; the recorded commands change that map when undone, so
        // they must not outlast it.
        void TearDown() override { GetCommandHistory()->Clear(); }
        CMeterKeySigMap m_map;
    };
}

TEST(MeterKeySigMap, FormatsAndParsesMeasureBeatTick)
{
    CMeterKeySigMap map;
    EXPECT_EQ(u"1:01:000", Format(map, 0, true));
    // Padding affects the beat alone; the ticks keep three digits either way.
    EXPECT_EQ(u"1:1:000", Format(map, 0, false));
    EXPECT_EQ(u"2:01:000", Format(map, 3840, true));
    // 5880 = 3840 for measure 1, + 2 * 960 for two beats, + 120 ticks.
    EXPECT_EQ(u"2:03:120", Format(map, 5880, true));

    // Missing parts default to beat 1, tick 0, so "3" is the start of measure 3: 2 * 3840 = 7680.
    EXPECT_EQ(7680, Parse(map, u"3"));
    EXPECT_EQ(5880, Parse(map, u"2.3.120"));
    EXPECT_EQ(5880, Parse(map, u"2|3 120"));
    EXPECT_EQ(0, Parse(map, u"0:0:0"));
    EXPECT_EQ(960, Parse(map, u"123456:2"));     // a six-digit measure keeps its default
    EXPECT_EQ(3840, Parse(map, u"2:1:123456"));  // and so does a six-digit tick part
    // Empty and null text are accepted and mean tick 0, while a null output pointer is an error.
    EXPECT_EQ(0, Parse(map, u""));
    EXPECT_EQ(0, Parse(map, nullptr));
    int n = 0;
    EXPECT_EQ(E_POINTER, map.ParseMbt(u"1", nullptr));
    EXPECT_EQ(E_POINTER, map.FormatMbt(0, nullptr, true));
    (void)n;
}

TEST(MeterKeySigMap, BeatValuesAndConversionsAcrossChanges)
{
    CMeterKeySigMap map;
    // 6/8 from measure 3: eighth-note beats of 480 ticks, 2880 per measure.
    ASSERT_EQ(S_OK, map.Insert(1, CMeterKey(3, 6, 3, 0)));
    ASSERT_EQ(2u, map.size());
    EXPECT_EQ(480, map[1].m_nTicksPerBeat);
    EXPECT_EQ(2880, map[1].m_nTicksPerMeasure);
    // Two measures of 3840 precede the change, so it starts at 7680.
    EXPECT_EQ(7680, map[1].m_nStart);

    // Covers both sides of the change: 7679 is the last tick of the old meter and 7680 the first
    // of the new. 7680 + 480 * 5 + 7 falls 7 ticks into the sixth eighth, and one full measure of
    // 2880 later measure 4 begins.
    struct Case
    {
        int nTick;
        int nMeasure, nBeat, nTickInBeat;
    } cases[] = {
        {0, 1, 1, 0}, {7679, 2, 4, 959}, {7680, 3, 1, 0}, {7680 + 480 * 5 + 7, 3, 6, 7}, {7680 + 2880, 4, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nTick);
        int m;
        short b, t;
        ASSERT_EQ(S_OK, map.TicksToMbt(c.nTick, &m, &b, &t));
        EXPECT_EQ(c.nMeasure, m);
        EXPECT_EQ(c.nBeat, b);
        EXPECT_EQ(c.nTickInBeat, t);
        EXPECT_EQ(c.nTick, map.MbtToTicks(c.nMeasure, c.nBeat, c.nTickInBeat));
        EXPECT_EQ(c.nMeasure, map.MeasureAtTime(c.nTick));
    }
    // A measure below 1 has no entry and gives -1, whereas a negative time falls back to the first
    // entry.
    EXPECT_EQ(-1, map.IndexAtMeasure(0));
    EXPECT_EQ(1, map.IndexAtMeasure(3));
    EXPECT_EQ(0, map.IndexAtTime(-10));
    // Beats beyond the measure run into the next measures.
    EXPECT_EQ(3840, map.MbtToTicks(1, 5, 0));
    // Positions before the start are held at tick 0.
    EXPECT_EQ(0, map.MbtToTicks(-4, 0, 0));
    // Beat navigation, also across the change.
    EXPECT_EQ(7680 + 480, map.NextBeat(7680));
    // Going back from the change uses the old meter's beat of 960. From inside a beat, as at 7780
    // below, the step goes to that beat's own start.
    EXPECT_EQ(7680 - 960, map.PreviousBeat(7680));
    EXPECT_EQ(7680, map.PreviousBeat(7680 + 100));
    EXPECT_EQ(960, map.PreviousBeat(1920));
}

TEST(MeterKeySigMap, SignaturesThatCannotBeCountedAreRefused)
{
    CMeterKeySigMap map;
    EXPECT_EQ(E_INVALIDARG, map.Insert(1, CMeterKey(3, 0, 2, 0)));
    EXPECT_EQ(E_INVALIDARG, map.Insert(1, CMeterKey(3, -4, 2, 0)));
    EXPECT_EQ(E_INVALIDARG, map.Set(0, CMeterKey(1, 4, 12, 0)));
    EXPECT_EQ(E_INVALIDARG, map.Set(0, CMeterKey(1, 4, -1, 0)));
    // The signature is valid here; index 2 is refused because it would leave a gap after the
    // single entry.
    EXPECT_EQ(E_INVALIDARG, map.Insert(2, CMeterKey(3, 4, 2, 0)));
    EXPECT_EQ(E_INVALIDARG, map.Remove(1));
    CMeterKey bad(1, 4, 40, 0);
    EXPECT_EQ(E_INVALIDARG, map.InsertMeterKey(0, &bad, false, nullptr));
    EXPECT_EQ(E_INVALIDARG, map.ApplyHostMeterKey(0, &bad));
    // The refused calls must have left the map as it was, with one entry and measure 2 at 3840.
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(3840, map.MbtToTicks(2, 1, 0));
}

TEST_F(MeterEdits, InsertPlacesAtTheMeasureAndReplaces)
{
    // The 99 is ignored: the tick decides the measure. 4 * 3840 + 100 lies in measure 5, and the
    // change moves back to that measure's start.
    CMeterKey change(99, 3, 2, 1);
    ASSERT_EQ(S_OK, m_map.InsertMeterKey(4 * 3840 + 100, &change, true, nullptr));
    ASSERT_EQ(2u, m_map.size());
    EXPECT_EQ(5, m_map[1].m_nMeasure);
    EXPECT_EQ(4 * 3840, m_map[1].m_nStart);
    EXPECT_FALSE(CMvCommand::IsOpen());

    // Measure 5 now runs 2880 ticks from 15360, so 17360 is still inside it and the entry is
    // replaced, not joined by another.
    CMeterKey second(1, 7, 3, 0);
    ASSERT_EQ(S_OK, m_map.InsertMeterKey(4 * 3840 + 2000, &second, true, nullptr));
    ASSERT_EQ(2u, m_map.size());
    EXPECT_EQ(5, m_map[1].m_nMeasure);
    EXPECT_EQ(7, m_map[1].m_nBeats);

    // The replacement is one command: the first undo brings back the 3 beats, the second takes the
    // change out.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(2u, m_map.size());
    EXPECT_EQ(3, m_map[1].m_nBeats);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1u, m_map.size());
}

TEST_F(MeterEdits, DeleteKeepsAChangeAtMeasureOne)
{
    // The map is never left empty: deleting its sole entry leaves a 4-beat entry of beat value 2.
    ASSERT_EQ(S_OK, m_map.DeleteMeterKey(0, true, nullptr));
    ASSERT_EQ(1u, m_map.size());
    EXPECT_EQ(4, m_map[0].m_nBeats);
    EXPECT_EQ(2, m_map[0].m_nBeatValue);

    ASSERT_EQ(S_OK, m_map.Insert(1, CMeterKey(9, 3, 2, 0)));
    // With a later change present, deleting the first entry moves that change from measure 9 to
    // measure 1, and its length follows: 3 * 960 = 2880.
    ASSERT_EQ(S_OK, m_map.DeleteMeterKey(0, true, nullptr));
    ASSERT_EQ(1u, m_map.size());
    EXPECT_EQ(1, m_map[0].m_nMeasure);
    EXPECT_EQ(3, m_map[0].m_nBeats);
    EXPECT_EQ(2880, m_map[0].m_nTicksPerMeasure);

    EXPECT_EQ(E_INVALIDARG, m_map.DeleteMeterKey(1, true, nullptr));
}

TEST_F(MeterEdits, NoCommandWhileAnotherIsOpen)
{
    CMvCommand* pOther = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOther, nullptr, CString(u"other"), 0));
    CMeterKey change(1, 3, 2, 0);
    // A recorded edit needs a command of its own; when none can be opened it fails before touching
    // the map.
    EXPECT_EQ(E_FAIL, m_map.InsertMeterKey(3840, &change, true, nullptr));
    EXPECT_EQ(1u, m_map.size());
    // Gives up the open command, which would otherwise block recorded edits in later tests.
    pOther->CancelAndDelete();
}

TEST(MeterKeySigMap, HostMeterOverwritesAndRestores)
{
    CMeterKeySigMap map;
    CMeterKey host(1, 3, 2, 0);
    ASSERT_EQ(S_OK, map.ApplyHostMeterKey(0, &host));
    EXPECT_TRUE(map.HasSavedHostEntry());
    EXPECT_EQ(2880, map[0].m_nTicksPerMeasure);
    CMeterKey host2(1, 5, 3, 0);
    // A second host meter replaces the live entry but not the saved one, so the restore below
    // returns to the map's own 4 beats and not to the first host's 3.
    ASSERT_EQ(S_OK, map.ApplyHostMeterKey(0, &host2));
    EXPECT_EQ(5 * 480, map[0].m_nTicksPerMeasure);
    ASSERT_EQ(S_OK, map.RestoreHostMeterKey());
    EXPECT_FALSE(map.HasSavedHostEntry());
    EXPECT_EQ(4, map[0].m_nBeats);
    EXPECT_EQ(3840, map[0].m_nTicksPerMeasure);
    EXPECT_EQ(S_FALSE, map.RestoreHostMeterKey());
}

TEST(MeterKeySigMapPersistence, RoundTripAndDamage)
{
    CMeterKeySigMap map;
    ASSERT_EQ(S_OK, map.Insert(1, CMeterKey(3, 6, 3, -2)));
    CTestMemStream out;
    ASSERT_EQ(S_OK, map.Save(&out, TRUE));
    // 12 bytes of header, 4 of count and two entries of 7 bytes.
    ASSERT_EQ(12u + 4 + 2 * 7, out.Data().size());
    CMeterKeySigMap loaded;
    ASSERT_EQ(S_OK, LoadMapChunk(loaded, out.Data()));
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(3, loaded[1].m_nMeasure);
    EXPECT_EQ(-2, loaded[1].m_nKey);
    // The start tick is not part of the chunk; it is worked out again from the measures on
    // loading.
    EXPECT_EQ(7680, loaded[1].m_nStart);

    // A first entry at measure 3 loads at measure 1, tick 0.
    ASSERT_EQ(S_OK, LoadMapChunk(loaded, MeterKeyMapChunk(1, {{3, 3, 2, 0}})));
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(1, loaded[0].m_nMeasure);
    EXPECT_EQ(0, loaded[0].m_nStart);

    // 0 beats, a beat value beyond the table, measures out of order: the project still loads,
    // and nothing divides by zero.
    ASSERT_EQ(S_OK, LoadMapChunk(loaded, MeterKeyMapChunk(3, {{1, 0, 200, 0}, {9, 4, 2, 0}, {5, -3, 9, 0}})));
    ASSERT_EQ(3u, loaded.size());
    for (const CMeterKey& e : loaded)
    {
        EXPECT_TRUE(e.IsValidSignature());
        EXPECT_GT(e.m_nTicksPerMeasure, 0);
    }
    // Entries are sorted by measure on loading, so 5, written last, comes before 9.
    EXPECT_EQ(5, loaded[1].m_nMeasure);
    EXPECT_EQ(9, loaded[2].m_nMeasure);
    WCHAR buffer[CMeterKeySigMap::kMbtChars];
    EXPECT_EQ(S_OK, loaded.FormatMbt(100000, buffer, true));

    // A hostile count is refused; the map is still usable.
    EXPECT_TRUE(FAILED(LoadMapChunk(loaded, MeterKeyMapChunk(0x7FFFFFFF, {{1, 4, 2, 0}}))));
    // The refused load does not keep the three entries from before; it leaves a single entry with
    // measures of 3840.
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(3840, loaded.MbtToTicks(2, 1, 0));

    CPersistArchive archive;
    // Chunks are written as version 0, so a tag of version 1 must be refused by its own error
    // code.
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, loaded.PersistData(MakePersistTag(CMeterKeySigMap::kClassId, 1), &archive));
}
