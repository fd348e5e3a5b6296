// The progress window of long operations in the running application: a new position lets the
// window's messages run once, Cancel only sets the flag, the main window and its popups are
// held while the window is up, posted commands wait for the operation, a window destroyed in
// the pump ends it and WM_QUIT stays for the program's loop; File > Export... of a long song
// cancelled from the window's button, the engine's progress reports on the same window, and
// the window made through every layer's hook.

#include "AudioFileUi.h"
#include "CAudioProgressDlg.h"
#include "CommCtrl.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CProgressDlg.h"
#include "CTrack.h"
#include "DialogLabels.h"
#include "EngineUiHooks.h"
#include "InstrumentClassIds.h"
#include "ProgressWindowHook.h"
#include "ReferencePicture.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace
{
    constexpr UINT kExportCommand = 32826;
    constexpr UINT kExitCommand = 57665;
    constexpr UINT kUndoCommand = 57643;
    constexpr UINT kMarker = WM_APP + 77;

    // Whether a message of that kind waits in the queue for the window (not removed).
    bool Queued(HWND hWnd, UINT uMessage)
    {
        MSG msg;
        return ::PeekMessage(&msg, hWnd, uMessage, uMessage, PM_NOREMOVE) != FALSE;
    }

    // The number of colours in a control's client area on screen.
    size_t Colours(HWND hControl)
    {
        RECT rc = {};
        ::GetClientRect(hControl, &rc);
        std::set<COLORREF> colours;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                colours.insert(HeadlessGetPixel(hControl, x, y));
        return colours.size();
    }

    // The progress window shown on this thread, or null.
    HWND FindProgressWindow()
    {
        HWND hFound = nullptr;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND hWnd, LPARAM lParam) -> BOOL {
                if (::IsWindowVisible(hWnd) && ::GetDlgItem(hWnd, CProgressDlg::IDC_PROGRESS))
                    *reinterpret_cast<HWND*>(lParam) = hWnd;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&hFound));
        return hFound;
    }

    // A click of the left button on a control, as the pump takes it from the queue.
    void PostClick(HWND hControl)
    {
        ::PostMessage(hControl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        ::PostMessage(hControl, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }

    // Runs a step for each message the thread's loops take from the queue, while it lives.
    class CGetMessageHook
    {
    public:
        explicit CGetMessageHook(std::function<void(const MSG&)> step) : m_step(std::move(step))
        {
            s_pThis = this;
            m_hHook = ::SetWindowsHookEx(WH_GETMESSAGE, &Proc, nullptr, ::GetCurrentThreadId());
        }
        ~CGetMessageHook()
        {
            ::UnhookWindowsHookEx(m_hHook);
            s_pThis = nullptr;
        }
        bool Installed() const { return m_hHook != nullptr; }

    private:
        static LRESULT CALLBACK Proc(int nCode, WPARAM wParam, LPARAM lParam)
        {
            if (nCode == HC_ACTION && wParam == PM_REMOVE && s_pThis)
                s_pThis->m_step(*reinterpret_cast<const MSG*>(lParam));
            return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
        }
        static inline CGetMessageHook* s_pThis = nullptr;
        std::function<void(const MSG&)> m_step;
        HHOOK m_hHook = nullptr;
    };

    class ShellProgress : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            shelltest::ShellCommands::SetUp();
            m_hMain = m_pFrame->GetSafeHwnd();
            // Two popups of the main window: one shown and enabled (held with it), one
            // already disabled (left as it was).
            m_hPopup = ::CreateWindowEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, m_hMain, nullptr,
                                        nullptr, nullptr);
            m_hDisabledPopup = ::CreateWindowEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, 0, 40, 20,
                                                m_hMain, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, m_hPopup);
            ASSERT_NE(nullptr, m_hDisabledPopup);
        }

        void TearDown() override
        {
            // What a test left for the main window must not run at its exit.
            MSG msg;
            for (UINT uMessage : {WM_COMMAND, WM_CLOSE, WM_KEYDOWN})
                while (m_hMain && ::PeekMessage(&msg, m_hMain, uMessage, uMessage, PM_REMOVE))
                {
                }
            while (::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            {
            }
            ::DestroyWindow(m_hPopup);
            ::DestroyWindow(m_hDisabledPopup);
            shelltest::ShellCommands::TearDown();
        }

        void ExpectHeld(bool bHeld, const char* pszWhen)
        {
            EXPECT_EQ(!bHeld, ::IsWindowEnabled(m_hMain) != FALSE) << "the main window " << pszWhen;
            EXPECT_EQ(!bHeld, ::IsWindowEnabled(m_hPopup) != FALSE) << "its popup " << pszWhen;
            EXPECT_FALSE(::IsWindowEnabled(m_hDisabledPopup)) << "the popup that was disabled stays so " << pszWhen;
        }

        HWND m_hMain = nullptr;
        HWND m_hPopup = nullptr;
        HWND m_hDisabledPopup = nullptr;
    };

    using ShellLongSongProject = shelltest::ShellStartup;

    // The song made long (a pattern on an instrument track far along the timeline, at the
    // measure given), so that its export reports many blocks at each percent.
    void MakeLongSong(CMidiDoc* pModel, LONG lMeasure = 15)
    {
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pModel, pModel->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
        ASSERT_EQ(S_OK, pModel->AddTrack(pTrack, nullptr));
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, pModel->CreatePattern(1, FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(15360));
        CPatternInstance instance(pPattern);
        ASSERT_EQ(S_OK, instance.SetStart(15360 * lMeasure));
        ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    }
}

