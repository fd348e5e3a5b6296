// The Options and Help commands through the main window: tap tempo from the \ key, the
// program switches with their check marks (the transport group moving to the left), the
// remote-control quick assignment, scrolling with the now time through the Scroll Lock key (the
// display's own key too), MIDI sync, the step sequencer's defaults, the web pages and the
// readme, the metronome key lighting the bar, and the items whose dialogs are still to come.

#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CNWControl.h"
#include "CRecorder.h"
#include "CTempoMap.h"
#include "CTransport.h"
#include "IRCQuickModDialog.h"
#include "InputApi.h"
#include "ManualClock.h"
#include "PresenterKeys.h"
#include "ShellApi.h"
#include "ShellCommands.h"

#include <SDL_keycode.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    std::vector<std::string> g_launched;

    BOOL RecordLaunch(const char* pszTarget)
    {
        g_launched.emplace_back(pszTarget);
        return TRUE;
    }

    class ShellOptionsCommands : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellCommands::SetUp();
            if (HasFatalFailure())
                return;
            g_launched.clear();
            m_pfnLauncher = SetShellLauncher(RecordLaunch);
        }

        void TearDown() override
        {
            SetShellLauncher(m_pfnLauncher);
            ShellCommands::TearDown();
        }

        // A key pressed over the main window, as the message loop hands it on.
        BOOL PressKey(WPARAM vk)
        {
            m_pFrame->SetFocus();
            MSG msg = {};
            msg.hwnd = m_pFrame->GetSafeHwnd();
            msg.message = WM_KEYDOWN;
            msg.wParam = vk;
            return m_pApp->PreTranslateMessage(&msg);
        }

        void SetScrollLock(BOOL bOn)
        {
            BYTE keys[256] = {};
            ::GetKeyboardState(keys);
            keys[VK_SCROLL] = bOn ? 1 : 0;
            ::SetKeyboardState(keys);
        }

        PFN_SHELL_LAUNCHER m_pfnLauncher = nullptr;
    };
}

// The \ key taps the tempo: taps half a second apart give 120 BPM as one undo step. While the
// recorder records the command is greyed and a tap changes nothing.
TEST_F(ShellOptionsCommands, TheBackslashKeyTapsTheTempoUnlessRecording)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetSongTempoAt(0, 9000, FALSE, nullptr)));
    ManualClock clock;
    int nBefore = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nBefore));
    EXPECT_TRUE(Update(33032).bEnabled);
    EXPECT_TRUE(PressKey(VK_OEM_5));
    clock.AdvanceBy(500ms);
    EXPECT_TRUE(PressKey(VK_OEM_5));
    EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0));
    int nAfter = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nAfter));
    EXPECT_EQ(nBefore + 1, nAfter);

    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kArrangement));
    EXPECT_FALSE(Update(33032).bEnabled);
    for (int i = 0; i < 3; ++i)
    {
        clock.AdvanceBy(250ms);
        Command(33032);
    }
    EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0)) << "taps at 240 BPM while recording";
    ASSERT_TRUE(SUCCEEDED(pRecorder->AbortRecording()));
    EXPECT_TRUE(Update(33032).bEnabled);
}

