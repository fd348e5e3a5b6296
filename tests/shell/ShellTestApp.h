#pragma once

// The application started in this process, on a program folder of its own (the settings file,
// the start-up projects) with the settings a test gives, and ended again as the framework does.

#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CMorvaRegKey.h"
#include "COptionalMsg.h"
#include "CWDMAudio.h"
#include "FolderPaths.h"
#include "Headless.h"
#include "HeadlessModalHook.h"
#include "MainWindowClassName.h"
#include "PathApi.h"
#include "PlatformClock.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "TextApi.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace shelltest
{
    inline CString LastMessageBoxText()
    {
        const WCHAR* pszText = nullptr;
        const WCHAR* pszCaption = nullptr;
        UINT uType = 0;
        HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
        return pszText ? CString(pszText) : CString();
    }

    // The last message box is forgotten (an empty one takes its place, answered at once), so
    // that a step showing none leaves LastMessageBoxText empty.
    inline void ForgetLastMessageBox()
    {
        HeadlessQueueMessageBoxAnswer(IDOK);
        ::MessageBox(nullptr, u"", u"", MB_OK);
    }

    // One start of the application in this process, on a program folder of its own (the
    // settings file, the start-up projects, and what the program keeps for the user) with the
    // settings given.
    // The card of the tests' sound configuration is not profiled at a start: the program folder
    // gets the profile that profiling it writes (kept in tests/data), unless the test asks for
    // profiling (ProfileCardAtStart). A dialog a start shows with nothing to answer it (no
    // scripted input, no answer the test set up: AnswersStartDialogs) is cancelled as it opens
    // and fails the test, which then does not wait for ever.
    class ShellStartup : public ::testing::Test
    {
    public:
        // The profile that profiling the card of the tests' sound configuration writes.
        static std::filesystem::path TestCardProfile()
        {
            return std::filesystem::path(TestEnvironment::DataDir()) / "shell" / "MvAud.ini";
        }

    protected:
        void SetUp() override
        {
            ForgetQueuedAnswers();
            static int s_nRun = 0;
            m_hostFolder = TestEnvironment::ScratchDir() + "/program-" + std::to_string(++s_nRun);
            std::filesystem::create_directories(m_hostFolder);
            m_strFolder = CString(WindowsPathFromHost(m_hostFolder.c_str()).c_str());
            SetProgramFolderPath(m_strFolder);
            // What the program keeps for the user goes there too, but where a test asks for the
            // user's folders (UseTheUsersFolders).
            SetUserFoldersPath(m_strFolder);
            ForgetMainWindowClassName();
            // No MIDI devices dialog at start-up for want of MIDI inputs, but where a test asks.
            Setting(u"MidiNoDeviceWarn", u"0");
            // A start opens no project of an earlier test, but where a test asks.
            Setting(u"OpenLastProjectAtStartup", u"0");
            // The end of profiling a card is not shown (the message would wait for an answer),
            // but where a test asks.
            SuppressProfilingMessages(TRUE);
            // The virtual card needs no time to settle before it is profiled, nor between
            // retries: a start profiles at once.
            CWDMAudio::SetProfilerPauses(0, 0);
            // No placement of an earlier start: the first frame opens maximised.
            CMorvaRegKey views(u"Views", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
            views.DeleteValue(CMainFrame::kPlacementValue);
        }

        void TearDown() override
        {
            if (m_pApp)
                Exit();
            ForgetQueuedAnswers();
            SetProgramFolderPath(nullptr);
            SetUserFoldersPath(nullptr);
            ForgetMainWindowClassName();
        }

        // Message box answers and menu choices a test queued to spare (for a message that may
        // come twice, say) and never used: the next test of the process must not find them.
        static void ForgetQueuedAnswers()
        {
            HeadlessClearMessageBoxAnswers();
            HeadlessClearMenuChoices();
        }

        // The messages the engine shows after profiling a card, suppressed as the user's
        // "do not show again" does, or shown again.
        static void SuppressProfilingMessages(BOOL bSuppress)
        {
            CMorvaRegKey key(COptionalMsg::KeyName(), TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
            for (LPCWSTR pszName : {u"ProfileWDMDone", u"ProfileWDMDevExcluded"})
            {
                if (bSuppress)
                    ASSERT_TRUE(key.WriteString(pszName, u"No"));
                else
                    key.DeleteValue(pszName);
            }
        }

        // The next starts find no profile of the card in the program folder (the one there is
        // removed) and profile it, as a first start on a machine does.
        void ProfileCardAtStart()
        {
            m_bProfileCard = true;
            std::filesystem::remove(ProfilePath());
        }

        // The next starts keep what they make for the user in the user's folders (the test
        // process's XDG music and data folders), not in the program folder.
        static void UseTheUsersFolders() { SetUserFoldersPath(nullptr); }

        // The dialogs the next starts show are answered by the test (through a window hook, for
        // one) although it runs no scripted input: they are left to it.
        void AnswersStartDialogs() { m_bStartDialogsAnswered = true; }

        std::filesystem::path ProfilePath() const { return std::filesystem::path(m_hostFolder) / "MvAud.ini"; }

        CString IniPath() const { return m_strFolder + u"\\MORVANE.INI"; }

        void Setting(LPCWSTR pszName, LPCWSTR pszValue, LPCWSTR pszSection = u"Options")
        {
            ASSERT_TRUE(WritePrivateProfileString(pszSection, pszName, pszValue, IniPath()));
        }

        CString IniValue(LPCWSTR pszName, LPCWSTR pszSection = u"Options")
        {
            WCHAR szValue[256] = {};
            GetPrivateProfileString(pszSection, pszName, u"", szValue, 256, IniPath());
            return CString(szValue);
        }

        // InitApplication and InitInstance with the command line; InitInstance's answer.
        BOOL Start(LPCWSTR pszCommandLine)
        {
            // The card's profile, unless the test asks for profiling or gave a profile of its own.
            if (!m_bProfileCard && !std::filesystem::exists(ProfilePath()))
            {
                std::error_code error;
                std::filesystem::copy_file(TestCardProfile(), ProfilePath(), error);
                EXPECT_FALSE(error) << TestCardProfile() << ": " << error.message();
            }
            struct CModalHookGuard
            {
                explicit CModalHookGuard(bool bInstall)
                {
                    if (bInstall)
                        HeadlessSetModalHook(&CancelUnansweredDialog);
                }
                ~CModalHookGuard() { HeadlessSetModalHook(nullptr); }
            } modalHook(!m_bStartDialogsAnswered);
            m_pApp = std::make_unique<CMorvaApp>();
            m_strCommandLine = pszCommandLine;
            m_pApp->m_lpCmdLine = m_strCommandLine.data();
            if (!m_pApp->InitApplication())
                return FALSE;
            return m_pApp->InitInstance();
        }

        // A dialog of a start is about to wait for an answer: with scripted input the script
        // gives it (or its clock fails the test when nothing is left to come); without, nothing
        // would, and the dialog is cancelled with a failure.
        static BOOL CancelUnansweredDialog(HWND hDlg)
        {
            if (PlatformClock::Installed())
                return FALSE;
            WCHAR szCaption[256] = {};
            ::GetWindowText(hDlg, szCaption, 256);
            ADD_FAILURE() << "the start showed the dialog \"" << ToUtf8(szCaption)
                          << "\" with nothing to answer it (no scripted input): it was cancelled";
            return TRUE;
        }

        // A start with no bar state of an earlier start: the main frame, or null when the start
        // failed.
        CMainFrame* StartWithoutBarState()
        {
            CMorvaRegKey barState(CMainFrame::kBarStateVersionKey, FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
            barState.DeleteValue(CMainFrame::kBarStateVersionKey);
            return Start(u"") ? CMainFrame::GetMainFrame() : nullptr;
        }

        // What the framework does after InitInstance: the main window goes, its loop takes the
        // quit message, then ExitInstance.
        int Exit()
        {
            if (m_pApp->m_pMainWnd && m_pApp->m_pMainWnd->GetSafeHwnd())
                m_pApp->m_pMainWnd->DestroyWindow();
            m_pApp->m_pMainWnd = nullptr;
            // The framework's message loop ends on the WM_QUIT the main window posted as it
            // went; the next start in this thread must not find it.
            MSG msg;
            while (::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            {
            }
            const int nResult = m_pApp->ExitInstance();
            m_pApp.reset();
            return nResult;
        }

        std::string m_hostFolder;
        CString m_strFolder;
        std::u16string m_strCommandLine;
        std::unique_ptr<CMorvaApp> m_pApp;
        bool m_bProfileCard = false;
        bool m_bStartDialogsAnswered = false;
    };
}

