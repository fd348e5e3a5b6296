#include "PatternTestSupport.h"
#include "SmfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace SmfBuilder;

namespace
{
    PatternPtr NewPattern()
    {
        CPattern* p = nullptr;
        EXPECT_EQ(S_OK, CPattern::Create(0, PATTERN_MIDI, &p));
        return PatternPtr(p);
    }

    std::vector<CNivoEvent> OfKind(const std::vector<CNivoEvent>& events, LONG lKind)
    {
        std::vector<CNivoEvent> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out), [&](const CNivoEvent& e) { return e.lKind == lKind; });
        return out;
    }
}

// Deltas are scaled to 960 ticks per quarter one by one and truncated before they are added.
TEST(SMFReader, DeltasAreScaledOneByOne)
{
    struct Case
    {
        uint16_t division;
        LONG third;   // time of the third note-on after three deltas of 1
    } cases[] = {{96, 30}, {480, 6}, {7, 411}, {960, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.division);
        Bytes events;
        for (int i = 0; i < 3; ++i)
            Append(events, Ev(1, {0x90, uint8_t(60 + i), 100}));
        Append(events, Ev(0, {0x80, 60, 0}));
        PatternPtr p = NewPattern();
        ASSERT_EQ(S_OK, ReadInto(Write(File(0, c.division, {Track(events)})), p.get()));
        const auto notes = OfKind(Events(p.get()), NIVO_NOTE);
        ASSERT_EQ(3u, notes.size());
        EXPECT_EQ(c.third, notes[2].lTime);
    }
}

// Running status, overlapping notes of one key ending first in, first out, a note-off without
// its note-on, and notes left open ending at End of Track.
TEST(SMFReader, PairsNotesFirstInFirstOut)
{
    Bytes events;
    Append(events, Ev(0, {0x90, 60, 100}));
    Append(events, Ev(96, {60, 90}));          // running status: a second note-on of key 60
    Append(events, Ev(96, {60, 0}));           // note-off by velocity 0: ends the first
    Append(events, Ev(96, {0x80, 60, 40}));    // ends the second
    Append(events, Ev(0, {0x80, 62, 33}));     // orphan
    Append(events, Ev(0, {0x91, 64, 70}));     // left open
    Append(events, Ev(96, {0xF8}));            // a real-time byte is passed over
    PatternPtr p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(0, 96, {Track(events)})), p.get()));
    auto notes = OfKind(Events(p.get()), NIVO_NOTE);
    ASSERT_EQ(4u, notes.size());
    std::sort(notes.begin(), notes.end(), [](const CNivoEvent& a, const CNivoEvent& b) {
        return a.lTime != b.lTime ? a.lTime < b.lTime : a.note.bKey < b.note.bKey;
    });
    EXPECT_EQ(0, notes[0].lTime);
    EXPECT_EQ(1920u, DWORD(notes[0].note.dwDuration));
    EXPECT_EQ(100, notes[0].note.bVelocity);
    EXPECT_EQ(960, notes[1].lTime);
    EXPECT_EQ(1920u, DWORD(notes[1].note.dwDuration));
    EXPECT_EQ(2880, notes[2].lTime);
    EXPECT_EQ(62, notes[2].note.bKey);
    EXPECT_EQ(0u, DWORD(notes[2].note.dwDuration));
    EXPECT_EQ(33, notes[2].note.bVelocity);
    EXPECT_EQ(64, notes[3].note.bKey);
    EXPECT_EQ(1, notes[3].bChannel);
    EXPECT_EQ(960u, DWORD(notes[3].note.dwDuration));
}

