#include "AfxPriv.h"
#include "AudioEventTestSupport.h"
#include "CAudEventDrawer.h"
#include "CAudioEventDrawContext.h"
#include "CAppConfig.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CCmdUI.h"
#include "CEditContext.h"
#include "CGrooveViewTracks.h"
#include "CPopupPatchBrowser.h"
#include "CDockState.h"
#include "CFileRef_Renderer.h"
#include "CCommandHistory.h"
#include "CDeviceChainView.h"
#include "CMainBus.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CMenu.h"
#include "CMorvaDoc.h"
#include "CMidiDoc.h"
#include "CMorvaRegKey.h"
#include "CTrack.h"
#include "CTrackStrip.h"
#include "CTrackView.h"
#include "CommDlg.h"
#include "CTransport.h"
#include "CGrooveReclaimer.h"
#include "Headless.h"
#include "IVirelTransport.h"
#include "ManualClock.h"
#include "MenuApi.h"
#include "PathApi.h"
#include "PlugInTestSupport.h"
#include "PopupMenuBuilders.h"
#include "ShellOnACard.h"
#include "ShellTestApp.h"
#include "CArrangeSplitterWnd.h"
#include "SkinColors.h"
#include "COurScrollBar.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    class ShellMainFrame : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            m_pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, m_pFrame);
        }

        CMainFrame* m_pFrame = nullptr;
    };

    // The scroll messages some panes receive, recorded by a procedure put in front of theirs.
    std::vector<std::pair<HWND, WNDPROC>> g_scrollWatched;
    std::vector<std::pair<HWND, UINT>> g_scrolls;
    LRESULT CALLBACK RecordScrolls(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == WM_VSCROLL || uMsg == WM_HSCROLL)
            g_scrolls.emplace_back(hWnd, uMsg);
        for (const auto& [hWatched, pfnOld] : g_scrollWatched)
            if (hWatched == hWnd)
                return ::CallWindowProc(pfnOld, hWnd, uMsg, wParam, lParam);
        return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    }

    BOOL IsSeparator(CMenu* pMenu, int nPos)
    {
        return (pMenu->GetMenuState(nPos, MF_BYPOSITION) & MF_SEPARATOR) != 0 && pMenu->GetMenuItemID(nPos) == 0;
    }
}

TEST_F(ShellMainFrame, TheHelpMenuLosesItsThreeItemsAndNoStraySeparatorRemains)
{
    CMenu* pHelp = m_pFrame->GetMenu()->GetSubMenu(6);
    ASSERT_NE(nullptr, pHelp);
    for (UINT nId : {33025u, 33026u, 33027u})
        EXPECT_EQ(static_cast<UINT>(-1), pHelp->GetMenuState(nId, MF_BYCOMMAND)) << nId;
    const int nCount = pHelp->GetMenuItemCount();
    ASSERT_GT(nCount, 0);
    EXPECT_FALSE(IsSeparator(pHelp, 0));
    EXPECT_FALSE(IsSeparator(pHelp, nCount - 1));
    for (int i = 1; i < nCount; ++i)
        EXPECT_FALSE(IsSeparator(pHelp, i) && IsSeparator(pHelp, i - 1)) << i;
    EXPECT_EQ(static_cast<UINT>(57664), pHelp->GetMenuItemID(nCount - 1));
}

TEST_F(ShellMainFrame, TicksWhileBusyAreNotCounted)
{
    const LONG lStart = m_pFrame->GetTickCounter();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 1, m_pFrame->GetTickCounter());
    m_pApp->IncrementBusyCount();
    for (int i = 0; i < 10; ++i)
        m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 1, m_pFrame->GetTickCounter());
    m_pApp->DecrementBusyCount();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 2, m_pFrame->GetTickCounter());
    // The count never goes below 0.
    m_pApp->DecrementBusyCount();
    EXPECT_EQ(0, m_pApp->GetBusyCount());
}

// Scripted input drives the program's clock, which also paces the card (ALSA's "null" PCM
// keeps time by the clock). The tick's request for an engine update waits for the engine's
// worker, which the card's next buffer wakes: while a script runs, the clock must run on during
// that wait, or the buffer never comes and the program waits for ever.
TEST_F(ShellMainFrame, AnEngineUpdateAskedForWhileInputIsScriptedIsMadeByTheWorker)
{
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    CTransport* pTransport = GetTransport();
    // A track, and the card open for it.
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(0, FALSE, nullptr, nullptr, nullptr)));
    ASSERT_EQ(S_OK, pTransport->RequestRebuild(nullptr));
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    SyntheticInput input;
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(0, FALSE, nullptr, nullptr, nullptr)));
    ASSERT_TRUE(pModel->IsTopologyDirty());
    const LONG lWakes = pTransport->GetWorkerWakes();
    BOOL bRanHere = TRUE;
    EXPECT_EQ(S_OK, pTransport->RequestRebuild(&bRanHere));
    EXPECT_FALSE(bRanHere);
    EXPECT_LT(lWakes, pTransport->GetWorkerWakes());
    EXPECT_FALSE(pModel->IsTopologyDirty());
}

// The tick asks the engine for its update every fifth time. A stopped program with nothing
// changed leaves the engine worker asleep however many ticks go by (the card plays on a thread of
// its own meanwhile, as a device does, so a needless request would be taken by its render pass
// and wake the worker); a real change (a track added) is made by the worker, woken by the card's
// next buffer, at the next fifth tick.
class ShellTickOnACard : public shelltest::ShellOnACard
{
};

TEST_F(ShellTickOnACard, TheTickWakesTheEngineWorkerOnlyForAChange)
{
    CTransport* pTransport = GetTransport();
    ASSERT_FALSE(pTransport->IsPlaying());
    EXPECT_EQ(8, m_card.RunBuffers(8));
    // Fifty ticks while the card plays on a thread of its own; the worker's wakes meanwhile.
    auto wakesOverFiftyTicks = [&] {
        const LONG lBefore = pTransport->GetWorkerWakes();
        std::atomic<bool> bDone{false};
        std::thread card([&] {
            while (!bDone.load())
                m_card.RunBuffers(1);
        });
        for (int i = 0; i < 50; ++i)
            m_pFrame->RunRefreshTick();
        bDone.store(true);
        card.join();
        return pTransport->GetWorkerWakes() - lBefore;
    };
    EXPECT_EQ(0, wakesOverFiftyTicks()) << "nothing changed";

    const LONG lWakes = pTransport->GetWorkerWakes();
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ASSERT_TRUE(m_pModel->IsTopologyDirty());
    // The card plays while every fifth tick asks; the worker, woken by its next buffer, makes the
    // update on its own thread. A tick that finds a buffer holding the engine cannot tell whether
    // an update is due and leaves the asking to a later one: the window's timer goes on ticking.
    std::atomic<bool> bDone{false};
    std::thread card([&] {
        while (!bDone.load())
            m_card.RunBuffers(1);
    });
    EXPECT_TRUE(Waits::Until([&] {
        m_pFrame->RunRefreshTick();
        return !m_pModel->IsTopologyDirty() && !pTrack->IsReconnectNeeded();
    })) << "the worker made the update";
    bDone.store(true);
    card.join();
    EXPECT_LT(lWakes, pTransport->GetWorkerWakes());
    // Nothing changed since: the ticks leave the worker asleep again.
    EXPECT_EQ(0, wakesOverFiftyTicks()) << "nothing changed after the update";
}

