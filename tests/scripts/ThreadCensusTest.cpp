// The thread census (tests/support/ThreadCensus.h) that scripts/tsan-select reads: each probe
// test below runs in a process of its own, alone or in a group as CTest runs them, and the
// census must note what it started, wherever it started it (the test body, the suite's set-up, a
// forked body, a program of ours run), and no more; and a group's filter narrowed by
// MORVANE_GROUP_FILTERS (tests/support/TestSelection.h) runs only the tests it keeps.

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    // A thread the suite starts before its tests and joins after them.
    class CensusSuiteProbe : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_pThread = new std::thread([] {});
        }

        static void TearDownTestSuite()
        {
            s_pThread->join();
            delete s_pThread;
            s_pThread = nullptr;
        }

        static std::thread* s_pThread;
    };

    std::thread* CensusSuiteProbe::s_pThread = nullptr;

    // A thread left running past the test that started it, until its process ends.
    // (It waits on a pipe nothing writes to: no object of the process's exit waits for it.)
    void StartAThreadThatStaysRunning()
    {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        std::thread([fd = fds[0]] {
            char c;
            (void)!read(fd, &c, 1);
        }).detach();
    }

    // "<suite>.<name>" -> the threads and processes of each of its census lines, summed.
    std::map<std::string, std::pair<int, int>> ReadCensus(const std::string& path)
    {
        std::map<std::string, std::pair<int, int>> counts;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string name;
            int nThreads = -1;
            int nProcesses = -1;
            fields >> name >> nThreads >> nProcesses;
            EXPECT_TRUE(fields && nThreads >= 0 && nProcesses >= 0) << "census line: " << line;
            counts[name].first += nThreads;
            counts[name].second += nProcesses;
        }
        return counts;
    }
}

TEST(CensusProbe, DISABLED_StartsNothing)
{
}

TEST(CensusProbe, DISABLED_StartsAThread)
{
    std::thread([] {}).join();
}

TEST(CensusProbe, DISABLED_ForksABody)
{
    EXPECT_EQ(7, ChildProcess::Fork([] { return 7; }));
}

TEST(CensusProbe, DISABLED_RunsAProgramOfOurs)
{
    EXPECT_EQ(0, ChildProcess::Run({"/proc/self/exe", "--gtest_list_tests"}));
}

// A system tool runs no thread of ours.
TEST(CensusProbe, DISABLED_RunsASystemTool)
{
    EXPECT_EQ(0, ChildProcess::Run({"/bin/true"}));
}

TEST_F(CensusSuiteProbe, DISABLED_StartsNothingItself)
{
}

TEST(CensusProbe, DISABLED_LeavesAThreadRunning)
{
    StartAThreadThatStaysRunning();
}

// GoogleTest runs a process's tests in the order they are defined: this one after the others.
TEST(CensusProbe, DISABLED_ComesLastAndStartsNothing)
{
}

// The variable is read by the program's start and is not passed on to what a test starts.
TEST(CensusProbe, DISABLED_SeesNoGroupFilters)
{
    EXPECT_EQ(nullptr, std::getenv("MORVANE_GROUP_FILTERS"));
}

TEST(ThreadCensus, NotesTheThreadsAndProcessesEachTestStartedInItsOwnProcess)
{
    const std::string path = TestEnvironment::ScratchDir() + "/census.txt";
    std::filesystem::remove(path);
    const struct
    {
        const char* name;
        bool bThreads;
        bool bProcesses;
    } cases[] = {
        {"CensusProbe.DISABLED_StartsNothing", false, false},
        {"CensusProbe.DISABLED_StartsAThread", true, false},
        {"CensusProbe.DISABLED_ForksABody", false, true},
        {"CensusProbe.DISABLED_RunsAProgramOfOurs", false, true},
        {"CensusProbe.DISABLED_RunsASystemTool", false, false},
        {"CensusSuiteProbe.DISABLED_StartsNothingItself", true, false},
    };
    for (const auto& c : cases)
        ASSERT_EQ(0, ChildProcess::RunTest(c.name, {{"MORVANE_THREAD_CENSUS", path}})) << c.name;
    const auto counts = ReadCensus(path);
    EXPECT_EQ(std::size(cases), counts.size());
    for (const auto& c : cases)
    {
        const auto found = counts.find(c.name);
        ASSERT_NE(counts.end(), found) << c.name << " left no census line";
        EXPECT_EQ(c.bThreads, found->second.first > 0) << c.name << ": " << found->second.first << " threads";
        EXPECT_EQ(c.bProcesses, found->second.second > 0) << c.name << ": " << found->second.second << " processes";
    }
}

