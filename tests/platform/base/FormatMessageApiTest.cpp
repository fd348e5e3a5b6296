// The texts of result codes.

#include "FormatMessageApi.h"
#include "WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Cutting the buffer at the returned count drops the terminator and the unused zeros; a call
    // that returns 0 therefore gives an empty text.
    std::u16string TextOf(DWORD dwCode, DWORD nSize = 256)
    {
        std::u16string buffer(nSize, u'\0');
        const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwCode, 0,
                                      buffer.data(), nSize, nullptr);
        return buffer.substr(0, n);
    }
}

TEST(MessageApi, KnownCodesHaveTheirTextsAndOthersAGenericOne)
{
    EXPECT_EQ(u"The operation failed.", TextOf(0x80004005));
    EXPECT_EQ(u"The operation was cancelled.", TextOf(0x80004004));
    EXPECT_EQ(u"There is not enough memory to complete the operation.", TextOf(0x8007000E));
    EXPECT_EQ(u"The file could not be found.", TextOf(2));
    // This code has no text of its own, so the message spells it out in hex.
    EXPECT_EQ(u"Unknown error 0x8123ABCD.", TextOf(0x8123ABCD));
}

TEST(MessageApi, TheTextIsCutToTheBufferAndBadRequestsAreRefused)
{
    // The size counts the terminator: 6 leaves room for the five characters of "The o", and 5 is
    // what the call returns.
    EXPECT_EQ(u"The o", TextOf(0x80004005, 6));
    WCHAR sz[8] = {};
    // Cleared so that an error left by an earlier call can't satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(0u, FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004005, 0, nullptr, 8, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0u, FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004005, 0, sz, 0, nullptr));
    EXPECT_EQ(0u, FormatMessage(FORMAT_MESSAGE_FROM_STRING, nullptr, 0x80004005, 0, sz, 8, nullptr));
    EXPECT_EQ(0u, FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0x80004005, 0, sz, 8, nullptr));
}
