// The tabbed inspector at the bottom of the main window: its tab strip over the two pages, the
// strip's buttons and dragging driven by mouse input, the View commands, and the selected tab
// and the old bars in the project file.

#include "CInspectorSplitterWnd.h"
#include "CInspectorTabView.h"
#include "CMainFrame.h"
#include "CMorvaDoc.h"
#include "CMorvaRegKey.h"
#include "CNWMultiBtn.h"
#include "COurToolTipCtrl.h"
#include "CPatternBrowserTabView.h"
#include "CPatternEditorView.h"
#include "CTabInspectorBar.h"
#include "CMidiDoc.h"
#include "CSynthWrap.h"
#include "CTabCtrlFrame.h"
#include "CTrack.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SkinColors.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "TextContrast.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
    class ShellTabInspector : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            m_pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, m_pFrame);
            m_pBar = m_pFrame->GetTabInspectorBar();
            ASSERT_NE(nullptr, m_pBar);
            m_pHost = m_pBar->GetTabHost();
            m_pStrip = m_pBar->GetTabStrip();
            ASSERT_NE(nullptr, m_pHost);
            ASSERT_NE(nullptr, m_pStrip);
            m_pFrame->RecalcLayout();
        }

        // The page showing, judged by the rows the splitter has and the windows one sees.
        int ShownPage()
        {
            const int nEditor = m_pHost->GetRowIndex(CInspectorSplitterWnd::kEditorRow);
            const int nBrowser = m_pHost->GetRowIndex(CInspectorSplitterWnd::kBrowserRow);
            CWnd* pBrowser = m_pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0);
            const BOOL bBrowserVisible = pBrowser != nullptr && pBrowser->IsWindowVisible();
            if (nEditor == 0 && nBrowser < 0 && !bBrowserVisible)
                return 0;
            if (nBrowser == 0 && nEditor < 0 && bBrowserVisible)
                return 1;
            return -1;
        }

        // Tab i alone is lit.
        bool OnlyTabLit(int nTab)
        {
            for (int i = 0; i < CInspectorTabView::kTabCount; ++i)
                if ((m_pStrip->GetTabButton(i)->GetCheck() != FALSE) != (i == nTab))
                    return false;
            return m_pStrip->GetSelectedTab() == nTab;
        }

        // A click in the middle of a control of the strip, given as a person's input.
        void ClickControl(CNWControl* pControl)
        {
            const CRect rc = pControl->GetRect();
            SyntheticInput input;
            input.Click(m_pStrip->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
            input.Run();
        }

        // The saved project file's bytes.
        std::vector<char> SaveProject(const std::string& hostPath)
        {
            CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
            EXPECT_NE(nullptr, pDoc);
            if (pDoc == nullptr)
                return {};
            EXPECT_TRUE(pDoc->OnSaveDocument(CString(WindowsPathFromHost(hostPath.c_str()).c_str())));
            std::ifstream in(hostPath, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        CMainFrame* m_pFrame = nullptr;
        CTabInspectorBar* m_pBar = nullptr;
        CInspectorSplitterWnd* m_pHost = nullptr;
        CInspectorTabView* m_pStrip = nullptr;
    };

    std::vector<char> Tag(WORD wClass, WORD wVersion)
    {
        const DWORD dwTag = (static_cast<DWORD>(wClass) << 16) | wVersion;
        std::vector<char> b(4);
        std::memcpy(b.data(), &dwTag, 4);
        return b;
    }

    // The position of a chunk header's tag at or after `from` (end when none).
    std::vector<char>::iterator FindTag(std::vector<char>& bytes, std::vector<char>::iterator from, WORD wClass, WORD wVersion)
    {
        const std::vector<char> tag = Tag(wClass, wVersion);
        return std::search(from, bytes.end(), tag.begin(), tag.end());
    }

    template <typename T>
    T Read(std::vector<char>::const_iterator at)
    {
        T value{};
        std::memcpy(&value, &*at, sizeof(T));
        return value;
    }
}

TEST_F(ShellTabInspector, TheTabStripSitsOverTheEditorPageAndTabsAndViewCommandsSwitchPages)
{
    // Docked at the bottom, the bar reaches the window's right edge.
    CRect bar, frame;
    m_pBar->GetWindowRect(&bar);
    m_pFrame->ScreenToClient(&bar);
    m_pFrame->GetClientRect(&frame);
    EXPECT_EQ(frame.right, bar.right);
    EXPECT_EQ(frame.bottom, bar.bottom);

    CRect strip, host;
    m_pStrip->GetWindowRect(&strip);
    m_pHost->GetWindowRect(&host);
    EXPECT_EQ(CTabCtrlFrame::kTabStripHeight, strip.Height());
    EXPECT_EQ(strip.bottom, host.top);
    EXPECT_EQ(strip.left, host.left);
    EXPECT_EQ(strip.right, host.right);
    EXPECT_TRUE(m_pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0)->IsKindOf(
        RUNTIME_CLASS(CPatternBrowserTabView)));
    EXPECT_EQ(0, ShownPage());
    EXPECT_TRUE(OnlyTabLit(0));

    // A click on the second tab shows the browser, then the View commands switch back and forth.
    ClickControl(m_pStrip->GetTabButton(1));
    EXPECT_EQ(1, ShownPage());
    EXPECT_TRUE(OnlyTabLit(1));
    struct
    {
        UINT nCommand;
        int nPage;
    } commands[] = {{32800, 0}, {32800, 0}, {32850, 1}, {32850, 1}, {32800, 0}};
    for (const auto& c : commands)
    {
        m_pFrame->SendMessage(WM_COMMAND, c.nCommand, 0);
        EXPECT_EQ(c.nPage, ShownPage()) << c.nCommand;
        EXPECT_TRUE(OnlyTabLit(c.nPage)) << c.nCommand;
    }
    ClickControl(m_pStrip->GetTabButton(0));
    EXPECT_EQ(0, ShownPage());

    // Only the two pages exist.
    EXPECT_EQ(E_INVALIDARG, m_pHost->ShowPage(2));
    m_pBar->GetTabFrame()->OnTabSelected(-1);
    EXPECT_EQ(0, ShownPage());
    m_pStrip->SelectTab(2);
    EXPECT_TRUE(OnlyTabLit(0));
}

