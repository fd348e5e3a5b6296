/*
 * Tests the conversion and copying of VARIANT values between numbers, booleans and text. Small
 * builders make the source values, VariantChangeType converts them, and the tests check the
 * HRESULT, the resulting type and the value. Values that hold text own a BSTR, so they are cleared
 * or converted in place once they are done with. The last test repeats its conversions under
 * another numeric locale and then sets the "C" locale again.
 */
#include "Com.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
    // The result owns a newly allocated string; the caller frees it with VariantClear or by
    // converting the variant in place.
    VARIANT FromText(const char16_t* text)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
        return v;
    }

    VARIANT FromI4(LONG value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }

    VARIANT FromR8(double value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = value;
        return v;
    }

    VARIANT FromBool(bool value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }

    // Takes the length from the BSTR itself, so a null character inside the text would not cut the
    // comparison short. Valid only for a VT_BSTR value.
    std::u16string Text(const VARIANT& v)
    {
        return std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
    }
}

TEST(Variant, ChangeTypeBetweenNumbersBooleansAndText)
{
    struct Case
    {
        VARIANT source;
        VARTYPE target;
        HRESULT hr;
        LONG i4;              // for VT_I4 and VT_BOOL targets
        double r8;            // for VT_R8
        const char16_t* text;  // for VT_BSTR
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 3e9 is above the LONG maximum
    // of 2147483647, hence the overflow. True is -1 as a number and as text, while any nonzero
    // number, such as 5, becomes VARIANT_TRUE.
    Case cases[] = {
        {FromR8(2.5), VT_I4, S_OK, 2, 0, nullptr},    // half to even
        {FromR8(3.5), VT_I4, S_OK, 4, 0, nullptr},
        {FromR8(-2.5), VT_I4, S_OK, -2, 0, nullptr},
        {FromR8(3e9), VT_I4, DISP_E_OVERFLOW, 0, 0, nullptr},
        {FromText(u" 42 "), VT_I4, S_OK, 42, 0, nullptr},
        {FromText(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
        {FromText(u""), VT_I4, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
        {FromBool(true), VT_I4, S_OK, -1, 0, nullptr},
        {FromI4(7), VT_R8, S_OK, 0, 7.0, nullptr},
        {FromText(u"0.25"), VT_R8, S_OK, 0, 0.25, nullptr},
        {FromI4(5), VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
        {FromText(u"False"), VT_BOOL, S_OK, VARIANT_FALSE, 0, nullptr},
        {FromText(u"TRUE"), VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
        {FromI4(-12), VT_BSTR, S_OK, 0, 0, u"-12"},
        {FromR8(0.1), VT_BSTR, S_OK, 0, 0, u"0.1"},
        {FromBool(true), VT_BSTR, S_OK, 0, 0, u"-1"},
        {FromText(u"same"), VT_BSTR, S_OK, 0, 0, u"same"},
    };
    // Not const, because each source is cleared at the end of its round.
    for (Case& c : cases)
    {
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(c.hr, VariantChangeType(&result, &c.source, 0, c.target)) << c.target << " " << c.i4;
        if (c.hr == S_OK)
        {
            EXPECT_EQ(c.target, result.vt);
            if (c.target == VT_I4)
            {
                EXPECT_EQ(c.i4, result.lVal);
            }
            else if (c.target == VT_BOOL)
            {
                EXPECT_EQ(c.i4, result.boolVal);
            }
            else if (c.target == VT_R8)
            {
                EXPECT_DOUBLE_EQ(c.r8, result.dblVal);
            }
            else if (c.target == VT_BSTR)
            {
                EXPECT_EQ(std::u16string(c.text), Text(result));
            }
        }
        else
        {
            // A failed conversion leaves the target as VariantInit made it.
            EXPECT_EQ(VT_EMPTY, result.vt);
        }
        VariantClear(&result);
        VariantClear(&c.source);
    }
}

TEST(Variant, InPlaceChangeAndAlphaBool)
{
    VARIANT v = FromText(u"17");
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4));  // frees the text
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(17, v.lVal);

    VARIANT b = FromBool(false);
    // Without VARIANT_ALPHABOOL a boolean turns into its number, as the "-1" in the table above
    // shows; with it, into a word.
    ASSERT_EQ(S_OK, VariantChangeType(&b, &b, VARIANT_ALPHABOOL, VT_BSTR));
    EXPECT_EQ(u"False", Text(b));
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(S_OK, VariantCopy(&copy, &b));
    EXPECT_NE(copy.bstrVal, b.bstrVal);
    // Clearing the original first shows that the copy has a string of its own and does not point
    // into freed memory.
    VariantClear(&b);
    EXPECT_EQ(u"False", Text(copy));
    VariantClear(&copy);

    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&v, &null, 0, VT_I4));
    EXPECT_EQ(17, v.lVal);  // left as it was
}

TEST(Variant, TheDecimalPointIsAPointWhateverTheLocale)
{
    // Run once under the current locale and perhaps once more under another, so it creates and
    // clears its own values.
    auto check = [] {
        VARIANT point = FromText(u"+1.5");
        VARIANT comma = FromText(u"1,5");
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(S_OK, VariantChangeType(&result, &point, 0, VT_R8));
        EXPECT_EQ(1.5, result.dblVal);
        // A comma is refused even where the locale uses it as the decimal sign.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&result, &comma, 0, VT_R8));
        VARIANT half = FromR8(0.5);
        EXPECT_EQ(S_OK, VariantChangeType(&result, &half, 0, VT_BSTR));
        EXPECT_EQ(u"0.5", Text(result));
        VARIANT big = FromR8(1e20);
        // The same result variant is used again: the conversion releases the "0.5" it held before
        // storing the new text.
        EXPECT_EQ(S_OK, VariantChangeType(&result, &big, 0, VT_BSTR));
        EXPECT_EQ(u"1E+20", Text(result));
        // Frees the last text. The variants made from doubles hold no memory and need no clearing.
        VariantClear(&result);
        VariantClear(&point);
        VariantClear(&comma);
    };
    check();
    // Where a locale with a decimal comma is installed, the same again under it.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name))
        {
            check();
            // The locale belongs to the whole process, so it is put back before other tests run.
            // One locale with a comma is enough, hence the break.
            std::setlocale(LC_NUMERIC, "C");
            break;
        }
}
