// Dialogs from templates: creation with controls, the dialog manager's keys, modal loops,
// the item helpers, the controls' own behaviour, message boxes.

#include "HeadlessModalHook.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The underlying type WORD lets these ids go straight into the id field of a template item, and
// int(...) casts turn them back into what GetDlgItem takes.
enum : WORD { IDC_NAME = 101, IDC_CHECK = 102, IDC_RADIO1 = 103, IDC_RADIO2 = 104, IDC_LIST = 105, IDC_COMBO = 106, IDC_LABEL = 107 };

// Builds a DLGTEMPLATE in memory, byte by byte: the constructor writes the header and each Item
// call appends one control behind it and raises the header's count. Positions are kept as offsets
// into the vector, so they stay right when it grows or when the writer is returned by value.
class CTemplateWriter
{
public:
    // Writes the header in the order a reader of the template expects: style, extended style, item
    // count, position, size, menu, class, title, font. The font is written for every template, so
    // DS_SETFONT is added to whatever style the caller gives; without that flag the point size and
    // face name would be read as the start of the first item.
    CTemplateWriter(DWORD style, short cx, short cy, const char16_t* title)
    {
        Dword(style | DS_SETFONT);
        Dword(0);
        // The count is not known yet, so a zero holds its place. It sits behind two DWORDs, at
        // offset 8, and Item patches it there.
        m_countAt = m_bytes.size();
        Word(0);
        Word(10);
        Word(10);
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(0);  // menu
        // A single zero word means there is no entry. With no class named, the dialog gets the
        // predefined one, which is why the tests look for "#32770".
        Word(0);  // class
        Text(title);
        // The point size, followed by the face name, as DS_SETFONT requires.
        Word(8);
        Text(u"MS Shell Dlg");
    }
    // Appends one control: the fixed fields, then its class, its text and an empty block of
    // creation data. WS_CHILD and WS_VISIBLE are added here, so callers pass just the styles that
    // differ. The order of the calls becomes the order of the controls, and with it the tab order.
    void Item(WORD ordinalClass, DWORD style, short x, short y, short cx, short cy, WORD id, const char16_t* text)
    {
        // Each item must begin on a DWORD boundary, counted from the start of the template. With
        // the title "Settings" the header is 68 bytes long and needs no padding; the "&Name:" item
        // then ends at 106, so two zero bytes bring the next one to 108.
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF says that the class follows as an ordinal and not as a string.
        Word(0xFFFF);
        Word(ordinalClass);
        Text(text);
        // The length of the creation data: none.
        Word(0);
        ++m_count;
        // Writes the low byte of the count; the high byte keeps the constructor's zero, so the
        // count holds for up to 255 items.
        m_bytes[m_countAt] = static_cast<BYTE>(m_count);
    }
    // Points into the vector's own storage: it is valid while the writer lives and until the next
    // Item call, which may move the bytes.
    LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(m_bytes.data()); }
    std::vector<BYTE>& Bytes() { return m_bytes; }

private:
    // Low byte first, as the template format is little-endian. Dword and Text are built on this,
    // so the byte order is decided here alone.
    void Word(WORD w)
    {
        m_bytes.push_back(static_cast<BYTE>(w));
        m_bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    void Dword(DWORD d)
    {
        Word(static_cast<WORD>(d));
        Word(static_cast<WORD>(d >> 16));
    }
    // Writes the UTF-16 units and their terminator. An empty string becomes one zero word, which
    // the format reads as no text.
    void Text(const char16_t* s)
    {
        for (; *s; ++s)
            Word(*s);
        Word(0);
    }
    std::vector<BYTE> m_bytes;
    size_t m_countAt = 0;
    int m_count = 0;
};

