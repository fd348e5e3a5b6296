// The program's file dialogs: the error messages, the call's record and hidden owner, the
// filters built from templates or a filter string, the proposed save name, a failed save
// leaving an existing file intact, the import option greyed for MIDI files, and the Save As
// option text following what is typed in the name box.

#include "CFileSaveAsDlg.h"
#include "CImportDlg.h"
#include "COurFileDialog.h"
#include "DialogLabels.h"
#include "FileSaveAsHooks.h"
#include "ShellScratch.h"
#include "SyntheticInput.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string ReadHostFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Skipping names that begin with a dot drops "." and "..", but hidden files go uncounted too. A
// folder that cannot be opened counts as 0.
int CountEntries(const std::string& folder)
{
    int n = 0;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            n += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(dir);
    }
    return n;
}

// A document that writes a text and answers as it is told.
class CFakeDoc : public CDocument
{
public:
    std::string m_text = "saved";
    BOOL m_bSucceed = TRUE;
    std::vector<CString> m_saves;
    void SetTemplate(CDocTemplate* pTemplate) { m_pDocTemplate = pTemplate; }
    // The text is written before the answer is given, so a save told to fail has still overwritten
    // the target. The temporary stream closes at the end of its statement, which puts the text on
    // disk before the return.
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override
    {
        m_saves.push_back(lpszPathName);
        std::ofstream(HostPathFromWindows(lpszPathName)) << m_text;
        return m_bSucceed;
    }
};

class CHelpApp : public CWinApp
{
public:
    CHelpApp() : CWinApp(u"File Dialog Test") {}
    std::vector<DWORD_PTR> m_help;
    // Records the help request in place of the base class's handling, so a test can compare the
    // exact ids.
    void WinHelp(DWORD_PTR dwData, UINT) override { m_help.push_back(dwData); }
};

// Kept outside the fixture because the message box hook is a plain function registered with a null
// context. It outlives a test, so SetUp clears it.
std::vector<std::u16string> g_messages;
int RecordMessage(LPCTSTR lpszText, LPCTSTR, UINT, UINT, void*)
{
    g_messages.emplace_back(lpszText);
    return IDOK;
}

// The NUL-separated filter as "name|patterns|...".
std::u16string FilterOf(const OPENFILENAME* pofn)
{
    std::u16string out;
    // Each step passes one string and its NUL, and an empty string ends the list. "Song
    // Files\0*.sng\0\0" becomes "Song Files|*.sng|"; a null filter gives an empty result.
    for (LPCWSTR p = pofn->lpstrFilter; p != nullptr && *p != 0; p += std::char_traits<WCHAR>::length(p) + 1)
        out += std::u16string(p) + u"|";
    return out;
}

class FileDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hLibrary = LoadLibrary(u"JovResMv2.dll");
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(nullptr, m_hLibrary) << "libJovResMv2.so is built beside the test";
        // Saved before the library's handle replaces it, so TearDown can put it back.
        m_hPrevious = AfxGetResourceHandle();
        AfxSetResourceHandle(m_hLibrary);
        m_pProject = new CSingleDocTemplate(100, nullptr, nullptr, nullptr);
        // MFC splits this string at the newlines. Counting from 0, field 3 is the filter name and
        // field 4 the extension with its dot; the empty field 0 is the window title.
        m_pProject->m_strDocStrings = u"\nProject\nProject\nQuillane Mv Project\n.mvp\n";
        m_pNoFilter = new CSingleDocTemplate(101, nullptr, nullptr, nullptr);
        // Fields 3 and 4 are empty, so this template has no filter to offer and should be absent
        // from the dialog's list.
        m_pNoFilter->m_strDocStrings = u"\nText\nText\n\n\n";
        m_pSong = new CSingleDocTemplate(102, nullptr, nullptr, nullptr);
        m_pSong->m_strDocStrings = u"\nSong\nSong\nSong Files\n.sng\n";
        // The order of registration matters: the filter test expects the project's pair first,
        // selected, and giving the default extension.
        m_app.AddDocTemplate(m_pProject);
        m_app.AddDocTemplate(m_pNoFilter);
        m_app.AddDocTemplate(m_pSong);
        m_main.CreateEx(0, AfxRegisterWndClass(0), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
        m_app.m_pMainWnd = &m_main;
        m_scratch.Folder("/home/Docs/projects");
        // This form of the path is joined with backslashes into the names given to the dialogs,
        // while Host() supplies the one used with the standard file streams.
        m_folder = m_scratch.Path("/home/Docs/projects");
        g_messages.clear();
        m_pPreviousHook = AfxSetMessageBoxHook(RecordMessage, nullptr);
    }
    void TearDown() override
    {
        AfxSetMessageBoxHook(m_pPreviousHook, nullptr);
        // Cleared before the window is destroyed, so the application holds no pointer to a window
        // that is gone. The pump then handles the messages still waiting.
        m_app.m_pMainWnd = nullptr;
        m_main.DestroyWindow();
        HeadlessPumpMessages();
        AfxSetResourceHandle(m_hPrevious);
        // One test installs hooks from a struct local to its body, so they are taken off after
        // every test.
        SetFileSaveAsHooks(nullptr);
    }
    static CString ChildText(HWND hWndParent, int nID)
    {
        // Zero-filled, so a missing control reads as an empty string. At most 255 characters are
        // returned.
        WCHAR buffer[256] = {};
        ::GetWindowText(::GetDlgItem(hWndParent, nID), buffer, 256);
        return CString(buffer);
    }

    HMODULE m_hLibrary = nullptr;
    HINSTANCE m_hPrevious = nullptr;
    CHelpApp m_app;
    CWnd m_main;
    CSingleDocTemplate* m_pProject = nullptr;  // owned by the application
    CSingleDocTemplate* m_pNoFilter = nullptr;
    CSingleDocTemplate* m_pSong = nullptr;
    ShellScratch m_scratch;
    std::u16string m_folder;
    AFX_MSGBOX_HOOK m_pPreviousHook = nullptr;
};

TEST_F(FileDialogsTest, ErrorsShowTheirMessageAndCancelShowsNone)
{
    struct
    {
        DWORD code;
        const char16_t* start;
    } cases[] = {
        {CDERR_DIALOGFAILURE, u"The dialog box could not be created."},
        {CDERR_STRUCTSIZE, u"The lStructSize member"},
        {CDERR_NOHOOK, u"The ENABLEHOOK flag was set"},
        {FNERR_INVALIDFILENAME, u"A filename is invalid. "},
        {FNERR_BUFFERTOOSMALL, u"The buffer pointed to by the lpstrFile member"},
    };
    for (const auto& c : cases)
    {
        g_messages.clear();
        COurFileDialog dlg(TRUE, nullptr, 0, nullptr, nullptr);
        // The code must be queued before DoModal, which does not return until the dialog has
        // ended.
        HeadlessQueueFileDialogError(c.code);
        // An error and a plain cancel both return IDCANCEL; the recorded message is what tells
        // them apart.
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_EQ(1u, g_messages.size()) << c.code;
        // A result of 0 means that the message begins with the expected words. The rest of its
        // text is not checked.
        EXPECT_EQ(0u, g_messages[0].find(c.start)) << c.code;
    }
    EXPECT_TRUE(COurFileDialog::ErrorMessage(0).IsEmpty());
    EXPECT_TRUE(COurFileDialog::ErrorMessage(0x4001).IsEmpty());
    EXPECT_EQ(CString(u"A filename is invalid. "), COurFileDialog::ErrorMessage(FNERR_INVALIDFILENAME));

    g_messages.clear();
    COurFileDialog dlg(FALSE, nullptr, 0, nullptr, nullptr);
    HeadlessQueueFileDialogCancel();
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(g_messages.empty());
}

