// The store on disk: sharing between processes, failed writes, damaged files.

#include "WinReg.h"

#include "CRegistryBatch.h"
#include "CRegistryStore.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
    // Reads the raw bytes, so two results can be compared exactly. A file that cannot be opened
    // reads as an empty string, not as an error.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Sends the four bytes of the by-value parameter and hands back the call's status. Success
    // means that this process holds the value. It reaches the disk later, with a flush, the
    // closing of a key or the end of a batch.
    LSTATUS SetDword(HKEY key, const std::u16string& name, DWORD value)
    {
        return RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

    DWORD GetDword(HKEY key, const std::u16string& name)
    {
        // The query's status is dropped. The all-ones start value is one that no test stores, so a
        // read that fails and leaves the buffer alone cannot pass for an expected number.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
        return value;
    }

    // The tests share the key Software\StoreTest in the current user's store, so each must leave
    // it deleted for the next. TearDown also runs after a failed ASSERT has ended a test early.
    class RegistryStore : public testing::Test
    {
    protected:
        void TearDown() override
        {
            // Comes before the delete: a test that stopped halfway may have left the switch on,
            // and writes would go on failing here and in the tests after it.
            CRegistryStore::SetFailWritesForTest(false);
            SHDeleteKey(HKEY_CURRENT_USER, u"Software\\StoreTest");
        }
    };
}

TEST_F(RegistryStore, AValueWrittenByOneProcessIsSeenByTheNextOpenInAnother)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest", &key));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"FromParent", 1));
    // Closing writes the value to the file, so it is on disk before the child exists.
    RegCloseKey(key);

    // The lambda's result becomes the child's exit code. A gtest check that fails in a forked
    // process does not reach the parent's results, so the codes 1 to 4 tell which step failed and
    // 0 means that all passed.
    int code = ChildProcess::Fork([] {
        HKEY child;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\StoreTest", 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS)
            return 1;
        if (GetDword(child, u"FromParent") != 1)
            return 2;
        if (SetDword(child, u"FromChild", 2) != ERROR_SUCCESS)
            return 3;
        return RegCloseKey(child) == ERROR_SUCCESS ? 0 : 4;  // written when closed
    });
    ASSERT_EQ(0, code);

    // The parent still has the tree it built before the fork. This open has to notice that the
    // file has changed since and take in the child's value.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\StoreTest", 0, KEY_READ, &key));
    EXPECT_EQ(2u, GetDword(key, u"FromChild"));
    RegCloseKey(key);
}

TEST_F(RegistryStore, ConcurrentWritersInTwoProcessesLoseNothing)
{
    // Each process writes 40 names under a prefix of its own, c0 to c39 and p0 to p39. No name is
    // written twice, so a total below 80 means that one process overwrote the other's work.
    const int kCount = 40;
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest", &key));
    // Both processes run this on the same handle: it was opened before the fork, so the child has
    // its own copy of the handle and of the tree behind it.
    auto writeMany = [&](char16_t prefix) {
        for (int i = 0; i < kCount; ++i)
        {
            std::u16string name(1, prefix);
            // The digits are plain ASCII, so a cast per character is enough to widen them.
            for (char c : std::to_string(i))
                name += static_cast<char16_t>(c);
            if (SetDword(key, name, static_cast<DWORD>(i)) != ERROR_SUCCESS)
                return 1;
        }
        return 0;
    };
    // Start returns without waiting, so the two loops can overlap. The child's code is 0 when all
    // went well, 1 for a failed set and 5 for a failed flush.
    const int child = ChildProcess::Start([&] {
        const int written = writeMany(u'c');
        return RegFlushKey(key) == ERROR_SUCCESS ? written : 5;  // the child ends without exit handlers
    });
    int mine = writeMany(u'p');
    ASSERT_EQ(0, mine);
    // The count below is only settled once the child has flushed and ended.
    ASSERT_EQ(0, ChildProcess::Wait(child));

    // The parent has not flushed at this point. Its own 40 values are still pending, and the query
    // must join them with the child's 40 from the file to reach 80.
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                             nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(2 * kCount), values);
    RegCloseKey(key);
}