// The captions of the lit, the unlit and the hot tab, and of the dock button, read on their faces.
TEST_F(ShellTabInspector, TheTabCaptionsReadLitUnlitAndHot)
{
    auto name = [](CNWControl* pButton) {
        const CString text = pButton->GetName();
        return std::string(text.GetString(), text.GetString() + text.GetLength());
    };
    for (int nSelected : {0, 1})
    {
        m_pStrip->SelectTab(nSelected);
        m_pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pStrip->m_hWnd, PicturePath("inspector-tabs-" + std::to_string(nSelected)).c_str()));
        std::vector<CNWControl*> captions{m_pStrip->GetTabButton(0), m_pStrip->GetTabButton(1)};
        if (m_pStrip->GetDockButton() != nullptr && m_pStrip->GetDockButton()->IsVisible())
            captions.push_back(m_pStrip->GetDockButton());
        for (CNWControl* pButton : captions)
        {
            CRect face = pButton->GetRect();
            face.DeflateRect(3, 3);  // inside the frame
            const TextContrast caption = MeasureTextContrast(m_pStrip->m_hWnd, face);
            EXPECT_GE(caption.dRatio, 4.5) << "selected tab " << nSelected << ", " << name(pButton);
            EXPECT_GT(caption.nTextPixels, 15) << name(pButton);
        }
    }
    // Hot: under the pointer the unlit tab and the dock button show their hot face, the caption
    // in the lit tab's colour (172).
    m_pStrip->SelectTab(0);
    std::vector<CNWControl*> hot{m_pStrip->GetTabButton(1)};
    if (m_pStrip->GetDockButton() != nullptr && m_pStrip->GetDockButton()->IsVisible())
        hot.push_back(m_pStrip->GetDockButton());
    for (size_t i = 0; i < hot.size(); ++i)
    {
        CNWControl* pButton = hot[i];
        const CPoint at = pButton->GetRect().CenterPoint();
        ASSERT_TRUE(HeadlessMouseInputAt(m_pStrip->m_hWnd, WM_MOUSEMOVE, at.x, at.y, 0));
        HeadlessPumpMessages();
        ASSERT_NE(0, pButton->GetStateField(NWST_HOVER)) << name(pButton);
        m_pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pStrip->m_hWnd, PicturePath(i == 0 ? "inspector-tabs-hot-tab" : "inspector-tabs-hot-dock").c_str()));
        CRect face = pButton->GetRect();
        face.DeflateRect(3, 3);
        const TextContrast caption = MeasureTextContrast(m_pStrip->m_hWnd, face);
        EXPECT_GE(caption.dRatio, 4.5) << "hot " << name(pButton);
        EXPECT_GT(caption.nTextPixels, 15) << name(pButton);
        EXPECT_LE(ContrastRatio(caption.crText, GetSkinColor(172)), 1.2) << name(pButton);
    }
}

