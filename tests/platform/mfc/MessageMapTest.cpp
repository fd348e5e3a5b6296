// Message maps: window messages reach their handlers with the MFC arguments, derived maps
// come before their bases, unhandled messages reach the default procedure, registered
// messages and notifications (to the parent and reflected to the control) are dispatched.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The range holds ten IDs, 40010 to 40019, both ends included.
const UINT ID_TEST_CMD = 40001;
const UINT ID_RANGE_FIRST = 40010;
const UINT ID_RANGE_LAST = 40019;
const UINT ID_CHILD = 7;
// Notification codes are unsigned, and a negative number cast this way becomes a large value.
const UINT NM_TEST_NOTIFY = static_cast<UINT>(-1000);

// The number is assigned at run time and cannot be a constant, so the message map refers to this
// variable.
UINT g_nRegisteredMsg = ::RegisterWindowMessage(u"MfcTest_Registered");

// The members start with values that the tests do not send, such as 99 for the size type, so a
// handler that never ran is noticed.
class CBaseTestWnd : public CWnd
{
public:
    std::vector<std::string> m_log;
    UINT m_nFlags = 0;
    CPoint m_point;
    UINT m_nSizeType = 99;
    int m_cx = -1;
    int m_cy = -1;
    UINT_PTR m_nTimer = 0;
    UINT m_nRangeID = 0;

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        m_log.push_back("base down");
        m_nFlags = nFlags;
        m_point = point;
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        m_nSizeType = nType;
        m_cx = cx;
        m_cy = cy;
        // Passes the message on to the default handling after noting its arguments.
        CWnd::OnSize(nType, cx, cy);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTestWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_SIZE()
END_MESSAGE_MAP()

class CTestWnd : public CBaseTestWnd
{
public:
    // The handlers are not virtual, and dispatch stops at the first matching entry, so the base
    // handler runs only because it is called here.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        m_log.push_back("derived down");
        CBaseTestWnd::OnLButtonDown(nFlags, point);
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { m_nTimer = nIDEvent; }
    afx_msg LRESULT OnAppMessage(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam + lParam); }
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); }
    afx_msg void OnTestCmd() { m_log.push_back("command"); }
    afx_msg void OnRange(UINT nID) { m_nRangeID = nID; }
    // The value stored through pResult becomes the return value of the sender's SendMessage.
    afx_msg void OnTestNotify(NMHDR* pNMHDR, LRESULT* pResult)
    {
        m_log.push_back("notify " + std::to_string(pNMHDR->idFrom));
        *pResult = 42;
    }
    // The base result has to be returned, because -1 would make the window's creation fail.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        m_log.push_back("create");
        return CWnd::OnCreate(lpcs);
    }

    DECLARE_MESSAGE_MAP()
};

// A message without an entry here is looked up in the map of CBaseTestWnd next; WM_SIZE gets to
// its handler that way.
BEGIN_MESSAGE_MAP(CTestWnd, CBaseTestWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(WM_APP + 3, OnAppMessage)
    ON_REGISTERED_MESSAGE(g_nRegisteredMsg, OnRegistered)
    ON_COMMAND(ID_TEST_CMD, OnTestCmd)
    ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
    ON_NOTIFY(NM_TEST_NOTIFY, ID_CHILD, OnTestNotify)
END_MESSAGE_MAP()

// A control that handles its own notification before its parent sees it.
class CReflectingChild : public CWnd
{
public:
    int m_nReflected = 0;
    BOOL m_bHandle = TRUE;
    // With plain reflection the notification counts as handled once this has run, so the parent
    // gets nothing.
    afx_msg void OnReflectedNotify(NMHDR*, LRESULT* pResult)
    {
        ++m_nReflected;
        *pResult = 7;
    }
    // The EX form lets the return value decide: TRUE ends the handling here, FALSE passes the
    // notification on to the parent.
    afx_msg BOOL OnReflectedClick()
    {
        ++m_nReflected;
        return m_bHandle;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
    ON_NOTIFY_REFLECT(NM_TEST_NOTIFY, OnReflectedNotify)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"test", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                   nullptr, nullptr));
    }
    void TearDown() override
    {
        // One test destroys the window itself, which leaves m_hWnd null.
        if (m_wnd.m_hWnd != nullptr)
            m_wnd.DestroyWindow();
        HeadlessPumpMessages();
    }
    CTestWnd m_wnd;
};