TEST_F(RegistryStore, AFailedWriteLeavesTheStoreAsItWasAndKeepsTheChangesPending)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest", &key));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"Keep", 1));
    // Puts Keep=1 on disk, so that the text read next is a known state to compare with after the
    // failed write.
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    const std::string path = CRegistryStore::FilePath(CRegistryStore::kRootCurrentUser);
    const std::string before = ReadFile(path);
    EXPECT_NE(std::string::npos, before.find("\"Keep\"=dword:00000001")) << "the store is meant to be readable text";

    // With the switch on, setting values and creating a key still succeed, because they only
    // change this process's tree. The failure shows when something tries to write the file.
    CRegistryStore::SetFailWritesForTest(true);
    EXPECT_EQ(ERROR_SUCCESS, SetDword(key, u"Keep", 2));
    EXPECT_EQ(ERROR_SUCCESS, SetDword(key, u"New", 3));
    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(key, u"Sub", &sub));
    // The capture spans both attempts, the flush and the close. The flush returns the error to its
    // caller, while the close succeeds and leaves the message on stderr as the only sign.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_DISK_FULL, RegFlushKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(sub));  // the write fails again, and is reported
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, report.find("cannot write")) << report;
    CRegistryStore::SetFailWritesForTest(false);

    EXPECT_EQ(before, ReadFile(path));
    // A failed write must also clear away its temporary file, so no path in the folder may contain
    // ".tmp".
    for (const auto& entry : std::filesystem::directory_iterator(CRegistryStore::Folder()))
        EXPECT_EQ(std::string::npos, entry.path().string().find(".tmp")) << entry.path();
    EXPECT_EQ(2u, GetDword(key, u"Keep"));  // still pending, written by the next flush
    // No value is set again before this flush. The new Keep, New and the key Sub can only reach
    // the file if the failed attempts kept them as pending changes.
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    const std::string after = ReadFile(path);
    EXPECT_NE(std::string::npos, after.find("\"Keep\"=dword:00000002")) << after;
    EXPECT_NE(std::string::npos, after.find("\"New\"=dword:00000003")) << after;
    EXPECT_NE(std::string::npos, after.find("StoreTest\\Sub]")) << after;
    RegCloseKey(key);
}

// A batch of changes writes the store once, at its end (an inner batch's end writes nothing);
// meanwhile closed keys write nothing, and this process reads what it changed; a batch that
// cannot write says so and keeps its changes for the next flush; after the batch a closed key
// writes at once again.
TEST_F(RegistryStore, ABatchWritesTheStoreOnceAtItsEnd)
{
    const std::string path = CRegistryStore::FilePath(CRegistryStore::kRootCurrentUser);
    // The store's write count, kept at the start of its lock file.
    auto writes = [] {
        // Stays 0 if the lock file does not exist yet. The tests only compare two readings, so the
        // number itself does not matter.
        uint64_t count = 0;
        std::ifstream lock(CRegistryStore::Folder() + "/HKEY_CURRENT_USER.lock", std::ios::binary);
        lock.read(reinterpret_cast<char*>(&count), sizeof count);
        return count;
    };
    const uint64_t before = writes();
    {
        CRegistryBatch batch;
        // Makes KeyA to KeyT, since 'A' + 19 is 'T'. The last key therefore holds the value 19,
        // which is checked below. Each close would write the file if no batch were open.
        for (int i = 0; i < 20; ++i)
        {
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, (u"Software\\StoreTest\\Key" + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str(), &key));
            ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"Value", static_cast<DWORD>(i)));
            RegCloseKey(key);
        }
        {
            CRegistryBatch inner;
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest\\Inner", &key));
            RegCloseKey(key);
            // Ending the inner batch reports success although nothing has been written yet; the
            // outer one still holds the changes back.
            EXPECT_EQ(ERROR_SUCCESS, inner.End());
        }
        EXPECT_EQ(before, writes()) << "nothing written while the batch is open";
        // The closing bracket ties the search to the end of a key's heading line in the file, so a
        // longer name that merely starts with KeyT would not match.
        EXPECT_EQ(std::string::npos, ReadFile(path).find("StoreTest\\KeyT]"));
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\StoreTest\\KeyT", 0, KEY_READ, &key));
        EXPECT_EQ(19u, GetDword(key, u"Value"));
        RegCloseKey(key);
        // End is called by hand because its status is what the test needs to see.
        EXPECT_EQ(ERROR_SUCCESS, batch.End());
    }
    // Twenty-one keys were made and closed, yet the count may rise by one only.
    EXPECT_EQ(before + 1, writes());
    const std::string after = ReadFile(path);
    EXPECT_NE(std::string::npos, after.find("StoreTest\\KeyT]")) << after;
    EXPECT_NE(std::string::npos, after.find("StoreTest\\Inner]")) << after;

    {
        CRegistryBatch failing;
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest\\Late", &key));
        RegCloseKey(key);
        // Switched on only now, so the one write that fails is the one made by End.
        CRegistryStore::SetFailWritesForTest(true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_DISK_FULL, failing.End());
        // The report is thrown away, but the capture has to be finished before another one can
        // start.
        testing::internal::GetCapturedStderr();
        CRegistryStore::SetFailWritesForTest(false);
    }
    EXPECT_EQ(std::string::npos, ReadFile(path).find("StoreTest\\Late]"));
    HKEY key;
    // This key is closed outside any batch, so the close writes at once, and that write must carry
    // the pending Late key along with After.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest\\After", &key));
    RegCloseKey(key);
    EXPECT_NE(std::string::npos, ReadFile(path).find("StoreTest\\Late]")) << "kept for the next write";
    EXPECT_NE(std::string::npos, ReadFile(path).find("StoreTest\\After]"));
}

