/*
 * Checks how version records are read from shared libraries and looked up by path. ReadRecord asks
 * for the size and then copies the record; QueryText and the direct VerQueryValue calls search
 * that copy, so it must outlive the pointers they hand out. The tests cover a complete record,
 * files without one, and records or modules that are cut or damaged.
 */
#include "ModuleApi.h"
#include "TestEnvironment.h"
#include "VersionApi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Widens char by char, which is right for ASCII text only.
    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    std::string LibraryPath()
    {
        return GetProgramFolder() + "/libJovResMv2.so";
    }

    std::vector<BYTE> ReadRecord(const std::u16string& file)
    {
        // Starts at 1 so that the zero expected below must have been written by the call.
        DWORD handle = 1;
        DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
        EXPECT_EQ(0u, handle);
        std::vector<BYTE> record(size);
        if (size)
        {
            EXPECT_TRUE(GetFileVersionInfo(file.c_str(), 0, size, record.data()));
        }
        // A file without a record gives an empty vector, which callers must check before querying
        // it.
        return record;
    }

    std::u16string QueryText(const std::vector<BYTE>& record, const std::u16string& key)
    {
        LPVOID pValue = nullptr;
        UINT length = 0;
        // The middle part names language 0409 and code page 04b0, the pair the Translation entry
        // holds.
        std::u16string path = u"\\StringFileInfo\\040904b0\\" + key;
        if (!VerQueryValue(record.data(), path.c_str(), &pValue, &length))
            return u"<missing>";
        EXPECT_GT(length, 0u);
        const WCHAR* pText = static_cast<const WCHAR*>(pValue);
        // The length counts characters including the terminator: "Morvane" reports 8, and 7 are
        // copied out.
        EXPECT_EQ(0, pText[length - 1]);
        return std::u16string(pText, length - 1);
    }
}

TEST(Version, TheResourceLibraryCarriesTheProductsVersion)
{
    std::vector<BYTE> record = ReadRecord(Wide(LibraryPath()));
    ASSERT_FALSE(record.empty());

    // The lower-case productname shows that keys match without regard to case, and NoSuchKey that
    // an absent one is reported.
    const std::pair<std::u16string, std::u16string> texts[] = {
        {u"ProductName", u"Morvane"},
        {u"productname", u"Morvane"},
        {u"FileVersion", u"2.0.0.217"},
        {u"ProductVersion", u"2.0"},
        {u"CompanyName", u"Quillane Music Software"},
        {u"InternalName", u"JovResMv2"},
        {u"NoSuchKey", u"<missing>"},
    };
    for (const auto& text : texts)
        EXPECT_EQ(text.second, QueryText(record, text.first));

    LPVOID pValue = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(record.data(), u"\\", &pValue, &length));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    const auto* pInfo = static_cast<const VS_FIXEDFILEINFO*>(pValue);
    EXPECT_EQ(VS_FFI_SIGNATURE, pInfo->dwSignature);
    // Each DWORD packs two parts, the higher in the upper 16 bits: 2.0 gives 0x00020000, and 0.217
    // gives plain 217.
    EXPECT_EQ(0x00020000u, pInfo->dwFileVersionMS);
    EXPECT_EQ(217u, pInfo->dwFileVersionLS);
    EXPECT_EQ(0x00020000u, pInfo->dwProductVersionMS);
    EXPECT_EQ(VFT_DLL, pInfo->dwFileType);

    ASSERT_TRUE(VerQueryValue(record.data(), u"\\VarFileInfo\\Translation", &pValue, &length));
    ASSERT_EQ(4u, length);
    // Language in the low word, code page in the high one, so 0409 and 04B0 read as 0x04B00409 on
    // a little-endian machine.
    EXPECT_EQ(0x04B00409u, *static_cast<const DWORD*>(pValue));

    // By module name, as LoadLibrary finds it.
    EXPECT_EQ(record, ReadRecord(u"JovResMv2.dll"));
}

TEST(Version, FilesWithoutARecordGiveErrors)
{
    std::string folder = TestEnvironment::ScratchDir();
    std::ofstream(folder + "/plain.txt") << "no module here";
    char link[1024];
    // readlink writes no terminator, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", link, sizeof(link));
    ASSERT_GT(length, 0);

    struct
    {
        std::string file;
        DWORD error;
    } cases[] = {
        {folder + "/missing.so", ERROR_FILE_NOT_FOUND},
        {folder + "/plain.txt", ERROR_RESOURCE_DATA_NOT_FOUND},
        {std::string(link, static_cast<size_t>(length)), ERROR_RESOURCE_TYPE_NOT_FOUND},  // this test program
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so that the previous case's error cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(0u, GetFileVersionInfoSize(Wide(c.file).c_str(), nullptr)) << c.file;
        EXPECT_EQ(c.error, GetLastError()) << c.file;
    }
}

TEST(Version, DamagedOrCutRecordsAreRefusedSafely)
{
    std::vector<BYTE> record = ReadRecord(Wide(LibraryPath()));
    ASSERT_GT(record.size(), 200u);
    LPVOID pValue = nullptr;
    UINT length = 0;

    // A copy cut short keeps what fits and finds nothing past its end.
    std::vector<BYTE> cut(120);
    // The root block takes 92 bytes: a 40-byte header with its padded key, then 52 bytes of fixed
    // info. 120 bytes therefore keep the fixed info but not the strings.
    ASSERT_TRUE(GetFileVersionInfo(Wide(LibraryPath()).c_str(), 0, static_cast<DWORD>(cut.size()), cut.data()));
    EXPECT_TRUE(VerQueryValue(cut.data(), u"\\", &pValue, &length));
    EXPECT_FALSE(VerQueryValue(cut.data(), u"\\StringFileInfo\\040904b0\\ProductName", &pValue, &length));
    EXPECT_EQ(nullptr, pValue);
    BYTE tiny[4];
    EXPECT_FALSE(GetFileVersionInfo(Wide(LibraryPath()).c_str(), 0, sizeof(tiny), tiny));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    // Child lengths that point past the record.
    std::vector<BYTE> damaged = record;
    // Children start at offset 92 on 4-byte boundaries with a 16-bit length first. Overwriting two
    // bytes in every four turns each such length into 65535, far past the end.
    for (size_t offset = 92; offset + 1 < damaged.size(); offset += 4)
    {
        damaged[offset] = 0xFF;
        damaged[offset + 1] = 0xFF;
    }
    EXPECT_FALSE(VerQueryValue(damaged.data(), u"\\StringFileInfo\\040904b0\\ProductName", &pValue, &length));

    // A module file cut in half.
    std::ifstream in(LibraryPath(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string half = TestEnvironment::ScratchDir() + "/libHalf.so";
    // The temporary stream closes at the end of the statement, so the half file is on disk before
    // it is queried.
    std::ofstream(half, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    SetLastError(0);
    EXPECT_EQ(0u, GetFileVersionInfoSize(Wide(half).c_str(), nullptr));
    EXPECT_NE(0u, GetLastError());
}
