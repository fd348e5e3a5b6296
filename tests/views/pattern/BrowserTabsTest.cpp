// The loops-and-patterns browser panel as the program starts it in the tabbed inspector, on the
// data project: its tab buttons switch the pages, and "Stop preview" ends a preview started
// on the "Browse" page; "In project"'s scroll bar follows its tree at idle time.

#include "CArrangeViewTracks.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "AfxPriv.h"
#include "CMainFrame.h"
#include "CPatternEditorView.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CNWBitmapButton.h"
#include "CNWLabelButton.h"
#include "CPatternBrowseView.h"
#include "CPatternBrowserTabView.h"
#include "CPatternBinTreeCtrl.h"
#include "CPattern.h"
#include "CPatternCache.h"
#include "CProjectPatternsView.h"
#include "CCommandHistory.h"
#include "ResStrings.h"
#include "CHiddenScrollBarTreeCtrl.h"
#include "COurFlatScrollBar.h"
#include "CTabInspectorBar.h"
#include "CTreeCtrlBorderDecorator.h"
#include "CTransport.h"
#include "ShellTestApp.h"
#include "SkinColors.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
class BrowserTabs : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_TRUE(Start(u""));
        const std::string project = TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp";
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(project.c_str()).c_str())));
        CMainFrame* pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, pFrame);
        ASSERT_NE(nullptr, pFrame->GetTabInspectorBar());
        CInspectorSplitterWnd* pHost = pFrame->GetTabInspectorBar()->GetTabHost();
        ASSERT_NE(nullptr, pHost);
        ASSERT_TRUE(SUCCEEDED(pHost->ShowPage(CInspectorSplitterWnd::kBrowserRow)));
        pFrame->RecalcLayout();
        HeadlessPumpMessages();
        m_pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
        ASSERT_NE(nullptr, m_pPanel);
        ASSERT_NE(nullptr, m_pPanel->GetBrowseView());
    }

    void Click(CNWControl* pControl)
    {
        const CRect rc = pControl->GetRect();
        SyntheticInput input;
        input.Click(m_pPanel->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
        input.Run();
        HeadlessPumpMessages();
    }
    int VisiblePage()
    {
        int nShown = -1;
        for (int i = 0; i < 3; ++i)
            if (m_pPanel->GetPage(i) && m_pPanel->GetPage(i)->IsWindowVisible())
            {
                if (nShown != -1)
                    return -2;  // two pages at once
                nShown = i;
            }
        return nShown;
    }
    bool Previewing() { return (GetTransport()->GetPlayMode() & 4) != 0; }

    CPatternBrowserTabView* m_pPanel = nullptr;
};
}  // namespace

// The panel starts on "Browse"; each tab button shows its page alone and is the only one
// checked; every page fills the page area, right of the buttons.
TEST_F(BrowserTabs, TabButtonsShowTheirPageAlone)
{
    EXPECT_EQ(CPatternBrowserTabView::kBrowseTab, m_pPanel->GetActiveTab());
    EXPECT_EQ(0, VisiblePage());
    for (int nTab : {2, 1, 0, 2})
    {
        Click(m_pPanel->GetTabButton(nTab));
        EXPECT_EQ(nTab, m_pPanel->GetActiveTab());
        EXPECT_EQ(nTab, VisiblePage());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i == nTab, m_pPanel->GetTabButton(i)->GetCheck() != FALSE) << "tab " << nTab << " button " << i;
    }
    const CRect rcPage = m_pPanel->GetPageRect();
    for (int i = 0; i < 3; ++i)
    {
        CRect rc;
        m_pPanel->GetPage(i)->GetWindowRect(&rc);
        m_pPanel->ScreenToClient(&rc);
        EXPECT_EQ(rcPage, rc) << "page " << i;
        EXPECT_GE(rc.left, m_pPanel->GetTabButton(2)->GetRect().right);
    }
    // The tab row and the lower buttons share one centre in the left column.
    const int nTabsCentre = (m_pPanel->GetTabButton(0)->GetRect().left + m_pPanel->GetTabButton(2)->GetRect().right) / 2;
    const int nButtonsCentre =
        (m_pPanel->GetCreateShortcutButton()->GetRect().left + m_pPanel->GetStopPreviewButton()->GetRect().right) / 2;
    EXPECT_LE(std::abs(nTabsCentre - nButtonsCentre), 1);
}