// A new position pumps the thread's messages once, a repeated one not at all, and the bar shows
// it; Cancel (a click on the button) sets the flag and leaves the window up; the main window
// and its shown popup are disabled while the window is up and enabled again when it goes, the
// popup that was disabled before staying so. The caption, status line and range are the
// window's own; its picture shows the status line and Cancel.
TEST_F(ShellProgress, ANewPositionPumpsOnceAndCancelOnlySetsTheFlag)
{
    ExpectHeld(false, "before");
    auto* pDialog = new CProgressDlg(m_pFrame);
    const HWND hDialog = pDialog->GetSafeHwnd();
    ASSERT_NE(nullptr, hDialog);
    ExpectHeld(true, "while the progress window is up");
    EXPECT_TRUE(::IsWindowEnabled(hDialog));
    EXPECT_TRUE(::IsWindowVisible(hDialog));
    WCHAR szText[64] = {};
    ::GetDlgItemText(hDialog, CProgressDlg::IDC_STATUS, szText, 64);
    EXPECT_EQ(CString(u"In progress"), CString(szText));

    IAudioFileProgress* pProgress = pDialog;
    pProgress->SetCaption(u"Exporting...");
    pProgress->SetText(u"C:\\Song.wav");
    pProgress->SetRange(0, 100);
    ::GetWindowText(hDialog, szText, 64);
    EXPECT_EQ(CString(u"Exporting..."), CString(szText));
    ::GetDlgItemText(hDialog, CProgressDlg::IDC_STATUS, szText, 64);
    EXPECT_EQ(CString(u"C:\\Song.wav"), CString(szText));
    const HWND hBar = ::GetDlgItem(hDialog, CProgressDlg::IDC_PROGRESS);
    EXPECT_EQ(100, ::SendMessage(hBar, PBM_GETRANGE, FALSE, 0));

    struct
    {
        int nPos;
        bool bPumps;
    } steps[] = {{0, true}, {5, true}, {5, false}, {5, false}, {6, true}, {0, true}};
    for (const auto& step : steps)
    {
        ::PostMessage(hDialog, kMarker, 0, 0);
        pProgress->SetPos(step.nPos);
        EXPECT_EQ(!step.bPumps, Queued(hDialog, kMarker)) << "position " << step.nPos;
        EXPECT_EQ(step.nPos, ::SendMessage(hBar, PBM_GETPOS, 0, 0));
        MSG msg;
        ::PeekMessage(&msg, hDialog, kMarker, kMarker, PM_REMOVE);
    }

    // The bar is drawn by the pump: half filled at 50, filled at 100.
    RECT rcBar = {};
    ::GetClientRect(hBar, &rcBar);
    const int yMid = rcBar.bottom / 2;
    pProgress->SetPos(50);
    EXPECT_NE(HeadlessGetPixel(hBar, rcBar.right / 5, yMid), HeadlessGetPixel(hBar, rcBar.right * 4 / 5, yMid));
    // On screen (kept as a picture beside the test): the status line and Cancel drawn.
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDialog, PicturePath("Progress").c_str()));
    EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hDialog));
    EXPECT_GE(Colours(::GetDlgItem(hDialog, CProgressDlg::IDC_STATUS)), 2u);
    EXPECT_GE(Colours(::GetDlgItem(hDialog, IDCANCEL)), 3u);
    pProgress->SetPos(100);
    EXPECT_EQ(HeadlessGetPixel(hBar, rcBar.right / 5, yMid), HeadlessGetPixel(hBar, rcBar.right * 4 / 5, yMid));

    EXPECT_FALSE(pProgress->IsCancelled());
    PostClick(::GetDlgItem(hDialog, IDCANCEL));
    pProgress->SetPos(7);
    EXPECT_TRUE(pProgress->IsCancelled());
    EXPECT_TRUE(::IsWindow(hDialog)) << "Cancel leaves the window for the operation to close";
    ExpectHeld(true, "after Cancel");
    pProgress->Destroy();
    EXPECT_FALSE(::IsWindow(hDialog));
    ExpectHeld(false, "after the window went");

    // Escape on the window is Cancel too.
    auto* pSecond = new CProgressDlg(m_pFrame);
    ::PostMessage(pSecond->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    pSecond->SetPos(2);
    EXPECT_TRUE(pSecond->IsCancelled()) << "Escape";
    pSecond->Destroy();
    ExpectHeld(false, "after the second window went");
}

