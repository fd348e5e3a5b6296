// The message box shown as a window (as with a display): its text and buttons, the keys and
// clicks that answer it, and its owner held while it waits. Driven by synthetic input on the
// manual clock.

#include "UiTestSupport.h"
#include "SyntheticInput.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Reads at most 511 characters plus the terminator, so longer text comes back cut. The zeroed
// buffer gives an empty string when nothing is copied.
std::u16string BoxWindowText(HWND hwnd)
{
    WCHAR buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

// Runs each test with message boxes shown as windows and with a visible, active owner, so a script
// can tell the box from the owner by asking for the active window.
class MessageBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HeadlessShowMessageBoxes(TRUE);
        m_owner = CreateWindowEx(0, u"Static", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(nullptr, m_owner);
        SetActiveWindow(m_owner);
        // Handles what creating and activating the owner queued, before a test scripts its own
        // input.
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        // Switches showing off again for whatever runs next, even if the test already did so
        // itself.
        HeadlessShowMessageBoxes(FALSE);
        DestroyWindow(m_owner);
        HeadlessPumpMessages();
    }

    HWND m_owner = nullptr;
};
}  // namespace

TEST_F(MessageBoxes, ShowTheTextAndTheStylesButtonsAndHoldTheOwnerWhileTheyWait)
{
    std::u16string caption, text;
    std::vector<std::u16string> buttons;
    // Each flag starts at the value its check rejects, so a script that never runs fails the test.
    bool ownerEnabled = true, boxIsNotOwner = false;
    HWND focusedButton = nullptr, noButton = nullptr;
    SyntheticInput input;
    // The script must be set up before MessageBox, which returns only once the box is answered.
    // The texts are copied here because the box and its controls are gone by the time they are
    // checked.
    input.After(20).Do([&] {
        HWND box = GetActiveWindow();
        boxIsNotOwner = box != m_owner;
        caption = BoxWindowText(box);
        // The message text sits in the control with identifier 0xFFFF.
        text = BoxWindowText(GetDlgItem(box, 0xFFFF));
        for (int id : {IDYES, IDNO, IDCANCEL})
            buttons.push_back(BoxWindowText(GetDlgItem(box, id)));
        ownerEnabled = IsWindowEnabled(m_owner) != FALSE;
        focusedButton = GetFocus();
        noButton = GetDlgItem(box, IDNO);
    });
    // A click on the owner while the box waits reaches nothing; Return then presses the
    // focused default button (the second).
    input.Click(m_owner, 50, 50).After(10).Press(VK_RETURN);
    EXPECT_EQ(IDNO, MessageBox(m_owner, u"Save changes to song.mvp?", u"Morvane", MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_TRUE(boxIsNotOwner);
    EXPECT_EQ(u"Morvane", caption);
    EXPECT_EQ(u"Save changes to song.mvp?", text);
    // The window text keeps the ampersand that marks a mnemonic; Cancel has none.
    EXPECT_EQ((std::vector<std::u16string>{u"&Yes", u"&No", u"Cancel"}), buttons);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(noButton, focusedButton);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_EQ(m_owner, GetActiveWindow());
    // #32770 is the system's dialog class; finding none with this caption shows the box was
    // destroyed.
    EXPECT_EQ(nullptr, FindWindow(u"#32770", u"Morvane"));
}

TEST_F(MessageBoxes, KeysAndClicksAnswerAsTheStyleAllows)
{
    struct Case
    {
        const char* name;
        UINT type;
        std::function<void(SyntheticInput&)> script;
        int answer;
    };
    // Focus starts on the default button, here the first. Right moves Yes to No, two Tabs move Yes
    // to No to Cancel, and Left from OK wraps round to Cancel. Escape gives IDOK when OK is the
    // sole button, but does nothing for Yes/No, where a plain N then answers.
    const std::vector<Case> cases = {
        {"Return on the default", MB_YESNOCANCEL | MB_ICONQUESTION, [](SyntheticInput& in) { in.Press(VK_RETURN); }, IDYES},
        {"Escape with Cancel", MB_YESNOCANCEL, [](SyntheticInput& in) { in.Press(VK_ESCAPE); }, IDCANCEL},
        {"Escape on OK alone", MB_OK | MB_ICONHAND, [](SyntheticInput& in) { in.Press(VK_ESCAPE); }, IDOK},
        {"Escape ignored without Cancel, then N", MB_YESNO,
         [](SyntheticInput& in) { in.Press(VK_ESCAPE).After(10).Press('N'); }, IDNO},
        {"Alt+mnemonic", MB_ABORTRETRYIGNORE, [](SyntheticInput& in) { in.PressWith(VK_MENU, 'I'); }, IDIGNORE},
        {"Right arrow then Return", MB_YESNOCANCEL, [](SyntheticInput& in) { in.Press(VK_RIGHT).After(10).Press(VK_RETURN); }, IDNO},
        {"Left arrow wraps", MB_OKCANCEL, [](SyntheticInput& in) { in.Press(VK_LEFT).After(10).Press(VK_RETURN); }, IDCANCEL},
        {"Tab twice then Space", MB_YESNOCANCEL, [](SyntheticInput& in) { in.Press(VK_TAB).After(10).Press(VK_TAB).After(10).Press(VK_SPACE); }, IDCANCEL},
        {"click on No", MB_YESNO,
         [](SyntheticInput& in) {
             // The button is looked up when this step runs, since no box exists while the script
             // is being built. The click goes to the middle of its screen rectangle.
             in.Do([] {
                 RECT r{};
                 GetWindowRect(GetDlgItem(GetActiveWindow(), IDNO), &r);
                 HeadlessMouseInput(WM_LBUTTONDOWN, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
                 HeadlessMouseInput(WM_LBUTTONUP, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
             });
         },
         IDNO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SyntheticInput input;
        // The delay lets the box open before the case's first key or click.
        input.After(20);
        c.script(input);
        EXPECT_EQ(c.answer, MessageBox(m_owner, u"Question", u"Box", c.type));
        EXPECT_TRUE(IsWindowEnabled(m_owner));
        EXPECT_EQ(nullptr, FindWindow(u"#32770", u"Box"));
    }
}

TEST_F(MessageBoxes, WithoutAnOwnerHoldEveryWindowOfTheThread)
{
    // A second top-level window on the same thread, so the test covers more than the fixture's own
    // window.
    HWND other = CreateWindowEx(0, u"Static", u"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    bool ownerEnabled = true, otherEnabled = true;
    SyntheticInput input;
    // Both states are read before Return closes the box, because closing it enables the windows
    // again.
    input.After(20).Do([&] {
        ownerEnabled = IsWindowEnabled(m_owner) != FALSE;
        otherEnabled = IsWindowEnabled(other) != FALSE;
    }).Press(VK_RETURN);
    EXPECT_EQ(IDOK, MessageBox(nullptr, u"Morvane is already running.", u"Morvane", MB_OK | MB_ICONINFORMATION));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_TRUE(IsWindowEnabled(other));
    DestroyWindow(other);
}

TEST_F(MessageBoxes, QueuedAnswersAndTheHeadlessDefaultStayForTests)
{
    // A queued answer is returned even while showing is on; no input is scripted here that could
    // answer a box.
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(IDCANCEL, MessageBox(m_owner, u"Queued", u"Box", MB_YESNOCANCEL));
    HeadlessShowMessageBoxes(FALSE);
    // With showing off and nothing queued, the default button answers: the second of Yes, No and
    // Cancel is No.
    EXPECT_EQ(IDNO, MessageBox(m_owner, u"Default", u"Box", MB_YESNOCANCEL | MB_DEFBUTTON2));
    const WCHAR* text = nullptr;
    HeadlessLastMessageBox(&text, nullptr, nullptr);
    // Building a string compares the characters, not the pointers; the text is that of the latest
    // call, not the queued one.
    EXPECT_EQ(std::u16string(u"Default"), text);
}
