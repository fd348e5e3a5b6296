/*
 * Exercises the application object from its registry paths and language to its INI file, version
 * check, help and single-instance check, then the message box of the plug-in guard. Constructing a
 * CBaseApp sets the static key paths that CMorvaRegKey builds on, so an app must exist before such
 * a key is opened. Most INI tests point m_strIniFile at a scratch file before reading or writing.
 * The single-instance test starts this program again as a child and reads the answer from its exit
 * code.
 */
#include "CBaseApp.h"
#include "CMorvaRegKey.h"
#include "GuardMessageBox.h"
#include "PlugInExceptionGuard.h"
#include "ProfileApi.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "WinReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Copies char by char without decoding, so the text must be ASCII.
    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    // A scratch INI file of its own for each test.
    std::u16string ScratchIni(const char* pszName)
    {
        const std::string path = TestEnvironment::ScratchDir() + "/" + pszName;
        // A file left by an earlier run would make the checks for missing values fail.
        unlink(path.c_str());
        return Wide(path);
    }

    std::u16string U16(LPCWSTR psz)
    {
        // A std::u16string may not be built from a null pointer, so null becomes the empty string.
        return psz ? std::u16string(psz) : std::u16string();
    }

    CString ExeFolder()
    {
        std::vector<WCHAR> buffer(4096);
        GetModuleFileName(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        CString strPath(buffer.data());
        // Keeps the last backslash, so a file name can be appended directly. Without one,
        // ReverseFind gives -1 and the folder is empty.
        return strPath.Left(strPath.ReverseFind(u'\\') + 1);
    }
}

