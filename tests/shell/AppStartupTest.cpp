#include "CAppConfig.h"
#include "Mailslot.h"
#include "ShellTestApp.h"
#include "CMainFrame.h"
#include "CMenu.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CMvCommandLineInfo.h"
#include "CTransport.h"
#include "FolderPaths.h"
#include "Headless.h"
#include "MainWindowClassName.h"
#include "PathApi.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using shelltest::LastMessageBoxText;
using ShellStartup = shelltest::ShellStartup;

TEST(ShellCommandLine, ReWirePanelSwitchInAnyCaseWithAProjectBesideIt)
{
    struct
    {
        LPCWSTR line;
        BOOL reWire;
        LPCWSTR file;
        BOOL embedded;
    } cases[] = {
        {u"/ReWirePanel", TRUE, u"", FALSE},
        {u"-rewirepanel", TRUE, u"", FALSE},
        {u"/REWIREPANEL \"C:\\My Songs\\a.mvp\"", TRUE, u"C:\\My Songs\\a.mvp", FALSE},
        {u"\"C:\\My Songs\\a.mvp\"", FALSE, u"C:\\My Songs\\a.mvp", FALSE},
        {u"/ReWire", FALSE, u"", FALSE},
        {u"/Embedding", FALSE, u"", TRUE},
    };
    for (const auto& c : cases)
    {
        CMorvaApp app;
        std::u16string line = c.line;
        app.m_lpCmdLine = line.data();
        CMvCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(c.reWire, info.m_bReWirePanel) << ToUtf8(c.line);
        EXPECT_EQ(CString(c.file), info.m_strFileName) << ToUtf8(c.line);
        EXPECT_EQ(c.embedded, info.m_bRunEmbedded) << ToUtf8(c.line);
        if (*c.file)
        {
            EXPECT_EQ(CCommandLineInfo::FileOpen, info.m_nShellCommand);
        }
    }
}

TEST_F(ShellStartup, SecondInstanceSaysAlreadyRunningAndEnds)
{
    // The first instance holds the mutex named after the main window's class.
    HANDLE hFirst = CreateMutex(nullptr, FALSE, u"Morvane Version 2 MainFrame");
    ASSERT_NE(nullptr, hFirst);
    EXPECT_FALSE(Start(u""));
    EXPECT_EQ(CString(u"Morvane is already running."), LastMessageBoxText());
    EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
    EXPECT_FALSE(GetTransport()->IsInitialised());
    Exit();
    CloseHandle(hFirst);
}

TEST_F(ShellStartup, EmbeddingOrAutomationSaysSoAndEndsBeforeTheEngine)
{
    // The fonts are made before the command line is looked at: the base size is clamped.
    struct
    {
        LPCWSTR line;
        LPCWSTR fontSize;
        int points;
    } cases[] = {
        {u"/Embedding", u"1", 3},
        {u"-automation", u"50", 36},
        {u"/AUTOMATION", u"10", 10},
    };
    for (const auto& c : cases)
    {
        Setting(u"BaseFontSize", c.fontSize);
        EXPECT_FALSE(Start(c.line)) << ToUtf8(c.line);
        EXPECT_NE(-1, LastMessageBoxText().Find(u"automation")) << ToUtf8(LastMessageBoxText());
        EXPECT_EQ(c.points, m_pApp->m_nBaseFontSize) << ToUtf8(c.line);
        EXPECT_FALSE(GetTransport()->IsInitialised());
        EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
        Exit();
        ForgetMainWindowClassName();
    }
}