// A preview started on the "Browse" page checks "Stop preview" at the next tick; a click on it
// deselects the file and stops the preview; clicked again with nothing previewing it only
// clears the selections.
TEST_F(BrowserTabs, StopPreviewEndsThePreviewOfTheBrowsePage)
{
    static int s_nFolder = 0;
    const std::string root = TestEnvironment::ScratchDir() + "/tabs-" + std::to_string(++s_nFolder) + "/Keys/Loops";
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid", root + "/beat.mid");
    const CString path = CString(WindowsPathFromHost((root + "/beat.mid").c_str()).c_str());

    m_pPanel->GetBrowseView()->PreviewFile(path);
    ASSERT_TRUE(Previewing());
    ASSERT_TRUE(CPatternCache::Get()->IsSelectedByName(path));
    m_pPanel->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_TRUE(m_pPanel->GetStopPreviewButton()->GetCheck());

    Click(m_pPanel->GetStopPreviewButton());
    EXPECT_FALSE(Previewing());
    EXPECT_FALSE(CPatternCache::Get()->IsSelectedByName(path));
    m_pPanel->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_FALSE(m_pPanel->GetStopPreviewButton()->GetCheck());

    Click(m_pPanel->GetStopPreviewButton());
    EXPECT_FALSE(Previewing()) << "a second click does not start the preview";
}

namespace
{
// The rows under a folder row of the "In project" tree: their pattern ids.
std::set<short> RowIds(CPatternBinTreeCtrl* pTree, HTREEITEM hRoot)
{
    std::set<short> ids;
    for (HTREEITEM h = pTree->GetChildItem(hRoot); h; h = pTree->GetNextSiblingItem(h))
        ids.insert(CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(h)));
    return ids;
}
}  // namespace

// "In project": the patterns the tracks play are "In use"; a new pattern comes under "Not in
// use" at the next hint with its beat count; Delete with the caret on it removes it in one
// command that undo takes back; Delete on a folder row does nothing but is handled.
TEST_F(BrowserTabs, InProjectListsPatternsByUseAndDeleteIsOneCommand)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    std::set<short> used, unused;
    ASSERT_TRUE(SUCCEEDED(pModel->CollectUnusedPatterns(&used, &unused)));
    ASSERT_FALSE(used.empty());
    EXPECT_EQ(used, RowIds(pTree, pList->GetInUseRoot()));
    EXPECT_EQ(unused, RowIds(pTree, pList->GetNotInUseRoot()));

    const short nNew = static_cast<short>(*used.rbegin() + 10);
    CPattern* pPattern = nullptr;
    ASSERT_TRUE(SUCCEEDED(pModel->CreatePattern(nNew, FALSE, nullptr, &pPattern, 0)));
    pPattern->SetDuration(1000);
    m_pPanel->GetDocument()->UpdateAllViews(nullptr, 0x1, nullptr);
    EXPECT_EQ(1u, RowIds(pTree, pList->GetNotInUseRoot()).count(nNew));
    EXPECT_EQ(used, RowIds(pTree, pList->GetInUseRoot()));
    HTREEITEM hNew = nullptr;
    for (HTREEITEM h = pTree->GetChildItem(pList->GetNotInUseRoot()); h; h = pTree->GetNextSiblingItem(h))
        if (CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(h)) == nNew)
            hNew = h;
    ASSERT_NE(nullptr, hNew);
    EXPECT_EQ(pPattern->GetName() + u" [1 Beats]", pTree->GetItemText(hNew));

    const int nHistory = GetCommandHistory()->GetPosition();
    pTree->SelectItem(pList->GetInUseRoot());
    EXPECT_EQ(1, pList->OnEditCommand(CProjectPatternsView::kCmdDelete));
    EXPECT_EQ(nHistory, GetCommandHistory()->GetPosition());

    pTree->SelectItem(hNew);
    EXPECT_EQ(1, pList->OnEditCommand(CProjectPatternsView::kCmdDelete));
    CPattern* pGone = nullptr;
    EXPECT_FALSE(SUCCEEDED(pModel->GetPattern(nNew, &pGone)) && pGone);
    ASSERT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(LoadResString(16477), GetCommandHistory()->GetCommandName(nHistory));
    EXPECT_EQ(0u, RowIds(pTree, pList->GetNotInUseRoot()).count(nNew));
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    EXPECT_TRUE(SUCCEEDED(pModel->GetPattern(nNew, &pGone)) && pGone);
}