// Each switch flips its setting, shows it with a check mark and is kept in MORVANE.INI at exit.
// Show Transport At Left moves the transport group next to the left panel at once.
TEST_F(ShellOptionsCommands, SwitchesFlipTheirSettingsAndShowTransportAtLeftMovesTheGroup)
{
    CMainCtrlView* pBar = m_pFrame->GetMainCtrlView();
    ASSERT_NE(nullptr, pBar);
    m_pFrame->ShowWindow(SW_RESTORE);
    m_pFrame->SetWindowPos(nullptr, 0, 0, 1600, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CNWControl* pPlay = pBar->GetControl(CMainCtrlView::kPlay);
    ASSERT_NE(nullptr, pPlay);
    const int xCentred = pPlay->GetRect().left;

    struct
    {
        UINT nId;
        const char16_t* pszKey;
    } switches[] = {
        {33094, u"OpenLastProjectAtStartup"},
        {33095, u"LeftClickSetsNow"},
        {33096, u"RightClickSetsNow"},
        {33097, u"ShowTransportMultiMonitors"},
    };
    std::vector<int> before;
    for (const auto& s : switches)
    {
        const CState state = Update(s.nId);
        EXPECT_TRUE(state.bEnabled) << s.nId;
        before.push_back(state.nCheck);
        Command(s.nId);
        EXPECT_EQ(before.back() ? 0 : 1, Update(s.nId).nCheck) << s.nId;
    }
    EXPECT_TRUE(GetAppConfig()->GetShowTransportMultiMonitors());
    const int xLeft = pPlay->GetRect().left;
    EXPECT_LT(xLeft, xCentred);

    Command(33097);
    EXPECT_EQ(xCentred, pPlay->GetRect().left);
    Command(33097);

    Exit();
    for (size_t i = 0; i < std::size(switches); ++i)
        EXPECT_EQ(CString(before[i] ? u"0" : u"1"), IniValue(switches[i].pszKey)) << switches[i].nId;
}

// Options > Scroll with Now Time presses Scroll Lock: checked while Scroll Lock is off.
TEST_F(ShellOptionsCommands, ScrollWithNowTimePressesScrollLock)
{
    SetScrollLock(TRUE);
    EXPECT_EQ(0, Update(33067).nCheck);
    Command(33067);
    HeadlessPumpMessages();
    EXPECT_EQ(1, Update(33067).nCheck);
    Command(33067);
    HeadlessPumpMessages();
    EXPECT_EQ(0, Update(33067).nCheck);
    SetScrollLock(FALSE);
}

// The keyboard's own Scroll Lock key, as the display reports it, switches Scroll with Now Time
// just as the menu item does: the key and the item switch one state.
TEST_F(ShellOptionsCommands, TheScrollLockKeyOfTheDisplaySwitchesScrollWithNowTime)
{
    SetScrollLock(FALSE);
    m_pFrame->SetFocus();
    auto pressScrollLock = [] {
        UiPresenterKey(SDLK_SCROLLLOCK, KMOD_NONE, true);
        UiPresenterKey(SDLK_SCROLLLOCK, KMOD_NONE, false);
        HeadlessPumpMessages();
    };
    EXPECT_EQ(1, Update(33067).nCheck);
    pressScrollLock();
    EXPECT_EQ(0, Update(33067).nCheck);
    Command(33067);
    HeadlessPumpMessages();
    EXPECT_EQ(1, Update(33067).nCheck);
    pressScrollLock();
    EXPECT_EQ(0, Update(33067).nCheck);
    pressScrollLock();
    EXPECT_EQ(1, Update(33067).nCheck);
}

// Send MIDI Sync is greyed while no sync output port is chosen, and then changes nothing.
TEST_F(ShellOptionsCommands, SendMidiSyncIsGreyedWithoutAnOutputPort)
{
    EXPECT_FALSE(Update(33083).bEnabled);
    EXPECT_EQ(0, Update(33083).nCheck);
}

// Each default step size and count is stored; only the item with the stored value is checked.
TEST_F(ShellOptionsCommands, StepDefaultsStoreTheirValueAndCheckOnlyThemselves)
{
    const UINT sizes[] = {33012, 33006, 32843, 32844, 33007, 33008, 33009, 33010, 33011};
    const UINT counts[] = {33013, 33014, 33015, 33016};
    for (LONG n = 0; n < static_cast<LONG>(std::size(sizes)); ++n)
    {
        Command(sizes[n]);
        EXPECT_EQ(n, GetAppConfig()->GetDefaultStepSize()) << sizes[n];
        for (UINT nOther : sizes)
            EXPECT_EQ(nOther == sizes[n] ? 1 : 0, Update(nOther).nCheck) << sizes[n] << " " << nOther;
    }
    for (LONG n = 0; n < static_cast<LONG>(std::size(counts)); ++n)
    {
        Command(counts[n]);
        EXPECT_EQ(n, GetAppConfig()->GetDefaultStepCount()) << counts[n];
        for (UINT nOther : counts)
            EXPECT_EQ(nOther == counts[n] ? 1 : 0, Update(nOther).nCheck) << counts[n] << " " << nOther;
    }
    // Follow Snap Grid stores 0.
    Command(33012);
    EXPECT_EQ(0, GetAppConfig()->GetDefaultStepSize());
}

// The two web pages open through the desktop's handler; the readme opens from the program
// folder, and a missing one says it was not found.
TEST_F(ShellOptionsCommands, HelpPagesOpenAndAMissingReadmeIsNotFound)
{
    Command(32941);
    Command(33098);
    ASSERT_EQ(2u, g_launched.size());
    EXPECT_EQ("https://www.quillane-music.example/Owners/Morvane/", g_launched[0]);
    EXPECT_EQ("https://www.morvane.example/", g_launched[1]);

    HeadlessQueueMessageBoxAnswer(IDOK);
    Command(32943);
    EXPECT_EQ(CString(u"Could not open Readme.RTF. File not found."), shelltest::LastMessageBoxText());
    EXPECT_EQ(2u, g_launched.size());

    std::ofstream(m_hostFolder + "/Readme.RTF") << "{\\rtf1 readme}";
    Command(32943);
    ASSERT_EQ(3u, g_launched.size());
    EXPECT_NE(std::string::npos, g_launched[2].find("Readme.RTF")) << g_launched[2];
}

// Metronome On/Off (C) lights the transport bar's metronome button at once and marks the
// project modified.
TEST_F(ShellOptionsCommands, MetronomeKeyLightsTheBarButtonAndMarksTheProject)
{
    CMainCtrlView* pBar = m_pFrame->GetMainCtrlView();
    ASSERT_NE(nullptr, pBar);
    CNWControl* pButton = pBar->GetControl(CMainCtrlView::kMetronome);
    ASSERT_NE(nullptr, pButton);
    GetTransport()->SetMetronomeMode(0);
    pBar->RefreshControls();
    ASSERT_FALSE(pButton->GetCheck());
    m_pDoc->SetModifiedFlag(FALSE);

    EXPECT_TRUE(PressKey('C'));
    EXPECT_NE(0, GetTransport()->GetMetronomeMode());
    EXPECT_TRUE(pButton->GetCheck());
    EXPECT_TRUE(m_pDoc->IsModified());

    Command(32879);
    EXPECT_EQ(0, GetTransport()->GetMetronomeMode());
    EXPECT_FALSE(pButton->GetCheck());
}

namespace
{
    // The "MIDI Remote Control" dialog as a script: notes how it was run and cancels.
    class CScriptedQuickModDialog : public IRCQuickModDialog
    {
    public:
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>*) override
        {
            ++nRuns;
            nLastSelected = nSelected;
            nLastEntries = pEntries ? static_cast<int>(pEntries->size()) : -1;
            return kCancel;
        }
        int nRuns = 0;
        int nLastSelected = -2;
        int nLastEntries = -1;
    };
}

// Options > MIDI Remote Control... opens the quick assignment over the project's bindings with
// no row chosen.
TEST_F(ShellOptionsCommands, RemoteControlOpensTheQuickAssignmentWithNothingPreselected)
{
    IRCQuickModDialog* pInstalled = GetRCQuickModDialog();
    CScriptedQuickModDialog dialog;
    SetRCQuickModDialog(&dialog);
    Command(32906);
    SetRCQuickModDialog(pInstalled);
    EXPECT_EQ(1, dialog.nRuns);
    EXPECT_EQ(-1, dialog.nLastSelected);
}
