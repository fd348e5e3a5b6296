// The browser panel's "Explore" page and shortcut bar, in the started program on the data
// project: the shortcut file read and written (damaged files, long texts, a failed save), the
// bar's buttons, scrolling, rename and delete, shortcuts opening their folder in the active
// page, "Create shortcut...", and the explorer tree over a scratch folder of pattern files:
// its pictures, a preview click, folders remembered, F5, and a file dragged onto a lane.

#include "CAppConfig.h"
#include "CArrangeViewTracks.h"
#include "CCommandHistory.h"
#include "CEditContext.h"
#include "CFileExplorerView.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CNWBitmapButton.h"
#include "CNWLabelButton.h"
#include "COurFlatScrollBar.h"
#include "CPatternBrowseView.h"
#include "CPattern.h"
#include "CPatternBrowserTabView.h"
#include "CPatternCache.h"
#include "CPatternEditorView.h"
#include "CPatternDragData.h"
#include "CPatternInstance.h"
#include "CProjectPatternsView.h"
#include "CResourceBrowserTreeCtrl.h"
#include "CShortcutBar.h"
#include "CShortcutList.h"
#include "CTabInspectorBar.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "DialogApi.h"
#include "ITreeNode.h"
#include "Headless.h"
#include "TestEnvironment.h"
#include "MenuApi.h"
#include "ReferencePicture.h"
#include "ResStrings.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder of its own for each use.
std::string ScratchFolder(const char* pszName)
{
    static int s_nFolder = 0;
    const std::string folder = TestEnvironment::ScratchDir() + "/explore-" + pszName + "-" + std::to_string(++s_nFolder);
    std::filesystem::create_directories(folder);
    return folder;
}

CString Win(const std::string& host)
{
    return CString(WindowsPathFromHost(host.c_str()).c_str());
}
}  // namespace

// "Shortcuts.INI" as it may be found: the entries read, what the load answers, and the default
// the bar then adds when none was read (tested with the bar below).
TEST(ShortcutList, LoadsWhatItCanOfDamagedFiles)
{
    const std::string longPath = "C:\\" + std::string(300, 'p');
    struct Case
    {
        const char* pszName;
        const char* pszText;  // null: no file
        HRESULT hr;
        std::vector<std::string> names;
    };
    const std::string longFile = "[Info]\nCount=1\n[Shortcut0]\nFilename=" + longPath + "\nDisplayName=Long\n";
    const Case cases[] = {
        {"missing", nullptr, S_FALSE, {}},
        {"empty", "", E_FAIL, {}},
        {"count beyond sections",
         "[Info]\nCount=3\n[Shortcut0]\nFilename=C:\\A\nDisplayName=A\n[Shortcut1]\nFilename=C:\\B\nDisplayName=B\n",
         E_FAIL,
         {"A", "B"}},
        {"entry without name", "[Info]\nCount=2\n[Shortcut0]\nFilename=C:\\A\n[Shortcut1]\nFilename=C:\\B\nDisplayName=B\n",
         E_FAIL,
         {}},
        {"count empty", "[Info]\nCount=\n[Shortcut0]\nFilename=C:\\A\nDisplayName=A\n", E_FAIL, {}},
        {"count negative", "[Info]\nCount=-2\n[Shortcut0]\nFilename=C:\\A\nDisplayName=A\n", S_FALSE, {}},
        {"count not a number", "[Info]\nCount=many\n[Shortcut0]\nFilename=C:\\A\nDisplayName=A\n", S_FALSE, {}},
        {"count zero", "[Info]\nCount=0\n", S_FALSE, {}},
        {"long path", longFile.c_str(), S_OK, {"Long"}},
    };
    const std::string folder = ScratchFolder("list");
    for (const Case& c : cases)
    {
        const std::string file = folder + "/" + c.pszName + ".INI";
        if (c.pszText)
            std::ofstream(file, std::ios::binary) << c.pszText;
        CShortcutList list;
        list.Add(u"C:\\Old", u"Old");
        EXPECT_EQ(c.hr, list.Load(Win(file).GetString())) << c.pszName;
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i)
            names.push_back(ToUtf8(list.GetName(i).GetString()));
        EXPECT_EQ(c.names, names) << c.pszName;
        if (std::string(c.pszName) == "long path")
        {
            EXPECT_EQ(CShortcutList::kMaxText, list.GetPath(0).GetLength()) << "read within its buffer";
        }
    }
}

