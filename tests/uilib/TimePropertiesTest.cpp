// The song-time properties over a time host with 4/4 and 3/4 meters.

#include "CPropMBT.h"
#include "CPropTime.h"
#include "TestTimeHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace
{
std::u16string TimeText(const CProperty& p)
{
    CString s;
    p.Format(&s);
    return s.Str();
}

// GetValue gives whole ticks, while m_nValue of a CPropMBT holds them in 16.16 fixed point.
int Ticks(const CPropMBT& p)
{
    int t = 0;
    p.GetValue(&t);
    return t;
}

// This constructor takes whole ticks through pointers; the one with LONGLONG arguments takes value
// and limits in 16.16.
CPropMBT Mbt(ITimePropertyHostProvider* pHost, int value, int nMin = 0, int nMax = INT_MAX)
{
    return CPropMBT(pHost, &value, &nMin, &nMax);
}
}  // namespace

TEST(PropMBT, StepsByTickAndByBeat)
{
    CTestTimeHost host;
    struct Case
    {
        int value;
        WCHAR key;
        int result;
    };
    // A 4/4 beat is 960 ticks. The bracket keys go to the neighbouring beat line, not a beat's
    // length away: 1000 goes back to 960, but 960, already on a line, goes back to 0. 3839 crosses
    // into measure 2. An unknown key changes nothing.
    for (Case c : {Case{0, u'+', 1}, {0, u'-', 0}, {100, u']', 960}, {960, u'[', 0}, {1000, u'[', 960}, {0, u'[', 0},
                   {3839, u']', 3840}, {5, u'x', 5}})
    {
        CPropMBT p = Mbt(&host, c.value);
        p.KeyStep(c.key);
        EXPECT_EQ(c.result, Ticks(p)) << c.value << " " << static_cast<char>(c.key);
    }
    // The last beat before the maximum steps to the maximum; the first after the minimum to it.
    CPropMBT p = Mbt(&host, 3000, 500, 3500);
    // The next beat line is 3840, past the maximum of 3500; in the step down below, the previous
    // line is 0, under the minimum of 500.
    p.KeyStep(u']');
    EXPECT_EQ(3500, Ticks(p));
    p = Mbt(&host, 900, 500, 3500);
    p.KeyStep(u'[');
    EXPECT_EQ(500, Ticks(p));
}

TEST(PropMBT, ThreeFourBeatsAndMeasures)
{
    CTestTimeHost host(true);  // 4/4, then 3/4 from measure 3 (tick 7680)
    // Two beats and 5 ticks into measure 3. Measures and beats count from 1, ticks from 0, hence
    // 3:03:005.
    CPropMBT p = Mbt(&host, 7680 + 2 * 960 + 5);
    EXPECT_EQ(u"3:03:005", TimeText(p));
    // Only a meter of three beats puts the next line, 10560, at the start of measure 4.
    p.KeyStep(u']');
    EXPECT_EQ(7680 + 3 * 960, Ticks(p));
    EXPECT_EQ(u"4:01:000", TimeText(p));
    p.KeyStep(u'[');
    EXPECT_EQ(7680 + 2 * 960, Ticks(p));
    {
        CPropMBT q = Mbt(&host, 0);
        // A measure alone means its first beat and tick 0.
        EXPECT_TRUE(q.Parse(u"4"));
        EXPECT_EQ(7680 + 3 * 960, Ticks(q));
        // An overlong beat rolls into the next measure (3/4: beat 4 of measure 3 is 4:01).
        EXPECT_TRUE(q.Parse(u"3:4:0"));
        EXPECT_EQ(u"4:01:000", TimeText(q));
    }
}

TEST(PropMBT, TextThroughTheHost)
{
    CTestTimeHost host;
    CPropMBT p = Mbt(&host, 0);
    EXPECT_EQ(u"1:01:000", TimeText(p));
    struct Case
    {
        const char16_t* text;
        bool taken;
        int ticks;
    };
    // Colon, bar and dot all separate the parts: 1|2|5 is one beat of 960 and 5 ticks. Empty text
    // is accepted and sets 0 instead of keeping the 77.
    for (Case c : {Case{u"3", true, 2 * 3840}, {u"2:3:120", true, 3840 + 2 * 960 + 120}, {u"1|2|5", true, 965},
                   {u"1.1.1", true, 1}, {u"", true, 0}})
    {
        CPropMBT q = Mbt(&host, 77);
        EXPECT_EQ(c.taken, q.Parse(c.text) != 0);
        EXPECT_EQ(c.ticks, Ticks(q));
    }
    // Limits that exclude the result refuse the text and keep the value.
    CPropMBT limited = Mbt(&host, 100, 0, 3839);
    // Measure 2 starts at tick 3840, one past the maximum.
    EXPECT_FALSE(limited.Parse(u"2"));
    EXPECT_EQ(100, Ticks(limited));
    EXPECT_TRUE(limited.IsValidChar(u'|'));
    EXPECT_TRUE(limited.IsValidChar(u' '));
    EXPECT_FALSE(limited.IsValidChar(u'-'));
    EXPECT_TRUE(limited.IsTime());
    EXPECT_TRUE(limited.CanStep());
}