// Records, as the dialog comes up, where its hidden owner is and whether the main window is
// disabled; then cancels.
class CProbeDialog : public COurFileDialog
{
public:
    CProbeDialog() : COurFileDialog(TRUE, nullptr, 0, nullptr, nullptr) {}
    RECT m_ownerRect{};
    // This flag and the next start as TRUE, and the size as 0, so the checks after DoModal fail if
    // the hook never ran.
    BOOL m_bOwnerVisible = TRUE;
    BOOL m_bMainEnabled = TRUE;
    LONG m_structSize = 0;

protected:
    void OnHookInitDone() override
    {
        // The hook window is a child of the real dialog, so the dialog is its parent, and the
        // hidden window is reached as the dialog's owner.
        HWND hWndDialog = ::GetParent(m_hWndHook);
        HWND hWndOwner = ::GetWindow(hWndDialog, GW_OWNER);
        ::GetWindowRect(hWndOwner, &m_ownerRect);
        m_bOwnerVisible = ::IsWindowVisible(hWndOwner);
        m_bMainEnabled = ::IsWindowEnabled(AfxGetMainWnd()->GetSafeHwnd());
        m_structSize = static_cast<LONG>(m_ofnEx.lStructSize);
        ::PostMessage(hWndDialog, WM_COMMAND, IDCANCEL, 0);
    }
};

