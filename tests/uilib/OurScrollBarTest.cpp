// The owner-drawn scroll bar: its standard messages, the thumb's sizes and places (drawn
// headless), the repeat of a press on the track (500 ms, then every 100 ms until the thumb
// reaches the pointer), thumb dragging, and the zoom drag: the thumb lengthened by 10 pixels
// across a horizontal bar and by 17 across a vertical one, the pointer hidden and put back on
// the thumb centre, and zoom mode ending on a release outside the bar or a lost capture.

#include "CHScrollZoomMgr.h"
#include "COurFlatScrollBar.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum
{
    IDB_T_ARROW_FIRST = 3001,
    IDB_T_ARROW_SECOND = 3002,
    IDC_BAR = 100,
    IDC_VIEW = 101
};

const COLORREF kBack = RGB(10, 20, 30);
const COLORREF kFrame = RGB(200, 200, 200);
const COLORREF kThumb = RGB(0, 160, 0);

// The owner: records the scroll notifications (code, position, time) and the zoom mode, and
// moves the bar's position on page and line steps as an owner does.
class CBarOwner : public CWnd
{
public:
    struct Note
    {
        int nCode;
        int nPos;
        ULONGLONG nTime;
    };
    std::vector<Note> m_notes;
    int m_nZoomOn = 0;
    int m_nZoomOff = 0;
    IZoomTime* m_pZoomTime = nullptr;
    bool m_bStep = true;  // page and line steps move the bar
    COurScrollBar* m_pBar = nullptr;
    ULONGLONG m_nStart = 0;

    void Record(UINT nSBCode, UINT nPos, CScrollBar* pBar)
    {
        m_notes.push_back(Note{static_cast<int>(nSBCode), static_cast<int>(nPos), ::GetTickCount64() - m_nStart});
        if (!m_bStep || pBar == nullptr)
            return;
        SCROLLINFO si{};
        pBar->GetScrollInfo(&si, SIF_ALL);
        int nPos2 = si.nPos;
        switch (nSBCode)
        {
        case SB_PAGEDOWN: nPos2 += static_cast<int>(si.nPage); break;
        case SB_PAGEUP: nPos2 -= static_cast<int>(si.nPage); break;
        case SB_LINEDOWN: nPos2 += 10; break;
        case SB_LINEUP: nPos2 -= 10; break;
        default: return;
        }
        nPos2 = std::max(si.nMin, std::min(nPos2, si.nMax - static_cast<int>(si.nPage) + 1));
        pBar->SetScrollPos(nPos2, TRUE);
    }

protected:
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) { Record(nSBCode, nPos, pBar); }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) { Record(nSBCode, nPos, pBar); }
    afx_msg LRESULT OnZoomOn(WPARAM wParam, LPARAM)
    {
        ++m_nZoomOn;
        m_pZoomTime = reinterpret_cast<IZoomTime*>(wParam);
        return 0;
    }
    afx_msg LRESULT OnZoomOff(WPARAM, LPARAM)
    {
        ++m_nZoomOff;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarOwner, CWnd)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOnMsg, OnZoomOn)
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOffMsg, OnZoomOff)
END_MESSAGE_MAP()

// A view whose scrolling goes to the shared bar, as a splitter's pane.
class CLinkedView : public CWnd
{
public:
    CScrollBar* m_pBar = nullptr;
    CScrollBar* GetScrollBarCtrl(int) const override { return m_pBar; }
};

// A manager that records the zooms it is asked for.
class CRecordingMgr : public CScrollMgr
{
public:
    std::vector<int> m_fits;
    double m_dZoom = 10;
    int m_nAnchor = -1;
    void SetZoom(double d) override { m_dZoom = d; }
    void SetZoomKeepPosition(double d) override { m_dZoom = d; }
    void SetZoomAt(double d, int nAnchor, double, BOOL) override
    {
        m_dZoom = d;
        m_nAnchor = nAnchor;
    }
    void ZoomIn() override {}
    void ZoomOut() override {}
    BOOL CanZoomIn() override { return TRUE; }
    BOOL CanZoomOut() override { return TRUE; }
    double GetZoom() override { return m_dZoom; }
    double GetMinZoom() override { return 1; }
    double GetMaxZoom() override { return 100; }
    void SetTracking(BOOL) override {}
    double ZoomToFit(int nUnits) override
    {
        m_fits.push_back(nUnits);
        return 20;
    }
};

