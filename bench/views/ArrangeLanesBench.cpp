// The track lanes in the running application, headless: a project of 64 tracks over 200 bars
// with 2,000 clips of a 4-bar pattern of 5 notes (10,000 notes), the whole song in view; last,
// the project grown to 256 tracks with as many clips a track (8,000 clips).
// Goals (Release): a full paint of the 1920 x 1000 lanes with the automation display on under
// 8 ms (beside a plain BitBlt of the same size), at 64 tracks and at 256, and at 256 with the
// rows at their least height scrolled to the last track; one strip's repaint under 0.5 ms; with
// 10,000 clips, HitTest and GetInstanceAtPoint under 20 us, a lasso step under 5 ms; a drag
// preview step of 1,000 selected clips under 5 ms; the UI timer's tick (hint 0x800) under 0.2 ms.
// Measured optimised on the shared 8-core machine, one core (taskset), load about 9, CPU time,
// medians of three: the full paint 3.54 ms at 64 tracks, 4.06 ms at 256, 3.70 ms at 256 with
// 36-pixel rows from row 230 on; a plain BitBlt 0.30 ms.

#include "BenchRunningProgram.h"
#include "BenchProject.h"
#include "CArrangeViewTracks.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kTracks = 64;
constexpr int kManyTracks = 256;
constexpr int kBars = 200;
constexpr int kClips = 2000;
constexpr int kHitClips = 10000;

// The application started once, its lanes sized 1920 x 1000, the project built in it.
class CRunningApp : public CBenchRunningProgram<CRunningApp>
{
public:
    CRunningApp()
    {
        if (!ProfileCardAndStart())
            return;
        m_pLanes = m_pFrame->GetArrangeViewTracks();
        if (!m_pLanes)
        {
            m_pszError = "no lanes";
            return;
        }
        CBenchProgram::ShowMainFrame(2400, 1400);
        CBenchProgram::FitMainFrameToPane(m_pFrame, m_pLanes, 1920, 1000);
        HeadlessPumpMessages();
        Build();
    }

    LONG Bar() { return 4 * m_pModel->GetTicksPerQuarter(); }

    // Clips placed round the tracks from nFirst on in turn, 4 bars long with gaps, so that they
    // spread evenly.
    void AddClips(int nCount, LONG lFrom, LONG lSpan, int nFirst = 0)
    {
        const int nTracks = static_cast<int>(m_tracks.size()) - nFirst;
        const int nPerTrack = (nCount + nTracks - 1) / nTracks;
        const LONG lStep = std::max<LONG>(lSpan / nPerTrack, 1);
        for (int i = 0; i < nCount; ++i)
        {
            CTrack* pTrack = m_tracks[static_cast<size_t>(nFirst + i % nTracks)];
            CPatternInstance instance(m_pPattern);
            instance.MoveTo(lFrom + (i / kTracks) * lStep);
            pTrack->AddPatternInstance(instance, FALSE, nullptr);
        }
    }

    void Build()
    {
        if (!benchscene::AddNullSynthTracks(m_pModel, kTracks))
        {
            m_pszError = "a track was not added";
            return;
        }
        for (int i = 0; i < kTracks; ++i)
        {
            CTrack* pTrack = nullptr;
            m_pModel->GetTrackByIndex(i, &pTrack);
            m_tracks.push_back(pTrack);
        }
        CPattern::Create(CPattern::GetNextFreeId(), PATTERN_MIDI, &m_pPattern);
        m_pPattern->SetDuration(4 * Bar());
        for (int n = 0; n < 5; ++n)
        {
            CNivoEvent note;
            note.lTime = n * Bar() * 3 / 4;
            note.note.dwDuration = static_cast<DWORD>(Bar() / 2);
            note.note.bKey = static_cast<BYTE>(36 + 12 * n);
            m_pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
        }
        m_pModel->AddPattern(m_pPattern, nullptr);
        AddClips(kClips, 0, kBars * Bar());
        // The whole song across the lanes' width, and every lane tall enough for its
        // automation area, with the display on.
        CBenchProgram::ZoomSongAcross(m_pFrame, m_pLanes, kBars * Bar(), 1900);
        m_pFrame->SetAutomationMode(1, TRUE);
        HeadlessPumpMessages();
        m_bReady = true;
    }