// A save writes every entry with its texts cut to 260 characters, and a reload gives the list
// back; a save that cannot be written fails and leaves the file saved before as it was.
TEST(ShortcutList, SavesCutTextsAndAFailedSaveKeepsTheOldFile)
{
    const std::string folder = ScratchFolder("save");
    const std::string file = folder + "/Shortcuts.INI";
    CShortcutList list;
    list.Add(u"C:\\Loops", u"Drum & Bass");
    list.Add(CString(u"C:\\") + CString(std::u16string(300, u'x').c_str()), CString(std::u16string(270, u'n').c_str()));
    ASSERT_EQ(S_OK, list.Save(Win(file).GetString()));
    CShortcutList loaded;
    ASSERT_EQ(S_OK, loaded.Load(Win(file).GetString()));
    ASSERT_EQ(2, loaded.GetCount());
    EXPECT_EQ(CString(u"Drum & Bass"), loaded.GetName(0));
    EXPECT_EQ(CString(u"C:\\Loops"), loaded.GetPath(0));
    EXPECT_EQ(260, loaded.GetPath(1).GetLength());
    EXPECT_EQ(260, loaded.GetName(1).GetLength());
    EXPECT_EQ(list.GetPath(1).Left(260), loaded.GetPath(1));

    // The temporary file's place is taken by a folder: nothing can be written.
    const std::string before = ReadAll(file);
    std::filesystem::create_directories(file + ".tmp");
    CShortcutList other;
    other.Add(u"C:\\Elsewhere", u"Elsewhere");
    EXPECT_EQ(E_UNEXPECTED, other.Save(Win(file).GetString()));
    EXPECT_EQ(before, ReadAll(file));
    // Out-of-range indexes answer empty and change nothing.
    other.Rename(5, u"x");
    other.Remove(-1);
    EXPECT_EQ(1, other.GetCount());
    EXPECT_TRUE(other.GetPath(1).IsEmpty());
    EXPECT_FALSE(other.IsOnCdRom(3));
}

// The name a new shortcut is proposed.
TEST(ShortcutList, TheProposedNameIsTheFoldersLastName)
{
    const std::pair<LPCWSTR, LPCWSTR> cases[] = {
        {u"C:\\Songs\\Loops", u"Loops"},
        {u"C:\\Songs\\Loops\\", u"Loops"},
        {u"C:\\", u"C:"},
        {u"", u""},
        {u"Loops", u"Loops"},
    };
    for (const auto& [pszPath, pszName] : cases)
        EXPECT_EQ(CString(pszName), CPatternBrowserTabView::ProposedShortcutName(pszPath)) << ToUtf8(pszPath);
}

