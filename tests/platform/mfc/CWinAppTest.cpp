// The application: the profile in the registry (HKEY_CURRENT_USER\Software\<key>\<app>) or
// in an INI file, the recent-file list, and Run's message loop with idle processing and the
// idle command-UI update.

#include "MfcTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Exercises application-level services on small CWinApp objects. The profile tests write, read
// back and delete settings, first in the registry and then in an INI file, and the recent-file
// test closes one application and reloads its list in a second. The run-loop test drives Run from
// inside OnIdle, which posts one message and then the quit message. The remaining tests cover
// command-line parsing, the OLE module lock count and the nesting of module states.
class CProfileApp : public CWinApp
{
public:
    explicit CProfileApp(LPCTSTR lpszName) : CWinApp(lpszName) {}
};

TEST(CWinAppTest, RegistryProfileRoundTrip)
{
    CProfileApp app(u"ProfileApp");
    app.SetRegistryKey(u"Quillane Test");

    EXPECT_EQ(17u, app.GetProfileInt(u"Settings", u"Missing", 17));
    EXPECT_EQ(CString(u"dflt"), app.GetProfileString(u"Settings", u"Missing", u"dflt"));
    EXPECT_TRUE(app.WriteProfileInt(u"Settings", u"Count", -5));
    EXPECT_TRUE(app.WriteProfileString(u"Settings", u"Name", u"Morvane \u00e9t\u00e9"));
    BYTE data[] = {0, 1, 0xFE, 0xFF, 0x80};
    EXPECT_TRUE(app.WriteProfileBinary(u"Settings", u"Blob", data, sizeof(data)));

    // The entry is read back unsigned, so -5 returns as 4294967291, the same 32 bits.
    EXPECT_EQ(static_cast<UINT>(-5), app.GetProfileInt(u"Settings", u"Count", 0));
    EXPECT_EQ(CString(u"Morvane \u00e9t\u00e9"), app.GetProfileString(u"Settings", u"Name"));
    LPBYTE pData = nullptr;
    UINT nBytes = 0;
    ASSERT_TRUE(app.GetProfileBinary(u"Settings", u"Blob", &pData, &nBytes));
    // GetProfileBinary hands over a new[] block that the caller must free, so the owner takes it
    // at once.
    std::unique_ptr<BYTE[]> owner(pData);
    ASSERT_EQ(sizeof(data), nBytes);
    EXPECT_EQ(0, memcmp(data, pData, nBytes));
    // A value of another type is not read as this one.
    EXPECT_EQ(3u, app.GetProfileInt(u"Settings", u"Name", 3));
    EXPECT_FALSE(app.GetProfileBinary(u"Settings", u"Count", &pData, &nBytes));
    // A failed read sets pData to null. The first block is still freed, because owner kept its own
    // pointer.
    EXPECT_EQ(nullptr, pData);

    // The values live where other programs look for them.
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Quillane Test\\ProfileApp\\Settings", 0,
                                            KEY_READ, &hKey));
    DWORD dwValue = 0;
    // In and out: the size of the buffer on entry, the number of bytes stored on return.
    DWORD cb = sizeof(dwValue);
    DWORD dwType = 0;
    EXPECT_EQ(ERROR_SUCCESS, ::RegQueryValueEx(hKey, u"Count", nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), dwType);
    ::RegCloseKey(hKey);

    // Deleting an entry, then the section.
    EXPECT_TRUE(app.WriteProfileString(u"Settings", u"Name", nullptr));
    EXPECT_EQ(CString(u"gone"), app.GetProfileString(u"Settings", u"Name", u"gone"));
    // A null entry name deletes the whole section, so Count, which was still there, falls back to
    // the default below.
    EXPECT_TRUE(app.WriteProfileString(u"Settings", nullptr, nullptr));
    EXPECT_EQ(9u, app.GetProfileInt(u"Settings", u"Count", 9));
}

