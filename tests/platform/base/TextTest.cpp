/*
 * Checks the text layer that gives the Windows string calls their results: code page conversion,
 * the runtime's narrow and wide conversions, comparison and case, number parsing and scanning.
 * Narrow and Widen carry text through the size query and then the real conversion, and the first
 * tests feed them tables or literals with known results. The later tests call the functions
 * directly, to pin down returned counts, error codes, short buffers and the 32-bit width of parsed
 * numbers. No state is shared between the tests, but GetLastError must be read straight after the
 * call that failed.
 */
#include "TextApi.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace
{
    // Converts in two calls: the first has no output buffer and only returns the size, the second
    // must return that same size. The length is passed explicitly, so no terminating NUL is
    // counted or written into the result.
    std::string Narrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                       const char* defaultChar = nullptr)
    {
        int size = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       defaultChar, usedDefault);
        std::string result(static_cast<size_t>(size), '\0');
        EXPECT_EQ(size, WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), result.data(),
                                            size, defaultChar, usedDefault));
        return result;
    }

    // The reverse of Narrow, with the same two calls. An empty text means a length of 0, which
    // MultiByteToWideChar refuses by returning 0; both calls then agree and the result is empty.
    std::u16string Widen(UINT codePage, const std::string& text)
    {
        int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::u16string result(static_cast<size_t>(size), u'\0');
        EXPECT_EQ(size, MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), size));
        return result;
    }
}

TEST(Text, AnsiCodePageIsWindows1252BothWays)
{
    EXPECT_EQ(1252u, GetACP());
    // The 0x80-0x9F block, including the five bytes the code page leaves undefined.
    const struct
    {
        unsigned char byte;
        char16_t wide;
    } cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0x41, u'A'}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    // The byte is printed as an int on failure, since a raw unsigned char would come out as a
    // character.
    for (const auto& c : cases)
    {
        std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(std::u16string(1, c.wide), Widen(CP_ACP, byte)) << int(c.byte);
        // Starts as TRUE so that the conversion itself has to write FALSE for the check below to
        // hold.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(byte, Narrow(CP_ACP, std::u16string(1, c.wide), &usedDefault)) << int(c.byte);
        EXPECT_FALSE(usedDefault);
    }
    // Every byte survives the round trip.
    std::string all;
    // Covers 0x01 to 0xFF, 255 bytes in one string; NUL is not among them.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(all, Narrow(CP_ACP, Widen(CP_ACP, all)));
}

TEST(Text, UnmappableCharactersUseTheDefaultCharAndSaySo)
{
    BOOL usedDefault = FALSE;
    // U+1F600 takes two UTF-16 units but yields a single '?', so six characters become six bytes.
    // U+0100 must not fall back to a plain 'A'.
    EXPECT_EQ("a?b?c?", Narrow(CP_ACP, u"a\u0100b\U0001F600c\u4E2D", &usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ("x#", Narrow(CP_ACP, u"x\u0400", &usedDefault, "#"));
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ("?", Narrow(CP_ACP, std::u16string(1, char16_t(0xD800)), &usedDefault));  // a lone surrogate
    EXPECT_TRUE(usedDefault);
}

TEST(Text, Utf8RoundTripsIncludingSurrogatePairs)
{
    // Holds characters of one, two, three and four UTF-8 bytes, up to the last code point: 8
    // UTF-16 units against 1+2+3+4+4+1 = 15 bytes.
    const std::u16string wide = u"a\u00E9\u20AC\U0001F600\U0010FFFFz";
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBFz";
    EXPECT_EQ(utf8, Narrow(CP_UTF8, wide));
    EXPECT_EQ(wide, Widen(CP_UTF8, utf8));
    // These helpers take NUL-terminated text and must agree with the code page calls.
    EXPECT_EQ(utf8, ToUtf8(wide.c_str()));
    EXPECT_EQ(wide, FromUtf8(utf8.c_str()));

    // Malformed input becomes U+FFFD, or fails when asked to.
    EXPECT_EQ(u"a\uFFFDb", Widen(CP_UTF8, "a\xFF" "b"));
    // Decoded plainly, these three bytes would give the surrogate 0xD800. The whole sequence
    // becomes one U+FFFD, not one for each byte.
    EXPECT_EQ(u"\uFFFD", Widen(CP_UTF8, "\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_EQ(u"\uFFFD", Widen(CP_UTF8, "\xC0\xAF"));      // an overlong form
    WCHAR out[8];
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, out, 8));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
    // The bytes EF BF BD are U+FFFD in UTF-8, so a lone low surrogate is replaced on the way out
    // too.
    EXPECT_EQ("\xEF\xBF\xBD", Narrow(CP_UTF8, std::u16string(1, char16_t(0xDC00))));

    // UTF-8 takes no default character.
    BOOL usedDefault;
    char bytes[8];
    // The flag pointer alone is enough to have the call refused, even with a null default
    // character.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, nullptr, &usedDefault));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Text, SizeQueriesAndShortBuffers)
{
    // -1 counts the terminating NUL; 0 output size asks for the size.
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0));
    // One surrogate pair makes four UTF-8 bytes, plus the NUL.
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, nullptr, 0, nullptr, nullptr));
    // The other way, four bytes make two UTF-16 units, plus the NUL.
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, nullptr, 0));

    // Room for "abc" but not for the NUL that a length of -1 adds, so the call needs 4 and fails.
    WCHAR wide[3];
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    char narrow[4];
    // Two euro signs need 3 bytes each plus the NUL, 7 in all, against room for 4.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC\u20AC", -1, narrow, 4, nullptr, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 4, nullptr, nullptr));
    EXPECT_STREQ("abc", narrow);

    // An explicit length of 0 is an invalid parameter, not an empty conversion that succeeds.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 3));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(0, MultiByteToWideChar(437, 0, "abc", 3, wide, 3));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Text, AnsiRuntimeConversions)
{
    WCHAR wide[8];
    // The returned count leaves out the NUL, although it is written when there is room.
    EXPECT_EQ(3u, mbstowcs(wide, "\x80x\xE9", 8));
    EXPECT_EQ(std::u16string(u"\u20ACx\u00E9"), wide);
    // A null destination only measures, so the count of 0 is ignored.
    EXPECT_EQ(3u, mbstowcs(static_cast<WCHAR*>(nullptr), "abc", 0));
    char narrow[8];
    EXPECT_EQ(2u, wcstombs(narrow, u"\u2122!", 8));
    EXPECT_STREQ("\x99!", narrow);
    // A character outside the code page fails the whole call here, where WideCharToMultiByte would
    // put in a default character.
    EXPECT_EQ(static_cast<size_t>(-1), wcstombs(narrow, u"\u4E2D", 8));
}