TEST_F(ShellMainFrame, EngineNotificationsAnswerAndAct)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    struct
    {
        UINT message;
        WPARAM wParam;
        LRESULT result;
    } cases[] = {
        {WM_APP + 9, 1920, 1},
        {WM_APP + 10, 9600, 1},
        {WM_APP + 8, 3840, 1},  // stopped: the position moves
        {WM_APP + 6, 0, 0},
        {WM_APP + 3, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, m_pFrame->SendMessage(c.message, c.wParam, 0)) << c.message - WM_APP;
    EXPECT_EQ(1920, GetTransport()->GetLoopStart(TRUE));
    EXPECT_EQ(9600, GetTransport()->GetLoopEnd(TRUE));
    EXPECT_EQ(3840, GetTransport()->GetCurrentTick());
    EXPECT_TRUE(pDoc->IsModified());
}

// A plug-in moves the play position and the loop through the host site: the site posts the
// requests to the main window, which carries them out on its own thread.
TEST_F(ShellMainFrame, APlugInsTransportRequestsReachTheTransportThroughTheMainWindow)
{
    CTransport* pTransport = GetTransport();
    ASSERT_FALSE(pTransport->IsPlaying());
    IUnknown* pSite = pTransport->GetNivoHostSite();
    ASSERT_NE(nullptr, pSite);
    IVirelTransport* pHost = nullptr;
    ASSERT_EQ(S_OK, pSite->QueryInterface(IID_IVirelTransport, reinterpret_cast<void**>(&pHost)));
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(0)));
    const BOOL bLoop = pTransport->IsLoopOn(TRUE);
    struct
    {
        LONG kind;
        LONG ticks;
    } times[] = {{1, 1920}, {2, 9600}, {0, 3840}};
    for (const auto& t : times)
    {
        NivoTime time{};
        time.format = NIVO_TIME_TICKS;
        time.ticks = t.ticks;
        EXPECT_EQ(S_OK, pHost->SetTransportTime(t.kind, &time)) << t.kind;
    }
    EXPECT_EQ(S_OK, pHost->SetTransportState(5, bLoop ? 0 : 1));
    EXPECT_EQ(0, pTransport->GetCurrentTick()) << "nothing is done on the caller's thread";
    HeadlessPumpMessages();
    EXPECT_EQ(1920, pTransport->GetLoopStart(TRUE));
    EXPECT_EQ(9600, pTransport->GetLoopEnd(TRUE));
    EXPECT_EQ(3840, pTransport->GetCurrentTick());
    EXPECT_EQ(!bLoop, pTransport->IsLoopOn(TRUE));
    pHost->Release();
}

// Groove data let go while a render pass may still read it is freed by the first refresh tick
// after that pass, not left until the next groove edit; a skipped (busy) tick frees nothing.
TEST_F(ShellMainFrame, GrooveDataLetGoDuringARenderPassIsFreedByATickAfterThePass)
{
    // No render pass of the engine's own runs meanwhile.
    GetTransport()->CloseAudioDevice();
    static int s_nFreed;
    s_nFreed = 0;
    CGrooveReclaimer& reclaimer = CGrooveReclaimer::Instance();
    const int nPass = reclaimer.EnterPass();
    int object = 0;
    reclaimer.Retire(&object, [](void*) { ++s_nFreed; });
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(0, s_nFreed) << "the pass may still read it";
    reclaimer.LeavePass(nPass);
    m_pApp->IncrementBusyCount();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(0, s_nFreed);
    m_pApp->DecrementBusyCount();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(1, s_nFreed);
}

namespace
{
    // A view of the project showing one audio event: each update carrying the waveform hint
    // repaints it through the event drawer into a canvas, and the ink drawn is written down.
    class CWaveformView : public CView
    {
    public:
        static constexpr LPARAM kHintWaveformPictures = 0x20000;
        static constexpr COLORREF kInk = RGB(0, 0, 160);
        static constexpr COLORREF kWhite = RGB(255, 255, 255);
        static constexpr WORD kKey = 77;

        explicit CWaveformView(CAudEvent* pEvent) : m_pEvent(pEvent)
        {
            m_hdc = CreateCompatibleDC(nullptr);
            m_hBitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
            m_hOld = SelectObject(m_hdc, m_hBitmap);
        }
        ~CWaveformView() override
        {
            SelectObject(m_hdc, m_hOld);
            DeleteObject(m_hBitmap);
            DeleteDC(m_hdc);
        }
        void OnDraw(CDC*) override {}
        void OnUpdate(CView*, LPARAM lHint, CObject*) override
        {
            if (lHint & kHintWaveformPictures)
                m_repaints.push_back(Repaint());
        }
        // Draws the event; the pixels of ink (0 while the placeholder shows).
        int Repaint()
        {
            const RECT rc{0, 0, kWidth, kHeight};
            HBRUSH white = CreateSolidBrush(kWhite);
            FillRect(m_hdc, &rc, white);
            DeleteObject(white);
            CAudioEventDrawContext ctx(1.0f, kInk, rc);
            const LONG lFrames = m_pEvent->GetLength();
            GetAudEventDrawer()->Draw({m_hdc, rc, m_pEvent, kKey, 0, 0, lFrames, RGB(200, 220, 255),
                                       static_cast<float>(lFrames) / kWidth, &ctx});
            int nInk = 0;
            for (int x = 0; x < kWidth; ++x)
                for (int y = 0; y < kHeight; ++y)
                    nInk += GetPixel(m_hdc, x, y) == kInk;
            return nInk;
        }

        std::vector<int> m_repaints;

    private:
        static constexpr int kWidth = 200;
        static constexpr int kHeight = 60;
        CAudEvent* m_pEvent;
        HDC m_hdc;
        HBITMAP m_hBitmap;
        HGDIOBJ m_hOld;
    };
}

