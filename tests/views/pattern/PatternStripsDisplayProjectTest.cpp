// The pattern strips' display test's project and its headless check. The writer
// (MORVANE_STRIPS_PROJECT) saves the data project (MORVANE_STRIPS_SOURCE: TwoMidiTracks.mvp)
// with "Bass"'s pattern one bar long and shown in the pattern editor; then, opened again in the
// maximised window of the 1920 x 1080 screen that the display test also has, it writes what the
// test acts on and watches (MORVANE_STRIPS_POINTS, shell assignments), in screen pixels: the
// first strip's Record button, the length spinner's box and two points of its up arrow, and the
// inspector's page area, with the editor page shown; with the browser page shown, the "In
// project" tab button, the label of its folder of patterns in use (closed as the program opens
// it: a double click opens it), that folder's first pattern once open, and a place on "Bass"'s
// lane. The inspector shows the editor or the browser, never both, and its tab buttons do not
// answer a drag passing over them: a pattern dragged out of "In project" can reach the
// arrangement's lanes but not the note grid, so the test drops it on "Bass"'s lane.
// The check (MORVANE_STRIPS_OPENED, MORVANE_STRIPS_DROPPED, MORVANE_STRIPS_SAVED) reads the
// projects the display test opened and saved: after the drop "Bass"'s lane holds one clip more,
// of the dragged pattern; after one undo and the two clicks on the up arrow, the clips are those
// opened and "Bass"'s pattern is two beats longer. Without the paths each is skipped.
#include "CArrangeViewTracks.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CNWControl.h"
#include "CNWLabelButton.h"
#include "CNWSpinner.h"
#include "CPSEQControlsView.h"
#include "CPattern.h"
#include "CPatternBinTreeCtrl.h"
#include "CPatternBrowserTabView.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CProjectPatternsView.h"
#include "CTabInspectorBar.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "DisplayProjectStartup.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace
{
    class PatternStripsDisplayProject : public shelltest::DisplayProjectStartup
    {
    protected:
        // "Bass"'s clips (pattern id to count) and the length of its first clip's pattern.
        struct Kept
        {
            std::map<LONG, int> clips;
            size_t nClips = 0;
            LONG lLength = -1;
        };
        Kept Read(const char* pszPath)
        {
            Kept kept;
            CMidiDoc* pModel = Open(pszPath);
            EXPECT_NE(nullptr, pModel) << pszPath;
            CTrack* pBass = pModel ? TrackNamed(pModel, u"Bass") : nullptr;
            EXPECT_NE(nullptr, pBass) << pszPath;
            if (!pBass)
                return kept;
            for (const CPatternInstance& instance : *pBass->GetTimeline())
                if (instance.GetStart() >= 0)
                {
                    ++kept.nClips;
                    ++kept.clips[instance.GetPatternId()];
                }
            if (CPatternInstance* pFirst = pBass->GetTimelineInstance(0))
                if (CPattern* pPattern = pFirst->GetPattern())
                    kept.lLength = pPattern->GetDuration();
            return kept;
        }

        static CPoint Screen(CWnd* pWnd, CPoint pt)
        {
            pWnd->ClientToScreen(&pt);
            return pt;
        }
    };
}

