#include "AppProfile.h"
#include "CAppConfig.h"
#include "CAudioProgressDlg.h"
#include "CGroovePersistType.h"
#include "CProjMetrics.h"
#include "CShellNamespace.h"
#include "CVirtualSoundCard.h"
#include "CommDlg.h"
#include "CardEndpoint.h"
#include "Mailslot.h"
#include "ShellTestApp.h"
#include "CMainFrame.h"
#include "CMenu.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CMvCommandLineInfo.h"
#include "CMvDocTemplate.h"
#include "CTransport.h"
#include "ComApi.h"
#include "FolderPaths.h"
#include "GainPanFilter.h"
#include "Headless.h"
#include "IAudioDevice.h"
#include "MainWindowClassName.h"
#include "PathApi.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "VirtualCardRegistry.h"
#include "WinUser.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The libraries below the UI library keep their share of the application's profile (the recent
// patches, the plug-in windows' list, the ReWire output count) without the application object:
// what they read and write is what the application's own profile calls see, under the key and
// profile name the start-up gives it.
TEST_F(ShellStartup, TheLibrariesProfileIsTheApplicationsProfile)
{
    ASSERT_TRUE(Start(u""));
    ASSERT_TRUE(m_pApp->WriteProfileString(u"ProfileShare", u"Text", u"From the application"));
    EXPECT_EQ(CString(u"From the application"), GetAppProfileString(u"ProfileShare", u"Text", u""));
    ASSERT_TRUE(WriteAppProfileInt(u"ProfileShare", u"Number", 17));
    EXPECT_EQ(17u, m_pApp->GetProfileInt(u"ProfileShare", u"Number", 0));
    ASSERT_TRUE(WriteAppProfileString(u"ProfileShare", u"Text", nullptr));
    EXPECT_EQ(CString(u"gone"), m_pApp->GetProfileString(u"ProfileShare", u"Text", u"gone"));
    WriteAppProfileString(u"ProfileShare", u"Number", nullptr);
}

// A second start says so and ends with a status a script can tell from a run. It writes nothing
// at its end: the first instance, which may have ended meanwhile (the message waits for its
// answer), wrote its settings, its recent files and the version mark, and a copy read at the
// second start must not go back over them.
TEST_F(ShellStartup, SecondInstanceSaysAlreadyRunningAndEndsWritingNothing)
{
    // The first instance holds the mutex named after the main window's class.
    HANDLE hFirst = CreateMutex(nullptr, FALSE, u"Morvane Version 2 MainFrame");
    ASSERT_NE(nullptr, hFirst);
    Setting(u"DSoundOutput", u"{00000000-0000-0000-0000-000000000001}");
    Setting(u"LastVerExecuted", u"1.0");
    ASSERT_TRUE(WriteAppProfileString(u"Recent File List", u"File1", u"C:\\Songs\\Before.mvp"));
    EXPECT_FALSE(Start(u""));
    EXPECT_EQ(CString(u"Morvane is already running."), LastMessageBoxText());
    EXPECT_EQ(nullptr, m_pApp->m_pMainWnd);
    EXPECT_FALSE(GetTransport()->IsInitialised());
    // The first instance ends while the message waits, writing what its user chose.
    Setting(u"DSoundOutput", u"{00000000-0000-0000-0000-000000000002}");
    Setting(u"LastVerExecuted", u"1.5");
    ASSERT_TRUE(WriteAppProfileString(u"Recent File List", u"File1", u"C:\\Songs\\After.mvp"));
    EXPECT_EQ(CMorvaApp::kExitStartFailed, Exit());
    EXPECT_EQ(CString(u"{00000000-0000-0000-0000-000000000002}"), IniValue(u"DSoundOutput"));
    EXPECT_EQ(CString(u"1.5"), IniValue(u"LastVerExecuted"));
    EXPECT_EQ(CString(u"C:\\Songs\\After.mvp"), GetAppProfileString(u"Recent File List", u"File1", u""));
    WriteAppProfileString(u"Recent File List", u"File1", nullptr);
    CloseHandle(hFirst);
}

