/*
 * Checks CString's formatting, conversion, searching, editing, comparison, buffer access and
 * resource loading against Windows behaviour. Formatting goes through Fmt, which returns a
 * standard string, so the expected and actual texts sit side by side in a table. The other tests
 * mostly change one string step by step, so an expected length or index often depends on the edits
 * just before it.
 */
#include "Afx.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{

// Formats into a new CString on each call, so the cases cannot affect one another.
template <typename... Args>
std::u16string Fmt(LPCTSTR format, const Args&... args)
{
    CString s;
    s.Format(format, args...);
    return s.Str();
}

// actual is computed while the table is being built, so the formatting is done before the first
// comparison.
struct FormatCase
{
    const char16_t* expected;
    std::u16string actual;
};

TEST(CStringFormat, WindowsRules)
{
    // Typed null pointers, because a bare nullptr would not tell the formatter whether narrow or
    // wide text is meant.
    const char* nullNarrow = nullptr;
    const WCHAR* nullWide = nullptr;
    // Some results need care. A negative star width aligns left, so -4 with ab gives two trailing
    // spaces. %5.3d first makes 042 and then pads it to five. The h sizes cut the value: 0xFFFF is
    // -1 as %hd, and 0x1FF is 255 as %hhu. In Windows-1252 the byte 0x80 is the euro sign.
    const FormatCase cases[] = {
        // Text: %s and %ls wide, %S and %hs narrow (Windows-1252), null strings.
        {u"[abc]", Fmt(u"[%s]", u"abc")},
        {u"[abc]", Fmt(u"[%ls]", u"abc")},
        {u"[caf\u00e9 \u20ac]", Fmt(u"[%S]", "caf\xe9 \x80")},
        {u"[caf\u00e9]", Fmt(u"[%hs]", "caf\xe9")},
        {u"[(null)|(null)]", Fmt(u"[%s|%hs]", nullWide, nullNarrow)},
        {u"[  abc|abc  ]", Fmt(u"[%5s|%-5s]", u"abc", u"abc")},
        {u"[ab|ab]", Fmt(u"[%.2s|%.2hs]", u"abc", "abc")},
        {u"[  ab]", Fmt(u"[%*.*s]", 4, 2, u"abc")},
        {u"[ab  ]", Fmt(u"[%*s]", -4, u"ab")},
        {u"[00ab]", Fmt(u"[%04s]", u"ab")},
        {u"[\u00e9|x|\u20ac|Z]", Fmt(u"[%c|%c|%C|%hc]", u'\u00e9', u'x', '\x80', 'Z')},
        {u"[x  ]", Fmt(u"[%-3c]", u'x')},
        // Integers: 32-bit for %d and %ld, 64-bit for %I64d and %lld, pointer-sized for %Id.
        {u"[42|-42|+42| 42]", Fmt(u"[%d|%i|%+d|% d]", 42, -42, 42, 42)},
        {u"[4294967295|-1]", Fmt(u"[%u|%ld]", 0xFFFFFFFFu, static_cast<LONG>(-1))},
        {u"[4294967295|ffffffff]", Fmt(u"[%lu|%lx]", static_cast<DWORD>(0xFFFFFFFF), static_cast<DWORD>(0xFFFFFFFF))},
        {u"[-9223372036854775808|18446744073709551615]", Fmt(u"[%I64d|%I64u]", INT64_MIN, UINT64_MAX)},
        {u"[123456789012|1cbe991a14]", Fmt(u"[%lld|%I64x]", 123456789012LL, 123456789012ULL)},
        {u"[7|-1]", Fmt(u"[%I32d|%Id]", 7, static_cast<INT_PTR>(-1))},
        {u"[-1|65535|255]", Fmt(u"[%hd|%hu|%hhu]", 0xFFFF, 0xFFFF, 0x1FF)},
        {u"[0x1f|0X1F|017|0]", Fmt(u"[%#x|%#X|%#o|%#x]", 31, 31, 15, 0)},
        {u"[00042|42   |  042|-0042]", Fmt(u"[%05d|%-5d|%5.3d|%05d]", 42, 42, 42, -42)},
        {u"[000000ff|00FF]", Fmt(u"[%08lx|%.4X]", static_cast<DWORD>(255), 255)},
        {u"[   07]", Fmt(u"[%*.*d]", 5, 2, 7)},
        {u"[007]", Fmt(u"[%0*d]", 3, 7)},
        // Pointers print every digit in upper case.
        {u"[00000000DEADBEEF]", Fmt(u"[%p]", reinterpret_cast<void*>(0xDEADBEEF))},
        // Floating point.
        {u"[3.14|3.1|  2.50|2.5e+00|1.5E-03|0.0001|1e+06]",
         Fmt(u"[%.2f|%.1f|%6.2f|%.1e|%.1E|%g|%g]", 3.14159, 3.14159, 2.5, 2.5, 0.0015, 0.0001, 1e6)},
        {u"[1.000000|-0.5|+1.0]", Fmt(u"[%f|%g|%+.1f]", 1.0f, -0.5, 1.0)},
        {u"[2.50]", Fmt(u"[%.2lf]", 2.5)},
        // Percent, CString arguments, unknown conversions kept as written.
        {u"[100%]", Fmt(u"[%d%%]", 100)},
        {u"[name=Kick 1]", Fmt(u"[name=%s]", CString(u"Kick 1"))},
        {u"[%y]", Fmt(u"[%y]")},
        {u"[x%]", Fmt(u"[x%]")},
        // Arguments after a 64-bit value stay in step.
        {u"[1|2|3]", Fmt(u"[%I64d|%d|%I64d]", 1LL, 2, 3LL)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.expected), c.actual);
}