// An audio event drawn before its overview exists shows the placeholder; while the overview is
// built the refresh ticks send the views the waveform hint again and again and they repaint it;
// the first repaint after the overview is ready draws the waveform, and the hint then stops.
TEST_F(ShellMainFrame, TheWaveformHintRepaintsAWaitingEventUntilItsOverviewIsReady)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    const std::string folder = WaveTest::Folder();
    std::filesystem::create_directories(folder + "/cache");
    SetOverviewFolder(WaveTest::Win(folder + "/cache").c_str());
    CFileRef::CRenderer* pRenderer = CFileRef::GetRenderer();
    pRenderer->SetManualSteps(TRUE);
    CAudEvent* pEvent = AudioEventTest::MakeEvent({{AudioEventTest::IndexWave(folder, "take", 44100, 2, 2), 0, 44100}});
    ASSERT_NE(nullptr, pEvent);
    CWaveformView view(pEvent);
    pDoc->AddView(&view);
    struct SCleanUp
    {
        ~SCleanUp()
        {
            pDoc->RemoveView(pView);
            CAudEvent::Delete(pEvent);
            DestroyAudEventDrawer();
            pRenderer->SetManualSteps(FALSE);
            SetOverviewFolder(nullptr);
        }
        CMorvaDoc* pDoc;
        CView* pView;
        CAudEvent* pEvent;
        CFileRef::CRenderer* pRenderer;
    } cleanUp{pDoc, &view, pEvent, pRenderer};

    EXPECT_EQ(0, view.Repaint());
    ASSERT_TRUE(GetAudEventDrawer()->HasPendingPictures());
    // The cycle: over 21 ticks the hint comes at least twice and each repaint still waits.
    for (int i = 0; i < 21; ++i)
        m_pFrame->RunRefreshTick();
    EXPECT_GE(view.m_repaints.size(), 2u);
    EXPECT_EQ(std::vector<int>(view.m_repaints.size(), 0), view.m_repaints);
    EXPECT_TRUE(GetAudEventDrawer()->HasPendingPictures());

    // The overview built: within one cycle a repaint draws the waveform, and no hint follows.
    while (pRenderer->GetQueueLength() > 0)
        pRenderer->DoWork();
    view.m_repaints.clear();
    for (int i = 0; i < 7 && view.m_repaints.empty(); ++i)
        m_pFrame->RunRefreshTick();
    ASSERT_EQ(1u, view.m_repaints.size());
    EXPECT_GT(view.m_repaints[0], 200);
    EXPECT_FALSE(GetAudEventDrawer()->HasPendingPictures());
    for (int i = 0; i < 21; ++i)
        m_pFrame->RunRefreshTick();
    EXPECT_EQ(1u, view.m_repaints.size());
}

TEST_F(ShellMainFrame, AParameterEditEndedOnAnotherThreadIsRecordedWhenItsNoticeArrives)
{
    // A knob's edit closed by the transport's timer: the notice it posts to the main window has
    // the document record the edit in the command history, on this thread.
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    CMainBus* pBus = CMainBus::Of(pDoc->GetMidiDoc());
    ASSERT_NE(nullptr, pBus);
    DWORD dwVolume = 0;
    ASSERT_EQ(S_OK, pBus->FindSource(pBus->GetOwnGuid(), GUID_NULL, CBus::kVolume, &dwVolume));
    GetCommandHistory()->Clear();
    float fBefore = -1.0f;
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fBefore));
    const int nRemote = static_cast<int>(CControlParamSet::kRemoteEditBit);
    ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, nRemote));
    ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, 0.3f));
    std::thread timer([&] { EXPECT_EQ(S_OK, pBus->EndParamEdit(dwVolume, nRemote)); });
    timer.join();
    EXPECT_FALSE(GetCommandHistory()->CanUndo());

    MSG msg = {};
    ASSERT_TRUE(::PeekMessage(&msg, m_pFrame->GetSafeHwnd(), WM_APP + 6, WM_APP + 6, PM_REMOVE));
    ::DispatchMessage(&msg);
    int nCount = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
    EXPECT_EQ(1, nCount);
    EXPECT_TRUE(pDoc->IsModified());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    float fValue = -1.0f;
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
    EXPECT_FLOAT_EQ(fBefore, fValue);
    GetCommandHistory()->Clear();
}

TEST_F(ShellMainFrame, StoredPlacementIsAppliedAndAMinimisedOneOpensRestored)
{
    struct Stored
    {
        int32_t fields[7];
    };
    {
        CMorvaRegKey key(u"Views", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        // A value of the wrong size is no placement.
        ASSERT_TRUE(key.WriteBinary(CMainFrame::kPlacementValue, "\x01\x02", 2));
    }
    EXPECT_EQ(1, m_pFrame->RestoreWindowPlacement());
    {
        CMorvaRegKey key(u"Views", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        const Stored stored = {{0, 100, 700, 50, 450, 0, SW_SHOWMINIMIZED}};
        ASSERT_TRUE(key.WriteBinary(CMainFrame::kPlacementValue, &stored, sizeof(stored)));
    }
    EXPECT_EQ(0, m_pFrame->RestoreWindowPlacement());
    HWND hWnd = m_pFrame->GetSafeHwnd();
    EXPECT_FALSE(IsIconic(hWnd));
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(hWnd, &wp));
    EXPECT_EQ(100, wp.rcNormalPosition.left);
    EXPECT_EQ(50, wp.rcNormalPosition.top);
    EXPECT_EQ(700, wp.rcNormalPosition.right);
    EXPECT_EQ(450, wp.rcNormalPosition.bottom);

    // What the window saves when it goes is read back the same.
    m_pFrame->SaveWindowPlacement();
    Stored saved = {};
    CMorvaRegKey key(u"Views", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    ASSERT_TRUE(key.ReadBinary(CMainFrame::kPlacementValue, &saved, sizeof(saved)));
    EXPECT_EQ(0, saved.fields[0]);
    EXPECT_EQ(100, saved.fields[1]);
    EXPECT_EQ(700, saved.fields[2]);
    EXPECT_EQ(50, saved.fields[3]);
    EXPECT_EQ(450, saved.fields[4]);
}

TEST_F(ShellMainFrame, TransportCommandsReachTheEngineThroughTheWindow)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    CTransport* pTransport = GetTransport();
    auto command = [this](UINT nId) { m_pFrame->SendMessage(WM_COMMAND, nId, 0); };

    ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(3840)));
    command(32779);  // Rewind
    EXPECT_EQ(0, pTransport->GetCurrentTick());

    pDoc->SetModifiedFlag(FALSE);
    const BOOL bLoop = pTransport->IsLoopOn(TRUE);
    command(32870);  // Loop On/Off
    EXPECT_EQ(!bLoop, pTransport->IsLoopOn(TRUE));
    EXPECT_TRUE(pDoc->IsModified());
    command(32870);
    EXPECT_EQ(bLoop, pTransport->IsLoopOn(TRUE));

    const LONG lMetronome = pTransport->GetMetronomeMode();
    command(32879);  // Metronome On/Off
    EXPECT_NE(lMetronome != 0, pTransport->GetMetronomeMode() != 0);
    const BOOL bCountIn = pTransport->IsCountInEnabled();
    command(32880);  // Count-in On/Off
    EXPECT_EQ(!bCountIn, pTransport->IsCountInEnabled());

    // Without an open audio device Play and Space only ask the engine to open it.
    if (!pTransport->IsDeviceOpen())
    {
        command(32777);
        command(32801);
        EXPECT_FALSE(pTransport->IsPlaying());
        EXPECT_FALSE(pDoc->TogglePlayStop());
    }
}