// The cache purge runs on a tick of a stopped transport once 5001 ms have passed since the last
// one, and not again within 5000 ms.
TEST_F(BrowserTabs, TheCachePurgeRunsAtMostOnceIn5001Ms)
{
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    ASSERT_FALSE(GetTransport()->IsPlaying());
    const DWORD dwOld = ::GetTickCount() - 5001;
    CProjectPatternsView::SetLastPurgeTime(dwOld);
    pList->OnUpdate(nullptr, 0x800, nullptr);
    const DWORD dwPurged = CProjectPatternsView::GetLastPurgeTime();
    EXPECT_NE(dwOld, dwPurged);
    pList->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_EQ(dwPurged, CProjectPatternsView::GetLastPurgeTime()) << "not twice within 5000 ms";
}

// A pattern dragged from "In project" onto a lane becomes a clip of that pattern, in one
// command; a press on a folder row moved the same way drags nothing.
TEST_F(BrowserTabs, APatternDraggedFromInProjectOntoALaneBecomesAClip)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    pTree->Expand(pList->GetInUseRoot(), TVE_EXPAND);
    HeadlessPumpMessages();
    HTREEITEM hRow = pTree->GetChildItem(pList->GetInUseRoot());
    ASSERT_NE(nullptr, hRow);
    const short nPattern = CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(hRow));
    CArrangeViewTracks* pLanes = CMainFrame::GetMainFrame()->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pLanes);
    CMainFrame::GetMainFrame()->GetHScrollMgr().SetZoom(0.1);  // a bar is about a tenth of the lanes
    HeadlessPumpMessages();
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(pModel->GetTrackByIndex(0, &pTrack)) && pTrack);
    auto clips = [pTrack] {
        size_t n = 0;
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
            n += instance.GetStart() >= 0 ? 1 : 0;
        return n;
    };
    const size_t nBefore = clips();
    const int nHistory = GetCommandHistory()->GetPosition();

    for (HTREEITEM hFrom : {pList->GetInUseRoot(), hRow})
    {
        CRect rcLabel;
        ASSERT_TRUE(pTree->GetItemRect(hFrom, &rcLabel, TRUE));
        const POINT from = rcLabel.CenterPoint();
        const POINT to{pLanes->TimeToClientX(8 * pModel->GetTicksPerQuarter() + 50),
                       pLanes->RowsToPixels(0 - pLanes->GetTopLane()) + 18};
        SyntheticInput input;
        input.Mouse(WM_MOUSEMOVE, pTree->m_hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, pTree->m_hWnd, from.x, from.y);
        input.After(20).Mouse(WM_MOUSEMOVE, pTree->m_hWnd, from.x + 8, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, pLanes->m_hWnd, to.x * i / 6, to.y);
        input.After(20).Mouse(WM_LBUTTONUP, pLanes->m_hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }
    ASSERT_EQ(nBefore + 1, clips());
    EXPECT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    bool bFound = false;
    for (const CPatternInstance& instance : *pTrack->GetTimeline())
        bFound = bFound || (instance.GetPatternId() == nPattern && instance.GetStart() == 8 * pModel->GetTicksPerQuarter());
    EXPECT_TRUE(bFound);
}

