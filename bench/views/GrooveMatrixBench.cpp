// The groove matrix's cell grid in the running application, headless: the groove column shown
// with a 1460 x 1000 cells area (20 grooves of 73 pixels, 27 rows), a project of 64 tracks each
// with a cell in every one of 32 grooves (2,048 cells of 8 patterns of their own names and
// colours), one cell in four playing with its progress bar, one in five selected, one in three
// in time and one in seven played once (their marks), a current groove and an active track. Then the project grown to 256 tracks, all full, scrolled to the
// last rows.
// Goal (Release): a full paint of the cell grid under 8 ms, at 64 tracks and at 256.
// Measured optimised on the shared 8-core machine, one core (taskset), load about 15-17, CPU
// time, medians of three: 11.6 ms at 64 tracks and 11.5-11.9 ms at 256 while every cell blended
// its title bar's bevel (nine constant-alpha blends of one-pixel strips, each through a bitmap
// and a DC of its own); 6.2-6.5 ms and 6.0-6.2 ms with each title bar painted once for its
// colour and size and copied. What is left: the names' text (about a third), the skins' nine-
// slice copies, the fills.

#include "BenchRunningProgram.h"
#include "BenchProject.h"
#include "CArrangeSplitterWnd.h"
#include "CGroovePane.h"
#include "CGrooveViewTracks.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "PatternInstanceHooks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kTracks = 64;
constexpr int kManyTracks = 256;
constexpr int kGrooves = 32;
constexpr int kPatterns = 8;
constexpr int kCellsWidth = 20 * 73;
constexpr int kCellsHeight = 1000;

// The application started once, the groove column shown and sized, the project built in it.
class CRunningApp : public CBenchRunningProgram<CRunningApp>
{
public:
    CRunningApp()
    {
        if (!ProfileCardAndStart())
            return;
        CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
        if (!pSplitter)
        {
            m_pszError = "no arrangement";
            return;
        }
        CBenchProgram::ShowMainFrame(2400, 1400);
        pSplitter->ShowGrooveMatrix(TRUE);
        // The cells area is the grid's client less the play-source strip (32) and the buttons (27).
        pSplitter->SetGrooveColumnWidth(kCellsWidth + 32 + 4);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        m_pGrid = m_pFrame->GetGrooveViewTracks();
        if (!m_pGrid)
        {
            m_pszError = "no groove matrix";
            return;
        }
        CRect rc;
        m_pGrid->GetClientRect(&rc);
        CBenchProgram::FitMainFrameToPane(m_pFrame, m_pGrid, rc.Width(), kCellsHeight + 27);
        pSplitter->SetGrooveColumnWidth(pSplitter->GetGrooveColumnWidth() + kCellsWidth + 32 - rc.Width());
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        Build();
    }

    void Build()
    {
        m_pPane = GetGroovePane();
        m_pPane->SetCellWidth(73);
        for (int i = 0; i < kPatterns; ++i)
        {
            CPattern* pPattern = nullptr;
            if (FAILED(CPatternImporter::CreatePatternWithFreeId(&pPattern, 0)))
            {
                m_pszError = "a pattern was not made";
                return;
            }
            pPattern->SetDuration(4 * 3840);
            const std::u16string name = u"Groove pattern " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            pPattern->SetName(name.c_str());
            pPattern->SetColor(RGB(60 + 24 * i, 200 - 16 * i, 120 + 10 * i));
            m_pModel->AddPattern(pPattern, nullptr);
            m_patterns.push_back(pPattern);
        }
        if (!Fill(0, kTracks))
            return;
        CTrack* pActive = nullptr;
        m_pModel->GetTrackByIndex(2, &pActive);
        m_pModel->SetActiveContainer(pActive->GetId(), FALSE, nullptr);
        m_pPane->SetFirstVisibleGroove(0);
        m_pPane->SetCurrentGroove(3);
        m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
        HeadlessPumpMessages();
        m_bReady = true;
    }

