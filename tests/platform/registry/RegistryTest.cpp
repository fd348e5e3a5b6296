/*
 * Exercises the registry calls within one process: matching of names, value types, buffer sizes,
 * enumeration, deletion, access rights, default values and the ANSI forms. SetUp makes a key named
 * after the running test and TearDown deletes the parent of all such keys, so tests share one
 * store without meeting each other's values. SetString and GetString use the wide calls and give
 * the tests for other calls something to compare with. One test also flushes the store and parses
 * its file into a separate tree, to check the stored bytes without going through the calls.
 */
#include "WinReg.h"

#include "CRegistryStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Each test works below a key of its own and removes it afterwards.
    class Registry : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The test's name becomes part of the path, for example
            // Software\MorvaneTest\ReadOnlyKeysRefuseWrites. A test that walks the file by key
            // name has to be changed when it is renamed.
            m_name = u"Software\\MorvaneTest\\" + Widen(testing::UnitTest::GetInstance()->current_test_info()->name());
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, m_name.c_str(), &m_key));
        }

        void TearDown() override
        {
            // The handle goes first, then the whole MorvaneTest tree, which also removes anything
            // an interrupted run left under other test names.
            RegCloseKey(m_key);
            SHDeleteKey(HKEY_CURRENT_USER, u"Software\\MorvaneTest");
        }

        // Copies char by char, which is right for ASCII only. Test names are C++ identifiers, so
        // that is enough here.
        static std::u16string Widen(const char* text)
        {
            return std::u16string(text, text + std::strlen(text));
        }

        LSTATUS SetString(HKEY key, LPCWSTR name, const std::u16string& text)
        {
            // The size is in bytes and includes the NUL: "first" is passed as (5 + 1) * 2 = 12.
            return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2));
        }

        std::u16string GetString(HKEY key, LPCWSTR name)
        {
            // Zeroed, so that a stored string without its own NUL still ends properly when it is
            // shorter than the buffer. A failing query of any kind, a value too long for the
            // buffer included, gives "<missing>".
            WCHAR buffer[256] = {};
            DWORD size = sizeof buffer;
            DWORD type = 0;
            if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS)
                return u"<missing>";
            return buffer;
        }

        std::u16string m_name;
        HKEY m_key = nullptr;
    };
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    // Two handles to one key, opened with different case. What is written through one must be
    // visible through the other.
    HKEY a, b;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(m_key, u"QuillanePlugIns\\{ABC}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &a,
                                            &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(m_key, u"QUILLANEPLUGINS\\{abc}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &b,
                                            &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);

    ASSERT_EQ(ERROR_SUCCESS, SetString(a, u"Description", u"first"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(b, u"DESCRIPTION", u"second"));
    // The second write replaced the first in spite of the other spelling, and a third spelling
    // finds it.
    EXPECT_EQ(u"second", GetString(a, u"description"));

    WCHAR name[64];
    // On the way in this is the room in characters; on the way out it is the name's length without
    // the NUL. It must therefore be set again before each call.
    DWORD cch = 64;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyEx(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"QuillanePlugIns", std::u16string(name, cch));
    cch = 64;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValue(a, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Description", std::u16string(name, cch));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                             nullptr, nullptr, nullptr));
    // Two spellings were written, but they are one value. A count of 2 would mean that case had
    // kept them apart.
    EXPECT_EQ(1u, values);
    RegCloseKey(a);
    RegCloseKey(b);
}

TEST_F(Registry, EveryValueTypeReadsBackAsWritten)
{
    struct Case
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Strings are given as little-endian UTF-16 bytes, and Count is 0x2710, which is 10000. Some
    // rows are odd on purpose: no data at all, text without a NUL, text of three bytes, a name
    // with quotes and brackets, and the unnamed default value. The store must neither repair nor
    // shorten them.
    const Case cases[] = {
        {u"Text", REG_SZ, {'H', 0, 0xE9, 0, 0, 0}},
        {u"Count", REG_DWORD, {0x10, 0x27, 0, 0}},
        {u"Blob", REG_BINARY, {0, 1, 2, 0xFF}},
        {u"Empty", REG_BINARY, {}},
        {u"Path", REG_EXPAND_SZ, {'%', 0, 'X', 0, '%', 0, 0, 0}},
        {u"List", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"Unterminated", REG_SZ, {'a', 0, 'b', 0}},
        {u"OddLength", REG_SZ, {'a', 0, 'b'}},
        {u"Quotes \"and\\ = [x]", REG_SZ, {'"', 0, '\\', 0, '\n', 0, 0, 0}},
        {u"", REG_SZ, {'d', 0, 0, 0}},
        {u"Big", REG_DWORD_BIG_ENDIAN, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(m_key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));

    // Reading starts after all the values are written, so the check also covers one value
    // disturbing another.
    for (const Case& c : cases)
    {
        BYTE buffer[64];
        DWORD size = sizeof buffer;
        DWORD type = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(m_key, c.name, nullptr, &type, buffer, &size));
        EXPECT_EQ(c.type, type);
        // The vector is cut to the size returned, so a NUL added to the unterminated text would
        // show up as a difference.
        EXPECT_EQ(c.data, std::vector<BYTE>(buffer, buffer + size));
    }

    // The file holds them exactly as well, once written.
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(m_key));
    std::ifstream file(CRegistryStore::FilePath(CRegistryStore::kRootCurrentUser), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CRegNode tree;
    std::string reason;
    // Parses into a tree of the test's own, so what follows judges the file and not what the store
    // holds in memory.
    ASSERT_TRUE(RegistryText::Parse(text, tree, nullptr, &reason)) << reason;
    // Goes down one level at a time and carries a null along, so a missing level ends in the
    // ASSERT below and not in a crash.
    const CRegNode* node = tree.FindSubKey(u"Software");
    node = node ? node->FindSubKey(u"MorvaneTest") : nullptr;
    node = node ? node->FindSubKey(u"EveryValueTypeReadsBackAsWritten") : nullptr;
    ASSERT_NE(nullptr, node);
    for (const Case& c : cases)
    {
        const CRegValue* value = const_cast<CRegNode*>(node)->FindValue(c.name);
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(c.type, value->type);
        EXPECT_EQ(c.data, value->data);
    }
}

TEST_F(Registry, SizeQueriesAndShortBuffersAnswerLikeWindows)
{
    const std::u16string text = u"Vintaphase";
    ASSERT_EQ(ERROR_SUCCESS, SetString(m_key, u"Description", text));
    // For the ten characters of the text this is (10 + 1) * 2 = 22 bytes.
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * 2);

    DWORD type = 0, size = 0;
    // With no data buffer the call only reports type and size, and that counts as success.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(m_key, u"Description", nullptr, &type, nullptr, &size));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

    BYTE small[4];
    size = sizeof small;
    // Four bytes cannot hold 22. The call fails but still stores the size needed, so the caller
    // can allocate and ask again.
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueEx(m_key, u"Description", nullptr, nullptr, small, &size));
    EXPECT_EQ(needed, size);

    // The failed call has replaced the size with 22, which would overstate the four-byte buffer.
    size = sizeof small;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueEx(m_key, u"Missing", nullptr, nullptr, small, &size));
    // A data buffer without a size gives the call no limit to write within, so it is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueEx(m_key, u"Description", nullptr, nullptr, small, nullptr));

    HKEY key;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(m_key, u"NoSuchKey", 0, KEY_READ, &key));
    // The variable was not initialised, so this shows that a failed open sets the handle to null.
    EXPECT_EQ(nullptr, key);
    // A number that was never handed out as a handle has to be recognised and refused.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueEx(reinterpret_cast<HKEY>(0x1234), u"x", nullptr, nullptr, nullptr, &size));

    // Name buffers: ERROR_MORE_DATA when the name and its NUL do not fit.
    WCHAR name[4];
    // "Description" needs 11 characters and a NUL, so four are too few.
    DWORD cch = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = 64;
    WCHAR big[64];
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(m_key, 1, big, &cch, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Registry, EnumerationListsKeysByNameAndValuesInOrder)
{
    // The order b, C, a tells the two listings apart. Keys come back sorted without regard to
    // case, as abC, where sorting by character code would give Cab. Values come back in the order
    // they were set, as bCa.
    for (const char16_t* name : {u"b", u"C", u"a"})
    {
        HKEY sub;
        WCHAR cls[] = u"TheClass";
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(m_key, name, 0, cls, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
        RegCloseKey(sub);
        ASSERT_EQ(ERROR_SUCCESS, SetString(m_key, name, u"12345"));
    }
    std::u16string keys, values;
    WCHAR name[32], cls[32];
    for (DWORD i = 0;; ++i)
    {
        // Both sizes are set anew in each round, because the call replaces them with the lengths
        // it found.
        DWORD cch = 32, cchClass = 32;
        LSTATUS status = RegEnumKeyEx(m_key, i, name, &cch, nullptr, cls, &cchClass, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(ERROR_SUCCESS, status);
        EXPECT_EQ(u"TheClass", std::u16string(cls, cchClass));
        keys += name;
    }
    for (DWORD i = 0;; ++i)
    {
        DWORD cch = 32;
        if (RegEnumValue(m_key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values += name;
    }
    EXPECT_EQ(u"abC", keys);
    EXPECT_EQ(u"bCa", values);

    DWORD subKeys = 0, maxSubKey = 0, valueCount = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &valueCount,
                                             &maxValueName, &maxValue, nullptr, nullptr));
    EXPECT_EQ(3u, subKeys);
    EXPECT_EQ(1u, maxSubKey);
    EXPECT_EQ(3u, valueCount);
    // Name lengths count characters without the NUL, so each is 1. The data size below is in bytes
    // with the NUL: "12345" takes (5 + 1) * 2 = 12.
    EXPECT_EQ(1u, maxValueName);
    EXPECT_EQ(12u, maxValue);
}

TEST_F(Registry, DeletingKeysAndTrees)
{
    HKEY leaf;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(m_key, u"Tree\\Branch\\Leaf", &leaf));
    ASSERT_EQ(ERROR_SUCCESS, SetString(leaf, u"v", u"x"));

    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(m_key, u"Tree"));  // has sub keys
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(m_key, u"Nothing"));
    // Found in spite of the different case. Only Leaf goes; Tree and Branch stay.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(m_key, u"tree\\branch\\leaf"));
    EXPECT_EQ(ERROR_KEY_DELETED, SetString(leaf, u"v", u"y"));  // the open handle outlived its key
    // A handle whose key was deleted refuses writes but can still be closed, and has to be, to
    // give it back.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(leaf));

    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(m_key, u"Tree\\Branch\\Leaf", &leaf));
    RegCloseKey(leaf);
    // Unlike RegDeleteKey, which refused this key above, SHDeleteKey takes the keys below it
    // along.
    EXPECT_EQ(ERROR_SUCCESS, SHDeleteKey(m_key, u"Tree"));
    HKEY gone;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(m_key, u"Tree", 0, KEY_READ, &gone));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, SHDeleteKey(m_key, u"Tree"));

    ASSERT_EQ(ERROR_SUCCESS, SetString(m_key, u"v", u"x"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(m_key, u"V"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(m_key, u"v"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(leaf));  // closed twice
}

TEST_F(Registry, ReadOnlyKeysRefuseWrites)
{
    HKEY readOnly;
    // A second handle to the key that m_key has open for writing. The access asked for belongs to
    // the handle, so this one refuses what the other allows.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, m_name.c_str(), 0, KEY_READ, &readOnly));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetString(readOnly, u"v", u"x"));
    RegCloseKey(readOnly);
}

TEST_F(Registry, DefaultValuesThroughRegSetValue)
{
    const std::u16string path = u"{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    // The keys in the path do not exist yet and are made on the way. The size is passed as 0, and
    // the text is still stored whole.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(m_key, path.c_str(), REG_SZ, u"/lib/x.so", 0));
    WCHAR buffer[64];
    LONG size = sizeof buffer;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(m_key, path.c_str(), buffer, &size));
    EXPECT_EQ(u"/lib/x.so", std::u16string(buffer));
    // Nine characters and a NUL, (9 + 1) * 2 = 20 bytes.
    EXPECT_EQ(20, size);
    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(m_key, path.c_str(), &sub));
    // A null name and an empty one both mean the key's default value, which is the one that
    // RegSetValue sets.
    EXPECT_EQ(u"/lib/x.so", GetString(sub, nullptr));
    EXPECT_EQ(u"/lib/x.so", GetString(sub, u""));
    RegCloseKey(sub);
}

TEST_F(Registry, AnsiCallsConvertTheSystemCodePage)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(m_key, "QuillanePlugins\\{A6190AD9}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    const char text[] = "Caf\xE9 \x80";  // e acute, euro sign in Windows-1252
    // sizeof includes the NUL, so seven bytes go in. Reading them with the wide call below shows
    // that they were stored as UTF-16 and not as raw bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
    EXPECT_EQ(u"Caf\u00E9 \u20AC", GetString(key, u"Description"));

    char back[32];
    DWORD size = sizeof back;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "description", nullptr, nullptr, reinterpret_cast<LPBYTE>(back), &size));
    // Converted back, each character is one byte again, so the size is 7 and not the 14 bytes of
    // the wide text.
    EXPECT_EQ(sizeof text, size);
    EXPECT_STREQ(text, back);
    RegCloseKey(key);

    char name[8];
    // The name has 15 characters, too many for a buffer of 8.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyA(m_key, 0, name, sizeof name));
    EXPECT_EQ(ERROR_SUCCESS, SHDeleteKeyA(m_key, "QUILLANEPLUGINS"));
}
