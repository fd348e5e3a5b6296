// The arrangement's time ruler in the started program, on the data project (two MIDI tracks):
// clicks and drags given as mouse input through the ruler's window, checked at the transport
// (play position, loop points), the meter map and the ruler's pixels.

#include "CArrangeTimeScaleView.h"
#include "CBitmapCache.h"
#include "CCommandHistory.h"
#include "CDC.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "Headless.h"
#include "MenuApi.h"
#include "ReferencePicture.h"
#include "ShellOnDataProject.h"
#include "ShellTestApp.h"
#include "SkinColors.h"
#include "SyntheticInput.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
class TimeRuler : public shelltest::ShellOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOnDataProject("/projects/TwoMidiTracks.mvp"));
        m_pRuler = m_pFrame->GetArrangeTimeScaleView();
        ASSERT_NE(nullptr, m_pRuler);
        // A quarter note is a fortieth of the width; the snap grid a quarter note.
        m_pFrame->GetHScrollMgr().SetZoom(0.025);
        m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
        HeadlessPumpMessages();
        Transport()->Locate(0);
        // No loop shown unless a test sets one (a click inside it would grab the loop).
        Transport()->SetLoopOn(FALSE, FALSE);
        m_pDoc->SetModifiedFlag(FALSE);
        m_nHistory = GetCommandHistory()->GetPosition();
        // One clock for the whole test, so that each gesture comes later than the one before
        // (a second click at the same point would otherwise read as a double click).
        m_pInput = std::make_unique<SyntheticInput>();
    }

    void TearDown() override
    {
        m_pInput.reset();
        ShellStartup::TearDown();
    }

    CTransport* Transport() { return GetTransport(); }
    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    LONG Q() { return Model()->GetTicksPerQuarter(); }
    int X(LONG lTick) { return m_pRuler->TickToX(lTick); }
    // A y inside the bottom band.
    int BandY() { return m_pRuler->GetBandTop() + 2; }
    void SetLoop(LONG lStart, LONG lEnd)
    {
        ASSERT_EQ(S_OK, Transport()->SetLoop(lStart, lEnd, TRUE, FALSE));
        HeadlessPumpMessages();
    }
    LONG LoopStart() { return Transport()->GetLoopStart(FALSE); }
    LONG LoopEnd() { return Transport()->GetLoopEnd(FALSE); }

    // A press, a walk of moves and a release in the ruler, optionally with a key held and a
    // step done before the release.
    void Drag(int x0, int x1, UINT vkHeld = 0, std::function<void()> beforeUp = nullptr)
    {
        SyntheticInput& input = *m_pInput;
        HWND hWnd = m_pRuler->m_hWnd;
        const int y = BandY();
        // Past the double-click time of the previous gesture's click.
        input.After(1000);
        if (vkHeld)
            input.Key(vkHeld, true);
        input.Mouse(WM_MOUSEMOVE, hWnd, x0, y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, x0, y);
        for (int i = 1; i <= 6 && x0 != x1; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, x0 + (x1 - x0) * i / 6, y);
        if (beforeUp)
            input.After(20).Do(beforeUp);
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, x1, y);
        if (vkHeld)
            input.After(10).Key(vkHeld, false);
        input.Run();
        HeadlessPumpMessages();
    }

    CArrangeTimeScaleView* m_pRuler = nullptr;
    int m_nHistory = 0;
    std::unique_ptr<SyntheticInput> m_pInput;
};
}

