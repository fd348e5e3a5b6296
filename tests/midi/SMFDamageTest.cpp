/*
 * Feeds Standard MIDI Files, built byte by byte, to ReadInto and checks what ends up in a new
 * pattern. The damage tests change a valid file in one way at a time and expect an error code with
 * the pattern still empty, so a reader must not hand over events before the whole file has proved
 * sound. The last test goes the other way: a valid but very long list must be read completely,
 * with its notes paired correctly.
 */
#include "PatternTestSupport.h"
#include "SmfBuilder.h"

#include <gtest/gtest.h>

using namespace SmfBuilder;

namespace
{
    PatternPtr NewDamageTestPattern()
    {
        CPattern* p = nullptr;
        EXPECT_EQ(S_OK, CPattern::Create(0, PATTERN_MIDI, &p));
        return PatternPtr(p);
    }

    // A small format 1 file at 96 ticks per quarter: a conductor track with name, tempo, time
    // signature and marker, and a track with SysEx, controllers and two overlapping notes. The
    // variety lets the cut test end inside many kinds of event.
    Bytes GoodFile()
    {
        Bytes conductor;
        Append(conductor, Meta(0, 0x03, Text("Song")));
        Append(conductor, Meta(0, 0x51, {0x07, 0xA1, 0x20}));
        Append(conductor, Meta(0, 0x58, {4, 2, 24, 8}));
        Append(conductor, Meta(96, 0x06, Text("Chorus")));
        Bytes notes;
        Append(notes, Meta(0, 0x03, Text("Lead")));
        Append(notes, Ev(0, {0xF0, 0x02, 0x01, 0xF7}));
        Append(notes, Ev(0, {0xB0, 101, 0}));
        // No status byte: this event and the next run on under 0xB0. Together the three
        // controllers select registered parameter 0, the pitch bend range, and set it to 12
        // semitones.
        Append(notes, Ev(0, {100, 0}));
        Append(notes, Ev(0, {6, 12}));
        Append(notes, Ev(0, {0x90, 60, 100}));
        // Running status again, under 0x90. Key 60 sounds from tick 0 to 96 and key 62 from 48 to
        // 96.
        Append(notes, Ev(48, {62, 100}));
        Append(notes, Ev(48, {0x80, 60, 0}));
        Append(notes, Ev(0, {0x80, 62, 0}));
        return File(1, 96, {Track(conductor), Track(notes)});
    }
}

// A file cut at any offset is an error, and the pattern is left as it was.
TEST(SMFDamage, CutAtEveryOffset)
{
    const Bytes good = GoodFile();
    {
        PatternPtr p = NewDamageTestPattern();
        // The whole file must load first; otherwise the refusals below would prove nothing about
        // the cuts.
        ASSERT_EQ(S_OK, ReadInto(Write(good), p.get()));
        ASSERT_GT(p->GetEventCount(), 0);
    }
    for (size_t n = 0; n < good.size(); ++n)
    {
        SCOPED_TRACE(n);
        PatternPtr p = NewDamageTestPattern();
        // Read from the new pattern instead of assumed, since its initial duration need not be 0.
        const LONG lDuration = p->GetDuration();
        const HRESULT hr = ReadInto(Write(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))), p.get());
        EXPECT_EQ(STG_E_DOCFILECORRUPT, hr);
        EXPECT_EQ(0, p->GetEventCount());
        EXPECT_EQ(lDuration, p->GetDuration());
    }
}

