// The track patch view in the program as its start-up builds it: the popup patch browser's patch
// page over the device-chain folder. A patch clicked on the page replaces the active track's
// chain (heard at the virtual card, seen at the instrument) as one command undo takes back, or
// in the insert mode adds a track at the end and closes the popup; the same patch again, a
// missing file or "No Instrument" on a track without one change nothing; the keys move the
// focus round the three lists and F5 reads the folder again.

#include "AppProfile.h"
#include "CBrowserFrame.h"
#include "CCommandHistory.h"
#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CMRUManager.h"
#include "CPopupPatchBrowser.h"
#include "CRegKeyBase.h"
#include "CTrack.h"
#include "CTrackPatchView.h"
#include "Headless.h"
#include "ISynthWrap.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "ShellOnACard.h"
#include "SkinColors.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{
// The registry key of the user's recent patches.
constexpr WCHAR kRecentPatchesKey[] = u"MRUPatch";

class TrackPatchView : public shelltest::ShellOnACard
{
protected:
    // The start finds no recent patch of an earlier start: the page lists them above the
    // folder's files, so that a click on a name would choose the file of another program folder
    // (the user's recent patches outlive the program, kept in the registry at each exit).
    void BeforeStart() override
    {
        CRegKeyBase app(GetAppRegistryKeyPath(), u"", FALSE, CRegKeyBase::kRootCurrentUser);
        if (app.IsOpen())
            app.DeleteSubKeyTree(kRecentPatchesKey);
    }

    void SetUp() override
    {
        ShellOnACard::SetUp();
        if (HasFatalFailure())
            return;
        // No refresh tick: its engine rebuild would wait for a render pass that the card, run
        // only by the tests, does not make; the tests rebuild the graph where they listen.
        m_pFrame->KillTimer(CMainFrame::kRefreshTimer);
        m_pPopup = m_pFrame->GetPatchBrowser();
        ASSERT_NE(nullptr, m_pPopup);
        ASSERT_NE(nullptr, m_pPopup->GetFrame());
        m_pPage = dynamic_cast<CTrackPatchView*>(m_pPopup->GetFrame()->GetPatchView());
        ASSERT_NE(nullptr, m_pPage) << "the start-up installs the patch page";
        m_folder = GetAppConfig()->GetDeviceChainsFolder();
        m_hostFolder = HostPathFromWindows(m_folder);
        ASSERT_TRUE(std::filesystem::is_directory(m_hostFolder)) << m_hostFolder;
        // The folder is this start's own, and no recent patch is listed above its files.
        const std::string below =
            std::filesystem::path(m_hostFolder).lexically_relative(ShellStartup::m_hostFolder).string();
        ASSERT_NE(0u, below.rfind("..", 0)) << m_hostFolder << " lies outside " << ShellStartup::m_hostFolder;
        std::map<LONG, CString> recent;
        ASSERT_NE(nullptr, CMRUManager::GetInstance());
        CMRUManager::GetInstance()->GetPatches(&recent);
        ASSERT_TRUE(recent.empty()) << "a recent patch of an earlier start: "
                                    << ToUtf8(static_cast<LPCWSTR>(recent.begin()->second));
    }