    // The 8,000 further clips of the hit tests, past the painted bars, once.
    void AddHitClips()
    {
        if (m_bHitClips)
            return;
        AddClips(kHitClips - kClips, kBars * Bar(), kBars * Bar());
        m_bHitClips = true;
    }

    // The project grown to 256 tracks, the new ones with as many clips a track over the painted
    // bars as the first 64, once; false when a track was not added.
    bool GrowToMany()
    {
        if (m_bMany)
            return true;
        if (!benchscene::AddNullSynthTracks(m_pModel, kManyTracks))
            return false;
        for (int i = kTracks; i < kManyTracks; ++i)
        {
            CTrack* pTrack = nullptr;
            m_pModel->GetTrackByIndex(i, &pTrack);
            m_tracks.push_back(pTrack);
        }
        AddClips(kClips * (kManyTracks - kTracks) / kTracks, 0, kBars * Bar(), kTracks);
        HeadlessPumpMessages();
        m_bMany = true;
        return true;
    }

    bool m_bHitClips = false;
    bool m_bMany = false;
    CArrangeViewTracks* m_pLanes = nullptr;
    CPattern* m_pPattern = nullptr;
    std::vector<CTrack*> m_tracks;
};

void BM_LanesFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeViewTracks* pLanes = CRunningApp::App().m_pLanes;
    for (auto _ : state)
    {
        pLanes->Invalidate(FALSE);
        pLanes->UpdateWindow();
    }
    CRect rc;
    pLanes->GetClientRect(&rc);
    state.counters["width"] = rc.Width();
    state.counters["height"] = rc.Height();
}
BENCHMARK(BM_LanesFullPaint)->Unit(benchmark::kMillisecond);

// The yardstick: one BitBlt of a 1920 x 1000 memory bitmap into the lanes' window.
void BM_PlainBitBlt(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeViewTracks* pLanes = CRunningApp::App().m_pLanes;
    CClientDC dc(pLanes);
    CDC memDC;
    memDC.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 1920, 1000);
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    for (auto _ : state)
        dc.BitBlt(0, 0, 1920, 1000, &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
}
BENCHMARK(BM_PlainBitBlt)->Unit(benchmark::kMillisecond);

// One clip's strip invalidated and repainted (a partial paint through the clip box).
void BM_LanesStripPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeViewTracks* pLanes = CRunningApp::App().m_pLanes;
    CPatternInstance* pInstance = CRunningApp::App().m_tracks[0]->GetTimelineInstance(3);
    const CRect rc = pLanes->GetInstanceRect(*pInstance, 0);
    for (auto _ : state)
    {
        pLanes->InvalidateRect(&rc, FALSE);
        pLanes->UpdateWindow();
    }
}
BENCHMARK(BM_LanesStripPaint)->Unit(benchmark::kMicrosecond);

// The UI timer's tick as the lanes take it.
void BM_LanesTick(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeViewTracks* pLanes = CRunningApp::App().m_pLanes;
    for (auto _ : state)
        pLanes->OnUpdate(nullptr, 0x800, nullptr);
    HeadlessPumpMessages();
}
BENCHMARK(BM_LanesTick)->Unit(benchmark::kMicrosecond);