TEST_F(MessageMapTest, HandlersGetTheirArgumentsAndDerivedMapsComeFirst)
{
    // Messages sent while CreateEx was still running already reached this object. at() throws on
    // an empty log instead of reading past its end.
    EXPECT_EQ("create", m_wnd.m_log.at(0));  // the object got the window's first messages
    EXPECT_EQ(&m_wnd, CWnd::FromHandlePermanent(m_wnd.m_hWnd));
    m_wnd.m_log.clear();

    // The coordinates travel as 16-bit words, so -4 is packed as 0xFFFC and has to be
    // sign-extended on arrival; otherwise it would come out as 65532.
    m_wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-4, 17));
    ASSERT_EQ(2u, m_wnd.m_log.size());
    EXPECT_EQ("derived down", m_wnd.m_log[0]);
    EXPECT_EQ("base down", m_wnd.m_log[1]);
    EXPECT_EQ(static_cast<UINT>(MK_LBUTTON | MK_SHIFT), m_wnd.m_nFlags);
    EXPECT_EQ(-4, m_wnd.m_point.x);
    EXPECT_EQ(17, m_wnd.m_point.y);

    m_wnd.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
    EXPECT_EQ(static_cast<UINT>(SIZE_MAXIMIZED), m_wnd.m_nSizeType);
    EXPECT_EQ(640, m_wnd.m_cx);
    EXPECT_EQ(480, m_wnd.m_cy);

    m_wnd.SendMessage(WM_TIMER, 77, 0);
    EXPECT_EQ(77u, m_wnd.m_nTimer);
    // The handlers' results come back through SendMessage: 10 + 20 is 30, and below 9 * 2 is 18.
    EXPECT_EQ(30, m_wnd.SendMessage(WM_APP + 3, 10, 20));
    EXPECT_EQ(18, m_wnd.SendMessage(g_nRegisteredMsg, 9, 0));
}

TEST_F(MessageMapTest, UnhandledMessagesReachTheDefaultProcedure)
{
    // No map here has an entry for setting or reading the text, so the default procedure stores it
    // and gives it back.
    m_wnd.SetWindowText(u"changed");
    CString strText;
    m_wnd.GetWindowText(strText);
    EXPECT_EQ(CString(u"changed"), strText);
    // A message nobody maps gives the default answer.
    EXPECT_EQ(0, m_wnd.SendMessage(WM_APP + 4, 1, 2));
}

TEST_F(MessageMapTest, CommandsAndNotificationsFindTheirEntries)
{
    m_wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_CMD, 0), 0);
    // The log was not cleared, so "create" from SetUp still comes first.
    EXPECT_EQ((std::vector<std::string>{"create", "command"}), m_wnd.m_log);
    m_wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_RANGE_FIRST + 4, 0), 0);
    EXPECT_EQ(ID_RANGE_FIRST + 4, m_wnd.m_nRangeID);
    // Reset so that the 40014 from the last command cannot hide a wrong match. The next ID, 40020,
    // is one past the range.
    m_wnd.m_nRangeID = 0;
    m_wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_RANGE_LAST + 1, 0), 0);
    EXPECT_EQ(0u, m_wnd.m_nRangeID);

    // From a child without an object of its own: the parent's ON_NOTIFY answers.
    HWND hWndChild = ::CreateWindowEx(0, AfxGetWndClassName(), nullptr, WS_CHILD, 0, 0, 10, 10, m_wnd.m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(ID_CHILD)), nullptr, nullptr);
    ASSERT_NE(nullptr, hWndChild);
    // The fields are the sending window, its ID and the code. ON_NOTIFY has to match both the ID
    // and the code.
    NMHDR nmhdr = {hWndChild, ID_CHILD, NM_TEST_NOTIFY};
    EXPECT_EQ(42, m_wnd.SendMessage(WM_NOTIFY, ID_CHILD, reinterpret_cast<LPARAM>(&nmhdr)));
    EXPECT_EQ("notify 7", m_wnd.m_log.back());
    ::DestroyWindow(hWndChild);
}