// A click where nothing is hit relocates to the snapped click (Shift: unsnapped), and so does a
// drag to where it is let go (from the now measure, the now measure dragged along), but not
// while a pattern plays in preview, nor while MIDI is recorded (into the arrangement, or into a
// pattern that plays in a loop), when the now measure stays too; the document is marked
// modified either way.
TEST_F(TimeRuler, AClickRelocatesToTheSnappedTimeUnlessAPatternPreviewRunsOrMidiIsRecorded)
{
    struct Case
    {
        const char* name;
        UINT vkHeld;
        LONG lPlayMode;
        LONG lRecordMode;  // the MIDI recorder's mode, 0: not recording
        LONG lClickTick;
        LONG lReleaseTick;
        LONG lExpected;  // -1: stays at 0
    };
    const LONG q = Q();
    const Case cases[] = {
        {"snapped to the nearest quarter", 0, 0, 0, 9 * q + q / 3, 9 * q + q / 3, 9 * q},
        {"Shift: not snapped", VK_SHIFT, 0, 0, 9 * q + q / 3, 9 * q + q / 3, -2},
        {"a drag: where it is let go", 0, 0, 0, 9 * q, 12 * q, 12 * q},
        {"pattern preview: not moved", 0, 1, 0, 9 * q, 9 * q, -1},
        {"recording the arrangement: not moved", 0, 0, CRecorder::kArrangement, 9 * q, 9 * q, -1},
        {"recording the arrangement: not dragged", 0, 0, CRecorder::kArrangement, 9 * q, 12 * q, -1},
        {"recording a looped pattern: not moved", 0, 1, CRecorder::kPattern, 9 * q, 9 * q, -1},
        {"the now measure dragged", 0, 0, 0, q / 2, 12 * q, 12 * q},
        {"recording the arrangement: the now measure not dragged", 0, 0, CRecorder::kArrangement, q / 2, 12 * q, -1},
    };
    CRecorder* pRecorder = dynamic_cast<CRecorder*>(Transport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transport()->Locate(0);
        // The UI tick puts the now measure at the position.
        CTimeScaleBaseView::ResetTickThrottle();
        m_pDoc->UpdateAllViews(nullptr, 0x800);
        Transport()->SetPlayMode(c.lPlayMode);
        if (c.lRecordMode != 0)
        {
            ASSERT_EQ(S_OK, pRecorder->StartRecording(c.lRecordMode));
            ASSERT_TRUE(pRecorder->IsRecording());
        }
        m_pDoc->SetModifiedFlag(FALSE);
        const int x = X(c.lClickTick);
        // The now measure the ruler shows while the button is still down.
        LONG lDragged = -1;
        Drag(x, X(c.lReleaseTick), c.vkHeld, [&] { lDragged = m_pRuler->GetDraggedNowTick(); });
        if (c.lRecordMode != 0)
        {
            EXPECT_EQ(S_OK, pRecorder->AbortRecording());
        }
        const LONG lExpected = c.lExpected == -2 ? m_pRuler->PixelsToTicks(x) + m_pRuler->GetOriginTicks()
                                                 : (c.lExpected < 0 ? 0 : c.lExpected);
        EXPECT_EQ(lExpected, Transport()->GetPlayPosition(FALSE));
        if (c.lClickTick < 4 * q)
        {
            EXPECT_EQ(lExpected, lDragged) << "the dragged now measure";
        }
        EXPECT_TRUE(m_pDoc->IsModified());
        Transport()->SetPlayMode(0);
    }
    EXPECT_EQ(m_nHistory, GetCommandHistory()->GetPosition());
}

// The loop flags: a drag moves a point (snapped, the start kept 960 ticks before the end), a
// click on a flag or a drag that leaves the loop as it was relocates instead, the whole loop keeps its
// length and stops at 0, and Esc restores the points without relocating.
TEST_F(TimeRuler, LoopFlagDragsAndClicks)
{
    const LONG q = Q();
    const LONG bar = 4 * q;
    struct Case
    {
        const char* name;
        LONG lStart, lEnd;      // the loop before
        int nGrab;              // 2 start flag, 3 end flag, 5 inside the loop
        LONG lTo;               // the tick the pointer goes to (grab point + this)
        bool bEscape;
        LONG lExpStart, lExpEnd;
        LONG lExpPlay;          // the play position after (-1: unchanged at 0)
    };
    const Case cases[] = {
        {"end flag dragged two bars right", 4 * bar, 8 * bar, 3, 2 * bar, false, 4 * bar, 10 * bar, -1},
        {"start flag dragged onto the end", 4 * bar, 8 * bar, 2, 5 * bar, false, 8 * bar - 960, 8 * bar, -1},
        {"start flag of a shortest loop stays, so the release relocates", 0, 960, 2, bar, false, 0, 960, bar},
        {"whole loop dragged left past 0 keeps its length", 2 * bar, 4 * bar, 5, -3 * bar, false, 0, 2 * bar, -1},
        {"Esc restores the loop and does not relocate", 4 * bar, 8 * bar, 3, 2 * bar, true, 4 * bar, 8 * bar, -1},
        {"a click on the end flag relocates to the click", 4 * bar, 8 * bar, 3, 0, false, 4 * bar, 8 * bar, 8 * bar},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transport()->Locate(0);
        SetLoop(c.lStart, c.lEnd);
        const int h = CTimeScaleBaseView::GetBandHeight();
        // The grab point: inside the flag's triangle box, near its vertical edge (on the tick).
        int x0 = 0;
        switch (c.nGrab)
        {
        case 2: x0 = X(c.lStart) + 1; break;
        case 3: x0 = X(c.lEnd) - 1; break;
        default: x0 = (X(c.lStart) + h + X(c.lEnd) - h) / 2; break;
        }
        ASSERT_EQ(c.nGrab, m_pRuler->HitTest(0, CPoint(x0, BandY())));
        const int x1 = x0 + m_pRuler->TicksToPixels(c.lTo);
        std::function<void()> escape;
        if (c.bEscape)
            escape = [this] {
                m_pRuler->SetFocus();
                HeadlessKeyInput(VK_ESCAPE, TRUE);
                HeadlessKeyInput(VK_ESCAPE, FALSE);
                HeadlessPumpMessages();
            };
        Drag(x0, std::max(0, x1), 0, escape);
        EXPECT_EQ(c.lExpStart, LoopStart());
        EXPECT_EQ(c.lExpEnd, LoopEnd());
        EXPECT_EQ(c.lExpPlay < 0 ? 0 : c.lExpPlay, Transport()->GetPlayPosition(FALSE));
        EXPECT_EQ(0, m_pRuler->GetDragKind());
    }
}