TEST_F(ShellStartup, StartsWithAnUntitledProjectAndEndsInOrder)
{
    Setting(u"LastVerExecuted", u"1.0");
    ASSERT_TRUE(Start(u""));
    EXPECT_EQ(kAppPhaseRunning, GetAppPhase());
    ASSERT_NE(nullptr, m_pApp->m_pMainWnd);
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_EQ(pFrame, m_pApp->m_pMainWnd);
    CString strTitle;
    pFrame->GetWindowText(strTitle);
    EXPECT_EQ(CString(u"Untitled - Morvane"), strTitle);
    WCHAR szClass[128] = {};
    GetClassName(pFrame->GetSafeHwnd(), szClass, 128);
    EXPECT_EQ(CString(u"Morvane Version 2 MainFrame"), CString(szClass));
    // The first frame opens maximised when no placement was stored.
    EXPECT_TRUE(IsZoomed(pFrame->GetSafeHwnd()));
    EXPECT_EQ(0, m_pApp->GetBusyCount());

    // The menu bar: File, Edit, View, Process, Transport, Options and Help.
    CMenu* pBar = pFrame->GetMenu();
    ASSERT_NE(nullptr, pBar);
    const std::vector<CString> menus = {u"&File", u"&Edit", u"&View", u"&Process", u"&Transport", u"&Options", u"&Help"};
    ASSERT_EQ(static_cast<int>(menus.size()), pBar->GetMenuItemCount());
    for (int i = 0; i < pBar->GetMenuItemCount(); ++i)
    {
        CString strText;
        pBar->GetMenuString(i, strText, MF_BYPOSITION);
        EXPECT_EQ(menus[i], strText);
    }

    // The project model is the open one and the engine runs.
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    ASSERT_NE(nullptr, pDoc->GetMidiDoc());
    EXPECT_EQ(pDoc->GetMidiDoc(), CMidiDoc::GetOpenDocument());
    EXPECT_TRUE(GetTransport()->IsInitialised());

    // The settings are written back once at the end of start-up.
    EXPECT_NE(CString(), IniValue(u"UndoDepth"));

    Exit();
    EXPECT_EQ(nullptr, CMainFrame::GetMainFrame());
    EXPECT_EQ(nullptr, CMidiDoc::GetOpenDocument());
    // A clean exit records the version that ran.
    EXPECT_EQ(CString(u"2.0"), IniValue(u"LastVerExecuted"));
}

TEST_F(ShellStartup, TheReWirePanelModeReachesTheConfigurationTheDevicesRead)
{
    struct
    {
        LPCWSTR line;
        BOOL bPanel;
    } cases[] = {{u"/ReWirePanel", TRUE}, {u"", FALSE}};
    for (const auto& c : cases)
    {
        Start(c.line);  // the engine may refuse to start as a panel here; the mode is set before
        EXPECT_EQ(c.bPanel, !!m_pApp->IsReWirePanelMode()) << ToUtf8(c.line);
        EXPECT_EQ(c.bPanel, GetAppConfig()->IsReWirePanelMode()) << ToUtf8(c.line);
        Exit();
        ForgetMainWindowClassName();
    }
}

TEST_F(ShellStartup, TheReWirePanelMailslotNamesTheWindowClassButTheSwitchAloneDoesNot)
{
    // The command line asks for automation, so start-up ends before the engine; the class name
    // is fixed by the single-instance check before that.
    struct
    {
        bool mailslot;
        LPCWSTR line;
        LPCWSTR className;
    } cases[] = {
        {true, u"/Embedding", u"Morvane Version 2 MainFrame-ReWired"},
        {false, u"/ReWirePanel /Embedding", u"Morvane Version 2 MainFrame"},
        {false, u"/Embedding", u"Morvane Version 2 MainFrame"},
    };
    for (const auto& c : cases)
    {
        HANDLE hSlot = c.mailslot ? CreateMailslot(u"\\\\.\\mailslot\\mv 2", 0, 0, nullptr) : nullptr;
        EXPECT_FALSE(Start(c.line));
        EXPECT_EQ(CString(c.className), CString(GetMainWindowClassName())) << ToUtf8(c.line);
        EXPECT_EQ(c.mailslot, !!m_pApp->IsReWirePanelMode()) << ToUtf8(c.line);
        Exit();
        ForgetMainWindowClassName();
        if (hSlot)
            CloseHandle(hSlot);
    }
}