TEST(BaseApp, RegistryPathsComeFromNameAndVersion)
{
    // The paths nest: the product key is "Software\" plus the registry path, and the application
    // key adds the version. Spaces in a name or version are kept.
    struct
    {
        LPCWSTR name;
        LPCWSTR version;
        LPCWSTR appKey;
        LPCWSTR productKey;
        LPCWSTR registryPath;
    } cases[] = {
        {u"Morvane", u"2.0", u"Software\\Quillane Music Software\\Morvane\\2.0", u"Software\\Quillane Music Software\\Morvane",
         u"Quillane Music Software\\Morvane"},
        {u"Other Tool", u"3.1 beta", u"Software\\Quillane Music Software\\Other Tool\\3.1 beta",
         u"Software\\Quillane Music Software\\Other Tool", u"Quillane Music Software\\Other Tool"},
    };
    for (const auto& c : cases)
    {
        CBaseApp app(c.name, c.version);
        // These getters are static and answer for the app constructed in this pass.
        EXPECT_EQ(CString(c.appKey), CString(CBaseApp::GetAppKeyPath()));
        EXPECT_EQ(CString(c.productKey), CString(CBaseApp::GetProductKeyPath()));
        EXPECT_EQ(CString(c.registryPath), CString(app.GetRegistryPath()));
        EXPECT_EQ(CString(c.name), CString(app.GetAppName()));
        EXPECT_EQ(CString(c.version), CString(app.GetAppVersion()));
        EXPECT_EQ(CString(c.appKey), CString(CMorvaRegKey::GetAppKeyPath()));
        // The framework's profile key, from the registry path and the version, is the application key.
        app.SetRegistryKey(app.GetRegistryPath());
        // The framework writes below the registry path and this profile name. Setting it to the
        // version makes both routes meet in the same Options key.
        app.m_pszProfileName = app.GetAppVersion();
        EXPECT_TRUE(app.WriteProfileString(u"Options", u"Probe", u"x"));
        CMorvaRegKey key(u"Options", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
        CString strValue;
        // The default differs from the written value, so a failed read cannot pass for a match.
        key.ReadString(u"Probe", u"missing", strValue);
        EXPECT_EQ(CString(u"x"), strValue);
    }
    CBaseApp app(u"Morvane", u"2.0");
    EXPECT_NE(0u, g_uSpinCtrlDroppedMsg);
    // Registering the same text again gives the same message number, which is how separate modules
    // agree on it.
    EXPECT_EQ(g_uSpinCtrlDroppedMsg, RegisterWindowMessage(u"spinctrl_dropped"));
}

TEST(BaseApp, RegKeyOpensBelowTheApplicationKey)
{
    CBaseApp app(u"Morvane", u"2.0");
    {
        // The second argument decides whether an absent key is created. With FALSE the key stays
        // closed, reads give the default and writes fail.
        CMorvaRegKey missing(u"NoSuchKey", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
        EXPECT_FALSE(missing.IsOpen());
        CString strValue;
        missing.ReadString(u"Any", u"default", strValue);
        EXPECT_EQ(CString(u"default"), strValue);
        EXPECT_FALSE(missing.WriteString(u"Any", u"x"));
        // Creation is asked for here, so it is the unknown root 7 that keeps the key closed.
        CMorvaRegKey badRoot(u"", TRUE, 7, TRUE);
        EXPECT_FALSE(badRoot.IsOpen());
    }
    {
        CMorvaRegKey created(u"UserPaths", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        ASSERT_TRUE(created.IsOpen());
        EXPECT_TRUE(created.WriteString(u"Probe", u"here"));
        // This form opens below a key handle instead of a root. The parent has to stay open
        // meanwhile, and a null parent is refused.
        CMorvaRegKey below(u"Inner", TRUE, created.GetKey(), FALSE);
        EXPECT_TRUE(below.IsOpen());
        CMorvaRegKey noParent(u"Inner", TRUE, static_cast<HKEY>(nullptr), FALSE);
        EXPECT_FALSE(noParent.IsOpen());
    }
    HKEY hKey = nullptr;
    // Looks through the plain registry API at the full path, independently of the class that
    // created the keys.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\Morvane\\2.0\\UserPaths\\Inner", &hKey));
    RegCloseKey(hKey);
    // An empty name opens the application key itself.
    CMorvaRegKey appKey(u"", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    ASSERT_TRUE(appKey.IsOpen());
    CMorvaRegKey again(u"UserPaths", FALSE, appKey.GetKey(), FALSE);
    CString strValue;
    again.ReadString(u"Probe", u"", strValue);
    EXPECT_EQ(CString(u"here"), strValue);
}

TEST(BaseApp, LanguageFromTheMachineKey)
{
    // Names match without regard to case. An unknown name, an empty value and an absent value all
    // end at index 0, and only japanese is double byte.
    struct
    {
        LPCWSTR value;  // nullptr: no value
        int index;
        int charSet;
        BOOL doubleByte;
    } cases[] = {
        {u"japanese", 1, 128, TRUE}, {u"GERMAN", 2, 0, FALSE}, {u"Italian", 6, 0, FALSE},
        {u"Klingon", 0, 0, FALSE},   {u"", 0, 0, FALSE},       {nullptr, 0, 0, FALSE},
    };
    // The application key path is set by the constructor: write through the known path.
    for (const auto& c : cases)
    {
        {
            // The inner block closes the key before the app is constructed.
            CRegKeyBase key(u"Software\\Quillane Music Software\\Morvane\\2.0", u"", TRUE, CRegKeyBase::kRootLocalMachine);
            ASSERT_TRUE(key.IsOpen());
            if (c.value)
                key.WriteString(u"Language", c.value);
            else
                key.DeleteValue(u"Language");
        }
        CBaseApp app(u"Morvane", u"2.0");
        EXPECT_EQ(c.index, app.GetLanguage()) << "case " << (&c - cases);
        EXPECT_EQ(c.charSet, app.GetCharSet());
        EXPECT_EQ(c.doubleByte, app.IsDoubleByte());
    }
    // No application key at all.
    RegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\Morvane\\2.0");
    // A missing key falls back to index 0 just as a missing value does.
    CBaseApp app(u"Morvane", u"2.0");
    EXPECT_EQ(0, app.GetLanguage());
}

TEST(BaseApp, IniFileLiesBesideTheProgram)
{
    CBaseApp app(u"Morvane", u"2.0");
    const std::string cwd = TestEnvironment::ScratchDir();
    char previous[4096] = {};
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    // The working folder is moved away from the program's folder, so a path built from it would
    // show up as different.
    ASSERT_EQ(0, chdir(cwd.c_str()));
    app.SetIniFile(u"MORVANE.INI", u"Options");
    // Restored before the comparison, so that a failure there does not leave later tests in the
    // scratch folder.
    EXPECT_EQ(0, chdir(previous));
    EXPECT_EQ(U16(ExeFolder() + u"MORVANE.INI"), U16(app.GetIniFilePath()));
}

TEST(BaseApp, IniOperationsOnTheDefaultAndNamedSections)
{
    CBaseApp app(u"Morvane", u"2.0");
    app.SetIniFile(u"MORVANE.INI", u"Options");
    // Must follow SetIniFile, which sets the path beside the program; otherwise the writes below
    // would go to that file.
    app.m_strIniFile = ScratchIni("ops.ini").c_str();

    EXPECT_EQ(5u, app.GetIniInt(u"Missing", 5));
    EXPECT_EQ(CString(), app.GetIniString(u"Missing"));
    EXPECT_EQ(CString(u"dflt"), app.GetIniString(u"Missing", u"dflt"));

    EXPECT_TRUE(app.WriteIniInt(u"ListMenuMax", 30));
    // Integers are stored unsigned: -1 becomes 2^32 - 1, the text 4294967295 read back below.
    EXPECT_TRUE(app.WriteIniInt(u"Negative", -1));
    EXPECT_TRUE(app.WriteIniString(u"Name", u"Some Text"));
    EXPECT_TRUE(app.WriteIniString(u"Name", u"Elsewhere", u"Other"));
    EXPECT_EQ(30u, app.GetIniInt(u"ListMenuMax", 0));
    EXPECT_EQ(CString(u"4294967295"), app.GetIniString(u"Negative"));
    EXPECT_EQ(CString(u"Some Text"), app.GetIniString(u"Name"));
    // Section and key names are matched without regard to case. A null default is allowed.
    EXPECT_EQ(CString(u"Some Text"), app.GetIniString(u"name", nullptr, u"OPTIONS"));
    EXPECT_EQ(CString(u"Elsewhere"), app.GetIniString(u"Name", nullptr, u"Other"));
    // The key exists only in the default section, and a named section does not fall back to it.
    EXPECT_EQ(0u, app.GetIniInt(u"ListMenuMax", 0, u"Other"));

    WCHAR keys[256];
    // A null section means the default one.
    const DWORD cch = app.GetIniSectionKeys(nullptr, keys, 256);
    std::vector<CString> names;
    // The names lie end to end, each with its terminator, and an empty name closes the list.
    // "ListMenuMax" has 11 characters, so the next name starts 12 further on.
    for (LPCWSTR p = keys; *p && p < keys + cch; p += CString(p).GetLength() + 1)
        names.emplace_back(p);
    // Name was also written to Other, but only the three keys of Options are listed, in the order
    // they were written.
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ(CString(u"ListMenuMax"), names[0]);
    EXPECT_EQ(CString(u"Negative"), names[1]);
    EXPECT_EQ(CString(u"Name"), names[2]);

    // A value longer than 4096 characters is cut at 4096.
    CString strLong;
    for (int i = 0; i < 5000; ++i)
        strLong += u'a' + i % 26;
    // The write still reports success, so the caller is not told that a later read gives less.
    EXPECT_TRUE(app.WriteIniString(u"Long", strLong));
    EXPECT_EQ(strLong.Left(4096), app.GetIniString(u"Long"));
}

TEST(BaseApp, VersionChangeAgainstLastVersionExecuted)
{
    CBaseApp app(u"Morvane", u"2.0");
    app.m_strIniFile = ScratchIni("version.ini").c_str();
    app.m_strIniSection = u"Elsewhere";  // the version test reads [Options] whatever the default
    EXPECT_EQ(CString(u"2.0"), app.GetVersionString(u"ProductVersion"));
    // Value names ignore case, and an unknown one gives an empty string.
    EXPECT_EQ(CString(u"Quillane Music Software"), app.GetVersionString(u"companyname"));
    EXPECT_EQ(CString(), app.GetVersionString(u"NoSuchValue"));

    // Both flags stay clear until CheckVersionChange has run.
    EXPECT_FALSE(app.IsFirstRunOfVersion());
    EXPECT_FALSE(app.TakeFirstRunFlag());
    // Missing: a change on every start until the program writes it.
    for (int i = 0; i < 2; ++i)
    {
        app.CheckVersionChange();
        EXPECT_TRUE(app.IsFirstRunOfVersion());
        // Taking the flag clears it, so it answers TRUE once per check. IsFirstRunOfVersion is
        // only read and stays TRUE.
        EXPECT_TRUE(app.TakeFirstRunFlag());
        EXPECT_FALSE(app.TakeFirstRunFlag());
        EXPECT_TRUE(app.IsFirstRunOfVersion());
    }
    // The section is named because the default one is Elsewhere here.
    app.WriteIniString(u"LastVerExecuted", u"2.0", u"Options");
    app.CheckVersionChange();
    EXPECT_FALSE(app.IsFirstRunOfVersion());
    EXPECT_FALSE(app.TakeFirstRunFlag());
    // Any stored version other than the running 2.0 counts as a change.
    app.WriteIniString(u"LastVerExecuted", u"1.5", u"Options");
    app.CheckVersionChange();
    EXPECT_TRUE(app.IsFirstRunOfVersion());
    EXPECT_FALSE(app.SkipStartupScan());
}

TEST(BaseApp, HelpReportsThatItIsNotAvailable)
{
    CBaseApp app(u"Morvane", u"2.0");
    app.SetHelpFile(u"Morva.CHM");
    // A bare file name is completed with the program's folder.
    EXPECT_EQ(U16(ExeFolder() + u"Morva.CHM"), U16(app.m_pszHelpFilePath));
    CHtmlHelper& help = app.GetHtmlHelper();
    // Without a viewer the cookie stays 0, and requests come back as E_INVALIDARG.
    EXPECT_EQ(0u, help.GetCookie());
    EXPECT_EQ(E_INVALIDARG, help.Invoke(HELP_CONTEXT, 12, nullptr));
    EXPECT_EQ(E_INVALIDARG, help.DisplayTopic(u"intro.htm"));
    app.WinHelp(12, HELP_CONTEXT);  // gives up silently

    CHtmlHelper other;
    // Init returns 0 in both calls, so only the path tells them apart: a bare name is not kept, a
    // full path is.
    EXPECT_EQ(0u, other.Init(nullptr, nullptr, u"Bare.chm"));
    EXPECT_TRUE(other.GetPath().IsEmpty());
    EXPECT_EQ(0u, other.Init(nullptr, nullptr, u"/opt/help/Morva.CHM"));
    EXPECT_EQ(CString(u"/opt/help/Morva.CHM"), other.GetPath());
    other.Uninit();

    // Pairs WinHelp commands with the viewer's numbers; HELP_SETINDEX and HELP_FINDER give 0.
    struct
    {
        UINT winHelp;
        UINT viewer;
    } table[] = {{HELP_CONTEXT, 15}, {HELP_QUIT, 18},       {HELP_INDEX, 2},    {HELP_CONTEXTPOPUP, 14},
                 {HELP_CONTEXTMENU, 16}, {HELP_WM_HELP, 17}, {HELP_SETINDEX, 0}, {HELP_FINDER, 0}};
    for (const auto& row : table)
        EXPECT_EQ(row.viewer, CHtmlHelper::MapCommand(row.winHelp)) << row.winHelp;
}

TEST(BaseApp, WindowClassIsRegisteredOnce)
{
    LPCTSTR pszName = u"MorvaneBaseAppTestClass";
    // Pointers are compared here: success hands back the very name passed in.
    EXPECT_EQ(pszName, CBaseApp::RegisterWndClassOnce(pszName, CS_DBLCLKS, nullptr, nullptr, nullptr));
    // The second call succeeds without registering anew. Its style 0 is ignored, and the class
    // keeps CS_DBLCLKS.
    EXPECT_EQ(pszName, CBaseApp::RegisterWndClassOnce(pszName, 0, nullptr, nullptr, nullptr));
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfo(AfxGetInstanceHandle(), pszName, &wc));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), wc.style);
    CBaseApp app(u"Morvane", u"2.0");
    EXPECT_EQ(nullptr, app.GetActiveView());
    EXPECT_EQ(nullptr, app.GetActiveDocument());
}

// Single instance across processes: the child runs CheckSingleInstance with the INI file and
// mutex name given in its environment and exits with 10 + the result.
TEST(SingleInstanceChild, DISABLED_Run)
{
    const char* pszIni = std::getenv("MORVANE_SINGLE_INI");
    const char* pszName = std::getenv("MORVANE_SINGLE_NAME");
    // Code 2 cannot be confused with the two answers, 10 for FALSE and 11 for TRUE.
    if (!pszIni || !pszName)
        std::_Exit(2);
    CBaseApp app(u"Morvane", u"2.0");
    app.SetIniFile(u"MORVANE.INI", u"Options");
    app.m_strIniFile = Wide(pszIni).c_str();
    // _Exit leaves at once, without destructors or the test framework's own exit code replacing
    // the answer.
    std::_Exit(10 + app.CheckSingleInstance(Wide(pszName).c_str()));
}

namespace
{
    int RunSecondStart(const std::string& ini, const std::string& name)
    {
        // Returns the child's exit code, so 10 means the second start was told to stop and 11 that
        // it may run.
        return ChildProcess::RunTest("SingleInstanceChild.DISABLED_Run", {{"MORVANE_SINGLE_INI", ini}, {"MORVANE_SINGLE_NAME", name}});
    }
}

TEST(BaseApp, SingleInstanceAcrossProcesses)
{
    // Lock files of the named mutex go to this test's scratch folder (the children inherit it).
    setenv("XDG_RUNTIME_DIR", TestEnvironment::ScratchDir().c_str(), 1);
    // The process id keeps parallel runs of this test from sharing a mutex name.
    const std::string name = "Morvane Version 2 MainFrame " + std::to_string(getpid());
    const std::string ini = TestEnvironment::ScratchDir() + "/single.ini";
    unlink(ini.c_str());

    {
        // The block bounds the life of the first instance; its end frees the name for the last
        // check.
        CBaseApp first(u"Morvane", u"2.0");
        first.m_strIniFile = Wide(ini).c_str();
        first.m_strIniSection = u"Options";
        EXPECT_EQ(TRUE, first.CheckSingleInstance(Wide(name).c_str()));
        // A second start while the first runs stops, even though no window of the class exists.
        EXPECT_EQ(10, RunSecondStart(ini, name));
        // "MultipleInstance" = 1 lets both run.
        first.WriteIniInt(u"MultipleInstance", 1);
        EXPECT_EQ(11, RunSecondStart(ini, name));
        first.WriteIniInt(u"MultipleInstance", 0);
        EXPECT_EQ(10, RunSecondStart(ini, name));
    }
    // The first instance has ended: the next start is the first again.
    EXPECT_EQ(11, RunSecondStart(ini, name));
}

TEST(BaseApp, SecondStartBringsTheRunningWindowForward)
{
    setenv("XDG_RUNTIME_DIR", TestEnvironment::ScratchDir().c_str(), 1);
    // One name serves as both window class and mutex name, because CheckSingleInstance finds the
    // running window by it.
    const std::u16string name = Wide("MorvaneSingleFrame" + std::to_string(getpid()));
    ASSERT_NE(nullptr, CBaseApp::RegisterWndClassOnce(name.c_str(), 0, nullptr, nullptr, nullptr));
    CBaseApp app(u"Morvane", u"2.0");
    app.m_strIniFile = ScratchIni("window.ini").c_str();
    app.m_strIniSection = u"Options";
    // The first call takes the name, so the call below is treated as a second start although it
    // comes from the same process.
    ASSERT_EQ(TRUE, app.CheckSingleInstance(name.c_str()));

    HWND hWnd = CreateWindowEx(0, name.c_str(), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, AfxGetInstanceHandle(), nullptr);
    ASSERT_NE(nullptr, hWnd);
    // Minimised first, so that the restoring done by the second start can be seen.
    ShowWindow(hWnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hWnd));
    EXPECT_EQ(FALSE, app.CheckSingleInstance(name.c_str()));
    EXPECT_FALSE(IsIconic(hWnd));
    EXPECT_EQ(hWnd, GetForegroundWindow());
    DestroyWindow(hWnd);
}