TEST_F(PatternStripsDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_STRIPS_PROJECT");
    const char* pszSource = getenv("MORVANE_STRIPS_SOURCE");
    const char* pszPoints = getenv("MORVANE_STRIPS_POINTS");
    if (pszPath == nullptr || pszSource == nullptr || pszPoints == nullptr)
        GTEST_SKIP() << "the display test names the data project, the project and the points to write";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSource);
    ASSERT_NE(nullptr, pModel);
    HeadlessPumpMessages();
    CTrack* pBass = TrackNamed(pModel, u"Bass");
    ASSERT_NE(nullptr, pBass);
    CPatternInstance* pInstance = pBass->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pInstance);
    CPattern* pPattern = pInstance->GetPattern();
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
    ASSERT_EQ(S_OK, pModel->SetActivePattern(pPattern->GetId(), nullptr));
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    ASSERT_NE(nullptr, pFrame->GetTabInspectorBar());
    pFrame->GetTabInspectorBar()->SetDockedHeight(420);
    pFrame->GetTabInspectorBar()->ShowEditorPage();
    pFrame->RecalcLayout();
    pFrame->GetHScrollMgr().SetZoom(0.1);
    m_pApp->GetOpenDocument()->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    ASSERT_TRUE(m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));

    // Opened again as the display test opens it: the editor page shows.
    ASSERT_NE(nullptr, Open(pszPath));
    HeadlessPumpMessages();
    pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    CInspectorSplitterWnd* pHost = pFrame->GetTabInspectorBar()->GetTabHost();
    ASSERT_NE(nullptr, pHost);
    ASSERT_EQ(CInspectorSplitterWnd::kEditorRow, pHost->GetShownPage());
    CPatternEditorView* pView = pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pView);
    CPSEQControlsView* pStrip = pView->GetSplitter()->GetControlsView();
    ASSERT_NE(nullptr, pStrip);
    CNWControl* pRecord = pStrip->GetControl(CPSEQControlsView::kRecord);
    ASSERT_NE(nullptr, pRecord);
    ASSERT_TRUE(pRecord->IsVisible());
    const CPoint record = Screen(pStrip, pRecord->GetRect().CenterPoint());
    auto* pLength = dynamic_cast<CNWSpinner*>(pStrip->GetControl(CPSEQControlsView::kLength));
    ASSERT_NE(nullptr, pLength);
    ASSERT_TRUE(pLength->IsVisible());
    const CRect rcLength = pLength->GetRect();
    const CPoint lengthTopLeft = Screen(pStrip, rcLength.TopLeft());
    // The up arrow is the right half of the arrows' area: two points of it, as far apart as it
    // allows (the test also waits for the first click's result before the second).
    const CRect rcArrows = pLength->GetButtonArea();
    const int nMid = rcArrows.CenterPoint().x;
    ASSERT_GT(rcArrows.right - 2, nMid + 1) << "the up arrow has no room for a click";
    const CPoint up1 = Screen(pStrip, CPoint(rcArrows.right - 2, rcArrows.CenterPoint().y));
    const CPoint up2 = Screen(pStrip, CPoint(nMid + 2, rcArrows.CenterPoint().y));
    CRect rcPages;
    pHost->GetWindowRect(&rcPages);

    // The browser page, as Alt+2 shows it, and "In project" as its tab button shows it.
    pFrame->GetTabInspectorBar()->ShowBrowserPage();
    pFrame->RecalcLayout();
    HeadlessPumpMessages();
    auto* pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
    ASSERT_NE(nullptr, pPanel);
    const CPoint projectTab = Screen(pPanel, pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab)->GetRect().CenterPoint());
    pPanel->SelectTab(CPatternBrowserTabView::kProjectTab);
    HeadlessPumpMessages();
    auto* pList = dynamic_cast<CProjectPatternsView*>(pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    const HTREEITEM hRoot = pList->GetInUseRoot();
    ASSERT_NE(nullptr, hRoot);
    // The tree has no expand buttons: the folder opens on a double click on its label, and a
    // click on a closed folder must not close it (the test double-clicks a folder it expects closed).
    ASSERT_EQ(0u, pTree->GetItemState(hRoot, TVIS_EXPANDED) & TVIS_EXPANDED);
    CRect rcRoot;
    ASSERT_TRUE(pTree->GetItemRect(hRoot, &rcRoot, TRUE));
    UINT uFlags = 0;
    ASSERT_EQ(hRoot, pTree->HitTest(rcRoot.CenterPoint(), &uFlags));
    ASSERT_TRUE(uFlags & TVHT_ONITEMLABEL);
    const CPoint root = Screen(pTree, rcRoot.CenterPoint());
    pTree->Expand(hRoot, TVE_EXPAND);
    HeadlessPumpMessages();
    const HTREEITEM hRow = pTree->GetChildItem(hRoot);
    ASSERT_NE(nullptr, hRow);
    const short nDragged = CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(hRow));
    CRect rcRow;
    ASSERT_TRUE(pTree->GetItemRect(hRow, &rcRow, TRUE));
    const CPoint row = Screen(pTree, rcRow.CenterPoint());
    // A place on "Bass"'s lane, three quarters across, past its clips.
    CArrangeViewTracks* pLanes = pFrame->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pLanes);
    CRect rcLanes;
    pLanes->GetClientRect(&rcLanes);
    const CPoint lane = Screen(pLanes, CPoint(rcLanes.Width() * 3 / 4, pLanes->RowsToPixels(0 - pLanes->GetTopLane()) + 18));

    std::ofstream points(pszPoints);
    points << "record_x=" << record.x << " record_y=" << record.y << "\n"
           << "length_x=" << lengthTopLeft.x << " length_y=" << lengthTopLeft.y << " length_w=" << rcLength.Width()
           << " length_h=" << rcLength.Height() << "\n"
           << "up1_x=" << up1.x << " up1_y=" << up1.y << " up2_x=" << up2.x << " up2_y=" << up2.y << "\n"
           << "pages_x=" << rcPages.left << " pages_y=" << rcPages.top << " pages_w=" << rcPages.Width()
           << " pages_h=" << rcPages.Height() << "\n"
           << "project_tab_x=" << projectTab.x << " project_tab_y=" << projectTab.y << "\n"
           << "root_x=" << root.x << " root_y=" << root.y << "\n"
           << "row_x=" << row.x << " row_y=" << row.y << "\n"
           << "lane_x=" << lane.x << " lane_y=" << lane.y << "\n"
           << "dragged=" << nDragged << "\n";
    EXPECT_TRUE(points.good());
}

TEST_F(PatternStripsDisplayProject, Check)
{
    const char* pszOpened = getenv("MORVANE_STRIPS_OPENED");
    const char* pszDropped = getenv("MORVANE_STRIPS_DROPPED");
    const char* pszSaved = getenv("MORVANE_STRIPS_SAVED");
    const char* pszDragged = getenv("MORVANE_STRIPS_DRAGGED");
    if (pszOpened == nullptr || pszDropped == nullptr || pszSaved == nullptr || pszDragged == nullptr)
        GTEST_SKIP() << "the display test gives the projects it opened and saved and the dragged pattern";
    ASSERT_TRUE(Start(u""));
    const LONG lDragged = std::atol(pszDragged);
    const Kept opened = Read(pszOpened);
    const Kept dropped = Read(pszDropped);
    const Kept saved = Read(pszSaved);
    EXPECT_EQ(3840, opened.lLength);
    EXPECT_EQ(opened.nClips + 1, dropped.nClips) << "the pattern dragged from \"In project\" is a clip on the lane";
    std::map<LONG, int> withDrop = opened.clips;
    ++withDrop[lDragged];
    EXPECT_EQ(withDrop, dropped.clips) << "the new clip holds the dragged pattern";
    EXPECT_EQ(opened.clips, saved.clips) << "one undo took the whole drop back";
    EXPECT_EQ(opened.lLength + 2 * 960, saved.lLength) << "two clicks on the up arrow add two beats";
}