// The time-signature menu: Delete is refused for the first change; on a later one it removes it
// as one command undo restores.
TEST_F(TimeRuler, TheMenuDeletesALaterTimeSignatureButNeverTheFirst)
{
    CMeterKeySigMap& map = Model()->GetMeterKeySigMap();
    CMeterKey threeFour(3, 3, 2, 0);
    ASSERT_TRUE(SUCCEEDED(Model()->InsertMeterKey(map.MbtToTicks(3, 1, 0), &threeFour, TRUE, nullptr)));
    HeadlessPumpMessages();
    ASSERT_EQ(2u, map.size());
    const int nHistory = GetCommandHistory()->GetPosition();
    auto menuAt = [this](LONG lTick, UINT nChoice) {
        CPoint pt(X(lTick) + 2, BandY());
        m_pRuler->ClientToScreen(&pt);
        HeadlessQueueMenuChoice(nChoice);
        m_pRuler->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pRuler->m_hWnd), MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    };
    menuAt(Q(), CTimeScaleBaseView::kCmdDeleteTimeSignature);
    EXPECT_EQ(2u, map.size()) << "the first time signature stays";
    menuAt(map.MbtToTicks(3, 2, 0), CTimeScaleBaseView::kCmdDeleteTimeSignature);
    EXPECT_EQ(1u, map.size());
    EXPECT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(2u, map.size());
}

// The menu opens from a right click given as mouse input, once, at the clicked time
// signature: there Delete removes it.
namespace
{
int g_nRulerMenus = 0;
HWND g_hRuler = nullptr;
HHOOK g_hMenuHook = nullptr;
LRESULT CALLBACK CountRulerMenus(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (cwp->message == WM_INITMENUPOPUP && cwp->hwnd == g_hRuler)
        ++g_nRulerMenus;
    return CallNextHookEx(g_hMenuHook, nCode, wParam, lParam);
}
}

TEST_F(TimeRuler, ARightClickOpensTheTimeSignatureMenuOnce)
{
    CMeterKeySigMap& map = Model()->GetMeterKeySigMap();
    CMeterKey threeFour(3, 3, 2, 0);
    ASSERT_TRUE(SUCCEEDED(Model()->InsertMeterKey(map.MbtToTicks(3, 1, 0), &threeFour, TRUE, nullptr)));
    HeadlessPumpMessages();
    ASSERT_EQ(2u, map.size());
    g_nRulerMenus = 0;
    g_hRuler = m_pRuler->m_hWnd;
    g_hMenuHook = SetWindowsHookEx(WH_CALLWNDPROC, CountRulerMenus, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, g_hMenuHook);
    const int x = X(map.MbtToTicks(3, 2, 0)) + 2;
    HeadlessQueueMenuChoice(CTimeScaleBaseView::kCmdDeleteTimeSignature);
    SyntheticInput& input = *m_pInput;
    input.After(1000).Mouse(WM_MOUSEMOVE, m_pRuler->m_hWnd, x, BandY());
    input.After(10).Mouse(WM_RBUTTONDOWN, m_pRuler->m_hWnd, x, BandY());
    input.After(20).Mouse(WM_RBUTTONUP, m_pRuler->m_hWnd, x, BandY());
    input.Run();
    HeadlessPumpMessages();
    EXPECT_TRUE(UnhookWindowsHookEx(g_hMenuHook));
    EXPECT_EQ(1, g_nRulerMenus);
    EXPECT_EQ(1u, map.size()) << "the chosen Delete reached the clicked time signature";
}