TEST(CWinAppTest, IniProfileRoundTrip)
{
    CProfileApp app(u"IniApp");
    CString strIni = CString(TestEnvironment::ScratchDir().c_str()) + u"/IniApp.ini";
    // No registry key is set in this test, so the same profile calls go to the file named here.
    app.m_pszProfileName = strIni;
    EXPECT_TRUE(app.WriteProfileInt(u"Options", u"Depth", 12));
    EXPECT_TRUE(app.WriteProfileString(u"Options", u"Name", u"abc"));
    // The leading zero byte would cut the data short if it were handled as a plain string.
    BYTE data[] = {0x00, 0x5A, 0xFF};
    EXPECT_TRUE(app.WriteProfileBinary(u"Options", u"Blob", data, sizeof(data)));
    EXPECT_EQ(12u, app.GetProfileInt(u"Options", u"Depth", 0));
    EXPECT_EQ(CString(u"abc"), app.GetProfileString(u"Options", u"Name"));
    LPBYTE pData = nullptr;
    UINT nBytes = 0;
    ASSERT_TRUE(app.GetProfileBinary(u"Options", u"Blob", &pData, &nBytes));
    std::unique_ptr<BYTE[]> owner(pData);
    ASSERT_EQ(3u, nBytes);
    EXPECT_EQ(0, memcmp(data, pData, nBytes));
    // Damaged binary text is refused, not half read.
    EXPECT_TRUE(app.WriteProfileString(u"Options", u"Bad", u"AZQ"));
    EXPECT_FALSE(app.GetProfileBinary(u"Options", u"Bad", &pData, &nBytes));
    // The pointer is cleared on refusal, while owner still holds the block from the successful
    // read.
    EXPECT_EQ(nullptr, pData);
}

// The full path the list keeps for a file.
CString FullPath(const CString& strPath)
{
    // Zero-filled, so the result is a terminated string even if the call writes nothing.
    WCHAR szFull[MAX_PATH] = {};
    ::GetFullPathName(strPath, MAX_PATH, szFull, nullptr);
    return szFull;
}

TEST(CWinAppTest, RecentFilesAreKeptNewestFirstWithoutDuplicates)
{
    CString strDir(TestEnvironment::ScratchDir().c_str());
    {
        // This application ends with the inner scope, so the second one below can know the files
        // only from the registry.
        CProfileApp app(u"MruApp");
        app.SetRegistryKey(u"Quillane Test");
        app.LoadStdProfileSettings(3);
        ASSERT_NE(nullptr, app.m_pRecentFileList);
        EXPECT_EQ(3, app.m_pRecentFileList->GetSize());
        EXPECT_TRUE((*app.m_pRecentFileList)[0].IsEmpty());
        // With three slots: after c the list is c, b, a. A.MVP matches a.mvp without regard to
        // case and moves to the front, giving A, c, b. Then d pushes b out, leaving d, A, c.
        for (LPCTSTR name : {u"/a.mvp", u"/b.mvp", u"/c.mvp", u"/A.MVP", u"/d.mvp"})
            app.AddToRecentFileList(strDir + name);
        app.ExitInstance();  // writes the list
    }
    CProfileApp app(u"MruApp");
    app.SetRegistryKey(u"Quillane Test");
    app.LoadStdProfileSettings(3);
    CRecentFileList& list = *app.m_pRecentFileList;
    EXPECT_EQ(FullPath(strDir + u"/d.mvp"), list[0]);
    EXPECT_EQ(FullPath(strDir + u"/A.MVP"), list[1]);  // the same file again moved up, with its new spelling
    EXPECT_EQ(FullPath(strDir + u"/c.mvp"), list[2]);
    // Stored entries count from 1, so File1 is list[0].
    EXPECT_EQ(FullPath(strDir + u"/d.mvp"), app.GetProfileString(u"Recent File List", u"File1"));

    // A file that cannot be opened leaves the list.
    EXPECT_TRUE(app.OnCmdMsg(ID_FILE_MRU_FILE2, CN_COMMAND, nullptr, nullptr));
    // The second menu command stands for list[1], A.MVP, which this test never creates on disk.
    // Its removal moves c up and leaves the last slot empty.
    EXPECT_EQ(FullPath(strDir + u"/c.mvp"), list[1]);
    EXPECT_TRUE(list[2].IsEmpty());
}

const UINT ID_IDLE_BUTTON = 300;

