// The common file dialogs, driven through their controls on a scratch tree: the list and its
// filters, typed patterns, folders and paths, the checks and their messages, the default
// extension, the hook's child and notifications, the CDM_ messages, the record's sizes and
// errors, and the queued answers.

#include "ReferencePicture.h"
#include "ShellScratch.h"
#include "SyntheticInput.h"
#include "ModuleApi.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Label and pattern pairs, each ended by a NUL. The literal's own terminator after the last \0
// makes the double NUL that ends the list, so the written \0 must stay. A type may hold several
// patterns, split by a semicolon.
const WCHAR kFilter[] = u"Wave Files\0*.wav\0MIDI Files\0*.mid;*.midi\0";

std::u16string WindowText(HWND hwnd)
{
    WCHAR buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

// The selected entry of a drop-down list.
std::u16string ComboText(HWND combo)
{
    // With no selection CB_GETCURSEL gives a negative value, the text is never fetched and the
    // result is an empty string.
    WCHAR buffer[512] = {};
    LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
    if (sel >= 0)
        SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// The number of distinct colours a part of a control shows (its client coordinates).
size_t Colours(HWND hCtrl, const RECT& rc)
{
    // Each colour is kept once, in the order it is met. The right and bottom edges are exclusive,
    // so an empty rectangle gives 0.
    std::vector<COLORREF> seen;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
        {
            const COLORREF c = HeadlessGetPixel(hCtrl, x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        }
    return seen.size();
}

// Keeps the order of the list box, so comparing the result with a literal vector checks the
// sorting as well as the contents.
std::vector<std::u16string> ListItems(HWND hDlg)
{
    std::vector<std::u16string> items;
    HWND list = GetDlgItem(hDlg, lst1);
    const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        WCHAR buffer[512] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.emplace_back(buffer);
    }
    return items;
}

// Copies the text into a string, so a later message box cannot change what a test has already
// collected. A pointer left null becomes an empty string.
std::u16string LastMessageBoxText()
{
    const WCHAR* text = nullptr;
    HeadlessLastMessageBox(&text, nullptr, nullptr);
    return text ? text : u"";
}

// What the hook saw.
struct CHookLog
{
    HWND hChild = nullptr;
    HWND hDialog = nullptr;
    LPARAM initParam = 0;
    // Notification codes in order of arrival, repeats included.
    std::vector<UINT> codes;
    std::u16string specAtFileOk;
    std::u16string folderAtChange;
    // How many CDN_FILEOK notifications are still to be refused; each refusal takes one off, and
    // at 0 the file is accepted.
    int rejectFileOk = 0;
};
// The hook reaches the test's log through this pointer, which does not own it. It has to be set
// before the dialog opens, because WM_INITDIALOG comes only once; while it is null the hook
// records nothing.
thread_local CHookLog* t_log = nullptr;

// Runs as the dialog procedure of the child window, so hWnd is the child and the file dialog is
// its parent. It notes the child at WM_INITDIALOG, then logs every WM_NOTIFY and queries the
// dialog from inside the notification.
UINT_PTR CALLBACK RecordingHook(HWND hWnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (!t_log)
        return 0;
    if (msg == WM_INITDIALOG)
    {
        t_log->hChild = hWnd;
        t_log->initParam = lParam;
        return 1;
    }
    if (msg != WM_NOTIFY)
        return 0;
    auto* notify = reinterpret_cast<OFNOTIFYW*>(lParam);
    t_log->hDialog = notify->hdr.hwndFrom;
    t_log->codes.push_back(notify->hdr.code);
    WCHAR buffer[512] = {};
    // CDM_ messages go to the parent, not to the child. A result of zero or less means no path was
    // given, and the folder noted before is kept.
    if (notify->hdr.code == CDN_FOLDERCHANGE && SendMessage(GetParent(hWnd), CDM_GETFOLDERPATH, 512, reinterpret_cast<LPARAM>(buffer)) > 0)
        t_log->folderAtChange = buffer;
    if (notify->hdr.code == CDN_FILEOK)
    {
        // Read before the decision to refuse, so the text is recorded for refused and accepted
        // names alike; the last one stays.
        SendMessage(GetParent(hWnd), CDM_GETSPEC, 512, reinterpret_cast<LPARAM>(buffer));
        t_log->specAtFileOk = buffer;
        if (t_log->rejectFileOk > 0)
        {
            --t_log->rejectFileOk;
            // A dialog procedure hands back a notification's result through DWLP_MSGRESULT, and it
            // counts only if the procedure returns TRUE. Both lines are needed to keep the dialog
            // open.
            SetWindowLongPtr(hWnd, DWLP_MSGRESULT, 1);
            return 1;
        }
    }
    return 0;
}

// Gives each test a fresh tree and a filled record to adjust. The dialog call blocks until the
// dialog closes, so a test queues its input steps first, makes the call, and checks what the steps
// collected afterwards. Locals captured by reference must therefore outlive the call.
class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch.Folder("/home/Docs/songs");
        m_scratch.Folder("/home/Docs/songs/sub");
        m_scratch.File("/home/Docs/songs/a.wav");
        // The upper-case extension shows that *.wav matches without regard to case, and the
        // capital B that sorting ignores it too.
        m_scratch.File("/home/Docs/songs/B.WAV");
        m_scratch.File("/home/Docs/songs/c.mid");
        // Expected in none of the lists, not even under *.*.
        m_scratch.File("/home/Docs/songs/.hidden.wav");
        m_scratch.File("/home/Docs/songs/sub/d.wav");
        m_folder = m_scratch.Path("/home/Docs/songs");
        m_ofn.lStructSize = sizeof(OPENFILENAMEW);
        m_ofn.lpstrFilter = kFilter;
        m_ofn.nFilterIndex = 1;
        m_ofn.lpstrFile = m_file;
        m_ofn.nMaxFile = MAX_PATH;
        // The record only points into m_folder and m_file, so both are members and m_folder must
        // not be changed while a dialog uses it.
        m_ofn.lpstrInitialDir = m_folder.c_str();
        m_ofn.Flags = OFN_EXPLORER;
    }

    // The running dialog (the active window).
    static HWND Dialog() { return GetActiveWindow(); }
    // Puts a text into the name box and presses Enter.
    void Enter(SyntheticInput& input, const std::u16string& text)
    {
        // The text is captured by value because the step runs after Enter has returned, when the
        // caller's temporary string is gone. Dialog() is likewise called inside the step, once
        // there is a window to find.
        input.Do([text] { SetDlgItemText(Dialog(), cmb13, text.c_str()); }).Press(VK_RETURN);
    }

    ShellScratch m_scratch;
    std::u16string m_folder;
    OPENFILENAMEW m_ofn{};
    WCHAR m_file[MAX_PATH] = {};
};

