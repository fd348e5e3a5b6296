// The property interface, the step rules and the types without musical context.

#include "CPropBool.h"
#include "CPropEnum.h"
#include "CPropInt.h"
#include "CPropIntFix100.h"
#include "CPropIntVar.h"
#include "CPropPitchOfs.h"
#include "CPropText.h"
#include "PropertySteps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Reads a property back as the user would see it, so the tests can compare values without knowing
// each type's fields.
std::u16string Text(const CProperty& p)
{
    CString s;
    p.Format(&s);
    return s.Str();
}

// Runs Parse and reports the value afterwards through Format.
struct ParseCase
{
    const char16_t* text;
    bool taken;
    const char16_t* shown;  // the Format after the attempt
};

// Each case runs on a fresh clone, so an accepted text cannot influence the next one and the
// prototype keeps its value for the checks that follow. For a refused text, shown is therefore the
// prototype's own text. This also relies on Clone carrying over limits, digits and labels.
void CheckParses(CProperty& prototype, std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases)
    {
        std::unique_ptr<CProperty> p(prototype.Clone());
        EXPECT_EQ(c.taken, p->Parse(c.text) != 0) << "text '" << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << "'";
        EXPECT_EQ(std::u16string(c.shown), Text(*p));
    }
}

// GetRange hands over two new properties that the caller must delete. When it returns false, both
// pointers must still be null, and the result is "none".
std::u16string Range(const CProperty& p)
{
    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    if (!p.GetRange(&pMin, &pMax))
    {
        EXPECT_EQ(nullptr, pMin);
        EXPECT_EQ(nullptr, pMax);
        return u"none";
    }
    std::u16string s = Text(*pMin) + u".." + Text(*pMax);
    delete pMin;
    delete pMax;
    return s;
}
}  // namespace

TEST(PropertySteps, SmallAndLargeStepsStopAtTheLimits)
{
    struct Case
    {
        int value;
        WCHAR key;
        int result;
    };
    // Limits 0 to 100, steps 1 and 10.
    for (Case c : {Case{95, u'+', 96}, {95, u']', 100}, {90, u']', 100}, {89, u']', 99}, {5, u'[', 0}, {10, u'[', 0},
                   {11, u'[', 1}, {0, u'-', 0}, {50, u'x', 50}, {200, u'-', 199}, {200, u'+', 100}, {-5, u'-', 0},
                   {-5, u'+', -4}})
    {
        int v = c.value;
        // Only the limit in the direction of the step is applied. From 200, "-" gives 199, still
        // above the maximum, while "+" drops to 100; from -5, "+" gives -4 and "-" gives 0. A key
        // that is no step key, such as x, changes nothing.
        StepIntValue(v, c.key, 0, 100, 1, 10);
        EXPECT_EQ(c.result, v) << c.value << " " << static_cast<char>(c.key);
    }
    // Near the ends of the 32-bit range nothing wraps.
    int v = INT32_MAX - 3;
    // Adding 10 to INT32_MAX - 3 would overflow an int, so the limit must be applied without
    // forming that sum in 32 bits.
    StepIntValue(v, u']', INT32_MIN, INT32_MAX, 1, 10);
    EXPECT_EQ(INT32_MAX, v);
    v = INT32_MIN + 3;
    StepIntValue(v, u'[', INT32_MIN, INT32_MAX, 1, 10);
    EXPECT_EQ(INT32_MIN, v);
    LONGLONG ll = INT64_MAX - 1;
    StepInt64Value(ll, u'+', INT64_MIN, INT64_MAX, 5, 5);
    EXPECT_EQ(INT64_MAX, ll);
    double d = 0.5;
    StepDoubleValue(d, u']', -1.0, 1.0, 0.01, 0.1);
    // 0.5 + 0.1 is subject to rounding, hence the tolerant comparison. Below, 1.05 is cut to the
    // limit itself, so 1.0 can be compared exactly.
    EXPECT_DOUBLE_EQ(0.6, d);
    d = 0.95;
    StepDoubleValue(d, u']', -1.0, 1.0, 0.01, 0.1);
    EXPECT_EQ(1.0, d);
}

