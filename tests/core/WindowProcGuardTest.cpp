// The window-procedure guard on headless windows: a fault inside a guarded procedure is
// reported with the call's text and the window keeps working; unsubclassing restores the old
// procedure; the creation hook guards the windows made while a guarded view is being created.

#include "Win32.h"
#include "WindowProcGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
const UINT kMsgThrow = WM_USER + 1;
const UINT kMsgAnswer = WM_USER + 2;
const UINT kMsgCrash = WM_USER + 3;

// A plug-in's window: throws, answers 42, or writes through a bad pointer.
LRESULT CALLBACK PlugInProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case kMsgThrow:
        throw std::runtime_error("property page failed");
    case kMsgAnswer:
        return 42;
    case kMsgCrash:
        {
            volatile uintptr_t unmapped = 16;  // read at run time: the compiler cannot see the bad write
            *reinterpret_cast<volatile int*>(unmapped) = 1;
        }
        return 1;
    default:
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    }
}

HWND CreatePlugInWindow()
{
    static ATOM s_atom = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &PlugInProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = u"GuardTestPage";
        return RegisterClass(&wc);
    }();
    EXPECT_NE(0, s_atom);
    return CreateWindowEx(0, u"GuardTestPage", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                          GetModuleHandle(nullptr), nullptr);
}

struct ReportedFault
{
    DWORD dwCode;
    std::string strText;
};
std::vector<ReportedFault> g_faults;
LONG g_nFilterAnswer = EXCEPTION_EXECUTE_HANDLER;

LONG RecordingFilter(EXCEPTION_POINTERS* pPointers, const char* pszCall)
{
    g_faults.push_back({pPointers && pPointers->ExceptionRecord ? pPointers->ExceptionRecord->ExceptionCode : 0,
                        pszCall ? pszCall : ""});
    return g_nFilterAnswer;
}

class WindowProcGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_faults.clear();
        g_nFilterAnswer = EXCEPTION_EXECUTE_HANDLER;
        SetWindowProcGuardFilter(&RecordingFilter);
    }
    void TearDown() override
    {
        for (HWND hWnd : m_windows)
            if (IsWindow(hWnd))
                DestroyWindow(hWnd);
        UnsubclassWindowProcGuarded(nullptr);  // purges the entries of destroyed windows
        SetWindowProcGuardFilter(nullptr);
    }
    HWND NewWindow()
    {
        HWND hWnd = CreatePlugInWindow();
        m_windows.push_back(hWnd);
        return hWnd;
    }
    std::vector<HWND> m_windows;
};

TEST_F(WindowProcGuard, ExceptionIsReportedAndTheWindowKeepsWorking)
{
    HWND hWnd = NewWindow();
    ASSERT_NE(nullptr, hWnd);
    SubclassWindowProcGuarded(hWnd);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&GuardedWindowProc), GetWindowLongPtr(hWnd, GWLP_WNDPROC));
    EXPECT_TRUE(IsWindowProcGuarded(hWnd));

    EXPECT_EQ(42, SendMessage(hWnd, kMsgAnswer, 0, 0));
    EXPECT_EQ(0, SendMessage(hWnd, kMsgThrow, 0x12, 0x34));
    ASSERT_EQ(1u, g_faults.size());
    EXPECT_EQ(EXCEPTION_CPLUSPLUS, g_faults[0].dwCode);
    char szExpected[256];
    std::snprintf(szExpected, sizeof(szExpected),
                  "CallWindowProcA(hWnd=%08lx[GuardTestPage], uMsg=00000401, wParam=00000012, lParam=00000034)\r\n",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hWnd)));
    EXPECT_EQ(szExpected, g_faults[0].strText);

    // Still the same window, still answering.
    EXPECT_EQ(42, SendMessage(hWnd, kMsgAnswer, 0, 0));
    EXPECT_EQ(0, SendMessage(hWnd, kMsgThrow, 0, 0));
    EXPECT_EQ(2u, g_faults.size());
    EXPECT_TRUE(SetWindowText(hWnd, u"Page"));
    WCHAR szText[16] = {};
    EXPECT_EQ(4, GetWindowText(hWnd, szText, 16));
}