TEST(CStringFormat, AppendFormatAndLongText)
{
    CString s(u"a");
    s.AppendFormat(u"%d-%s", 5, u"b");
    EXPECT_EQ(s, u"a5-b");
    std::u16string big(5000, u'x');
    // The text is far longer than a typical fixed buffer: 5000 characters plus the two brackets
    // give 5002.
    s.Format(u"<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(CString, Construction)
{
    EXPECT_TRUE(CString().IsEmpty());
    // Narrow text is decoded as Windows-1252, so 0xFC and 0xDF become one character each.
    EXPECT_EQ(CString("Gr\xfc\xdf"), u"Gr\u00fc\u00df");
    EXPECT_EQ(CString("abcdef", 3), u"abc");
    EXPECT_EQ(CString(u"abcdef", 2), u"ab");
    EXPECT_EQ(CString(u'-', 3), u"---");
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
    CString s;
    // 0x93 and 0x94 are curly quotes in Windows-1252 but control codes in Latin-1, so this tells
    // the two decodings apart.
    s = "\x93q\x94";
    EXPECT_EQ(s, u"\u201cq\u201d");
    s += "\xe9";
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(CString, MidLeftRightClamp)
{
    CString s(u"Hello");
    // Out-of-range arguments are clamped and never fail. A negative start becomes 0 with the count
    // kept, so Mid(-2, 3) gives Hel; a negative count gives an empty string; and a count past the
    // end stops there, so Mid(2, 99) gives llo.
    struct
    {
        CString actual;
        const char16_t* expected;
    } cases[] = {
        {s.Mid(1, 3), u"ell"}, {s.Mid(3), u"lo"},   {s.Mid(5), u""},      {s.Mid(9), u""},
        {s.Mid(-2, 3), u"Hel"}, {s.Mid(2, 99), u"llo"}, {s.Mid(1, -1), u""}, {s.Left(2), u"He"},
        {s.Left(99), u"Hello"}, {s.Left(-1), u""},   {s.Right(3), u"llo"}, {s.Right(99), u"Hello"},
        {s.Right(-3), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(CString, FindAndSpan)
{
    CString s(u"r\u00e9gl\u00e9 r\u00e9gl\u00e9");
    EXPECT_EQ(s.Find(u'\u00e9'), 1);
    EXPECT_EQ(s.Find(u'\u00e9', 2), 4);
    // The search starts at 4, past the first match at 2, and the result still counts from the
    // beginning of the string.
    EXPECT_EQ(s.Find(u"gl\u00e9", 4), 8);
    EXPECT_EQ(s.Find(u"zz"), -1);
    EXPECT_EQ(s.Find(u'x'), -1);
    EXPECT_EQ(s.Find(u'r', 99), -1);
    EXPECT_EQ(s.Find(u"", 0), 0);
    EXPECT_EQ(s.ReverseFind(u'r'), 6);
    EXPECT_EQ(s.ReverseFind(u'x'), -1);
    // The earliest position wins, not the first character of the set: g is at 2 and the space only
    // at 5.
    EXPECT_EQ(s.FindOneOf(u" g"), 2);
    EXPECT_EQ(CString(u"123abc").SpanIncluding(u"0123456789"), u"123");
    EXPECT_EQ(CString(u"key=value").SpanExcluding(u"=;"), u"key");

    CString list(u";a;;b c;");
    // pos carries the state between Tokenize calls. Leading and repeated separators are skipped,
    // so no empty tokens appear, and -1 marks the end.
    int pos = 0;
    EXPECT_EQ(list.Tokenize(u"; ", pos), u"a");
    EXPECT_EQ(list.Tokenize(u"; ", pos), u"b");
    EXPECT_EQ(list.Tokenize(u"; ", pos), u"c");
    EXPECT_EQ(list.Tokenize(u"; ", pos), u"");
    EXPECT_EQ(pos, -1);
}

TEST(CString, Editing)
{
    CString s(u"\u00e4b\u00e4b\u00e4");
    EXPECT_EQ(s.Replace(u"\u00e4", u"xy"), 3);
    EXPECT_EQ(s, u"xybxybxy");
    // A null replacement deletes the matches.
    EXPECT_EQ(s.Replace(u"xy", nullptr), 3);
    EXPECT_EQ(s, u"bb");
    // An empty search text matches nothing, so the string stays as it is.
    EXPECT_EQ(s.Replace(u"", u"q"), 0);
    EXPECT_EQ(s.Replace(u'b', u'c'), 2);
    EXPECT_EQ(s, u"cc");

    CString a(u"aXbXc");
    EXPECT_EQ(a.Remove(u'X'), 2);
    EXPECT_EQ(a, u"abc");
    EXPECT_EQ(a.Insert(1, u"--"), 5);
    // An index past the end is taken as the end. Insert and Delete return the new length.
    EXPECT_EQ(a.Insert(99, u'!'), 6);
    EXPECT_EQ(a, u"a--bc!");
    EXPECT_EQ(a.Delete(1, 2), 4);
    // Only the one character from index 3 is left to remove, so the length goes from 4 to 3; the
    // next call starts beyond the end and changes nothing.
    EXPECT_EQ(a.Delete(3, 99), 3);
    EXPECT_EQ(a.Delete(99), 3);
    EXPECT_EQ(a, u"abc");
    a.SetAt(0, u'\u00c9');
    EXPECT_EQ(a.GetAt(0), u'\u00c9');
    EXPECT_EQ(a[2], u'c');

    CString t(u" \t\u00a0 mot \r\n");
    // Trimming edits the string in place, so each check works on a copy of t. The no-break space
    // counts as white space.
    EXPECT_EQ(CString(t).TrimLeft(), u"mot \r\n");
    EXPECT_EQ(CString(t).TrimRight(), u" \t\u00a0 mot");
    EXPECT_EQ(CString(t).Trim(), u"mot");
    EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
    EXPECT_EQ(CString(u"-=a=-").Trim(u"=-"), u"a");
    EXPECT_EQ(CString(u"   ").Trim(), u"");

    // The sharp s stays as it is, since the mapping is one character to one and never lengthens
    // the text.
    EXPECT_EQ(CString(u"stra\u00dfe \u00e9t\u00e9 \u0444").MakeUpper(), u"STRA\u00dfE \u00c9T\u00c9 \u0424");
    EXPECT_EQ(CString(u"\u00c9T\u00c9 \u0424").MakeLower(), u"\u00e9t\u00e9 \u0444");
    EXPECT_EQ(CString(u"abc").MakeReverse(), u"cba");
}

TEST(CString, Compare)
{
    EXPECT_EQ(CString(u"abc").Compare(u"abc"), 0);
    EXPECT_LT(CString(u"ab").Compare(u"abc"), 0);
    EXPECT_GT(CString(u"b").Compare(u"abc"), 0);
    EXPECT_LT(CString(u"B").Compare(u"a"), 0);  // ordinal
    EXPECT_EQ(CString(u"\u00c9T\u00c9").CompareNoCase(u"\u00e9t\u00e9"), 0);
    EXPECT_EQ(CString(u"\u041c\u0418\u0420").CompareNoCase(u"\u043c\u0438\u0440"), 0);
    // Ignoring case, a sorts before B. By code value it would be the other way round, 97 against
    // 66.
    EXPECT_LT(CString(u"apple").CompareNoCase(u"BANANA"), 0);
    EXPECT_GT(CString(u"apples").CompareNoCase(u"APPLE"), 0);
    EXPECT_LT(CString(u"").CompareNoCase(u"a"), 0);
    EXPECT_TRUE(CString(u"a") == u"a");
    EXPECT_TRUE(u"a" != CString(u"b"));
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_EQ(CString(u"a") + u"b" + CString(u"c") + u'd', u"abcd");
    EXPECT_EQ(u'x' + CString(u"y"), u"xy");
    EXPECT_EQ(u"x" + CString(u"y"), u"xy");
}

TEST(CString, Buffers)
{
    CString s;
    LPTSTR p = s.GetBuffer(10);
    p[0] = u'h';
    p[1] = u'i';
    p[2] = 0;
    // Without an argument the length is taken from the terminating zero, which must have been
    // written before this call.
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"hi");
    EXPECT_EQ(s.GetLength(), 2);

    // Keeps hi and sets the length to 4, leaving two characters for the caller to fill. The
    // release then cuts the text to three.
    p = s.GetBufferSetLength(4);
    p[2] = u'!';
    p[3] = u'?';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, u"hi!");

    p = s.GetBuffer(0);
    EXPECT_EQ(p[0], u'h');
    s.ReleaseBuffer(1);
    EXPECT_EQ(s, u"h");

    // A copy taken before never sees the writes.
    CString copy(s);
    // If the copy shares storage with s, GetBuffer has to separate them before returning a
    // writable pointer.
    s.GetBuffer(5)[0] = u'z';
    s.ReleaseBuffer();
    EXPECT_EQ(copy, u"h");
    EXPECT_EQ(s, u"z");
}

}  // namespace

namespace
{

TEST(CString, LoadStringFromTheResourceModule)
{
    AfxSetResourceHandle(nullptr);  // the program's own resources
    CString s;
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_EQ(s, u"Pattern %d of %s");
    EXPECT_TRUE(s.LoadString(102));  // longer than the first buffer tried
    // The full 300 characters show that loading was repeated with more room and not cut short.
    EXPECT_EQ(s.GetLength(), 300);
    EXPECT_EQ(s.Right(3), u"789");
    // A missing identifier also clears the string, so the text from the previous load does not
    // remain.
    EXPECT_FALSE(s.LoadString(999));
    EXPECT_TRUE(s.IsEmpty());

    // The first argument is a resource identifier here, so the format text itself is loaded from
    // string 101.
    s.Format(101, 3, u"Drums");
    EXPECT_EQ(s, u"Pattern 3 of Drums");
    // The pointer only carries a number, so the constructor must recognise it and load the string
    // without reading through it.
    EXPECT_EQ(CString(MAKEINTRESOURCE(101)), u"Pattern %d of %s");
}

}  // namespace