// Reads the list three times in one dialog: with the first type, after choosing the second, and
// after typing a pattern, which filters the list instead of closing the dialog.
TEST_F(FileDialogs, ListsFoldersFirstThenTheTypesFilesAndTypedPatternsFilter)
{
    std::vector<std::u16string> waves, midi, typed;
    std::u16string title, okText;
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hDlg = Dialog();
        // Inside a lambda a failed ASSERT leaves only this step; the vectors then stay empty and
        // the comparisons below fail too.
        ASSERT_NE(nullptr, hDlg);
        title = WindowText(hDlg);
        okText = WindowText(GetDlgItem(hDlg, IDOK));
        waves = ListItems(hDlg);
        EXPECT_EQ(m_folder, ComboText(GetDlgItem(hDlg, cmb2)));
        EXPECT_EQ(u"Edit", [&] {
            WCHAR cls[32] = {};
            GetClassName(GetDlgItem(hDlg, cmb13), cls, 32);
            return std::u16string(cls);
        }());
        // The second type.
        SendDlgItemMessage(hDlg, cmb1, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification of its own, so the dialog has to be told of the
        // change as if a user had made it.
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, cmb1)));
        midi = ListItems(hDlg);
    });
    Enter(input, u"*.*");
    input.After(20).Do([&] { typed = ListItems(Dialog()); }).Press(VK_ESCAPE);

    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    input.Run();
    // FALSE with error 0 means cancelled; a real failure would leave a code here.
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_EQ(u"Open", title);
    EXPECT_EQ(u"&Open", okText);
    EXPECT_EQ((std::vector<std::u16string>{u"[sub]", u"a.wav", u"B.WAV"}), waves);
    EXPECT_EQ((std::vector<std::u16string>{u"[sub]", u"c.mid"}), midi);
    // The typed pattern overrides the MIDI type that is still selected, so the wave files come
    // back.
    EXPECT_EQ((std::vector<std::u16string>{u"[sub]", u"a.wav", u"B.WAV", u"c.mid"}), typed);
    // The record counts types from 1, so combo index 1 comes back as 2, even though the dialog was
    // cancelled.
    EXPECT_EQ(2u, m_ofn.nFilterIndex);
}