namespace
{
    // The window's rectangle in the frame's client coordinates.
    CRect RectInFrame(CWnd* pFrame, CWnd* pWnd)
    {
        CRect rect;
        pWnd->GetWindowRect(&rect);
        pFrame->ScreenToClient(&rect);
        return rect;
    }
}

TEST_F(ShellMainFrame, TheTransportBarRunsAcrossTheTopWithTheInspectorsLeftAndBelow)
{
    m_pFrame->RecalcLayout();
    CRect client;
    m_pFrame->GetClientRect(&client);
    ASSERT_GT(client.Height(), 300);

    ASSERT_NE(nullptr, m_pFrame->GetMainCtrlView());
    EXPECT_EQ(CRect(0, 0, client.right, CMainCtrlViewBar::kDockedHeight),
              RectInFrame(m_pFrame, &m_pFrame->GetMainCtrlBar()));

    // The track inspector is open by default: 172 wide, under the transport bar.
    ASSERT_TRUE(m_pFrame->IsTrackInspectorOpen());
    const CRect inspector = RectInFrame(m_pFrame, &m_pFrame->GetContainerInspBar());
    EXPECT_EQ(CRect(0, CMainCtrlViewBar::kDockedHeight, CContainerInspBar::kOpenWidth, client.bottom), inspector);

    // The tabbed inspector is docked at the bottom, right of the track inspector.
    CTabInspectorBar* pTabs = m_pFrame->GetTabInspectorBar();
    ASSERT_NE(nullptr, pTabs);
    EXPECT_TRUE(pTabs->IsDocked());
    const CRect tabs = RectInFrame(m_pFrame, pTabs);
    EXPECT_EQ(client.bottom, tabs.bottom);
    EXPECT_EQ(inspector.right, tabs.left);
    EXPECT_EQ(pTabs->GetDockedHeight(), tabs.Height());

    // The arrangement splitter fills what is left; its track strips are the active view.
    CWnd* pSplitter = m_pFrame->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(nullptr, pSplitter);
    EXPECT_EQ(m_pFrame->GetArrangeSplitter(), pSplitter);
    EXPECT_EQ(CRect(inspector.right, CMainCtrlViewBar::kDockedHeight, client.right, tabs.top),
              RectInFrame(m_pFrame, pSplitter));
    ASSERT_NE(nullptr, m_pFrame->GetActiveView());
    EXPECT_TRUE(m_pFrame->GetActiveView()->IsKindOf(RUNTIME_CLASS(CTrackView)));
    EXPECT_EQ(m_pFrame->GetArrangeSplitter()->GetPane(1, 0), m_pFrame->GetActiveView());
}

// The arrangement's shared scroll bars (the arrangement column's across, the track and bus
// rows' down) are made with the skin's look: thumb in skin colour 49 on the skin's blue-grey.
TEST_F(ShellMainFrame, TheArrangementsScrollBarsTakeTheSkinsLook)
{
    CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    const std::pair<int, int> bars[] = {{0, CArrangeSplitterWnd::kArrangeColumn},
                                        {1, CArrangeSplitterWnd::kTrackRow},
                                        {1, CArrangeSplitterWnd::kBusRow}};
    for (const auto& [nBar, nIndex] : bars)
    {
        SCOPED_TRACE(nBar * 10 + nIndex);
        COurScrollBar* pBar = pSplitter->GetPaneScrollBar(nBar, nIndex);
        ASSERT_NE(nullptr, pBar);
        EXPECT_EQ(GetSkinColor(49), pBar->m_crThumb);
        EXPECT_EQ(RGB(181, 186, 206), pBar->m_crBackground);
        EXPECT_EQ(RGB(181, 186, 206), pBar->m_crFrame);
    }
}

TEST_F(ShellMainFrame, TheViewMenuShowsAndHidesTheGrooveMatrixAndTheBusRow)
{
    CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    struct
    {
        UINT nCommand;
        int (CArrangeSplitterWnd::*size)() const;
    } cases[] = {{32820, &CArrangeSplitterWnd::GetGrooveColumnWidth}, {33100, &CArrangeSplitterWnd::GetBusRowHeight}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(0, (pSplitter->*c.size)()) << c.nCommand;
        m_pFrame->SendMessage(WM_COMMAND, c.nCommand, 0);
        EXPECT_EQ(216, (pSplitter->*c.size)()) << c.nCommand;
        m_pFrame->SendMessage(WM_COMMAND, c.nCommand, 0);
        EXPECT_EQ(0, (pSplitter->*c.size)()) << c.nCommand;
    }
}

TEST_F(ShellMainFrame, TheWindowAndItsBarsSettleOncePainted)
{
    // Every pending paint is done with once handled: the queue runs dry instead of painting a
    // bar for ever (which starved input and timers).
    m_pFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE);
    int nHandled = 0;
    MSG msg;
    while (nHandled < 5000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::DispatchMessage(&msg);
        ++nHandled;
    }
    EXPECT_LT(nHandled, 5000);
}

TEST_F(ShellMainFrame, TheTrackInspectorCommandOpensAndClosesItAndTheSettingFollows)
{
    CContainerInspBar& bar = m_pFrame->GetContainerInspBar();
    ASSERT_TRUE(bar.IsOpen());
    m_pFrame->SendMessage(WM_COMMAND, 32819, 0);
    EXPECT_FALSE(bar.IsOpen());
    EXPECT_EQ(0, GetAppConfig()->GetContainerInspOpen());
    m_pFrame->RecalcLayout();
    EXPECT_EQ(0, RectInFrame(m_pFrame, &bar).Width());

    // The next start opens it closed.
    Exit();
    ASSERT_TRUE(Start(u""));
    m_pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, m_pFrame);
    EXPECT_FALSE(m_pFrame->IsTrackInspectorOpen());
    m_pFrame->SendMessage(WM_COMMAND, 32819, 0);
    EXPECT_TRUE(m_pFrame->IsTrackInspectorOpen());
    EXPECT_EQ(1, GetAppConfig()->GetContainerInspOpen());
}

