/*
 * Checks two decisions of the application's message loop: which messages may start idle
 * processing, and which keys become accelerator commands. The first test feeds messages to
 * IsIdleMessage under a clock it moves by hand. The second sends key messages through
 * PreTranslateMessage with a recording frame as the main window, so each result can be compared
 * with the commands that arrived.
 */
#include "CFrameWnd.h"
#include "CMorvaApp.h"
#include "ManualClock.h"
#include "UiResources.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    // A main window whose accelerators record the commands they give.
    class CKeyFrame : public CFrameWnd
    {
    public:
        CKeyFrame()
        {
            // Commands 100 to 105 must stay within the range in the message map, or a translated
            // key would leave no record. The table holds every key the test sends, so 'A' refused
            // in the help window is not for want of an accelerator.
            ACCEL keys[] = {{FVIRTKEY, VK_SPACE, 100}, {FVIRTKEY, 'A', 101}, {FVIRTKEY, VK_DELETE, 102},
                            {FVIRTKEY, 'R', 103},      {FVIRTKEY, 'W', 104}, {FVIRTKEY, 0x2C, 105}};
            m_hAccelTable = CreateAcceleratorTable(keys, 6);
        }

        std::vector<UINT> commands;

    protected:
        afx_msg void OnKey(UINT nId) { commands.push_back(nId); }
        DECLARE_MESSAGE_MAP()
    };

    BEGIN_MESSAGE_MAP(CKeyFrame, CFrameWnd)
        ON_COMMAND_RANGE(100, 105, OnKey)
    END_MESSAGE_MAP()

    HWND MakeChild(HWND hParent, LPCWSTR pszClass)
    {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = pszClass;
        // The result is ignored because "Plain Child" is registered twice, once for each window of
        // that class.
        RegisterClass(&wc);
        return CreateWindowEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, hParent, nullptr, nullptr, nullptr);
    }
}

TEST(ShellMessageLoop, MouseMovesNeverStartIdleAndTimersAtMostTwiceASecond)
{
    ManualClock clock;
    CMorvaApp app;
    MSG timer = {};
    timer.message = WM_TIMER;
    MSG move = {};
    move.message = WM_MOUSEMOVE;
    MSG ncMove = {};
    ncMove.message = WM_NCMOUSEMOVE;
    MSG key = {};
    key.message = WM_KEYDOWN;

    // Refused timers do not restart the half second: after the first TRUE, 30 + 300 + 169 = 499 ms
    // is refused and 1 ms more is accepted. The count then begins again, so 499 ms is refused and
    // 2499 ms accepted.
    struct
    {
        std::chrono::milliseconds after;  // since the previous step
        BOOL idle;
    } burst[] = {{0ms, TRUE}, {30ms, FALSE}, {300ms, FALSE}, {169ms, FALSE}, {1ms, TRUE}, {499ms, FALSE}, {2000ms, TRUE}};
    for (const auto& step : burst)
    {
        clock.AdvanceBy(step.after);
        EXPECT_EQ(step.idle, app.IsIdleMessage(&timer)) << step.after.count();
        move.pt.x += 5;  // a new position each time: still no idle processing
        EXPECT_FALSE(app.IsIdleMessage(&move));
        EXPECT_FALSE(app.IsIdleMessage(&ncMove));
        EXPECT_TRUE(app.IsIdleMessage(&key));
    }
}

TEST(ShellMessageLoop, KeysOfTheHelpWindowReachTheAcceleratorsOnlyWhenExempt)
{
    CMorvaApp app;
    auto* pFrame = new CKeyFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"keys"));
    app.m_pMainWnd = pFrame;
    HWND hHelp = MakeChild(pFrame->GetSafeHwnd(), u"HH Parent");
    HWND hInsideHelp = MakeChild(hHelp, u"Plain Child");
    // Same class as hInsideHelp, so only the parent differs between their 'A' cases.
    HWND hPlain = MakeChild(pFrame->GetSafeHwnd(), u"Plain Child");

    struct
    {
        HWND focus;
        UINT message;
        WPARAM key;
        BOOL translated;
    } cases[] = {
        {hInsideHelp, WM_KEYDOWN, 'A', FALSE},      {hInsideHelp, WM_KEYDOWN, VK_SPACE, TRUE},
        {hInsideHelp, WM_KEYDOWN, VK_DELETE, TRUE}, {hInsideHelp, WM_KEYDOWN, 'R', TRUE},
        {hInsideHelp, WM_KEYDOWN, 'W', TRUE},       {hInsideHelp, WM_KEYDOWN, 0x2C, TRUE},
        {hInsideHelp, WM_SYSKEYDOWN, VK_SPACE, FALSE}, {hHelp, WM_KEYDOWN, 'A', FALSE},
        {hPlain, WM_KEYDOWN, 'A', TRUE},
    };
    for (const auto& c : cases)
    {
        SetFocus(c.focus);
        pFrame->commands.clear();
        MSG msg = {};
        msg.hwnd = c.focus;
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(c.translated, app.PreTranslateMessage(&msg)) << c.key;
        EXPECT_EQ(c.translated ? 1u : 0u, pFrame->commands.size()) << c.key;
    }
    // The application object outlives the frame, so its pointer is cleared before the window goes.
    app.m_pMainWnd = nullptr;
    pFrame->DestroyWindow();
}
