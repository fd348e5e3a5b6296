// The "Browse" page over a scratch folder of pattern files, in the started program on the data
// project (two tracks, "Bass" and "Keys"): the play button's preview rule, a file that cannot be
// read, and files dragged out of the list onto the arrangement's lanes.

#include "CAppConfig.h"
#include "CArrangeViewTracks.h"
#include "CCategoryBrowserData.h"
#include "CCommandHistory.h"
#include "CFilterListCtrl.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternBrowseView.h"
#include "CPatternCache.h"
#include "CPatternDragData.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "DialogApi.h"
#include "ResStrings.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class PatternBrowse : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        MakeFolder();
        ASSERT_TRUE(Start(u""));
        m_pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, m_pDoc);
        const std::string project = TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp";
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(project.c_str()).c_str())));
        m_pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, m_pFrame);
        m_pLanes = m_pFrame->GetArrangeViewTracks();
        ASSERT_NE(nullptr, m_pLanes);
        m_pFrame->GetHScrollMgr().SetZoom(0.1);
        HeadlessPumpMessages();
        ASSERT_EQ(2, Model()->GetTrackCount());

        // The page in a window of its own below the lanes' first rows.
        CRect rcLanes;
        m_pLanes->GetWindowRect(&rcLanes);
        ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), u"Browser", WS_POPUP | WS_VISIBLE, rcLanes.left,
                                    rcLanes.bottom - 160, 600, 150, m_pFrame->m_hWnd, nullptr));
        m_pView = static_cast<CPatternBrowseView*>(RUNTIME_CLASS(CPatternBrowseView)->CreateObject());
        CCreateContext context;
        context.m_pCurrentDoc = m_pDoc;
        ASSERT_TRUE(m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 150), &m_host, 1, &context));
        m_pView->SetFolder(m_strFolder.GetString());
        HeadlessPumpMessages();
        m_nHistory = History();
    }
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        ShellStartup::TearDown();
    }

    void MakeFolder()
    {
        static int s_nFolder = 0;
        const std::string root = TestEnvironment::ScratchDir() + "/browse-" + std::to_string(++s_nFolder);
        const std::string loops = root + "/Drums/Loops";
        std::filesystem::create_directories(loops);
        const std::string midi = TestEnvironment::DataDir() + "/midi/";
        std::filesystem::copy_file(midi + "csvmidi-format0.mid", loops + "/beat.mid");
        std::filesystem::copy_file(midi + "csvmidi-format1.mid", loops + "/keys.mid");
        std::ofstream(loops + "/broken.ptn", std::ios::binary) << "not a pattern at all";
        m_strFolder = CString(WindowsPathFromHost(root.c_str()).c_str());
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CFilterListCtrl* Files() { return m_pView->GetList(2); }
    bool Previewing() { return (GetTransport()->GetPlayMode() & 4) != 0; }

    // The file's row shown in the file list; its full path.
    int Row(LPCWSTR pszName, CString* pPath = nullptr)
    {
        const CString relative = CString(u"\\Drums\\Loops\\") + pszName;
        EXPECT_TRUE(SUCCEEDED(m_pView->GetInstance()->SelectItem(relative.GetString())));
        const CString base = CString(pszName).Left(CString(pszName).ReverseFind(u'.'));
        const int nRow = Files()->FindStringExact(-1, base.GetString());
        EXPECT_GE(nRow, 0);
        if (pPath && nRow >= 0)
            if (const CCategoryBrowserItem* pItem =
                    m_pView->GetInstance()->GetData()->FindFile(static_cast<int>(Files()->GetItemData(nRow))))
                *pPath = pItem->path;
        return nRow;
    }
    // The page's window above the main window again (a click on the lanes raises the latter).
    POINT RowPoint(int nRow, int x)
    {
        m_host.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        CRect rc;
        Files()->GetItemRect(nRow, &rc);
        return POINT{x, rc.top + rc.Height() / 2};
    }
    // A click on the file's play button, with Ctrl held when asked.
    void ClickPlay(LPCWSTR pszName, bool bCtrl)
    {
        const POINT at = RowPoint(Row(pszName), 3);
        SyntheticInput input;
        if (bCtrl)
            input.Key(VK_CONTROL, true);
        input.After(10).Click(Files()->m_hWnd, at.x, at.y);
        if (bCtrl)
            input.After(10).Key(VK_CONTROL, false);
        input.Run();
        HeadlessPumpMessages();
    }
    bool Selected(LPCWSTR pszName)
    {
        CString path;
        Row(pszName, &path);
        CPatternCache* pCache = CPatternCache::GetInstance();
        return pCache && pCache->IsSelectedByName(path);
    }

    // A press on the file's name, a walk onto the lanes at a bar (or onto nothing) and a release.
    void DragToLanes(LPCWSTR pszName, LONG lTick, bool bDrop)
    {
        // Each drag presses elsewhere on the name, so that no press makes a double click.
        static int s_nDrag = 0;
        const POINT from = RowPoint(Row(pszName), 30 + 20 * (++s_nDrag % 4));
        const POINT to{m_pLanes->TimeToClientX(lTick), m_pLanes->RowsToPixels(0 - m_pLanes->GetTopLane()) + 18};
        SyntheticInput input;
        HWND hList = Files()->m_hWnd;
        HWND hLanes = m_pLanes->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hList, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hList, from.x, from.y);
        input.After(20).Mouse(WM_MOUSEMOVE, hList, from.x + 6, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hLanes, to.x * i / 6, to.y);
        if (!bDrop)
            input.After(20).Press(VK_ESCAPE);
        input.After(20).Mouse(WM_LBUTTONUP, hLanes, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }
    size_t ClipCount(int nLane)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(Model()->GetTrackByIndex(nLane, &pTrack)) || !pTrack)
            return 0;
        size_t n = 0;
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
        {
            (void)instance;
            ++n;
        }
        return n;
    }

    CMorvaDoc* m_pDoc = nullptr;
    CMainFrame* m_pFrame = nullptr;
    CArrangeViewTracks* m_pLanes = nullptr;
    CWnd m_host;
    CPatternBrowseView* m_pView = nullptr;  // deleted with its window
    CString m_strFolder;
    int m_nHistory = 0;
};
}  // namespace