TEST_F(ShellMainFrame, TheBarStateComesBackOnlyWhenItsVersionIsOne)
{
    ASSERT_NE(nullptr, m_pFrame->GetTabInspectorBar());
    const int nDefault = m_pFrame->GetTabInspectorBar()->GetDockedHeight();
    const int nChanged = nDefault + 57;
    struct
    {
        DWORD dwVersion;  // 0: as the window saved it
        int nExpected;
    } cases[] = {{0, nChanged}, {2, nDefault}};
    for (const auto& c : cases)
    {
        m_pFrame->GetTabInspectorBar()->SetDockedHeight(nChanged);
        Exit();
        if (c.dwVersion != 0)
        {
            CMorvaRegKey key(CMainFrame::kBarStateVersionKey, TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
            ASSERT_TRUE(key.WriteDword(CMainFrame::kBarStateVersionKey, c.dwVersion));
        }
        ASSERT_TRUE(Start(u""));
        m_pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, m_pFrame);
        ASSERT_NE(nullptr, m_pFrame->GetTabInspectorBar());
        EXPECT_EQ(c.nExpected, m_pFrame->GetTabInspectorBar()->GetDockedHeight()) << c.dwVersion;
        EXPECT_TRUE(m_pFrame->GetTabInspectorBar()->IsDocked());
    }
}

TEST_F(ShellMainFrame, ADockStateIsMadeSafeBeforeItIsApplied)
{
    const int cxCaption = ::GetSystemMetrics(SM_CYCAPTION);
    const CPoint origin(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN));
    struct
    {
        UINT nID;
        BOOL bFloating;
        CPoint pos;
        BOOL bKept;
        CPoint keptPos;
    } cases[] = {
        {CMainFrame::kTabInspectorBarId, FALSE, {5, 6}, TRUE, {5, 6}},
        {0xE8F0, FALSE, {0, 0}, FALSE, {}},                                   // no such bar
        {CMainFrame::kTabInspectorBarId, FALSE, {0, 0}, FALSE, {}},           // its id again
        {AFX_IDW_DOCKBAR_FLOAT, TRUE, {40, 50}, TRUE, {40, 50}},              // floating: kept
        {AFX_IDW_DOCKBAR_FLOAT, TRUE, {-30000, 9}, TRUE, {origin.x, origin.y + cxCaption}},  // repeats, off screen
        {AFX_IDW_DOCKBAR_BOTTOM, FALSE, {0, 0}, TRUE, {0, 0}},
    };
    CDockState state;
    for (const auto& c : cases)
    {
        auto pInfo = std::make_unique<CControlBarInfo>();
        pInfo->m_nBarID = c.nID;
        pInfo->m_bFloating = c.bFloating;
        pInfo->m_pointPos = c.pos;
        state.m_arrBarInfo.push_back(std::move(pInfo));
    }
    m_pFrame->MakeDockStateSafe(state);
    size_t nKept = 0;
    for (const auto& c : cases)
    {
        if (!c.bKept)
            continue;
        ASSERT_LT(nKept, state.m_arrBarInfo.size());
        const CControlBarInfo& info = *state.m_arrBarInfo[nKept++];
        EXPECT_EQ(c.nID, info.m_nBarID) << nKept;
        EXPECT_EQ(c.keptPos, info.m_pointPos) << nKept;
    }
    EXPECT_EQ(nKept, state.m_arrBarInfo.size());
}

TEST_F(ShellMainFrame, MaximizeTrackViewCollapsesAndExpandsTheDockedInspector)
{
    CTabInspectorBar* pTabs = m_pFrame->GetTabInspectorBar();
    ASSERT_NE(nullptr, pTabs);
    pTabs->SetDockedHeight(180);
    m_pFrame->RecalcLayout();
    EXPECT_FALSE(pTabs->IsCollapsed());
    m_pFrame->SendMessage(WM_COMMAND, 33101, 0);
    EXPECT_TRUE(pTabs->IsCollapsed());
    m_pFrame->RecalcLayout();
    EXPECT_EQ(CTabInspectorBar::kMinHeight, RectInFrame(m_pFrame, pTabs).Height());
    m_pFrame->SendMessage(WM_COMMAND, 33101, 0);
    EXPECT_EQ(180, pTabs->GetDockedHeight());
    // A height below the minimum is the minimum.
    pTabs->SetDockedHeight(3);
    EXPECT_EQ(CTabInspectorBar::kMinHeight, pTabs->GetDockedHeight());
}