// The dialog most tests here share, with the caller choosing its window style. The ordinals name
// the predefined classes: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x85 combo box.
// Several tests depend on the order and the WS_TABSTOP and WS_GROUP flags of these items, so a
// change here can alter where focus starts and where Tab goes.
CTemplateWriter MakeTemplate(DWORD style)
{
    CTemplateWriter t(style, 200, 120, u"Settings");
    // The label has no WS_TABSTOP, so the first tab stop is the edit field after it.
    t.Item(0x82, SS_LEFT, 5, 5, 60, 10, IDC_LABEL, u"&Name:");
    t.Item(0x81, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 70, 5, 100, 12, IDC_NAME, u"");
    t.Item(0x80, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 20, 60, 10, IDC_CHECK, u"Loop");
    // WS_GROUP starts the radio group here, and the list box's WS_GROUP ends it. The check box
    // comes before the group, so choosing a radio button leaves it as it was.
    t.Item(0x80, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 5, 35, 60, 10, IDC_RADIO1, u"One");
    t.Item(0x80, BS_AUTORADIOBUTTON, 5, 45, 60, 10, IDC_RADIO2, u"Two");
    t.Item(0x83, LBS_NOTIFY | WS_TABSTOP | WS_GROUP, 70, 20, 60, 40, IDC_LIST, u"");
    t.Item(0x85, CBS_DROPDOWNLIST | WS_TABSTOP, 140, 20, 50, 60, IDC_COMBO, u"");
    t.Item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 100, 50, 14, IDOK, u"OK");
    t.Item(0x80, BS_PUSHBUTTON | WS_TABSTOP, 145, 100, 50, 14, IDCANCEL, u"Cancel");
    return t;
}

// The wParam of each WM_COMMAND that RecordingDlgProc gets, with the control's id in the low word
// and the notification code in the high word. It outlives a single test, so a test that reads it
// clears it first.
std::vector<UINT> g_commands;
// The lParam RecordingDlgProc received with WM_INITDIALOG, to show that the creation parameter
// arrives.
LPARAM g_initParam = 0;