// "In project"'s header buttons, right-aligned above the tree with their tooltips: the delete
// button removes the caret's pattern, the other every pattern not in use, each in one command
// that undo takes back; with nothing unused the latter records nothing.
TEST_F(BrowserTabs, InProjectButtonsDeleteTheCaretsPatternAndTheUnusedOnes)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CNWBitmapButton* pDelete = pList->GetDeleteButton();
    CNWBitmapButton* pUnused = pList->GetDeleteUnusedButton();
    ASSERT_NE(nullptr, pDelete);
    ASSERT_NE(nullptr, pUnused);
    CRect rcTree;
    pList->GetDecorator()->GetWindowRect(&rcTree);
    pList->ScreenToClient(&rcTree);
    EXPECT_EQ(rcTree.right, pUnused->GetRect().right);
    EXPECT_EQ(rcTree.top - 17, pUnused->GetRect().top);
    EXPECT_EQ(pUnused->GetRect().left - (pUnused->GetRect().Width() + 4), pDelete->GetRect().left);
    EXPECT_EQ(pUnused->GetRect().top, pDelete->GetRect().top);
    CString tip;
    pDelete->GetDisplayText(&tip);
    EXPECT_EQ(CString(u"Delete [Del]"), tip);
    pUnused->GetDisplayText(&tip);
    EXPECT_EQ(CString(u"Delete all patterns that are not in use"), tip);

    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    std::set<short> used, unused;
    ASSERT_TRUE(SUCCEEDED(pModel->CollectUnusedPatterns(&used, &unused)));
    const short nFirst = static_cast<short>(*used.rbegin() + 10);
    for (short nId : {nFirst, static_cast<short>(nFirst + 1)})
    {
        CPattern* pPattern = nullptr;
        ASSERT_TRUE(SUCCEEDED(pModel->CreatePattern(nId, FALSE, nullptr, &pPattern, 0)));
    }
    m_pPanel->GetDocument()->UpdateAllViews(nullptr, 0x1, nullptr);
    const int nPatterns = pModel->GetPatternCount();
    const int nHistory = GetCommandHistory()->GetPosition();
    auto clickOn = [&](CNWControl* pControl) {
        const CPoint at = pControl->GetRect().CenterPoint();
        SyntheticInput input;
        input.After(600).Mouse(WM_MOUSEMOVE, pList->m_hWnd, at.x, at.y);
        input.After(10).Click(pList->m_hWnd, at.x, at.y);
        input.Run();
        HeadlessPumpMessages();
    };

    // The caret on the first new pattern: the delete button removes it alone.
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    for (HTREEITEM h = pTree->GetChildItem(pList->GetNotInUseRoot()); h; h = pTree->GetNextSiblingItem(h))
        if (CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(h)) == nFirst)
            pTree->SelectItem(h);
    clickOn(pDelete);
    EXPECT_EQ(nPatterns - 1, pModel->GetPatternCount());
    EXPECT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(0u, RowIds(pTree, pList->GetNotInUseRoot()).count(nFirst));

    clickOn(pUnused);
    std::set<short> usedAfter, unusedAfter;
    ASSERT_TRUE(SUCCEEDED(pModel->CollectUnusedPatterns(&usedAfter, &unusedAfter)));
    EXPECT_TRUE(unusedAfter.empty());
    EXPECT_EQ(used, usedAfter);
    EXPECT_TRUE(RowIds(pTree, pList->GetNotInUseRoot()).empty());
    ASSERT_EQ(nHistory + 2, GetCommandHistory()->GetPosition());
    EXPECT_FALSE(pUnused->GetCheck()) << "no button stays pressed";

    clickOn(pUnused);
    EXPECT_EQ(nHistory + 2, GetCommandHistory()->GetPosition()) << "nothing unused: nothing recorded";

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    CPattern* pBack = nullptr;
    EXPECT_TRUE(SUCCEEDED(pModel->GetPattern(static_cast<short>(nFirst + 1), &pBack)) && pBack);
    for (short nId : unused)
        EXPECT_TRUE(SUCCEEDED(pModel->GetPattern(nId, &pBack)) && pBack) << nId;
}

// A full build lists each folder's rows in the order of their texts, as a sorted insertion of
// each row would, and a refresh keeps that order.
TEST_F(BrowserTabs, InProjectRowsAreInTheOrderOfTheirTexts)
{
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    std::set<short> used, unused;
    ASSERT_TRUE(SUCCEEDED(pModel->CollectUnusedPatterns(&used, &unused)));
    short nId = static_cast<short>(*used.rbegin() + 10);
    for (LPCWSTR pszName : {u"Zeta", u"Alpha", u"Mid", u"Alpha"})
    {
        CPattern* pPattern = nullptr;
        ASSERT_TRUE(SUCCEEDED(pModel->CreatePattern(nId++, FALSE, nullptr, &pPattern, 0)));
        pPattern->SetName(pszName);
    }
    pList->BuildTree();
    pList->RefreshTree();
    CPatternBinTreeCtrl* pTree = pList->GetTree();
    std::vector<std::u16string> texts;
    std::vector<short> ids;
    for (HTREEITEM h = pTree->GetChildItem(pList->GetNotInUseRoot()); h; h = pTree->GetNextSiblingItem(h))
    {
        texts.emplace_back(pTree->GetItemText(h).GetString());
        ids.push_back(CPatternBinTreeCtrl::PatternIdOf(pTree->GetItemData(h)));
    }
    ASSERT_GE(texts.size(), 4u);
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    for (size_t i = 1; i < texts.size(); ++i)
        if (texts[i] == texts[i - 1])
            EXPECT_LT(ids[i - 1], ids[i]) << "equal texts in the order of their ids";
}

