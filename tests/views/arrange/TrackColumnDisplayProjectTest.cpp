// The track column's display test's project and its headless check. The writer
// (MORVANE_COLUMN_PROJECT) saves the data project (MORVANE_COLUMN_SOURCE: TwoMidiTracks.mvp,
// tracks "Bass" and "Keys") with the loop on over the first four bars, a bar 60 pixels wide,
// snapping to the measure and the bus row closed; then, opened again in the maximised window of
// the 1920 x 1080 screen that the display test also has, it writes the screen points the test
// acts on (MORVANE_COLUMN_POINTS, shell assignments): "Add track" in the header, the loop's end
// flag, "Bass"'s pan area, and the bar above the bus row once it is open. The check
// (MORVANE_COLUMN_OPENED, MORVANE_COLUMN_SAVED) compares the project the display test saved
// with the one it opened: the loop ends a bar later, "Bass"'s width moved and its pan did not,
// and the bus row is taller. Without the paths each is skipped.
#include "CArrangeSplitterWnd.h"
#include "CArrangeTimeScaleView.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTrackHeaderView.h"
#include "CTrackStrip.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
    class TrackColumnDisplayProject : public shelltest::ShellStartup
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

        // What the check compares: the loop, "Bass"'s pan and width, the bus row's height.
        struct Kept
        {
            LONG lLoopStart = -1;
            LONG lLoopEnd = -1;
            float fPan = -1.0f;
            float fWidth = -1.0f;
            int nBusRow = -1;
        };
        Kept Read(const std::string& path)
        {
            Kept kept;
            CMidiDoc* pModel = Open(path);
            EXPECT_NE(nullptr, pModel);
            if (pModel == nullptr)
                return kept;
            kept.lLoopStart = GetTransport()->GetLoopStart(FALSE);
            kept.lLoopEnd = GetTransport()->GetLoopEnd(FALSE);
            CMainFrame* pFrame = CMainFrame::GetMainFrame();
            CTrackStrip* pStrip = pFrame->GetTrackView()->GetTrackStrip(0);
            CTrack* pBass = nullptr;
            EXPECT_EQ(S_OK, pModel->GetTrackByIndex(0, &pBass));
            if (pStrip == nullptr || pBass == nullptr)
                return kept;
            EXPECT_EQ(CString(u"Bass"), pBass->GetName());
            pBass->GetParamValue(static_cast<DWORD>(pStrip->GetPan().GetUserId()), &kept.fPan);
            pBass->GetParamValue(static_cast<DWORD>(pStrip->GetWidth().GetUserId()), &kept.fWidth);
            kept.nBusRow = pFrame->GetArrangeSplitter()->GetBusRowHeight();
            return kept;
        }
    };
}