int CursorCount()
{
    int n = ::ShowCursor(TRUE);
    ::ShowCursor(FALSE);
    return n - 1;
}

class ScrollBarFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AfxSetResourceHandle(GetModuleHandle(nullptr));
        HeadlessSetMonitors(nullptr, 0);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 400, nullptr, nullptr));
        ASSERT_TRUE(m_view.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 20, 20, 300, 160, m_owner.m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_VIEW))));
    }
    void TearDown() override
    {
        m_pBar.reset();
        m_owner.DestroyWindow();
        HeadlessPumpMessages();
    }
    COurFlatScrollBar* MakeBar(int nStyle, const CRect& rc)
    {
        m_pBar = std::make_unique<COurFlatScrollBar>(&m_owner, nStyle, IDC_BAR);
        m_pBar->MoveWindow(&rc);
        m_pBar->m_crBackground = kBack;
        m_pBar->m_crFrame = kFrame;
        m_pBar->m_crThumb = kThumb;
        m_owner.m_pBar = m_pBar.get();
        m_view.m_pBar = m_pBar.get();
        return m_pBar.get();
    }
    // A horizontal bar with its zoom handle, driving mgr over 96,000 units in a 300-pixel view.
    void MakeZoomingBar(CHScrollZoomMgr<LONG>& mgr)
    {
        MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
        m_pBar->m_bZoomEnabled = TRUE;
        m_pBar->m_pScrollMgr = &mgr;
        mgr.AddWindow(&m_view);
        mgr.OnScroll(nullptr, 0, 300, 96000);
    }
    void SetInfo(int nMin, int nMax, UINT nPage, int nPos)
    {
        SCROLLINFO si{sizeof(si), SIF_ALL, nMin, nMax, nPage, nPos, 0};
        m_pBar->SetScrollInfo(&si, TRUE);
    }
    int ThumbLength() { return m_pBar->IsTimeAxis() ? m_pBar->GetThumbRect().Width() : m_pBar->GetThumbRect().Height(); }
    void SavePng(const char* name)
    {
        m_owner.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        std::string path = PicturePath(name);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_owner.m_hWnd, path.c_str()));
    }
    CPoint ScreenOf(CPoint pt)
    {
        m_pBar->ClientToScreen(&pt);
        return pt;
    }

    CBarOwner m_owner;
    CLinkedView m_view;
    std::unique_ptr<COurFlatScrollBar> m_pBar;
};
using OurScrollBar = ScrollBarFixture;
}  // namespace

TEST_F(OurScrollBar, AnswersTheStandardMessages)
{
    MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
    EXPECT_EQ(HTCLIENT, m_pBar->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(130, 305)));
    m_pBar->SendMessage(SBM_SETRANGE, 0, 100);
    EXPECT_EQ(0, m_pBar->SendMessage(SBM_SETPOS, 40, 0));   // 0 -> 40: the old position (0)
    EXPECT_EQ(40, m_pBar->SendMessage(SBM_SETPOS, 60, 0));  // 40 -> 60: 40
    EXPECT_EQ(0, m_pBar->SendMessage(SBM_SETPOS, 60, 0));   // unchanged: 0
    EXPECT_EQ(60, m_pBar->SendMessage(SBM_GETPOS));
    // A smaller range pulls the position in and answers the old one.
    EXPECT_EQ(60, m_pBar->SendMessage(SBM_SETRANGE, 0, 50));
    EXPECT_EQ(50, m_pBar->GetScrollPos());
    int nMin = -1, nMax = -1;
    m_pBar->GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(0, nMin);
    EXPECT_EQ(50, nMax);
    // The framework's calls reach the bar through its messages.
    SetInfo(0, 1000, 100, 300);
    SCROLLINFO si{};
    EXPECT_TRUE(m_pBar->GetScrollInfo(&si, SIF_ALL));
    EXPECT_EQ(1000, si.nMax);
    EXPECT_EQ(100u, si.nPage);
    EXPECT_EQ(300, si.nPos);
    // And through a linked view's GetScrollBarCtrl.
    SCROLLINFO siView{sizeof(si), SIF_POS, 0, 0, 0, 700, 0};
    m_view.SetScrollInfo(SB_HORZ, &siView, TRUE);
    EXPECT_EQ(700, m_pBar->GetScrollPos());
    EXPECT_EQ(700, m_view.GetScrollPos(SB_HORZ));
}