// What a user makes and opens is the user's: with no folder stored, File > Open and Save As
// start in "Sample Content" of the user's Morvane folder (in the XDG music folder), Import and
// Export in that folder, and the untitled project keeps its audio in its "Audio". Nothing of it
// goes into the program folder.
TEST_F(ShellStartup, TheFileDialogsAndTheUntitledProjectsAudioAreInTheUsersFolders)
{
    SHDeleteKey(HKEY_CURRENT_USER, (CString(GetAppRegistryKeyPath()) + u"\\UserPaths").GetString());
    UseTheUsersFolders();
    ASSERT_TRUE(Start(u""));
    const std::string user = std::string(std::getenv("XDG_MUSIC_DIR")) + "/Morvane";
    const auto inProgramForm = [](const std::string& host) { return CString(WindowsPathFromHost(host.c_str()).c_str()); };
    const struct
    {
        const char* what;
        UINT command;
        const char* folder;
    } cases[] = {
        {"File > Open", 57601, "/Sample Content"},
        {"File > Save As", 57604, "/Sample Content"},
        {"File > Import", 32785, ""},
        {"File > Export", 32826, ""},
    };
    for (const auto& c : cases)
    {
        HeadlessQueueFileDialogCancel();
        m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, c.command, 0);
        const OPENFILENAMEW* pAsked = HeadlessLastFileDialog();
        ASSERT_NE(nullptr, pAsked) << c.what;
        EXPECT_EQ(inProgramForm(user + c.folder), CString(pAsked->lpstrInitialDir ? pAsked->lpstrInitialDir : u"")) << c.what;
    }
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    EXPECT_EQ(inProgramForm(user + "/Audio"), pDoc->GetMidiDoc()->GetProjectPath());
    for (const char* name : {"Sample Content", "Audio", "Patterns", "Device Chains", "Picture Cache", "GRV Files"})
        EXPECT_FALSE(std::filesystem::exists(m_hostFolder + "/" + name)) << name;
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
        EXPECT_EQ(CMorvaApp::kExitStartFailed, Exit());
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

    // The program-wide objects the exit deletes, in use and marked.
    CShellNamespace::GetInstance();
    ASSERT_NE(nullptr, GetActiveProgressDlg());
    GetGroovePersistType()->SetFlag(7);
    CProjMetrics::GetInstance()->SetProjectPath(u"marked");

    EXPECT_EQ(0, Exit());
    EXPECT_EQ(nullptr, CMainFrame::GetMainFrame());
    EXPECT_EQ(nullptr, CMidiDoc::GetOpenDocument());
    // They are gone: what is asked for afterwards is made anew.
    EXPECT_FALSE(CShellNamespace::HasInstance());
    EXPECT_EQ(nullptr, GetActiveProgressDlg());
    EXPECT_EQ(0, GetGroovePersistType()->GetFlag());
    EXPECT_EQ(CString(), CProjMetrics::GetInstance()->GetProjectPath());
    DestroyGroovePersistType();
    DeleteProjMetrics();
    CShellNamespace::DestroyInstance();
    // A clean exit records the version that ran.
    EXPECT_EQ(CString(u"2.0"), IniValue(u"LastVerExecuted"));
}

