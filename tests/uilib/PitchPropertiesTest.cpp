// Note names and the pitch property.

#include "CPitchStr.h"
#include "CPropPitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
std::u16string Name(int note, int key = 0, int spelling = 0, int* pResult = nullptr)
{
    WCHAR text[16];
    int r = g_pitchStr.FormatNoteName(note, key, text, spelling);
    if (pResult != nullptr)
        *pResult = r;
    return text;
}

std::u16string PitchText(const CProperty& p)
{
    CString s;
    p.Format(&s);
    return s.Str();
}
}  // namespace

TEST(PitchStr, NamesByKeyAndBySpelling)
{
    struct Case
    {
        int note, key, spelling;
        const char16_t* name;
    };
    // The octave is the note divided by 12, so 60 is "C 5", with a space where an accidental would
    // stand. It belongs to the written letter: 60 as B sharp is "B#4", since B4 is 59. The sign "
    // lowers by two, so D"5 is 62 - 2 = 60. From 128 on the octave is "?": 139 - 128 = 11 gives "B
    // ?".
    for (Case c : {Case{61, 0, 0, u"Db5"}, {66, 0, 0, u"F#5"}, {68, 0, 0, u"G#5"}, {70, 0, 0, u"Bb5"}, {60, 0, 0, u"C 5"},
                   {60, 0, 1, u"B#4"}, {60, 0, 3, u"D\"5"}, {61, 0, 2, u"C#5"}, {59, 0, 3, u"Cb5"}, {0, 0, 0, u"C 0"},
                   {127, 0, 0, u"G 10"}, {129, 0, 0, u"Db?"}, {139, 0, 0, u"B ?"}, {60, 4, 0, u"B#4"}, {0, 4, 0, u"B#-1"},
                   {65, -7, 0, u"F 5"}, {64, -7, 0, u"Fb5"}})
        EXPECT_EQ(std::u16string(c.name), Name(c.note, c.key, c.spelling)) << c.note << " " << c.key << " " << c.spelling;
    // What cannot be named: notes outside 0..139, keys outside -7..7, spellings outside 0..3.
    for (auto [note, key, spelling] : {std::tuple{140, 0, 0}, {-1, 0, 0}, {60, 8, 0}, {60, -8, 0}, {60, 0, 4}, {60, 0, -1}, {60, 1000000, 0}})
    {
        // Starts at 1 so that the 0 expected below must come from the call.
        int r = 1;
        EXPECT_EQ(u"???", Name(note, key, spelling, &r));
        EXPECT_EQ(0, r);
    }
}

TEST(PitchStr, ReadingNames)
{
    struct Case
    {
        const char16_t* text;
        int note;
        int spelling;  // -1: not checked
    };
    // Letter case and leading spaces do not matter, and x raises by two: cX4 is 48 + 2 = 50. The
    // result must lie in range: C-1 would be -12 and G#10 would be 128, so both give -1. With "?"
    // the accidental wraps inside 128..139, so Cb? is 139 rather than 127.
    for (Case c : {Case{u"c#5", 61, 2}, {u"Db5", 61, 0}, {u"C5", 60, 0}, {u"C 5", 60, 0}, {u"  C 5", 60, 0}, {u"Cb5", 59, -1},
                   {u"B#4", 60, 1}, {u"C-1", -1, -1}, {u"G10", 127, -1}, {u"G#10", -1, -1}, {u"H5", -1, -1}, {u"C", -1, -1},
                   {u"D?", 130, 0}, {u"Cb?", 139, -1}, {u"cX4", 50, 1}, {u"E\"5", 62, 3}, {u"C99999999999999999", -1, -1},
                   {u"C\u00e95", -1, -1}, {u"", -1, -1}})
    {
        int spelling = -9;
        EXPECT_EQ(c.note, g_pitchStr.ParseNoteName(c.text, TRUE, 0, &spelling))
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.spelling >= 0)
        {
            EXPECT_EQ(c.spelling, spelling);
        }
    }
    // The second argument decides whether a "?" octave is read: the same text gave 130 above with
    // TRUE. A key of 9 fails even for a plain "C5".
    EXPECT_EQ(-1, g_pitchStr.ParseNoteName(u"D?", FALSE, 0, nullptr));
    EXPECT_EQ(-1, g_pitchStr.ParseNoteName(u"C5", TRUE, 9, nullptr));
    // The constructor argument shifts the octave numbers in both directions: with 1, note 60 is
    // read from "C6" and written as "C 6".
    EXPECT_EQ(60, CPitchStr(1).ParseNoteName(u"C6", FALSE, 0, nullptr));
    WCHAR text[16];
    CPitchStr(1).FormatNoteName(60, 0, text, 0);
    EXPECT_EQ(std::u16string(u"C 6"), text);
}