TEST_F(OurScrollBar, ThumbSizesAndPlaces)
{
    MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
    // 300 x 16: inside 1..299, arrows 14 wide, the track 15..285 (270 pixels).
    EXPECT_EQ(CRect(15, 1, 285, 15), m_pBar->GetTrackRect());
    EXPECT_EQ(CRect(1, 1, 15, 15), m_pBar->GetFirstArrowRect());
    EXPECT_EQ(CRect(285, 1, 299, 15), m_pBar->GetSecondArrowRect());
    struct Row
    {
        int nMin, nMax;
        UINT nPage;
        int nPos;
        int nStart, nLength;  // along the track
    } rows[] = {
        {0, 99, 50, 0, 0, 135},        // half a page
        {0, 99, 50, 50, 135, 135},     // at the end
        {0, 99, 100, 0, 0, 270},       // a page as large as the range: the whole track
        {0, 99, 500, 0, 0, 270},       // larger: still the whole track, and no division by zero
        {0, 999, 1, 0, 0, 12},         // a tiny page: the handle's 12 pixels, not 1
        {0, 999, 1, 999, 258, 12},     // at the end, moved back inside the track
        {0, 0, 0, 0, 0, 270},          // an empty range
        {5, 5, 3, 5, 0, 270},
    };
    for (const Row& r : rows)
    {
        SetInfo(r.nMin, r.nMax, r.nPage, r.nPos);
        CRect thumb = m_pBar->GetThumbRect();
        EXPECT_EQ(15 + r.nStart, thumb.left) << r.nMax << "/" << r.nPage << "/" << r.nPos;
        EXPECT_EQ(r.nLength, thumb.Width()) << r.nMax << "/" << r.nPage << "/" << r.nPos;
        EXPECT_EQ(14, thumb.Height());
    }
    // A page at least as large as the range: the arrows do not answer.
    SetInfo(0, 99, 200, 0);
    EXPECT_EQ(COurScrollBar::hitNone, m_pBar->HitTest(CPoint(5, 8)));
    EXPECT_EQ(COurScrollBar::hitThumb, m_pBar->HitTest(CPoint(100, 8)));
    SetInfo(0, 999, 100, 0);
    EXPECT_EQ(COurScrollBar::hitArrow, m_pBar->HitTest(CPoint(5, 8)));
    EXPECT_EQ(COurScrollBar::hitArrow, m_pBar->HitTest(CPoint(290, 8)));
    EXPECT_EQ(COurScrollBar::hitThumb, m_pBar->HitTest(CPoint(20, 8)));
    EXPECT_EQ(COurScrollBar::hitTrack, m_pBar->HitTest(CPoint(200, 8)));
    EXPECT_EQ(COurScrollBar::hitNone, m_pBar->HitTest(CPoint(150, 0)));
    m_pBar->m_bZoomEnabled = TRUE;
    CRect handle = m_pBar->GetZoomHandleRect();
    EXPECT_EQ(12, handle.Width());
    EXPECT_EQ(COurScrollBar::hitZoomHorz, m_pBar->HitTest(handle.CenterPoint()));
    // The bands either side of the thumb's ends, kept inside the track.
    EXPECT_EQ(CRect(15, 1, 21, 15), m_pBar->GetThumbStartBand());
    CRect end = m_pBar->GetThumbEndBand();
    EXPECT_EQ(12, end.Width());

    // Drawn: the frame, the background, the arrows (no bitmaps: squares of the thumb colour),
    // the thumb less a pixel and the blue handle.
    SetInfo(0, 99, 50, 0);
    SavePng("scrollbar-flat");
    HWND h = m_pBar->m_hWnd;
    EXPECT_EQ(kFrame, HeadlessGetPixel(h, 0, 0));
    EXPECT_EQ(kThumb, HeadlessGetPixel(h, 5, 8));
    EXPECT_EQ(kThumb, HeadlessGetPixel(h, 20, 8));
    EXPECT_EQ(kBack, HeadlessGetPixel(h, 15 + 135 + 20, 8));
    CRect rcHandle = m_pBar->GetZoomHandleRect();
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(h, rcHandle.left + 2, 8));
    // Arrow bitmaps at their natural size.
    ASSERT_TRUE(m_pBar->SetArrowBitmaps(IDB_T_ARROW_FIRST, IDB_T_ARROW_SECOND));
    SavePng("scrollbar-flat-arrows");
    EXPECT_EQ(RGB(255, 255, 0), HeadlessGetPixel(h, 5, 8));
    EXPECT_EQ(RGB(0, 255, 255), HeadlessGetPixel(h, 290, 8));
}