// Ctrl+A in the name box selects the whole name there, which what is typed then replaces.
TEST_F(FileDialogs, CtrlAInTheNameBoxSelectsTheWholeName)
{
    std::u16string typed;
    SyntheticInput input;
    input.After(20).Do([] {
        HWND hName = GetDlgItem(Dialog(), cmb13);
        SetFocus(hName);
        SetWindowText(hName, u"Untitled.mvp");
        // An empty selection after "Unt". If Ctrl+A did nothing, the typed letter would give
        // "Untbitled.mvp" rather than replace the name.
        SendMessage(hName, EM_SETSEL, 3, 3);
    });
    input.PressWith(VK_CONTROL, 'A').Press('B');
    input.After(20).Do([&] { typed = WindowText(GetDlgItem(Dialog(), cmb13)); }).Press(VK_ESCAPE);

    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    input.Run();
    // 'B' is a key code; pressed without Shift it types a small b.
    EXPECT_EQ(u"b", typed);
}

// Three refused entries each leave the dialog open and a message behind, so one call covers them
// all before a valid file ends it.
TEST_F(FileDialogs, OpenChecksWhatItIsGivenAndAnswersThePathWithItsParts)
{
    std::vector<std::u16string> messages;
    auto message = [&] { messages.push_back(LastMessageBoxText()); };
    m_ofn.Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    WCHAR title[64] = {};
    m_ofn.lpstrFileTitle = title;
    m_ofn.nMaxFileTitle = 64;
    SyntheticInput input;
    Enter(input, u"missing.wav");
    input.After(20).Do(message);
    Enter(input, u"bad|name.wav");
    input.After(20).Do(message);
    // Here the folder is missing, not just the file, which has a message of its own.
    Enter(input, m_scratch.Path("/home/nowhere/x.wav"));
    input.After(20).Do(message);
    // A folder is entered, then a file of it is taken.
    Enter(input, u"sub");
    input.After(20).Do([&] { EXPECT_EQ((std::vector<std::u16string>{u"d.wav"}), ListItems(Dialog())); });
    // A bare name is resolved against the folder now shown, "sub", not the initial one.
    Enter(input, u"d.wav");

    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    input.Run();
    // Stops here on a wrong count, since the lines below index the vector.
    ASSERT_EQ(3u, messages.size());
    EXPECT_NE(std::u16string::npos, messages[0].find(u"File not found")) << std::string(messages[0].begin(), messages[0].end());
    EXPECT_NE(std::u16string::npos, messages[1].find(u"not valid"));
    EXPECT_NE(std::u16string::npos, messages[2].find(u"path does not exist"));
    const std::u16string expected = m_folder + u"\\sub\\d.wav";
    EXPECT_EQ(expected, std::u16string(m_file));
    // Offsets count characters from the start of the path: "d.wav" is the last 5 and "wav", after
    // the dot, the last 3.
    EXPECT_EQ(expected.size() - 5, m_ofn.nFileOffset);
    EXPECT_EQ(expected.size() - 3, m_ofn.nFileExtension);
    EXPECT_EQ(u"d.wav", std::u16string(title));
}