TEST_F(ShellTabInspector, TheDockButtonFloatsTheBarAndTurnsToDockAndTheSizeButtonShowsOnlyDocked)
{
    ASSERT_TRUE(m_pBar->IsDocked());
    EXPECT_EQ(CString(u"Float"), m_pStrip->GetDockButton()->GetName());
    EXPECT_TRUE(m_pStrip->GetSizeButton()->IsVisible());

    ClickControl(m_pStrip->GetDockButton());
    EXPECT_TRUE(m_pBar->IsFloating());
    EXPECT_FALSE(m_pBar->IsDocked());
    EXPECT_EQ(CString(u"Dock"), m_pStrip->GetDockButton()->GetName());
    EXPECT_FALSE(m_pStrip->GetSizeButton()->IsVisible());
    // The size toggle does nothing while the bar floats.
    const int nHeight = m_pBar->GetDockedHeight();
    m_pBar->ToggleSize();
    EXPECT_EQ(nHeight, m_pBar->GetDockedHeight());

    // Floating, a double click on the strip's empty part docks it again at the bottom.
    CRect client;
    m_pStrip->GetClientRect(&client);
    const int nTabsRight = m_pStrip->GetTabButton(1)->GetRect().right;
    const int nFreeRight =
        m_pStrip->GetDockButton()->IsVisible() ? m_pStrip->GetDockButton()->GetRect().left : client.right;
    ASSERT_GT(nFreeRight - nTabsRight, 2);
    SyntheticInput input;
    const int x = (nTabsRight + nFreeRight) / 2;
    input.Click(m_pStrip->m_hWnd, x, 10).Click(m_pStrip->m_hWnd, x, 10);
    input.Run();
    EXPECT_TRUE(m_pBar->IsDocked());
    EXPECT_EQ(AFX_IDW_DOCKBAR_BOTTOM, static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID()));
    EXPECT_EQ(CString(u"Float"), m_pStrip->GetDockButton()->GetName());
    EXPECT_TRUE(m_pStrip->GetSizeButton()->IsVisible());
}

TEST_F(ShellTabInspector, TheSizeButtonCollapsesTheBarAndATabClickExpandsItAgain)
{
    m_pBar->SetDockedHeight(240);
    m_pFrame->RecalcLayout();
    ClickControl(m_pStrip->GetSizeButton());
    EXPECT_EQ(CTabInspectorBar::kMinHeight, m_pBar->GetDockedHeight());
    EXPECT_TRUE(m_pBar->IsSizeToggled());
    EXPECT_TRUE(m_pStrip->GetSizeButton()->GetCheck());
    m_pFrame->RecalcLayout();

    // A tab chosen while collapsed shows its page and expands the bar to where it was.
    ClickControl(m_pStrip->GetTabButton(1));
    EXPECT_EQ(1, ShownPage());
    EXPECT_EQ(240, m_pBar->GetDockedHeight());
    EXPECT_FALSE(m_pStrip->GetSizeButton()->GetCheck());

    // Docked, a double click on the empty part toggles the size.
    const int x = (m_pStrip->GetTabButton(1)->GetRect().right + m_pStrip->GetSizeButton()->GetRect().left) / 2;
    SyntheticInput input;
    input.Click(m_pStrip->m_hWnd, x, 10).Click(m_pStrip->m_hWnd, x, 10);
    input.Run();
    EXPECT_EQ(CTabInspectorBar::kMinHeight, m_pBar->GetDockedHeight());
}