// "In project"'s tree grown until it needs a vertical bar: the bar shows, and the tree narrows
// by its thickness, at the program's next idle time, not before.
TEST_F(BrowserTabs, InProjectsScrollBarFollowsTheTreeAtIdleTime)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CTreeCtrlBorderDecorator* pDecorator = pList->GetDecorator();
    ASSERT_NE(nullptr, pDecorator);
    m_pApp->OnIdle(0);
    ASSERT_FALSE(pDecorator->GetVertBar()->IsWindowVisible()) << "a few patterns fit";
    CRect rcBefore;
    pDecorator->GetTree()->GetWindowRect(&rcBefore);

    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    for (int i = 0; i < 80; ++i)
    {
        CPattern* pPattern = nullptr;
        ASSERT_TRUE(SUCCEEDED(pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, 0)));
    }
    m_pPanel->GetDocument()->UpdateAllViews(nullptr, 0x1, nullptr);
    pList->GetTree()->Expand(pList->GetNotInUseRoot(), TVE_EXPAND);
    HeadlessPumpMessages();
    ASSERT_TRUE(pDecorator->GetTree()->GetStyle() & WS_VSCROLL) << "the tree wants its bar";
    EXPECT_FALSE(pDecorator->GetVertBar()->IsWindowVisible());

    m_pApp->OnIdle(0);
    HeadlessPumpMessages();
    EXPECT_TRUE(pDecorator->GetVertBar()->IsWindowVisible());
    CRect rcAfter;
    pDecorator->GetTree()->GetWindowRect(&rcAfter);
    CRect rcBar;
    pDecorator->GetVertBar()->GetWindowRect(&rcBar);
    EXPECT_EQ(rcBefore.Width() - rcBar.Width(), rcAfter.Width());
}

// "In project" shown by its tab button, as a user opens it: the tree's area shows the tree (its
// background below the rows, its folder rows' text), the page's header band above it; and after
// the page's own repaint (its buttons' hover repaints only the page) the tree is still there.
TEST_F(BrowserTabs, InProjectShowsItsTreeWhenItsTabIsClickedAndAfterThePageRepaints)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    m_pApp->OnIdle(0);
    HeadlessPumpMessages();
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    CHiddenScrollBarTreeCtrl* pTree = pList->GetDecorator()->GetTree();
    ASSERT_TRUE(pTree->IsWindowVisible());
    CRect rcTree;
    pTree->GetClientRect(&rcTree);
    ASSERT_GT(rcTree.Width(), 40);
    ASSERT_GT(rcTree.Height(), 40);
    CRect rcRoot;
    ASSERT_TRUE(pList->GetTree()->GetItemRect(pList->GetInUseRoot(), &rcRoot, TRUE));
    const COLORREF crBack = GetSkinColor(168);
    auto treeShown = [&](const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        // Below the rows: the tree's background, in the middle and near its corners.
        for (const CPoint pt : {CPoint(rcTree.Width() / 2, rcTree.bottom - 4), CPoint(4, rcTree.bottom - 4),
                                CPoint(rcTree.right - 4, rcTree.bottom - 4)})
            EXPECT_EQ(crBack, HeadlessGetPixel(pTree->m_hWnd, pt.x, pt.y)) << pt.x << "," << pt.y;
        // The root row's label holds text pixels.
        int nText = 0;
        for (int x = rcRoot.left; x < rcRoot.right; ++x)
            for (int y = rcRoot.top; y < rcRoot.bottom; ++y)
                nText += HeadlessGetPixel(pTree->m_hWnd, x, y) != crBack ? 1 : 0;
        EXPECT_GT(nText, 10);
    };
    treeShown("the tab clicked");
    pList->Invalidate(FALSE);
    pList->UpdateWindow();
    treeShown("the page repainted alone");
}