TEST_F(FileDialogs, SaveAddsTheTypesExtensionAndAsksBeforeReplacing)
{
    m_ofn.Flags |= OFN_OVERWRITEPROMPT;
    // Given without a dot; it is what turns the typed "a" into a.wav.
    m_ofn.lpstrDefExt = u"wav";
    std::u16string firstAnswer;
    {
    SyntheticInput input;
    // "a" is a.wav, which is there: No keeps the dialog open, Yes takes it.
    HeadlessQueueMessageBoxAnswer(IDNO);
    Enter(input, u"a");
    input.After(20).Do([&] {
        firstAnswer = std::u16string(m_file);
        EXPECT_NE(nullptr, Dialog());
        EXPECT_NE(std::u16string::npos, LastMessageBoxText().find(u"already exists"));
        // Queued between the two attempts, so the first prompt gets No and the second gets Yes.
        HeadlessQueueMessageBoxAnswer(IDYES);
    });
    Enter(input, u"a");

    ASSERT_TRUE(GetSaveFileName(&m_ofn));
    input.Run();
    EXPECT_EQ(m_folder + u"\\a.wav", std::u16string(m_file));
    }

    // A new name takes the second type's own extension; the default one differs from it.
    {
    SyntheticInput second;
    second.After(20).Do([&] {
        SendDlgItemMessage(Dialog(), cmb1, CB_SETCURSEL, 1, 0);
        SendMessage(Dialog(), WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
    });
    Enter(second, u"tune");
    // The buffer still holds the a.wav path from the first dialog and would be taken as the
    // initial name.
    m_file[0] = 0;
    ASSERT_TRUE(GetSaveFileName(&m_ofn));
    second.Run();
    // The first pattern of "*.mid;*.midi" supplies the extension, ahead of lpstrDefExt. As "mid"
    // is not "wav", the flag checked next is set.
    EXPECT_EQ(m_folder + u"\\tune.mid", std::u16string(m_file));
    EXPECT_TRUE(m_ofn.Flags & OFN_EXTENSIONDIFFERENT);
    }
}

// The first step inspects the layout and sends messages while the dialog is up; the hook's log is
// checked after it closes. The same name is entered twice because the hook refuses it the first
// time.
TEST_F(FileDialogs, TheHooksChildSitsBelowAndHearsTheDialog)
{
    // An in-memory child: a check box 200 x 20 dialog units.
    std::vector<WORD> tmpl{0x0440, 0x5000, 0, 0, 1, 0, 0, 200, 20, 0, 0, 0, 8};
    // Strings in a template are stored one character to a WORD and closed by a zero.
    for (const char16_t* p = u"MS Shell Dlg"; *p; ++p)
        tmpl.push_back(*p);
    tmpl.push_back(0);
    // An item must start on a DWORD boundary, that is at an even WORD index. Here 13 + 12 + 1 = 26
    // needs no padding, but another font name might.
    if (tmpl.size() % 2)
        tmpl.push_back(0);
    const DWORD itemStyle = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
    // The item header: style with its low word first, extended style, position 4,4, size 120 x 10,
    // the id 77 used below, then 0xFFFF to say that a predefined class code follows.
    for (WORD w : {static_cast<WORD>(itemStyle), static_cast<WORD>(itemStyle >> 16), WORD(0), WORD(0), WORD(4), WORD(4), WORD(120),
                   WORD(10), WORD(77), WORD(0xFFFF), WORD(0x80)})
        tmpl.push_back(w);
    for (const char16_t* p = u"Option"; *p; ++p)
        tmpl.push_back(*p);
    tmpl.push_back(0);
    // The count of creation data, none.
    tmpl.push_back(0);

    CHookLog log;
    log.rejectFileOk = 1;
    t_log = &log;
    m_ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_SHOWHELP;
    // With OFN_ENABLETEMPLATEHANDLE this field holds the template's memory instead of a module, so
    // tmpl has to stay alive and unresized until the child is made.
    m_ofn.hInstance = reinterpret_cast<HINSTANCE>(tmpl.data());
    m_ofn.lpfnHook = RecordingHook;
    m_ofn.lCustData = 1234;
    RECT childRect{}, okRect{};
    std::u16string labelText;
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hDlg = Dialog();
        ASSERT_EQ(hDlg, GetParent(log.hChild));
        ASSERT_NE(nullptr, GetDlgItem(log.hChild, 77));
        GetWindowRect(log.hChild, &childRect);
        GetWindowRect(GetDlgItem(hDlg, IDOK), &okRect);
        // On screen: "Look in" and "Files of type" one line high (the template's height is their
        // lists'), the folder shown in "Look in", and the child's check box not covered.
        HeadlessPumpMessages();
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDlg, PicturePath("FileDialogWithChild").c_str()));
        for (int id : {cmb2, cmb1})
        {
            HWND combo = GetDlgItem(hDlg, id);
            RECT rc;
            GetWindowRect(combo, &rc);
            // A combo box left at its drop-down height would be several items high; one item plus
            // 8 pixels of border is the limit.
            EXPECT_LE(rc.bottom - rc.top, SendMessage(combo, CB_GETITEMHEIGHT, 0, 0) + 8) << id;
        }
        HWND look = GetDlgItem(hDlg, cmb2);
        RECT field;
        GetClientRect(look, &field);
        // Cuts off the drop-down button, so that its arrow cannot supply the second colour; only
        // drawn text can.
        field.right -= GetSystemMetrics(SM_CXVSCROLL) + 2;
        EXPECT_GE(Colours(look, field), 2u);
        HWND check = GetDlgItem(log.hChild, 77);
        RECT box;
        GetClientRect(check, &box);
        EXPECT_GE(Colours(check, box), 3u);
        SendMessage(log.hChild, WM_COMMAND, 0, 0);  // harmless
        SendMessage(hDlg, CDM_SETCONTROLTEXT, stc3, reinterpret_cast<LPARAM>(u"Song:"));
        labelText = WindowText(GetDlgItem(hDlg, stc3));
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED), 0);
    });
    Enter(input, u"a.wav");  // refused once by the hook
    input.After(20);
    Enter(input, u"a.wav");
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    input.Run();
    t_log = nullptr;

    // The hook gets the caller's own record, not a copy.
    EXPECT_EQ(reinterpret_cast<LPARAM>(&m_ofn), log.initParam);
    EXPECT_GE(childRect.top, okRect.bottom);
    EXPECT_EQ(u"Song:", labelText);
    // Guards the two indexed reads below.
    ASSERT_GE(log.codes.size(), 4u);
    EXPECT_EQ(CDN_INITDONE, log.codes[0]);
    EXPECT_EQ(CDN_FOLDERCHANGE, log.codes[1]);
    EXPECT_NE(log.codes.end(), std::find(log.codes.begin(), log.codes.end(), CDN_HELP));
    EXPECT_EQ(2, std::count(log.codes.begin(), log.codes.end(), CDN_FILEOK));
    EXPECT_EQ(m_folder, log.folderAtChange);
    EXPECT_EQ(u"a.wav", log.specAtFileOk);
    EXPECT_EQ(m_folder + u"\\a.wav", std::u16string(m_file));
}