TEST(PitchStr, EveryRowRoundTrips)
{
    // Every note of every key row and every spelling row is written and read back to the same
    // note, and the spelling read back writes the same name.
    for (int key = -7; key <= 7; ++key)
        for (int spelling = 0; spelling <= 3; ++spelling)
            for (int note = 0; note <= 139; ++note)
            {
                std::u16string name = Name(note, key, spelling);
                int readSpelling = -1;
                int read = g_pitchStr.ParseNoteName(name.c_str(), TRUE, key, &readSpelling);
                // Above 127 only names ending in "?" are expected to read back.
                if (note <= 127 || name.back() == u'?')
                {
                    // For 128..139 the formula gives the note itself: 135 & 0x7F is 7, and 128 + 7
                    // is 135.
                    ASSERT_EQ(note <= 127 ? note : 128 + (note & 0x7F) % 12, read) << key << " " << spelling << " " << note;
                    ASSERT_EQ(name, Name(note <= 127 ? note : read, key, readSpelling)) << key << " " << spelling << " " << note;
                }
                if (spelling == 0 && note <= 127)
                {
                    // Spelling 0 has to win whenever it yields the name, even if another spelling
                    // row writes the same text.
                    ASSERT_EQ(0, readSpelling) << key << " " << note;
                }
            }
}

TEST(PropPitch, TextStepsAndVariant)
{
    CPropPitch p(60);
    EXPECT_EQ(u"C 5", PitchText(p));
    EXPECT_TRUE(p.Parse(u"c#5"));
    // The note sits in the low byte and the spelling from bit 8 up: 61 + 2 * 256 = 573. Stepping
    // below gives plain 62, so the old spelling is dropped.
    EXPECT_EQ(61 | (2 << 8), p.m_nNote);
    EXPECT_EQ(u"C#5", PitchText(p));
    p.KeyStep(u'+');
    EXPECT_EQ(62, p.m_nNote);
    EXPECT_EQ(u"D 5", PitchText(p));
    EXPECT_FALSE(p.Parse(u"H5"));
    // A refused text leaves the earlier note in place.
    EXPECT_EQ(62, p.m_nNote);
    EXPECT_TRUE(p.Parse(u"D?"));
    EXPECT_EQ(u"D ?", PitchText(p));

    struct Case
    {
        int note;
        WCHAR key;
        int result;
    };
    // The large step is an octave and is taken whole or not at all: 115 + 12 reaches 127, but 116
    // would reach 128 and stays put instead of stopping at the limit.
    for (Case c : {Case{116, u']', 116}, {115, u']', 127}, {11, u'[', 11}, {12, u'[', 0}, {127, u'+', 127}, {0, u'-', 0}, {5, u'-', 4}})
    {
        CPropPitch q(c.note);
        q.KeyStep(c.key);
        EXPECT_EQ(c.result, q.m_nNote) << c.note;
    }

    CPropPitch spelled(61 | (2 << 8));
    COleVariant v;
    spelled.GetVariant(&v);
    // Variant and raw text both carry the packed number, spelling included, not the bare note 61.
    EXPECT_EQ(61 | (2 << 8), v.lVal);
    CString raw;
    spelled.FormatRaw(&raw);
    EXPECT_EQ(CString(u"573"), raw);
    COleVariant in(LONG(64));
    EXPECT_TRUE(spelled.SetVariant(&in));
    EXPECT_EQ(64, spelled.m_nNote);
    COleVariant out(LONG(128));
    // 128 is refused as a variant, although Parse takes "D?" above.
    EXPECT_FALSE(spelled.SetVariant(&out));

    for (WCHAR ch : {u'A', u'g', u'#', u'"', u'?', u'x', u'X', u' ', u'-', u'+', u'5'})
        EXPECT_TRUE(p.IsValidChar(ch)) << static_cast<char>(ch);
    for (WCHAR ch : {u'h', u'z', u'.', u':'})
        EXPECT_FALSE(p.IsValidChar(ch)) << static_cast<char>(ch);
    EXPECT_FALSE(p.NeedsMidi());
    int context = 0;
    EXPECT_TRUE(CPropPitch(1, 0, 0, 127, &context).NeedsMidi());

    // The 10 and 20 given here do not confine the note: 70 stays, and the clone's limits are 0 and
    // 127.
    CPropPitch limited(70, 3, 10, 20);
    std::unique_ptr<CProperty> clone(limited.Clone());
    auto* c = static_cast<CPropPitch*>(clone.get());
    EXPECT_EQ(70, c->m_nNote);
    EXPECT_EQ(3, c->m_nKey);
    EXPECT_EQ(0, c->m_nMin);
    EXPECT_EQ(127, c->m_nMax);
    // Non-null start values, never dereferenced, show that the null found in pMin was written by
    // GetRange.
    CProperty* pMin = reinterpret_cast<CProperty*>(1);
    CProperty* pMax = reinterpret_cast<CProperty*>(1);
    EXPECT_FALSE(limited.GetRange(&pMin, &pMax));
    EXPECT_EQ(nullptr, pMin);
}