TEST(PropBool, TextKeysVariantAndRange)
{
    CPropBool b(0);
    // The whole text must be a single 0 or 1: "10" is refused rather than read as its first digit.
    CheckParses(b, {{u"1", true, u"1"}, {u"0", true, u"0"}, {u"true", false, u"0"}, {u"2", false, u"0"}, {u"10", false, u"0"}, {u"", false, u"0"}});
    b.KeyStep(u']');
    EXPECT_EQ(1, b.m_nValue);
    b.KeyStep(u'-');
    EXPECT_EQ(0, b.m_nValue);
    b.KeyStep(u'+');
    EXPECT_EQ(1, b.m_nValue);
    EXPECT_TRUE(b.IsValidChar(u'1'));
    EXPECT_FALSE(b.IsValidChar(u'2'));

    COleVariant v;
    b.GetVariant(&v);
    EXPECT_EQ(VT_BOOL, v.vt);
    // VARIANT_TRUE is -1, while the property itself holds 1, so the value is converted on the way
    // out. On the way in, any nonzero number such as 7 becomes 1.
    EXPECT_EQ(VARIANT_TRUE, v.boolVal);
    COleVariant zero(LONG(0));
    EXPECT_TRUE(b.SetVariant(&zero));
    EXPECT_EQ(0, b.m_nValue);
    COleVariant seven(LONG(7));
    EXPECT_TRUE(b.SetVariant(&seven));
    EXPECT_EQ(1, b.m_nValue);
    EXPECT_EQ(u"0..1", Range(b));
}

TEST(PropInt, TextFilterStepsAndVariant)
{
    CPropInt p(50, 0, 100);
    // Reading skips leading spaces and stops at the first character that is no digit, so "  7
    // apples" is 7. A number outside the limits is refused, not clamped as a step would be.
    // 4294967346 is 2^32 + 50 and would wrap to 50, the value already held, so only the refusal
    // itself reveals a wrap.
    CheckParses(p, {
                       {u"150", false, u"50"},
                       {u"100", true, u"100"},
                       {u"  7 apples", true, u"7"},
                       {u"+3", true, u"3"},
                       {u"-1", false, u"50"},
                       {u"abc", false, u"50"},
                       {u"", false, u"50"},
                       // Past every 32-bit value: refused, never wrapped into range.
                       {u"4294967346", false, u"50"},
                       {u"99999999999999999999999", false, u"50"},
                   });
    // A minus sign can be typed only when the minimum is negative, as in the -5 to 5 property
    // below.
    EXPECT_FALSE(p.IsValidChar(u'-'));
    EXPECT_TRUE(p.IsValidChar(u'7'));
    EXPECT_FALSE(p.IsValidChar(u'x'));
    EXPECT_TRUE(CPropInt(0, -5, 5).IsValidChar(u'-'));

    for (auto [start, key, result] : {std::tuple{95, u'+', 96}, {95, u']', 100}, {5, u'[', 0}, {10, u'[', 0}})
    {
        CPropInt q(start, 0, 100);
        q.KeyStep(key);
        EXPECT_EQ(result, q.m_nValue);
    }

    COleVariant v;
    p.GetVariant(&v);
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(50, v.lVal);
    // A string variant is converted to a number first; the limits then apply as usual, so 101 is
    // refused and 77 stays.
    COleVariant text(u"77");
    EXPECT_TRUE(p.SetVariant(&text));
    EXPECT_EQ(77, p.m_nValue);
    COleVariant big(LONG(101));
    EXPECT_FALSE(p.SetVariant(&big));
    EXPECT_EQ(77, p.m_nValue);
    COleVariant junk(u"x");
    // Text that cannot be converted throws instead of returning false. The exception arrives as a
    // pointer, so the inner handler checks its code, frees it with Delete and throws an int for
    // EXPECT_THROW to see.
    EXPECT_THROW(
        {
            try
            {
                p.SetVariant(&junk);
            }
            catch (COleException* e)
            {
                EXPECT_EQ(DISP_E_TYPEMISMATCH, e->m_sc);
                e->Delete();
                throw 1;
            }
        },
        int);
    EXPECT_EQ(u"0..100", Range(p));

    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    p.GetRange(&pMin, &pMax);
    // The properties returned by GetRange carry the limits as their values, but are themselves
    // bounded only by the 32-bit range.
    EXPECT_EQ(INT32_MIN, static_cast<CPropInt*>(pMin)->m_nMin);
    EXPECT_EQ(INT32_MAX, static_cast<CPropInt*>(pMax)->m_nMax);
    delete pMin;
    delete pMax;
}

