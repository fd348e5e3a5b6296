/*
 * Exercises unbuffered file handles and handle duplication through Windows-style file calls on a
 * host with /proc. The fixture gives each test an emptied scratch folder and an aligned three-page
 * buffer. RoundTrip writes, reads back and seeks through one handle, while two helpers compare
 * what the folder accepts with the flags the process's descriptors really carry. The duplication
 * tests leave the buffer alone and check what a second handle shares and keeps alive.
 */
#include "FileApi.h"
#include "Memory.h"
#include "PathApi.h"
#include "Synch.h"
#include "Threads.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Whether some descriptor of this process names the file at host, opened with O_DIRECT.
    bool HasDirectDescriptor(const std::string& host)
    {
        // The file is recognised by inode and device, not by its name, so the spelling of the path
        // does not matter. A path that stat cannot resolve counts as no match.
        struct stat target;
        if (stat(host.c_str(), &target) != 0)
            return false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            struct stat st;
            // stat follows the descriptor's link to whatever it has open. Inode numbers repeat
            // between devices, so both numbers must agree.
            if (stat(entry.path().c_str(), &st) != 0 || st.st_ino != target.st_ino || st.st_dev != target.st_dev)
                continue;
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            std::string key;
            while (info >> key)
            {
                if (key == "flags:")
                {
                    std::string octal;
                    info >> octal;
                    // The kernel prints these flags in octal, hence base 8. A match without the
                    // bit does not end the search, since another descriptor may have the same file
                    // open.
                    if (std::stoul(octal, nullptr, 8) & O_DIRECT)
                        return true;
                }
            }
        }
        return false;
    }

    // Whether the file system of a folder takes O_DIRECT.
    bool FolderTakesDirectIo(const std::string& folder)
    {
        std::string probe = folder + "/direct-probe";
        // Only a real open tells whether the flag is accepted. A refused open may still have
        // created the file, so the unlink below runs in both cases.
        int fd = open(probe.c_str(), O_CREAT | O_RDWR | O_DIRECT, 0600);
        if (fd >= 0)
            close(fd);
        unlink(probe.c_str());
        return fd >= 0;
    }

    class UnbufferedFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            m_host = TestEnvironment::ScratchDir() + "/unbuffered-" + info->name();
            // Clears what an earlier run of the same test left, as the folder name depends only on
            // the test's name.
            std::filesystem::remove_all(m_host);
            std::filesystem::create_directories(m_host);
            // VirtualAlloc returns page-aligned memory, which direct transfers need. Two pages
            // hold the aligned write; the third leaves room to read back the tail.
            m_page = static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * 4096, MEM_COMMIT, PAGE_READWRITE));
            ASSERT_NE(nullptr, m_page);
        }

        void TearDown() override
        {
            VirtualFree(m_page, 0, MEM_RELEASE);
        }

        // Writes two pages from page-aligned memory and one unaligned piece at an unaligned
        // offset through an unbuffered, write-through handle, and reads everything back
        // unbuffered.
        void RoundTrip(const std::string& host)
        {
            std::u16string path = WindowsPathFromHost(host.c_str());
            HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            // Neither answer is a failure in itself: the handle must be direct exactly where the
            // folder accepts O_DIRECT, and buffered elsewhere.
            EXPECT_EQ(FolderTakesDirectIo(host.substr(0, host.rfind('/'))), HasDirectDescriptor(host));

            // Each byte follows from its index, so a shifted read shows up: byte 3 is 3 * 13 + 1 =
            // 40. The pattern repeats every 256 bytes.
            for (int i = 0; i < 8192; ++i)
                m_page[i] = static_cast<BYTE>(i * 13 + 1);
            OVERLAPPED ov{};
            DWORD done = 0;
            ASSERT_TRUE(WriteFile(file, m_page, 8192, &done, &ov));
            EXPECT_EQ(8192u, done);
            std::vector<BYTE> odd(1001, 0x5A);
            ov = OVERLAPPED{};
            // Offset 8199, length 1001 and the vector's address give no alignment to rely on, so
            // this request can't go out as a plain direct write. It also leaves a gap of seven
            // bytes after the second page.
            ov.Offset = 8192 + 7;
            ASSERT_TRUE(WriteFile(file, odd.data(), 1001, &done, &ov));
            EXPECT_EQ(1001u, done);

            // Wipes the pattern, so that bytes left from the write cannot pass for bytes read.
            std::memset(m_page, 0, 3 * 4096);
            ov = OVERLAPPED{};
            // Asks for 12288 bytes where the file holds 8192 + 7 + 1001 = 9200; the short count is
            // a success, not an error.
            ASSERT_TRUE(ReadFile(file, m_page, 3 * 4096, &done, &ov));
            ASSERT_EQ(8192u + 7 + 1001, done);  // a whole-page request ends at the end of the file
            for (int i = 0; i < 8192; ++i)
                ASSERT_EQ(static_cast<BYTE>(i * 13 + 1), m_page[i]) << i;
            // These bytes were never written; a gap in a file reads as zeros.
            for (int i = 8192; i < 8192 + 7; ++i)
                EXPECT_EQ(0, m_page[i]);
            for (int i = 8192 + 7; i < 8192 + 7 + 1001; ++i)
                ASSERT_EQ(0x5A, m_page[i]) << i;

            // Reads at the file pointer, unaligned, after a seek.
            LARGE_INTEGER to;
            to.QuadPart = 3;
            ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
            BYTE three[3] = {};
            // Without an OVERLAPPED the read starts at the file pointer and moves it on, from 3 to
            // 6.
            ASSERT_TRUE(ReadFile(file, three, 3, &done, nullptr));
            EXPECT_EQ(3u, done);
            EXPECT_EQ(static_cast<BYTE>(3 * 13 + 1), three[0]);
            LARGE_INTEGER now;
            to.QuadPart = 0;
            // A move by zero from the current position changes nothing and reports where the
            // pointer stands.
            ASSERT_TRUE(SetFilePointerEx(file, to, &now, FILE_CURRENT));
            EXPECT_EQ(6, now.QuadPart);
            EXPECT_TRUE(CloseHandle(file));
        }

        std::string m_host;
        BYTE* m_page = nullptr;
    };
}