// Records commands and ends the dialog on OK or Cancel. The results 42 and 7 differ from IDOK and
// IDCANCEL, so a test can tell an end made here from an answer given by the dialog manager or by a
// modal hook.
INT_PTR CALLBACK RecordingDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        g_initParam = lParam;
        // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab
        // stop.
        return TRUE;
    }
    if (msg == WM_COMMAND)
    {
        g_commands.push_back(static_cast<UINT>(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(hDlg, LOWORD(wParam) == IDOK ? 42 : 7);
        return TRUE;
    }
    return FALSE;
}

// Sets the focus itself while it initialises, and says so by answering FALSE.
INT_PTR CALLBACK FocusingDlgProc(HWND hDlg, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
    {
        SetFocus(GetDlgItem(hDlg, IDC_COMBO));
        return FALSE;
    }
    return FALSE;
}

// The combo box is not the first tab stop, so the test would find the focus on the edit field if
// the procedure's FALSE were ignored.
TEST(DialogTest, AFocusSetDuringInitialisationIsKept)
{
    CTemplateWriter t = MakeTemplate(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND hDlg = CreateDialogIndirectParam(nullptr, t.Get(), nullptr, FocusingDlgProc, 0);
    ASSERT_NE(nullptr, hDlg);
    EXPECT_EQ(GetDlgItem(hDlg, IDC_COMBO), GetFocus());
    DestroyWindow(hDlg);
}

// Takes one dialog through creation, item helpers, typing, buttons, lists and keys. The steps
// build on each other: the selections, the focus and the recorded commands carry over from one to
// the next.
TEST(DialogTest, ModelessDialogWithControls)
{
    g_commands.clear();
    CTemplateWriter t = MakeTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE);
    HWND hDlg = CreateDialogIndirectParam(nullptr, t.Get(), nullptr, RecordingDlgProc, 1234);
    ASSERT_NE(nullptr, hDlg);
    EXPECT_EQ(1234, g_initParam);
    WCHAR cls[16];
    GetClassName(hDlg, cls, 16);
    EXPECT_EQ(std::u16string(u"#32770"), std::u16string(cls));
    for (int id : {int(IDC_LABEL), int(IDC_NAME), int(IDC_CHECK), int(IDC_RADIO1), int(IDC_RADIO2), int(IDC_LIST), int(IDC_COMBO), IDOK, IDCANCEL})
        EXPECT_NE(nullptr, GetDlgItem(hDlg, id)) << id;
    // Dialog units follow the template's font.
    RECT r{0, 0, 4, 8};
    // Four horizontal and eight vertical dialog units make up one base unit, so this rectangle
    // maps to the base unit of the font itself.
    ASSERT_TRUE(MapDialogRect(hDlg, &r));
    EXPECT_GE(r.right, 5);
    EXPECT_GE(r.bottom, 11);
    RECT client;
    GetClientRect(hDlg, &client);
    // The template's size is that of the client area, so mapping it must give the client width.
    // With a base unit 6 pixels wide, 200 units would be 200 * 6 / 4 = 300 pixels.
    RECT expect{0, 0, 200, 120};
    MapDialogRect(hDlg, &expect);
    EXPECT_EQ(expect.right, client.right);
    EXPECT_NE(0, SendMessage(GetDlgItem(hDlg, IDC_NAME), WM_GETFONT, 0, 0));
    // The first tab stop has the focus.
    EXPECT_EQ(GetDlgItem(hDlg, IDC_NAME), GetFocus());

    // Item helpers.
    SetDlgItemInt(hDlg, IDC_NAME, static_cast<UINT>(-17), TRUE);
    BOOL ok = FALSE;
    // The last argument asks for a signed reading, without which the minus sign would not be
    // accepted.
    EXPECT_EQ(static_cast<UINT>(-17), GetDlgItemInt(hDlg, IDC_NAME, &ok, TRUE));
    EXPECT_TRUE(ok);
    SetDlgItemText(hDlg, IDC_NAME, u"12x");
    // Text that is not a number to its end reports failure through ok.
    GetDlgItemInt(hDlg, IDC_NAME, &ok, FALSE);
    EXPECT_FALSE(ok);

    // Typing into the edit through the queue.
    SetDlgItemText(hDlg, IDC_NAME, u"");
    // The keys are only queued here; the loop below delivers them. B is typed and erased again,
    // and as Shift is not held the rest comes out as "ac".
    for (UINT vk : {static_cast<UINT>('A'), static_cast<UINT>('B'), static_cast<UINT>(VK_BACK), static_cast<UINT>('C')})
    {
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
    }
    MSG msg;
    // A message that IsDialogMessage takes has already been dispatched and must not be dispatched
    // twice. For the others, TranslateMessage makes the characters from the key presses, without
    // which the edit would get no text.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessage(hDlg, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    WCHAR text[32];
    GetDlgItemText(hDlg, IDC_NAME, text, 32);
    EXPECT_EQ(std::u16string(u"ac"), std::u16string(text));

    // Check box and radio group.
    SendDlgItemMessage(hDlg, IDC_CHECK, BM_CLICK, 0, 0);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(hDlg, IDC_CHECK));
    SendDlgItemMessage(hDlg, IDC_RADIO1, BM_CLICK, 0, 0);
    // Choosing the second radio button has to clear the first, which the automatic style does
    // within its group.
    SendDlgItemMessage(hDlg, IDC_RADIO2, BM_CLICK, 0, 0);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(hDlg, IDC_RADIO1));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(hDlg, IDC_RADIO2));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(hDlg, IDC_CHECK));  // another group
    bool clickedCheck = false;
    // The list also holds commands from other controls, so the click is searched for and not
    // expected at a fixed place.
    for (UINT c : g_commands)
        clickedCheck = clickedCheck || c == MAKEWPARAM(IDC_CHECK, BN_CLICKED);
    EXPECT_TRUE(clickedCheck);

    // Lists.
    HWND list = GetDlgItem(hDlg, IDC_LIST);
    EXPECT_EQ(0, SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Drums")));
    EXPECT_EQ(1, SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Bass")));
    SendMessage(list, LB_SETITEMDATA, 1, 99);
    EXPECT_EQ(99, SendMessage(list, LB_GETITEMDATA, 1, 0));
    // Starting at -1 searches the list from its first row. The match ignores case, so "bass" finds
    // "Bass" at index 1.
    EXPECT_EQ(1, SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"bass")));
    EXPECT_EQ(LB_ERR, SendMessage(list, LB_GETCURSEL, 0, 0));
    g_commands.clear();
    // One row height plus 2 lies just inside the second row: with rows 16 pixels high, y would be
    // 18. The release comes over the first row with no move between, and the row pressed stays the
    // selected one.
    HeadlessMouseInputAt(list, WM_LBUTTONDOWN, 5, static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)) + 2, 0);
    HeadlessMouseInputAt(list, WM_LBUTTONUP, 5, 2, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(1, SendMessage(list, LB_GETCURSEL, 0, 0));
    ASSERT_FALSE(g_commands.empty());
    // The list box tells its parent of the change because the template gives it LBS_NOTIFY.
    EXPECT_EQ(MAKEWPARAM(IDC_LIST, LBN_SELCHANGE), g_commands.back());
    HWND combo = GetDlgItem(hDlg, IDC_COMBO);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"44100"));
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"48000"));
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    WCHAR item[16];
    // The return value is the length without the terminator, for which the buffer still needs
    // room.
    EXPECT_EQ(5, SendMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item)));
    EXPECT_EQ(std::u16string(u"48000"), std::u16string(item));

    // Tab moves between tab stops; Enter presses the default button.
    SetFocus(GetDlgItem(hDlg, IDC_NAME));
    g_commands.clear();
    HeadlessKeyInput(VK_TAB, TRUE);
    HeadlessKeyInput(VK_TAB, FALSE);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        IsDialogMessage(hDlg, &msg);
    // The check box is the next item with WS_TABSTOP after the edit field.
    EXPECT_EQ(GetDlgItem(hDlg, IDC_CHECK), GetFocus());
    SetFocus(GetDlgItem(hDlg, IDC_NAME));
    // The focus is on the edit field and not on a button, so Enter goes to the default button, OK.
    HeadlessKeyInput(VK_RETURN, TRUE);
    HeadlessKeyInput(VK_RETURN, FALSE);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        IsDialogMessage(hDlg, &msg);
    ASSERT_FALSE(g_commands.empty());
    EXPECT_EQ(MAKEWPARAM(IDOK, BN_CLICKED), g_commands.back());

    HeadlessPumpMessages();
    DestroyWindow(hDlg);
    HeadlessPumpMessages();
}