TEST_F(ShellTabInspector, DraggingTheStripsEmptyPartSetsTheDockedHeightUpToTheRoomThereIs)
{
    m_pBar->SetDockedHeight(200);
    m_pFrame->RecalcLayout();
    const int x = (m_pStrip->GetTabButton(1)->GetRect().right + m_pStrip->GetSizeButton()->GetRect().left) / 2;
    const HWND hStrip = m_pStrip->m_hWnd;
    // The room above the arrangement's 7 line heights, as the window is when the drag ends.
    auto room = [&] {
        CRect client, transport;
        m_pFrame->GetClientRect(&client);
        m_pFrame->GetMainCtrlBar().GetWindowRect(&transport);
        return client.Height() - transport.Height() - 7 * g_nLineHeight;
    };
    int nRoom = 0;
    // One script: pressed on a tab, a drag moves nothing; from the empty part, up by 40 pixels,
    // then far beyond the window's top (clamped to the room there is above the arrangement's
    // smallest height); moves after the release change nothing.
    const CPoint tab = m_pStrip->GetTabButton(0)->GetRect().CenterPoint();
    int nAfterTabDrag = 0, nAfterFirstMove = 0, nAfterRelease = 0;
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, hStrip, tab.x, tab.y).After(20).Mouse(WM_MOUSEMOVE, hStrip, tab.x, tab.y - 50);
    input.After(20).Mouse(WM_LBUTTONUP, hStrip, tab.x, tab.y - 50);
    input.After(5).Do([&] { nAfterTabDrag = m_pBar->GetDockedHeight(); });
    input.After(20).Mouse(WM_LBUTTONDOWN, hStrip, x, 10).After(20).Mouse(WM_MOUSEMOVE, hStrip, x, -30);
    input.After(5).Do([&] { nAfterFirstMove = m_pBar->GetDockedHeight(); });
    input.After(20).Mouse(WM_MOUSEMOVE, hStrip, x, -5000).After(20).Mouse(WM_LBUTTONUP, hStrip, x, -5000);
    input.After(5).Do([&] { nRoom = room(); });
    input.After(20).Mouse(WM_MOUSEMOVE, hStrip, x, 5);
    input.After(5).Do([&] { nAfterRelease = m_pBar->GetDockedHeight(); });
    input.Run();
    EXPECT_EQ(200, nAfterTabDrag);
    EXPECT_EQ(240, nAfterFirstMove);
    EXPECT_EQ(nRoom, nAfterRelease);
    m_pFrame->RecalcLayout();
    CWnd* pArrangement = m_pFrame->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(nullptr, pArrangement);
    CRect arrangement;
    pArrangement->GetClientRect(&arrangement);
    EXPECT_GE(arrangement.Height(), 7 * g_nLineHeight);
}

// A first start opens the editor with two octaves of note rows (at least one on a low screen),
// not one key; the band above the bar's pane, between the arrangement and the tab strip, is the
// edge that sizes it from any of its rows, and a press in the pane does not.
TEST_F(ShellTabInspector, TheEditorOpensWithOctavesOfRowsAndTheWholeSeamAboveItSizesIt)
{
    CPatternEditorView* pEditor = m_pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pEditor);
    HeadlessPumpMessages();
    CRect grid;
    pEditor->GetClientRect(&grid);
    const int nRow = pEditor->RowsToPixels(1);
    EXPECT_GE(grid.Height(), 24 * nRow) << "the note grid shows two octaves";
    EXPECT_LE(m_pBar->GetDockedHeight(), ::GetSystemMetrics(SM_CYSCREEN) * 3 / 8);
    EXPECT_EQ(m_pBar->GetDockedHeight(), m_pBar->GetLastExpandedHeight());

    // Each row of the band above the pane, and the pane's first row: pressed and dragged 10
    // pixels up, the bar grows by 10 from the band alone.
    CRect window, client;
    m_pBar->GetWindowRect(&window);
    m_pBar->GetClientRect(&client);
    m_pBar->ClientToScreen(&client);
    const int nBand = client.top - window.top;
    ASSERT_GT(nBand, 0);
    const int nOpen = m_pBar->GetDockedHeight();
    std::vector<int> heights;
    // One script: the presses a second apart, so that none makes a double click with the last.
    SyntheticInput input;
    for (int nOffset = 0; nOffset <= nBand; ++nOffset)
    {
        const CPoint at(window.CenterPoint().x, window.top + nOffset);
        input.After(1000).MouseAtScreen(WM_MOUSEMOVE, at);
        input.After(10).MouseAtScreen(WM_LBUTTONDOWN, at);
        input.After(20).MouseAtScreen(WM_MOUSEMOVE, at - CSize(0, 5));
        input.After(20).MouseAtScreen(WM_MOUSEMOVE, at - CSize(0, 10));
        input.After(20).MouseAtScreen(WM_LBUTTONUP, at - CSize(0, 10));
        input.After(10).Do([&] {
            heights.push_back(m_pBar->GetDockedHeight());
            m_pBar->SetDockedHeight(nOpen);
            m_pFrame->RecalcLayout();
        });
    }
    input.Run();
    std::vector<int> expected(static_cast<size_t>(nBand), nOpen + 10);
    expected.push_back(nOpen);
    EXPECT_EQ(expected, heights);
}