TEST_F(MessageMapTest, AControlHandlesItsReflectedNotificationsBeforeItsParent)
{
    CReflectingChild child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), &m_wnd, ID_CHILD));
    // The parent's log already holds "create", so the test compares its size and does not expect
    // it to be empty.
    size_t nLogBefore = m_wnd.m_log.size();

    NMHDR nmhdr = {child.m_hWnd, ID_CHILD, NM_TEST_NOTIFY};
    EXPECT_EQ(7, m_wnd.SendMessage(WM_NOTIFY, ID_CHILD, reinterpret_cast<LPARAM>(&nmhdr)));
    EXPECT_EQ(1, child.m_nReflected);
    EXPECT_EQ(nLogBefore, m_wnd.m_log.size());  // the parent never saw it

    // A reflected handler that declines lets the parent have the notification.
    child.m_bHandle = FALSE;
    // The child is found by the window handle in lParam, not by the ID, which is the parent's
    // command and not the child's 7. Once the child declines, the parent can therefore match its
    // own ON_COMMAND entry.
    m_wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_CMD, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd));
    // The counter covers both kinds of reflected handler: one call from the notification above and
    // one from this click.
    EXPECT_EQ(2, child.m_nReflected);
    EXPECT_EQ("command", m_wnd.m_log.back());
    child.DestroyWindow();
}

TEST_F(MessageMapTest, DestroyingTheWindowDetachesTheObject)
{
    // Kept because DestroyWindow clears m_hWnd and the checks below need the old value.
    HWND hWnd = m_wnd.m_hWnd;
    EXPECT_TRUE(m_wnd.DestroyWindow());
    EXPECT_EQ(nullptr, m_wnd.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
    EXPECT_FALSE(::IsWindow(hWnd));
}
} // namespace

namespace
{
// Ends its own modal loop: the first idle call posts a message, and the handler of that message
// calls EndModalLoop.
class CModalWnd : public CWnd
{
public:
    int m_nKicks = 0;
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM)
    {
        // Posted on the first idle call only, and not sent, so that the loop itself has to fetch
        // and dispatch it.
        if (++m_nKicks == 1)
            PostMessage(WM_APP + 5);
        return FALSE;  // no more idle work
    }
    afx_msg LRESULT OnEnd(WPARAM, LPARAM)
    {
        // The 5 becomes the return value of RunModalLoop.
        EndModalLoop(5);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalWnd, CWnd)
    ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
    ON_MESSAGE(WM_APP + 5, OnEnd)
END_MESSAGE_MAP()

TEST(ModalLoopTest, RunsUntilEndModalLoopAndLeavesAQuitForTheOuterLoop)
{
    CModalWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxGetWndClassName(), u"modal", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(5, wnd.RunModalLoop());
    // The posted message ended the loop before it was idle a second time.
    EXPECT_EQ(1, wnd.m_nKicks);
    EXPECT_FALSE(wnd.ContinueModal());

    ::PostQuitMessage(9);
    // The quit makes this loop return -1 and is put back with its exit code 9, so that an outer
    // loop would end as well. PM_REMOVE below takes it out, so it does not reach a later test.
    EXPECT_EQ(-1, wnd.RunModalLoop());
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(9u, msg.wParam);
    wnd.DestroyWindow();
}
} // namespace