// Ends a modal dialog from inside its own loop. Its lParam must be the owner window, whose state
// it checks before and during the loop; what it does not handle itself goes on to
// RecordingDlgProc.
INT_PTR CALLBACK AutoCloseDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        // The owner is disabled while the dialog runs.
        HWND owner = reinterpret_cast<HWND>(lParam);
        // While WM_INITDIALOG runs the owner is still enabled; by the time the posted message
        // below arrives, it is disabled.
        EXPECT_TRUE(IsWindowEnabled(owner));
        // Posted and not sent, so that it is handled once the modal loop fetches messages.
        PostMessage(hDlg, WM_APP, 0, 0);
        return TRUE;
    }
    if (msg == WM_APP)
    {
        EXPECT_FALSE(IsWindowEnabled(GetWindow(hDlg, GW_OWNER)));
        // The dialog manager turns Escape into an IDCANCEL command, and RecordingDlgProc answers
        // that by ending the dialog with 7.
        HeadlessKeyInput(VK_ESCAPE, TRUE);
        HeadlessKeyInput(VK_ESCAPE, FALSE);
        return TRUE;
    }
    return RecordingDlgProc(hDlg, msg, wParam, lParam);
}

TEST(DialogTest, ModalLoopRunsUntilEndDialog)
{
    HWND owner = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HeadlessPumpMessages();
    CTemplateWriter t = MakeTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    g_commands.clear();
    INT_PTR result = DialogBoxIndirectParam(nullptr, t.Get(), owner, AutoCloseDlgProc, reinterpret_cast<LPARAM>(owner));
    EXPECT_EQ(7, result);  // Escape: IDCANCEL
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The dialog is destroyed when the call returns, not just hidden.
    EXPECT_EQ(nullptr, FindWindow(u"#32770", u"Settings"));

    // A control of an unknown class makes no dialog (and leaves no window behind).
    CTemplateWriter unknown(WS_POPUP | WS_CAPTION, 100, 50, u"Broken");
    unknown.Item(0x80, BS_PUSHBUTTON, 5, 5, 40, 14, IDOK, u"OK");
    // No predefined class has the ordinal 0x86. The valid button before it means that creation has
    // already begun when it fails, so the check for a leftover window has something to find.
    unknown.Item(0x86, 0, 5, 25, 40, 14, 200, u"");
    EXPECT_EQ(nullptr, CreateDialogIndirectParam(nullptr, unknown.Get(), owner, RecordingDlgProc, 0));
    EXPECT_EQ(nullptr, FindWindow(u"#32770", u"Broken"));
    DestroyWindow(owner);
    HeadlessPumpMessages();
}