// Under the operation the pump runs nothing but the window: commands posted for the main
// window (Exit, Close, an edit) and thread messages are posted again and wait for the program's
// loop, input for the main window is dropped. WM_QUIT ends the pass and stays queued with its
// code, the messages after it untouched.
TEST_F(ShellProgress, PostedCommandsWaitForTheOperationAndWmQuitIsKept)
{
    auto* pDialog = new CProgressDlg(m_pFrame);
    ASSERT_NE(nullptr, pDialog->GetSafeHwnd());
    ::PostMessage(m_hMain, WM_COMMAND, kExitCommand, 0);
    ::PostMessage(m_hMain, WM_CLOSE, 0, 0);
    ::PostMessage(m_hMain, WM_COMMAND, kUndoCommand, 0);
    ::PostMessage(m_hMain, WM_KEYDOWN, 'Z', 0);
    ::PostThreadMessage(::GetCurrentThreadId(), kMarker, 1, 0);
    pDialog->SetPos(1);
    // Twice: what the first pass posted again is not run by the next one either.
    pDialog->SetPos(2);
    EXPECT_TRUE(::IsWindow(m_hMain));
    EXPECT_TRUE(Queued(m_hMain, WM_CLOSE));
    EXPECT_FALSE(Queued(m_hMain, WM_KEYDOWN)) << "a key for the disabled main window is dropped";
    std::vector<WPARAM> commands;
    MSG msg;
    while (::PeekMessage(&msg, m_hMain, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        commands.push_back(msg.wParam);
    EXPECT_EQ((std::vector<WPARAM>{kExitCommand, kUndoCommand}), commands) << "in their order";
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, kMarker, kMarker, PM_REMOVE)) << "the thread message";
    EXPECT_EQ(nullptr, msg.hwnd);

    // WM_QUIT: the pass ends there, the request stays.
    ::PostQuitMessage(3);
    ::PostMessage(pDialog->GetSafeHwnd(), kMarker, 0, 0);
    pDialog->SetPos(3);
    EXPECT_FALSE(Queued(pDialog->GetSafeHwnd(), kMarker)) << "posted before the quit was taken";
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
    pDialog->Destroy();
}

