// Mappings of files (the views read and write the file; writable views reserve its blocks
// first, so a full disk fails the mapping rather than a store), and file times as this machine
// keeps them.

#include "FileApi.h"
#include "FileMapping.h"
#include "PathApi.h"

#include "FullDisk.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    class FileBackedMappingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            m_host = TestEnvironment::ScratchDir() + "/mapping-" + info->name();
            std::filesystem::remove_all(m_host);
            std::filesystem::create_directories(m_host);
        }

        std::u16string Path(const std::string& name) const
        {
            return WindowsPathFromHost((m_host + "/" + name).c_str());
        }

        std::string Contents(const std::string& name) const
        {
            std::ifstream in(m_host + "/" + name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        std::string m_host;
    };

    constexpr DWORD kGranularity = 65536;

    HANDLE OpenRw(const std::u16string& path, DWORD disposition)
    {
        return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    }
}

// A writable mapping larger than the file grows it; what the views store is in the file once
// they are unmapped, and a view at an offset lands at that offset.
TEST_F(FileBackedMappingTest, WritableViewsStoreIntoTheFileAndGrowIt)
{
    const std::u16string path = Path("grow.bin");
    HANDLE file = OpenRw(path, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "head", 4, &written, nullptr));
    const DWORD size = 2 * kGranularity + 100;
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
    ASSERT_NE(nullptr, mapping);
    CloseHandle(file);  // the mapping keeps the file
    auto* first = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, std::memcmp(first, "head", 4));
    std::memcpy(first + 4, "tail", 4);
    auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 2 * kGranularity, 100));
    ASSERT_NE(nullptr, second);
    second[99] = 'z';
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 2 * kGranularity, 101));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
    CloseHandle(mapping);

    const std::string bytes = Contents("grow.bin");
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ("headtail", bytes.substr(0, 8));
    EXPECT_EQ('z', bytes[size - 1]);
    EXPECT_EQ(std::string(100, '\0'), bytes.substr(8, 100));
}

// Reading views see the file; the rules on access, sizes and names.
TEST_F(FileBackedMappingTest, ReadOnlyMappingsAndTheirRefusals)
{
    {
        std::ofstream(m_host + "/data.bin", std::ios::binary) << "0123456789";
        std::ofstream(m_host + "/empty.bin", std::ios::binary);
    }
    HANDLE reader = CreateFile(Path("data.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    HANDLE mapping = CreateFileMapping(reader, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(nullptr, mapping);
    auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, std::memcmp(view, "0123456789", 10));
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(mapping);

    const struct
    {
        const char* what;
        DWORD protect;
        DWORD size;
        const char16_t* name;
        DWORD error;
    } refusals[] = {
        {"writing through a reading handle", PAGE_READWRITE, 0, nullptr, ERROR_ACCESS_DENIED},
        {"reading past the end", PAGE_READONLY, 11, nullptr, ERROR_FILE_INVALID},
        {"a name", PAGE_READONLY, 0, u"Morvane mapped file", ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : refusals)
    {
        EXPECT_EQ(nullptr, CreateFileMapping(reader, nullptr, c.protect, 0, c.size, c.name)) << c.what;
        EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
    CloseHandle(reader);

    HANDLE empty = OpenRw(Path("empty.bin"), OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, empty);
    EXPECT_EQ(nullptr, CreateFileMapping(empty, nullptr, PAGE_READWRITE, 0, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_INVALID), GetLastError());
    CloseHandle(empty);
}

// On a full disk a writable view is refused (ERROR_DISK_FULL) instead of a later store
// faulting; where no small disk can be mounted, a file-size limit refuses the growth itself.
TEST_F(FileBackedMappingTest, AFullDiskFailsTheWritableViewNotAStore)
{
    const int code = FullDisk::RunOnSmallDisk(64 * 1024, [](const std::string& folder) -> int {
        const std::u16string path = WindowsPathFromHost((folder + "/big.bin").c_str());
        HANDLE file = OpenRw(path, CREATE_ALWAYS);
        if (file == INVALID_HANDLE_VALUE)
            return __LINE__;
        HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 4 * kGranularity, nullptr);
        if (!mapping)
            return __LINE__;
        if (MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0) != nullptr || GetLastError() != ERROR_DISK_FULL)
            return __LINE__;
        // A view that fits is granted, and stores into it are safe.
        auto* small = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8192));
        if (!small)
            return __LINE__;
        std::memset(small, 'x', 8192);
        UnmapViewOfFile(small);
        CloseHandle(mapping);
        CloseHandle(file);
        return 0;
    });
    if (code != FullDisk::kMountRefused)
    {
        EXPECT_EQ(0, code) << "failed at line " << code;
        return;
    }
    const std::u16string path = Path("limited.bin");
    HANDLE file = OpenRw(path, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FullDisk::WithFileSizeLimit(64 * 1024, [&] {
        EXPECT_EQ(nullptr, CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 4 * kGranularity, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
    });
    CloseHandle(file);
    GTEST_SKIP() << "no file system can be mounted here: the view on a full disk is not tried";
}

// The last write time comes from the file system's nanoseconds, in 100 ns units, through a
// handle and through a search alike.
TEST_F(FileBackedMappingTest, FileTimesKeepTheirHundredNanoseconds)
{
    const std::string host = m_host + "/timed.bin";
    std::ofstream(host) << "x";
    struct timespec times[2];
    times[0].tv_sec = 1100000000;
    times[0].tv_nsec = 0;
    times[1].tv_sec = 1100000000;
    times[1].tv_nsec = 123456789;
    ASSERT_EQ(0, utimensat(AT_FDCWD, host.c_str(), times, 0));
    const ULONGLONG expected = 1100000000ULL * 10000000ULL + 1234567ULL + 116444736000000000ULL;
    auto ticks = [](const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };

    HANDLE file = CreateFile(Path("timed.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME written;
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
    EXPECT_EQ(expected, ticks(written));
    CloseHandle(file);

    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(Path("timed.bin").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_EQ(expected, ticks(data.ftLastWriteTime));
    FindClose(find);
}
