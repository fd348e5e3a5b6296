// The fader taper and the decibel and pan properties.

#include "CPropDBFine.h"
#include "CPropPan.h"
#include "FaderTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::u16string LevelText(const CProperty& p)
{
    CString s;
    p.Format(&s);
    return s.Str();
}

double Db(double gain)
{
    // Positive gains only: 2.0 gives 6.02, while 0.0 would give minus infinity, so silence is
    // checked on the gain itself.
    return 20.0 * std::log10(gain);
}
}  // namespace

TEST(FaderTaper, ReferencePoints)
{
    EXPECT_EQ(0.0, FaderTaper(0.0));
    EXPECT_EQ(0.0, FaderTaper(-0.5));
    // The unity gains compare exactly, not within a tolerance: 0.79520 and 0.79535 lie at about
    // 100.99 and 101.01 on the 127 scale, so a narrow band around 101 has to give precisely 1.0.
    EXPECT_EQ(1.0, FaderTaper(101.0 / 127.0));
    EXPECT_EQ(1.0, FaderTaper(0.79520));
    EXPECT_EQ(1.0, FaderTaper(0.79535));
    EXPECT_EQ(2.0, FaderTaper(1.0));
    struct Case
    {
        double position;
        double db;
    };
    for (Case c : {Case{14.0 / 127, -40.14}, {35.0 / 127, -20.07}, {64.0 / 127, -8.57}, {127.0 / 127, 6.02}})
        EXPECT_NEAR(c.db, Db(FaderTaper(c.position)), 0.01) << c.position;
}

TEST(FaderTaper, ContinuousAtTheJoinsAndNeverDecreasing)
{
    // At each join the neighbouring formulas agree (to float resolution of the position).
    for (double d : {56.96774194, 35.28767123, 14.0})
    {
        double below = FaderTaper((d - 1e-4) / 127.0);
        double above = FaderTaper((d + 1e-4) / 127.0);
        EXPECT_NEAR(Db(below), Db(above), 0.01) << d;
    }
    double previous = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        double g = FaderTaper(i / 100000.0);
        // Equal neighbours pass, which the flat band at unity needs; the first drop ends the test
        // and names its step.
        ASSERT_GE(g, previous) << i;
        previous = g;
    }
}

TEST(PropDBFine, GainsFadersAndText)
{
    CPropDBFine db(0.0, -144.0, 18.0);
    db.SetGainFromFader(0.0);
    EXPECT_EQ(u"-INF", LevelText(db));
    // At the minimum the gain is exactly 0, not the 6.3e-8 that -144 dB would work out to.
    EXPECT_EQ(0.0, db.GetGain());
    db.SetGainFromFader(1.0);
    EXPECT_EQ(u"6.0", LevelText(db));
    db.SetGainFromFader(101.0 / 127.0);
    EXPECT_EQ(u"0.0", LevelText(db));
    EXPECT_EQ(1.0, db.GetGain());

    // A gain out of range returns false but still moves the value to the nearer limit, here 18.
    EXPECT_FALSE(db.SetGain(16.0));  // +24.1 dB
    EXPECT_EQ(18.0, db.m_dValue);
    // Zero gain counts as a valid way to ask for the minimum, whereas 1e-9 below ends at the same
    // -144 but returns false.
    EXPECT_TRUE(db.SetGain(0.0));
    EXPECT_EQ(-144.0, db.m_dValue);
    EXPECT_TRUE(db.SetGain(0.5));
    EXPECT_NEAR(-6.02, db.m_dValue, 0.01);
    EXPECT_FALSE(db.SetGain(-1.0));  // no logarithm: the value stays
    EXPECT_NEAR(-6.02, db.m_dValue, 0.01);
    EXPECT_FALSE(db.SetGain(1e-9));  // -180 dB: below the minimum
    EXPECT_EQ(-144.0, db.m_dValue);

    struct Case
    {
        const char16_t* text;
        bool taken;
        const char16_t* shown;
    };
    // Unlike SetGain, Parse leaves the value alone when it refuses a number, so those rows still
    // show the starting -1.0. Text without a number is taken as 0, and -3.25, exactly halfway,
    // shows as -3.2.
    for (Case c : {Case{u"-inf", true, u"-INF"}, {u"-InF", true, u"-INF"}, {u"abc", true, u"0.0"}, {u"-3.25", true, u"-3.2"},
                   {u"19", false, u"-1.0"}, {u"-145", false, u"-1.0"}, {u"nan", false, u"-1.0"}, {u"inf", false, u"-1.0"}})
    {
        CPropDBFine p(-1.0, -144.0, 18.0);
        EXPECT_EQ(c.taken, p.Parse(c.text) != 0);
        EXPECT_EQ(std::u16string(c.shown), LevelText(p));
    }
    EXPECT_TRUE(db.IsValidChar(u'I'));
    EXPECT_TRUE(db.IsValidChar(u'.'));
    EXPECT_FALSE(db.IsValidChar(u'+'));
    EXPECT_FALSE(db.IsValidChar(u'x'));
    CPropDBFine s(-5.0, -144.0, 18.0);
    // The bracket steps by 10 dB and the plus sign by 1 dB: -5 to -15, then to -14.
    s.KeyStep(u'[');
    EXPECT_EQ(-15.0, s.m_dValue);
    s.KeyStep(u'+');
    EXPECT_EQ(-14.0, s.m_dValue);

    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    // GetRange hands over two new properties that the caller must delete.
    ASSERT_TRUE(s.GetRange(&pMin, &pMax));
    EXPECT_EQ(u"-INF", LevelText(*pMin));
    EXPECT_EQ(u"18.0", LevelText(*pMax));
    delete pMin;
    delete pMax;
    COleVariant v;
    s.GetVariant(&v);
    EXPECT_EQ(VT_R8, v.vt);
    COleVariant twenty(20.0);
    EXPECT_FALSE(s.SetVariant(&twenty));
}

