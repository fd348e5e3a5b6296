// The property edit field and its spin, driven by synthetic input on the manual clock.

#include "CBaseApp.h"
#include "CPropEditCtrl.h"
#include "CPropInt.h"
#include "CPropIntVar.h"
#include "CPropText.h"
#include "SyntheticInput.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// A top-level window that records the registered "spinctrl_dropped" posts it gets.
class CRecordingParent : public CWnd
{
public:
    std::vector<WPARAM> m_dropped;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != 0 && message == g_uSpinCtrlDroppedMsg)
            m_dropped.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

std::u16string Text(CWnd& wnd)
{
    CString s;
    wnd.GetWindowText(s);
    return s.Str();
}

class PropEditFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(S_OK, CreateUiFonts(8, DEFAULT_CHARSET, FW_BOLD, u"DejaVu Sans", u"DejaVu Sans"));
        ASSERT_GT(g_nAveCharWidth, 0);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, AfxGetWndClassName(), u"fields", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr));
    }
    void TearDown() override
    {
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // A field for the property showing its value, with a spin when asked.
    std::unique_ptr<CPropEditCtrl> Field(CProperty* pProperty, int y, int id, bool spin = true)
    {
        auto edit = std::make_unique<CPropEditCtrl>(pProperty, TRUE);
        EXPECT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, y, 110, y + 20), &m_parent, id));
        CString text;
        pProperty->Format(&text);
        edit->SetWindowText(text);
        if (spin)
        {
            EXPECT_TRUE(edit->AttachSpin(TRUE));
        }
        return edit;
    }
    // The middle of a band of a field's spin (1 plus, 2 drag zone, 3 minus), in its client area.
    static POINT BandMiddle(CPropEditCtrl& edit, int band)
    {
        RECT r = edit.GetSpin().BandRect(band);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    CRecordingParent m_parent;
};

using PropEditCtrl = PropEditFixture;
using SpinCtrl = PropEditFixture;
}  // namespace

TEST_F(PropEditCtrl, StepsFiltersAndNormalisesOnLeaving)
{
    CPropInt value(50, 0, 100);
    auto field = Field(&value, 10, 100);
    CPropInt other(0, 0, 10);
    auto next = Field(&other, 40, 101, false);
    SyntheticInput input;
    input.Do([&] { field->SetFocus(); }).Press(VK_ADD);
    input.Run();
    EXPECT_EQ(u"51", Text(*field));
    EXPECT_EQ(50, value.m_nValue);  // the field's text changes, not the property
    input.Type("]");
    input.Run();
    EXPECT_EQ(u"61", Text(*field));
    input.Press(VK_SUBTRACT).Type("[");
    input.Run();
    EXPECT_EQ(u"50", Text(*field));
    // "-" cannot be typed (the minimum is not negative), nor letters.
    input.Press(VK_END).Type("-x7");
    input.Run();
    EXPECT_EQ(u"507", Text(*field));
    // Leaving rewrites a readable text in the property's format.
    field->SetWindowText(u"007");
    input.Do([&] { next->SetFocus(); });
    input.Run();
    EXPECT_EQ(u"7", Text(*field));
    // An unreadable text steps from the property's value.
    field->SetWindowText(u"abc");
    input.Do([&] { field->SetFocus(); }).Press(VK_ADD);
    input.Run();
    EXPECT_EQ(u"51", Text(*field));
    int start = -1, end = -1;
    field->GetSel(start, end);
    EXPECT_EQ(0, start);
    EXPECT_EQ(2, end);
}

TEST_F(PropEditCtrl, CopiesPastesCutsAndUndoes)
{
    CPropInt value(42, 0, 100);
    auto field = Field(&value, 10, 100);
    CPropInt other(0, 0, 100);
    auto next = Field(&other, 40, 101);
    next->SetWindowText(u"");
    SyntheticInput input;
    input.Do([&] {
        field->SetFocus();
        field->SetSel(0, -1);
    });
    input.PressWith(VK_CONTROL, 'C').Do([&] { next->SetFocus(); }).PressWith(VK_CONTROL, 'V');
    input.Run();
    EXPECT_EQ(u"42", Text(*next));
    input.PressWith(VK_CONTROL, 'Z');
    input.Run();
    EXPECT_EQ(u"", Text(*next));
    input.Do([&] {
        field->SetFocus();
        field->SetSel(0, 1);
    });
    input.PressWith(VK_CONTROL, 'X');
    input.Run();
    EXPECT_EQ(u"2", Text(*field));
}