// RPN sequences fold into one event; a data entry without a parameter stays a controller;
// bank selects go into the program change, which does not reach the pattern; other channel
// messages keep their values.
TEST(SMFReader, FoldsParametersAndBanks)
{
    Bytes events;
    Append(events, Ev(0, {0xB0, 6, 9}));       // no parameter selected: plain controller
    Append(events, Ev(0, {0xB0, 101, 0}));
    Append(events, Ev(0, {100, 0}));            // running status
    Append(events, Ev(0, {6, 2}));
    Append(events, Ev(10, {38, 64}));
    Append(events, Ev(0, {0xB1, 99, 1}));       // NRPN 1/2 on channel 1, then an increment
    Append(events, Ev(0, {98, 2}));
    Append(events, Ev(0, {6, 127}));
    Append(events, Ev(0, {96, 0}));
    Append(events, Ev(0, {0xB2, 0, 5}));        // bank 5/3, program 10 on channel 2
    Append(events, Ev(0, {32, 3}));
    Append(events, Ev(5, {0xC2, 10}));
    Append(events, Ev(0, {0xB3, 0, 7}));        // a note between bank select and program: kept
    Append(events, Ev(0, {0x93, 60, 1}));
    Append(events, Ev(0, {0x83, 60, 0}));
    Append(events, Ev(0, {0xC3, 11}));
    Append(events, Ev(0, {0xE0, 0, 0x40}));     // centre
    Append(events, Ev(0, {0xE0, 0x7F, 0x7F}));
    Append(events, Ev(0, {0xA0, 61, 20}));
    Append(events, Ev(0, {0xD0, 30}));
    PatternPtr p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(1, 96, {Track(events)})), p.get()));
    const auto all = Events(p.get());
    EXPECT_TRUE(OfKind(all, NIVO_PATCH).empty());
    const auto rpn = OfKind(all, NIVO_RPN);
    ASSERT_EQ(1u, rpn.size());
    EXPECT_EQ(0, rpn[0].rpn.wNumber);
    EXPECT_EQ(320, rpn[0].rpn.wValue);
    const auto nrpn = OfKind(all, NIVO_NRPN);
    ASSERT_EQ(2u, nrpn.size());
    EXPECT_EQ(1 * 128 + 2, nrpn[0].rpn.wNumber);
    EXPECT_EQ(127 * 128, nrpn[0].rpn.wValue);
    EXPECT_EQ(127 * 128 + 1, nrpn[1].rpn.wValue);
    const auto controllers = OfKind(all, NIVO_CONTROLLER);
    ASSERT_EQ(2u, controllers.size());
    EXPECT_EQ(6, controllers[0].controller.bNumber);
    EXPECT_EQ(9, controllers[0].controller.bValue);
    EXPECT_EQ(0, controllers[1].controller.bNumber);
    EXPECT_EQ(3, controllers[1].bChannel);
    const auto wheels = OfKind(all, NIVO_WHEEL);
    ASSERT_EQ(2u, wheels.size());
    EXPECT_EQ(0, wheels[0].wheel.nValue);
    EXPECT_EQ(8191, wheels[1].wheel.nValue);
    ASSERT_EQ(1u, OfKind(all, NIVO_KEYAFTERTOUCH).size());
    EXPECT_EQ(20, OfKind(all, NIVO_KEYAFTERTOUCH)[0].keyAft.bAmount);
    ASSERT_EQ(1u, OfKind(all, NIVO_CHANAFTERTOUCH).size());
    EXPECT_EQ(30, OfKind(all, NIVO_CHANAFTERTOUCH)[0].chanAft.bAmount);
}

TEST(SMFReader, TempoFromMicroseconds)
{
    EXPECT_EQ(12000, CSMF::TempoFromMicroseconds(500000));
    EXPECT_EQ(1200, CSMF::TempoFromMicroseconds(5000000));
    EXPECT_EQ(120000, CSMF::TempoFromMicroseconds(50000));
    EXPECT_EQ(12346, CSMF::TempoFromMicroseconds(486000));   // 12345.68: halves up
}