// Beat lines: in 4/4 the third beat's line starts at mid-band, the others lower; in 3/4 all are
// short. Measure 2 is 4/4, measure 3 is 3/4 (measure 1 holds the now measure's fill).
TEST_F(TimeRuler, BeatLinesStartAtMidBandOnlyForTheMiddleOfA44Measure)
{
    CMeterKeySigMap& map = Model()->GetMeterKeySigMap();
    CMeterKey threeFour(3, 3, 2, 0);
    ASSERT_TRUE(SUCCEEDED(Model()->InsertMeterKey(map.MbtToTicks(3, 1, 0), &threeFour, TRUE, nullptr)));
    m_pFrame->GetHScrollMgr().SetZoom(0.08);  // wide measures: one label per measure, beats drawn
    m_pRuler->Invalidate(FALSE);
    HeadlessPumpMessages();
    const int top = m_pRuler->GetBandTop();
    CRect client;
    m_pRuler->GetClientRect(&client);
    const int yMid = top + (client.bottom - top) / 2;
    const COLORREF crLine = GetSkinColor(52);
    auto lineAt = [&](int nMeasure, int nBeat, int y) {
        return HeadlessGetPixel(m_pRuler->m_hWnd, X(map.MbtToTicks(nMeasure, nBeat, 0)), y) == crLine;
    };
    struct Case
    {
        int nMeasure, nBeat;
        bool bFromMid;
    };
    const Case cases[] = {{2, 2, false}, {2, 3, true}, {2, 4, false}, {3, 2, false}, {3, 3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "measure " << c.nMeasure << " beat " << c.nBeat);
        EXPECT_TRUE(lineAt(c.nMeasure, c.nBeat, client.bottom - 2));
        EXPECT_EQ(c.bFromMid, lineAt(c.nMeasure, c.nBeat, yMid + 1));
    }
}

// The UI tick (hint 0x800) moves the now measure to a stopped transport's position and, past
// 80 % of the page, scrolls the arrangement so that it shows; at most one tick in 100 ms is
// handled.
TEST_F(TimeRuler, TheTickMovesTheNowMeasureAndKeepsItInView)
{
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    const LONG bar = 4 * Q();
    // One tick first, so that the start's "no scroll" tick is spent.
    CTimeScaleBaseView::ResetTickThrottle();
    m_pDoc->UpdateAllViews(nullptr, 0x800);
    mgr.SetPosition(0);
    struct Case
    {
        LONG lLocate;
        bool bScrolls;
    };
    const LONG lPage = mgr.GetPage();
    const Case cases[] = {{2 * bar, false}, {lPage + 4 * bar, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lLocate);
        mgr.SetPosition(0);
        ASSERT_EQ(S_OK, Transport()->Locate(c.lLocate));
        CTimeScaleBaseView::ResetTickThrottle();
        m_pDoc->UpdateAllViews(nullptr, 0x800);
        EXPECT_EQ(c.lLocate, m_pRuler->GetNowTick());
        if (c.bScrolls)
        {
            EXPECT_GT(mgr.GetPosition(), 0);
            EXPECT_LE(mgr.GetPosition(), c.lLocate);
            EXPECT_GT(mgr.GetPosition() + lPage, c.lLocate);
        }
        else
            EXPECT_EQ(0, mgr.GetPosition());
        // A second tick within 100 ms is not handled.
        ASSERT_EQ(S_OK, Transport()->Locate(bar));
        m_pDoc->UpdateAllViews(nullptr, 0x800);
        EXPECT_EQ(c.lLocate, m_pRuler->GetNowTick());
    }
}