TEST_F(ShellMainFrame, OptionsAudioClosesTheDeviceRunsTheDialogAndHasTheEngineReset)
{
    CTransport* pTransport = GetTransport();
    HWND hDialog = nullptr;
    BOOL bDeviceOpenDuringDialog = TRUE;
    SyntheticInput input;
    input.Do([&] {
        hDialog = ::FindWindow(nullptr, u"Audio Options");
        bDeviceOpenDuringDialog = pTransport->IsDeviceOpen();
        if (hDialog)
            ::PostMessage(hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    m_pFrame->SendMessage(WM_COMMAND, 32789, 0);
    EXPECT_EQ(0, input.Stalls());
    EXPECT_NE(nullptr, hDialog);
    EXPECT_FALSE(bDeviceOpenDuringDialog);
    // Cancelled or not, the engine reopens its device when it is next rebuilt.
    EXPECT_FALSE(pTransport->IsReady());

    // Not while playing, nor in ReWire panel mode (the item is greyed).
    struct CState : CCmdUI
    {
        BOOL bEnabled = FALSE;
        void Enable(BOOL bOn) override { bEnabled = bOn; }
    } state;
    state.m_nID = 32789;
    ASSERT_TRUE(m_pApp->OnCmdMsg(32789, CN_UPDATE_COMMAND_UI, &state, nullptr));
    EXPECT_EQ(!pTransport->IsPlaying(), state.bEnabled);
    // The engine's threads read the input's clock: they end before it goes.
    Exit();
}

// The tabbed bar's place (floating or docked) and height, the bus row's height and the groove
// matrix column's width travel with the project: the layout chunk's dock state is applied when
// the file is opened, unless its apply word is not 1.
TEST_F(ShellMainFrame, TheBarLayoutSavedWithAProjectComesBackWhenItOpens)
{
    CTabInspectorBar* pTabs = m_pFrame->GetTabInspectorBar();
    ASSERT_NE(nullptr, pTabs);
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    m_pFrame->FloatControlBar(pTabs, CPoint(120, 140));
    ASSERT_FALSE(pTabs->IsDocked());
    pTabs->SetDockedHeight(210);
    CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    pSplitter->SetBusRowHeight(140);
    pSplitter->SetGrooveColumnWidth(170);
    const std::string hostPath = m_hostFolder + "/Layout.mvp";
    const CString path(WindowsPathFromHost(hostPath.c_str()).c_str());
    ASSERT_TRUE(pDoc->OnSaveDocument(path));

    // The same file with the apply word of the dock state set to 0.
    std::vector<char> bytes;
    {
        std::ifstream in(hostPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char tag7[] = {0x07, 0x00, 0x14, 0x60, 0x01, 0x00, 0x00, 0x00};
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(tag7), std::end(tag7));
    ASSERT_NE(bytes.end(), it);
    *(it + 4) = 0;
    const std::string hostNoApply = m_hostFolder + "/NoApply.mvp";
    std::ofstream(hostNoApply, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    struct
    {
        const char* name;
        std::string hostPath;
        BOOL bFloats;
    } cases[] = {{"applied", hostPath, TRUE}, {"apply word 0", hostNoApply, FALSE}};
    for (const auto& c : cases)
    {
        m_pFrame->DockControlBar(pTabs, AFX_IDW_DOCKBAR_BOTTOM);
        pTabs->SetDockedHeight(90);
        pSplitter->SetBusRowHeight(0);
        pSplitter->SetGrooveColumnWidth(0);
        ASSERT_TRUE(pTabs->IsDocked()) << c.name;
        ASSERT_TRUE(pDoc->OnOpenDocument(CString(WindowsPathFromHost(c.hostPath.c_str()).c_str()))) << c.name;
        EXPECT_EQ(c.bFloats, !pTabs->IsDocked()) << c.name;
        EXPECT_EQ(210, pTabs->GetDockedHeight()) << c.name;
        EXPECT_EQ(140, pSplitter->GetBusRowHeight()) << c.name;
        EXPECT_EQ(170, pSplitter->GetGrooveColumnWidth()) << c.name;
        EXPECT_TRUE(CMainFrameLayout::WaitingDockState().m_arrBarInfo.empty()) << c.name;
    }
}

namespace
{
    // The enabled state an update handler gives a command.
    struct CEnableState : CCmdUI
    {
        BOOL bEnabled = TRUE;
        void Enable(BOOL bOn) override { bEnabled = bOn; }
    };
}

TEST_F(ShellMainFrame, CtrlTabMovesTheEditFocusBetweenThePanesAndCtrlF4LeavesTheStrips)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    CEditContext& context = pDoc->GetEditContext();
    context.SetActiveTarget(nullptr);
    CEditContextTarget* pStrips = m_pFrame->GetTrackView();
    CEditContextTarget* pLanes = m_pFrame->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pStrips);
    ASSERT_NE(nullptr, pLanes);
    auto command = [this](UINT nId) { m_pFrame->SendMessage(WM_COMMAND, nId, 0); };
    struct
    {
        UINT nCommand;
        CEditContextTarget* pExpected;
    } steps[] = {
        {32923, pStrips},  // no target: the track strips take the focus
        {32923, pLanes},   // then the arrangement's lanes beside them
        {32922, pStrips},  // and back
        {32921, pStrips},  // the strips cannot be closed
        {32922, nullptr},  // back past the first pane: somewhere else in the ring
        {32923, pStrips},
    };
    for (const auto& step : steps)
    {
        command(step.nCommand);
        if (step.pExpected != nullptr)
            EXPECT_EQ(step.pExpected, context.GetActiveTarget()) << step.nCommand;
        else
            EXPECT_NE(pStrips, context.GetActiveTarget()) << step.nCommand;
    }
    EXPECT_TRUE(m_pFrame->GetTrackView()->IsWindowVisible());
    context.SetActiveTarget(nullptr);
}

TEST_F(ShellMainFrame, TheAutomationDisplayOpensTheLanesAndClosesThemAgain)
{
    CArrangeViewTracks* pTracks = m_pFrame->GetArrangeViewTracks();
    CArrangeViewBuses* pBuses = m_pFrame->GetArrangeViewBuses();
    ASSERT_NE(nullptr, pTracks);
    ASSERT_NE(nullptr, pBuses);
    ASSERT_FALSE(m_pFrame->AreTrackLanesZoomed());
    ASSERT_FALSE(m_pFrame->AreBusLanesZoomed());
    ASSERT_EQ(0, m_pFrame->GetAutomationMode());
    struct
    {
        const char* step;
        std::function<void()> action;
        int nMode;
        BOOL bTracksZoomed, bBusesZoomed;
    } steps[] = {
        {"Show/Hide Track Automation", [&] { m_pFrame->SendMessage(WM_COMMAND, 33103, 0); }, 1, TRUE, TRUE},
        {"again", [&] { m_pFrame->SendMessage(WM_COMMAND, 33103, 0); }, 0, FALSE, FALSE},
        {"mode 1 with the lanes", [&] { m_pFrame->SetAutomationMode(1, TRUE); }, 1, TRUE, TRUE},
        {"mode 1 again closes them", [&] { m_pFrame->SetAutomationMode(1, TRUE); }, 0, FALSE, FALSE},
        {"the bus lanes alone", [&] { m_pFrame->ToggleBusLaneZoom(-1); }, 0, FALSE, TRUE},
        {"mode 0 again closes what is open", [&] { m_pFrame->SetAutomationMode(0, TRUE); }, 0, FALSE, FALSE},
        {"a mode above 1 is refused", [&] { m_pFrame->SetAutomationMode(2, TRUE); }, 0, FALSE, FALSE},
        {"toggled on", [&] { m_pFrame->ToggleAutomationMode(); }, 1, TRUE, TRUE},
        {"the command with open lanes", [&] { m_pFrame->SendMessage(WM_COMMAND, 33103, 0); }, 0, FALSE, FALSE},
        {"the command with the track lanes open",
         [&] {
             m_pFrame->ToggleTrackLaneZoom(-1);
             m_pFrame->SendMessage(WM_COMMAND, 33103, 0);
         },
         0, FALSE, FALSE},
    };
    for (const auto& s : steps)
    {
        s.action();
        EXPECT_EQ(s.nMode, m_pFrame->GetAutomationMode()) << s.step;
        EXPECT_EQ(s.bTracksZoomed, m_pFrame->AreTrackLanesZoomed()) << s.step;
        EXPECT_EQ(s.bBusesZoomed, m_pFrame->AreBusLanesZoomed()) << s.step;
        EXPECT_EQ(s.nMode == 1, pTracks->IsShowingAutomation() != FALSE) << s.step;
        EXPECT_EQ(s.nMode == 1, pBuses->IsShowingAutomation() != FALSE) << s.step;
    }

    // A lane zoom the user set is what the lanes open to next time.
    m_pFrame->GetTrackRowsMgr().SetZoom(55.0);
    m_pFrame->ToggleTrackLaneZoom(-1);
    EXPECT_EQ(10.0, m_pFrame->GetTrackRowsMgr().GetZoom());
    m_pFrame->ToggleBusLaneZoom(-1);
    EXPECT_EQ(55.0, m_pFrame->GetBusRowsMgr().GetZoom());
}

TEST_F(ShellMainFrame, TheWheelGoesToThePaneUnderTheCursor)
{
    // The bus row and the groove matrix shown, so that every pane has room.
    m_pFrame->SendMessage(WM_COMMAND, 33100, 0);
    m_pFrame->SendMessage(WM_COMMAND, 32820, 0);
    m_pFrame->RecalcLayout();
    auto centre = [](CWnd* pWnd) {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc.CenterPoint();
    };
    CWnd* panes[] = {m_pFrame->GetTrackView(), m_pFrame->GetArrangeViewTracks(), m_pFrame->GetBusView(),
                     m_pFrame->GetArrangeViewBuses(), m_pFrame->GetGrooveViewTracks()};
    for (CWnd* pPane : panes)
    {
        ASSERT_NE(nullptr, pPane);
        CRect rc;
        pPane->GetWindowRect(&rc);
        ASSERT_FALSE(rc.IsRectEmpty()) << pPane->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(pPane, m_pFrame->RouteMouseWheel(0, -120, centre(pPane)))
            << pPane->GetRuntimeClass()->m_lpszClassName;
    }
    // Over the transport bar no pane takes it; the frame answers the message all the same.
    const CPoint overBar = centre(&m_pFrame->GetMainCtrlBar());
    EXPECT_EQ(nullptr, m_pFrame->RouteMouseWheel(0, 120, overBar));
    EXPECT_EQ(TRUE, m_pFrame->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(overBar.x, overBar.y)));
}

// A wheel turned over the arrangement's track lanes, with the focus on them, comes to the lanes
// through the main window's routing rather than as the splitter's scroll of their whole row;
// over the ruler, which no routing takes, the splitter scrolls as before.
TEST_F(ShellMainFrame, AWheelOverTheLanesReachesTheMainWindowsRouting)
{
    m_pFrame->RecalcLayout();
    CWnd* pLanes = m_pFrame->GetArrangeViewTracks();
    CWnd* pStrips = m_pFrame->GetTrackView();
    CWnd* pRuler = m_pFrame->GetArrangeTimeScaleView();
    ASSERT_NE(nullptr, pLanes);
    ASSERT_NE(nullptr, pStrips);
    ASSERT_NE(nullptr, pRuler);
    g_scrolls.clear();
    g_scrollWatched.clear();
    for (CWnd* pPane : {pLanes, pStrips, pRuler})
        g_scrollWatched.emplace_back(pPane->GetSafeHwnd(), reinterpret_cast<WNDPROC>(::SetWindowLongPtr(
                                                                pPane->GetSafeHwnd(), GWLP_WNDPROC,
                                                                reinterpret_cast<LONG_PTR>(&RecordScrolls))));
    auto centre = [](CWnd* pWnd) {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc.CenterPoint();
    };
    ASSERT_EQ(pLanes, m_pFrame->RouteMouseWheel(0, -120, centre(pLanes)));

    pLanes->SetFocus();
    HeadlessMouseInput(WM_MOUSEWHEEL, centre(pLanes).x, centre(pLanes).y, -120);
    HeadlessPumpMessages();
    EXPECT_TRUE(g_scrolls.empty());

    pRuler->SetFocus();
    HeadlessMouseInput(WM_MOUSEWHEEL, centre(pRuler).x, centre(pRuler).y, -120);
    HeadlessPumpMessages();
    EXPECT_NE(g_scrolls.end(), std::find(g_scrolls.begin(), g_scrolls.end(), std::make_pair(pRuler->GetSafeHwnd(), static_cast<UINT>(WM_VSCROLL))));

    for (const auto& [hPane, pfnOld] : g_scrollWatched)
        ::SetWindowLongPtr(hPane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOld));
    g_scrollWatched.clear();
}

TEST_F(ShellMainFrame, TheArrangementsZoomScrollAndSnapTravelWithTheProject)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    auto& hScroll = m_pFrame->GetHScrollMgr();
    hScroll.SetZoom(1.1);
    hScroll.SetPosition(3840);
    m_pFrame->GetTrackRowsMgr().SetTop(3);
    m_pFrame->GetBusRowsMgr().SetTop(2);
    m_pFrame->GetSnapper().SetGrid(5);
    m_pFrame->GetSnapper().SetSnapOn(FALSE);
    const std::string hostPath = m_hostFolder + "/View.mvp";
    const CString path(WindowsPathFromHost(hostPath.c_str()).c_str());
    ASSERT_TRUE(pDoc->OnSaveDocument(path));

    hScroll.SetZoom(0.5);
    hScroll.SetPosition(0);
    m_pFrame->GetTrackRowsMgr().SetTop(0);
    m_pFrame->GetBusRowsMgr().SetTop(0);
    m_pFrame->GetSnapper().SetGrid(0);
    ASSERT_TRUE(pDoc->OnOpenDocument(path));
    // The zoom comes back as a float.
    EXPECT_EQ(static_cast<double>(1.1f), hScroll.GetZoom());
    EXPECT_EQ(3840, hScroll.GetPosition());
    EXPECT_EQ(3, m_pFrame->GetTrackRowsMgr().GetTop());
    EXPECT_EQ(2, m_pFrame->GetBusRowsMgr().GetTop());
    EXPECT_EQ(5, m_pFrame->GetSnapper().GetKind());
    EXPECT_FALSE(m_pFrame->GetSnapper().IsSnapOn());
}