TEST(Text, StringCallsCompareAndCopyAsWindowsDoes)
{
    WCHAR buffer[8];
    // The count includes the NUL, so 5 copies four characters.
    lstrcpyn(buffer, u"abcdefghij", 5);
    EXPECT_EQ(std::u16string(u"abcd"), buffer);
    EXPECT_EQ(0, lstrlen(nullptr));

    // Each row gives the exact result, -1, 0 or 1, with case regarded (cmp) and ignored (cmpi).
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int cmp;
        int cmpi;
    } cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"a", u"B", -1, -1},     // word order, not code order
        {u"a", u"A", -1, 0},      // lower case first
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", -1, 0},
        {u"abc", u"ab", 1, 1},
        {u"", u"x", -1, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.cmp, lstrcmp(c.a, c.b)) << std::string(ToUtf8(c.a)) << " " << ToUtf8(c.b);
        EXPECT_EQ(c.cmpi, lstrcmpi(c.a, c.b)) << ToUtf8(c.a) << " " << ToUtf8(c.b);
        // Only equality is compared, because _wcsicmp need not order unequal strings as lstrcmpi
        // does.
        EXPECT_EQ(c.cmpi == 0, _wcsicmp(c.a, c.b) == 0);
    }
    // The first seven units, "Song.MV", match without regard to case; the eighth is 'P' against
    // 'x'.
    EXPECT_EQ(0, _wcsnicmp(u"Song.MVP", u"song.mvx", 7));
    EXPECT_NE(0, _wcsnicmp(u"Song.MVP", u"song.mvx", 8));
    EXPECT_LT(wcscmp(u"B", u"a"), 0);  // the runtime compares code units

    // A writable array, since both calls change the text in place and return it. The letters are
    // Latin, Cyrillic and Greek.
    WCHAR text[] = u"Pattern \u00E9\u0107\u0434\u03B1";
    EXPECT_EQ(std::u16string(u"PATTERN \u00C9\u0106\u0414\u0391"), CharUpper(text));
    EXPECT_EQ(std::u16string(u"pattern \u00E9\u0107\u0434\u03B1"), CharLower(text));
    // A pointer value that fits in 16 bits is taken as a single character, and the converted
    // character comes back in the pointer. Here 0xFF maps to U+0178, beyond the one-byte range.
    EXPECT_EQ(u'\u0178', static_cast<WCHAR>(reinterpret_cast<uintptr_t>(CharUpper(reinterpret_cast<LPWSTR>(uintptr_t{0xFF})))));
    EXPECT_EQ(u'q', static_cast<WCHAR>(reinterpret_cast<uintptr_t>(CharLower(reinterpret_cast<LPWSTR>(uintptr_t{'Q'})))));
    // The WCHAR classes cover accented letters; an int still reaches the standard functions.
    EXPECT_EQ(u'\u00C9', towupper(u'\u00E9'));
    EXPECT_TRUE(iswalpha(u'\u0434'));
    int ascii = 'a';
    EXPECT_EQ(static_cast<wint_t>('A'), towupper(ascii));
    EXPECT_TRUE(iswspace(ascii - 'a' + ' '));
    EXPECT_TRUE(IsCharAlphaNumeric(u'\u00E9'));
    EXPECT_TRUE(IsCharAlphaNumeric(u'7'));
    EXPECT_FALSE(IsCharAlphaNumeric(u'-'));
    const WCHAR* end = u"x";
    EXPECT_EQ(end + 1, CharNext(end));
    // At the terminating NUL, CharNext stays where it is, so a loop cannot step past the end.
    EXPECT_EQ(end + 1, CharNext(end + 1));

    WCHAR joined[16] = u"ab";
    wcscat(joined, u"cd");
    EXPECT_EQ(std::u16string(u"abcd"), joined);
    EXPECT_EQ(joined + 2, wcschr(joined, u'c'));
    EXPECT_EQ(nullptr, wcschr(joined, u'z'));
    EXPECT_EQ(joined + 3, wcsstr(joined, u"d"));
    WCHAR path[] = u"C:\\a\\b.wav";
    EXPECT_EQ(path + 4, wcsrchr(path, u'\\'));
    WCHAR padded[4] = {u'x', u'x', u'x', u'x'};
    // wcsncpy fills the rest of the count with NULs, so all the old 'x' units are gone.
    wcsncpy(padded, u"a", 4);
    EXPECT_EQ(0, padded[1]);
    EXPECT_EQ(0, padded[3]);
}

