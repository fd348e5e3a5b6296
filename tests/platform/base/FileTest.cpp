/*
 * Checks that Windows-style calls for files, searches, paths, times, drives and devices give the
 * results and error codes of Windows while running on a POSIX host. The fixture offers two views
 * of one scratch folder: the host side goes through the C++ standard library, the Windows side
 * through the calls being tested, so that one side can check the other. The last error is read
 * straight after the call it belongs to, because a later call may overwrite it. Some tests change
 * state shared by the whole process, namely the current directory, the MORVANE_DRIVES variable and
 * the table of device kinds, and set it back at their end.
 */
#include "FileApi.h"
#include "PathApi.h"
#include "Synch.h"
#include "TextApi.h"

#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // A fresh folder for each test, named in the program's Windows form.
    class FileTest : public ::testing::Test
    {
    protected:
        // The running test's name picks the folder, so two tests of this fixture never share
        // files. Leftovers of an earlier run are removed before the folder is made again;
        // otherwise the CREATE_NEW opens would fail with ERROR_FILE_EXISTS on a second run.
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            m_host = TestEnvironment::ScratchDir() + "/files-" + info->name();
            std::filesystem::remove_all(m_host);
            std::filesystem::create_directories(m_host);
            m_folder = WindowsPathFromHost(m_host.c_str());
        }

        // The name may itself hold backslashes, as in u"AUDIO\\KICK.WAV", and is appended as it
        // stands.
        std::u16string Path(const char16_t* name) const
        {
            return m_folder + u"\\" + name;
        }

        // Writes through the host's own stream, past the calls under test, and replaces earlier
        // contents. The stream is a temporary, so it is flushed and closed by the end of the
        // statement and holds no handle when the test goes on. A subfolder in the name must exist
        // already.
        void Make(const char* name, const std::string& contents) const
        {
            std::ofstream(m_host + "/" + name, std::ios::binary) << contents;
        }

        // Reads the raw bytes from the host side. A missing file gives an empty string, just as an
        // empty file does, so tests that care about existence ask the file system separately.
        std::string Contents(const char* name) const
        {
            std::ifstream in(m_host + "/" + name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        // Fills in the two arguments the tests have no use for, security attributes and template
        // file, as null. The caller owns the handle and closes it.
        HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) const
        {
            return CreateFile(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
        }

        // The same folder twice: m_host in the host's form with forward slashes, m_folder in the
        // Windows form that the tested calls take.
        std::string m_host;
        std::u16string m_folder;
    };

    // Returns a set, so the order in which names are found plays no part in a comparison. The
    // error is written only when the search cannot start, and a caller has to give it a value
    // first if it reads it after a success.
    std::set<std::u16string> FindAll(const std::u16string& pattern, DWORD* error = nullptr)
    {
        std::set<std::u16string> names;
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
        {
            if (error)
                *error = GetLastError();
            return names;
        }
        // FindFirstFile has already filled in the first match, so the name is stored before the
        // next one is asked for.
        do
            names.insert(data.cFileName);
        while (FindNextFile(find, &data));
        // Tells a search that ran out of names from one that broke off. It must come before
        // FindClose, which may change the last error.
        EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
        EXPECT_TRUE(FindClose(find));
        return names;
    }
}