TEST_F(ShellTabInspector, TheSelectedTabIsSavedWithTheProjectAndAStoredTwoLeavesTheTabAlone)
{
    m_pFrame->SendMessage(WM_COMMAND, 32850, 0);
    const std::string hostPath = m_hostFolder + "/Tabs.mvp";
    std::vector<char> bytes = SaveProject(hostPath);
    ASSERT_FALSE(bytes.empty());

    // The tab strip's chunk (read in stream order: one header, then one word) holds tab 1.
    auto outer = FindTag(bytes, bytes.begin(), 0x6024, 0);
    ASSERT_NE(bytes.end(), outer);
    ASSERT_EQ(16u, Read<uint64_t>(outer - 8));
    EXPECT_EQ(1u, Read<uint32_t>(outer + 4));

    // The same file storing 2.
    std::vector<char> two(bytes);
    const auto offset = (outer + 4) - bytes.begin();
    two[static_cast<size_t>(offset)] = 2;
    const std::string hostTwo = m_hostFolder + "/TabTwo.mvp";
    std::ofstream(hostTwo, std::ios::binary).write(two.data(), static_cast<std::streamsize>(two.size()));

    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    struct
    {
        const char* name;
        std::string hostPath;
        int nTabBefore;
        int nTabAfter;
    } cases[] = {{"tab 1", hostPath, 0, 1}, {"tab 2 stored", hostTwo, 0, 0}, {"tab 2, browser before", hostTwo, 1, 1}};
    for (const auto& c : cases)
    {
        m_pBar->GetTabFrame()->OnTabSelected(c.nTabBefore);
        m_pStrip->SelectTab(c.nTabBefore);
        ASSERT_TRUE(pDoc->OnOpenDocument(CString(WindowsPathFromHost(c.hostPath.c_str()).c_str()))) << c.name;
        EXPECT_TRUE(OnlyTabLit(c.nTabAfter)) << c.name;
        EXPECT_EQ(c.nTabAfter, ShownPage()) << c.name;
    }
}

