/*
 * Starts a small helper program through CreateProcess and checks what reaches it, then checks the
 * errors for starts that must be refused. The helper leaves child.txt in the folder it runs in and
 * ends with code 7, so the first test waits for its end before it reads the code and the file.
 * Host paths are turned into Windows paths first, since that is the form the call takes.
 */
#include "BuildTreePath.h"
#include "PathApi.h"
#include "ProcessApi.h"
#include "Synch.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
std::u16string Windows(const std::string& hostPath)
{
    return WindowsPathFromHost(hostPath.c_str());
}
} // namespace

TEST(Processes, AProgramStartsInItsFolderWithItsPathAndTheStandardHandlesOnly)
{
    const std::filesystem::path folder = std::filesystem::path(TestEnvironment::ScratchDir()) / "process folder";
    std::filesystem::create_directories(folder);
    // A descriptor of this process that a child must not get.
    const int fd = ::open("/dev/null", O_RDONLY);
    // The descriptor was opened without O_CLOEXEC, so a plain exec would hand it on; it stays open
    // across the start to show that the child doesn't get it.
    ASSERT_GE(fd, 0);
    const std::u16string program = Windows(PROCESS_CHILD_PATH);
    const std::u16string working = Windows(folder.string());
    STARTUPINFO startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcess(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, working.c_str(), &startup, &process));
    ::close(fd);
    EXPECT_NE(process.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(process.hProcess), process.dwProcessId);
    ASSERT_TRUE(Waits::Signalled(process.hProcess));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 7u);
    // A timeout of 0 only asks for the state: once the process has ended, the thread handle must
    // be signalled already.
    EXPECT_EQ(WaitForSingleObject(process.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(process.hThread));
    EXPECT_TRUE(CloseHandle(process.hProcess));

    std::ifstream in(folder / "child.txt");
    int argc = 0;
    std::string argv0, fds;
    in >> argc;
    // Skips the line end after the number; without it the next getline would read an empty line
    // instead of the path.
    in.ignore();
    std::getline(in, argv0);
    std::getline(in, fds);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(argv0, PROCESS_CHILD_PATH);
    // The child prints a space after each number, hence the one at the end.
    EXPECT_EQ(fds, "0 1 2 ");
}

TEST(Processes, WhatCannotStartIsRefusedWithTheWindowsErrors)
{
    const std::string scratch = TestEnvironment::ScratchDir();
    const std::filesystem::path plain = std::filesystem::path(scratch) / "not a program.txt";
    std::ofstream(plain) << "text";
    // No execute bit is set for anyone, so the start is refused even for a superuser.
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::u16string program = Windows(PROCESS_CHILD_PATH);
    // CreateProcess takes a writable command line, so this is an array and not a pointer to a
    // literal.
    WCHAR commandLine[] = u"child --flag";
    struct Case
    {
        const char* what;
        std::u16string program;
        LPWSTR commandLine;
        BOOL inherit;
        std::u16string folder;
        DWORD error;
    };
    // Each row departs from a working start in one argument and ends with the error expected for
    // it.
    const Case cases[] = {
        {"no such program", Windows(scratch + "/missing.exe"), nullptr, FALSE, u"", ERROR_FILE_NOT_FOUND},
        {"no such folder", program, nullptr, FALSE, Windows(scratch + "/missing folder"), ERROR_PATH_NOT_FOUND},
        {"a command line", program, commandLine, FALSE, u"", ERROR_NOT_SUPPORTED},
        {"inherited handles", program, nullptr, TRUE, u"", ERROR_INVALID_PARAMETER},
        {"not executable", Windows(plain.string()), nullptr, FALSE, u"", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases)
    {
        PROCESS_INFORMATION process{};
        SetLastError(0);
        EXPECT_FALSE(CreateProcess(c.program.c_str(), c.commandLine, nullptr, nullptr, c.inherit, 0, nullptr,
                                   c.folder.empty() ? nullptr : c.folder.c_str(), nullptr, &process))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