    // A track at the end playing the test instrument with a constant level and a state value,
    // made active.
    CTrack* AddInstrumentTrack(float fLevel, LONG lState)
    {
        const int nAt = m_pModel->GetTrackCount();
        EXPECT_TRUE(SUCCEEDED(m_pModel->AddTrack(nAt, FALSE, &CLSID_TestSynth1, 0, nullptr)));
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(nAt, &pTrack));
        if (pTrack == nullptr)
            return nullptr;
        SetSynth(pTrack, fLevel, lState);
        EXPECT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr)));
        return pTrack;
    }
    static void SetSynth(CTrack* pTrack, float fLevel, LONG lState)
    {
        ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        ASSERT_NE(nullptr, pSynth);
        pSynth->SetLevel(0, fLevel);
        pSynth->SetStateValue(lState);
        pSynth->Release();
    }
    static LONG StateOf(CTrack* pTrack)
    {
        ISynthWrap* pWrap = pTrack != nullptr ? pTrack->GetSynth(0) : nullptr;
        ITestPlugIn* pSynth = pWrap != nullptr ? testplugins::QueryTest(pWrap->GetFilter()) : nullptr;
        if (pSynth == nullptr)
            return -1;
        const LONG lState = pSynth->GetStateValue();
        pSynth->Release();
        return lState;
    }
    CTrack* ActiveTrack()
    {
        CTrack* pTrack = nullptr;
        m_pModel->GetTrack(m_pModel->GetActiveContainerId(), &pTrack);
        return pTrack;
    }

    // The track's chain saved below the device-chain folder ("Pads/Warm.MvH"); its full path.
    CString SaveChain(CTrack* pTrack, const std::string& relative)
    {
        const std::filesystem::path host = std::filesystem::path(m_hostFolder) / relative;
        std::filesystem::create_directories(host.parent_path());
        const CString path(WindowsPathFromHost(host.string().c_str()).c_str());
        EXPECT_EQ(S_OK, m_pModel->SaveTrackDeviceChainTo(pTrack, path));
        return path;
    }

    // The engine's graph rebuilt for the project as it is now, as the main window's refresh
    // tick has the engine's worker do.
    void RebuildGraph() { ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology())); }

    // The popup shown in a mode over the main window, the page told of the project's state.
    void Show(int nMode)
    {
        m_pDoc->UpdateAllViews(nullptr, CTrackPatchView::kUpdateHints, nullptr);
        m_pPopup->SetWindowPos(nullptr, 100, 100, 452, 302, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pPopup->ShowMode(nMode);
        HeadlessPumpMessages();
    }

    // The row of the file list showing the text, -1 when not there.
    int FileRow(LPCWSTR pszText) { return m_pPage->GetList(2)->FindStringExact(-1, pszText); }

    // A click on a row of the file list, as the mouse makes it.
    void ClickFile(LPCWSTR pszText)
    {
        CFilterListCtrl* pFiles = m_pPage->GetList(2);
        const int nRow = FileRow(pszText);
        ASSERT_GE(nRow, 0) << "no such row";
        pFiles->SetTopIndex(nRow);
        CRect rcRow;
        ASSERT_NE(LB_ERR, pFiles->GetItemRect(nRow, &rcRow));
        // The clicked row is scrolled to the top, so each click lands aside of the one before,
        // beyond the double click's reach: two clicks at one point would make a double click.
        CPoint pt = rcRow.CenterPoint();
        pt.x += (m_nClicks++ % 2 == 0 ? -1 : 1) * (GetSystemMetrics(SM_CXDOUBLECLK) + 2);
        ASSERT_TRUE(HeadlessMouseInputAt(pFiles->m_hWnd, WM_LBUTTONDOWN, pt.x, pt.y, 0));
        ASSERT_TRUE(HeadlessMouseInputAt(pFiles->m_hWnd, WM_LBUTTONUP, pt.x, pt.y, 0));
        HeadlessPumpMessages();
    }

    // A key pressed while the popup's frame has it, as the message loop hands it over.
    void Key(UINT vk)
    {
        MSG msg = {};
        msg.hwnd = m_pPage->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        m_pPopup->GetFrame()->PreTranslateMessage(&msg);
        HeadlessPumpMessages();
    }

    CPopupPatchBrowser* m_pPopup = nullptr;
    int m_nClicks = 0;
    CTrackPatchView* m_pPage = nullptr;
    CString m_folder;
    std::string m_hostFolder;
};
}  // namespace

// The chosen patch reaches the instrument: the card plays the saved level again and the
// instrument holds the saved state; one undo brings the track as it was back.
TEST_F(TrackPatchView, APatchClickedOnThePageReplacesTheTracksChainAndUndoRestoresIt)
{
    CTrack* pTrack = AddInstrumentTrack(0.5f, 77);
    ASSERT_NE(nullptr, pTrack);
    SaveChain(pTrack, "Pads/Warm.MvH");
    SetSynth(pTrack, 0.1f, 5);
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    HeadlessPumpMessages();
    const int nQuiet = PeakOfLastBuffer(8);
    ASSERT_GT(nQuiet, 500);
    GetCommandHistory()->Clear();

    m_pFrame->RescanPresetMenus();
    Show(CPopupPatchBrowser::kModePatches);
    EXPECT_FALSE(m_pPage->GetInsertMode());
    EXPECT_TRUE(m_pPage->GetDecorator(2)->IsWindowVisible());
    ClickFile(u"Warm");

    CTrack* pNew = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pNew));
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ(1, m_pModel->GetTrackCount());
    EXPECT_EQ(77, StateOf(pNew)) << "the saved instrument state at the instrument";
    EXPECT_EQ(CString(u"\\Pads"), pNew->GetDeviceChainFolder());
    RebuildGraph();
    const int nLoud = PeakOfLastBuffer(8);
    EXPECT_GT(nLoud, nQuiet * 3) << "the saved level at the card";
    EXPECT_TRUE(m_pPopup->IsWindowVisible()) << "replacing a chain leaves the popup open";
    ASSERT_TRUE(GetCommandHistory()->CanUndo());

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    RebuildGraph();
    CTrack* pBack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pBack));
    EXPECT_EQ(1, m_pModel->GetTrackCount());
    EXPECT_EQ(5, StateOf(pBack));
    EXPECT_EQ(nQuiet, PeakOfLastBuffer(8));
}

