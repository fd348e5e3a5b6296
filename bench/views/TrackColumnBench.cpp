// The track column, the ruler and the bus lanes in the running application, headless: 64 tracks
// (then 1,000), 8 aux buses and 2,000 tempo changes over 200 bars, the whole song in view.
// Goals (Release): a full paint of the track column's 64 strips at 280 x 1000 under 4 ms; of the
// bus lanes, 1920 wide with 8 aux lanes and the tempo lane, under 4 ms; of the ruler under 1 ms;
// a hit test over a strip's controls under 2 us; the UI timer's tick (hint 0x800) across the 64
// strips, the ruler and the bus lanes under 2 ms; SyncStrips after one track was added among
// 1,000 under 5 ms; creating 1,000 strips under 300 ms; one live-resize step of the whole
// arrangement splitter under 8 ms.
// Measured optimised on the shared 8-core machine (load about 18, CPU time, medians of three):
// the live-resize step took 11.4-13.4 ms while the layout painted the bus lanes at their old
// size and again once placed; 8.5-9.3 ms with each pane painted once, a resize invalidating the
// whole of the resized window, children included. Since a resize leaves invalid only what the
// window's class and the flags ask (load about 20-27): the step painting what is invalid 7.3 ms
// before, 5.5 ms after (the track column, the groove column and their strips no longer paint);
// the step painting every pane 8.0-8.1 ms either way. What is left is one full paint of the
// panes that change width (the lanes, the bus lanes, the ruler): they show the same span of time
// at any width (the zoom manager's pixels are a share of the width), so a width change redraws
// them whole whatever their class, and their manager redraws every linked window at a change of
// extent. Figures (load about 16-21, CPU time, medians of three): track column 2.05 ms, bus
// lanes 1.86 ms, ruler 0.30 ms, hit test 0.041 us, UI tick 24.6 us, live-resize step 6.64 ms
// (4.75 ms painting what is invalid), SyncStrips among 1,000 0.75 ms, 1,000 strips 117 ms.

#include "BenchRunningProgram.h"
#include "BenchProject.h"
#include "CArrangeSplitterWnd.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CTrack.h"
#include "CTrackStrip.h"
#include "CTrackView.h"
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
constexpr int kTracks = 64;
constexpr int kManyTracks = 1000;
constexpr int kAuxBuses = 8;
constexpr int kTempoChanges = 2000;
constexpr int kBars = 200;

// The application started once, the panes sized, the project built in it.
class CRunningApp : public CBenchRunningProgram<CRunningApp>
{
public:
    CRunningApp()
    {
        if (!ProfileCardAndStart())
            return;
        m_pLanes = m_pFrame->GetArrangeViewTracks();
        m_pTrackView = m_pFrame->GetTrackView();
        m_pRuler = m_pFrame->GetArrangeTimeScaleView();
        m_pBuses = m_pFrame->GetArrangeViewBuses();
        m_pSplitter = m_pFrame->GetArrangeSplitter();
        if (!m_pLanes || !m_pTrackView || !m_pRuler || !m_pBuses || !m_pSplitter)
        {
            m_pszError = "no panes";
            return;
        }
        m_pSplitter->ShowBusPane(TRUE);
        CBenchProgram::ShowMainFrame(2400, 1500);
        // The lanes 1920 wide: the bus lanes and the ruler share their width.
        CBenchProgram::FitMainFrameToPane(m_pFrame, m_pLanes, 1920, -1);
        m_pSplitter->SetBusRowHeight(400);
        HeadlessPumpMessages();
        Build();
    }

    LONG Bar() { return 4 * m_pModel->GetTicksPerQuarter(); }

    void Build()
    {
        if (!benchscene::AddNullSynthTracks(m_pModel, kTracks))
        {
            m_pszError = "a track was not added";
            return;
        }
        if (!benchscene::AddAuxBuses(m_pModel, kAuxBuses))
        {
            m_pszError = "an aux bus was not added";
            return;
        }
        // Tempo changes spread over the song, 60 to 200 BPM.
        const LONG lSpan = kBars * Bar();
        for (int i = 1; i <= kTempoChanges; ++i)
            m_pModel->SetSongTempoAt(static_cast<int>(lSpan * i / (kTempoChanges + 1)), 6000 + (i * 7919) % 14000, FALSE, nullptr);
        CBenchProgram::ZoomSongAcross(m_pFrame, m_pLanes, lSpan, 1900);
        m_pDoc->UpdateAllViews(nullptr, 0x8 | 0x10 | 0x2000, nullptr);
        HeadlessPumpMessages();
        m_bReady = static_cast<int>(m_pTrackView->GetStrips().size()) == kTracks;
        if (!m_bReady)
            m_pszError = "the track view has not one strip per track";
        SizeTrackColumn();
    }