namespace
{
class ExplorerPage : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        MakeFolder();
        WriteShortcuts();
        ASSERT_TRUE(Start(u""));
        const std::string project = TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp";
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(Win(project)));
        m_pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, m_pFrame);
        CInspectorSplitterWnd* pHost = m_pFrame->GetTabInspectorBar()->GetTabHost();
        ASSERT_NE(nullptr, pHost);
        ASSERT_TRUE(SUCCEEDED(pHost->ShowPage(CInspectorSplitterWnd::kBrowserRow)));
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        m_pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
        ASSERT_NE(nullptr, m_pPanel);
        m_pExplorer = m_pPanel->GetExplorer();
        m_pBar = m_pPanel->GetShortcutBar();
        ASSERT_NE(nullptr, m_pExplorer);
        ASSERT_NE(nullptr, m_pBar);
        m_pTree = m_pExplorer->GetTree();
        m_nHistory = History();
    }

    // The folders and files the explorer shows: Drums/Loops with two MIDI files and a damaged
    // pattern, and an empty Keys folder.
    void MakeFolder()
    {
        m_root = ScratchFolder("files");
        const std::string loops = m_root + "/Drums/Loops";
        std::filesystem::create_directories(loops);
        std::filesystem::create_directories(m_root + "/Keys");
        const std::string midi = TestEnvironment::DataDir() + "/midi/";
        std::filesystem::copy_file(midi + "csvmidi-format0.mid", loops + "/beat.mid");
        std::filesystem::copy_file(midi + "csvmidi-format1.mid", loops + "/keys.mid");
        std::ofstream(loops + "/broken.ptn", std::ios::binary) << "not a pattern at all";
        m_strLoops = Win(loops);
    }
    // The shortcuts the bar starts with; none by default.
    virtual void WriteShortcuts() {}

    CMidiDoc* Model() { return m_pApp->GetOpenDocument()->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    bool Previewing() { return (GetTransport()->GetPlayMode() & 4) != 0; }

    static void AddClick(SyntheticInput& input, CWnd* pWnd, CNWControl* pControl, UINT nDown, UINT nUp)
    {
        const CPoint at = pControl->GetRect().CenterPoint();
        input.After(600).Mouse(WM_MOUSEMOVE, pWnd->m_hWnd, at.x, at.y);
        input.After(10).Mouse(nDown, pWnd->m_hWnd, at.x, at.y);
        input.After(10).Mouse(nUp, pWnd->m_hWnd, at.x, at.y);
    }
    void ClickControl(CWnd* pWnd, CNWControl* pControl, UINT nDown = WM_LBUTTONDOWN, UINT nUp = WM_LBUTTONUP)
    {
        SyntheticInput input;
        AddClick(input, pWnd, pControl, nDown, nUp);
        input.Run();
        HeadlessPumpMessages();
    }
    // A click on the control that opens a dialog, then the steps on the dialog (the active
    // window), one after the other.
    void ClickIntoDialog(CWnd* pWnd, CNWControl* pControl, UINT nDown, UINT nUp,
                         std::vector<std::function<void(HWND)>> steps)
    {
        SyntheticInput input;
        AddClick(input, pWnd, pControl, nDown, nUp);
        for (auto& step : steps)
            input.After(10).Do([step] {
                HWND hDialog = ::GetActiveWindow();
                ASSERT_NE(nullptr, hDialog);
                step(hDialog);
            });
        input.Run();
        EXPECT_EQ(0, input.Stalls());
        EXPECT_EQ(0u, input.Pending());
        HeadlessPumpMessages();
    }
    static CString DialogText(HWND hDialog)
    {
        WCHAR szText[256] = {};
        ::GetDlgItemText(hDialog, IDC_SHORTCUT_NAME_ID, szText, 256);
        return CString(szText);
    }
    static void SetName(HWND hDialog, LPCWSTR pszName) { ::SetDlgItemText(hDialog, IDC_SHORTCUT_NAME_ID, pszName); }
    static void PressOk(HWND hDialog) { ::SendMessage(hDialog, WM_COMMAND, IDOK, 0); }
    static constexpr int IDC_SHORTCUT_NAME_ID = 1186;

    // The explorer shown with its tree at the Loops folder, whose rows are opened.
    HTREEITEM OpenLoops()
    {
        m_pPanel->SelectTab(CPatternBrowserTabView::kExploreTab);
        HeadlessPumpMessages();
        EXPECT_EQ(S_OK, m_pExplorer->BrowseTo(m_strLoops));
        HeadlessPumpMessages();
        HTREEITEM hLoops = m_pTree->GetSelectedItem();
        m_pTree->EnsureVisible(hLoops);
        return hLoops;
    }
    HTREEITEM Child(HTREEITEM hParent, LPCWSTR pszText)
    {
        for (HTREEITEM h = m_pTree->GetChildItem(hParent); h; h = m_pTree->GetNextSiblingItem(h))
            if (m_pTree->GetItemText(h) == pszText)
                return h;
        return nullptr;
    }
    int Image(HTREEITEM hItem)
    {
        int nImage = -1, nSelected = -1;
        m_pTree->GetItemImage(hItem, nImage, nSelected);
        return nImage;
    }
    // A point of the row on its icon (or its label).
    CPoint RowPoint(HTREEITEM hItem, UINT uWanted)
    {
        m_pTree->EnsureVisible(hItem);
        CRect rc;
        EXPECT_TRUE(m_pTree->GetItemRect(hItem, &rc, FALSE));
        const int y = rc.CenterPoint().y;
        for (int x = rc.left; x < rc.right; ++x)
        {
            UINT uFlags = 0;
            if (m_pTree->HitTest(CPoint(x, y), &uFlags) == hItem && (uFlags & uWanted))
                return CPoint(x + (uWanted == TVHT_ONITEMLABEL ? 4 : 2), y);
        }
        ADD_FAILURE() << "no such part of the row";
        return CPoint(0, y);
    }
    void ClickRow(HTREEITEM hItem, UINT uWanted)
    {
        // Each click a second later than the one before, so that no two make a double click.
        static DWORD s_dwLater = 0;
        s_dwLater += 1000;
        const CPoint at = RowPoint(hItem, uWanted);
        SyntheticInput input;
        input.After(s_dwLater).Mouse(WM_MOUSEMOVE, m_pTree->m_hWnd, at.x, at.y);
        input.After(10).Click(m_pTree->m_hWnd, at.x, at.y);
        input.Run();
        HeadlessPumpMessages();
    }
    // A press on the row's label, a walk onto the first lane at the tick and a release (or
    // Escape before it).
    void DragToLane(HTREEITEM hItem, LONG lTick, bool bDrop)
    {
        CArrangeViewTracks* pLanes = m_pFrame->GetArrangeViewTracks();
        m_pFrame->GetHScrollMgr().SetZoom(0.1);
        HeadlessPumpMessages();
        const CPoint from = RowPoint(hItem, TVHT_ONITEMLABEL);
        const POINT to{pLanes->TimeToClientX(lTick), pLanes->RowsToPixels(0 - pLanes->GetTopLane()) + 18};
        SyntheticInput input;
        input.After(600).Mouse(WM_MOUSEMOVE, m_pTree->m_hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, m_pTree->m_hWnd, from.x, from.y);
        input.After(20).Mouse(WM_MOUSEMOVE, m_pTree->m_hWnd, from.x + 8, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, pLanes->m_hWnd, to.x * i / 6, to.y);
        if (!bDrop)
            input.After(20).Press(VK_ESCAPE);
        input.After(20).Mouse(WM_LBUTTONUP, pLanes->m_hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }
    size_t Clips(int nLane)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(Model()->GetTrackByIndex(nLane, &pTrack)) || !pTrack)
            return 0;
        size_t n = 0;
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
            n += instance.GetStart() >= 0 ? 1 : 0;
        return n;
    }

    CMainFrame* m_pFrame = nullptr;
    CPatternBrowserTabView* m_pPanel = nullptr;
    CFileExplorerView* m_pExplorer = nullptr;
    CShortcutBar* m_pBar = nullptr;
    CResourceBrowserTreeCtrl* m_pTree = nullptr;
    std::string m_root;
    CString m_strLoops;
    int m_nHistory = 0;
};