TEST(PropIntVar, DecimalTextAndWideReading)
{
    // The tempo field: two digits, 8.00 to 1000.00.
    CPropIntVar tempo(12000, 800, 100000, 2, 100, 1000);
    // The value is an integer in units of the last digit: 12000 with two digits is 120.00.
    EXPECT_EQ(u"120.00", Text(tempo));
    // A short fraction is padded and a long one cut, not rounded: "120.5" becomes 12050 and
    // "120.567" becomes 12056. "7" is 700, below the minimum of 800. Digits may be absent after
    // the point, but a lone "." holds no number.
    CheckParses(tempo, {
                           {u"120.5", true, u"120.50"},
                           {u"120.05", true, u"120.05"},
                           {u"120.567", true, u"120.56"},
                           {u"7", false, u"120.00"},
                           {u"1000", true, u"1000.00"},
                           {u"1000.01", false, u"120.00"},
                           {u"99.", true, u"99.00"},
                           {u"xyz", false, u"120.00"},
                           {u".", false, u"120.00"},
                           // 42949690 x 100 wraps to 1704 in 32 bits: it must be refused.
                           {u"42949690", false, u"120.00"},
                           {u"42949690.00", false, u"120.00"},
                           {u"99999999999999999999", false, u"120.00"},
                       });
    // The constructor brings the value into the limits.
    EXPECT_EQ(800, CPropIntVar(5, 800, 100000, 2, 1, 10).m_nValue);
    EXPECT_EQ(100000, CPropIntVar(200000, 800, 100000, 2, 1, 10).m_nValue);

    struct FormatCase
    {
        int value;
        int digits;
        const char16_t* text;
    };
    // With -5 and one digit the whole part is 0 and has no sign of its own, so the minus must be
    // written separately. Zero digits still show ".0". INT32_MIN has no positive counterpart in 32
    // bits, so it cannot simply be negated.
    for (FormatCase c : {FormatCase{-5, 1, u"-0.5"}, {-15, 1, u"-1.5"}, {7, 0, u"7.0"}, {-7, 0, u"-7.0"}, {5, 3, u"0.005"},
                         {-250, 3, u"-0.250"}, {INT32_MIN, 2, u"-21474836.48"}})
        EXPECT_EQ(std::u16string(c.text), Text(CPropIntVar(c.value, INT32_MIN, INT32_MAX, c.digits, 1, 10)));

    CPropIntVar three(0, -100000, 100000, 3, 1, 10);
    // The sign must cover the fraction too: "-1.5" is -1500, where adding the fraction to -1000
    // would give -500. For "-.5" there is no whole part to carry the sign.
    CheckParses(three, {{u"-0.25", true, u"-0.250"}, {u"-.5", true, u"-0.500"}, {u"-1.5", true, u"-1.500"}, {u"1.5", true, u"1.500"}});
    CPropIntVar zero(0, -100, 100, 0, 1, 10);
    CheckParses(zero, {{u"7.9", true, u"7.0"}, {u"-3", true, u"-3.0"}});

    tempo.KeyStep(u']');
    // The last two constructor arguments are the small and large steps: 12000 + 1000, then 13000 -
    // 100.
    EXPECT_EQ(13000, tempo.m_nValue);
    tempo.KeyStep(u'-');
    EXPECT_EQ(12900, tempo.m_nValue);
    EXPECT_TRUE(tempo.IsValidChar(u'.'));
    EXPECT_TRUE(tempo.IsValidChar(u'+'));
    EXPECT_FALSE(tempo.IsValidChar(u','));
    EXPECT_EQ(u"8.00..1000.00", Range(tempo));

    CPropInt other(3, 0, 10);
    EXPECT_FALSE(tempo.CopyFrom(&other));
    EXPECT_EQ(12900, tempo.m_nValue);
    // Starting from zeros shows that CopyFrom brings limits, digits and steps along; a property of
    // another type is refused.
    CPropIntVar copy(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(copy.CopyFrom(&tempo));
    EXPECT_EQ(100000, copy.m_nMax);
    EXPECT_EQ(2, copy.m_nDigits);
    EXPECT_EQ(1000, copy.m_nLargeStep);
}

TEST(PropIntFix100, HundredthsTextAndReading)
{
    for (auto [value, text] : {std::pair{-50, u"-0.50"}, {-150, u"-1.50"}, {5, u"0.05"}, {0, u"0.00"}, {12345, u"123.45"}})
        EXPECT_EQ(std::u16string(text), Text(CPropIntFix100(value, INT32_MIN, INT32_MAX, 1, 10)));
    CPropIntFix100 p(0, -100000, 100000, 5, 50);
    // Extra digits are cut here as well, so "3.999" gives 3.99. 21474837 times 100 is 2147483700,
    // just past INT32_MAX, and must be refused.
    CheckParses(p, {
                       {u"1.5", true, u"1.50"},
                       {u"-0.05", true, u"-0.05"},
                       {u"2.", true, u"2.00"},
                       {u"-1.25", true, u"-1.25"},
                       {u"3.999", true, u"3.99"},
                       {u"1000.01", false, u"0.00"},
                       {u"21474837", false, u"0.00"},
                   });
    p.KeyStep(u']');
    EXPECT_EQ(50, p.m_nValue);
    EXPECT_EQ(u"-1000.00..1000.00", Range(p));
}

TEST(PropPitchOfs, SemitonesAndOctaveSteps)
{
    // No step sizes are passed: the small step is one semitone and the large one an octave of 12.
    CPropPitchOfs p(0, -127, 127);
    CheckParses(p, {{u"+12", true, u"12"}, {u"-128", false, u"0"}, {u"-127", true, u"-127"}});
    p.KeyStep(u']');
    EXPECT_EQ(12, p.m_nValue);
    p.KeyStep(u'-');
    EXPECT_EQ(11, p.m_nValue);
    EXPECT_TRUE(p.IsValidChar(u'+'));
    CPropPitchOfs narrow(0, -12, 12);
    EXPECT_EQ(u"-12..12", Range(narrow));
    std::unique_ptr<CProperty> clone(narrow.Clone());
    // Clone must keep the exact type, since CopyFrom refuses a plain CPropInt in either direction.
    EXPECT_TRUE(dynamic_cast<CPropPitchOfs*>(clone.get()) != nullptr);
    CPropInt plain(3, 0, 5);
    EXPECT_FALSE(narrow.CopyFrom(&plain));
    EXPECT_FALSE(plain.CopyFrom(&narrow));
}

TEST(PropEnum, LabelsNumbersAndSteps)
{
    // The Slide command's unit: four labelled values.
    CPropEnum units(0, 0, 3, {u"Measures", u"Ticks", u"Seconds", u"Frames"});
    EXPECT_EQ(u"Measures", Text(units));
    // Labels match without regard to case or surrounding spaces, and a number within the limits is
    // taken as well: "2" selects Seconds.
    CheckParses(units, {{u"ticks", true, u"Ticks"},
                        {u" Frames ", true, u"Frames"},
                        {u"2", true, u"Seconds"},
                        {u"4", false, u"Measures"},
                        {u"Beats", false, u"Measures"}});
    EXPECT_TRUE(units.IsValidChar(u'T'));
    units.KeyStep(u'+');
    EXPECT_EQ(1, units.m_nValue);
    units.KeyStep(u']');
    EXPECT_EQ(3, units.m_nValue);
    // Values without a label show their number; a label past the maximum is never taken.
    CPropEnum partial(5, 4, 6, {u"Four", u"Five", u"Six", u"Seven"});
    // Labels count from the minimum, not from 0: with a minimum of 4, value 5 shows the second
    // label. "Seven" would mean 7, past the maximum of 6.
    EXPECT_EQ(u"Five", Text(partial));
    CheckParses(partial, {{u"Seven", false, u"Five"}, {u"6", true, u"Six"}});
    CPropEnum bare(2, 0, 9);
    EXPECT_EQ(u"2", Text(bare));
    std::unique_ptr<CProperty> clone(units.Clone());
    ASSERT_TRUE(dynamic_cast<CPropEnum*>(clone.get()) != nullptr);
    // The clone carries the current value 3 together with the labels.
    EXPECT_EQ(u"Frames", Text(*clone));
    CPropInt plain(1, 0, 3);
    EXPECT_FALSE(units.CopyFrom(&plain));
}

TEST(PropText, LengthLimitVariantAndNoSteps)
{
    CPropText t(u"abc", 4);
    // The limit of 4 refuses a longer text instead of shortening it, and an empty text is valid
    // here, unlike in the number types.
    CheckParses(t, {{u"abcde", false, u"abc"}, {u"abcd", true, u"abcd"}, {u"", true, u""}});
    EXPECT_FALSE(t.CanStep());
    EXPECT_TRUE(t.IsText());
    // Since text does not step, "[" is an ordinary character, and KeyStep leaves the text alone.
    EXPECT_TRUE(t.IsValidChar(u'['));
    t.KeyStep(u'+');
    EXPECT_EQ(u"abc", Text(t));
    EXPECT_EQ(u"none", Range(t));
    COleVariant v;
    t.GetVariant(&v);
    EXPECT_EQ(VT_BSTR, v.vt);
    COleVariant number(LONG(12345));
    EXPECT_TRUE(t.SetVariant(&number));  // always taken, even past the length
    EXPECT_EQ(u"12345", Text(t));
}

TEST(Property, DefaultsOfTheInterface)
{
    CPropInt p(1, 0, 2);
    EXPECT_TRUE(p.CanStep());
    EXPECT_FALSE(p.IsTime());
    EXPECT_FALSE(p.IsText());
    EXPECT_FALSE(p.NeedsMidi());
    CString raw;
    // For a plain integer the raw text is just its number.
    p.FormatRaw(&raw);
    EXPECT_EQ(CString(u"1"), raw);
}