// The skinned header above the band is bitmap 17092 tiled from the window's top-left corner, also
// when only a rectangle starting inside a tile, or inside the header's rows, is painted again
// (each paint takes the tiles from the bitmap cache rather than loading the bitmap anew).
TEST_F(TimeRuler, TheHeaderIsTheHeaderBitmapTiledFromTheLeftEdgeInEveryRepaint)
{
    ASSERT_TRUE(m_pRuler->IsFullDrawing());
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->AddRef(17092);
    CBitmap* pHeader = pCache->Lookup(17092);
    const CSize tile = GetBitmapSize(pHeader);
    ASSERT_GT(tile.cx, 1);
    CRect client;
    m_pRuler->GetClientRect(&client);
    // The rows the border skin over the band leaves to the header.
    const int nRows = std::min<int>(tile.cy, m_pRuler->GetBandTop() - 7);
    ASSERT_GT(nRows, 0);
    ASSERT_GT(client.Width(), 3 * tile.cx);
    // The tile's pixels, read before the paints (a bitmap is selected into one DC at a time).
    std::vector<COLORREF> pixels;
    {
        CDC dcTile;
        ASSERT_TRUE(dcTile.CreateCompatibleDC(nullptr));
        CBitmap* pOld = dcTile.SelectObject(pHeader);
        for (int y = 0; y < nRows; ++y)
            for (int x = 0; x < tile.cx; ++x)
                pixels.push_back(dcTile.GetPixel(x, y));
        dcTile.SelectObject(pOld);
    }
    // The first column that differs from the tiled bitmap in the header's rows, -1 for none.
    auto firstWrongColumn = [&]() {
        for (int x = 0; x < client.right; ++x)
            for (int y = 0; y < nRows; ++y)
                if (HeadlessGetPixel(m_pRuler->m_hWnd, x, y) != pixels[static_cast<size_t>(y * tile.cx + x % tile.cx)])
                    return x;
        return -1;
    };
    m_pRuler->Invalidate(FALSE);
    m_pRuler->UpdateWindow();
    EXPECT_EQ(-1, firstWrongColumn()) << "full paint";
    // A header row that differs from the first: a repaint starting there shows whether the
    // header keeps its place or starts again at the repaint's top.
    int yInside = 1;
    while (yInside < nRows && pixels[static_cast<size_t>(yInside * tile.cx)] == pixels[0])
        ++yInside;
    ASSERT_LT(yInside, nRows) << "the header's rows are all alike";
    // Each repaint is painted over in another colour first: only the repaint can restore it.
    // From inside the second tile on; from inside the first tile and a row inside the header.
    const CRect parts[] = {CRect(tile.cx + tile.cx / 2, 0, client.right, client.bottom),
                           CRect(tile.cx / 2, yInside, client.right, client.bottom)};
    for (const CRect& part : parts)
    {
        {
            CClientDC dc(m_pRuler);
            dc.FillSolidRect(&part, RGB(255, 0, 255));
        }
        m_pRuler->InvalidateRect(&part, FALSE);
        m_pRuler->UpdateWindow();
        EXPECT_EQ(-1, firstWrongColumn()) << "repaint from x = " << part.left << ", y = " << part.top;
    }
    pCache->Release(17092);
}

// The ruler's picture at two zooms beside its references: wide measures, each labelled, with
// their beat lines (a 3/4 time signature from measure 5, highlighted where it starts), then
// narrow ones labelled every few measures; the loop over measures 2 to 3 with its flags and the
// now measure at measure 7 in both.
TEST_F(TimeRuler, TheRulerAtTwoZoomsMatchesItsReferences)
{
    CMeterKeySigMap& map = Model()->GetMeterKeySigMap();
    CMeterKey threeFour(3, 3, 2, 0);
    ASSERT_TRUE(SUCCEEDED(Model()->InsertMeterKey(map.MbtToTicks(5, 1, 0), &threeFour, TRUE, nullptr)));
    SetLoop(map.MbtToTicks(2, 1, 0), map.MbtToTicks(4, 1, 0));
    ASSERT_EQ(S_OK, Transport()->Locate(map.MbtToTicks(7, 2, 0)));
    CTimeScaleBaseView::ResetTickThrottle();
    m_pDoc->UpdateAllViews(nullptr, 0x800);
    struct Case
    {
        const char* name;
        double dZoom;
    };
    for (const Case& c : {Case{"ArrangeRulerWideMeasures", 0.06}, Case{"ArrangeRulerNarrowMeasures", 0.008}})
    {
        SCOPED_TRACE(c.name);
        m_pFrame->GetHScrollMgr().SetZoom(c.dZoom);
        m_pFrame->GetHScrollMgr().SetPosition(0);
        m_pRuler->Invalidate(FALSE);
        HeadlessPumpMessages();
        ExpectWindowLikeReference(m_pRuler->GetSafeHwnd(), "views", c.name);
    }
}