TEST(Text, NumbersParseWithWindowsWidths)
{
    // The last column is the number of units consumed: "  42xyz" uses two blanks and two digits,
    // 4. Values saturate at the 32-bit limits yet the whole digit run is consumed, and with no
    // digits the end pointer stays at the start.
    const struct
    {
        const char16_t* text;
        int base;
        long value;
        size_t used;
    } cases[] = {
        {u"  42xyz", 10, 42, 4},  {u"-17", 10, -17, 3},          {u"0x1F", 16, 31, 4},   {u"0x1F", 0, 31, 4},
        {u"017", 0, 15, 3},       {u"99999999999", 10, 2147483647, 11}, {u"-99999999999", 10, -2147483647 - 1, 12},
        {u"abc", 10, 0, 0},       {u"+7", 10, 7, 2},
    };
    for (const auto& c : cases)
    {
        WCHAR* end = nullptr;
        EXPECT_EQ(c.value, wcstol(c.text, &end, c.base)) << ToUtf8(c.text);
        EXPECT_EQ(c.used, static_cast<size_t>(end - c.text)) << ToUtf8(c.text);
    }
    EXPECT_EQ(123, _wtoi(u"123abc"));
    // 4294967296 is 2^32, which would become 0 if merely cut to 32 bits; it must saturate instead.
    EXPECT_EQ(2147483647, _wtoi(u"4294967296"));
    EXPECT_EQ(0, _wtoi(u""));
    EXPECT_EQ(INT64_MIN, _wtoi64(u"-9223372036854775808"));
    EXPECT_EQ(INT64_MAX, _wtoi64(u"99999999999999999999"));
    // A minus sign wraps within 32 bits, so -1 gives 2^32 - 1.
    EXPECT_EQ(4294967295ul, wcstoul(u"-1", nullptr, 10));
    EXPECT_EQ(4294967295ul, wcstoul(u"ffffffff", nullptr, 16));
    WCHAR* end = nullptr;
    EXPECT_DOUBLE_EQ(-2.5e3, wcstod(u" -2.5e3s", &end));
    EXPECT_EQ(u's', *end);
    EXPECT_DOUBLE_EQ(0.25, _wtof(u".25"));
}

TEST(Text, ScanningReadsNumbersAndWords)
{
    double value = -1.0;
    EXPECT_EQ(1, swscanf(u" 12.5 dB", u"%lf", &value));
    EXPECT_DOUBLE_EQ(12.5, value);
    EXPECT_EQ(0, swscanf(u"left", u"%lf", &value));  // no number: nothing assigned
    // Input that ends before the first conversion gives -1, unlike the 0 for text that does not
    // match.
    EXPECT_EQ(-1, swscanf(u"", u"%lf", &value));

    int a = 0;
    unsigned int b = 0;
    WCHAR word[16] = {};
    float f = 0.0f;
    EXPECT_EQ(4, swscanf(u"-7:ff name 0.25", u"%d:%x %s %f", &a, &b, word, &f));
    EXPECT_EQ(-7, a);
    EXPECT_EQ(0xFFu, b);
    EXPECT_EQ(std::u16string(u"name"), word);
    EXPECT_FLOAT_EQ(0.25f, f);

    int digits = 0;
    int consumed = 0;
    // The width stops %d after three digits. %n stores the units read so far but adds nothing to
    // the returned count.
    EXPECT_EQ(1, swscanf(u"123456", u"%3d%n", &digits, &consumed));
    EXPECT_EQ(123, digits);
    EXPECT_EQ(3, consumed);
    EXPECT_EQ(0, swscanf(u"x=5", u"x=%*s%n", &consumed));  // skipped fields are not counted
    EXPECT_EQ(3, consumed);
}