TEST_F(TrackColumnDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_COLUMN_PROJECT");
    const char* pszSource = getenv("MORVANE_COLUMN_SOURCE");
    const char* pszPoints = getenv("MORVANE_COLUMN_POINTS");
    if (pszPath == nullptr || pszSource == nullptr || pszPoints == nullptr)
        GTEST_SKIP() << "the display test names the data project, the project and the points to write";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSource);
    ASSERT_NE(nullptr, pModel);
    const LONG lBar = 4 * pModel->GetTicksPerQuarter();
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    ASSERT_EQ(S_OK, GetTransport()->SetLoop(0, 4 * lBar, TRUE, FALSE));
    pFrame->GetSnapper().SetGrid(CTimeGrid::kMeasure);
    // A bar 60 pixels wide: the flag dragged 60 pixels lands a bar on.
    CArrangeTimeScaleView* pRuler = pFrame->GetArrangeTimeScaleView();
    ASSERT_NE(nullptr, pRuler);
    CHScrollZoomMgr<LONG>& mgr = pFrame->GetHScrollMgr();
    mgr.SetZoom(0.1);
    mgr.SetZoom(mgr.GetZoom() * 60.0 / std::max<LONG>(pRuler->TicksToPixels(lBar), 1));
    CArrangeSplitterWnd* pSplitter = pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    if (pSplitter->IsBusPaneShown(FALSE))
        pSplitter->ShowBusPane(FALSE);
    HeadlessPumpMessages();
    ASSERT_TRUE(m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));

    // Opened again as the display test opens it.
    pModel = Open(pszPath);
    ASSERT_NE(nullptr, pModel);
    pFrame = CMainFrame::GetMainFrame();
    pRuler = pFrame->GetArrangeTimeScaleView();
    EXPECT_EQ(4 * lBar, GetTransport()->GetLoopEnd(FALSE));
    EXPECT_NEAR(60, pRuler->TicksToPixels(lBar), 1);
    auto screen = [](CWnd* pWnd, CPoint pt) {
        pWnd->ClientToScreen(&pt);
        return pt;
    };
    CTrackHeaderView* pHeader = pFrame->GetTrackHeaderView();
    ASSERT_TRUE(pHeader->GetAddTrackLabel().IsVisible());
    const CPoint add = screen(pHeader, pHeader->GetAddTrackLabel().GetRect().CenterPoint());
    const CPoint flagClient(pRuler->TickToX(4 * lBar) - 1, pRuler->GetBandTop() + 2);
    ASSERT_EQ(CTimeScaleBaseView::kDragLoopEnd, pRuler->HitTest(0, flagClient));
    const CPoint flag = screen(pRuler, flagClient);
    CTrackStrip* pBass = pFrame->GetTrackView()->GetTrackStrip(0);
    ASSERT_NE(nullptr, pBass);
    ASSERT_TRUE(pBass->GetPan().IsVisible());
    const CPoint pan = screen(pBass, pBass->GetPan().GetRect().CenterPoint());

    // The bus row as Ctrl+B opens it, and the middle of the bar above it.
    pFrame->SendMessage(WM_COMMAND, 33100, 0);
    HeadlessPumpMessages();
    ASSERT_TRUE(pSplitter->IsBusPaneShown(FALSE));
    const CRect barRect = pSplitter->GetRowBarRect(1);
    ASSERT_EQ(CSplitterWnd::vSplitterBar1 + 1, pSplitter->HitTest(barRect.CenterPoint()));
    const CPoint bar = screen(pSplitter, CPoint(barRect.left + barRect.Width() * 3 / 4, barRect.CenterPoint().y));

    std::ofstream points(pszPoints);
    points << "add_x=" << add.x << " add_y=" << add.y << "\n"
           << "flag_x=" << flag.x << " flag_y=" << flag.y << "\n"
           << "pan_x=" << pan.x << " pan_y=" << pan.y << "\n"
           << "bar_x=" << bar.x << " bar_y=" << bar.y << "\n";
    EXPECT_TRUE(points.good());
}

TEST_F(TrackColumnDisplayProject, Check)
{
    const char* pszOpened = getenv("MORVANE_COLUMN_OPENED");
    const char* pszSaved = getenv("MORVANE_COLUMN_SAVED");
    if (pszOpened == nullptr || pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the opened and the saved project";
    ASSERT_TRUE(Start(u""));
    const Kept opened = Read(pszOpened);
    // The bus row's height as Ctrl+B opens it there.
    CMainFrame::GetMainFrame()->SendMessage(WM_COMMAND, 33100, 0);
    HeadlessPumpMessages();
    const int nOpenedBusRow = CMainFrame::GetMainFrame()->GetArrangeSplitter()->GetBusRowHeight();
    const Kept saved = Read(pszSaved);
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    const LONG lBar = 4 * pModel->GetTicksPerQuarter();
    EXPECT_EQ(opened.lLoopStart, saved.lLoopStart);
    EXPECT_EQ(opened.lLoopEnd + lBar, saved.lLoopEnd) << "the end flag dragged a bar on";
    EXPECT_FLOAT_EQ(opened.fPan, saved.fPan) << "the pan stays";
    EXPECT_LT(saved.fWidth, opened.fWidth - 0.05f) << "the Ctrl-held drag to the left narrowed the width";
    EXPECT_GT(saved.nBusRow, nOpenedBusRow) << "the bar above the bus row dragged up";
}
