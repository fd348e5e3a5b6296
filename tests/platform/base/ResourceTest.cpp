/*
 * Checks string and resource lookups against two sources: a resource library loaded once for the
 * suite, and the test program itself, reached through a null handle or its own module handle. Load
 * reads one string and compares the returned length with the text in the buffer, so the tests that
 * use it need to compare only the text. Failed lookups are checked by their return value and,
 * where the error matters, by GetLastError. A module that carries no resources is the final case.
 */
#include "ModuleApi.h"
#include "ResourceApi.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    class ResourceTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_module = LoadLibrary(u"JovResMv2.dll");
        }
        static void TearDownTestSuite()
        {
            FreeLibrary(s_module);
            s_module = nullptr;
        }
        void SetUp() override
        {
            // The library is loaded before the first test, so the result is checked here ahead of
            // each one. A fatal failure in SetUp skips the test body; without it a null module
            // would silently mean the program's own resources.
            ASSERT_NE(nullptr, s_module) << "libJovResMv2.so is built beside the test";
        }

        static std::u16string Load(HMODULE module, UINT id, int capacity = 600)
        {
            // The buffer starts full of '#' so that a missing terminator or a wrong length shows:
            // for "Morvane" the first zero must stand at index 7 and the call must return 7.
            std::u16string buffer(static_cast<size_t>(capacity), u'#');
            int length = LoadString(module, id, buffer.data(), capacity);
            EXPECT_EQ(std::char_traits<char16_t>::length(buffer.c_str()), static_cast<size_t>(length));
            return buffer.substr(0, static_cast<size_t>(length));
        }

        static HMODULE s_module;
    };

    HMODULE ResourceTest::s_module = nullptr;
}

TEST_F(ResourceTest, LoadsStringsOfTheResourceLibrary)
{
    EXPECT_EQ(u"Morvane", Load(s_module, IDS_APP_TITLE));
    EXPECT_EQ(u"Quillane Mv Project", Load(s_module, IDS_PROJECT_TYPE_NAME));
    EXPECT_EQ(u"&Undo %s\tCtrl+Z", Load(s_module, IDS_UNDO_MENU_TEXT));
    EXPECT_EQ(u"&Redo %s\tCtrl+Shift+Z", Load(s_module, IDS_REDO_MENU_TEXT));
    EXPECT_EQ(u"Error - Unhandled Exception", Load(s_module, IDS_FAULT_CAPTION));
    EXPECT_EQ(u"This file was saved from %s version %s (document version %s).\n\nIt is incompatible with this version of %s.",
              Load(s_module, IDS_FILE_INCOMPATIBLE));
}

TEST_F(ResourceTest, MissingStringsGiveZeroAndAnEmptyBuffer)
{
    // 16393 shares its block with 16388; 12345 has no block at all; 70000 is no string id.
    for (UINT id : {16393u, 12345u, 70000u})
    {
        // Filled beforehand, so a zero in buffer[0] proves that the failing call itself emptied
        // the buffer.
        WCHAR buffer[8] = u"xxxxxxx";
        EXPECT_EQ(0, LoadString(s_module, id, buffer, 8)) << id;
        EXPECT_EQ(0, buffer[0]) << id;
    }
}

TEST_F(ResourceTest, ShortBufferTruncatesAndZeroSizeGivesThePointer)
{
    WCHAR buffer[4];
    // The size counts the terminator: 4 leaves room for "Mor" and a zero and gives 3, while 1
    // leaves room for the zero alone and gives 0.
    EXPECT_EQ(3, LoadString(s_module, IDS_APP_TITLE, buffer, 4));
    EXPECT_EQ(std::u16string(u"Mor"), buffer);
    EXPECT_EQ(0, LoadString(s_module, IDS_APP_TITLE, buffer, 1));
    EXPECT_EQ(0, buffer[0]);

    const WCHAR* pText = nullptr;
    // With size 0 the buffer argument is the address of a pointer, which receives the place of the
    // text inside the resource. That text need not be terminated, so the string below is built
    // from the length, 7.
    EXPECT_EQ(7, LoadString(s_module, IDS_APP_TITLE, reinterpret_cast<LPWSTR>(&pText), 0));
    ASSERT_NE(nullptr, pText);
    EXPECT_EQ(u"Morvane", std::u16string(pText, 7));
}

TEST_F(ResourceTest, FindsResourcesByTypeNameAndLanguage)
{
    HRSRC version = FindResource(s_module, MAKEINTRESOURCE(1), RT_VERSION);
    ASSERT_NE(nullptr, version);
    // "#1" is the text form of the integer name 1 and must lead to the same resource.
    EXPECT_EQ(version, FindResource(s_module, u"#1", RT_VERSION));
    EXPECT_EQ(version, FindResourceEx(s_module, RT_VERSION, MAKEINTRESOURCE(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)));
    DWORD size = SizeofResource(s_module, version);
    const BYTE* pData = static_cast<const BYTE*>(LockResource(LoadResource(s_module, version)));
    ASSERT_NE(nullptr, pData);
    // A version resource begins with its own total length as a 16-bit word, so that word must
    // equal the reported size.
    WORD length;
    std::memcpy(&length, pData, 2);
    EXPECT_EQ(size, length);
    EXPECT_FALSE(FreeResource(LoadResource(s_module, version)));

    struct
    {
        LPCWSTR type;
        LPCWSTR name;
        WORD language;
        DWORD error;
    } misses[] = {
        {RT_RCDATA, MAKEINTRESOURCE(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},  // a type the library does not carry
        {RT_STRING, MAKEINTRESOURCE(4000), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_VERSION, u"NOSUCHNAME", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_VERSION, MAKEINTRESOURCE(1), MAKELANGID(0x07, SUBLANG_DEFAULT), ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const auto& miss : misses)
    {
        // Cleared for each row, so an error left by the row before cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(nullptr, FindResourceEx(s_module, miss.type, miss.name, miss.language));
        EXPECT_EQ(miss.error, GetLastError());
    }
}

TEST_F(ResourceTest, TheProgramCarriesItsOwnResources)
{
    // The test program's own scripts (TestProgram.mvrc), found through the program's handle.
    EXPECT_EQ(u"first", Load(nullptr, 1));
    // Strings are stored in blocks of sixteen: id 1 is in block 1 and id 17 in block 2 (17 / 16 +
    // 1), so this reads a second block.
    EXPECT_EQ(u"seventeen", Load(GetModuleHandle(nullptr), 17));
    // The library is loaded at this point, yet its string is not found: a lookup stays within the
    // module it is given.
    EXPECT_EQ(u"", Load(nullptr, IDS_APP_TITLE));

    HRSRC sample = FindResource(nullptr, u"sample", RT_RCDATA);
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(7u, SizeofResource(nullptr, sample));
    const BYTE expected[] = {1, 2, 3, 'A', 0, 'B', 0};
    EXPECT_EQ(0, std::memcmp(expected, LockResource(LoadResource(nullptr, sample)), 7));
}

TEST_F(ResourceTest, ModuleWithoutResourcesGivesErrors)
{
    HMODULE libc = GetModuleHandle(u"libc.so.6");
    ASSERT_NE(nullptr, libc);
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResource(libc, MAKEINTRESOURCE(1), RT_VERSION));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
    WCHAR buffer[8];
    EXPECT_EQ(0, LoadString(libc, 1, buffer, 8));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, LoadResource(libc, nullptr));
    EXPECT_EQ(0u, SizeofResource(libc, nullptr));
}