// A bar started on a file of 30 shortcuts to the Loops folder, one named with an ampersand.
class ExplorerPageWithShortcuts : public ExplorerPage
{
protected:
    void WriteShortcuts() override
    {
        CShortcutList list;
        list.Add(m_strLoops, u"Drum & Bass");
        for (int i = 1; i < 30; ++i)
        {
            CString name;
            name.Format(u"Loops %d", i);
            list.Add(m_strLoops, name);
        }
        ASSERT_EQ(S_OK, list.Save(CShortcutList::GetDefaultFile().GetString()));
    }
};
}  // namespace

// Without a shortcut file the bar holds the program's "Patterns" folder as "Loops & Patterns",
// its button showing the ampersand; a shortcut added is written to "Shortcuts.INI" when the
// program ends.
TEST_F(ExplorerPage, TheDefaultShortcutAndTheFileWrittenAtTheEnd)
{
    const CShortcutList& list = m_pBar->GetList();
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(m_strFolder + u"\\Patterns", list.GetPath(0));
    EXPECT_EQ(CString(u"Loops & Patterns"), list.GetName(0));
    ASSERT_EQ(1u, m_pBar->GetButtons().size());
    EXPECT_EQ(CString(u"Loops && Patterns"), m_pBar->GetButtons()[0]->GetName());
    EXPECT_TRUE(m_pBar->GetButtons()[0]->IsVisible());

    m_pBar->AddFolder(m_strLoops, u"Loops");
    EXPECT_EQ(2u, m_pBar->GetButtons().size());
    EXPECT_EQ(m_pBar->GetButtons()[0]->GetRect().top + CShortcutBar::kRowHeight, m_pBar->GetButtons()[1]->GetRect().top);
    Exit();
    CShortcutList saved;
    ASSERT_EQ(S_OK, saved.Load((m_strFolder + u"\\Shortcuts.INI").GetString()));
    ASSERT_EQ(2, saved.GetCount());
    EXPECT_EQ(m_strLoops, saved.GetPath(1));
    EXPECT_EQ(CString(u"Loops"), saved.GetName(1));

    // A second run whose file cannot be written at the end: the error is shown and the file of
    // the first run stays whole.
    const std::string file = m_hostFolder + "/Shortcuts.INI";
    const std::string before = ReadAll(file);
    ASSERT_TRUE(Start(u""));
    HeadlessPumpMessages();
    std::filesystem::create_directories(file + ".tmp");
    HeadlessQueueMessageBoxAnswer(IDOK);
    Exit();
    EXPECT_EQ(CString(u"The shortcut list could not be saved. The list saved before is kept."),
              shelltest::LastMessageBoxText());
    EXPECT_EQ(before, ReadAll(file));
}

// 30 shortcuts in a bar 200 pixels high: the scroll bar shows, and scrolling moves the buttons
// in rows of 19 pixels; a bar tall enough for all hides it.
TEST_F(ExplorerPageWithShortcuts, ThirtyShortcutsScrollInRowsOf19Pixels)
{
    ASSERT_EQ(30u, m_pBar->GetButtons().size());
    EXPECT_EQ(CString(u"Drum && Bass"), m_pBar->GetButtons()[0]->GetName());
    m_pBar->MoveWindow(0, 0, 150, 200, TRUE);
    HeadlessPumpMessages();
    ASSERT_NE(nullptr, m_pBar->GetScrollBar());
    EXPECT_TRUE(m_pBar->GetScrollBar()->IsWindowVisible());
    const int nTop = m_pBar->GetButtons()[0]->GetRect().top;
    for (int nLines = 1; nLines <= 2; ++nLines)
    {
        m_pBar->SendMessage(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(m_pBar->GetScrollBar()->m_hWnd));
        HeadlessPumpMessages();
        EXPECT_EQ(nTop - 19 * nLines, m_pBar->GetButtons()[0]->GetRect().top);
        EXPECT_EQ(19 * nLines, m_pBar->GetScrollOffset());
    }
    // The buttons keep the scroll bar's strip free.
    CRect rcBar;
    m_pBar->GetScrollBar()->GetWindowRect(&rcBar);
    m_pBar->ScreenToClient(&rcBar);
    EXPECT_LE(m_pBar->GetButtons()[0]->GetRect().right, rcBar.left - 3);

    m_pBar->MoveWindow(0, 0, 150, 30 * 19 + 10, TRUE);
    HeadlessPumpMessages();
    EXPECT_FALSE(m_pBar->GetScrollBar()->IsWindowVisible());
    EXPECT_EQ(nTop, m_pBar->GetButtons()[0]->GetRect().top);
}

