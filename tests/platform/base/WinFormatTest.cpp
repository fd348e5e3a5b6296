#include "WinFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(WinFormat, SizedForms)
{
    WCHAR buf[8];
    // swprintf: the standard sized form; a cut text is terminated and reported as -1.
    EXPECT_EQ(swprintf(buf, 8, u"%d-%s", 12, u"ab"), 5);
    EXPECT_EQ(std::u16string(buf), u"12-ab");
    EXPECT_EQ(swprintf(buf, 4, u"%s", u"abcdef"), -1);
    EXPECT_EQ(std::u16string(buf), u"abc");

    // _snwprintf: an exact fit has no terminator; a cut one returns -1.
    for (auto& ch : buf)
        ch = u'#';
    EXPECT_EQ(_snwprintf(buf, 3, u"%d", 123), 3);
    EXPECT_EQ(std::u16string(buf, 4), u"123#");
    EXPECT_EQ(_snwprintf(buf, 3, u"%d", 12345), -1);
    EXPECT_EQ(std::u16string(buf, 4), u"123#");
    EXPECT_EQ(_snwprintf(buf, 8, u"%hs", "x"), 1);
    EXPECT_EQ(std::u16string(buf), u"x");

    EXPECT_EQ(_scwprintf(u"%I64d", -1234567890123LL), 14);

    WCHAR big[32];
    EXPECT_EQ(_stprintf(big, u"%ls=%lu", u"n", static_cast<DWORD>(4000000000u)), 12);
    EXPECT_EQ(std::u16string(big), u"n=4000000000");
}

TEST(WinFormat, WsprintfLimitAndNoFloat)
{
    std::u16string longText(2000, u'a');
    std::u16string buf(2100, u'#');
    EXPECT_EQ(wsprintf(buf.data(), u"%s", longText.c_str()), 1023);
    EXPECT_EQ(buf[1022], u'a');
    EXPECT_EQ(buf[1023], u'\0');

    WCHAR small[32];
    wsprintf(small, u"%d %f %d", 1, 2);  // no floating point: %f takes no argument
    EXPECT_EQ(std::u16string(small), u"1 f 2");
}

// A text object as the MFC string class is: passed to the formatting functions as its text.
struct CTextObject
{
    std::u16string text;
    const WCHAR* GetString() const { return text.c_str(); }
};

TEST(WinFormat, TextObjectsPassAsText)
{
    enum EColour { kRed = 2 };
    CTextObject name{u"Bass"};
    WCHAR buf[32];
    EXPECT_EQ(swprintf(buf, 32, u"%s/%d/%s", name, kRed, u"x"), 8);
    EXPECT_EQ(std::u16string(buf), u"Bass/2/x");
    EXPECT_EQ(WinFormat(u"[%-6s]", name), u"[Bass  ]");
}

}  // namespace
