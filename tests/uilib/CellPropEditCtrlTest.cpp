// The in-place cell editor, driven by synthetic input on the manual clock: the editor's own
// loop waits, and the clock moves on to the next input.

#include "CCellPropEditCtrl.h"
#include "CPropInt.h"
#include "CPropText.h"
#include "SyntheticInput.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A window that counts the presses of the left button it gets.
class CClickCounter : public CWnd
{
public:
    int m_nClicks = 0;

protected:
    // Counts on delivery, not when the click is queued, so a test can tell whether a click is
    // still waiting.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN)
            ++m_nClicks;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

std::u16string PropertyText(const CPropText& p)
{
    CString s;
    p.Format(&s);
    return s.Str();
}

class CellEditor : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(S_OK, CreateUiFonts(8, DEFAULT_CHARSET, FW_BOLD, u"DejaVu Sans", u"DejaVu Sans")); }
    void SetUp() override
    {
        ASSERT_TRUE(m_view.CreateEx(0, AfxGetWndClassName(), u"cells", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr));
        // Lies at 100 to 120, below the edited cell at 10 to 30, so a click on it always falls
        // outside the editor.
        ASSERT_TRUE(m_otherCell.Create(AfxGetWndClassName(), u"", WS_CHILD | WS_VISIBLE, CRect(10, 100, 150, 120), &m_view, 7));
    }
    void TearDown() override
    {
        // One test destroys the view itself, so it may already be gone here.
        if (m_view.GetSafeHwnd())
            m_view.DestroyWindow();
        MSG msg;
        // Empties the queue so that input left over from this test does not reach the next one's
        // windows.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // Runs the editor to its end and returns whether the property changed. FALSE therefore means
    // either a cancelled edit or one confirmed with the old value. The call blocks, so input must
    // be queued before it.
    BOOL Edit(CCellPropEditCtrl& editor, WCHAR initialChar = 0, int nSpinMode = 0, DWORD style = WS_BORDER | ES_AUTOHSCROLL)
    {
        return editor.Edit(&m_view, m_cell, style, initialChar, nSpinMode, nullptr, 1, nullptr);
    }
    CWnd m_view;
    CClickCounter m_otherCell;
    RECT m_cell{10, 10, 150, 30};
};
}  // namespace

TEST_F(CellEditor, EnterWithoutChangesCommitsNothingNew)
{
    CPropText name(u"Bass", 120);
    CCellPropEditCtrl editor(&name, 120);
    SyntheticInput input;
    input.Press(VK_RETURN);
    EXPECT_FALSE(Edit(editor));
    EXPECT_EQ(u"Bass", PropertyText(name));
    EXPECT_EQ(nullptr, editor.GetSafeHwnd());
    EXPECT_EQ(0, input.Stalls());
}

TEST_F(CellEditor, ANewNameCommitsOnAClickElsewhereThatThenArrives)
{
    CPropText name(u"Bass", 120);
    CCellPropEditCtrl editor(&name, 120);
    SyntheticInput input;
    // The editor opens with its text selected, so "Lead" replaces "Bass" and is not appended to
    // it.
    input.Type("Lead").Click(m_otherCell.GetSafeHwnd(), 5, 5);
    EXPECT_TRUE(Edit(editor));
    EXPECT_EQ(u"Lead", PropertyText(name));
    EXPECT_EQ(0, m_otherCell.m_nClicks);  // still queued while the box closed
    // Delivers the click that ended the edit: it is passed on to the window under it and not
    // swallowed.
    input.Run();
    EXPECT_EQ(1, m_otherCell.m_nClicks);
}

TEST_F(CellEditor, AnInvalidEntryStaysOpenUntilEsc)
{
    CPropInt value(50, 0, 100);
    CCellPropEditCtrl editor(&value, -1);
    SyntheticInput input;
    input.Type("150").Press(VK_RETURN).After(10).Do([&] {
        ASSERT_NE(nullptr, editor.GetSafeHwnd());
        int start = -1, end = -1;
        editor.GetSel(start, end);
        // After the refusal all three characters of "150" are selected, ready to be typed over.
        EXPECT_EQ(0, start);
        EXPECT_EQ(3, end);
        EXPECT_EQ(editor.GetSafeHwnd(), ::GetFocus());
    });
    input.Press(VK_ESCAPE);
    EXPECT_FALSE(Edit(editor));
    EXPECT_EQ(50, value.m_nValue);
    EXPECT_EQ(nullptr, editor.GetSafeHwnd());
}

// Enter keeps a bad entry open, but a click elsewhere has to close the box. The entry is dropped,
// and the click still arrives.
TEST_F(CellEditor, AnInvalidEntryAndAClickElsewhereCancel)
{
    CPropInt value(50, 0, 100);
    CCellPropEditCtrl editor(&value, -1);
    SyntheticInput input;
    input.Type("150").Click(m_otherCell.GetSafeHwnd(), 5, 5);
    EXPECT_FALSE(Edit(editor));
    EXPECT_EQ(50, value.m_nValue);
    input.Run();
    EXPECT_EQ(1, m_otherCell.m_nClicks);
}