// First come records that must fail before any dialog or queued answer is used, then the queue
// itself is drained by both the open and the save call.
TEST_F(FileDialogs, RecordSizesHooksTemplatesAndQueuedAnswers)
{
    struct CCase
    {
        const char* what;
        DWORD size;
        DWORD flags;
        bool hook;
        bool instance;
        DWORD error;
    } cases[] = {
        {"a record of another size", 76, 0, false, false, CDERR_STRUCTSIZE},
        {"a hook flag without a hook", sizeof(OPENFILENAMEW), OFN_ENABLEHOOK, false, false, CDERR_NOHOOK},
        {"a template without a module", sizeof(OPENFILENAMEW), OFN_ENABLETEMPLATE, false, false, CDERR_NOHINSTANCE},
        {"a template the module lacks", OPENFILENAME_SIZE_VERSION_400, OFN_ENABLETEMPLATE, false, true, CDERR_FINDRESFAILURE},
    };
    for (const CCase& c : cases)
    {
        OPENFILENAMEW ofn = m_ofn;
        ofn.lStructSize = c.size;
        ofn.Flags |= c.flags;
        // Set for every case but matters only with OFN_ENABLETEMPLATE; the last case looks it up
        // in the test's own module.
        ofn.lpTemplateName = MAKEINTRESOURCE(4321);
        if (c.instance)
            ofn.hInstance = GetModuleHandle(nullptr);
        // Each failing call must leave its answer in the queue; the four left over are what the
        // loop below takes.
        HeadlessQueueFileDialogAnswer(u"C:\\never.wav");
        EXPECT_FALSE(GetOpenFileName(&ofn)) << c.what;
        EXPECT_EQ(c.error, CommDlgExtendedError()) << c.what;
    }
    // The answers queued above are still there, in order; then a cancel, an error, and a
    // buffer too small for the answer.
    OPENFILENAMEW ofn = m_ofn;
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(GetSaveFileName(&ofn));
        EXPECT_EQ(u"C:\\never.wav", std::u16string(m_file));
        // In "C:\never.wav" the name starts at index 3 and the extension, after "never.", at 9.
        EXPECT_EQ(3, ofn.nFileOffset);
        EXPECT_EQ(9, ofn.nFileExtension);
    }
    HeadlessQueueFileDialogCancel();
    HeadlessQueueFileDialogError(FNERR_INVALIDFILENAME);
    HeadlessQueueFileDialogAnswer(u"C:\\a\\rather\\long\\name.wav");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(static_cast<DWORD>(FNERR_INVALIDFILENAME), CommDlgExtendedError());
    ofn.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(static_cast<DWORD>(FNERR_BUFFERTOOSMALL), CommDlgExtendedError());
    // When the buffer is too small, its first element receives the size needed: 25 characters of
    // path plus the terminator.
    EXPECT_EQ(26, m_file[0]);
    EXPECT_EQ(ofn.lStructSize, HeadlessLastFileDialog()->lStructSize);
    // Reading it as a plain string stops at the first NUL, so only the first label is compared.
    EXPECT_EQ(u"Wave Files", std::u16string(HeadlessLastFileDialog()->lpstrFilter));
}