// Sizes read from a project are kept within the virtual screen as written ones are, and the
// height an expand returns to stays above the collapsed one: a damaged project gives no
// negative bar and none beyond the screens.
TEST_F(ShellTabInspector, OutOfRangeSizesInTheBarsChunkLoadClamped)
{
    std::vector<char> bytes = SaveProject(m_hostFolder + "/Sizes.mvp");
    ASSERT_FALSE(bytes.empty());
    // The data of each version of the bar's chunk (after its tag), inside the chunk's header
    // (which carries the current version, 2).
    auto outer = FindTag(bytes, bytes.begin(), 0x6020, 2);
    ASSERT_NE(bytes.end(), outer);
    auto v0 = FindTag(bytes, outer + 4, 0x6020, 0);
    auto v1 = FindTag(bytes, v0, 0x6020, 1);
    auto v2 = FindTag(bytes, v1, 0x6020, 2);
    ASSERT_NE(bytes.end(), v0);
    ASSERT_NE(bytes.end(), v1);
    ASSERT_NE(bytes.end(), v2);
    const size_t at0 = static_cast<size_t>(v0 - bytes.begin()) + 4;
    const size_t at1 = static_cast<size_t>(v1 - bytes.begin()) + 4;
    const size_t at2 = static_cast<size_t>(v2 - bytes.begin()) + 4;
    const int32_t cx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int32_t cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    ASSERT_GT(cy, CTabInspectorBar::kMinHeight);
    struct
    {
        const char* name;
        int32_t stored[7];  // vertical w, h, horizontal w, h, floating w, h, last expanded height
        int32_t loaded[7];
    } cases[] = {
        {"negative", {-5, -1, -300, -2, -7, INT32_MIN, -3}, {0, 0, 0, 0, 0, 0, CTabInspectorBar::kMinHeight}},
        {"beyond the screens", {cx + 1, 100000, INT32_MAX, cy + 40, cx * 2, cy + 1, 100000}, {cx, cy, cx, cy, cx, cy, cy}},
        {"collapsed, expanding below that", {10, 20, 30, 32, 50, 60, 31}, {10, 20, 30, 32, 50, 60, CTabInspectorBar::kMinHeight}},
    };
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    for (const auto& c : cases)
    {
        std::vector<char> damaged(bytes);
        const size_t where[7] = {at0, at0 + 4, at0 + 8, at0 + 12, at1, at1 + 4, at2};
        for (int i = 0; i < 7; ++i)
            std::memcpy(&damaged[where[i]], &c.stored[i], 4);
        const std::string hostPath = m_hostFolder + "/Damaged.mvp";
        std::ofstream(hostPath, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        ASSERT_TRUE(pDoc->OnOpenDocument(CString(WindowsPathFromHost(hostPath.c_str()).c_str()))) << c.name;
        const CSize vert = m_pBar->GetDockedVertSize();
        const CSize horz = m_pBar->GetDockedHorzSize();
        const CSize floating = m_pBar->GetFloatingSize();
        const int32_t loaded[7] = {vert.cx, vert.cy, horz.cx, horz.cy, floating.cx, floating.cy, m_pBar->GetLastExpandedHeight()};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(c.loaded[i], loaded[i]) << c.name << ", value " << i;
    }
}

TEST_F(ShellTabInspector, TheLayoutsFirstVersionCarriesTheOldBarsAfterTheDockState)
{
    std::vector<char> bytes = SaveProject(m_hostFolder + "/OldBars.mvp");
    ASSERT_FALSE(bytes.empty());
    // The layout chunk's header (current version 8), then its version 0: the dock state's
    // length and bytes, then the old pattern editor bar's chunk, then the old track inspector's.
    auto outer = FindTag(bytes, bytes.begin(), 0x6014, 8);
    ASSERT_NE(bytes.end(), outer);
    auto v0 = outer + 4 + 8;
    ASSERT_EQ(Tag(0x6014, 0), std::vector<char>(v0, v0 + 4));
    const uint64_t cbVersion0 = Read<uint64_t>(v0 - 8);
    const uint32_t cbDock = Read<uint32_t>(v0 + 4);
    EXPECT_GT(cbDock, 0u);
    auto editor = v0 + 4 + 4 + cbDock;
    ASSERT_EQ(Tag(0x6016, 2), std::vector<char>(editor + 8, editor + 12));
    const uint64_t cbEditor = Read<uint64_t>(editor);
    auto inspector = editor + static_cast<std::ptrdiff_t>(cbEditor);
    ASSERT_EQ(Tag(0x6015, 2), std::vector<char>(inspector + 8, inspector + 12));
    const uint64_t cbInspector = Read<uint64_t>(inspector);
    // Version 0 ends with the old track inspector; version 1 follows.
    EXPECT_EQ(cbVersion0, 12 + 4 + cbDock + cbEditor + cbInspector);
    auto v1 = inspector + static_cast<std::ptrdiff_t>(cbInspector);
    EXPECT_EQ(Tag(0x6014, 1), std::vector<char>(v1 + 8, v1 + 12));

    // The project opens again whole.
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    EXPECT_TRUE(pDoc->OnOpenDocument(CString(WindowsPathFromHost((m_hostFolder + "/OldBars.mvp").c_str()).c_str())));
}

namespace
{
    // The strip with the computer keyboard on (V2EE) and a track of a test synth as the active
    // track: what the synth receives is what the keys played.
    class ShellComputerKeyboard : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            Setting(u"V2EE", u"1");
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            CMainFrame* pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, pFrame);
            m_pStrip = pFrame->GetTabInspectorBar()->GetTabStrip();
            ASSERT_NE(nullptr, m_pStrip);
            ASSERT_NE(nullptr, m_pStrip->GetKeyboardButton());
            CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
            ASSERT_NE(nullptr, pModel);
            ASSERT_TRUE(SUCCEEDED(
                CTrack::CreateWithInstrument(pModel, pModel->NextTrackId(), &CLSID_TestSynth1, u"Keys", &m_pTrack)));
            ASSERT_EQ(S_OK, pModel->AddTrack(m_pTrack, nullptr));
            ASSERT_TRUE(SUCCEEDED(pModel->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr)));
            // The track's own input would take nothing from port 0 and would transpose again.
            ASSERT_EQ(S_OK, m_pTrack->SetMidiInputPort(1));
            ASSERT_TRUE(SUCCEEDED(m_pTrack->SetMidiChannel(3)));
            ASSERT_TRUE(SUCCEEDED(m_pTrack->SetInputTranspose(2)));
            m_pStrip->GetKeyboardButton()->SetCheck(TRUE, FALSE);
        }

        void TearDown() override
        {
            ShellStartup::TearDown();
            testplugins::RevokeTestPlugIns();
        }

        // A key message as the keyboard gives it: the scan code in bits 16-23, bit 30 for a
        // key already down. TRUE when the strip took it.
        BOOL Key(UINT message, UINT vk, UINT nScan, BOOL bRepeat = FALSE)
        {
            MSG msg{};
            msg.hwnd = m_pStrip->m_hWnd;
            msg.message = message;
            msg.wParam = vk;
            msg.lParam = 1 | (static_cast<LPARAM>(nScan) << 16) | (bRepeat ? (1 << 30) : 0);
            return m_pStrip->PreTranslateMessage(&msg);
        }

        // What the synth received since the last call.
        std::vector<DWORD> Played() { return PlayedOn(m_pTrack, &m_lSeen); }

        // What a track's synth received since the last call (*plSeen counts what was seen).
        static std::vector<DWORD> PlayedOn(CTrack* pTrack, LONG* plSeen)
        {
            EXPECT_TRUE(SUCCEEDED(pTrack->ProcessLiveInput()));
            std::vector<DWORD> out;
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (pTest == nullptr)
                return out;
            const LONG lCount = pTest->Query(testplugins::kLiveMessages, 0);
            for (; *plSeen < lCount; ++*plSeen)
                out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, *plSeen)));
            pTest->Release();
            return out;
        }

        // A note on the track's channel 3.
        static DWORD Note(int nNote, int nVelocity)
        {
            return 0x93 | (static_cast<DWORD>(nNote) << 8) | (static_cast<DWORD>(nVelocity) << 16);
        }

        CInspectorTabView* m_pStrip = nullptr;
        CTrack* m_pTrack = nullptr;
        LONG m_lSeen = 0;
    };
}