TEST_F(PropEditCtrl, DecimalFieldsTextFieldsAndTheirSpins)
{
    CPropIntVar tempo(12000, 800, 100000, 2, 100, 1000);
    auto field = Field(&tempo, 10, 100);
    CPropText name(u"Bass", 20);
    auto text = Field(&name, 40, 101, name.CanStep() != FALSE);
    EXPECT_EQ(nullptr, text->GetSpin().GetSafeHwnd());  // text does not step
    EXPECT_NE(nullptr, field->GetSpin().GetSafeHwnd());
    SyntheticInput input;
    input.Do([&] {
        field->SetFocus();
        field->SetWindowText(u"120.5");
    });
    input.Do([&] { text->SetFocus(); });
    input.Run();
    EXPECT_EQ(u"120.50", Text(*field));
    field->SetWindowText(u"xyz");
    input.Do([&] { field->SetFocus(); }).Do([&] { text->SetFocus(); });
    input.Run();
    EXPECT_EQ(u"xyz", Text(*field));
    // In a text field "+" and "-" are typed; "[" and "]" are step keys and do nothing.
    input.Press(VK_END).Type("+-[]a");
    input.Run();
    EXPECT_EQ(u"Bass+-a", Text(*text));
}

TEST_F(PropEditCtrl, TheSpinSitsBesideTheFieldAndFollowsIt)
{
    CPropInt value(1, 0, 10);
    auto field = Field(&value, 10, 100);
    CRect edit, spin;
    field->GetWindowRect(&edit);
    field->GetSpin().GetWindowRect(&spin);
    EXPECT_EQ(100 - 2 * g_nAveCharWidth, edit.Width());  // shrunk by two average characters
    EXPECT_EQ(edit.right, spin.left);
    EXPECT_EQ(2 * g_nAveCharWidth, spin.Width());
    EXPECT_GE(spin.Height(), g_nLineHeight * 3 / 2);
    EXPECT_EQ(0xFFFF, field->GetSpin().GetDlgCtrlID());
    field->EnableWindow(FALSE);
    EXPECT_FALSE(field->GetSpin().IsWindowEnabled());
    field->EnableWindow(TRUE);
    field->ShowWindow(SW_HIDE);
    EXPECT_FALSE(field->GetSpin().IsWindowVisible());
    field->ShowWindow(SW_SHOW);
    EXPECT_TRUE(field->GetSpin().IsWindowVisible());
    EXPECT_EQ(DLGC_STATIC, field->GetSpin().SendMessage(WM_GETDLGCODE));
    HWND spinWindow = field->GetSpin().GetSafeHwnd();
    field->DestroyWindow();
    EXPECT_FALSE(::IsWindow(spinWindow));
}

TEST_F(SpinCtrl, ClicksHoldsAndTheRightButton)
{
    CPropInt value(50, 0, 1000);
    auto field = Field(&value, 10, 100);
    CSpinCtrl& spin = field->GetSpin();
    POINT up = BandMiddle(*field, 1), down = BandMiddle(*field, 3);
    SyntheticInput input;
    // A short click: one step.
    input.Click(spin.GetSafeHwnd(), up.x, up.y);
    input.Run();
    EXPECT_EQ(u"51", Text(*field));
    EXPECT_EQ(std::vector<WPARAM>{100}, m_parent.m_dropped);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(field->GetSafeHwnd(), GetFocus());

    // Held for one second: at the press, after 500 ms, then every 50 ms.
    input.After(100).Mouse(WM_LBUTTONDOWN, spin.GetSafeHwnd(), down.x, down.y).After(1000).Mouse(WM_LBUTTONUP, spin.GetSafeHwnd(), down.x, down.y);
    input.Run();
    EXPECT_EQ(u"39", Text(*field));

    // The right button steps large.
    input.After(100).Mouse(WM_RBUTTONDOWN, spin.GetSafeHwnd(), up.x, up.y).Mouse(WM_RBUTTONUP, spin.GetSafeHwnd(), up.x, up.y);
    input.Run();
    EXPECT_EQ(u"49", Text(*field));
    EXPECT_EQ(3u, m_parent.m_dropped.size());

    // Leaving the band stops the repeat.
    input.After(100).Mouse(WM_LBUTTONDOWN, spin.GetSafeHwnd(), up.x, up.y).After(600).Mouse(WM_MOUSEMOVE, spin.GetSafeHwnd(), up.x, -30);
    input.After(1000).Mouse(WM_LBUTTONUP, spin.GetSafeHwnd(), up.x, -30);
    input.Run();
    EXPECT_EQ(u"52", Text(*field));  // at the press, after 500 and 550 ms; gone at 600
}

