// ShellExecute of an address or a file: the launcher gets the target as one argument.

#include "ShellApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_launched;
    // What the replaced launcher reports back; a test clears it to play a failed launch.
    BOOL g_bLaunchWorks = TRUE;

    BOOL RecordLaunch(const char* pszTarget)
    {
        g_launched.emplace_back(pszTarget);
        return g_bLaunchWorks;
    }

    // ShellExecute returns a number dressed up as a handle: above 32 is success, and smaller
    // values are SE_ERR codes.
    INT_PTR Open(LPCWSTR pszFile, LPCWSTR pszOperation = nullptr, LPCWSTR pszParameters = nullptr)
    {
        return reinterpret_cast<INT_PTR>(ShellExecute(nullptr, pszOperation, pszFile, pszParameters, nullptr, SW_HIDE));
    }

    class ShellApiTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_launched.clear();
            g_bLaunchWorks = TRUE;
            // Replaced for each test and put back in TearDown, so no test starts a real program.
            m_pfnOld = SetShellLauncher(&RecordLaunch);
        }
        void TearDown() override { SetShellLauncher(m_pfnOld); }
        PFN_SHELL_LAUNCHER m_pfnOld = nullptr;
    };
}

TEST_F(ShellApiTest, AnAddressReachesTheLauncherAsItStands)
{
    // Characters a shell would act on stay inside the one argument.
    EXPECT_GT(Open(u"https://example.org/find?name=A%20b&x=$(ls);`id`"), 32);
    ASSERT_EQ(1u, g_launched.size());
    EXPECT_EQ("https://example.org/find?name=A%20b&x=$(ls);`id`", g_launched[0]);
    // Naming the open operation works just like passing none, as above.
    EXPECT_GT(Open(u"mailto:someone@example.org", u"open"), 32);
    EXPECT_EQ(2u, g_launched.size());
}

TEST_F(ShellApiTest, AFileMustExistAndOnlyOpeningIsOffered)
{
    EXPECT_EQ(SE_ERR_FNF, Open(u"/no/such/file-4711.txt"));
    EXPECT_EQ(SE_ERR_FNF, Open(u""));
    // Another operation, or parameters for the target, is refused before the launcher is called,
    // which is why g_launched stays empty.
    EXPECT_EQ(SE_ERR_NOASSOC, Open(u"https://example.org", u"print"));
    EXPECT_EQ(SE_ERR_NOASSOC, Open(u"https://example.org", nullptr, u"--flag"));
    EXPECT_TRUE(g_launched.empty());
    g_bLaunchWorks = FALSE;
    // This time the launcher does run, and its failure comes back as SE_ERR_NOASSOC.
    EXPECT_EQ(SE_ERR_NOASSOC, Open(u"https://example.org"));
}