TEST_F(CellEditor, KeysThatEndTheEdit)
{
    struct Case
    {
        UINT vk;
        UINT modifier;
        const char* typed;
        int value;
    };
    // Typing replaces the selected text; the caret then sits at the end.
    for (Case c : {Case{VK_TAB, 0, "7", 7}, {VK_UP, 0, "8", 8}, {VK_DOWN, 0, "9", 9}, {VK_RIGHT, 0, "12", 12}, {VK_RETURN, VK_CONTROL, "13", 13}})
    {
        CPropInt value(50, 0, 100);
        CCellPropEditCtrl editor(&value, -1);
        SyntheticInput input;
        input.Type(c.typed);
        if (c.modifier)
            input.PressWith(c.modifier, c.vk);
        else
            input.Press(c.vk);
        EXPECT_TRUE(Edit(editor)) << c.vk;
        EXPECT_EQ(c.value, value.m_nValue) << c.vk;
    }
    // Left ends the edit only with the caret at the start and nothing selected.
    CPropInt value(50, 0, 100);
    CCellPropEditCtrl editor(&value, -1);
    SyntheticInput input;
    // The caret starts behind "42": two presses bring it to the start, and the third, with nowhere
    // left to go, ends the edit.
    input.Type("42").Press(VK_LEFT).Press(VK_LEFT).Press(VK_LEFT);
    EXPECT_TRUE(Edit(editor));
    EXPECT_EQ(42, value.m_nValue);
}

TEST_F(CellEditor, AnInitialCharacterTheLimitAndSeveralLines)
{
    CPropInt value(50, 0, 100);
    {
        CCellPropEditCtrl editor(&value, -1);
        SyntheticInput input;
        // The initial 7 has replaced the old 50, so this 3 is added behind it.
        input.Type("3").Press(VK_RETURN);
        EXPECT_TRUE(Edit(editor, u'7'));
        EXPECT_EQ(73, value.m_nValue);  // started as "7" with the caret after it
    }
    {
        CCellPropEditCtrl editor(&value, -1);
        SyntheticInput input;
        input.Do([&] {
            CString text;
            editor.GetWindowText(text);
            EXPECT_EQ(CString(u"73"), text);  // a character the number does not take: the value, selected
            int start = -1, end = -1;
            editor.GetSel(start, end);
            EXPECT_EQ(2, end - start);
        });
        input.Press(VK_RETURN);
        // The value is still the 73 from the block above, and confirming it unchanged gives FALSE.
        EXPECT_FALSE(Edit(editor, u'x'));
    }
    CPropText name(u"", 120);
    {
        // The second argument limits the characters taken while typing: of "abcdef" the first four
        // stay, and the rest never enter the box.
        CCellPropEditCtrl editor(&name, 4);
        SyntheticInput input;
        input.Type("abcdef").Press(VK_RETURN);
        EXPECT_TRUE(Edit(editor));
        EXPECT_EQ(u"abcd", PropertyText(name));
    }
    {
        CCellPropEditCtrl editor(&name, 120);
        SyntheticInput input;
        // With several lines Ctrl+Enter breaks the line instead of ending the edit, so Tab is used
        // to confirm.
        input.Type("ab").PressWith(VK_CONTROL, VK_RETURN).Type("cd").Press(VK_TAB);
        EXPECT_TRUE(Edit(editor, 0, 0, WS_BORDER | ES_MULTILINE));
        EXPECT_EQ(u"ab\r\ncd", PropertyText(name));
    }
}

TEST_F(CellEditor, TheSpinBesideTheBoxStepsItsText)
{
    CPropInt value(50, 0, 100);
    CCellPropEditCtrl editor(&value, -1);
    SyntheticInput input;
    // Queued as a step because the spin's window exists only while the editor is open.
    input.Do([&] {
        CSpinCtrl& spin = editor.GetSpin();
        ASSERT_NE(nullptr, spin.GetSafeHwnd());
        RECT up = spin.BandRect(1);
        // The upper band steps up by one, 50 to 51. The pause lets the step reach the text before
        // Enter takes it.
        input.Click(spin.GetSafeHwnd(), (up.left + up.right) / 2, (up.top + up.bottom) / 2).After(10).Press(VK_RETURN);
    });
    EXPECT_TRUE(Edit(editor, 0, 1));
    EXPECT_EQ(51, value.m_nValue);
}

TEST_F(CellEditor, EndsCleanlyOnQuitAndWhenItsParentDies)
{
    CPropText name(u"Bass", 120);
    {
        CCellPropEditCtrl editor(&name, 120);
        SyntheticInput input;
        // A quit in the middle of typing cancels the edit, so the "x" is lost.
        input.Type("x").Do([] { PostQuitMessage(5); });
        EXPECT_FALSE(Edit(editor));
        EXPECT_EQ(u"Bass", PropertyText(name));
        MSG msg;
        // The editor's loop met the quit message and has to leave it for the program's main loop
        // with its exit code. Removing it here also keeps it away from the next block.
        ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(5u, msg.wParam);
    }
    {
        CCellPropEditCtrl editor(&name, 120);
        SyntheticInput input;
        // The editor's window dies with its parent while its loop is running, and the loop must
        // notice and return. This block comes last because the view is gone afterwards.
        input.Type("x").Do([&] { m_view.DestroyWindow(); });
        EXPECT_FALSE(Edit(editor));
        EXPECT_EQ(u"Bass", PropertyText(name));
        EXPECT_EQ(nullptr, editor.GetSafeHwnd());
        EXPECT_EQ(0, input.Stalls());
    }
}
