// The pattern strips' display test's project and its headless check. The writer
// (MORVANE_STRIPS_PROJECT) saves the data project (MORVANE_STRIPS_SOURCE: TwoMidiTracks.mvp)
// with "Bass"'s pattern one bar long and shown in the pattern editor; then, opened again in the
// maximised window of the 1920 x 1080 screen that the display test also has, it writes the
// screen points the test acts on (MORVANE_STRIPS_POINTS, shell assignments): the first strip's
// Record button and two points of its length spinner's up arrow with the editor page shown;
// with the browser page shown, the "In project" tab button, the icon of its "in use" folder row,
// that folder's first pattern once open, and a place on "Bass"'s lane. The check
// (MORVANE_STRIPS_OPENED, MORVANE_STRIPS_DROPPED, MORVANE_STRIPS_SAVED) reads the projects the
// display test opened and saved: after the drop "Bass"'s lane holds one clip more; after one
// undo and the two clicks on the up arrow, the clips are those opened and "Bass"'s pattern is
// two beats longer. Without the paths each is skipped.
#include "CArrangeViewTracks.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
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
#include "Headless.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
    class PatternStripsDisplayProject : public shelltest::ShellStartup
    {
    protected:
        CMidiDoc* Open(const std::string& path)
        {
            if (!m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())))
                return nullptr;
            HeadlessPumpMessages();
            CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
            return pDoc ? pDoc->GetMidiDoc() : nullptr;
        }

        static CTrack* Bass(CMidiDoc* pModel)
        {
            CTrack* pTrack = nullptr;
            if (pModel->GetTrackByIndex(0, &pTrack) != S_OK || !pTrack || CString(pTrack->GetName()) != u"Bass")
                return nullptr;
            return pTrack;
        }

        // "Bass"'s clips and the length of its first clip's pattern.
        struct Kept
        {
            size_t nClips = 0;
            LONG lLength = -1;
        };
        Kept Read(const char* pszPath)
        {
            Kept kept;
            CMidiDoc* pModel = Open(pszPath);
            EXPECT_NE(nullptr, pModel) << pszPath;
            CTrack* pBass = pModel ? Bass(pModel) : nullptr;
            EXPECT_NE(nullptr, pBass) << pszPath;
            if (!pBass)
                return kept;
            for (const CPatternInstance& instance : *pBass->GetTimeline())
                kept.nClips += instance.GetStart() >= 0 ? 1 : 0;
            if (CPatternInstance* pFirst = pBass->GetTimelineInstance(0))
                if (CPattern* pPattern = pFirst->GetPattern())
                    kept.lLength = pPattern->GetDuration();
            return kept;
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
    CTrack* pBass = Bass(pModel);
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

    // Opened again as the display test opens it.
    ASSERT_NE(nullptr, Open(pszPath));
    pFrame = CMainFrame::GetMainFrame();
    auto screen = [](CWnd* pWnd, CPoint pt) {
        pWnd->ClientToScreen(&pt);
        return pt;
    };
    pFrame->GetTabInspectorBar()->ShowEditorPage();
    pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CPatternEditorView* pView = pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pView);
    CPSEQControlsView* pStrip = pView->GetSplitter()->GetControlsView();
    ASSERT_NE(nullptr, pStrip);
    CNWControl* pRecord = pStrip->GetControl(CPSEQControlsView::kRecord);
    ASSERT_TRUE(pRecord->IsVisible());
    const CPoint record = screen(pStrip, pRecord->GetRect().CenterPoint());
    auto* pLength = dynamic_cast<CNWSpinner*>(pStrip->GetControl(CPSEQControlsView::kLength));
    ASSERT_NE(nullptr, pLength);
    ASSERT_TRUE(pLength->IsVisible());
    const CRect rcArrows = pLength->GetButtonArea();
    // Two points of the up arrow (the right half), apart so that the two clicks are not a double click.
    const CPoint up1 = screen(pStrip, CPoint(rcArrows.right - 3, rcArrows.CenterPoint().y));
    const CPoint up2 = screen(pStrip, CPoint(rcArrows.right - rcArrows.Width() / 4 - 1, rcArrows.CenterPoint().y + 1));
    ASSERT_GT(rcArrows.right - rcArrows.Width() / 4 - 1, rcArrows.CenterPoint().x);

    // The browser page, as Alt+2 shows it.
    pFrame->GetTabInspectorBar()->ShowBrowserPage();
    pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CInspectorSplitterWnd* pHost = pFrame->GetTabInspectorBar()->GetTabHost();
    ASSERT_NE(nullptr, pHost);
    auto* pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
    ASSERT_NE(nullptr, pPanel);
    const CPoint projectTab = screen(pPanel, pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab)->GetRect().CenterPoint());
    pPanel->SelectTab(CPatternBrowserTabView::kProjectTab);
    HeadlessPumpMessages();
    auto* pList = dynamic_cast<CProjectPatternsView*>(pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    CRect rcRoot;
    ASSERT_TRUE(pTree->GetItemRect(pList->GetInUseRoot(), &rcRoot, TRUE));
    // The folder's icon, left of its label.
    const CPoint rootIcon = screen(pTree, CPoint(rcRoot.left - 8, rcRoot.CenterPoint().y));
    UINT uFlags = 0;
    ASSERT_EQ(pList->GetInUseRoot(), pTree->HitTest(CPoint(rcRoot.left - 8, rcRoot.CenterPoint().y), &uFlags));
    ASSERT_TRUE(uFlags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON));
    pTree->Expand(pList->GetInUseRoot(), TVE_EXPAND);
    HeadlessPumpMessages();
    HTREEITEM hRow = pTree->GetChildItem(pList->GetInUseRoot());
    ASSERT_NE(nullptr, hRow);
    CRect rcRow;
    ASSERT_TRUE(pTree->GetItemRect(hRow, &rcRow, TRUE));
    const CPoint row = screen(pTree, rcRow.CenterPoint());
    CArrangeViewTracks* pLanes = pFrame->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pLanes);
    CRect rcLanes;
    pLanes->GetClientRect(&rcLanes);
    const CPoint lane = screen(pLanes, CPoint(rcLanes.Width() * 3 / 4, pLanes->RowsToPixels(0 - pLanes->GetTopLane()) + 18));

    std::ofstream points(pszPoints);
    points << "record_x=" << record.x << " record_y=" << record.y << "\n"
           << "up1_x=" << up1.x << " up1_y=" << up1.y << " up2_x=" << up2.x << " up2_y=" << up2.y << "\n"
           << "project_tab_x=" << projectTab.x << " project_tab_y=" << projectTab.y << "\n"
           << "root_x=" << rootIcon.x << " root_y=" << rootIcon.y << "\n"
           << "row_x=" << row.x << " row_y=" << row.y << "\n"
           << "lane_x=" << lane.x << " lane_y=" << lane.y << "\n";
    EXPECT_TRUE(points.good());
}

TEST_F(PatternStripsDisplayProject, Check)
{
    const char* pszOpened = getenv("MORVANE_STRIPS_OPENED");
    const char* pszDropped = getenv("MORVANE_STRIPS_DROPPED");
    const char* pszSaved = getenv("MORVANE_STRIPS_SAVED");
    if (pszOpened == nullptr || pszDropped == nullptr || pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the projects it opened and saved";
    ASSERT_TRUE(Start(u""));
    const Kept opened = Read(pszOpened);
    const Kept dropped = Read(pszDropped);
    const Kept saved = Read(pszSaved);
    EXPECT_EQ(3840, opened.lLength);
    EXPECT_EQ(opened.nClips + 1, dropped.nClips) << "the pattern dragged from \"In project\" is a clip on the lane";
    EXPECT_EQ(opened.nClips, saved.nClips) << "one undo took the whole drop back";
    EXPECT_EQ(opened.lLength + 2 * 960, saved.lLength) << "two clicks on the up arrow add two beats";
}