// The play button: a plain click makes the file the only one previewed, Ctrl adds or removes a
// file, and the preview stops when the last file is clicked off.
TEST_F(PatternBrowse, PlayClicksFollowThePreviewRuleWithAndWithoutCtrl)
{
    struct Step
    {
        LPCWSTR pszFile;
        bool bCtrl;
        bool bBeat, bKeys, bPreviewing;
    };
    const Step steps[] = {
        {u"beat.mid", false, true, false, true},   // starts the preview
        {u"keys.mid", false, false, true, true},   // a plain click replaces the file
        {u"beat.mid", true, true, true, true},     // Ctrl adds
        {u"keys.mid", true, true, false, true},    // Ctrl removes
        {u"beat.mid", false, false, false, false}, // the only file off: the preview stops
    };
    ASSERT_FALSE(Previewing());
    int nStep = 0;
    for (const Step& step : steps)
    {
        ClickPlay(step.pszFile, step.bCtrl);
        EXPECT_EQ(step.bBeat, Selected(u"beat.mid")) << "step " << nStep;
        EXPECT_EQ(step.bKeys, Selected(u"keys.mid")) << "step " << nStep;
        EXPECT_EQ(step.bPreviewing, Previewing()) << "step " << nStep;
        ++nStep;
    }
    EXPECT_EQ(m_nHistory, History()) << "a preview is no edit";
}