TEST_F(SpinCtrl, DraggingStepsOncePerMoveAndKeepsTheCursorStill)
{
    CPropInt value(50, 0, 1000);
    auto field = Field(&value, 10, 100);
    HWND spin = field->GetSpin().GetSafeHwnd();
    POINT middle = BandMiddle(*field, 2);
    POINT pressed = middle;
    ClientToScreen(spin, &pressed);
    int cursorCount = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, spin, middle.x, middle.y);
    for (int i = 0; i < 10; ++i)
        input.After(10).Mouse(WM_MOUSEMOVE, spin, middle.x, middle.y - 1);
    input.Do([&] {
        // While dragging the cursor is hidden.
        EXPECT_EQ(cursorCount - 1, ShowCursor(TRUE) - 1);
        ShowCursor(FALSE);
    });
    input.After(10).Mouse(WM_LBUTTONUP, spin, middle.x, middle.y - 1);
    input.Run();
    EXPECT_EQ(u"60", Text(*field));
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(pressed.y, cursor.y + 1);  // the release came one pixel up; every move before went back
    EXPECT_EQ(cursorCount, ShowCursor(TRUE) - 1);
    ShowCursor(FALSE);
    EXPECT_EQ(std::vector<WPARAM>{100}, m_parent.m_dropped);

    // Down, with the right button: large steps.
    input.After(100).Mouse(WM_RBUTTONDOWN, spin, middle.x, middle.y).Mouse(WM_MOUSEMOVE, spin, middle.x, middle.y + 3);
    input.Mouse(WM_RBUTTONUP, spin, middle.x, middle.y);
    input.Run();
    EXPECT_EQ(u"50", Text(*field));
    GetCursorPos(&cursor);
    EXPECT_EQ(pressed.y, cursor.y);
}

TEST_F(SpinCtrl, TheLoopEndsWhenItsWindowsGoOrTheProgramQuits)
{
    CPropInt value(50, 0, 1000);
    auto field = Field(&value, 10, 100);
    HWND spin = field->GetSpin().GetSafeHwnd();
    POINT up = BandMiddle(*field, 1);
    int cursorCount = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);

    // WM_QUIT ends the hold and stays queued for the outer loop.
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, spin, up.x, up.y).After(700).Do([] { PostQuitMessage(3); });
    input.Run();
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_EQ(u"56", Text(*field));  // at 0, 500, 550, ..., 700
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(cursorCount, ShowCursor(TRUE) - 1);
    ShowCursor(FALSE);
    input.Mouse(WM_LBUTTONUP, spin, up.x, up.y);
    input.Run();

    // The parent destroyed during a hold: the loop ends without touching what is gone.
    CPropEditCtrl* pField = field.get();
    input.After(100).Mouse(WM_LBUTTONDOWN, spin, up.x, up.y).After(600).Do([&] { m_parent.DestroyWindow(); });
    input.After(100).Mouse(WM_LBUTTONUP, spin, up.x, up.y);
    input.Run();
    EXPECT_FALSE(::IsWindow(spin));
    EXPECT_EQ(nullptr, pField->GetSafeHwnd());
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(cursorCount, ShowCursor(TRUE) - 1);
    ShowCursor(FALSE);
    EXPECT_EQ(0, input.Stalls());
}

TEST_F(SpinCtrl, TheFieldsObjectDeletedDuringAHold)
{
    CPropInt value(50, 0, 1000);
    auto field = Field(&value, 10, 100);
    HWND spin = field->GetSpin().GetSafeHwnd();
    POINT up = BandMiddle(*field, 1);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, spin, up.x, up.y).After(520).Do([&] { field.reset(); });
    input.After(100).Mouse(WM_LBUTTONUP, spin, up.x, up.y);
    input.Run();
    EXPECT_FALSE(::IsWindow(spin));
    EXPECT_EQ(nullptr, GetCapture());
}
