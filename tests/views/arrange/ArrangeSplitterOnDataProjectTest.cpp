// The arrangement splitter with the program's own panes on the data project (two MIDI tracks and
// their clips, the loop on, the bus row open, a few tempo changes): live-resize steps of the
// whole splitter leave on the screen what a full repaint paints, and the active lane's band is
// carried across the column bars for a track and for a bus.

#include "CArrangeSplitterWnd.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CTrack.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "Headless.h"
#include "IBus.h"
#include "ReferencePicture.h"
#include "ShellOnDataProject.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ArrangeSplitterOnDataProject : public shelltest::ShellOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOnDataProject("/projects/TwoMidiTracks.mvp"));
        m_pSplitter = m_pFrame->GetArrangeSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        m_pSplitter->ShowBusPane(TRUE);
        m_pSplitter->SetBusRowHeight(120);
        const LONG q = Model()->GetTicksPerQuarter();
        // A bar is about a tenth of the lanes' width.
        m_pFrame->GetHScrollMgr().SetZoom(0.1);
        ASSERT_EQ(S_OK, GetTransport()->SetLoop(4 * q, 12 * q, TRUE, FALSE));
        for (const auto& [lTick, nTempo] : {std::pair<int, int>{8 * static_cast<int>(q), 9000}, {20 * static_cast<int>(q), 15000}})
            ASSERT_EQ(S_OK, Model()->SetSongTempoAt(lTick, nTempo, FALSE, nullptr));
        HeadlessPumpMessages();
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }

    // A pane's rectangle in the splitter's client coordinates.
    CRect PaneRect(int row, int col)
    {
        CRect rc;
        m_pSplitter->GetPane(row, col)->GetWindowRect(&rc);
        m_pSplitter->ScreenToClient(&rc);
        return rc;
    }

    // The splitter's window rectangle in the main window's surface coordinates.
    CRect SplitterOnSurface()
    {
        CRect frame, splitter;
        m_pFrame->GetWindowRect(&frame);
        m_pSplitter->GetWindowRect(&splitter);
        splitter.OffsetRect(-frame.left, -frame.top);
        return splitter;
    }

    // The pixels of the splitter's window (its panes included), row by row.
    std::vector<uint32_t> SplitterPixels()
    {
        const BYTE* pPixels = nullptr;
        int cx = 0, cy = 0, cbStride = 0;
        EXPECT_TRUE(HeadlessGetSurface(m_pFrame->m_hWnd, &pPixels, &cx, &cy, &cbStride));
        const CRect rc = SplitterOnSurface();
        std::vector<uint32_t> pixels;
        if (pPixels == nullptr || rc.left < 0 || rc.top < 0 || rc.right > cx || rc.bottom > cy)
        {
            ADD_FAILURE() << "the splitter lies outside the main window's surface";
            return pixels;
        }
        pixels.reserve(static_cast<size_t>(rc.Width()) * rc.Height());
        for (int y = rc.top; y < rc.bottom; ++y)
        {
            const auto* pRow = reinterpret_cast<const uint32_t*>(pPixels + static_cast<size_t>(y) * cbStride);
            pixels.insert(pixels.end(), pRow + rc.left, pRow + rc.right);
        }
        return pixels;
    }

    // The name of the pane holding a point of the splitter's client area ("" between panes).
    std::string PaneAt(CPoint pt)
    {
        const char* names[3][3] = {{"track header", "groove header", "ruler"},
                                   {"track column", "groove tracks", "track lanes"},
                                   {"bus column", "groove buses", "bus lanes"}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                CRect rc;
                m_pSplitter->GetPane(row, col)->GetWindowRect(&rc);
                m_pSplitter->ScreenToClient(&rc);
                if (rc.PtInRect(pt))
                    return names[row][col];
            }
        return "";
    }

    // A picture of the splitter's client rectangle rc, read from the screen, at PicturePath(name).
    void SaveSplitterPicture(const CRect& rc, const std::string& name)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = rc.Width();
        bmi.bmiHeader.biHeight = -rc.Height();
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        uint32_t* pBits = nullptr;
        HBITMAP hBitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pBits), nullptr, 0);
        ASSERT_NE(nullptr, hBitmap);
        for (int y = 0; y < rc.Height(); ++y)
            for (int x = 0; x < rc.Width(); ++x)
            {
                const COLORREF cr = HeadlessGetPixel(m_pSplitter->m_hWnd, rc.left + x, rc.top + y);
                pBits[y * rc.Width() + x] = 0xFF000000u | (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
            }
        EXPECT_EQ(S_OK, HeadlessSaveBitmapPng(hBitmap, PicturePath(name).c_str()));
        DeleteObject(hBitmap);
    }

    CArrangeSplitterWnd* m_pSplitter = nullptr;
};
}  // namespace