TEST_F(ShellMainFrame, ADelayedLayoutRunsAtIdleTime)
{
    CTabInspectorBar* pTabs = m_pFrame->GetTabInspectorBar();
    ASSERT_NE(nullptr, pTabs);
    m_pFrame->RecalcLayout();
    const int nBefore = RectInFrame(m_pFrame, pTabs).Height();
    pTabs->SetDockedHeight(nBefore + 40);
    EXPECT_EQ(nBefore, RectInFrame(m_pFrame, pTabs).Height());
    m_pFrame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(nBefore + 40, RectInFrame(m_pFrame, pTabs).Height());
}

TEST_F(ShellMainFrame, ViewCommandsWithoutTheirViewsAreGreyedAndTheOthersEnabled)
{
    struct
    {
        UINT nId;
        BOOL bEnabled;
    } cases[] = {
        {33104, TRUE}, {33105, TRUE}, {33106, TRUE},  // the pattern editor's tools: the editor exists
        {32819, TRUE},  {32820, TRUE},  {33100, TRUE},  {32850, TRUE},
    };
    for (const auto& c : cases)
    {
        CEnableState state;
        state.m_nID = c.nId;
        ASSERT_TRUE(m_pFrame->OnCmdMsg(c.nId, CN_UPDATE_COMMAND_UI, &state, nullptr)) << c.nId;
        EXPECT_EQ(c.bEnabled, state.bEnabled) << c.nId;
    }
}

TEST_F(ShellMainFrame, ActivatingTheWindowGivesTheShownPatchBrowserTheFocusBack)
{
    CPopupPatchBrowser* pBrowser = m_pFrame->GetPatchBrowser();
    ASSERT_NE(nullptr, pBrowser);
    pBrowser->ShowWindow(SW_SHOWNA);
    m_pFrame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(pBrowser->m_hWnd, ::GetActiveWindow());
    m_pFrame->HidePatchBrowser();
    m_pFrame->SetActiveWindow();
    m_pFrame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(m_pFrame->m_hWnd, ::GetActiveWindow());
}

TEST_F(ShellMainFrame, TheBusLanesAreTheAuxBusesTheMainBusAndTheTempoLane)
{
    // A new project: four aux buses and the main bus.
    EXPECT_EQ(6, m_pFrame->GetBusLaneCount());
}