TEST_F(FileTest, OverlappedWritesAndReadsAtOffsetsCompleteAndSetTheEvent)
{
    // Unbuffered access works in whole sectors on Windows, which is why the offsets and lengths in
    // this test are multiples of 4096.
    HANDLE file = Open(Path(u"levels.tmp"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                       FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Manual reset, initially unsignalled: once a transfer has signalled it, it stays signalled
    // until ResetEvent.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);

    std::vector<char> page(4096);
    // The pattern repeats only every 256 bytes, since 7 is odd, so data that comes back shifted by
    // a few bytes does not compare equal. Index 37 gives 259, stored as 3.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>(i * 7);
    OVERLAPPED ov{};
    ov.Offset = 8192;
    ov.hEvent = event;
    DWORD done = 0;
    // An overlapped write may finish at once or stay pending, and both are accepted. The count
    // pointer is null because the count is fetched from GetOverlappedResult once the event has
    // fired.
    BOOL ok = WriteFile(file, page.data(), 4096, nullptr, &ov);
    ASSERT_TRUE(ok || GetLastError() == ERROR_IO_PENDING);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, Waits::kDefaultMs));
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &done, TRUE));
    EXPECT_EQ(4096u, done);

    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    // The write began at 8192 and was 4096 long, so the file ends at 12288 although nothing was
    // written below 8192.
    EXPECT_EQ(12288, size.QuadPart);

    // Back from the offset, and zeros in the gap before it.
    std::vector<char> back(8192, 'x');
    // The write left the event signalled. Clearing it makes the next wait depend on the read.
    ResetEvent(event);
    ov = OVERLAPPED{};
    // Reading 8192 bytes from 4096 covers the unwritten range 4096 to 8191 in the first half of
    // the buffer and the page in the second. The buffer was filled with 'x', so the zeros must
    // come from the read.
    ov.Offset = 4096;
    ov.hEvent = event;
    ok = ReadFile(file, back.data(), 8192, nullptr, &ov);
    ASSERT_TRUE(ok || GetLastError() == ERROR_IO_PENDING);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, Waits::kDefaultMs));
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &done, TRUE));
    EXPECT_EQ(8192u, done);
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 4096, [](char c) { return c == 0; }));
    EXPECT_TRUE(std::equal(page.begin(), page.end(), back.begin() + 4096));

    // A read at the end says so, both from the call and from the record.
    ov = OVERLAPPED{};
    // This is exactly the file size, so not one byte is left to read. On an overlapped handle that
    // is a failure with ERROR_HANDLE_EOF, while the plain handle in the next test succeeds with a
    // count of zero.
    ov.Offset = 12288;
    EXPECT_FALSE(ReadFile(file, back.data(), 4096, &done, &ov));
    EXPECT_EQ(ERROR_HANDLE_EOF, GetLastError());
    EXPECT_FALSE(GetOverlappedResult(file, &ov, &done, TRUE));
    EXPECT_EQ(ERROR_HANDLE_EOF, GetLastError());
    EXPECT_TRUE(FlushFileBuffers(file));

    CloseHandle(event);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileTest, PlainHandlesMoveTheirPointerAndReadZeroAtTheEnd)
{
    HANDLE file = Open(Path(u"plain.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "abcdef", 6, &done, nullptr));
    EXPECT_EQ(6u, done);
    // On a handle opened without FILE_FLAG_OVERLAPPED the record only says where to start. Reading
    // 2 bytes from offset 1 gives "bc" and leaves the pointer at 3, so the next read gets the 3
    // bytes "def" although 8 were asked for.
    OVERLAPPED ov{};
    ov.Offset = 1;
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(file, buffer, 2, &done, &ov));
    EXPECT_EQ(std::string("bc"), std::string(buffer, 2));
    EXPECT_EQ(3u, SetFilePointer(file, 0, nullptr, FILE_CURRENT));  // the pointer follows
    ASSERT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(3u, done);
    // The pointer now stands at 6, the end. The call still succeeds, and only the zero count shows
    // that nothing is left.
    ASSERT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(0u, done);
    // The value returned on failure can also be the low half of a valid position, so the error
    // code is checked along with it.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -10, nullptr, FILE_BEGIN));
    EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
    CloseHandle(file);

    // The first handle shared nothing and had to be closed before this open could succeed.
    HANDLE readOnly = Open(Path(u"plain.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, readOnly);
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(CloseHandle(readOnly));
}

// Runs each disposition against a file that exists or one that does not, and checks the handle,
// the last error and what is left on disk.
TEST_F(FileTest, CreationDispositions)
{
    Make("old.txt", "old contents");
    const struct
    {
        const char16_t* name;
        DWORD disposition;
        bool opens;
        // Checked on success as well: OPEN_ALWAYS and CREATE_ALWAYS succeed with
        // ERROR_ALREADY_EXISTS when the file was there before. The ERROR_SUCCESS of the second row
        // follows a row that failed, so an error left over from that one would show.
        DWORD error;
        const char* after;  // the contents afterwards (nullptr: no file)
    } cases[] = {
        {u"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old contents"},
        {u"old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old contents"},
        {u"old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old contents"},
        {u"old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {u"new1.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {u"new2.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {u"new3.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {u"new4.txt", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {u"missing\\x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases)
    {
        // Put back before each row that uses it, so that no row depends on what an earlier one did
        // to the contents.
        if (std::u16string(c.name) == u"old.txt")
            Make("old.txt", "old contents");
        HANDLE file = Open(Path(c.name), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        // Saved at once, because the text conversion and CloseHandle below could change it.
        DWORD error = GetLastError();
        EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE) << ToUtf8(c.name) << " " << c.disposition;
        EXPECT_EQ(c.error, error) << ToUtf8(c.name) << " " << c.disposition;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        std::string host = ToUtf8(c.name);
        if (c.after)
        {
            EXPECT_EQ(std::string(c.after), Contents(host.c_str())) << host << " " << c.disposition;
        }
        else
        {
            EXPECT_FALSE(std::filesystem::exists(m_host + "/" + host)) << host;
        }
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened as a file, even for reading.
    // The test of volume and index passes that flag and gets a handle.
    HANDLE folder = Open(m_folder, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(INVALID_HANDLE_VALUE, folder);
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(FileTest, ShareModesAreEnforcedWithinTheProcess)
{
    Make("take.wav", "recorded audio");
    std::u16string path = Path(u"take.wav");
    // Stays open through the whole table. It reads and lets others read, but not write or delete.
    HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);

    // The check runs both ways: the new access must be allowed by the share mode of the open
    // handle, and the new share mode must allow the access that handle already has. A row that
    // fails either one is refused with ERROR_SHARING_VIOLATION.
    const struct
    {
        DWORD access;
        DWORD share;
        DWORD disposition;
        bool opens;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, true},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true},
        {GENERIC_READ, 0, OPEN_EXISTING, false},             // would deny the first handle's reads
        {GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, false},  // the first handle denies writers
        {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, false},
        {0, 0, OPEN_EXISTING, true},                         // attributes only
    };
    for (const auto& c : cases)
    {
        HANDLE other = Open(path, c.access, c.share, c.disposition);
        EXPECT_EQ(c.opens, other != INVALID_HANDLE_VALUE) << c.access << " " << c.share << " " << c.disposition;
        if (other != INVALID_HANDLE_VALUE)
        {
            CloseHandle(other);
        }
        else
        {
            EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
        }
    }
    // The refused CREATE_ALWAYS truncated nothing; a delete waits for the handle.
    EXPECT_EQ("recorded audio", Contents("take.wav"));
    // The reader did not give FILE_SHARE_DELETE, and a rename needs that as much as a delete does,
    // so both are refused while it is open.
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_FALSE(MoveFile(path.c_str(), Path(u"moved.wav").c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(reader);

    // A refused open never deletes on close; an accepted one does.
    HANDLE holder = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    // The holder does not share deletion, so this request for DELETE access is refused. Its
    // delete-on-close flag must then leave no trace: the file is still there after the holder
    // closes.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              Open(path, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE));
    CloseHandle(holder);
    EXPECT_TRUE(PathFileExists(path.c_str()));
    Make("scratch.tmp", "temporary");
    HANDLE temporary = Open(Path(u"scratch.tmp"), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(INVALID_HANDLE_VALUE, temporary);
    CloseHandle(temporary);
    EXPECT_FALSE(PathFileExists(Path(u"scratch.tmp").c_str()));

    // With FILE_SHARE_DELETE given, the delete is accepted while the handle is open. Once the
    // handle is closed the name is gone, so a second delete reports that nothing was found.
    HANDLE shared = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, shared);
    EXPECT_TRUE(DeleteFile(path.c_str()));
    CloseHandle(shared);
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(FileTest, SixtyFourBitPositionsOnASparseFile)
{
    HANDLE file = Open(Path(u"big.raw"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // 5 GiB is 5368709120, or 0x140000000: the low 32 bits are 0x40000000 and the high part is 1,
    // which are the two halves GetFileSize must return.
    const LONGLONG fiveGiB = 5LL << 30;
    LARGE_INTEGER to;
    to.QuadPart = fiveGiB;
    LARGE_INTEGER at;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
    EXPECT_EQ(fiveGiB, at.QuadPart);
    // Sets the size at the current pointer without writing data, so on a file system with sparse
    // files the 5 GiB take up hardly any disk space.
    ASSERT_TRUE(SetEndOfFile(file));

    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(fiveGiB, size.QuadPart);
    DWORD high = 0;
    EXPECT_EQ(static_cast<DWORD>(fiveGiB & 0xFFFFFFFF), GetFileSize(file, &high));
    EXPECT_EQ(1u, high);

    // A write and a read above 4 GiB through the record's high offset.
    OVERLAPPED ov{};
    // Together the halves give 4 GiB plus 4096, which lies inside the 5 GiB file. If the high half
    // were dropped, the write and the read would both land at 4096 and still agree, so the pointer
    // checks below test the high part on their own.
    ov.Offset = 0x00001000;
    ov.OffsetHigh = 1;
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "deep", 4, &done, &ov));
    char back[4] = {};
    // The write used these fields for its status and count. They are cleared before the record is
    // used again; the offsets stay, so the read starts where the write did.
    ov.Internal = ov.InternalHigh = 0;
    ASSERT_TRUE(ReadFile(file, back, 4, &done, &ov));
    EXPECT_EQ(std::string("deep"), std::string(back, 4));

    // The 32-bit form: the high part in and out, and a refusal without one.
    LONG moveHigh = 1;
    // The distance is 1 in the high half and 0x10 in the low one. The low half of the new position
    // is returned and the high half comes back through moveHigh.
    EXPECT_EQ(0x10u, SetFilePointer(file, 0x10, &moveHigh, FILE_BEGIN));
    EXPECT_EQ(1, moveHigh);
    // The end lies at 5 GiB, which does not fit in 32 bits, and there is no pointer through which
    // to return the high half.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, 0, nullptr, FILE_END));
    to.QuadPart = 0;
    // Moving by zero from the current position is the way to ask where the pointer is.
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
    EXPECT_EQ((1LL << 32) + 0x10, at.QuadPart);  // the refused move left the pointer alone

    // Back down below 4 GiB.
    to.QuadPart = 100;
    ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
    // The file is cut at the pointer, so the size drops from 5 GiB to 100 bytes and the "deep"
    // written above 4 GiB goes with the rest.
    ASSERT_TRUE(SetEndOfFile(file));
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(100, size.QuadPart);
    CloseHandle(file);
}

TEST_F(FileTest, AFullDiskIsReported)
{
    // On Linux this device refuses each write with "no space left", which gives a full disk
    // without filling one. Hosts that lack it skip the test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // Drive C is the host's root folder, so this path reaches /dev/full.
    HANDLE full = CreateFile(u"C:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, full);
    // Starts at a value other than zero to prove that the failed write sets the count itself.
    DWORD done = 99;
    EXPECT_FALSE(WriteFile(full, "data", 4, &done, nullptr));
    EXPECT_EQ(ERROR_DISK_FULL, GetLastError());
    EXPECT_EQ(0u, done);
    CloseHandle(full);
}

TEST_F(FileTest, FindMatchesWildcardsWithoutRegardToCase)
{
    // The names differ in case, in length and in having an extension or a leading dot, so that
    // each pattern below has something to leave out or to catch.
    for (const char* name : {"Song.MVP", "song2.mvp", "Take1.wav", "Take12.wav", "readme", ".hidden"})
        Make(name, "x");
    std::filesystem::create_directories(m_host + "/Audio");

    // A question mark stands for one character here, so "TAKE?.WAV" finds Take1.wav and not
    // Take12.wav. "*.*" means everything, including names without a dot, and "readme.*" finds a
    // name with no extension at all.
    const struct
    {
        const char16_t* pattern;
        std::set<std::u16string> names;
    } cases[] = {
        {u"*.mvp", {u"Song.MVP", u"song2.mvp"}},
        {u"TAKE?.WAV", {u"Take1.wav"}},
        {u"take*.wav", {u"Take1.wav", u"Take12.wav"}},
        {u"readme.*", {u"readme"}},
        {u"*.*", {u".", u"..", u"Song.MVP", u"song2.mvp", u"Take1.wav", u"Take12.wav", u"readme", u".hidden", u"Audio"}},
        {u"a*", {u"Audio"}},
        {u"SONG.mvp", {u"Song.MVP"}},  // one name: as the disk spells it
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.names, FindAll(Path(c.pattern))) << ToUtf8(c.pattern);

    // Two ways to find nothing are told apart: a folder with no match gives ERROR_FILE_NOT_FOUND,
    // a folder that does not exist gives ERROR_PATH_NOT_FOUND.
    DWORD error = 0;
    EXPECT_TRUE(FindAll(Path(u"*.ptn"), &error).empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    EXPECT_TRUE(FindAll(Path(u"nowhere\\*.*"), &error).empty());
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, error);

    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(Path(u"a*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
    find = FindFirstFile(Path(u".h*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    // The host has no hidden flag; the leading dot of the name is what makes the entry hidden. The
    // size of 1 is the single "x" written above.
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(1u, data.nFileSizeLow);
    FindClose(find);
}

TEST_F(FileTest, NamesMatchExistingEntriesWithoutRegardToCase)
{
    std::filesystem::create_directories(m_host + "/Audio");
    Make("Audio/Kick.wav", "kick");
    // Both the folder and the file are spelled differently from the disk, so each part of the path
    // has to be matched, not just the last.
    HANDLE file = Open(Path(u"AUDIO\\KICK.WAV"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    EXPECT_TRUE(PathFileExists(Path(u"audio\\kick.wav").c_str()));
    EXPECT_TRUE(PathIsDirectory(Path(u"aUdIo").c_str()));

    // A new name in a folder spelled otherwise lands in that folder, spelled as given.
    file = Open(Path(u"AUDIO\\Snare.wav"), GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    // Asked of the host, which tells spellings apart where its file system does. PathFileExists
    // would accept any case and prove nothing about the name on disk.
    EXPECT_TRUE(std::filesystem::exists(m_host + "/Audio/Snare.wav"));
    // CREATE_ALWAYS on another spelling replaces the existing file instead of adding one.
    file = Open(Path(u"audio\\KICK.wav"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // The open succeeded, and the last error still says that the file was there before. It is read
    // before CloseHandle can change it.
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    CloseHandle(file);
    EXPECT_EQ("", Contents("Audio/Kick.wav"));
    EXPECT_FALSE(std::filesystem::exists(m_host + "/Audio/KICK.wav"));
    EXPECT_FALSE(CreateDirectory(Path(u"AUDIO").c_str(), nullptr));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());

    // Names beyond ASCII fold their case too; a name that differs by more than case, or only
    // in length, finds nothing.
    Make("Audio/\xC3\x84rger.wav", "umlaut");
    Make("Audio/Kick.wav2", "longer");
    // The name was made with the bytes C3 84, the UTF-8 form of U+00C4, and is asked for with
    // U+00E4, its small letter. Folding ASCII alone would miss it.
    EXPECT_TRUE(PathFileExists(Path(u"audio\\\u00E4RGER.WAV").c_str()));
    // Has as many bytes as the UTF-8 name on disk, 10, but other letters.
    EXPECT_FALSE(PathFileExists(Path(u"audio\\argaer.wav").c_str()));
    // One letter short of Kick.wav, so a comparison that stopped at the end of the shorter name
    // would wrongly accept it. The next name is as long as Kick.wav2 and differs in the last
    // character.
    EXPECT_FALSE(PathFileExists(Path(u"audio\\KICK.WA").c_str()));
    EXPECT_FALSE(PathFileExists(Path(u"audio\\KICK.WAV3").c_str()));
    EXPECT_EQ("longer", Contents("Audio/Kick.wav2"));
    EXPECT_TRUE(PathFileExists(Path(u"AUDIO\\kick.WAV2").c_str()));
}

TEST_F(FileTest, AttributesAndReadOnlyFiles)
{
    Make("locked.ptn", "pattern");
    std::u16string path = Path(u"locked.ptn");
    // FILE_ATTRIBUTE_NORMAL is reported only when no other attribute applies, hence the comparison
    // with the whole value instead of a test of one bit.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), GetFileAttributes(path.c_str()));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributes(m_folder.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(Path(u"none").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // Here the folder in the path is missing, not just the last name, and the error differs
    // accordingly.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(Path(u"none\\deeper").c_str()));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());

    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), GetFileAttributes(path.c_str()));
    // Read-only blocks both writing and deleting with ERROR_ACCESS_DENIED, not with a sharing
    // error. Opening for reading still works.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader);
    CloseHandle(reader);

    // Setting NORMAL clears the read-only state; without that the delete at the end of this test
    // would be refused.
    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), data.dwFileAttributes);
    // The length of "pattern", 7 bytes.
    EXPECT_EQ(7u, data.nFileSizeLow);
    EXPECT_TRUE(DeleteFile(path.c_str()));
}

TEST_F(FileTest, TemporaryNamesAreUniqueAndMade)
{
    WCHAR first[MAX_PATH];
    WCHAR second[MAX_PATH];
    // With 0 as the number the call picks one itself and creates the file, which keeps the second
    // call from getting the same name. Only the first three letters of the prefix are used, so
    // "levels" becomes "lev".
    UINT a = GetTempFileName(m_folder.c_str(), u"levels", 0, first);
    UINT b = GetTempFileName(m_folder.c_str(), u"levels", 0, second);
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    EXPECT_TRUE(PathFileExists(first));
    EXPECT_TRUE(PathFileExists(second));
    std::u16string name = PathFindFileName(first);
    EXPECT_EQ(u"lev", name.substr(0, 3));
    EXPECT_EQ(u".TMP", std::u16string(PathFindExtension(first)));

    // A given number only forms the name.
    EXPECT_EQ(0x1A2Bu, GetTempFileName(m_folder.c_str(), u"rec", 0x1A2B, first));
    EXPECT_EQ(Path(u"rec1A2B.TMP"), std::u16string(first));
    // Unlike the calls with 0, a call with its own number creates nothing, and the caller cannot
    // take the name as reserved.
    EXPECT_FALSE(PathFileExists(first));
    EXPECT_EQ(0u, GetTempFileName(Path(u"missing").c_str(), u"x", 0, first));

    WCHAR temp[MAX_PATH];
    DWORD length = GetTempPath(MAX_PATH, temp);
    ASSERT_GT(length, 0u);
    // On success the length leaves out the terminating null, so the last character is at length -
    // 1 and must be a backslash.
    EXPECT_EQ(length, wcslen(temp));
    EXPECT_EQ(u'\\', temp[length - 1]);
    EXPECT_TRUE(PathIsDirectory(temp));
    // When the buffer is too small the result counts the terminating null as well, so it is one
    // more than the length returned on success.
    EXPECT_EQ(length + 1, GetTempPath(2, temp));  // too small: the size needed
}

TEST_F(FileTest, MoveReplacesOnlyWhenAskedAndCopyKeepsContents)
{
    Make("a.txt", "first");
    Make("b.txt", "second");
    std::u16string a = Path(u"a.txt");
    std::u16string b = Path(u"b.txt");
    // Without the replace flag an existing target stops the move, and both files keep their
    // contents.
    EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ("first", Contents("a.txt"));
    EXPECT_EQ("second", Contents("b.txt"));

    ASSERT_TRUE(MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(PathFileExists(a.c_str()));
    EXPECT_EQ("first", Contents("b.txt"));

    // A change of case only.
    ASSERT_TRUE(MoveFile(b.c_str(), Path(u"B.TXT").c_str()));
    // The new spelling already matches the file itself when case is ignored, so the move must not
    // be refused as if another file were in the way. The host is asked because it can tell the two
    // spellings apart.
    EXPECT_TRUE(std::filesystem::exists(m_host + "/B.TXT"));
    EXPECT_FALSE(std::filesystem::exists(m_host + "/b.txt"));

    EXPECT_FALSE(MoveFile(Path(u"gone.txt").c_str(), a.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

    // TRUE means fail if the target exists. The name a.txt has been free since the move above, so
    // this copy works and the same call right after it does not. A refused copy reports
    // ERROR_FILE_EXISTS, a refused move ERROR_ALREADY_EXISTS.
    ASSERT_TRUE(CopyFile(Path(u"B.TXT").c_str(), a.c_str(), TRUE));
    EXPECT_EQ("first", Contents("a.txt"));
    EXPECT_FALSE(CopyFile(Path(u"B.TXT").c_str(), a.c_str(), TRUE));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    Make("c.txt", "third");
    // FALSE allows the copy to overwrite, and the new contents replace the old ones completely.
    EXPECT_TRUE(CopyFile(Path(u"c.txt").c_str(), a.c_str(), FALSE));
    EXPECT_EQ("third", Contents("a.txt"));
}

TEST_F(FileTest, FoldersAndFullPaths)
{
    std::u16string sub = Path(u"sub");
    ASSERT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    // Only the last folder of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectory(Path(u"no\\deeper").c_str(), nullptr));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    Make("sub/x", "x");
    // The file x is still inside, and a folder must be empty before it can be removed.
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
    EXPECT_TRUE(DeleteFile(Path(u"sub\\x").c_str()));
    EXPECT_TRUE(RemoveDirectory(sub.c_str()));

    // The current directory belongs to the whole process, so it is remembered here and set back
    // further down for the tests that follow.
    WCHAR saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectory(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectory(m_folder.c_str()));
    WCHAR cwd[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, cwd);
    EXPECT_EQ(m_folder, std::u16string(cwd));

    // Relative names start from the current directory, and a leading backslash from the root of
    // its drive, here C. Dots, doubled separators and forward slashes are resolved in the text
    // alone: none of these paths has to exist. Going up from a root stays there, so
    // u"D:\\a\\..\\.." ends as "D:\".
    const struct
    {
        const char16_t* in;
        std::u16string out;
    } cases[] = {
        {u"song.mvp", m_folder + u"\\song.mvp"},
        {u".\\a\\..\\b\\c.wav", m_folder + u"\\b\\c.wav"},
        {u"C:\\x\\\\y\\.\\z", u"C:\\x\\y\\z"},
        {u"\\top", u"C:\\top"},
        {u"/tmp/a", u"C:\\tmp\\a"},
        {u"D:\\a\\..\\..", u"D:\\"},
    };
    for (const auto& c : cases)
    {
        WCHAR full[MAX_PATH];
        LPWSTR part = nullptr;
        DWORD length = GetFullPathName(c.in, MAX_PATH, full, &part);
        EXPECT_EQ(c.out, std::u16string(full)) << ToUtf8(c.in);
        EXPECT_EQ(c.out.size(), length);
        // Two characters are too few for any of these results, so the size needed comes back with
        // the null included: "C:\top" has length 6 and needs 7.
        EXPECT_EQ(c.out.size() + 1, GetFullPathName(c.in, 2, full, nullptr));
    }
    // Given a null buffer, the call allocates the result and the caller has to free it.
    WCHAR* made = _wfullpath(nullptr, u"x.txt", 0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(m_folder + u"\\x.txt", std::u16string(made));
    free(made);
    WCHAR qualified[MAX_PATH];
    EXPECT_TRUE(PathSearchAndQualify(u"y.txt", qualified, MAX_PATH));
    EXPECT_EQ(m_folder + u"\\y.txt", std::u16string(qualified));
    ASSERT_TRUE(SetCurrentDirectory(saved));

    // The variable named free hides the C function from here to the end of the test, so the block
    // from _wfullpath has to be released before this line.
    ULARGE_INTEGER available, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceEx(m_folder.c_str(), &available, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(free.QuadPart, total.QuadPart);
}

TEST_F(FileTest, FileTimesAndTheirConversions)
{
    // Fields run year, month, day of week, day, hour, minute, second, millisecond. Ticks are 100
    // nanoseconds since the start of 1601, so 1970 lies 11644473600 seconds, or 116444736000000000
    // ticks, in. The 789 milliseconds of the third row are the 7890000 at the end of its count.
    const struct
    {
        SYSTEMTIME time;
        ULONGLONG ticks;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ULL},
        {{2026, 12, 6, 12, 17, 0, 0, 0}, 134415684000000000ULL},
    };
    for (const auto& c : cases)
    {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.time.wYear;
        EXPECT_EQ(c.ticks, (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) << c.time.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        // Compares the whole structure, so the way back must also work out the day of week, and
        // the table has to hold the right one for each date.
        EXPECT_EQ(0, std::memcmp(&back, &c.time, sizeof(back))) << c.time.wYear << " dow " << back.wDayOfWeek;
    }
    // 2001 is not a leap year, so it has no 29 February, although the day alone would be in range.
    SYSTEMTIME bad = {2001, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // The low half comes first. The high half sets the top bit of the 64-bit count, which is
    // beyond what the conversion accepts.
    FILETIME huge = {0, 0x80000000};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));

    HANDLE file = Open(Path(u"dated.txt"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME written;
    ASSERT_TRUE(SystemTimeToFileTime(&cases[2].time, &written));
    // The nulls leave the creation and access times as they are; only the last write time is set
    // and compared.
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    FILETIME created, accessed, lastWrite;
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &lastWrite));
    EXPECT_EQ(0, CompareFileTime(&written, &lastWrite));
    // One tick later. The count is even, so adding 1 to the low half cannot carry into the high
    // half.
    FILETIME later = {written.dwLowDateTime + 1, written.dwHighDateTime};
    EXPECT_EQ(-1, CompareFileTime(&written, &later));
    EXPECT_EQ(1, CompareFileTime(&later, &written));
    CloseHandle(file);

    // Going to local time and back must end at the same instant, which holds whatever time zone
    // the host is set to.
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
    FILETIME utc;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(0, CompareFileTime(&written, &utc));
}

TEST_F(FileTest, DrivesFollowTheDriveFolder)
{
    // A subfolder named with a single letter stands for that drive, here E.
    std::filesystem::create_directories(m_host + "/drives/e");
    setenv("MORVANE_DRIVES", (m_host + "/drives").c_str(), 1);
    Make("drives/e/take.wav", "take");
    EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), GetDriveType(u"C:\\"));
    EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), GetDriveType(u"e:\\"));
    EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveType(u"F:\\"));
    EXPECT_EQ(static_cast<UINT>(DRIVE_REMOTE), GetDriveType(u"\\\\server\\share\\"));
    // Bit 0 is drive A, so C is bit 2 and E is bit 4. C is there without a subfolder of its own
    // because it is the host's root.
    EXPECT_EQ((1u << 2) | (1u << 4), GetLogicalDrives());
    EXPECT_TRUE(PathFileExists(u"E:\\TAKE.WAV"));
    // A host path below the drive folder must come back under its own letter, not as a long path
    // on C. This needs the variable, so it comes before unsetenv.
    EXPECT_EQ(u"E:\\take.wav", WindowsPathFromHost((m_host + "/drives/e/take.wav").c_str()));
    unsetenv("MORVANE_DRIVES");

    // A linked folder is listed as a reparse point, so that a scan of a drive need not follow it.
    std::filesystem::create_directory_symlink(m_host, m_host + "/loop");
    // The link leads back to the folder that holds it, so a scan that followed it would go round
    // in circles. The reparse flag is what lets a scan see this in advance.
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(Path(u"lo*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), data.dwFileAttributes);
    FindClose(find);
}

// A drive letter, or a folder on a drive, is classed by the file system mounted there, so a
// scan of the drives can leave out the kernel's own, network, optical and memory ones.
TEST_F(FileTest, DrivesAreClassedByTheirFileSystem)
{
    const std::string drives = m_host + "/classed";
    std::filesystem::create_directories(drives + "/d/inner");
    // These letters are links, so the class has to come from the file system the link leads to,
    // not from the disk that holds the link.
    std::filesystem::create_directory_symlink("/proc", drives + "/p");
    std::filesystem::create_directory_symlink("/sys", drives + "/s");
    // Not each host has this memory file system, so drive M is tested only where it exists. Its
    // letter is bit 12 in the drive mask expected at the end.
    const bool bShm = std::filesystem::is_directory("/dev/shm");
    if (bShm)
        std::filesystem::create_directory_symlink("/dev/shm", drives + "/m");
    setenv("MORVANE_DRIVES", drives.c_str(), 1);
    // A path that does not exist gives DRIVE_NO_ROOT_DIR, whether the letter is missing or only
    // the folder on it. One that exists on a kernel file system gives DRIVE_UNKNOWN, even below C,
    // whose root is fixed.
    const struct
    {
        const char16_t* path;
        UINT type;
    } cases[] = {
        {u"D:\\", DRIVE_FIXED},         // the test's disk
        {u"d:", DRIVE_FIXED},            // without the backslash
        {u"D:\\inner\\", DRIVE_FIXED},  // a folder on it
        {u"D:\\none\\", DRIVE_NO_ROOT_DIR},
        {u"P:\\", DRIVE_UNKNOWN},       // proc
        {u"S:\\", DRIVE_UNKNOWN},       // sysfs
        {u"Q:\\", DRIVE_NO_ROOT_DIR},   // no folder
        {u"C:\\proc\\", DRIVE_UNKNOWN}, // a kernel file system under the root
        {u"C:\\", DRIVE_FIXED},
    };
    for (const auto& c : cases)
    {
        // Copies each 16-bit unit into one char for the message, which works because these paths
        // are plain ASCII.
        EXPECT_EQ(c.type, GetDriveType(c.path)) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    }
    if (bShm)
    {
        EXPECT_EQ(static_cast<UINT>(DRIVE_RAMDISK), GetDriveType(u"M:\\"));
    }
    // Every letter that holds files, whatever its class: not the kernel's own.
    EXPECT_EQ((1u << 2) | (1u << 3) | (bShm ? 1u << 12 : 0u), GetLogicalDrives());
    unsetenv("MORVANE_DRIVES");
}

// Limited to folders, a search leaves out the files and keeps the folders and the links to them.
TEST_F(FileTest, ASearchLimitedToFoldersLeavesOutTheFiles)
{
    std::filesystem::create_directories(m_host + "/tree/b");
    std::filesystem::create_directories(m_host + "/tree/d");
    Make("tree/a.wav", "a");
    Make("tree/c.wav", "c");
    std::filesystem::create_directory_symlink(m_host + "/tree/b", m_host + "/tree/e");
    // Keeps the names in a vector, not a set as FindAll does, so the order of the results is
    // tested too.
    auto list = [&](FINDEX_SEARCH_OPS op) {
        std::vector<std::u16string> names;
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFileEx(Path(u"tree\\*.*").c_str(), FindExInfoBasic, &data, op, nullptr, 0);
        // An ASSERT would return without a value, which a lambda returning a list cannot do, so
        // the failure is recorded here and the empty list returned below.
        EXPECT_NE(INVALID_HANDLE_VALUE, find);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            names.push_back(data.cFileName);
        } while (FindNextFile(find, &data));
        FindClose(find);
        return names;
    };
    // The folders were made before the files, yet the names are expected in alphabetical order
    // after the two dot entries.
    EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"a.wav", u"b", u"c.wav", u"d", u"e"}), list(FindExSearchNameMatch));
    EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"b", u"d", u"e"}), list(FindExSearchLimitToDirectories));
}

// A handle names its file by volume and index: a folder reached through a link is the same
// folder, another folder is not.
TEST_F(FileTest, AHandleNamesItsFileByVolumeAndIndex)
{
    std::filesystem::create_directories(m_host + "/one/two");
    std::filesystem::create_directory_symlink(m_host + "/one", m_host + "/link");
    // Opens by name, fills in the record and closes again. The backup flag is what allows a folder
    // to be opened. A failed ASSERT leaves only this lambda, so the test goes on with a record
    // that is still zero.
    auto info = [&](const char16_t* name, BY_HANDLE_FILE_INFORMATION* pInfo) {
        HANDLE h = CreateFile(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << GetLastError();
        EXPECT_TRUE(GetFileInformationByHandle(h, pInfo));
        CloseHandle(h);
    };
    BY_HANDLE_FILE_INFORMATION one{}, link{}, two{};
    info(u"one", &one);
    info(u"link", &link);
    info(u"one\\two", &two);
    EXPECT_TRUE(one.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // An index identifies a file only within its volume, so serial number and both index halves
    // must agree for the folder and its link to count as one.
    EXPECT_EQ(one.dwVolumeSerialNumber, link.dwVolumeSerialNumber);
    EXPECT_EQ(one.nFileIndexLow, link.nFileIndexLow);
    EXPECT_EQ(one.nFileIndexHigh, link.nFileIndexHigh);
    EXPECT_EQ(one.dwVolumeSerialNumber, two.dwVolumeSerialNumber);
    // The inner folder is on the same volume, so the index alone has to tell it apart. One
    // differing half is enough.
    EXPECT_FALSE(one.nFileIndexLow == two.nFileIndexLow && one.nFileIndexHigh == two.nFileIndexHigh);
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &one));
}

namespace
{
    // A device kind of the test: remembers what was written, reads it back.
    class CEchoDevice : public CDeviceFile
    {
    public:
        // Copies from the start of the stored bytes, at most n of them, and does not use them up,
        // so a second read returns the same again. The buffer beyond the count is left untouched.
        BOOL Read(LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED) override
        {
            DWORD count = std::min<DWORD>(n, static_cast<DWORD>(m_data.size()));
            std::memcpy(lpBuffer, m_data.data(), count);
            if (lpRead)
                *lpRead = count;
            return TRUE;
        }
        // Replaces what an earlier write stored instead of adding to it. As in Read, the count
        // pointer may be null, and the overlapped record is ignored because the work is done
        // before the call returns.
        BOOL Write(LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED) override
        {
            m_data.assign(static_cast<const char*>(lpBuffer), n);
            if (lpWritten)
                *lpWritten = n;
            return TRUE;
        }

    private:
        std::string m_data;
    };

    // Ignores the name and the open modes, so each open gets an empty device of its own, reachable
    // through the returned handle.
    HANDLE OpenEcho(LPCWSTR, DWORD, DWORD, DWORD, DWORD)
    {
        return (new CEchoDevice)->ToHandle();
    }
}

TEST_F(FileTest, DeviceNamesGoToTheOwnerOfTheirKind)
{
    // Before the kind is registered, its name is an ordinary failure to find a file.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\\\.\\echo\\one", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // The kind is registered as "Echo" and opened as "ECHO", so the lookup must ignore case.
    RegisterDeviceFileKind(u"Echo", OpenEcho);
    HANDLE device = Open(u"\\\\.\\ECHO\\one", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(device, "ping", 4, &done, nullptr));
    // Filled with zeros so that the 4 bytes read are followed by a null and can be compared as a C
    // string.
    char back[8] = {};
    ASSERT_TRUE(ReadFile(device, back, 8, &done, nullptr));
    EXPECT_EQ(4u, done);
    EXPECT_EQ(std::string("ping"), std::string(back));
    EXPECT_FALSE(SetEndOfFile(device));  // not a file
    EXPECT_TRUE(CloseHandle(device));
    // Takes OpenEcho out of the table again, so that later tests do not meet this device.
    RegisterDeviceFileKind(u"echo", nullptr);
}

TEST_F(FileTest, RangeLocksBelongToTheirHandleAndGoWithIt)
{
    Make("locked.tmp", "0123456789");
    // Both handles share everything, so the two opens do not conflict and any refusal below comes
    // from the range locks.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE first = Open(Path(u"locked.tmp"), GENERIC_READ | GENERIC_WRITE, share, OPEN_EXISTING);
    HANDLE second = Open(Path(u"locked.tmp"), GENERIC_READ | GENERIC_WRITE, share, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    OVERLAPPED at0 = {};
    // The start of a range is passed in the record, its length in the call's arguments.
    OVERLAPPED at5 = {};
    at5.Offset = 5;
    // Without LOCKFILE_FAIL_IMMEDIATELY a conflicting request would wait for the other handle's
    // lock, which this same thread holds, and the test would hang.
    const DWORD exclusiveNow = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    ASSERT_TRUE(LockFileEx(first, exclusiveNow, 0, 2, 0, &at0));
    // Another handle of the same process conflicts on the range, not beside it.
    EXPECT_FALSE(LockFileEx(second, exclusiveNow, 0, 1, 0, &at0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
    // Without the exclusive flag this asks for a shared lock, which an exclusive one on the same
    // bytes keeps out as well. Byte 5 lies outside the locked bytes 0 and 1, so the next request
    // succeeds.
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at0));
    EXPECT_TRUE(LockFileEx(second, exclusiveNow, 0, 1, 0, &at5));
    // Without a record there is no start offset, so the request is refused.
    EXPECT_FALSE(LockFileEx(first, exclusiveNow, 0, 1, 0, nullptr));
    // Released, or closed: the range is free again.
    ASSERT_TRUE(UnlockFileEx(first, 0, 2, 0, &at0));
    EXPECT_TRUE(LockFileEx(second, exclusiveNow, 0, 1, 0, &at0));
    ASSERT_TRUE(CloseHandle(second));
    // Byte 5 was locked by the second handle and never unlocked; closing that handle is what set
    // it free.
    EXPECT_TRUE(LockFileEx(first, exclusiveNow, 0, 1, 0, &at5));
    ASSERT_TRUE(CloseHandle(first));
}