// Steps of a live resize of the whole splitter (narrower, much narrower, wider, lower, higher,
// and wider with the view scrolled to the end of the song) leave on the screen what a full
// repaint of every pane paints there: the ruler, the lanes and the bus lanes show the same span
// of time at any width, stretched to it, so they are drawn anew; the columns that keep their
// size keep their pixels.
TEST_F(ArrangeSplitterOnDataProject, ALiveResizeStepLeavesWhatAFullRepaintPaints)
{
    CRect start;
    m_pSplitter->GetWindowRect(&start);
    const int cx = start.Width(), cy = start.Height();
    ASSERT_GT(cy, 300);
    struct Step
    {
        const char* name;
        int cx, cy;
        bool bScrollToEnd;
    };
    const Step steps[] = {
        {"narrower", cx - 8, cy, false},
        {"much narrower", cx - 60, cy, false},
        {"wider", cx - 8, cy, false},
        {"lower", cx - 8, cy - 40, false},
        {"higher", cx - 8, cy, false},
        {"wider at the end of the song", cx, cy, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.bScrollToEnd)
        {
            m_pFrame->GetArrangeViewBuses()->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
            HeadlessPumpMessages();
            ASSERT_GT(m_pFrame->GetHScrollMgr().GetPosition(), 0);
        }
        m_pSplitter->SetWindowPos(nullptr, 0, 0, step.cx, step.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        HeadlessPumpMessages();
        const std::vector<uint32_t> afterStep = SplitterPixels();
        m_pSplitter->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::vector<uint32_t> repainted = SplitterPixels();
        ASSERT_EQ(repainted.size(), afterStep.size());
        size_t nDifferent = 0, nFirst = 0;
        if (repainted != afterStep)  // counted only where they differ (a pixel at a time is slow under the sanitizers)
        {
            for (size_t i = 0; i < repainted.size(); ++i)
                if (repainted[i] != afterStep[i] && nDifferent++ == 0)
                    nFirst = i;
        }
        const int cxNow = SplitterOnSurface().Width();
        const CPoint first(static_cast<int>(nFirst % cxNow), static_cast<int>(nFirst / cxNow));
        EXPECT_EQ(0u, nDifferent) << "first at " << first.x << "," << first.y << " in the " << PaneAt(first);
    }
}

// The active lane's rows are carried across the bars between the columns in the skin's band
// colour: the second track's lane, then the main bus's.
TEST_F(ArrangeSplitterOnDataProject, TheActiveLanesBandCrossesTheColumnBars)
{
    struct Case
    {
        const char* name;
        bool bBus;
    };
    for (const Case& c : {Case{"ArrangeSplitterActiveTrackBand", false}, Case{"ArrangeSplitterActiveBusBand", true}})
    {
        SCOPED_TRACE(c.name);
        short nId = -1;
        if (c.bBus)
        {
            IBus* pMain = nullptr;
            ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
            nId = pMain->GetId();
        }
        else
        {
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pTrack));
            nId = pTrack->GetId();
        }
        ASSERT_TRUE(SUCCEEDED(Model()->SetActiveContainer(nId, TRUE, nullptr)));
        HeadlessPumpMessages();
        m_pSplitter->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // From a little inside the track column to a little inside the lanes, over the whole height.
        const CRect column = PaneRect(CArrangeSplitterWnd::kTrackRow, CArrangeSplitterWnd::kHeaderColumn);
        const CRect lanes = PaneRect(CArrangeSplitterWnd::kTrackRow, CArrangeSplitterWnd::kArrangeColumn);
        CRect client;
        m_pSplitter->GetClientRect(&client);
        SaveSplitterPicture(CRect(column.right - 6, 0, lanes.left + 6, client.bottom), c.name);
        ExpectPictureLikeReference("views", c.name);
    }
}