// With the application's hook installed, a fault the guard reports reaches a message box.
TEST(GuardMessageBox, GuardReportsReachAMessageBox)
{
    // The guard's options, message ids and hook are shared by the process and must be in place
    // before the filter is called.
    PlugInGuardSetOptions(TRUE, TRUE);
    PlugInGuardSetMessageIds(271, 272, 273, 274);
    InstallGuardMessageBox();
    // No fault is raised: the record is filled by hand and given straight to the filter, with no
    // processor context.
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(&InstallGuardMessageBox);
    EXCEPTION_POINTERS pointers{&record, nullptr};
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, AppExceptionFilter(&pointers, "CallWindowProcA(...)", FALSE));
    const WCHAR* text = nullptr;
    const WCHAR* caption = nullptr;
    UINT type = 0;
    // Without a screen the box is only recorded, and its text and type are fetched from there.
    HeadlessLastMessageBox(&text, &caption, &type);
    ASSERT_NE(nullptr, text);
    EXPECT_NE(std::u16string::npos, std::u16string(text).find(u"then restart Morvane."));
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONSTOP), type);
    // Takes the hook and ids out again, so that later tests in this process do not inherit them.
    PlugInGuardSetMessageHook(nullptr, nullptr);
    PlugInGuardSetMessageIds(0, 0, 0, 0);
}