TEST_F(FileDialogs, PlacesBarGoesToTheUsersFoldersAndMyComputerListsTheDrives)
{
    std::vector<std::u16string> computer;
    std::u16string documents;
    // Starts as true so that the check fails if the step never runs.
    bool placesWithShortRecord = true;
    {
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hDlg = Dialog();
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(0x04A3, BN_CLICKED), 0);
        computer = ListItems(hDlg);
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(0x04A2, BN_CLICKED), 0);
        documents = ComboText(GetDlgItem(hDlg, cmb2));
    }).Press(VK_ESCAPE);
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    input.Run();
    }

    OPENFILENAMEW shortRecord = m_ofn;
    // The older, shorter record ends before the fields added later, and with it the dialog is
    // expected to have no places bar.
    shortRecord.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    SyntheticInput second;
    second.After(20).Do([&] { placesWithShortRecord = GetDlgItem(Dialog(), 0x04A2) != nullptr; }).Press(VK_ESCAPE);
    EXPECT_FALSE(GetOpenFileName(&shortRecord));
    second.Run();

    // Drives are listed as bare roots, without the brackets that folders get.
    EXPECT_EQ((std::vector<std::u16string>{u"C:\\", u"D:\\", u"E:\\"}), computer);
    EXPECT_EQ(m_scratch.Path("/home/Docs"), documents);
    EXPECT_FALSE(placesWithShortRecord);
}
}  // namespace