// A drag preview step of 1,000 selected clips: the selection moved a bar on, then back.
void BM_DragPreviewStep(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    app.m_pModel->SelectAllInstances(FALSE);
    int nSelected = 0;
    for (CTrack* pTrack : app.m_tracks)
        for (int i = 0; nSelected < 1000 && pTrack->GetTimelineInstance(i); i += 2, ++nSelected)
            pTrack->SelectInstance(static_cast<LONG>(pTrack->GetTimelineInstance(i)->GetInstanceId()), TRUE);
    int nSign = 1;
    for (auto _ : state)
    {
        int nTime = static_cast<int>(nSign * app.Bar());
        int nLanes = 0;
        app.m_pLanes->MoveSelection(&nTime, &nLanes, FALSE, FALSE, nullptr, nullptr);
        nSign = -nSign;
    }
    state.counters["selected"] = nSelected;
    app.m_pModel->SelectAllInstances(FALSE);
}
BENCHMARK(BM_DragPreviewStep)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    app.AddHitClips();
    CArrangeViewTracks* pLanes = app.m_pLanes;
    const CRect rc = pLanes->GetInstanceRect(*app.m_tracks[5]->GetTimelineInstance(10), 5 - pLanes->GetTopLane());
    const CPoint pt = rc.CenterPoint();
    for (auto _ : state)
    {
        ToolHitInfo info{};
        benchmark::DoNotOptimize(pLanes->HitTest(pt.x, pt.y, &info, 2));
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_GetInstanceAtPoint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    app.AddHitClips();
    CArrangeViewTracks* pLanes = app.m_pLanes;
    const CRect rc = pLanes->GetInstanceRect(*app.m_tracks[5]->GetTimelineInstance(10), 5 - pLanes->GetTopLane());
    const CPoint pt = rc.CenterPoint();
    for (auto _ : state)
        benchmark::DoNotOptimize(pLanes->GetInstanceAtPoint(pt));
}
BENCHMARK(BM_GetInstanceAtPoint)->Unit(benchmark::kMicrosecond);

// A lasso step over 10,000 clips: the rectangle grows over half the lanes, then shrinks back.
void BM_LassoStep(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    app.AddHitClips();
    CArrangeViewTracks* pLanes = app.m_pLanes;
    CRect rcClient;
    pLanes->GetClientRect(&rcClient);
    const CRect small(0, 0, rcClient.Width() / 4, rcClient.Height() / 4);
    const CRect large(0, 0, rcClient.Width() / 2, rcClient.Height());
    bool bLarge = false;
    for (auto _ : state)
    {
        pLanes->SetLassoRect(TRUE, bLarge ? &large : &small, FALSE);
        bLarge = !bLarge;
    }
    pLanes->SetLassoRect(FALSE, nullptr, FALSE);
    app.m_pModel->SelectAllInstances(FALSE);
}
BENCHMARK(BM_LassoStep)->Unit(benchmark::kMillisecond);

// The full paint with 256 tracks, last (the project stays grown): the rows as the automation
// display sets them (rows 0), or at their least height with the last track in view (rows 1).
void BM_LanesFullPaintManyTracks(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    if (!app.GrowToMany())
    {
        state.SkipWithError("a track was not added");
        return;
    }
    CArrangeViewTracks* pLanes = app.m_pLanes;
    CVScrollMgr& rows = app.m_pFrame->GetTrackRowsMgr();
    const double dZoom = rows.GetZoom();
    if (state.range(0) == 1)
    {
        rows.SetZoom(10.0); // the least: 36-pixel rows
        int nCode = SB_BOTTOM;
        rows.OnScroll(&nCode, 0, rows.GetVisibleExtent(), rows.GetRange());
        HeadlessPumpMessages();
    }
    for (auto _ : state)
    {
        pLanes->Invalidate(FALSE);
        pLanes->UpdateWindow();
    }
    state.counters["tracks"] = app.m_pModel->GetTrackCount();
    state.counters["top_row"] = pLanes->GetTopLane();
    rows.SetZoom(dZoom);
    HeadlessPumpMessages();
}
BENCHMARK(BM_LanesFullPaintManyTracks)->Arg(0)->Arg(1)->ArgName("rows")->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksThenCloseApp<CRunningApp>(argc, argv);
}
