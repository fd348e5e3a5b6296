/*
 * Checks GUIDs as bytes in memory, as text and as newly created values. One fixed sample serves
 * the first two. It also pre-fills the output of refused parses, so that a stray write shows.
 */
#include "Guid.h"
#include "WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    DEFINE_GUID(kSample, 0x6D7149A6, 0x1234, 0xABCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);

    std::u16string Text(const GUID& guid)
    {
        // 32 digits, 4 hyphens and 2 braces make 38 characters; the terminator makes 39, and the
        // returned count includes it.
        WCHAR buffer[39];
        EXPECT_EQ(39, GuidToString(guid, buffer, 39));
        return buffer;
    }
}

TEST(Guid, MemoryImageHasTheWindowsLayout)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&kSample);
    // The first three fields are stored low byte first, so 0x1234 appears as 34 12; the last eight
    // bytes keep their written order.
    const BYTE expected[16] = {0xA6, 0x49, 0x71, 0x6D, 0x34, 0x12, 0xCD, 0xAB,
                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], bytes[i]) << "byte " << i;
}

TEST(Guid, TextFormRoundTrips)
{
    EXPECT_EQ(u"{6D7149A6-1234-ABCD-0123-456789ABCDEF}", Text(kSample));
    GUID parsed{};
    ASSERT_TRUE(GuidFromString(u"{6d7149a6-1234-abcd-0123-456789abcdef}", &parsed));
    EXPECT_TRUE(IsEqualGUID(kSample, parsed));
}

TEST(Guid, MalformedTextIsRefused)
{
    // The fifth text has the right length and digit count; only its last hyphen sits one place
    // late.
    const char16_t* cases[] = {
        u"",
        u"6D7149A6-1234-ABCD-0123-456789ABCDEF",
        u"{6D7149A6-1234-ABCD-0123-456789ABCDE}",
        u"{6D7149A6-1234-ABCD-0123-456789ABCDEFF}",
        u"{6D7149A6-1234-ABCD-01234-56789ABCDEF}",
        u"{6D7149G6-1234-ABCD-0123-456789ABCDEF}",
        u"{6D7149A6-1234-ABCD-0123-456789ABCDEF} ",
    };
    for (const char16_t* text : cases)
    {
        GUID parsed = kSample;
        EXPECT_FALSE(GuidFromString(text, &parsed));
        EXPECT_TRUE(IsEqualGUID(kSample, parsed)) << "a refused text leaves the output alone";
    }
    EXPECT_EQ(0, GuidToString(kSample, nullptr, 39));
}

TEST(Guid, CreatedGuidsAreVersion4AndDistinct)
{
    GUID a{}, b{};
    ASSERT_EQ(S_OK, CoCreateGuid(&a));
    ASSERT_EQ(S_OK, CoCreateGuid(&b));
    EXPECT_NE(a, b);
    // Version 4 sits in the top four bits of Data3; the variant, binary 10, in the top two of
    // Data4[0].
    EXPECT_EQ(0x4000, a.Data3 & 0xF000);
    EXPECT_EQ(0x80, a.Data4[0] & 0xC0);
    EXPECT_EQ(E_POINTER, CoCreateGuid(nullptr));
}