// A shortcut clicked opens its folder in the active page: "Browse" shows it as the browse
// folder; "In project" switches to "Explore", whose tree selects it. A shortcut to a folder
// that is gone leaves the explorer working where it was.
TEST_F(ExplorerPageWithShortcuts, AShortcutOpensItsFolderInTheActivePage)
{
    m_pBar->MoveWindow(0, 0, 150, 200, TRUE);
    HeadlessPumpMessages();
    ClickControl(m_pBar, m_pBar->GetButtons()[1]);
    EXPECT_EQ(CPatternBrowserTabView::kBrowseTab, m_pPanel->GetActiveTab());
    EXPECT_EQ(m_strLoops, CString(GetAppConfig()->GetBrowserFolder()));

    m_pPanel->SelectTab(CPatternBrowserTabView::kProjectTab);
    ClickControl(m_pBar, m_pBar->GetButtons()[2]);
    EXPECT_EQ(CPatternBrowserTabView::kExploreTab, m_pPanel->GetActiveTab());
    EXPECT_TRUE(m_pExplorer->IsWindowVisible());
    EXPECT_EQ(m_strLoops, m_pExplorer->GetSelectedPath());
    EXPECT_EQ(m_strLoops, CString(GetAppConfig()->GetExplorerFolder()));
    EXPECT_FALSE(m_pBar->GetButtons()[2]->GetCheck()) << "a shortcut never stays pressed";

    // The folder goes: the shortcut still shows; choosing it changes neither tree nor setting.
    std::filesystem::remove_all(m_root + "/Drums");
    HTREEITEM hBefore = m_pTree->GetSelectedItem();
    ClickControl(m_pBar, m_pBar->GetButtons()[3]);
    EXPECT_EQ(30u, m_pBar->GetButtons().size());
    EXPECT_EQ(hBefore, m_pTree->GetSelectedItem());
    EXPECT_EQ(m_strLoops, CString(GetAppConfig()->GetExplorerFolder()));
    EXPECT_EQ(E_FAIL, m_pExplorer->BrowseTo(Win(m_root + "/Nowhere")));
    EXPECT_EQ(E_INVALIDARG, m_pExplorer->BrowseTo(u""));
    EXPECT_NE(nullptr, m_pTree->GetRootItem()) << "the page keeps working";
}

