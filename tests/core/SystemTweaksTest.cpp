/*
 * Checks window animation being switched off and back on, and the OS version being turned into
 * flags and one log line, without touching the machine's own settings. The fixture sends the
 * system-parameter calls to a fake, so a test reads their effect from s_nAnimation and s_nSets,
 * which all tests here share. The version test supplies a fixed record through a replaceable
 * reader and catches the output in a log object on its own stack. Hooks, reader and log are
 * installed globally, so each has to be taken out again before the test that set it ends.
 */
#include "SystemTweaks.h"
#include "AppProfile.h"
#include "CDebugLog.h"
#include "CRegKeyBase.h"
#include "CoreTestPaths.h"
#include "CoreUiHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CoreTestPaths;

namespace
{
int s_nAnimation = 1;  // the system's setting as the fake sees it
// Counts accepted writes, which tells "nothing was written" apart from "the same value was written
// again".
int s_nSets = 0;

BOOL FakeSystemParametersInfo(UINT uAction, UINT uParam, void* pvParam, UINT)
{
    int* pInfo = static_cast<int*>(pvParam);  // cbSize, iMinAnimate
    // uParam has to be the size of the two-int structure, 2 * 4 = 8 bytes; a wrong size or a null
    // pointer is refused before pInfo is used.
    if (uParam != 8 || !pvParam)
        return FALSE;
    if (uAction == 0x48)
    {
        pInfo[1] = s_nAnimation;
        return TRUE;
    }
    if (uAction == 0x49)
    {
        s_nAnimation = pInfo[1];
        ++s_nSets;
        return TRUE;
    }
    return FALSE;
}

BOOL XpSp2(OSVersionRecord* pRecord)
{
    pRecord->dwMajorVersion = 5;
    pRecord->dwMinorVersion = 1;
    pRecord->dwBuildNumber = 2600;
    pRecord->dwPlatformId = 2;
    std::u16string sp = u"Service Pack 2";
    std::copy(sp.begin(), sp.end(), pRecord->szCSDVersion);
    // The copy moves 14 characters and no terminator, so the zero goes to index 14.
    pRecord->szCSDVersion[sp.size()] = 0;
    return TRUE;
}

// A log that keeps the lines written to it (only what the version line needs).
class CLineLog : public IJovLog
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetFileName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT Open(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT Close() override { return S_OK; }
    HRESULT IsOpen() override { return S_OK; }
    HRESULT AddChannel(LPWSTR, int*) override { return E_NOTIMPL; }
    HRESULT RemoveChannel(int) override { return S_OK; }
    HRESULT RemoveAllChannels() override { return S_OK; }
    HRESULT IsChannelActive(int, int) override { return S_OK; }
    HRESULT SetLoggingLevel(int, int) override { return S_OK; }
    HRESULT GetLoggingLevel(int, int*) override { return E_NOTIMPL; }
    HRESULT GetChannelName(int, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT OutputText(int, int nLevel, LPWSTR pszText) override
    {
        // Builds a string of its own from the text, so the line outlives the caller's buffer.
        m_lines.push_back(pszText);
        m_levels.push_back(nLevel);
        return S_OK;
    }
    HRESULT OutputHexDump(int, int, BYTE*, UINT, int, LPWSTR) override { return E_NOTIMPL; }
    HRESULT FindChannel(LPWSTR, int*) override { return E_NOTIMPL; }
    HRESULT LoadSettings() override { return S_OK; }
    HRESULT SaveSettings() override { return S_OK; }
    HRESULT GetLoggedItemCount(int, int*) override { return E_NOTIMPL; }

    std::vector<std::u16string> m_lines;
    std::vector<int> m_levels;
};

class SystemTweaksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearMakerKeys();
        CoreUiHooks hooks = {};
        hooks.pfnSystemParametersInfo = FakeSystemParametersInfo;
        SetCoreUiHooks(&hooks);
        // s_nAnimation is not reset here: a test that depends on it sets its own starting value.
        s_nSets = 0;
    }
    void TearDown() override
    {
        SetCoreUiHooks(nullptr);
        ClearMakerKeys();
    }
};
}  // namespace

TEST_F(SystemTweaksTest, AnimationIsSwitchedOffAndRestoredThroughTheBackup)
{
    // Without the settings key nothing changes.
    s_nAnimation = 1;
    DisableWindowAnimation();
    EXPECT_EQ(1, s_nAnimation);

    CRegKeyBase settings(GetAppRegistryKeyPath(), u"Settings", TRUE, CRegKeyBase::kRootCurrentUser);
    DisableWindowAnimation();
    EXPECT_EQ(0, s_nAnimation);
    EXPECT_EQ(1u, settings.ReadDword(u"SPI_Animation_BAK", 99));
    RestoreWindowAnimation();
    EXPECT_EQ(1, s_nAnimation);
    // 99 is the default passed to ReadDword, so getting it back means the restore removed the
    // backup value.
    EXPECT_EQ(99u, settings.ReadDword(u"SPI_Animation_BAK", 99));

    // Already off: no backup, nothing changes at exit.
    s_nAnimation = 0;
    s_nSets = 0;
    DisableWindowAnimation();
    RestoreWindowAnimation();
    EXPECT_EQ(0, s_nSets);
    EXPECT_EQ(99u, settings.ReadDword(u"SPI_Animation_BAK", 99));
}

TEST_F(SystemTweaksTest, VersionLineAndFlags)
{
    SetOSVersionReader(nullptr);  // unknown: every flag clear
    EXPECT_FALSE(IsWindowsXP());
    EXPECT_FALSE(IsWindows2000());

    SetOSVersionReader(XpSp2);
    EXPECT_TRUE(IsWindowsXP());
    EXPECT_FALSE(IsWindows2003());
    CLineLog log;
    CDebugLog::Instance().AttachLog(&log, 0);
    LogOSVersion();
    // Detached before the ASSERT, which leaves the test on failure while log is a local object
    // about to be destroyed.
    DisconnectDebugLog();
    SetOSVersionReader(nullptr);
    ASSERT_EQ(1u, log.m_lines.size());
    // Major 5, minor 1 and build 2600 from XpSp2 become 5.1.2600, followed by the service pack
    // text.
    EXPECT_EQ(u"OS: Windows XP, Build 5.1.2600 Service Pack 2\r\n", log.m_lines[0]);
    EXPECT_EQ(15, log.m_levels[0]);
}