TEST_F(UnbufferedFileTest, BypassesTheCacheWhereTheFileSystemAllowsAndTakesUnalignedRequestsBuffered)
{
    RoundTrip(m_host + "/take.wav");
}

TEST_F(UnbufferedFileTest, FallsBackToBufferedIoOnAFileSystemThatRefusesDirectIo)
{
    // tmpfs takes no O_DIRECT on most kernels; where it does, the check above covers it too.
    if (!std::filesystem::is_directory("/dev/shm"))
        GTEST_SKIP() << "no tmpfs at /dev/shm on this machine";
    // The process id keeps test programs running at the same time out of each other's folder.
    std::string folder = "/dev/shm/morvane-unbuffered-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // A failed ASSERT inside RoundTrip returns from RoundTrip only, so the folder is still removed
    // afterwards.
    RoundTrip(folder + "/take.wav");
    std::filesystem::remove_all(folder);
}

TEST_F(UnbufferedFileTest, ADuplicatedFileHandleSharesThePointerAndKeepsTheFileOpen)
{
    std::u16string path = WindowsPathFromHost((m_host + "/dup.wav").c_str());
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    HANDLE copy = nullptr;
    // DUPLICATE_SAME_ACCESS takes the source's rights, so the access argument of 0 is ignored.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(file, copy);

    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &done, nullptr));
    ASSERT_TRUE(WriteFile(copy, "def", 3, &done, nullptr));  // after "abc": one file pointer
    LARGE_INTEGER zero{}, at{};
    ASSERT_TRUE(SetFilePointerEx(file, zero, &at, FILE_CURRENT));
    EXPECT_EQ(6, at.QuadPart);

    // The source closed, the duplicate still holds the file with the source's rights.
    EXPECT_TRUE(CloseHandle(file));
    // This open shares everything itself; it fails because the file was first opened with
    // FILE_SHARE_READ alone, and the duplicate keeps that in force.
    HANDLE writer = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    char back[6] = {};
    OVERLAPPED ov{};
    // The zeroed OVERLAPPED reads from offset 0, although the shared pointer stands at 6.
    ASSERT_TRUE(ReadFile(copy, back, 6, &done, &ov));
    EXPECT_EQ(0, std::memcmp(back, "abcdef", 6));
    EXPECT_TRUE(CloseHandle(copy));

    // Share mode 0 tolerates no other open handle, so success shows that closing the duplicate
    // gave up the last hold on the file.
    writer = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, writer);
    CloseHandle(writer);
}

TEST_F(UnbufferedFileTest, DuplicatingOtherObjectsAddsAReferenceAndForeignProcessesAreRefused)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_TRUE(SetEvent(copy));  // still alive through the duplicate's reference
    EXPECT_TRUE(CloseHandle(copy));

    // A value other than the one GetCurrentProcess gives stands for a foreign process.
    HANDLE other = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-5));
    event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(DuplicateHandle(other, event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    // copy still held the closed handle's value, so null here shows that the refused call cleared
    // it.
    EXPECT_EQ(nullptr, copy);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), nullptr, GetCurrentProcess(), &copy, 0, FALSE, 0));
    EXPECT_TRUE(CloseHandle(event));
}