// Every button's caption shows: inside its frame, the checked tab on its lit face and the other
// buttons on the panel, the text's pixels stand out dark from what is around them.
TEST_F(BrowserTabs, EveryButtonsCaptionShowsOnItsFace)
{
    m_pPanel->Invalidate(FALSE);
    m_pPanel->UpdateWindow();
    std::vector<std::pair<const char*, CNWLabelButton*>> buttons = {
        {"Browse (checked)", m_pPanel->GetTabButton(0)},
        {"Explore", m_pPanel->GetTabButton(1)},
        {"In project", m_pPanel->GetTabButton(2)},
        {"Create shortcut...", m_pPanel->GetCreateShortcutButton()},
        {"Stop preview", m_pPanel->GetStopPreviewButton()},
    };
    ASSERT_NE(FALSE, m_pPanel->GetTabButton(0)->GetCheck());
    for (const auto& [pszName, pButton] : buttons)
    {
        SCOPED_TRACE(pszName);
        ASSERT_NE(nullptr, pButton);
        CRect rc = pButton->GetRect();
        ASSERT_GT(rc.Width(), 20);
        rc.DeflateRect(3, 3);  // inside the frame, which has the caption's colour
        int nText = 0, nLight = 0;
        for (int x = rc.left; x < rc.right; ++x)
            for (int y = rc.top; y < rc.bottom; ++y)
            {
                const COLORREF cr = HeadlessGetPixel(m_pPanel->m_hWnd, x, y);
                const int nSum = GetRValue(cr) + GetGValue(cr) + GetBValue(cr);
                nText += nSum < 300 ? 1 : 0;
                nLight += nSum >= 400 ? 1 : 0;
            }
        EXPECT_GT(nText, 15) << "dark text pixels";
        EXPECT_GT(nLight, rc.Width() * rc.Height() / 3) << "a light face around them";
    }
}

// Help asked of a window (the framework's WM_COMMANDHELP) goes to its frame with the window's
// help context: the pattern editor's note grid 0x20087, the browser panel 0x20081; the category
// browser answers 0 and sends none.
TEST_F(BrowserTabs, HelpGoesToTheFrameWithEachWindowsHelpContext)
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    CPatternEditorView* pGrid = pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pGrid);
    struct Case
    {
        const char* pszWhat;
        CWnd* pWnd;
        LRESULT lAnswer;
        LPARAM lContext;  // 0: no help message posted
    };
    const Case cases[] = {{"note grid", pGrid, 1, 0x20087},
                          {"browser panel", m_pPanel, 1, 0x20081},
                          {"category browser", m_pPanel->GetBrowseView(), 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        CFrameWnd* pParentFrame = c.pWnd->GetParentFrame();
        ASSERT_NE(nullptr, pParentFrame);
        HeadlessPumpMessages();
        EXPECT_EQ(c.lAnswer, c.pWnd->SendMessage(WM_COMMANDHELP, 0, 0));
        MSG msg{};
        const BOOL bPosted = ::PeekMessage(&msg, pParentFrame->m_hWnd, WM_COMMANDHELP, WM_COMMANDHELP, PM_REMOVE);
        EXPECT_EQ(c.lContext != 0, bPosted != FALSE);
        if (bPosted)
        {
            EXPECT_EQ(c.lContext, msg.lParam);
            EXPECT_EQ(0u, msg.wParam);
        }
    }
}

// "In project": over the band between its header and the tree, left of the buttons, the pointer
// shows the vertical-size arrow; over the header it does not.
TEST_F(BrowserTabs, InProjectsBandAboveTheTreeShowsTheVerticalSizeArrow)
{
    Click(m_pPanel->GetTabButton(CPatternBrowserTabView::kProjectTab));
    auto* pList = dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab));
    ASSERT_NE(nullptr, pList);
    const HCURSOR hSize = ::LoadCursor(nullptr, IDC_SIZENS);
    const HCURSOR hArrow = ::LoadCursor(nullptr, IDC_ARROW);
    struct Case
    {
        int y;
        bool bSize;
    };
    for (const Case& c : {Case{19, true}, Case{8, false}, Case{17, true}})
    {
        ::SetCursor(hArrow);
        pList->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, c.y));
        EXPECT_EQ(c.bSize, ::GetCursor() == hSize) << "y " << c.y;
    }
}