TEST_F(FileDialogsTest, TheDialogRunsWithTheFullRecordOwnedByAHiddenWindowNearTheCentre)
{
    CProbeDialog dlg;
    // The record has the shorter size of version 400 after construction. The size read while the
    // dialog is up comes from m_ofnEx and is that of the full structure.
    EXPECT_EQ(static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400), dlg.m_ofn.lStructSize);
    EXPECT_EQ(static_cast<DWORD>(OFN_ENABLEHOOK | OFN_ENABLESIZING),
              dlg.m_ofn.Flags & static_cast<DWORD>(OFN_ENABLEHOOK | OFN_ENABLESIZING));
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(static_cast<LONG>(sizeof(OPENFILENAME)), dlg.m_structSize);
    // On a screen of 1024 x 768 the owner's corner would be at 512 - 230 = 282 and 384 - 180 =
    // 204.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2 - 230, dlg.m_ownerRect.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN) / 2 - 180, dlg.m_ownerRect.top);
    EXPECT_FALSE(dlg.m_bOwnerVisible);
    EXPECT_FALSE(dlg.m_bMainEnabled);
    // The main window was disabled while the dialog ran and must be usable again once DoModal
    // returns.
    EXPECT_TRUE(m_main.IsWindowEnabled());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(FileDialogsTest, FiltersComeFromTheTemplatesOrTheFilterString)
{
    // Save As: each template with a filter, the first selected and giving the extension, no
    // "All Files".
    {
        COurFileDialog dlg(FALSE, nullptr, 0, nullptr, nullptr);
        CString strName = u"x";
        HeadlessQueueFileDialogAnswer((m_folder + u"\\x.mvp").c_str());
        ASSERT_TRUE(dlg.DoPromptFileName(strName, AFX_IDS_SAVEFILE, 0, TRUE, nullptr, 0));
        const OPENFILENAME* pofn = HeadlessLastFileDialog();
        // Three templates are registered but two pairs appear, because the one without a filter is
        // left out.
        EXPECT_EQ(u"Quillane Mv Project|*.mvp|Song Files|*.sng|", FilterOf(pofn));
        // nFilterIndex counts from 1, so this is the project's pair.
        EXPECT_EQ(1u, pofn->nFilterIndex);
        EXPECT_EQ(u"mvp", std::u16string(pofn->lpstrDefExt));
        EXPECT_EQ(u"Save As", std::u16string(pofn->lpstrTitle));
        EXPECT_EQ(static_cast<DWORD>(OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT),
                  pofn->Flags & static_cast<DWORD>(OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
        EXPECT_EQ(CString((m_folder + u"\\x.mvp").c_str()), strName);
    }
    // One template's pair.
    {
        COurFileDialog dlg(FALSE, nullptr, 0, nullptr, nullptr);
        CString strName;
        HeadlessQueueFileDialogCancel();
        // Naming a template limits the list to its own pair, although the application has another
        // with a filter.
        EXPECT_FALSE(dlg.DoPromptFileName(strName, AFX_IDS_UNTITLED, 0, FALSE, m_pSong, 0));
        EXPECT_EQ(u"Song Files|*.sng|", FilterOf(HeadlessLastFileDialog()));
    }
    // The filter string, "All Files" added to an open dialog.
    {
        COurFileDialog dlg(TRUE, nullptr, 0, nullptr, nullptr);
        dlg.SetFilterString(u"Pattern Files (*.ptn)|*.ptn|");
        CString strName;
        HeadlessQueueFileDialogCancel();
        EXPECT_FALSE(dlg.DoPromptFileName(strName, AFX_IDS_UNTITLED, OFN_FILEMUSTEXIST, TRUE, nullptr, 0));
        const OPENFILENAME* pofn = HeadlessLastFileDialog();
        EXPECT_EQ(u"Pattern Files (*.ptn)|*.ptn|All Files (*.*)|*.*|", FilterOf(pofn));
        // The default extension comes from the pattern "*.ptn", without the star and the dot.
        EXPECT_EQ(u"ptn", std::u16string(pofn->lpstrDefExt));
        EXPECT_TRUE(pofn->Flags & OFN_FILEMUSTEXIST);
        EXPECT_TRUE(g_messages.empty());
    }
}

TEST_F(FileDialogsTest, HelpGoesToTheApplicationWithTheDialogsHelpId)
{
    COurFileDialog dlg(TRUE, nullptr, OFN_SHOWHELP, nullptr, nullptr);
    dlg.SetFilterString(u"Pattern Files (*.ptn)|*.ptn|");
    CString strName;
    SyntheticInput input;
    // The steps are prepared first and act while the modal call below is running, when the hook
    // window exists. Escape then closes the dialog so that the call can return.
    input.After(20).Do([&] {
        HWND hWndDialog = ::GetParent(dlg.GetHookWindow());
        ::SendMessage(hWndDialog, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED), 0);
    }).Press(VK_ESCAPE);
    EXPECT_FALSE(dlg.DoPromptFileName(strName, AFX_IDS_UNTITLED, 0, FALSE, nullptr, 480));
    input.Run();
    // The 480 given to the prompt arrives as 0x20000 + 480 = 131552. Comparing the whole vector
    // also shows that help was asked for exactly once.
    EXPECT_EQ((std::vector<DWORD_PTR>{0x20000 + 480}), m_app.m_help);
}

TEST_F(FileDialogsTest, SelectedFilesAreTheQuotedNamesJoinedToTheFolder)
{
    COurFileDialog dlg(TRUE, nullptr, OFN_ALLOWMULTISELECT, nullptr, nullptr);
    // The record keeps a bare pointer into m_folder, so that string must stay unchanged until the
    // dialog has closed.
    dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
    std::vector<int> counts;
    CString names[3];
    CString single;
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hWndDialog = ::GetParent(dlg.GetHookWindow());
        // The name box is still empty, so the first count is 0.
        counts.push_back(dlg.GetSelectedFiles(names, 3));
        ::SetDlgItemText(hWndDialog, cmb13, u"\"a.wav\" \"b.wav\" \"c.wav\"");
        // Three names are in the box but there is room for two: the result is 2 and names[2] stays
        // untouched.
        counts.push_back(dlg.GetSelectedFiles(names, 2));
        ::SetDlgItemText(hWndDialog, cmb13, u"one.wav");
        // A lone name without quotes comes back as typed, without the folder, unlike the quoted
        // ones.
        counts.push_back(dlg.GetSelectedFiles(&single, 1));
    }).Press(VK_ESCAPE);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    input.Run();
    EXPECT_EQ((std::vector<int>{0, 2, 1}), counts);
    EXPECT_EQ(CString((m_folder + u"\\a.wav").c_str()), names[0]);
    EXPECT_EQ(CString((m_folder + u"\\b.wav").c_str()), names[1]);
    EXPECT_TRUE(names[2].IsEmpty());
    EXPECT_EQ(CString(u"one.wav"), single);
    EXPECT_EQ(0, dlg.GetSelectedFiles(names, 3)) << "no dialog";
}