// The button's context menu: Rename refuses an empty name (the dialog stays open) and takes a
// new one; Delete asks first, and only OK removes the shortcut.
TEST_F(ExplorerPageWithShortcuts, RenameAndDeleteFromTheContextMenu)
{
    m_pBar->MoveWindow(0, 0, 150, 200, TRUE);
    HeadlessPumpMessages();
    CString shown;
    bool bOpenAfterEmpty = false;
    HeadlessQueueMenuChoice(CShortcutBar::kCmdRename);
    ClickIntoDialog(m_pBar, m_pBar->GetButtons()[1], WM_RBUTTONDOWN, WM_RBUTTONUP,
               {[&](HWND h) {
                    shown = DialogText(h);
                    SetName(h, u"");
                    PressOk(h);
                },
                [&](HWND h) {
                    bOpenAfterEmpty = ::IsWindow(h) && DialogText(h).IsEmpty();
                    SetName(h, u"Beats & Fills");
                    PressOk(h);
                }});
    EXPECT_EQ(CString(u"Loops 1"), shown);
    EXPECT_TRUE(bOpenAfterEmpty);
    EXPECT_EQ(CString(u"Beats & Fills"), m_pBar->GetList().GetName(1));
    EXPECT_EQ(CString(u"Beats && Fills"), m_pBar->GetButtons()[1]->GetName());

    HeadlessQueueMenuChoice(CShortcutBar::kCmdDelete);
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    ClickControl(m_pBar, m_pBar->GetButtons()[1], WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_EQ(30, m_pBar->GetList().GetCount());
    EXPECT_EQ(LoadResString(293), shelltest::LastMessageBoxText());

    HeadlessQueueMenuChoice(CShortcutBar::kCmdDelete);
    HeadlessQueueMessageBoxAnswer(IDOK);
    ClickControl(m_pBar, m_pBar->GetButtons()[1], WM_RBUTTONDOWN, WM_RBUTTONUP);
    ASSERT_EQ(29, m_pBar->GetList().GetCount());
    EXPECT_EQ(CString(u"Loops 2"), m_pBar->GetList().GetName(1));
    EXPECT_EQ(29u, m_pBar->GetButtons().size());
}

// "Create shortcut..." proposes the explorer folder's last name and adds the folder under the
// name typed; with nothing selected it proposes an empty name, and the empty path it adds does
// nothing when chosen.
TEST_F(ExplorerPage, CreateShortcutAddsTheExplorersFolder)
{
    OpenLoops();
    CString proposed;
    ClickIntoDialog(m_pPanel, m_pPanel->GetCreateShortcutButton(), WM_LBUTTONDOWN, WM_LBUTTONUP,
               {[&](HWND h) {
                    proposed = DialogText(h);
                    SetName(h, u"My loops");
                    PressOk(h);
                }});
    EXPECT_EQ(CString(u"Loops"), proposed);
    ASSERT_EQ(2, m_pBar->GetList().GetCount());
    EXPECT_EQ(m_strLoops, m_pBar->GetList().GetPath(1));
    EXPECT_EQ(CString(u"My loops"), m_pBar->GetList().GetName(1));

    m_pTree->SelectItem(nullptr);
    ClickIntoDialog(m_pPanel, m_pPanel->GetCreateShortcutButton(), WM_LBUTTONDOWN, WM_LBUTTONUP,
               {[&](HWND h) {
                    proposed = DialogText(h);
                    SetName(h, u"Nothing");
                    PressOk(h);
                }});
    EXPECT_TRUE(proposed.IsEmpty());
    ASSERT_EQ(3, m_pBar->GetList().GetCount());
    EXPECT_TRUE(m_pBar->GetList().GetPath(2).IsEmpty());
    m_pBar->MoveWindow(0, 0, 150, 200, TRUE);
    HeadlessPumpMessages();
    m_pPanel->SelectTab(CPatternBrowserTabView::kProjectTab);
    ClickControl(m_pBar, m_pBar->GetButtons()[2]);
    EXPECT_EQ(CPatternBrowserTabView::kProjectTab, m_pPanel->GetActiveTab()) << "an empty path opens nothing";
}

// The tree's pictures: open and closed folders, a play button on each file; a click on a
// file's name selects it without a preview, a click on its icon previews it and shows the stop
// button; a click on a folder's icon opens it and remembers it as the explorer folder.
TEST_F(ExplorerPage, TreePicturesPreviewClicksAndFoldersRemembered)
{
    HTREEITEM hLoops = OpenLoops();
    ASSERT_NE(nullptr, hLoops);
    EXPECT_EQ(m_strLoops, CString(GetAppConfig()->GetExplorerFolder()));
    m_pTree->Expand(hLoops, TVE_EXPAND);
    HTREEITEM hBeat = Child(hLoops, u"beat.mid");
    HTREEITEM hBroken = Child(hLoops, u"broken.ptn");
    ASSERT_NE(nullptr, hBeat);
    ASSERT_NE(nullptr, hBroken);
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImageOpenFolder, Image(hLoops));
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImagePlay, Image(hBeat));
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImageRoot, Image(m_pTree->GetRootItem()));

    ClickRow(hBeat, TVHT_ONITEMLABEL);
    EXPECT_EQ(hBeat, m_pTree->GetSelectedItem());
    EXPECT_FALSE(Previewing());
    EXPECT_EQ(m_strLoops, m_pExplorer->GetSelectedPath()) << "a file's folder";

    ClickRow(hBeat, TVHT_ONITEMICON);
    EXPECT_TRUE(Previewing());
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImageStop, Image(hBeat));
    EXPECT_EQ(m_nHistory, History()) << "a preview is no edit";

    // A damaged file: message 122, nothing cached, the preview goes on with the other file.
    const int nCached = CPatternCache::Get()->GetCount();
    for (int i = 0; i < 4; ++i)
        HeadlessQueueMessageBoxAnswer(IDOK);
    ClickRow(hBroken, TVHT_ONITEMICON);
    EXPECT_EQ(LoadResString(122), shelltest::LastMessageBoxText());
    EXPECT_EQ(nCached, CPatternCache::Get()->GetCount());
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImagePlay, Image(hBroken));

    // The Drums folder (Loops' parent) closed and opened again by its icon.
    HTREEITEM hDrums = m_pTree->GetParentItem(hLoops);
    ASSERT_NE(nullptr, hDrums);
    GetAppConfig()->SetExplorerFolder(Win(m_root).GetString());
    ClickRow(hDrums, TVHT_ONITEMICON);
    EXPECT_FALSE(m_pTree->GetItemState(hDrums, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(CResourceBrowserTreeCtrl::kImageFolder, Image(hDrums));
    EXPECT_EQ(Win(m_root + "/Drums"), CString(GetAppConfig()->GetExplorerFolder()));
    ClickRow(hDrums, TVHT_ONITEMICON);
    EXPECT_TRUE(m_pTree->GetItemState(hDrums, TVIS_EXPANDED) & TVIS_EXPANDED);
}

// F5 reads the tree again and keeps the selected folder; when that folder is gone it selects
// My Computer. The transport's stop clears the preview selection once.
TEST_F(ExplorerPage, RefreshAndTheStopOfTheTransport)
{
    HTREEITEM hLoops = OpenLoops();
    m_pTree->Expand(hLoops, TVE_EXPAND);
    EXPECT_EQ(1, m_pExplorer->OnEditCommand(CFileExplorerView::kCmdRefresh));
    EXPECT_EQ(m_strLoops, m_pExplorer->GetSelectedPath());
    EXPECT_EQ(0, m_pExplorer->OnEditCommand(32806)) << "only F5 is taken";

    std::filesystem::remove_all(m_root + "/Drums");
    EXPECT_EQ(1, m_pExplorer->OnEditCommand(CFileExplorerView::kCmdRefresh));
    HTREEITEM hSelected = m_pTree->GetSelectedItem();
    ASSERT_NE(nullptr, hSelected);
    EXPECT_EQ(CString(u"My Computer"), m_pTree->GetItemText(hSelected));

    // A preview runs; the tick while playing, then the ticks after the stop.
    CPatternBrowseView::PreviewPatternFile(Model(), m_strLoops + u"\\gone.mid");  // nothing: the file is gone
    const std::string again = m_root + "/Again";
    std::filesystem::create_directories(again);
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid", again + "/beat.mid");
    const CString beat = Win(again + "/beat.mid");
    CPatternBrowseView::PreviewPatternFile(Model(), beat);
    ASSERT_TRUE(Previewing());
    ASSERT_TRUE(CPatternCache::Get()->IsSelectedByName(beat));
    m_pExplorer->OnUpdate(nullptr, 0x800, nullptr);
    GetTransport()->TogglePreview();
    ASSERT_FALSE(GetTransport()->IsPlaying());
    EXPECT_TRUE(CPatternCache::Get()->IsSelectedByName(beat));
    m_pExplorer->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_FALSE(CPatternCache::Get()->IsSelectedByName(beat));
    // Selected again while stopped: later ticks leave it.
    Model()->ToggleCachedPatternSelection([&] {
        std::vector<CPattern*> cached;
        CPatternCache::Get()->LoadByName(beat, &cached);
        return cached.empty() ? short(-1) : cached[0]->GetId();
    }());
    m_pExplorer->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_TRUE(CPatternCache::Get()->IsSelectedByName(beat));
}

// A file dragged from the tree onto a lane: nothing when the drag ends without a drop, a clip
// of a new pattern in one command when it drops, which undo takes back; a drag from a folder
// row does nothing.
TEST_F(ExplorerPage, AFileDraggedFromTheTreeOntoALane)
{
    HTREEITEM hLoops = OpenLoops();
    m_pTree->Expand(hLoops, TVE_EXPAND);
    HTREEITEM hKeys = Child(hLoops, u"keys.mid");
    ASSERT_NE(nullptr, hKeys);
    const size_t nClips = Clips(0);
    const int nPatterns = Model()->GetPatternCount();
    const LONG lBar = 4 * Model()->GetTicksPerQuarter();

    DragToLane(hKeys, lBar + 100, false);
    EXPECT_EQ(nClips, Clips(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
    EXPECT_EQ(m_nHistory, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    EXPECT_EQ(nullptr, GetTransport()->GetDragPayload()->GetCommand());

    DragToLane(hLoops, lBar + 100, true);
    EXPECT_EQ(nClips, Clips(0)) << "a folder drags nothing";
    EXPECT_EQ(m_nHistory, History());

    hLoops = m_pTree->GetSelectedItem();
    m_pTree->Expand(hLoops, TVE_EXPAND);
    hKeys = Child(hLoops, u"keys.mid");
    ASSERT_NE(nullptr, hKeys);
    DragToLane(hKeys, lBar + 100, true);
    EXPECT_EQ(nClips + 1, Clips(0));
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    ASSERT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(LoadResString(16624), GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    EXPECT_EQ(nClips, Clips(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
}

// The explorer as an edit target: Select All follows the project's patterns, and Ctrl+F4
// (close) leaves no active target.
TEST_F(ExplorerPage, TheExplorerAsEditTarget)
{
    OpenLoops();
    m_pExplorer->TakeEditFocus();
    struct CState : CCmdUI
    {
        void Enable(BOOL bOn) override { m_nEnabled = bOn ? 1 : 0; }
        int m_nEnabled = -1;
    } state;
    state.m_nID = CFileExplorerView::kCmdSelectAll;
    EXPECT_EQ(0, m_pExplorer->OnUpdateEditCommand(32806, &state));
    EXPECT_EQ(-1, state.m_nEnabled);
    EXPECT_EQ(1, m_pExplorer->OnUpdateEditCommand(CFileExplorerView::kCmdSelectAll, &state));
    EXPECT_EQ(Model()->GetPatternCount() > 0 ? 1 : 0, state.m_nEnabled);
    EXPECT_TRUE(m_pExplorer->IsEditTargetVisible());
    m_pExplorer->CloseEditTarget();
    HeadlessPumpMessages();
    auto* pDoc = dynamic_cast<CMorvaDoc*>(m_pPanel->GetDocument());
    ASSERT_NE(nullptr, pDoc);
    EXPECT_EQ(nullptr, pDoc->GetEditContext().GetActiveTarget());
}

// With the inspector floating, a view of it becoming the active edit target brings the floating
// frame in front of the main window: the explorer, the project's pattern list and the pattern
// editor.
TEST_F(ExplorerPage, AViewTakingTheEditFocusBringsTheFloatingInspectorToTheFront)
{
    OpenLoops();
    CTabInspectorBar* pBar = m_pFrame->GetTabInspectorBar();
    pBar->ToggleDocking();
    HeadlessPumpMessages();
    ASSERT_TRUE(pBar->IsFloating());
    auto* pDoc = dynamic_cast<CMorvaDoc*>(m_pPanel->GetDocument());
    ASSERT_NE(nullptr, pDoc);
    auto* pProject = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    CPatternEditorView* pEditor = m_pFrame->GetPatternEditorView();
    const std::pair<const char*, CView*> views[] = {
        {"the explorer", m_pExplorer}, {"the project's patterns", pProject}, {"the pattern editor", pEditor}};
    for (const auto& [pszView, pView] : views)
    {
        SCOPED_TRACE(pszView);
        ASSERT_NE(nullptr, pView);
        CFrameWnd* pFloating = pView->GetParentFrame() ? pView->GetParentFrame()->GetParentFrame() : nullptr;
        ASSERT_NE(nullptr, pFloating);
        ASSERT_NE(static_cast<CWnd*>(m_pFrame), static_cast<CWnd*>(pFloating));
        pDoc->GetEditContext().SetActiveTarget(m_pFrame->GetTrackView());
        m_pFrame->BringWindowToTop();
        ASSERT_EQ(m_pFrame->m_hWnd, ::GetTopWindow(nullptr));
        auto* pTarget = dynamic_cast<CEditContextTarget*>(pView);
        ASSERT_NE(nullptr, pTarget);
        pDoc->GetEditContext().SetActiveTarget(pTarget);
        HeadlessPumpMessages();
        EXPECT_EQ(pFloating->m_hWnd, ::GetTopWindow(nullptr));
    }
    pBar->ToggleDocking();
    HeadlessPumpMessages();
}

// The buttons on the bar's tile: each its folder picture at the left, with no key colour left
// showing around it, and its name after the picture in ink that stands out from the tile.
TEST_F(ExplorerPageWithShortcuts, TheButtonsShowTheirPicturesAndNamesOnTheTile)
{
    m_pBar->MoveWindow(0, 0, 150, 200, TRUE);
    HeadlessPumpMessages();
    m_pBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pBar->m_hWnd, PicturePath("shortcut-bar").c_str()));
    const HWND hBar = m_pBar->m_hWnd;
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const CRect rc = m_pBar->GetButtons()[i]->GetRect();
        int nKey = 0, nPicture = 0;
        for (int y = rc.top; y < rc.top + 16; ++y)
            for (int x = rc.left; x < rc.left + 16; ++x)
            {
                const COLORREF cr = HeadlessGetPixel(hBar, x, y);
                nKey += cr == RGB(255, 0, 255) ? 1 : 0;
                nPicture += cr == RGB(0xF2, 0xCF, 0x63) ? 1 : 0;  // the folder's yellow
            }
        EXPECT_EQ(0, nKey) << "the picture's background shows";
        EXPECT_GT(nPicture, 50) << "the folder";
        // The tile beside the name, and the name's pixels far from it.
        const COLORREF crTile = HeadlessGetPixel(hBar, rc.right - 2, rc.top + 1);
        int nInk = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left + 21; x < rc.right; ++x)
            {
                const COLORREF cr = HeadlessGetPixel(hBar, x, y);
                const int nFar = std::max({std::abs(GetRValue(cr) - GetRValue(crTile)), std::abs(GetGValue(cr) - GetGValue(crTile)),
                                           std::abs(GetBValue(cr) - GetBValue(crTile))});
                nInk += nFar > 80 ? 1 : 0;
            }
        EXPECT_GT(nInk, 20) << "the name";
    }
}