// Damage of every kind: each a clear error, nothing taken.
TEST(SMFDamage, DamagedFilesAreRefused)
{
    auto withTrack = [](const Bytes& events, uint16_t division = 96, uint16_t format = 0) {
        return File(format, division, {Track(events)});
    };
    Bytes note;
    Append(note, Ev(0, {0x90, 60, 100}));
    Append(note, Ev(96, {0x80, 60, 0}));

    Bytes hugeMeta = note;
    Append(hugeMeta, {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F});        // text of 0x0FFFFFFF bytes
    Bytes hugeSysEx = note;
    Append(hugeSysEx, {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0xF7});
    Bytes hugeTempo = note;
    Append(hugeTempo, {0x00, 0xFF, 0x51, 0x8F, 0xFF, 0xFF, 0x7F, 0x07});
    Bytes longVarLen = note;
    Append(longVarLen, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});    // a delta of 5 bytes
    Bytes tickOverflow;
    // In file ticks even the sum of the three deltas fits in 31 bits. Scaled by 10, the first
    // alone is 2,684,354,550, above 2,147,483,647, so the limit has to be checked on the scaled
    // time.
    for (int i = 0; i < 3; ++i)
        Append(tickOverflow, Ev(0x0FFFFFFF, {0x90, 60, 100}));            // x 10 at division 96
    Bytes bigChunk = withTrack(note);
    // The file header takes 14 bytes and the chunk name 4, so this is the top byte of the track's
    // length.
    bigChunk[14 + 4] = 0x7F;                                              // track length past the file
    Bytes bigOther = Header(0, 1, 96);
    Append(bigOther, {'J', 'U', 'N', 'K', 0x7F, 0xFF, 0xFF, 0xFF});
    Append(bigOther, Track(note));
    Bytes missingTrack = Header(1, 3, 96);
    Append(missingTrack, Track(note));
    Bytes shortHeader{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1};
    Bytes longHeaderCut{'M', 'T', 'h', 'd', 0, 0, 0, 0x40, 0, 0, 0, 1, 0, 96, 1, 2};
    Bytes noEnd = withTrack(note);
    noEnd.resize(noEnd.size() - 4);
    // The two note events take 8 bytes, so the length becomes 17 while only 8 bytes are left.
    noEnd[14 + 7] = uint8_t(note.size() + 9);                             // declared past the file

    struct Case
    {
        const char* name;
        Bytes file;
        HRESULT hr;
    } cases[] = {
        {"not MIDI", Text("RIFF....WAVEfmt "), STG_E_DOCFILECORRUPT},
        {"empty", {}, STG_E_DOCFILECORRUPT},
        {"division 0", withTrack(note, 0), STG_E_DOCFILECORRUPT},
        {"SMPTE", withTrack(note, 0xE728), STG_E_DOCFILECORRUPT},
        {"format 2", withTrack(note, 96, 2), STG_E_DOCFILECORRUPT},
        {"header shorter than 6", shortHeader, STG_E_DOCFILECORRUPT},
        {"header longer than the file", longHeaderCut, STG_E_DOCFILECORRUPT},
        {"text length", withTrack(hugeMeta), STG_E_DOCFILECORRUPT},
        {"SysEx length", withTrack(hugeSysEx), STG_E_DOCFILECORRUPT},
        {"meta length", withTrack(hugeTempo), STG_E_DOCFILECORRUPT},
        {"quantity of 5 bytes", withTrack(longVarLen), STG_E_DOCFILECORRUPT},
        {"tick past 0x7FFFFFFF", withTrack(tickOverflow), STG_E_DOCFILECORRUPT},
        {"track chunk past the file", bigChunk, STG_E_DOCFILECORRUPT},
        {"other chunk past the file", bigOther, STG_E_DOCFILECORRUPT},
        {"fewer chunks than declared", missingTrack, STG_E_DOCFILECORRUPT},
        {"no End of Track", noEnd, STG_E_DOCFILECORRUPT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PatternPtr p = NewDamageTestPattern();
        EXPECT_EQ(c.hr, ReadInto(Write(c.file), p.get()));
        EXPECT_EQ(0, p->GetEventCount());
    }
}

// Lists of any length pair their notes: overlapping notes of one key past index 65535 of their
// list end first in, first out.
TEST(SMFDamage, LongListsPairNotes)
{
    // More than 65,536, so the notes get indexes that do not fit in 16 bits.
    constexpr int kControllers = 70000;
    Bytes events;
    Append(events, Ev(0, {0xB0, 7, 100}));
    for (int i = 1; i < kControllers; ++i)
        Append(events, Ev(1, {7, uint8_t(i & 0x7F)}));
    // The notes start at ticks 70000 and 70001, and the two events with velocity 0 end them at
    // 70002 and 70003. First in, first out gives both a length of 2; pairing the latest note first
    // would give 3 and 1.
    Append(events, Ev(1, {0x90, 60, 100}));
    Append(events, Ev(1, {60, 90}));
    Append(events, Ev(1, {60, 0}));
    Append(events, Ev(1, {60, 0}));
    PatternPtr p = NewDamageTestPattern();
    ASSERT_EQ(S_OK, ReadInto(Write(File(0, 960, {Track(events)})), p.get()));
    // The note ends are not events of their own but become durations, so the two notes add just 2.
    ASSERT_EQ(kControllers + 2, p->GetEventCount());
    std::vector<CNivoEvent> notes;
    for (int i = 0; i < p->GetEventCount(); ++i)
    {
        CNivoEvent e;
        p->CopyEventAt(i, &e);
        if (e.IsNote())
            notes.push_back(e);
    }
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ(kControllers, notes[0].lTime);
    EXPECT_EQ(100, notes[0].note.bVelocity);
    EXPECT_EQ(2u, DWORD(notes[0].note.dwDuration));
    EXPECT_EQ(2u, DWORD(notes[1].note.dwDuration));
}