TEST_F(FileDialogsTest, DoSaveProposesTheTitleCutAtAHashWithTheExtensionAndSavesUnderTheChosenName)
{
    CFakeDoc doc;
    doc.SetTemplate(m_pProject);
    doc.SetTitle(u"Song#2 mix");
    COurFileDialog dlg(FALSE, nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(dlg.DoSave(nullptr, TRUE, 0)) << "no document attached";
    dlg.SetDocument(&doc);
    const std::u16string chosen = m_folder + u"\\Chosen.mvp";
    HeadlessQueueFileDialogAnswer(chosen.c_str());
    ASSERT_TRUE(dlg.DoSave(nullptr, TRUE, 0));
    // "Song#2 mix" is cut at the hash to "Song", and the template's extension makes it "Song.mvp".
    EXPECT_EQ(u"Song.mvp", std::u16string(HeadlessLastFileDialog()->lpstrFile));
    EXPECT_EQ(u"Save As", std::u16string(HeadlessLastFileDialog()->lpstrTitle));
    EXPECT_EQ(u"Quillane Mv Project|*.mvp|Song Files|*.sng|", FilterOf(HeadlessLastFileDialog()));
    EXPECT_EQ(CString(chosen.c_str()), doc.GetPathName());
    EXPECT_EQ(chosen, std::u16string(dlg.GetSavedFileName()));
    EXPECT_EQ("saved", ReadHostFile(m_scratch.Host("/home/Docs/projects/Chosen.mvp")));

    // A copy keeps the document's path; a cancelled prompt saves nothing.
    HeadlessQueueFileDialogCancel();
    EXPECT_FALSE(dlg.DoSave(nullptr, FALSE, 0));
    EXPECT_EQ(u"Save Copy As", std::u16string(HeadlessLastFileDialog()->lpstrTitle));
    // Still the one save from the first DoSave, so the cancelled prompt never reached the
    // document.
    EXPECT_EQ(1u, doc.m_saves.size());
}

TEST_F(FileDialogsTest, AFailedSaveLeavesAnExistingFileAsItWasAndRemovesOnlyWhatItMade)
{
    const std::string existing = m_scratch.Host("/home/Docs/projects/Old.mvp");
    std::ofstream(existing) << "original";
    CFakeDoc doc;
    doc.SetTemplate(m_pProject);
    doc.m_text = "partial";
    doc.m_bSucceed = FALSE;
    COurFileDialog dlg(FALSE, nullptr, 0, nullptr, nullptr);
    dlg.SetDocument(&doc);

    HeadlessQueueFileDialogAnswer((m_folder + u"\\Old.mvp").c_str());
    EXPECT_FALSE(dlg.DoSave(nullptr, TRUE, 0));
    EXPECT_EQ(1u, doc.m_saves.size());
    // The fake document has already written "partial" over this file, so finding "original" means
    // that the old content was put back after the failure.
    EXPECT_EQ("original", ReadHostFile(existing));
    EXPECT_EQ(1, CountEntries(m_scratch.Host("/home/Docs/projects"))) << "no backup is left behind";

    HeadlessQueueFileDialogAnswer((m_folder + u"\\New.mvp").c_str());
    EXPECT_FALSE(dlg.DoSave(nullptr, TRUE, 0));
    // New.mvp did not exist before the call, so the partial file written by the document has to be
    // gone.
    EXPECT_FALSE(std::ifstream(m_scratch.Host("/home/Docs/projects/New.mvp")).good());

    // A name the caller gave is not the dialog's to remove.
    EXPECT_FALSE(dlg.DoSave((m_folder + u"\\Given.mvp").c_str(), TRUE, 0));
    EXPECT_EQ("partial", ReadHostFile(m_scratch.Host("/home/Docs/projects/Given.mvp")));
    // None of the three failed saves may give the document a path.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
}

TEST_F(FileDialogsTest, ImportOptionIsGreyedForMidiFilesAndKeepsItsValue)
{
    // The prompt below asks for OFN_FILEMUSTEXIST, so the file typed into the name box has to be
    // there.
    m_scratch.File("/home/Docs/projects/loop.wav");
    CImportDlg dlg;
    dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
    EXPECT_FALSE(dlg.GetConvertToGrooveClip());
    std::vector<BOOL> enabled;
    CString strOption;
    int nCentreLeft = 0, nCentreRight = 0;
    CString strName;
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hWndChild = dlg.GetHookWindow();
        // A failure here leaves just the lambda; the test body goes on and its later checks fail
        // as well.
        ASSERT_NE(nullptr, hWndChild);
        HWND hWndDialog = ::GetParent(hWndChild);
        HWND hWndOption = ::GetDlgItem(hWndChild, CImportDlg::IDC_CONVERT_TO_GROOVE);
        strOption = ChildText(hWndChild, CImportDlg::IDC_CONVERT_TO_GROOVE);
        RECT rcChild, rcOption;
        ::GetClientRect(hWndChild, &rcChild);
        ::GetWindowRect(hWndOption, &rcOption);
        ::MapWindowPoints(nullptr, hWndChild, reinterpret_cast<POINT*>(&rcOption), 2);
        // The option's rectangle is now in the child's client coordinates, so its left edge is the
        // left margin, to be compared with the right margin on the next line.
        nCentreLeft = rcOption.left;
        nCentreRight = rcChild.right - rcOption.right;
        enabled.push_back(::IsWindowEnabled(hWndOption));
        // Every label of the file dialog and of its import part reads whole.
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hWndDialog));
        // The combo box counts from 0: 1 is the MIDI filter and 2 the wave filter. CB_SETCURSEL
        // sends no CBN_SELCHANGE by itself, so the loop sends the notification too.
        for (int type : {1, 2})
        {
            ::SendDlgItemMessage(hWndDialog, cmb1, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
            ::SendMessage(hWndDialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
            enabled.push_back(::IsWindowEnabled(hWndOption));
        }
        ::SendMessage(hWndOption, BM_CLICK, 0, 0);
        EXPECT_TRUE(dlg.GetConvertToGrooveClip()) << "a click stores the value at once";
        ::SetDlgItemText(hWndDialog, cmb13, u"loop.wav");
    }).Press(VK_RETURN);
    ASSERT_TRUE(dlg.DoPromptFileName(strName, IDS_IMPORT_TITLE, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, TRUE, nullptr, 480));
    input.Run();
    EXPECT_EQ(CString(u"Convert Audio to Groove Clip"), strOption);
    // Enabled for the combined filter at the start, greyed for MIDI, enabled again for wave files.
    EXPECT_EQ((std::vector<BOOL>{TRUE, FALSE, TRUE}), enabled);
    // An odd remainder cannot be halved: an option 200 wide in a child of 301 has margins of 50
    // and 51.
    EXPECT_LE(std::abs(nCentreLeft - nCentreRight), 1);
    EXPECT_TRUE(dlg.GetConvertToGrooveClip());
    EXPECT_EQ(CString((m_folder + u"\\loop.wav").c_str()), strName);
    const OPENFILENAME* pofn = HeadlessLastFileDialog();
    EXPECT_EQ(u"MIDI and WAV files (*.mid,*.wav)|*.mid;*.midi;*.wav|MIDI Files (*.mid)|*.mid;*.midi|Wave Files (*.wav)|*.wav|"
              u"All Files (*.*)|*.*|",
              FilterOf(pofn));
}