TEST_F(WindowProcGuard, ExceptionPassesOnWhenTheFilterDoesNotHandleIt)
{
    HWND hWnd = NewWindow();
    SubclassWindowProcGuarded(hWnd);
    g_nFilterAnswer = EXCEPTION_CONTINUE_SEARCH;
    EXPECT_THROW(GuardedWindowProc(hWnd, kMsgThrow, 0, 0), std::runtime_error);
    EXPECT_EQ(1u, g_faults.size());
    g_nFilterAnswer = EXCEPTION_EXECUTE_HANDLER;
    EXPECT_EQ(42, SendMessage(hWnd, kMsgAnswer, 0, 0));
}

TEST_F(WindowProcGuard, UnsubclassingRestoresTheOldProcedureAndPurgesDeadWindows)
{
    HWND hA = NewWindow();
    HWND hB = NewWindow();
    const LONG_PTR oldProc = GetWindowLongPtr(hA, GWLP_WNDPROC);
    SubclassWindowProcGuarded(hA);
    SubclassWindowProcGuarded(hB);
    SubclassWindowProcGuarded(hA);  // twice: still one entry, still the class procedure behind it
    EXPECT_EQ(2u, GetGuardedWindowCount());

    UnsubclassWindowProcGuarded(hA);
    EXPECT_EQ(oldProc, GetWindowLongPtr(hA, GWLP_WNDPROC));
    EXPECT_FALSE(IsWindowProcGuarded(hA));
    EXPECT_EQ(42, SendMessage(hA, kMsgAnswer, 0, 0));
    EXPECT_THROW(SendMessage(hA, kMsgThrow, 0, 0), std::runtime_error);  // unguarded again
    EXPECT_TRUE(g_faults.empty());

    // B is destroyed without passing through the hook: its entry goes at the next unsubclassing.
    DestroyWindow(hB);
    EXPECT_EQ(1u, GetGuardedWindowCount());
    UnsubclassWindowProcGuarded(hA);
    EXPECT_EQ(0u, GetGuardedWindowCount());
}

TEST_F(WindowProcGuard, WindowWithoutEntryGetsZeroForEveryMessage)
{
    HWND hWnd = NewWindow();
    SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GuardedWindowProc));
    EXPECT_EQ(0, SendMessage(hWnd, kMsgAnswer, 0, 0));
    EXPECT_EQ(0, SendMessage(hWnd, kMsgThrow, 0, 0));
    EXPECT_TRUE(g_faults.empty());
    SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlugInProc));
}

TEST_F(WindowProcGuard, HookGuardsWindowsCreatedDuringAGuardedCreationOnly)
{
    ASSERT_TRUE(AddGuardHookUser());
    ASSERT_TRUE(AddGuardHookUser());  // a second view shares the hook
    BeginGuardedCreation();
    EXPECT_EQ(1, GetGuardedCreationCount());
    HWND hPage = NewWindow();
    EndGuardedCreation();
    HWND hOther = NewWindow();
    EXPECT_TRUE(IsWindowProcGuarded(hPage));
    EXPECT_FALSE(IsWindowProcGuarded(hOther));
    EXPECT_EQ(0, SendMessage(hPage, kMsgThrow, 0, 0));
    EXPECT_EQ(1u, g_faults.size());

    // Destruction passes through the hook, which takes the window out of the map.
    DestroyWindow(hPage);
    EXPECT_EQ(0u, GetGuardedWindowCount());

    ReleaseGuardHookUser();
    BeginGuardedCreation();
    HWND hStillHooked = NewWindow();
    EXPECT_TRUE(IsWindowProcGuarded(hStillHooked));
    ReleaseGuardHookUser();  // the last user removes the hook
    HWND hAfter = NewWindow();
    EndGuardedCreation();
    EXPECT_FALSE(IsWindowProcGuarded(hAfter));
    EndGuardedCreation();  // unbalanced: stays at 0
    EXPECT_EQ(0, GetGuardedCreationCount());
}

// A hardware fault cannot be unwound out of the procedure: it is reported with the call's text
// and the process ends with the fault's signal.
void CrashInGuardedWindow()
{
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    SetWindowProcGuardFilter(nullptr);  // the default filter writes to the standard error stream
    HWND hWnd = CreatePlugInWindow();
    SubclassWindowProcGuarded(hWnd);
    SendMessage(hWnd, kMsgCrash, 5, 6);
}

TEST(WindowProcGuardDeathTest, HardwareFaultIsReportedWithTheCallThenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashInGuardedWindow(), ::testing::KilledBySignal(SIGSEGV),
                "Exception c0000005 in CallWindowProcA\\(hWnd=[0-9a-f]+\\[GuardTestPage\\], uMsg=00000403, "
                "wParam=00000005, lParam=00000006\\)");
}
}  // namespace