TEST(PropPan, TextBothWays)
{
    struct FormatCase
    {
        double value, left, right;
        const char16_t* text;
    };
    // Offsets under one percent read as centre: in 0 to 1, 0.504 is 0.8% right and shows C, 0.506
    // is 1.2% and shows 1% R. The last row has a range of no width, which must still give a text.
    for (FormatCase c : {FormatCase{0.5, -100, 100, u"C"}, {-0.9, -100, 100, u"C"}, {1.0, -100, 100, u"1% R"}, {-50, -100, 100, u"50% L"},
                         {100, -100, 100, u"100% R"}, {0.504, 0, 1, u"C"}, {0.506, 0, 1, u"1% R"}, {0, 0, 1, u"100% L"},
                         {3, 3, 3, u"0% L"}})
        EXPECT_EQ(std::u16string(c.text), LevelText(CPropPan(c.value, c.left, c.right))) << c.value;

    struct ParseCase
    {
        const char16_t* text;
        bool taken;
        double value;
    };
    // A number with a side letter is a percentage; a bare one runs from 0 to 127, so 63.5 lands on
    // -100 + 200 * 63.5 / 127 = 0. Empty text acts like 0, and a refused text keeps the starting
    // 7.
    for (ParseCase c : {ParseCase{u"30 r", true, 30}, {u"25L", true, -25}, {u"c", true, 0}, {u"127", true, 100}, {u"0", true, -100},
                        {u"150 r", false, 7}, {u"", true, -100}, {u"63.5", true, 0}})
    {
        CPropPan p(7, -100, 100);
        EXPECT_EQ(c.taken, p.Parse(c.text) != 0) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_DOUBLE_EQ(c.value, p.m_dValue);
    }
    CPropPan unit(0.3, 0, 1);
    EXPECT_TRUE(unit.Parse(u""));
    EXPECT_EQ(0.0, unit.m_dValue);
    // One bracket step is a twentieth of the range, here 0.05 of a width of 1.
    unit.KeyStep(u']');
    EXPECT_DOUBLE_EQ(0.05, unit.m_dValue);
    EXPECT_TRUE(unit.IsValidChar(u'R'));
    EXPECT_FALSE(unit.IsValidChar(u'+'));
    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    ASSERT_TRUE(unit.GetRange(&pMin, &pMax));
    EXPECT_EQ(0.0, static_cast<CPropPan*>(pMin)->m_dValue);
    EXPECT_EQ(-100.0, static_cast<CPropPan*>(pMin)->m_dLeft);
    delete pMin;
    delete pMax;
}