// A test harness's hook hears of a modal loop as it starts: cancelling, the dialog answers
// IDCANCEL without its loop running, is gone and its owner enabled again; letting it run, the
// loop runs as without a hook.
TEST(DialogTest, AModalHookMayCancelADialogBeforeItsLoopRuns)
{
    // Static, because the hook captures nothing and so can reach neither of these as a local
    // variable.
    static HWND s_hSeen = nullptr;
    static BOOL s_bCancel = TRUE;
    HeadlessSetModalHook([](HWND hDlg) -> BOOL {
        s_hSeen = hDlg;
        return s_bCancel;
    });
    // Removes the hook on each way out, including the early return of a failed ASSERT; otherwise
    // it would stay installed for the modal dialogs of later tests.
    struct CHookGuard
    {
        ~CHookGuard() { HeadlessSetModalHook(nullptr); }
    } hookGuard;
    HWND owner = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HeadlessPumpMessages();
    CTemplateWriter t = MakeTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME);

    // IDCANCEL, and not the 7 that RecordingDlgProc would give, shows that the procedure did not
    // end the dialog.
    EXPECT_EQ(IDCANCEL, DialogBoxIndirectParam(nullptr, t.Get(), owner, RecordingDlgProc, 0));
    ASSERT_NE(nullptr, s_hSeen);
    EXPECT_FALSE(IsWindow(s_hSeen));
    EXPECT_TRUE(IsWindowEnabled(owner));

    // Second pass: the hook lets the loop run, and AutoCloseDlgProc ends it with Escape.
    s_bCancel = FALSE;
    s_hSeen = nullptr;
    EXPECT_EQ(7, DialogBoxIndirectParam(nullptr, t.Get(), owner, AutoCloseDlgProc, reinterpret_cast<LPARAM>(owner)));  // Escape
    EXPECT_NE(nullptr, s_hSeen);
    DestroyWindow(owner);
    HeadlessPumpMessages();
}

namespace
{
// Types a name into the dialog's edit field and confirms it with Return, as a user ends a file
// dialog.
INT_PTR CALLBACK TypeAndReturnDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        SetFocus(GetDlgItem(hDlg, IDC_NAME));
        // The keys wait for this posted message, so they are entered when the loop is already
        // running and the edit field has the focus.
        PostMessage(hDlg, WM_APP, 0, 0);
        return FALSE;
    }
    if (msg == WM_APP)
    {
        // Return goes to the default button, so RecordingDlgProc ends the dialog with 42. Its key
        // release is queued behind the press that does so, and can still be waiting when control
        // goes back to the owner.
        for (UINT vk : {UINT('A'), UINT('B'), UINT(VK_RETURN)})
        {
            HeadlessKeyInput(vk, TRUE);
            HeadlessKeyInput(vk, FALSE);
        }
        return TRUE;
    }
    return RecordingDlgProc(hDlg, msg, wParam, lParam);
}
}  // namespace