// The first chunk's meta events become song events; later chunks' are ignored; values the
// program cannot use are left out. Names go to the sequence and the chunks.
TEST(SMFReader, SongEventsOfTheFirstChunk)
{
    Bytes conductor;
    Append(conductor, Meta(0, 0x03, Text("Song")));
    Append(conductor, Meta(0, 0x51, {0x07, 0xA1, 0x20}));               // 500000 us
    Append(conductor, Meta(0, 0x58, {7, 3, 24, 8}));                     // 7/8
    Append(conductor, Meta(0, 0x59, {0xFE, 0}));                         // two flats
    Append(conductor, Meta(96, 0x51, {0x00, 0xC3, 0x50}));               // 50000 us: limited
    Append(conductor, Meta(0, 0x58, {0, 2, 24, 8}));                     // numerator 0: ignored
    Append(conductor, Meta(0, 0x58, {4, 6, 24, 8}));                     // 64th notes: ignored
    Append(conductor, Meta(0, 0x59, {8, 0}));                            // key 8: ignored
    Append(conductor, Meta(0, 0x06, Text(std::string(100, 'm'))));      // long marker
    Append(conductor, Meta(0, 0x01, Text("Verse")));                     // text after 0: marker
    Append(conductor, Meta(0, 0x51, {0x07, 0xA1, 0x20, 0x99}));          // longer than 3: taken, rest skipped
    Bytes second;
    Append(second, Meta(0, 0x03, Text("Bass")));
    Append(second, Meta(0, 0x58, {3, 2, 24, 8}));
    Append(second, Meta(0, 0x06, Text("ignored")));
    Append(second, Ev(0, {0x90, 40, 100}));
    Append(second, Ev(96, {0x80, 40, 0}));
    PatternPtr p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(1, 96, {Track(conductor), Track(second)})), p.get(), [](const CSMF& smf) {
                  EXPECT_TRUE(smf.IsSequenceNameFound());
                  EXPECT_STREQ("Song", smf.GetSequenceName());
                  ASSERT_EQ(3u, smf.GetTempos().size());
                  EXPECT_EQ(12000, smf.GetTempos()[0].nTempo);
                  EXPECT_EQ(960, smf.GetTempos()[1].lTick);
                  EXPECT_EQ(100000, smf.GetTempos()[1].nTempo);
                  ASSERT_EQ(1u, smf.GetMeters().size());
                  EXPECT_EQ(7, smf.GetMeters()[0].nBeats);
                  EXPECT_EQ(3, smf.GetMeters()[0].nBeatValue);
                  ASSERT_EQ(1u, smf.GetKeys().size());
                  EXPECT_EQ(-2, smf.GetKeys()[0].nKey);
                  ASSERT_EQ(2u, smf.GetMarkers().size());
                  EXPECT_EQ(63u, std::char_traits<char16_t>::length(smf.GetMarkers()[0].GetName()));
                  EXPECT_EQ(960, smf.GetMarkers()[1].GetTick());
                  EXPECT_EQ(CString(u"Verse"), CString(smf.GetMarkers()[1].GetName()));
              }));
    EXPECT_EQ(1, p->GetEventCount());
}

// The pattern lasts to its latest event end, at least a quarter note; the sequencer-specific
// length overrides it.
TEST(SMFReader, PatternDuration)
{
    Bytes shortNote;
    Append(shortNote, Ev(0, {0x90, 60, 100}));
    Append(shortNote, Ev(10, {0x80, 60, 0}));   // ends at 100 ticks
    PatternPtr p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(0, 96, {Track(shortNote)})), p.get()));
    EXPECT_EQ(960, p->GetDuration());

    Bytes longNote;
    Append(longNote, Ev(0, {0x90, 60, 100}));
    Append(longNote, Ev(960, {0x80, 60, 0}));
    p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(0, 96, {Track(longNote)})), p.get()));
    EXPECT_EQ(9600, p->GetDuration());

    Bytes withLength = Meta(0, 0x7F, {0x00, 0x01, 0x21, 0x10, 0x03, 0, 8, 1, 2});
    Append(withLength, shortNote);
    p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(0, 96, {Track(withLength)})), p.get(), [](const CSMF& smf) {
                  EXPECT_TRUE(smf.HasSequencerInfo());
                  EXPECT_EQ(8, smf.GetPatternQuarters());
              }));
    EXPECT_EQ(7680, p->GetDuration());
}