// A handler run by the pump destroys the window: the pass ends there (the input after it stays
// queued), the main window is enabled again, and the operation's later reports do no harm.
TEST_F(ShellProgress, AWindowDestroyedInsideThePumpEndsIt)
{
    auto* pDialog = new CProgressDlg(m_pFrame);
    const HWND hDialog = pDialog->GetSafeHwnd();
    ASSERT_NE(nullptr, hDialog);
    CGetMessageHook hook([&](const MSG& msg) {
        if (msg.message == kMarker && msg.hwnd == hDialog)
            ::DestroyWindow(hDialog);
    });
    ASSERT_TRUE(hook.Installed());
    ::PostMessage(hDialog, kMarker, 0, 0);
    ::PostMessage(m_hMain, WM_KEYDOWN, 'Z', 0);
    pDialog->SetPos(1);
    EXPECT_FALSE(::IsWindow(hDialog));
    EXPECT_TRUE(Queued(m_hMain, WM_KEYDOWN)) << "the pump ended with the window";
    ExpectHeld(false, "after the window was destroyed");
    pDialog->SetText(u"more");
    pDialog->SetRange(0, 10);
    pDialog->SetPos(2);
    EXPECT_FALSE(pDialog->IsCancelled());
    pDialog->Destroy();
}

// File > Export... of a long song: the window shows the rising positions (each one sent once,
// however many blocks report it), holds the main window and its popup, keeps Exit and Close
// posted meanwhile for later; a click on Cancel stops the export at that position, silently,
// and the main window is enabled again with the window gone.
TEST_F(ShellProgress, CancelInTheProgressWindowStopsALongExport)
{
    ASSERT_NO_FATAL_FAILURE(MakeLongSong(m_pModel));
    GetAppConfig()->SetExportFolder(CString(WindowsPathFromHost(m_hostFolder.c_str()).c_str()));
    ASSERT_TRUE(SUCCEEDED(GetTransport()->CloseAudioDevice()));

    // Each position the window shows, seen as the bar is told; the third one clicks Cancel.
    struct CSeen
    {
        std::vector<int> positions;
        HWND hDialog = nullptr;
        bool bHeld = false;
        CString strCaption;
        CString strText;
    } seen;
    static CSeen* s_pSeen = nullptr;
    static HWND s_hMain = nullptr;
    static HWND s_hPopup = nullptr;
    s_pSeen = &seen;
    s_hMain = m_hMain;
    s_hPopup = m_hPopup;
    HOOKPROC proc = [](int nCode, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto* pCall = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (nCode == HC_ACTION && pCall->message == PBM_SETPOS && ::GetDlgCtrlID(pCall->hwnd) == CProgressDlg::IDC_PROGRESS)
        {
            CSeen& s = *s_pSeen;
            s.positions.push_back(static_cast<int>(pCall->wParam));
            s.hDialog = ::GetParent(pCall->hwnd);
            if (s.positions.size() == 1)
            {
                s.bHeld = !::IsWindowEnabled(s_hMain) && !::IsWindowEnabled(s_hPopup);
                WCHAR sz[260] = {};
                ::GetWindowText(s.hDialog, sz, 260);
                s.strCaption = sz;
                ::GetDlgItemText(s.hDialog, CProgressDlg::IDC_STATUS, sz, 260);
                s.strText = sz;
                ::PostMessage(s_hMain, WM_COMMAND, kExitCommand, 0);
                ::PostMessage(s_hMain, WM_CLOSE, 0, 0);
            }
            if (s.positions.size() == 3)
                PostClick(::GetDlgItem(s.hDialog, IDCANCEL));
        }
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    };
    HHOOK hHook = ::SetWindowsHookEx(WH_CALLWNDPROC, proc, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(nullptr, hHook);

    const CString strBoxBefore = shelltest::LastMessageBoxText();
    SyntheticInput input;
    input.After(20).Do([&] { ::SetDlgItemText(::GetActiveWindow(), cmb13, u"Long"); });
    input.Press(VK_RETURN);
    m_pFrame->SendMessage(WM_COMMAND, kExportCommand, 0);
    ::UnhookWindowsHookEx(hHook);
    s_pSeen = nullptr;
    // (Not input.Run(): it would run the commands kept for the program's loop.)
    EXPECT_EQ(0u, input.Pending());
    EXPECT_EQ(0, input.Stalls());

    ASSERT_EQ(3u, seen.positions.size()) << "the export stopped at the position where Cancel was pressed";
    EXPECT_LT(seen.positions[0], seen.positions[1]);
    EXPECT_LT(seen.positions[1], seen.positions[2]);
    EXPECT_LT(seen.positions[2], 50);
    EXPECT_TRUE(seen.bHeld) << "the main window and its popup were disabled during the export";
    EXPECT_EQ(0, seen.strCaption.Find(u"Exporting")) << ToUtf8(seen.strCaption.GetString(), seen.strCaption.GetLength());
    EXPECT_GE(seen.strText.Find(u"Long.wav"), 0) << ToUtf8(seen.strText.GetString(), seen.strText.GetLength());
    EXPECT_FALSE(::IsWindow(seen.hDialog));
    ExpectHeld(false, "after the export");
    EXPECT_EQ(strBoxBefore, shelltest::LastMessageBoxText()) << "a cancelled export says nothing";
    EXPECT_TRUE(::IsWindow(m_hMain));
    EXPECT_TRUE(Queued(m_hMain, WM_CLOSE)) << "Close waits for the program's loop";
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, m_hMain, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(kExitCommand, msg.wParam);
}

// The engine's audio progress shows on the same window through the engine's hook: the caption
// is the window's title, the detail its status line; Cancel answers 0 when cancelling is
// allowed, and a total of 0 closes the window.
TEST_F(ShellProgress, TheEnginesProgressReportsGoToTheWindow)
{
    CAudioProgressDlg* pProgress = GetAudioProgressDlg();
    ASSERT_NE(nullptr, pProgress);
    EXPECT_EQ(1, pProgress->Report(1, 10, u"Building Waveforms", u"Clip.wav", TRUE));
    const HWND hDialog = FindProgressWindow();
    ASSERT_NE(nullptr, hDialog);
    WCHAR sz[64] = {};
    ::GetWindowText(hDialog, sz, 64);
    EXPECT_EQ(CString(u"Building Waveforms"), CString(sz));
    ::GetDlgItemText(hDialog, CProgressDlg::IDC_STATUS, sz, 64);
    EXPECT_EQ(CString(u"Clip.wav"), CString(sz));
    ExpectHeld(true, "during the engine's report");
    PostClick(::GetDlgItem(hDialog, IDCANCEL));
    EXPECT_EQ(1, pProgress->Report(2, 10, nullptr, nullptr, TRUE)) << "the click is taken at this report";
    EXPECT_EQ(1, pProgress->Report(3, 10, nullptr, nullptr, FALSE)) << "cancelling not allowed";
    EXPECT_EQ(0, pProgress->Report(4, 10, nullptr, nullptr, TRUE));
    EXPECT_EQ(1, pProgress->Report(0, 0, nullptr, nullptr, TRUE));
    EXPECT_FALSE(::IsWindow(hDialog));
    ExpectHeld(false, "after the engine's report");
}

// The model's, the engine's and the audio files' hooks, as the start-up installs them, each make
// the program's progress window over the main window.
TEST_F(ShellProgress, EveryLayersHookMakesTheProgramsWindow)
{
    struct
    {
        const char* name;
        IAudioFileProgress* (*pfnCreate)();
    } hooks[] = {{"model", GetProgressWindowHook().pfnCreateProgress},
                 {"engine", GetEngineUiHooks().pfnCreateProgress},
                 {"audio files", GetAudioFileUiHooks().pfnCreateProgress}};
    for (const auto& hook : hooks)
    {
        SCOPED_TRACE(hook.name);
        IAudioFileProgress* pProgress = hook.pfnCreate();
        ASSERT_NE(nullptr, pProgress);
        const HWND hDialog = FindProgressWindow();
        ASSERT_NE(nullptr, hDialog);
        EXPECT_EQ(m_hMain, ::GetWindow(hDialog, GW_OWNER));
        ExpectHeld(true, "while it is up");
        pProgress->Destroy();
        EXPECT_FALSE(::IsWindow(hDialog));
        ExpectHeld(false, "after it went");
    }
}

// The real-display test's project: a song of an hour (a pattern at measure 1800), whose export
// runs long enough for a click on Cancel. Written where MORVANE_LONG_SONG_PROJECT says;
// without it the test is skipped.
TEST_F(ShellLongSongProject, Write)
{
    const char* pszPath = getenv("MORVANE_LONG_SONG_PROJECT");
    if (pszPath == nullptr)
        GTEST_SKIP() << "the display test names the project to write";
    ASSERT_TRUE(Start(u""));
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    ASSERT_NO_FATAL_FAILURE(MakeLongSong(pDoc->GetMidiDoc(), 1800));
    EXPECT_TRUE(pDoc->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));
}