class CIdleFrame : public CFrameWnd
{
public:
    // FALSE, so that the button, which starts out enabled, visibly changes once the update handler
    // has run.
    BOOL m_bEnable = FALSE;
    int m_nUpdates = 0;
    afx_msg void OnUpdateButton(CCmdUI* pCmdUI)
    {
        ++m_nUpdates;
        pCmdUI->Enable(m_bEnable);
    }
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
    {
        // The frame updates its child controls at idle time.
        UpdateDialogControls(this, TRUE);
        return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
    }
    // CFrameWnd deletes itself here by default, which must not happen to a frame that is a local
    // variable of the test.
    void PostNcDestroy() override {}
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CIdleFrame, CFrameWnd)
    ON_UPDATE_COMMAND_UI(ID_IDLE_BUTTON, OnUpdateButton)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

class CRunApp : public CWinApp
{
public:
    CRunApp() : CWinApp(u"RunApp") {}
    // The argument of each OnIdle call in order, showing where an idle period starts again at 0.
    std::vector<LONG> m_idleCounts;
    int m_nPosted = 0;
    // Steers the loop from within. The base class asks for more at count 0 and is done at count 1;
    // the first time that happens a message is posted, which starts a second idle period, and the
    // second time WM_QUIT is posted with code 3. The recorded counts are therefore 0, 1, 0, 1.
    BOOL OnIdle(LONG lCount) override
    {
        m_idleCounts.push_back(lCount);
        BOOL bMore = CWinApp::OnIdle(lCount);
        if (!bMore)
        {
            // Idle work done: the first time, new input; the second time, the end.
            if (m_nPosted++ == 0)
                m_pMainWnd->PostMessage(WM_APP + 9);
            else
                ::PostQuitMessage(3);
        }
        return bMore;
    }
    // The added 100 proves that Run returns the result of this override: quit code 3 becomes 103.
    int ExitInstance() override { return CWinApp::ExitInstance() + 100; }
};

TEST(CWinAppTest, RunIdlesUpdatesControlsAndEndsWithExitInstance)
{
    CRunApp app;
    CIdleFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, u"idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    CWnd button;
    ASSERT_TRUE(button.Create(nullptr, u"button", WS_VISIBLE, CRect(0, 0, 20, 20), &frame, ID_IDLE_BUTTON));
    EXPECT_TRUE(button.IsWindowEnabled());
    // Must be set before Run, since OnIdle posts its message to this window.
    app.m_pMainWnd = &frame;

    EXPECT_EQ(103, app.Run());
    // Each idle period counts up from 0 until OnIdle wants no more; input starts a new one.
    EXPECT_EQ((std::vector<LONG>{0, 1, 0, 1}), app.m_idleCounts);
    EXPECT_GE(frame.m_nUpdates, 1);
    EXPECT_FALSE(button.IsWindowEnabled());  // the update handler disabled it

    button.DestroyWindow();
    // Cleared before the frame is destroyed, because MFC posts a quit message when a thread's main
    // window goes away.
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}
} // namespace

namespace
{
// A program switch of its own, as an application adds one.
class CSwitchCommandLineInfo : public CCommandLineInfo
{
public:
    BOOL m_bPanel = FALSE;
    // Takes its own switch in any letter case and does not pass it on; other switches and file
    // names go to the base class, which fills in the shell command and the file name.
    void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast) override
    {
        if (bFlag && CString(pszParam).CompareNoCase(u"ReWirePanel") == 0)
            m_bPanel = TRUE;
        else
            CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    }
};