// On one project: the page without an active track, the same patch again, the insert mode, a
// patch whose file is gone or is no device chain, "No Instrument" twice.
TEST_F(TrackPatchView, ChoicesThatChangeNothingAndTheInsertMode)
{
    // Without an active track and outside the insert mode the lists show "-----", hidden.
    ASSERT_EQ(nullptr, ActiveTrack());
    const CString stray = m_folder + u"\\Stray.MvH";
    std::ofstream(m_hostFolder + "/Stray.MvH") << "chain";
    Show(CPopupPatchBrowser::kModePatches);
    EXPECT_FALSE(m_pPage->HasActiveTrack());
    EXPECT_FALSE(m_pPage->GetBrowser()->IsEnabled());
    EXPECT_FALSE(m_pPage->GetDecorator(0)->IsWindowVisible());
    const int nBefore = GetCommandHistory()->GetPosition();
    CCategoryBrowserItem item;
    item.path = stray;
    item.name = u"Stray";
    item.id = 1;
    m_pPage->OnItemChosen(&item);
    EXPECT_EQ(nBefore, GetCommandHistory()->GetPosition());
    EXPECT_EQ(0, m_pModel->GetTrackCount());
    std::filesystem::remove(m_hostFolder + "/Stray.MvH");
    // The insert mode shows them.
    Show(CPopupPatchBrowser::kModeInsert);
    EXPECT_TRUE(m_pPage->GetBrowser()->IsEnabled());
    EXPECT_TRUE(m_pPage->GetDecorator(0)->IsWindowVisible());

    CTrack* pTrack = AddInstrumentTrack(0.5f, 77);
    ASSERT_NE(nullptr, pTrack);
    SaveChain(pTrack, "Pads/Warm.MvH");
    const CString gone = SaveChain(pTrack, "Pads/Gone.MvH");
    GetCommandHistory()->Clear();
    m_pFrame->RescanPresetMenus();
    Show(CPopupPatchBrowser::kModePatches);
    ClickFile(u"Warm");
    ASSERT_EQ(1, GetCommandHistory()->GetPosition());
    // The only track replaced, no track is active any more (the document's rule).
    EXPECT_EQ(nullptr, ActiveTrack());
    CTrack* pWarm = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pWarm));
    ASSERT_NE(nullptr, pWarm);
    // Opened again on that track, the page selects the track's patch.
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pWarm->GetId(), FALSE, nullptr)));
    Show(CPopupPatchBrowser::kModePatches);
    CFilterListCtrl* pFiles = m_pPage->GetList(2);
    EXPECT_EQ(FileRow(u"Warm"), pFiles->GetCurSel());
    // The next update keeps it.
    m_pDoc->UpdateAllViews(nullptr, CTrackPatchView::kUpdateHints, nullptr);
    EXPECT_EQ(FileRow(u"Warm"), pFiles->GetCurSel());

    std::ofstream(m_hostFolder + "/Pads/Broken.MvH") << "not a device chain";
    m_pFrame->RescanPresetMenus();
    // Listed, then gone.
    std::filesystem::remove(HostPathFromWindows(gone));
    struct Case
    {
        const char* what;
        int nMode;
        LPCWSTR pszRow;   // a file row clicked, or null for the "No Instrument" item
        int nNewCommands;
        int nNewTracks;
        bool bPopupShown;
    };
    const Case cases[] = {
        {"the patch the track uses already", CPopupPatchBrowser::kModePatches, u"Warm", 0, 0, true},
        {"a patch whose file is gone", CPopupPatchBrowser::kModePatches, u"Gone", 0, 0, true},
        {"a file that is no device chain (told)", CPopupPatchBrowser::kModePatches, u"Broken", 0, 0, true},
        {"insert: a file that is no device chain (told)", CPopupPatchBrowser::kModeInsert, u"Broken", 0, 0, false},
        {"insert: a new track at the end", CPopupPatchBrowser::kModeInsert, u"Warm", 1, 1, false},
        {"insert: the same patch adds another", CPopupPatchBrowser::kModeInsert, u"Warm", 1, 1, false},
        {"No Instrument on a track with one", CPopupPatchBrowser::kModePatches, nullptr, 1, 0, true},
        {"No Instrument on a track without one", CPopupPatchBrowser::kModePatches, nullptr, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pWarm->GetId(), FALSE, nullptr)));
        Show(c.nMode);
        const int nCommands = GetCommandHistory()->GetPosition();
        const int nTracks = m_pModel->GetTrackCount();
        if (c.pszRow != nullptr)
        {
            // Nothing selected, so that the click is a change of selection.
            pFiles->SetCurSel(-1);
            ClickFile(c.pszRow);
        }
        else
        {
            CCategoryBrowserItem noInstrument;
            noInstrument.id = kBrowserNoInstrumentItem;
            m_pPage->OnItemChosen(&noInstrument);
        }
        EXPECT_EQ(nCommands + c.nNewCommands, GetCommandHistory()->GetPosition());
        EXPECT_EQ(nTracks + c.nNewTracks, m_pModel->GetTrackCount());
        EXPECT_EQ(c.bPopupShown, m_pPopup->IsWindowVisible() != FALSE);
        if (std::string(c.what).find("(told)") != std::string::npos)
        {
            const WCHAR* pText = nullptr;
            HeadlessLastMessageBox(&pText, nullptr, nullptr);
            ASSERT_NE(nullptr, pText);
            EXPECT_EQ(std::u16string(u"There was an error opening the file \"Broken.MvH\"."), std::u16string(pText));
        }
        if (c.nNewTracks != 0)
        {
            CTrack* pLast = nullptr;
            ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pLast));
            EXPECT_EQ(CString(u"Warm"), pLast->GetName());
            EXPECT_EQ(77, StateOf(pLast));
        }
    }
    EXPECT_TRUE(IsEqualGUID(CLSID_NullSynth, pWarm->GetSynth(0)->GetClassId()));

}