TEST(PropMBT, RoundsSixteenSixteenToTheNearestTick)
{
    CTestTimeHost host;
    CPropMBT half(&host, LONGLONG(0x18000), LONGLONG(0), LONGLONG(INT32_MAX) << 16);  // 1.5 ticks
    EXPECT_EQ(2, Ticks(half));
    EXPECT_EQ(u"1:01:002", TimeText(half));
    COleVariant v;
    half.GetVariant(&v);
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(2, v.lVal);
    CString raw;
    half.FormatRaw(&raw);
    EXPECT_EQ(CString(u"2"), raw);
    // 0x17FFF lies just under 1.5 and goes down to 1. -0x18000 is -1.5 and goes up to -1, not away
    // from zero to -2.
    EXPECT_EQ(1, CPropMBT::RoundTicks(0x17FFF));
    EXPECT_EQ(-1, CPropMBT::RoundTicks(-0x10000));
    EXPECT_EQ(-1, CPropMBT::RoundTicks(-0x18000));  // a half rounds up

    // A variant carries whole ticks, so 4000 is stored shifted up by 16 bits.
    COleVariant in(LONG(4000));
    EXPECT_TRUE(half.SetVariant(&in));
    EXPECT_EQ(4000LL << 16, half.m_nValue);
    std::unique_ptr<CProperty> clone(half.Clone());
    EXPECT_EQ(4000LL << 16, static_cast<CPropMBT*>(clone.get())->m_nValue);
    EXPECT_EQ(&host, static_cast<CPropMBT*>(clone.get())->GetProvider());
}

TEST(PropMBT, WithoutAHostTextIsRawAndNothingChanges)
{
    CTestTimeHost host;
    // The provider is still there but gives no host, which must act like a null provider. Even a
    // step by one tick is refused then, though it needs no meter.
    host.Hide(true);
    CPropMBT p = Mbt(&host, 1234);
    EXPECT_EQ(nullptr, p.GetHost());
    EXPECT_EQ(u"1234", TimeText(p));
    EXPECT_FALSE(p.Parse(u"2:1:0"));
    p.KeyStep(u'+');
    p.KeyStep(u']');
    EXPECT_EQ(1234, Ticks(p));
    CPropMBT none = Mbt(nullptr, 5);
    EXPECT_EQ(u"5", TimeText(none));
    EXPECT_FALSE(none.Parse(u"1"));
}

TEST(PropTime, EditsThroughAnMbtProperty)
{
    CTestTimeHost host;
    // The value 5000 is 3840 + 960 + 200 and is kept as given, although the maximum is 1000.
    // Unlike in CPropMBT, m_nValue here is in whole ticks.
    CPropTime t(&host, 5000, 0, 1000, 7);
    // Shown in measure:beat:tick even above its own maximum.
    EXPECT_EQ(u"2:02:200", TimeText(t));
    EXPECT_FALSE(t.Parse(u"2"));
    EXPECT_EQ(5000, t.m_nValue);
    EXPECT_TRUE(t.Parse(u"1:2:0"));
    EXPECT_EQ(960, t.m_nValue);
    t.KeyStep(u'+');
    EXPECT_EQ(961, t.m_nValue);
    // The next beat line from 961 is 1920, so the step stops at the maximum.
    t.KeyStep(u']');
    EXPECT_EQ(1000, t.m_nValue);
    CString raw;
    t.FormatRaw(&raw);
    EXPECT_EQ(CString(u"1000"), raw);
    COleVariant v(LONG(2000));
    // A variant beyond the limits is refused, not cut down to them as a key step is.
    EXPECT_FALSE(t.SetVariant(&v));
    CPropTime copy(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(copy.CopyFrom(&t));
    EXPECT_EQ(7, copy.m_nFlag);
    EXPECT_EQ(&host, copy.GetProvider());
    // A property of another class is no source for a copy, even one that also holds song time.
    int zero = 0;
    CPropMBT mbt(&host, &zero, &zero, &zero);
    EXPECT_FALSE(copy.CopyFrom(&mbt));
}