// Run in a child process by PendingChangesGoOnTopOfWhatAnotherProcessWrote, on the parent's
// store: changes a value and a key, and writes them.
TEST(RegistryStoreChild, DISABLED_Run)
{
    // The DISABLED_ prefix keeps gtest from running this in an ordinary run; the parent asks for
    // it by name. The variable is the sign that a parent started it. Exit codes 1 to 5 name the
    // step that failed.
    const char* folder = std::getenv("MORVANE_REGISTRY_CHILD_DIR");
    if (!folder)
        std::_Exit(1);
    // Has to be set before the first registry call here, so that this process works on the
    // parent's folder and not on one of its own.
    setenv("MORVANE_CONFIG_DIR", folder, 1);
    HKEY child, sub;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\StoreTest", 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS)
        std::_Exit(2);
    if (SetDword(child, u"Shared", 7) != ERROR_SUCCESS || RegCreateKey(child, u"ChangedThere", &sub) != ERROR_SUCCESS)
        std::_Exit(3);
    if (SetDword(sub, u"Inner", 8) != ERROR_SUCCESS)
        std::_Exit(4);
    RegCloseKey(sub);
    // _Exit runs no destructors or exit handlers, so nothing would be written after this point.
    // Closing the key is what puts the changes on disk, and its status decides the exit code.
    std::_Exit(RegCloseKey(child) == ERROR_SUCCESS ? 0 : 5);
}

// Pending changes of two processes meet: this process's changes (values set and deleted, keys
// deleted) go on top of what the other wrote meanwhile, and what it left alone stays as the
// other wrote it.
TEST_F(RegistryStore, PendingChangesGoOnTopOfWhatAnotherProcessWrote)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, u"Software\\StoreTest", &key));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"Shared", 1));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"DeletedHere", 1));
    HKEY gone;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(key, u"GoneHere", &gone));
    RegCloseKey(gone);
    // Writes the common starting point. What the parent does after this line is pending, and the
    // child starts from this file.
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));

    // Pending here: a new value, a deleted value, a deleted key.
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, u"MadeHere", 2));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValue(key, u"DeletedHere"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(key, u"GoneHere"));
    const std::string path = CRegistryStore::FilePath(CRegistryStore::kRootCurrentUser);
    EXPECT_EQ(std::string::npos, ReadFile(path).find("MadeHere")) << "not written before the flush";

    // Meanwhile another process changes a value and makes a key, and writes them.
    ASSERT_EQ(0, ChildProcess::RunTest("RegistryStoreChild.DISABLED_Run", {{"MORVANE_REGISTRY_CHILD_DIR", TestEnvironment::ConfigDir()}}));
    // The parent wrote Shared as 1 but has not changed it since the flush, so it has no pending
    // change to hold against the child's 7.
    EXPECT_EQ(7u, GetDword(key, u"Shared"));  // read here: the other process's value
    EXPECT_EQ(2u, GetDword(key, u"MadeHere"));  // and this one's, still pending

    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    const std::string text = ReadFile(path);
    EXPECT_NE(std::string::npos, text.find("\"Shared\"=dword:00000007")) << text;
    EXPECT_NE(std::string::npos, text.find("\"Inner\"=dword:00000008")) << text;
    EXPECT_NE(std::string::npos, text.find("\"MadeHere\"=dword:00000002")) << text;
    // The file written by the child still had the deleted value and key from the starting point.
    // Deletions must therefore be kept as changes of their own, or merging with that file would
    // bring both back.
    EXPECT_EQ(std::string::npos, text.find("DeletedHere")) << text;
    EXPECT_EQ(std::string::npos, text.find("GoneHere")) << text;
    RegCloseKey(key);
}