    // The track view 280 x 1000 (the splitter's layout may have changed it).
    void SizeTrackColumn()
    {
        m_pTrackView->SetWindowPos(nullptr, 0, 0, 280, 1000, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        HeadlessPumpMessages();
    }

    // The 1,000 tracks of the strip list's benchmarks, once.
    bool GrowToMany()
    {
        if (m_bMany)
            return true;
        if (!benchscene::AddNullSynthTracks(m_pModel, kManyTracks))
            return false;
        m_pTrackView->SyncStrips();
        HeadlessPumpMessages();
        m_bMany = static_cast<int>(m_pTrackView->GetStrips().size()) == kManyTracks;
        return m_bMany;
    }

    bool m_bMany = false;
    CArrangeViewTracks* m_pLanes = nullptr;
    CTrackView* m_pTrackView = nullptr;
    CArrangeTimeScaleView* m_pRuler = nullptr;
    CArrangeViewBuses* m_pBuses = nullptr;
    CArrangeSplitterWnd* m_pSplitter = nullptr;
};

// Invalidates the window and its children and paints them at once.
void PaintAll(CWnd* pWnd)
{
    pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void BM_TrackColumnFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    app.SizeTrackColumn();
    for (auto _ : state)
        PaintAll(app.m_pTrackView);
    CRect rc;
    app.m_pTrackView->GetClientRect(&rc);
    int nShown = 0;
    for (CNWHostStrip* pStrip : app.m_pTrackView->GetStrips())
    {
        CRect strip;
        pStrip->GetWindowRect(&strip);
        app.m_pTrackView->ScreenToClient(&strip);
        nShown += pStrip->IsWindowVisible() && strip.bottom > 0 && strip.top < rc.bottom ? 1 : 0;
    }
    state.counters["width"] = rc.Width();
    state.counters["height"] = rc.Height();
    state.counters["strips"] = static_cast<double>(app.m_pTrackView->GetStrips().size());
    state.counters["shown"] = nShown;
}
BENCHMARK(BM_TrackColumnFullPaint)->Unit(benchmark::kMillisecond);

void BM_BusLanesFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeViewBuses* pBuses = CRunningApp::App().m_pBuses;
    for (auto _ : state)
        PaintAll(pBuses);
    CRect rc;
    pBuses->GetClientRect(&rc);
    state.counters["width"] = rc.Width();
    state.counters["height"] = rc.Height();
    state.counters["lanes"] = pBuses->GetLaneCount();
    state.counters["tempos"] = static_cast<double>(CRunningApp::App().m_pModel->GetTempoMap().size());
}
BENCHMARK(BM_BusLanesFullPaint)->Unit(benchmark::kMillisecond);

void BM_RulerFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CArrangeTimeScaleView* pRuler = CRunningApp::App().m_pRuler;
    for (auto _ : state)
        PaintAll(pRuler);
    CRect rc;
    pRuler->GetClientRect(&rc);
    state.counters["width"] = rc.Width();
    state.counters["height"] = rc.Height();
}
BENCHMARK(BM_RulerFullPaint)->Unit(benchmark::kMicrosecond);

// The site's look-up of the control under a point, at the meter (the last control it tries).
void BM_StripHitTest(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CTrackStrip* pStrip = CRunningApp::App().m_pTrackView->GetTrackStrip(3);
    const CPoint pt = pStrip->GetMeter().GetRect().CenterPoint();
    for (auto _ : state)
        benchmark::DoNotOptimize(pStrip->ControlFromPoint(pt));
    state.counters["found"] = pStrip->ControlFromPoint(pt) == &pStrip->GetMeter() ? 1 : 0;
}
BENCHMARK(BM_StripHitTest)->Unit(benchmark::kMicrosecond);