// One process a group: each test is noted for what started since the test before it ended, and
// for a thread still running from before as it began.
TEST(ThreadCensus, NotesEachTestOfAGroupAsItWouldBeNotedAlone)
{
    const std::string path = TestEnvironment::ScratchDir() + "/group-census.txt";
    const struct
    {
        const char* filter;
        std::map<std::string, bool> threaded;
    } groups[] = {
        {"CensusProbe.DISABLED_StartsAThread:CensusProbe.DISABLED_ForksABody:CensusProbe.DISABLED_ComesLastAndStartsNothing",
         {{"CensusProbe.DISABLED_StartsAThread", true},
          {"CensusProbe.DISABLED_ForksABody", false},
          {"CensusProbe.DISABLED_ComesLastAndStartsNothing", false}}},
        {"CensusProbe.DISABLED_LeavesAThreadRunning:CensusProbe.DISABLED_ComesLastAndStartsNothing",
         {{"CensusProbe.DISABLED_LeavesAThreadRunning", true}, {"CensusProbe.DISABLED_ComesLastAndStartsNothing", true}}},
    };
    for (const auto& group : groups)
    {
        std::filesystem::remove(path);
        ASSERT_EQ(0, ChildProcess::RunTest(group.filter, {{"MORVANE_THREAD_CENSUS", path}})) << group.filter;
        const auto counts = ReadCensus(path);
        EXPECT_EQ(group.threaded.size(), counts.size()) << group.filter;
        for (const auto& [name, bThreaded] : group.threaded)
        {
            const auto found = counts.find(name);
            ASSERT_NE(counts.end(), found) << name << " left no census line in " << group.filter;
            EXPECT_EQ(bThreaded, found->second.first > 0) << name << " in " << group.filter;
        }
    }
    // The fork is noted for the test that forked, not for the tests after it.
    std::filesystem::remove(path);
    ASSERT_EQ(0, ChildProcess::RunTest("CensusProbe.DISABLED_ForksABody:CensusProbe.DISABLED_ComesLastAndStartsNothing",
                                       {{"MORVANE_THREAD_CENSUS", path}}));
    const auto counts = ReadCensus(path);
    ASSERT_EQ(2u, counts.size());
    EXPECT_GT(counts.at("CensusProbe.DISABLED_ForksABody").second, 0);
    EXPECT_EQ(0, counts.at("CensusProbe.DISABLED_ComesLastAndStartsNothing").second);
}

// A group's filter named in MORVANE_GROUP_FILTERS runs the narrowed filter; another filter runs
// as it is.
TEST(ThreadCensus, AGroupNarrowedByItsFilterRunsOnlyTheTestsItKeeps)
{
    const std::string census = TestEnvironment::ScratchDir() + "/narrowed-census.txt";
    const std::string filters = TestEnvironment::ScratchDir() + "/group-filters.txt";
    const std::string group =
        "CensusProbe.DISABLED_StartsNothing:CensusProbe.DISABLED_StartsAThread:CensusProbe.DISABLED_SeesNoGroupFilters";
    {
        std::ofstream out(filters);
        out << "Other.Group:Other.Test Other.Test\n"
            << group << " CensusProbe.DISABLED_StartsAThread:CensusProbe.DISABLED_SeesNoGroupFilters\n";
    }
    const struct
    {
        std::string filter;
        std::vector<std::string> run;
    } cases[] = {
        {group, {"CensusProbe.DISABLED_SeesNoGroupFilters", "CensusProbe.DISABLED_StartsAThread"}},
        {"CensusProbe.DISABLED_StartsNothing:CensusProbe.DISABLED_SeesNoGroupFilters",
         {"CensusProbe.DISABLED_SeesNoGroupFilters", "CensusProbe.DISABLED_StartsNothing"}},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(census);
        ASSERT_EQ(0, ChildProcess::RunTest(c.filter, {{"MORVANE_THREAD_CENSUS", census}, {"MORVANE_GROUP_FILTERS", filters}}))
            << c.filter;
        std::vector<std::string> run;
        for (const auto& [name, counts] : ReadCensus(census))
            run.push_back(name);
        EXPECT_EQ(c.run, run) << c.filter;
    }
}