TEST_F(OurScrollBar, APressOnTheTrackRepeatsUntilTheThumbReachesThePointer)
{
    MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
    SetInfo(0, 1000, 100, 0);
    SyntheticInput input;
    m_owner.m_nStart = ::GetTickCount64();
    input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, 250, 8);
    for (int i = 0; i < 30; ++i)
        input.After(50).Do([] {});
    input.Mouse(WM_LBUTTONUP, m_pBar->m_hWnd, 250, 8);
    input.Run();
    std::vector<ULONGLONG> times;
    for (const auto& n : m_owner.m_notes)
    {
        EXPECT_EQ(SB_PAGEDOWN, n.nCode);
        times.push_back(n.nTime);
    }
    EXPECT_EQ((std::vector<ULONGLONG>{0, 500, 600, 700, 800, 900, 1000, 1100}), times);
    CRect thumb = m_pBar->GetThumbRect();
    EXPECT_TRUE(thumb.left <= 250 && 250 < thumb.right) << thumb.left << ".." << thumb.right;
    EXPECT_EQ(0, m_pBar->GetDragState());
}

TEST_F(OurScrollBar, ArrowsStepByLines)
{
    MakeBar(COurScrollBar::styleVert, CRect(340, 20, 356, 320));
    SetInfo(0, 1000, 100, 500);
    SyntheticInput input;
    input.Click(m_pBar->m_hWnd, 8, 5).After(20).Click(m_pBar->m_hWnd, 8, 295);
    input.Run();
    ASSERT_EQ(2u, m_owner.m_notes.size());
    EXPECT_EQ(SB_LINEUP, m_owner.m_notes[0].nCode);
    EXPECT_EQ(SB_LINEDOWN, m_owner.m_notes[1].nCode);
}

TEST_F(OurScrollBar, DraggingTheThumbTracks)
{
    MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
    SetInfo(0, 99, 50, 0);
    m_owner.m_bStep = false;
    SyntheticInput input;
    // Thumb 15..150 (135 pixels); free length 135: each pixel is 50/135 of a position.
    input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, 40, 8)
        .After(10).Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, 67, 8)
        .After(10).Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, 400, 8)
        .After(10).Mouse(WM_LBUTTONUP, m_pBar->m_hWnd, 400, 8);
    input.Run();
    ASSERT_EQ(2u, m_owner.m_notes.size());
    EXPECT_EQ(SB_THUMBTRACK, m_owner.m_notes[0].nCode);
    EXPECT_EQ(10, m_owner.m_notes[0].nPos);  // 27 / 135 x 50
    EXPECT_EQ(50, m_owner.m_notes[1].nPos);  // held at the end of the track
}

TEST_F(OurScrollBar, AZoomDragAcrossAHorizontalBarLengthensTheThumbByTheDrag)
{
    CHScrollZoomMgr<LONG> mgr(0.05, 1e-8, 2400);
    MakeZoomingBar(mgr);
    ASSERT_EQ(19200, mgr.GetPage());
    EXPECT_EQ(54, ThumbLength());
    CPoint centre = m_pBar->GetZoomHandleRect().CenterPoint();
    ASSERT_EQ(CPoint(42, 8), centre);
    int nCountBefore = CursorCount();
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, 42, 8).After(10).Do([&] {
        EXPECT_EQ(1, m_owner.m_nZoomOn);
        EXPECT_EQ(m_pBar.get(), static_cast<COurScrollBar*>(m_owner.m_pZoomTime));
        EXPECT_TRUE(m_owner.m_pZoomTime->IsTimeAxis());
        EXPECT_EQ(2688, m_owner.m_pZoomTime->GetZoomTime());  // 42 pixels at 64 units each
        EXPECT_EQ(nCountBefore - 1, CursorCount());
        EXPECT_EQ(COurScrollBar::dragZoomHorz, m_pBar->GetDragState());
    });
    input.Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, 42, 18).After(10).Do([&] {
        SavePng("scrollbar-zoomed");
        EXPECT_EQ(64, ThumbLength());
        EXPECT_NEAR(960.0 / 22756, mgr.GetZoom(), 1e-9);
        // The pointer is back on the thumb centre.
        CPoint pt;
        ::GetCursorPos(&pt);
        EXPECT_EQ(ScreenOf(m_pBar->GetThumbRect().CenterPoint()), pt);
    });
    input.Mouse(WM_LBUTTONUP, m_pBar->m_hWnd, 47, 8);
    input.Run();
    EXPECT_EQ(1, m_owner.m_nZoomOff);
    EXPECT_EQ(nCountBefore, CursorCount());
    EXPECT_EQ(0, m_pBar->GetDragState());
    mgr.RemoveWindow(&m_view);
}