    // Tracks nFrom to nTo - 1 made and given a cell in every groove: one in four started (its
    // start asks nothing of the transport here), one in five selected, one in three in time and
    // one in seven played once. False with the error
    // when a track or a cell was not added.
    bool Fill(int nFrom, int nTo)
    {
        if (!benchscene::AddNullSynthTracks(m_pModel, nTo))
        {
            m_pszError = "a track was not added";
            return false;
        }
        PatternInstanceHooks hooks = GetPatternInstanceHooks();
        const PatternInstanceHooks saved = hooks;
        hooks.pfnEnsureTransportRuns = [] {};
        SetPatternInstanceHooks(&hooks);
        bool bDone = true;
        for (int t = nFrom; bDone && t < nTo; ++t)
        {
            CTrack* pTrack = nullptr;
            m_pModel->GetTrackByIndex(t, &pTrack);
            for (int g = 0; bDone && g < kGrooves; ++g)
            {
                const int n = t * kGrooves + g;
                CPatternInstanceGroove cell(m_patterns[static_cast<size_t>((t + g) % kPatterns)]);
                cell.SetSlot(g);
                cell.SetSync(n % 3 == 0);
                if (n % 7 == 0)
                    cell.SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
                bDone = pTrack != nullptr && SUCCEEDED(pTrack->AddGrooveInstance(cell, FALSE, nullptr));
                CPatternInstanceGroove* pCell = bDone ? pTrack->GetGrooveInstanceInSlot(g) : nullptr;
                if (pCell && n % 4 == 0)
                {
                    pCell->Trigger(1, 0);
                    pCell->SetPlayState(CPatternInstanceGroove::STATE_PLAYING);
                }
                if (pCell && n % 5 == 0)
                    m_pModel->SelectGrooveInstance(static_cast<LONG>(pCell->GetInstanceId()), TRUE);
            }
        }
        SetPatternInstanceHooks(&saved);
        if (!bDone)
            m_pszError = "a cell was not added";
        return bDone;
    }

    // The project grown to 256 full tracks, once.
    bool GrowToMany()
    {
        if (!m_bMany && Fill(kTracks, kManyTracks))
        {
            m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
            HeadlessPumpMessages();
            m_bMany = true;
        }
        return m_bMany;
    }

    bool m_bMany = false;
    CGrooveViewTracks* m_pGrid = nullptr;
    CGroovePane* m_pPane = nullptr;
    std::vector<CPattern*> m_patterns;
};

void PaintGrid(benchmark::State& state, CGrooveViewTracks* pGrid)
{
    for (auto _ : state)
    {
        pGrid->Invalidate(FALSE);
        pGrid->UpdateWindow();
    }
    const CRect area = pGrid->GetCellsArea();
    state.counters["width"] = area.Width();
    state.counters["height"] = area.Height();
    state.counters["first_row"] = pGrid->GetFirstRow();
}

void BM_GrooveMatrixFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    PaintGrid(state, CRunningApp::App().m_pGrid);
}
BENCHMARK(BM_GrooveMatrixFullPaint)->Unit(benchmark::kMillisecond);

// With 256 tracks, the last rows in view (the project stays grown).
void BM_GrooveMatrixFullPaintManyTracks(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    if (!app.GrowToMany())
    {
        state.SkipWithError(app.m_pszError);
        return;
    }
    CVScrollMgr& rows = app.m_pFrame->GetTrackRowsMgr();
    int nCode = SB_BOTTOM;
    rows.OnScroll(&nCode, 0, rows.GetVisibleExtent(), rows.GetRange());
    HeadlessPumpMessages();
    PaintGrid(state, app.m_pGrid);
    state.counters["tracks"] = app.m_pModel->GetTrackCount();
}
BENCHMARK(BM_GrooveMatrixFullPaintManyTracks)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksThenCloseApp<CRunningApp>(argc, argv);
}