// Files as they come: a 128-byte prefix, a longer header, other chunks between tracks, SysEx,
// a chunk whose declared length is too short (read on to its End of Track) and padding after
// End of Track.
TEST(SMFReader, ToleratesWhatFilesCarry)
{
    Bytes notes;
    Append(notes, Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}));
    Append(notes, Ev(0, {0x90, 60, 100}));
    Append(notes, Ev(96, {0x80, 60, 0}));

    Bytes prefixed(128, 0xAA);
    Append(prefixed, File(0, 96, {Track(notes)}));

    Bytes longHeader{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xEE, 0xEE};
    Append(longHeader, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2});
    Append(longHeader, Track(notes));

    Bytes shortChunk = File(1, 96, {Track(notes)});
    shortChunk[14 + 7] = 4;   // declares 4 bytes

    Bytes padded = Header(1, 2, 96);
    Bytes first = Track(notes);
    first[7] += 3;
    Append(first, {0, 0, 0});
    Append(padded, first);
    Append(padded, Track(notes));

    for (const Bytes* pFile : {&prefixed, &longHeader, &shortChunk, &padded})
    {
        PatternPtr p = NewPattern();
        EXPECT_EQ(S_OK, ReadInto(Write(*pFile), p.get()));
        const size_t expected = pFile == &padded ? 2 : 1;
        EXPECT_EQ(expected, OfKind(Events(p.get()), NIVO_NOTE).size());
    }
}

// Format 0 splits channels; format 1 keeps a chunk together; both end in the target pattern.
TEST(SMFReader, FormatsZeroAndOne)
{
    Bytes mixed;
    Append(mixed, Ev(0, {0x90, 60, 100}));
    Append(mixed, Ev(0, {0x91, 62, 100}));
    Append(mixed, Ev(0, {0x99, 36, 100}));
    Append(mixed, Ev(96, {0x80, 60, 0}));
    Append(mixed, Ev(0, {0x81, 62, 0}));
    Append(mixed, Ev(0, {0x89, 36, 0}));
    for (uint16_t format : {0, 1})
    {
        PatternPtr p = NewPattern();
        ASSERT_EQ(S_OK, ReadInto(Write(File(format, 96, {Track(mixed)})), p.get()));
        const auto notes = OfKind(Events(p.get()), NIVO_NOTE);
        ASSERT_EQ(3u, notes.size());
        for (const CNivoEvent& n : notes)
            EXPECT_EQ(960u, DWORD(n.note.dwDuration));
    }
}

// Without a target pattern the file goes into the document: without one there is nowhere to
// put it.
TEST(SMFReader, ImportIntoTracksNeedsADocument)
{
    const std::string path = Write(File(0, 96, {Track({})}));
    CFile file;
    const CString widePath = WidePath(path);
    ASSERT_TRUE(file.Open(widePath, CFile::modeRead));
    CSMF smf(nullptr, file.m_hFile, widePath);
    EXPECT_EQ(E_UNEXPECTED, smf.Read());
}