TEST_F(OurScrollBar, AZoomDragAcrossAVerticalBarCountsSeventeenPixelsForTen)
{
    MakeBar(COurScrollBar::styleVert, CRect(340, 20, 356, 320));
    m_pBar->m_bZoomEnabled = TRUE;
    CRecordingMgr mgr;
    m_pBar->m_pScrollMgr = &mgr;
    SetInfo(0, 100, 18, 0);
    int nTrack = m_pBar->GetTrackRect().Height();
    int nLength = ThumbLength();
    CPoint centre = m_pBar->GetZoomHandleRect().CenterPoint();
    ASSERT_EQ(0, centre.x % 2);
    {
        SyntheticInput input;
        input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, centre.x, centre.y)
            .After(10).Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, centre.x + 10, centre.y)
            .After(10).Mouse(WM_LBUTTONUP, m_pBar->m_hWnd, centre.x, centre.y);
        input.Run();
    }
    ASSERT_EQ(1u, mgr.m_fits.size());
    int nExpected = static_cast<int>(std::floor(static_cast<double>(nLength + 17) / nTrack * 100 + 0.5));
    EXPECT_EQ(nExpected, mgr.m_fits[0]);
    EXPECT_EQ(20, mgr.m_dZoom);
    // Zoom by value: the zoom moves by half the drag.
    m_pBar->m_bZoomByValue = TRUE;
    SyntheticInput input2;
    // Long after the first press, so that this is no double click.
    input2.After(1000).Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, centre.x, centre.y)
        .After(10).Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, centre.x + 8, centre.y)
        .After(10).Mouse(WM_LBUTTONUP, m_pBar->m_hWnd, centre.x, centre.y);
    input2.Run();
    EXPECT_EQ(16, mgr.m_dZoom);
}

TEST_F(OurScrollBar, ReleasingOutsideTheBarEndsZoomModeAndRestoresThePointer)
{
    CHScrollZoomMgr<LONG> mgr(0.05, 1e-8, 2400);
    MakeZoomingBar(mgr);
    int nCountBefore = CursorCount();
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, 42, 8)
        .After(10).Mouse(WM_MOUSEMOVE, m_pBar->m_hWnd, 42, 30)
        .After(10).MouseAtScreen(WM_LBUTTONUP, POINT{600, 700});
    input.Run();
    EXPECT_EQ(1, m_owner.m_nZoomOn);
    EXPECT_EQ(1, m_owner.m_nZoomOff);
    EXPECT_EQ(nCountBefore, CursorCount());
    EXPECT_EQ(nullptr, ::GetCapture());
    CPoint pt;
    ::GetCursorPos(&pt);
    EXPECT_EQ(ScreenOf(m_pBar->GetThumbRect().CenterPoint()), pt);
    mgr.RemoveWindow(&m_view);
}

TEST_F(OurScrollBar, LosingTheCaptureShowsThePointerAgain)
{
    MakeBar(COurScrollBar::styleHorz, CRect(20, 200, 320, 216));
    m_pBar->m_bZoomEnabled = TRUE;
    SetInfo(0, 1000, 100, 0);
    int nCountBefore = CursorCount();
    CPoint handle = m_pBar->GetZoomHandleRect().CenterPoint();
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_pBar->m_hWnd, handle.x, handle.y).After(10).Do([&] {
        EXPECT_EQ(nCountBefore - 1, CursorCount());
        // Without a manager the drag changes nothing, but zoom mode was entered.
        EXPECT_EQ(1, m_owner.m_nZoomOn);
        m_owner.SetCapture();
        EXPECT_EQ(1, m_owner.m_nZoomOff);
        EXPECT_EQ(nCountBefore, CursorCount());
        EXPECT_EQ(0, m_pBar->GetDragState());
        ::ReleaseCapture();
    });
    input.Mouse(WM_LBUTTONUP, m_owner.m_hWnd, 5, 5);
    input.Run();
    EXPECT_EQ(1, m_owner.m_nZoomOff);
    EXPECT_EQ(nCountBefore, CursorCount());
}