struct CSaveAsLog
{
    BOOL bProgramDocument = TRUE;
    HRESULT hrPrepare = S_OK;
    int nPrepared = 0;
};
// Global because the hooks are plain function pointers, so their lambdas can capture nothing. The
// test resets it at its start.
CSaveAsLog g_saveAs;

TEST_F(FileDialogsTest, SaveAsOptionTextFollowsTypingAndOnlyTheProgramsDocumentIsSaved)
{
    g_saveAs = CSaveAsLog{};
    FileSaveAsHooks hooks{};
    hooks.pfnIsProgramDocument = [](CDocument*) { return g_saveAs.bProgramDocument; };
    hooks.pfnPrepareSaveAs = [](CDocument*) {
        ++g_saveAs.nPrepared;
        return g_saveAs.hrPrepare;
    };
    SetFileSaveAsHooks(&hooks);
    CFakeDoc doc;
    doc.SetTemplate(m_pProject);
    doc.SetTitle(u"Demo");

    CFileSaveAsDlg dlg;
    dlg.SetDocument(&doc);
    dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
    EXPECT_TRUE(dlg.GetSaveAudioToSubfolder());
    EXPECT_FALSE(dlg.GetEmptyUnusedPatterns());
    std::vector<CString> texts;
    // Looks up the hook window at each call, as it does not exist until the dialog is up.
    auto read = [&] { texts.push_back(ChildText(dlg.GetHookWindow(), CFileSaveAsDlg::IDC_SAVE_AUDIO_TO_SUBFOLDER)); };
    SyntheticInput input;
    // The first step reads the text for the proposed name and empties the box, so that "Tune"
    // replaces "Demo" and is not added to it.
    input.After(20).Do([&] {
        read();
        HWND hWndDialog = ::GetParent(dlg.GetHookWindow());
        ::SendDlgItemMessage(hWndDialog, cmb13, EM_SETSEL, 0, -1);
        ::SendDlgItemMessage(hWndDialog, cmb13, WM_CLEAR, 0, 0);
    }).Type("Tune");
    // A separate step after the typing, so the text is read once the name box holds "Tune". The
    // two clicks then reverse both options from their defaults before Return accepts.
    input.After(20).Do([&] {
        read();
        ::SendMessage(::GetDlgItem(dlg.GetHookWindow(), CFileSaveAsDlg::IDC_SAVE_AUDIO_TO_SUBFOLDER), BM_CLICK, 0, 0);
        ::SendMessage(::GetDlgItem(dlg.GetHookWindow(), CFileSaveAsDlg::IDC_EMPTY_UNUSED_PATTERNS), BM_CLICK, 0, 0);
    }).Press(VK_RETURN);
    ASSERT_TRUE(dlg.DoSave(nullptr, TRUE, 0));
    input.Run();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(CString(u"Save audio into a new subfolder: Demo Audio"), texts[0]);
    EXPECT_EQ(CString(u"Save audio into a new subfolder: Tune Audio"), texts[1]);
    EXPECT_FALSE(dlg.GetSaveAudioToSubfolder());
    EXPECT_TRUE(dlg.GetEmptyUnusedPatterns());
    EXPECT_EQ(1, g_saveAs.nPrepared);
    EXPECT_EQ(CString((m_folder + u"\\Tune.mvp").c_str()), doc.GetPathName());

    // A failed preparation, or a document not of the program, saves nothing.
    g_saveAs.hrPrepare = E_FAIL;
    HeadlessQueueFileDialogAnswer((m_folder + u"\\Other.mvp").c_str());
    // Preparation is called and fails, which raises nPrepared to 2 and stops the save before the
    // document is reached.
    EXPECT_FALSE(dlg.DoSave(nullptr, TRUE, 0));
    g_saveAs.bProgramDocument = FALSE;
    dlg.SetEmptyUnusedPatterns(FALSE);
    HeadlessQueueFileDialogAnswer((m_folder + u"\\Other.mvp").c_str());
    EXPECT_FALSE(dlg.DoSave(nullptr, TRUE, 0));
    EXPECT_EQ(1u, doc.m_saves.size());
    // hrPrepare is still E_FAIL in the third attempt, but the count stays at 2: a document that is
    // not the program's is refused before preparation is tried.
    EXPECT_EQ(2, g_saveAs.nPrepared);
}
}  // namespace