// A file that is no pattern: message 122, nothing cached or selected, the preview stays off.
TEST_F(PatternBrowse, AnUnreadableFileShowsTheMessageAndKeepsNothing)
{
    const int nCached = CPatternCache::Get()->GetCount();
    for (int i = 0; i < 4; ++i)
        HeadlessQueueMessageBoxAnswer(IDOK);
    ClickPlay(u"broken.ptn", false);
    EXPECT_EQ(LoadResString(122), shelltest::LastMessageBoxText());
    EXPECT_EQ(nCached, CPatternCache::Get()->GetCount());
    EXPECT_FALSE(Selected(u"broken.ptn"));
    EXPECT_FALSE(Previewing());
}

// A file dragged from the list onto a lane becomes one clip of a new pattern in one command,
// which undo takes back; a drag that ends without a drop leaves nothing, and no command open.
TEST_F(PatternBrowse, AFileDraggedOntoALaneBecomesAClipInOneCommand)
{
    const size_t nClips = ClipCount(0);
    const int nPatterns = Model()->GetPatternCount();
    const LONG lBar = 4 * Model()->GetTicksPerQuarter();

    DragToLanes(u"beat.mid", lBar + 100, false);
    EXPECT_EQ(nClips, ClipCount(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
    EXPECT_EQ(m_nHistory, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    EXPECT_EQ(nullptr, GetTransport()->GetDragPayload()->GetCommand());
    EXPECT_TRUE(GetTransport()->GetDragPayload()->GetEntries().empty()) << "no drop reads the cancelled pattern";

    DragToLanes(u"beat.mid", lBar + 100, true);
    EXPECT_EQ(nClips + 1, ClipCount(0));
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    ASSERT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(LoadResString(16624), GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    EXPECT_EQ(nClips, ClipCount(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
}

// A previewed file's cached pattern is the one that moves into the project: it leaves the cache.
TEST_F(PatternBrowse, DraggingAPreviewedFileMovesItsCachedPatternIntoTheProject)
{
    ClickPlay(u"keys.mid", false);
    ASSERT_TRUE(Selected(u"keys.mid"));
    CString path;
    Row(u"keys.mid", &path);
    std::vector<CPattern*> cached;
    CPatternCache::Get()->LoadByName(path, &cached);
    ASSERT_EQ(1u, cached.size());
    const short nId = cached[0]->GetId();

    DragToLanes(u"keys.mid", 4 * Model()->GetTicksPerQuarter(), true);
    CPattern* pInProject = nullptr;
    EXPECT_TRUE(SUCCEEDED(Model()->GetPattern(nId, &pInProject)) && pInProject);
    cached.clear();
    CPatternCache::Get()->LoadByName(path, &cached);
    EXPECT_TRUE(cached.empty());
    EXPECT_FALSE(Previewing()) << "nothing is selected any more";
}

// A damaged file dragged onto a lane: the command is cancelled, nothing stays in the project and
// no command is left open.
TEST_F(PatternBrowse, ADamagedFileDraggedOntoALaneLeavesNothing)
{
    const size_t nClips = ClipCount(0);
    const int nPatterns = Model()->GetPatternCount();
    for (int i = 0; i < 4; ++i)
        HeadlessQueueMessageBoxAnswer(IDOK);
    DragToLanes(u"broken.ptn", 4 * Model()->GetTicksPerQuarter(), true);
    EXPECT_EQ(nClips, ClipCount(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
    EXPECT_EQ(m_nHistory, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    EXPECT_TRUE(GetTransport()->GetDragPayload()->GetEntries().empty());
}

// F5 reads the folder again: a file added since the last refresh is listed.
TEST_F(PatternBrowse, RefreshListsFilesAddedSinceTheLastRead)
{
    const std::string loops = HostPathFromWindows(m_strFolder.GetString()) + "/Drums/Loops";
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid", loops + "/later.mid");
    EXPECT_FALSE(SUCCEEDED(m_pView->GetInstance()->SelectItem(u"\\Drums\\Loops\\later.mid")) &&
                 Files()->FindStringExact(-1, u"later") >= 0);
    EXPECT_EQ(1, m_pView->OnEditCommand(CPatternBrowseView::kCmdRefresh));
    EXPECT_GE(Row(u"later.mid"), 0);
}