TEST(DialogTest, TheFirstClickOnTheOwnerAfterAModalDialogEndsWithReturnReachesTheButtonUnderThePointer)
{
    // The click counts once the owner is active again, whether it comes at once or after the
    // owner's queue has emptied.
    for (bool pumpedFirst : {false, true})
    {
        SCOPED_TRACE(pumpedFirst ? "after a pump" : "at once");
        HWND owner = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        HWND button = CreateWindowEx(0, u"BUTTON", u"Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 24, owner,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
        ASSERT_NE(nullptr, button);
        // The owner has to be active before the dialog opens, so that there is an activation to
        // return to it.
        SetActiveWindow(owner);
        Pump();
        CTemplateWriter t = MakeTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
        g_commands.clear();
        EXPECT_EQ(42, DialogBoxIndirectParam(nullptr, t.Get(), owner, TypeAndReturnDlgProc, 0));  // Return: IDOK
        ASSERT_FALSE(g_commands.empty());
        // BN_CLICKED is zero, so the recorded value is the bare id.
        EXPECT_EQ(UINT(IDOK), g_commands.back());
        EXPECT_EQ(owner, GetActiveWindow());
        if (pumpedFirst)
            Pump();
        // Only messages from the click itself may count below.
        CMessageLog::Get().Clear();
        // The middle of the 80 by 24 button, in the button's own coordinates.
        HeadlessMouseInputAt(button, WM_LBUTTONDOWN, 40, 12, 0);
        HeadlessMouseInputAt(button, WM_LBUTTONUP, 40, 12, 0);
        Pump();
        int clicked = 0;
        // Matches the id, the notification code and the control's handle, so that one click must
        // give exactly one command from this very button.
        for (const CRecordedMessage& m : CMessageLog::Get().All())
            if (m.hwnd == owner && m.message == WM_COMMAND && m.wParam == MAKEWPARAM(300, BN_CLICKED) &&
                reinterpret_cast<HWND>(m.lParam) == button)
                ++clicked;
        EXPECT_EQ(1, clicked);
        // The press captures the mouse and the release must give it back; a capture left behind
        // would draw later clicks to this button.
        EXPECT_EQ(nullptr, GetCapture());
        // The high bit tells whether the button is down now; the other bits are masked out.
        EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
        DestroyWindow(owner);
        Pump();
    }
}

namespace
{
// Every message ClaimingDlgProc was given, in order of arrival.
std::vector<UINT> g_handled;

// Claims every message, and keeps a pointer in the dialog's user slot from WM_INITDIALOG on.
INT_PTR CALLBACK ClaimingDlgProc(HWND hDlg, UINT msg, WPARAM, LPARAM lParam)
{
    g_handled.push_back(msg);
    // Stored as a whole LPARAM; the test reads it back to see that no part of the pointer was cut
    // off.
    if (msg == WM_INITDIALOG)
        SetWindowLongPtr(hDlg, DWLP_USER, lParam);
    return TRUE;
}
} // namespace

TEST(DialogTest, AProcedureClaimingEveryMessageStillGetsItsWindowAndAFullPointerSlot)
{
    // Creation messages reach the procedure, but its answers cannot end the creation.
    g_handled.clear();
    HWND parent = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    CTemplateWriter t = MakeTemplate(WS_CHILD);
    static int s_object = 0;
    // A real address, so that a slot narrower than a pointer would show on a 64-bit platform.
    const LPARAM pointer = reinterpret_cast<LPARAM>(&s_object);
    HWND hDlg = CreateDialogIndirectParam(nullptr, t.Get(), parent, ClaimingDlgProc, pointer);
    ASSERT_NE(nullptr, hDlg);
    // The procedure is attached before the window is fully made, so it sees even the first
    // creation message.
    EXPECT_EQ(WM_NCCREATE, g_handled.front());
    EXPECT_NE(g_handled.end(), std::find(g_handled.begin(), g_handled.end(), UINT(WM_INITDIALOG)));
    EXPECT_EQ(pointer, GetWindowLongPtr(hDlg, DWLP_USER));
    EXPECT_EQ(parent, GetParent(hDlg));
    // The extended style carries the frame's navigation flag once set.
    SetWindowLongPtr(hDlg, GWL_EXSTYLE, GetWindowLongPtr(hDlg, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    EXPECT_TRUE(GetWindowLongPtr(hDlg, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(DestroyWindow(hDlg));
    DestroyWindow(parent);

    // A child dialog of the desktop window is a window of its own, sized as its template says.
    HWND hLoose = CreateDialogIndirectParam(nullptr, t.Get(), GetDesktopWindow(), ClaimingDlgProc, 0);
    ASSERT_NE(nullptr, hLoose);
    EXPECT_TRUE(GetWindowLongPtr(hLoose, GWL_STYLE) & WS_CHILD);
    // WS_CAPTION is made up of two bits, WS_BORDER and WS_DLGFRAME, so it has to be compared as a
    // whole: either bit alone would make a plain test for non-zero succeed.
    EXPECT_FALSE((GetWindowLongPtr(hLoose, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);
    // This style has neither border nor caption, so the window rectangle itself must match the
    // template's 200 by 120 units.
    RECT units{0, 0, 200, 120};
    MapDialogRect(hLoose, &units);
    RECT rc{};
    GetWindowRect(hLoose, &rc);
    EXPECT_EQ(units.right, rc.right - rc.left);
    EXPECT_EQ(units.bottom, rc.bottom - rc.top);
    EXPECT_TRUE(DestroyWindow(hLoose));
    // Without any parent a child window cannot be made.
    EXPECT_EQ(nullptr, CreateDialogIndirectParam(nullptr, t.Get(), nullptr, ClaimingDlgProc, 0));
    HeadlessPumpMessages();
}

TEST(DialogTest, MessageBoxesAnswerHeadless)
{
    // With no answer queued, a box answers with its default button: OK here, and the second of Yes
    // and No in the next call.
    EXPECT_EQ(IDOK, MessageBox(nullptr, u"Saved.", u"Morvane", MB_OK));
    EXPECT_EQ(IDNO, MessageBox(nullptr, u"Replace?", u"Morvane", MB_YESNO | MB_DEFBUTTON2));
    // The queued answer goes to the next box. Its default button would be Yes, so IDCANCEL can
    // come only from the queue.
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(IDCANCEL, MessageBox(nullptr, u"Save changes?", u"Morvane", MB_YESNOCANCEL));
    const WCHAR* text = nullptr;
    const WCHAR* caption = nullptr;
    UINT type = 0;
    HeadlessLastMessageBox(&text, &caption, &type);
    EXPECT_EQ(std::u16string(u"Save changes?"), std::u16string(text));
    EXPECT_EQ(std::u16string(u"Morvane"), std::u16string(caption));
    EXPECT_EQ(static_cast<UINT>(MB_YESNOCANCEL), type);
}
}  // namespace

namespace
{
TEST(CommonControlsTest, TrackbarProgressAndTooltips)
{
    CMessageLog::Get().Clear();
    HWND parent = CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
    HWND track = CreateWindowEx(0, TRACKBAR_CLASS, u"", WS_CHILD | WS_VISIBLE | TBS_HORZ, 10, 10, 210, 30, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(9)), nullptr, nullptr);
    ASSERT_NE(nullptr, track);
    SendMessage(track, TBM_SETRANGEMIN, FALSE, 0);
    SendMessage(track, TBM_SETRANGEMAX, FALSE, 200);
    SendMessage(track, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(200, SendMessage(track, TBM_GETPOS, 0, 0));  // clamped
    SendMessage(track, TBM_SETPOS, TRUE, 0);
    HeadlessPumpMessages();

    // Drag the thumb to the middle: the parent hears TB_THUMBTRACK then TB_THUMBPOSITION.
    RECT thumb, channel;
    SendMessage(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessage(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // Halfway along the channel stands for the middle of the range, 100 of 0 to 200.
    int midX = (channel.left + channel.right) / 2;
    HeadlessMouseInputAt(track, WM_LBUTTONDOWN, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2, 0);
    HeadlessMouseInputAt(track, WM_MOUSEMOVE, midX, 15, 0);
    HeadlessMouseInputAt(track, WM_LBUTTONUP, midX, 15, 0);
    HeadlessPumpMessages();
    // The control is 210 pixels wide for 200 positions, so one pixel is worth about one position
    // or a little more; the tolerance allows for that rounding.
    EXPECT_NEAR(100, SendMessage(track, TBM_GETPOS, 0, 0), 2);
    std::vector<WORD> codes;
    for (const auto& m : CMessageLog::Get().All())
        if (m.message == WM_HSCROLL && m.hwnd == parent && m.lParam == reinterpret_cast<LPARAM>(track))
            codes.push_back(LOWORD(m.wParam));
    // The checks below index from both ends of the list, so a shorter one must stop the test here.
    // The moves may send further TB_THUMBTRACK codes in between.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(TB_THUMBTRACK, codes[0]);
    EXPECT_EQ(TB_THUMBPOSITION, codes[codes.size() - 2]);
    EXPECT_EQ(TB_ENDTRACK, codes.back());

    HWND progress = CreateWindowEx(0, PROGRESS_CLASS, u"", WS_CHILD | WS_VISIBLE, 10, 50, 200, 16, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, progress);
    SendMessage(progress, PBM_SETRANGE32, 0, 1000);
    SendMessage(progress, PBM_SETPOS, 250, 0);
    SendMessage(progress, PBM_SETSTEP, 100, 0);
    SendMessage(progress, PBM_STEPIT, 0, 0);
    EXPECT_EQ(350, SendMessage(progress, PBM_GETPOS, 0, 0));
    HeadlessPumpMessages();
    // At 350 of 1000 about 70 of the 200 pixels are filled, so x = 20 lies in the bar and x = 190
    // well beyond it.
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), HeadlessGetPixel(progress, 20, 8));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(progress, 190, 8));

    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, tip);
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    // TTF_IDISHWND makes uId a window handle, so the whole trackbar is the tool and no rectangle
    // is needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(track);
    WCHAR volume[] = u"Volume";
    ti.lpszText = volume;
    EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(1, SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0));
    WCHAR buffer[80] = {};
    // The same structure now serves to ask: hwnd and uId name the tool, and lpszText points to the
    // buffer that receives its text. The 80 in the next call is that buffer's size in characters.
    ti.lpszText = buffer;
    EXPECT_TRUE(SendMessage(tip, TTM_GETTEXT, 80, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(std::u16string(u"Volume"), std::u16string(buffer));
    DestroyWindow(tip);
    // Takes the trackbar and the progress bar with it, as they are its children.
    DestroyWindow(parent);
    HeadlessPumpMessages();
}
}  // namespace