// Left and Right, pressed while the page has the edit focus, go round the three lists through
// the main window's commands; F5 lists a file added to the folder since; the three lists stand
// side by side over the page, the middle one framed.
TEST_F(TrackPatchView, KeysMoveRoundTheListsF5ReadsTheFolderAgainAndThePageIsDrawn)
{
    ASSERT_NE(nullptr, AddInstrumentTrack(0.5f, 1));
    Show(CPopupPatchBrowser::kModePatches);
    m_pPage->OnListClicked(CCategoryBrowserInstance::kItemList);
    ASSERT_EQ(static_cast<CEditContextTarget*>(m_pPage), m_pDoc->GetEditContext().GetActiveTarget());

    struct Case
    {
        int nFrom;
        UINT vk;
        int nTo;
    };
    const Case cases[] = {{0, VK_LEFT, 2}, {2, VK_RIGHT, 0}, {0, VK_RIGHT, 1}, {1, VK_LEFT, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nFrom * 10 + c.nTo);
        m_pPage->GetList(c.nFrom)->SetFocus();
        Key(c.vk);
        EXPECT_EQ(m_pPage->GetList(c.nTo)->m_hWnd, ::GetFocus());
    }

    std::ofstream(m_hostFolder + "/Fresh.MvH") << "chain";
    EXPECT_EQ(-1, FileRow(u"Fresh"));
    Key(VK_F5);
    EXPECT_GE(FileRow(u"Fresh"), 0);

    CRect rcPage;
    m_pPage->GetClientRect(&rcPage);
    const int nWidth = rcPage.Width() / 3 - 1;
    int nLeft = 0;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        CRect rc;
        m_pPage->GetDecorator(i)->GetWindowRect(&rc);
        m_pPage->ScreenToClient(&rc);
        EXPECT_EQ(nLeft, rc.left);
        EXPECT_EQ(i < 2 ? nWidth : rcPage.right - nLeft, rc.Width());
        EXPECT_EQ(rcPage.Height(), rc.Height());
        nLeft = rc.right + 1;
    }

    // Painted: the background and the frame one pixel round the middle list (shown where the
    // list stands once the lists are hidden). (The focus brackets are drawn in the skin's colour
    // 143, which this skin makes the background's own.)
    const COLORREF background = GetSkinColor(182);
    const COLORREF frame = GetSkinColor(183);
    ASSERT_NE(background, frame);
    for (int i = 0; i < 3; ++i)
        m_pPage->GetDecorator(i)->ShowWindow(SW_HIDE);
    const HWND hPage = m_pPage->m_hWnd;
    ::InvalidateRect(hPage, nullptr, TRUE);
    ::UpdateWindow(hPage);
    const int w = rcPage.Width(), h = rcPage.Height();
    struct Point
    {
        int x, y;
        COLORREF colour;
    };
    const Point points[] = {{1, h / 2, background},         {nWidth, 0, frame},
                            {nWidth, h - 1, frame},         {nWidth + 2, h / 2, background},
                            {2 * nWidth + 1, h / 2, frame}, {2 * nWidth + 3, h / 2, background},
                            {w - 2, h - 2, background}};
    for (const Point& p : points)
        EXPECT_EQ(p.colour, HeadlessGetPixel(hPage, p.x, p.y)) << p.x << "," << p.y;
}