// Without the gain/pan class (every bus of a project makes one) no project model can be made.
// Start-up says so once, with the reason; an open then says the file was not read rather than
// that it is damaged, and leaves it and its folder alone; once the class is back the same open
// works.
TEST_F(ShellStartup, WithoutAClassTheModelNeedsStartUpSaysWhyAndOpensDoNotBlameTheFile)
{
    IClassFactory* pGainPan = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_GainPanFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&pGainPan)));
    ASSERT_EQ(S_OK, MorvaneRevokeBuiltInClass(CLSID_GainPanFilter));
    auto restore = [&pGainPan]() {
        if (!pGainPan)
            return;
        DWORD dwCookie = 0;
        CoRegisterClassObject(CLSID_GainPanFilter, pGainPan, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie);
        pGainPan->Release();
        pGainPan = nullptr;
    };
    struct RestoreAtEnd
    {
        decltype(restore)& fn;
        ~RestoreAtEnd() { fn(); }
    } restoreAtEnd{restore};

    // A sound project, copied beside the program (its folder is watched for anything written)
    // and the one used last: a start without a model does not take its name.
    const std::string folder = m_hostFolder + "/songs";
    std::filesystem::create_directories(folder);
    const std::string project = folder + "/TwoMidiTracks.mvp";
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp", project);
    auto readAll = [&project]() {
        std::ifstream in(project, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = readAll();
    const CString strProject(WindowsPathFromHost(project.c_str()).c_str());
    ASSERT_TRUE(GetAppConfig()->SetMostRecentlyUsedFile(strProject));
    Setting(u"OpenLastProjectAtStartup", u"1");
    auto title = [this]() {
        CString strTitle;
        m_pApp->m_pMainWnd->GetWindowText(strTitle);
        return strTitle;
    };

    ASSERT_TRUE(Start(u""));
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    EXPECT_EQ(nullptr, pDoc->GetMidiDoc());
    const HRESULT hrModel = pDoc->GetModelError();
    // The main bus reports a missing filter as unexpected; the message names the plug-in.
    EXPECT_TRUE(FAILED(hrModel));
    CString strCode;
    strCode.Format(u"0x%08X", static_cast<unsigned>(hrModel));
    const CString strStartup = LastMessageBoxText();
    EXPECT_NE(-1, strStartup.Find(strCode)) << ToUtf8(strStartup);
    EXPECT_NE(-1, strStartup.Find(u"gain/pan")) << ToUtf8(strStartup);
    EXPECT_EQ(CString(u"Untitled - Morvane"), title());

    m_pApp->GetDocTemplate()->OpenDocumentFile(strProject);
    const CString strOpen = LastMessageBoxText();
    EXPECT_NE(-1, strOpen.Find(strCode)) << ToUtf8(strOpen);
    EXPECT_EQ(-1, strOpen.Find(u"corrupted")) << ToUtf8(strOpen);
    EXPECT_NE(strStartup, strOpen);
    EXPECT_FALSE(pDoc->HasLoadFailed());
    EXPECT_EQ(CString(u"Untitled - Morvane"), title());
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(before, readAll());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));

    // File > New without the class: still no model, and no message (start-up has said why).
    ::MessageBox(nullptr, u"before File > New", u"", MB_OK);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(nullptr, pDoc->GetMidiDoc());
    EXPECT_EQ(CString(u"before File > New"), LastMessageBoxText());

    restore();
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(strProject));
    ASSERT_NE(nullptr, pDoc->GetMidiDoc());
    EXPECT_EQ(S_OK, pDoc->GetModelError());
    EXPECT_EQ(2, pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(CString(u"TwoMidiTracks.mvp - Morvane"), title());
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

// A first start on a WDM card that was never profiled profiles it and says so once, in the
// message the user may ask not to see again; asked so, a later start that profiles the card
// again (its profile deleted) shows nothing.
TEST_F(ShellStartup, TheEndOfProfilingShowsOnceUntilTheUserAsksNotToSeeItAgain)
{
    CVirtualSoundCard card;
    card.SetClock(CVirtualSoundCard::kOnDemand);
    card.AddOutput(enginetest::Endpoint(u"Speakers"));
    card.AddInput(enginetest::Endpoint(u"Line In"));
    InstallVirtualCard(kVirtualCardWdm, &card);
    struct CCardGuard
    {
        ~CCardGuard() { InstallVirtualCard(kVirtualCardWdm, nullptr); }
    } cardGuard;
    GetAppConfig()->SetDriverType(kDriverWdm);
    SuppressProfilingMessages(FALSE);
    ProfileCardAtStart();
    AnswersStartDialogs();
    const std::filesystem::path profile = ProfilePath();
    ASSERT_FALSE(std::filesystem::exists(profile));

    // One start; the end-of-profiling messages it showed, each answered as it opened (its box
    // ticked, then OK, both clicks queued to it as the user's would be).
    auto startCounting = [&]() {
        static int s_nShown = 0;
        s_nShown = 0;
        HOOKPROC answer = [](int nCode, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const auto* pMsg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
            WCHAR szCaption[64] = {};
            if (nCode == HC_ACTION && pMsg->message == WM_INITDIALOG &&
                ::GetWindowText(pMsg->hwnd, szCaption, 64) && CString(szCaption) == u"Profiling done")
            {
                ++s_nShown;
                HWND hCheck = ::GetDlgItem(pMsg->hwnd, COptionalMsg::IDC_CHECK);
                EXPECT_NE(nullptr, hCheck);
                ::PostMessage(hCheck, BM_CLICK, 0, 0);
                ::PostMessage(::GetDlgItem(pMsg->hwnd, IDOK), BM_CLICK, 0, 0);
            }
            return CallNextHookEx(nullptr, nCode, wParam, lParam);
        };
        HHOOK hHook = ::SetWindowsHookEx(WH_CALLWNDPROCRET, answer, nullptr, 0);
        EXPECT_NE(nullptr, hHook);
        EXPECT_TRUE(Start(u""));
        ::UnhookWindowsHookEx(hHook);
        Exit();
        return s_nShown;
    };

    EXPECT_EQ(1, startCounting());
    EXPECT_TRUE(std::filesystem::exists(profile));
    {
        CMorvaRegKey key(COptionalMsg::KeyName(), FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
        CString strValue;
        key.ReadString(u"ProfileWDMDone", u"<none>", strValue);
        EXPECT_EQ(CString(u"No"), strValue);
    }

    std::filesystem::remove(profile);
    EXPECT_EQ(0, startCounting());
    EXPECT_TRUE(std::filesystem::exists(profile));  // profiled again, silently
}

namespace
{
    std::string FileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

// A start on the program folder a test gets finds the card of the tests' sound configuration
// profiled: it neither warns before profiling nor profiles. Asked, a start profiles that card,
// and what it writes is the profile the other tests are given.
TEST_F(ShellStartup, AStartProfilesTheCardOnlyWhenTheTestAsks)
{
    const std::string strKept = FileText(TestCardProfile());
    ASSERT_FALSE(strKept.empty()) << TestCardProfile();

    ::MessageBox(nullptr, u"Before the start", u"Test", MB_OK);  // answered at once, without a display
    ASSERT_TRUE(Start(u""));
    EXPECT_EQ(-1, LastMessageBoxText().Find(u"test your audio hardware"));
    EXPECT_EQ(strKept, FileText(ProfilePath()));
    Exit();

    ProfileCardAtStart();
    ASSERT_FALSE(std::filesystem::exists(ProfilePath()));
    ASSERT_TRUE(Start(u""));
    EXPECT_GE(LastMessageBoxText().Find(u"test your audio hardware"), 0);
    EXPECT_EQ(strKept, FileText(ProfilePath()))
        << "profiling the card of the tests' sound configuration no longer writes " << TestCardProfile()
        << ": replace it with " << ProfilePath();
}

// A start whose profiling of the card fails asks what to do in a dialog; with nothing to answer
// it the dialog is cancelled as it opens and the test fails at once instead of waiting: the
// start goes on as after a No.
TEST_F(ShellStartup, ADialogOfAStartThatNothingAnswersFailsTheTestInsteadOfWaiting)
{
    CVirtualSoundCard card;
    card.SetClock(CVirtualSoundCard::kOnDemand);
    card.AddOutput(enginetest::Endpoint(u"Speakers"));
    card.AddInput(enginetest::Endpoint(u"Line In"));
    card.SetFault(5, E_FAIL, -1, nullptr, 3);  // every attempt of the profiler takes no format
    InstallVirtualCard(kVirtualCardWdm, &card);
    struct CCardGuard
    {
        ~CCardGuard() { InstallVirtualCard(kVirtualCardWdm, nullptr); }
    } cardGuard;
    GetAppConfig()->SetDriverType(kDriverWdm);
    ProfileCardAtStart();

    BOOL bStarted = FALSE;
    EXPECT_NONFATAL_FAILURE(bStarted = Start(u""), "the start showed the dialog \"Profiling Failed\" with nothing to answer it");
    EXPECT_TRUE(bStarted);
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));  // given up: no profile kept
}