// Files written by an independent tool (csvmidi, sources in tests/data/midi).
TEST(SMFReader, FilesWrittenByAnotherTool)
{
    const std::string dir = TestEnvironment::DataDir() + "/midi/";
    PatternPtr p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(dir + "csvmidi-format1.mid", p.get(), [](const CSMF& smf) {
                  EXPECT_EQ(1, smf.GetFormat());
                  EXPECT_STREQ("Tool Song", smf.GetSequenceName());
                  ASSERT_EQ(2u, smf.GetTempos().size());
                  EXPECT_EQ(15000, smf.GetTempos()[0].nTempo);
                  EXPECT_EQ(3840, smf.GetTempos()[1].lTick);
                  EXPECT_EQ(10000, smf.GetTempos()[1].nTempo);
                  ASSERT_EQ(1u, smf.GetMeters().size());
                  EXPECT_EQ(3, smf.GetMeters()[0].nBeats);
                  EXPECT_EQ(2, smf.GetMeters()[0].nBeatValue);
                  ASSERT_EQ(1u, smf.GetKeys().size());
                  EXPECT_EQ(-2, smf.GetKeys()[0].nKey);
                  ASSERT_EQ(1u, smf.GetMarkers().size());
                  EXPECT_EQ(1920, smf.GetMarkers()[0].GetTick());
              }));
    auto all = Events(p.get());
    EXPECT_EQ(6u, all.size());
    EXPECT_TRUE(OfKind(all, NIVO_CONTROLLER).empty());   // RPN folded, bank selects taken in
    EXPECT_TRUE(OfKind(all, NIVO_PATCH).empty());
    const auto rpn = OfKind(all, NIVO_RPN);
    ASSERT_EQ(1u, rpn.size());
    EXPECT_EQ(12 * 128, rpn[0].rpn.wValue);
    ASSERT_EQ(1u, OfKind(all, NIVO_WHEEL).size());
    EXPECT_EQ(8191, OfKind(all, NIVO_WHEEL)[0].wheel.nValue);
    auto notes = OfKind(all, NIVO_NOTE);
    ASSERT_EQ(4u, notes.size());
    std::sort(notes.begin(), notes.end(), [](const CNivoEvent& a, const CNivoEvent& b) {
        return a.lTime != b.lTime ? a.lTime < b.lTime : a.note.bKey < b.note.bKey;
    });
    EXPECT_EQ(36, notes[0].note.bKey);
    EXPECT_EQ(240u, DWORD(notes[0].note.dwDuration));
    EXPECT_EQ(9, notes[0].bChannel);
    EXPECT_EQ(60, notes[1].note.bKey);
    EXPECT_EQ(960u, DWORD(notes[1].note.dwDuration));
    EXPECT_EQ(480, notes[2].lTime);
    EXPECT_EQ(960u, DWORD(notes[2].note.dwDuration));
    EXPECT_EQ(38, notes[3].note.bKey);
    EXPECT_EQ(0u, DWORD(notes[3].note.dwDuration));
    EXPECT_EQ(64, notes[3].note.bVelocity);
    EXPECT_EQ(1921, p->GetDuration());

    p = NewPattern();
    ASSERT_EQ(S_OK, ReadInto(dir + "csvmidi-format0.mid", p.get(), [](const CSMF& smf) {
                  EXPECT_EQ(0, smf.GetFormat());
                  EXPECT_EQ(7, smf.GetDivision());
                  EXPECT_STREQ("Seven", smf.GetSequenceName());
              }));
    all = Events(p.get());
    notes = OfKind(all, NIVO_NOTE);
    ASSERT_EQ(3u, notes.size());
    EXPECT_EQ(0, notes[0].lTime);
    EXPECT_EQ(411u, DWORD(notes[0].note.dwDuration));
    EXPECT_EQ(137, notes[1].lTime);
    EXPECT_EQ(1, notes[1].bChannel);
    EXPECT_EQ(274u, DWORD(notes[1].note.dwDuration));
    EXPECT_EQ(274, notes[2].lTime);
    EXPECT_EQ(137u, DWORD(notes[2].note.dwDuration));
    ASSERT_EQ(1u, OfKind(all, NIVO_CHANAFTERTOUCH).size());
    EXPECT_EQ(959, OfKind(all, NIVO_CHANAFTERTOUCH)[0].lTime);
}