// The UI timer's tick as the track view (and its 64 strips), the ruler and the bus lanes take
// it, with the paints it causes.
void BM_UiTick(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    for (auto _ : state)
    {
        app.m_pTrackView->OnUpdate(nullptr, 0x800, nullptr);
        app.m_pRuler->OnUpdate(nullptr, 0x800, nullptr);
        app.m_pBuses->OnUpdate(nullptr, 0x800, nullptr);
        HeadlessPumpMessages();
    }
}
BENCHMARK(BM_UiTick)->Unit(benchmark::kMicrosecond);

// Live-resize steps of the whole arrangement splitter: the splitter window 8 pixels wider or
// narrower, its panes laid out and painted with the redraw flags given (the main window around
// it as it was). False when the program did not start (the benchmark is skipped).
bool RunSplitterLiveResizeSteps(benchmark::State& state, UINT uRedrawFlags)
{
    if (!CRunningApp::Ready(state))
        return false;
    CRunningApp& app = CRunningApp::App();
    CRect rc;
    app.m_pSplitter->GetWindowRect(&rc);
    int nSign = 1;
    for (auto _ : state)
    {
        app.m_pSplitter->SetWindowPos(nullptr, 0, 0, rc.Width() - (nSign > 0 ? 8 : 0), rc.Height(),
                                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        app.m_pSplitter->RedrawWindow(nullptr, nullptr, uRedrawFlags);
        nSign = -nSign;
    }
    app.m_pSplitter->SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    HeadlessPumpMessages();
    return true;
}

// One step with every pane invalidated and painted.
void BM_SplitterLiveResizeStep(benchmark::State& state)
{
    if (!RunSplitterLiveResizeSteps(state, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW))
        return;
    CRunningApp& app = CRunningApp::App();
    CRect after;
    app.m_pSplitter->GetClientRect(&after);
    state.counters["width"] = after.Width();
    state.counters["height"] = after.Height();
    app.SizeTrackColumn();
}
BENCHMARK(BM_SplitterLiveResizeStep)->Unit(benchmark::kMillisecond);

// The same step as the program's loop paints it: the panes are placed, and the paint after it
// takes only what the resize left invalid.
void BM_SplitterLiveResizeStepPaintingWhatIsInvalid(benchmark::State& state)
{
    if (RunSplitterLiveResizeSteps(state, RDW_ALLCHILDREN | RDW_UPDATENOW))
        CRunningApp::App().SizeTrackColumn();
}
BENCHMARK(BM_SplitterLiveResizeStepPaintingWhatIsInvalid)->Unit(benchmark::kMillisecond);

// SyncStrips after one track was added at the end of 1,000: the other strips are matched and
// kept, one is created. The track leaves again (and its strip) outside the timing.
void BM_SyncStripsAddOneAmongThousand(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    if (!app.GrowToMany())
    {
        state.SkipWithError("the 1,000 tracks were not made");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        benchscene::AddNullSynthTracks(app.m_pModel, kManyTracks + 1);
        state.ResumeTiming();
        app.m_pTrackView->SyncStrips();
        state.PauseTiming();
        CTrack* pLast = nullptr;
        app.m_pModel->GetTrackByIndex(kManyTracks, &pLast);
        if (pLast != nullptr)
            app.m_pModel->DeleteTrack(pLast->GetId(), FALSE, 0);
        app.m_pTrackView->SyncStrips();
        HeadlessPumpMessages();
        state.ResumeTiming();
    }
    state.counters["strips"] = static_cast<double>(app.m_pTrackView->GetStrips().size());
}
BENCHMARK(BM_SyncStripsAddOneAmongThousand)->Unit(benchmark::kMillisecond);

// All 1,000 strips created (their windows and controls) by SyncStrips from an empty list.
void BM_CreateThousandStrips(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    if (!app.GrowToMany())
    {
        state.SkipWithError("the 1,000 tracks were not made");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        app.m_pTrackView->DestroyAllStrips();
        HeadlessPumpMessages();
        state.ResumeTiming();
        app.m_pTrackView->SyncStrips();
    }
    state.counters["strips"] = static_cast<double>(app.m_pTrackView->GetStrips().size());
}
BENCHMARK(BM_CreateThousandStrips)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksThenCloseApp<CRunningApp>(argc, argv);
}