TEST_F(ShellComputerKeyboard, KeysPlayTheActiveTrackOnceTransposedOnItsChannel)
{
    struct
    {
        const char* key;
        UINT vk, nScan;
        int nNote;  // before the octave and the track's transposition
    } keys[] = {{"Z", 'Z', 44, 60}, {"S", 'S', 31, 61}, {"Q", 'Q', 16, 65}, {"V", 'V', 47, 65},
                {",", VK_OEM_COMMA, 51, 72}, {"2", '2', 3, 66}, {"]", VK_OEM_6, 27, 84}};
    for (const auto& k : keys)
    {
        EXPECT_TRUE(Key(WM_KEYDOWN, k.vk, k.nScan)) << k.key;
        // Holding the key plays it once.
        EXPECT_TRUE(Key(WM_KEYDOWN, k.vk, k.nScan, TRUE)) << k.key;
        EXPECT_EQ(std::vector<DWORD>{Note(k.nNote + 2, 100)}, Played()) << k.key;
        EXPECT_EQ(std::set<int>{k.nNote + 2}, m_pStrip->GetHeldNotes()) << k.key;
        EXPECT_TRUE(Key(WM_KEYUP, k.vk, k.nScan)) << k.key;
        EXPECT_EQ(std::vector<DWORD>{Note(k.nNote + 2, 0)}, Played()) << k.key;
        EXPECT_TRUE(m_pStrip->GetHeldNotes().empty()) << k.key;
    }
    // A key that plays nothing is taken all the same; the space bar is not.
    EXPECT_TRUE(Key(WM_KEYDOWN, 'A', 30));
    EXPECT_FALSE(Key(WM_KEYDOWN, VK_SPACE, 57));
    EXPECT_TRUE(Played().empty());
    // With the button off the keys reach the editor.
    m_pStrip->GetKeyboardButton()->SetCheck(FALSE, FALSE);
    EXPECT_FALSE(Key(WM_KEYDOWN, 'Z', 44));
    EXPECT_TRUE(Played().empty());
}

TEST_F(ShellComputerKeyboard, TheOctaveKeysSilenceTheHeldNotesAndStopAtTheirLimits)
{
    ASSERT_TRUE(Key(WM_KEYDOWN, 'Z', 44));
    ASSERT_TRUE(Key(WM_KEYDOWN, 'X', 45));
    Played();
    // Up an octave: the two notes end first.
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_UP, 72));
    EXPECT_EQ((std::vector<DWORD>{Note(62, 0), Note(64, 0)}), Played());
    EXPECT_EQ(12, m_pStrip->GetOctaveOffset());
    for (int i = 0; i < 5; ++i)
        Key(WM_KEYDOWN, VK_UP, 72);
    EXPECT_EQ(36, m_pStrip->GetOctaveOffset());
    // The top of the range: 84 + 36 + 2 is beyond the last note.
    ASSERT_TRUE(Key(WM_KEYDOWN, VK_OEM_6, 27));
    EXPECT_EQ(std::vector<DWORD>{Note(122, 100)}, Played());
    ASSERT_TRUE(SUCCEEDED(m_pTrack->SetInputTranspose(12)));
    ASSERT_TRUE(Key(WM_KEYDOWN, VK_OEM_5, 43));  // plays nothing
    ASSERT_TRUE(Key(WM_KEYDOWN, 'P', 25));       // 81 + 36 + 12
    EXPECT_EQ(std::vector<DWORD>{Note(127, 100)}, Played());
    for (int i = 0; i < 12; ++i)
        Key(WM_KEYDOWN, VK_DOWN, 80);
    EXPECT_EQ(-60, m_pStrip->GetOctaveOffset());
    Played();
    // Losing the focus silences the keys and switches the keyboard off.
    ASSERT_TRUE(Key(WM_KEYDOWN, 'Z', 44));
    EXPECT_EQ(std::vector<DWORD>{Note(12, 100)}, Played());
    m_pStrip->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Note(12, 0)}, Played());
    EXPECT_FALSE(m_pStrip->GetKeyboardButton()->GetCheck());
    EXPECT_TRUE(m_pStrip->GetHeldNotes().empty());
}

