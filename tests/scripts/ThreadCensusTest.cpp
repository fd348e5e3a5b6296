// The thread census (tests/support/ThreadCensus.h) that scripts/tsan-select reads: each probe
// test below runs alone in a process of its own, as CTest runs a test, and the census must note
// what it started, wherever it started it (the test body, the suite's set-up, a forked body, a
// program of ours run), and no more.

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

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