namespace
{
    // The main window with an instrument track, the instruments listed by their managers.
    class ShellMainFrameWithInstrument : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            // Before the start: the managers list the test instruments' libraries.
            plugintest::RegisterTestPlugIns();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_NE(nullptr, m_pFrame = StartWithoutBarState());
            m_pDoc = m_pApp->GetOpenDocument();
            m_pModel = m_pDoc->GetMidiDoc();
            ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
            ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &m_pTrack));
            ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(m_pTrack->GetId(), TRUE, nullptr)));
            m_pDoc->UpdateAllViews(nullptr, 0x8 | 0x20 | CDeviceChainView::kHintRebuild, nullptr);
            m_pFrame->UpdateInspectorLayout();
            HeadlessPumpMessages();
        }
        void TearDown() override
        {
            ShellStartup::TearDown();
            testplugins::RevokeTestPlugIns();
        }

        CMainFrame* m_pFrame = nullptr;
        CMorvaDoc* m_pDoc = nullptr;
        CMidiDoc* m_pModel = nullptr;
        CTrack* m_pTrack = nullptr;
    };

    // A press and a release of the button at the window's point, the mouse moved there first.
    void ClickAt(HWND hWnd, UINT uDown, UINT uUp, CPoint at)
    {
        for (UINT uMsg : {static_cast<UINT>(WM_MOUSEMOVE), uDown, uUp})
        {
            ASSERT_TRUE(HeadlessMouseInputAt(hWnd, uMsg, at.x, at.y, 0));
            HeadlessPumpMessages();
        }
    }
}

// A chain saved by the device chain's save button, and by its twin in the track strip's menu,
// is offered at once by the menus of chain files: saving has the main window read their folder
// again.
TEST_F(ShellMainFrameWithInstrument, AChainSavedFromTheInspectorOrTheStripMenuIsOfferedAtOnce)
{
    const CString folder = GetAppConfig()->GetDeviceChainsFolder();
    ASSERT_TRUE(std::filesystem::is_directory(HostPathFromWindows(folder)));
    auto offered = [](LPCWSTR pszName) {
        CMenu menu;
        EXPECT_TRUE(menu.CreatePopupMenu());
        EXPECT_EQ(S_OK, AppendDeviceChainFileMenu(&menu, 5000, TRUE));
        bool bFound = false;
        CMenu* pFiles = menu.GetSubMenu(0);
        for (int i = 0; pFiles != nullptr && i < pFiles->GetMenuItemCount(); ++i)
        {
            CString text;
            pFiles->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            bFound = bFound || text == pszName;
        }
        menu.DestroyMenu();
        return bFound;
    };
    EXPECT_FALSE(offered(u"From Inspector"));
    EXPECT_FALSE(offered(u"From Strip"));

    CDeviceChainView* pChain = m_pFrame->GetContainerInspBar().GetDeviceChainView();
    ASSERT_NE(nullptr, pChain);
    ASSERT_NE(nullptr, pChain->GetSaveChainButton());
    ASSERT_TRUE(pChain->GetSaveChainButton()->IsVisible());
    HeadlessQueueFileDialogAnswer(folder + u"\\From Inspector");
    ClickAt(pChain->m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, pChain->GetSaveChainButton()->GetRect().CenterPoint());
    EXPECT_TRUE(std::filesystem::exists(HostPathFromWindows(folder) + "/From Inspector.MvH"));
    EXPECT_TRUE(offered(u"From Inspector"));

    // The strip menu's item, found through the menu's table of ids.
    CTrackStrip* pStrip = m_pFrame->GetTrackView()->FindStripByTrackId(m_pTrack->GetId());
    ASSERT_NE(nullptr, pStrip);
    CMenu strip;
    ASSERT_NE(nullptr, pStrip->BuildStripMenu(&strip));
    UINT nSave = 0;
    const CMenuCommandTable& ids = pStrip->GetMenuIds();
    for (UINT nId = ids.GetFirstId(); nId < ids.GetNextId() && nSave == 0; ++nId)
        if (const CMenuCommandTable::CAction* pAction = ids.Find(nId); pAction && pAction->nKind == CTrackStrip::kMenuSaveChain)
            nSave = nId;
    strip.DestroyMenu();
    ASSERT_NE(0u, nSave);
    HeadlessQueueMenuChoice(nSave);
    HeadlessQueueFileDialogAnswer(folder + u"\\From Strip");
    ClickAt(pStrip->m_hWnd, WM_RBUTTONDOWN, WM_RBUTTONUP, pStrip->GetNameRect().CenterPoint());
    EXPECT_TRUE(std::filesystem::exists(HostPathFromWindows(folder) + "/From Strip.MvH"));
    EXPECT_TRUE(offered(u"From Strip"));
}

// A stopped program with nothing changing paints nothing however many ticks go by (a hundred
// refresh timer ticks on the manual clock, after seventy to settle): every repaint costs the
// drawing and, where pixels change, a present on the display. A failure names the area painted
// and the windows under its centre.
TEST_F(ShellTickOnACard, AStoppedProgramsTicksPaintNothing)
{
    ManualClock clock;
    HWND hFrame = m_pFrame->GetSafeHwnd();
    auto ticks = [&](int n) {
        std::vector<std::string> painted;
        for (int i = 0; i < n; ++i)
        {
            clock.AdvanceBy(std::chrono::milliseconds(CMainFrame::kRefreshPeriodMs));
            HeadlessPumpMessages();
            RECT rc{};
            ASSERT_TRUE(HeadlessTakeSurfaceChanges(hFrame, &rc));
            if (::IsRectEmpty(&rc))
                continue;
            POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ::ClientToScreen(hFrame, &pt);
            std::string what = "tick " + std::to_string(i) + " [" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                               std::to_string(rc.right) + "," + std::to_string(rc.bottom) + "]";
            for (HWND h = ::WindowFromPoint(pt); h != nullptr; h = ::GetParent(h))
            {
                WCHAR cls[64] = {};
                ::GetClassName(h, cls, 64);
                what += " <";
                for (const WCHAR* c = cls; *c; ++c)
                    what += static_cast<char>(*c);
                what += ":" + std::to_string(::GetDlgCtrlID(h)) + ">";
            }
            painted.push_back(what);
        }
        for (const std::string& s : painted)
            ADD_FAILURE() << s;
    };
    const LONG lTicks = m_pFrame->GetTickCounter();
    for (int i = 0; i < 70; ++i)
    {
        clock.AdvanceBy(std::chrono::milliseconds(CMainFrame::kRefreshPeriodMs));
        HeadlessPumpMessages();
    }
    RECT rc{};
    HeadlessTakeSurfaceChanges(hFrame, &rc);
    ticks(100);
    EXPECT_LE(lTicks + 150, m_pFrame->GetTickCounter());
}