TEST_F(RegistryStore, ADamagedStoreIsSetAsideAndReported)
{
    const std::string path = CRegistryStore::FilePath(CRegistryStore::kRootLocalMachine);
    // The test plants the file itself, so the folder must exist even if no store has been written
    // yet.
    std::filesystem::create_directories(CRegistryStore::Folder());
    const std::string damaged = "MORVANE-REGISTRY 1\n[Software]\n\"Half\"=dword:12\x01\n";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the registry opens it.
    std::ofstream(path, std::ios::binary) << damaged;

    testing::internal::CaptureStderr();
    HKEY key;
    // The heading [Software] comes before the bad line, yet the key is not found: nothing from a
    // damaged file is taken over.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, report.find("damaged")) << report;
    EXPECT_NE(std::string::npos, report.find("line 3")) << report;

    EXPECT_EQ(damaged, ReadFile(path + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(path));

    // The store goes on empty, and a second damaged file does not replace the first one kept.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Fresh", &key));
    RegCloseKey(key);
    // Overwrites the file that closing Fresh has just written. The next open must see that it
    // changed and read it again instead of answering from memory.
    std::ofstream(path, std::ios::binary) << "garbage";
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Fresh", 0, KEY_READ, &key));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(damaged, ReadFile(path + ".damaged"));
    // The name .damaged is taken by the first file, so the second one gets a number added.
    EXPECT_EQ("garbage", ReadFile(path + ".damaged.1"));
}

TEST(RegistryText, MalformedLinesAreRefusedWithTheirLineNumber)
{
    // Line numbers count from 1, and 0 stands for a text without any line. The doubled backslashes
    // in "[A\\\\B]" reach the parser as two, which leaves an empty name between A and B. The dword
    // case has seven digits where a valid one has eight.
    const struct
    {
        const char* text;
        int line;
    } cases[] = {
        {"", 0},
        {"[Software]\n", 1},
        {"MORVANE-REGISTRY 1\n\"a\"=\"x\"\n", 2},
        {"MORVANE-REGISTRY 1\n[A]\n\"a\"=\"unterminated\n", 3},
        {"MORVANE-REGISTRY 1\n[A]\n\"a\"=hex:0g\n", 3},
        {"MORVANE-REGISTRY 1\n[A\\\\B]\n", 2},
        {"MORVANE-REGISTRY 1\n[A]\n\"a\"=dword:1234567\n", 3},
        {"MORVANE-REGISTRY 1\n[A]\n\"a\"=\"x\" trailing\n", 3},
        {"MORVANE-REGISTRY 1\n[A]\n\"a\"=\"\\q\"\n", 3},
    };
    for (const auto& c : cases)
    {
        CRegNode tree;
        // Starts at a number that no case expects, so a parser that refuses the text without
        // setting the line fails the check, even for the empty text.
        int line = -1;
        std::string reason;
        EXPECT_FALSE(RegistryText::Parse(c.text, tree, &line, &reason)) << c.text;
        EXPECT_EQ(c.line, line) << c.text;
    }
}