TEST(CWinAppTest, TheCommandLineSaysWhatToDo)
{
    struct Case
    {
        const char16_t* pszCmdLine;
        int nShellCommand;
        const char16_t* pszFileName;
        BOOL bPanel;
    };
    // Quotes keep a path with spaces together and are dropped from it, and a doubled quote inside
    // them stands for one literal quote. Switches may start with a slash or a dash.
    const Case cases[] = {
        {u"", CCommandLineInfo::FileNew, u"", FALSE},
        {u"  \"C:\\My Songs\\a b.mvp\"  ", CCommandLineInfo::FileOpen, u"C:\\My Songs\\a b.mvp", FALSE},
        {u"/ReWirePanel", CCommandLineInfo::FileNew, u"", TRUE},
        {u"-rewirepanel song.mvp", CCommandLineInfo::FileOpen, u"song.mvp", TRUE},
        {u"/p song.mvp", CCommandLineInfo::FilePrint, u"song.mvp", FALSE},
        {u"\"say \"\"hi\"\"\"", CCommandLineInfo::FileOpen, u"say \"hi\"", FALSE},
    };
    CProfileApp app(u"CmdApp");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        CString strCmdLine(c.pszCmdLine);
        // m_lpCmdLine points straight into this string's buffer, so it is valid only while
        // strCmdLine lives, which is one pass of the loop.
        app.m_lpCmdLine = strCmdLine.GetBuffer();
        CSwitchCommandLineInfo info;
        app.ParseCommandLine(info);
        strCmdLine.ReleaseBuffer();
        EXPECT_EQ(c.nShellCommand, static_cast<int>(info.m_nShellCommand));
        EXPECT_EQ(CString(c.pszFileName), info.m_strFileName);
        EXPECT_EQ(c.bPanel, info.m_bPanel);
    }
    // The last string it pointed into is gone, so the pointer is reset before app is used again.
    app.m_lpCmdLine = nullptr;
    // Opening a file no template can take fails; nothing to do succeeds.
    CCommandLineInfo info;
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = u"/nowhere/x.mvp";
    // This application has registered no document template, so there is nothing to open the file
    // with.
    EXPECT_FALSE(app.ProcessShellCommand(info));
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    EXPECT_TRUE(app.ProcessShellCommand(info));
}
} // namespace

namespace
{
TEST(AfxOleTest, TheModuleLockKeepsModulesLoadedWhileObjectsLive)
{
    EXPECT_TRUE(AfxOleInit());
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
    // Two locks and one unlock leave a count of one, which must still hold the module.
    AfxOleLockApp();
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_EQ(S_FALSE, AfxDllCanUnloadNow());
    EXPECT_FALSE(AfxOleCanExitApp());
    AfxOleUnlockApp();
    AfxOleUnlockApp();  // unbalanced: ignored, the count stays at zero
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
    // Had the extra unlock taken the count to -1, this lock would only bring it back to 0 and the
    // module would count as unloadable.
    AfxOleLockApp();
    EXPECT_EQ(S_FALSE, AfxDllCanUnloadNow());
    AfxOleUnlockApp();
}
} // namespace

namespace
{
TEST(AfxModuleStateTest, ManagingAModulesStateLoadsResourcesFromItForTheScope)
{
    AFX_MODULE_STATE* pThisModule = AfxGetStaticModuleState();
    ASSERT_NE(nullptr, pThisModule);
    EXPECT_EQ(pThisModule, AfxGetStaticModuleState());
    EXPECT_EQ(::GetModuleHandle(nullptr), pThisModule->m_hCurrentInstanceHandle);  // the test program
    // Another module (the framework's library) has a state of its own.
    AFX_MODULE_STATE* pLibrary = AfxGetModuleStateFromAddress(reinterpret_cast<const void*>(&AfxWinMain));
    ASSERT_NE(nullptr, pLibrary);
    EXPECT_NE(pThisModule, pLibrary);

    HINSTANCE hBefore = AfxGetResourceHandle();
    {
        // The macro declares a local object that switches the module state and puts the previous
        // one back at the closing brace, so states nest with the scopes.
        AFX_MANAGE_STATE(pLibrary)
        EXPECT_EQ(pLibrary->m_hCurrentResourceHandle, AfxGetResourceHandle());
        EXPECT_EQ(pLibrary, AfxGetModuleState());
        {
            AFX_MANAGE_STATE(AfxGetStaticModuleState())
            EXPECT_EQ(pThisModule->m_hCurrentResourceHandle, AfxGetResourceHandle());
        }
        // Leaving the inner scope returns to the library's state, not to the state the test began
        // with.
        EXPECT_EQ(pLibrary->m_hCurrentResourceHandle, AfxGetResourceHandle());
    }
    EXPECT_EQ(hBefore, AfxGetResourceHandle());
    EXPECT_EQ(pThisModule, AfxGetModuleState());
}
} // namespace