TEST_F(ShellTabInspector, TheSizeAndDockButtonsSayWhatAClickDoes)
{
    COurToolTipCtrl* pTip = m_pStrip->GetToolTipCtrl();
    ASSERT_NE(nullptr, pTip);
    ASSERT_NE(nullptr, pTip->m_hWnd);
    auto tipOf = [&](CNWControl* pControl) {
        WCHAR szText[80] = {};
        NMTTDISPINFO info{};
        info.hdr.hwndFrom = pTip->m_hWnd;
        info.hdr.idFrom = static_cast<UINT_PTR>(pControl->GetId());
        info.hdr.code = TTN_GETDISPINFO;
        info.lpszText = szText;
        m_pStrip->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        return CString(info.lpszText != nullptr ? info.lpszText : szText);
    };
    struct
    {
        const char* state;
        std::function<void()> set;
        const char16_t* pszSize;
        const char16_t* pszDock;
    } cases[] = {
        {"docked, expanded", [] {}, u"Hide", u"Float view"},
        {"collapsed", [&] { m_pBar->ToggleSize(); }, u"Show", u"Float view"},
        {"floating", [&] { m_pBar->ToggleDocking(); }, nullptr, u"Dock view"},
    };
    for (const auto& c : cases)
    {
        c.set();
        m_pStrip->UpdateSizeButton();
        if (c.pszSize != nullptr)
            EXPECT_EQ(CString(c.pszSize), tipOf(m_pStrip->GetSizeButton())) << c.state;
        EXPECT_EQ(CString(c.pszDock), tipOf(m_pStrip->GetDockButton())) << c.state;
    }
    // The tabs' tips are their names.
    EXPECT_EQ(CString(u"Editor"), tipOf(m_pStrip->GetTabButton(0)));
}

// A note ends on the track and channel it started on, whatever became of the active track and
// of the track's channel and transposition while the key was held: by its key, by the focus
// leaving the strip, or by the octave keys.
TEST_F(ShellComputerKeyboard, AHeldKeyEndsOnTheTrackAndChannelItStartedOn)
{
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CTrack* pOther = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pModel, pModel->NextTrackId(), &CLSID_TestSynth1, u"Other", &pOther)));
    ASSERT_EQ(S_OK, pModel->AddTrack(pOther, nullptr));
    ASSERT_EQ(S_OK, pOther->SetMidiInputPort(1));
    ASSERT_TRUE(SUCCEEDED(pOther->SetMidiChannel(5)));
    LONG lOtherSeen = 0;
    struct
    {
        const char* how;
        std::function<void()> end;
    } cases[] = {
        {"key up", [&] { EXPECT_TRUE(Key(WM_KEYUP, 'Z', 44)); }},
        {"focus lost", [&] { m_pStrip->SendMessage(WM_KILLFOCUS, 0, 0); }},
        {"octave up", [&] { EXPECT_TRUE(Key(WM_KEYDOWN, VK_UP, 72)); }},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SUCCEEDED(pModel->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr))) << c.how;
        ASSERT_TRUE(SUCCEEDED(m_pTrack->SetMidiChannel(3)));
        ASSERT_TRUE(SUCCEEDED(m_pTrack->SetInputTranspose(2)));
        m_pStrip->GetKeyboardButton()->SetCheck(TRUE, FALSE);
        const int nOctave = m_pStrip->GetOctaveOffset();
        ASSERT_TRUE(Key(WM_KEYDOWN, 'Z', 44)) << c.how;
        EXPECT_EQ(std::vector<DWORD>{Note(62 + nOctave, 100)}, Played()) << c.how;
        // Meanwhile another track becomes the active one and the first one changes.
        ASSERT_TRUE(SUCCEEDED(pModel->SetActiveContainer(pOther->GetId(), FALSE, nullptr))) << c.how;
        ASSERT_TRUE(SUCCEEDED(m_pTrack->SetMidiChannel(7)));
        ASSERT_TRUE(SUCCEEDED(m_pTrack->SetInputTranspose(9)));
        c.end();
        EXPECT_EQ(std::vector<DWORD>{Note(62 + nOctave, 0)}, Played()) << c.how;
        EXPECT_TRUE(PlayedOn(pOther, &lOtherSeen).empty()) << c.how;
        EXPECT_TRUE(m_pStrip->GetHeldNotes().empty()) << c.how;
    }
    // The key released after the octave moved ends nothing more.
    EXPECT_TRUE(Key(WM_KEYUP, 'Z', 44));
    EXPECT_TRUE(Played().empty());
    EXPECT_TRUE(PlayedOn(pOther, &lOtherSeen).empty());
}
