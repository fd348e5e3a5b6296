// The bus view of a project with 32 aux buses in a 280 x 1200 pane: a full paint of every strip
// (the goal: well under 4 ms, inside one 60 Hz frame), the UI timer's idle tick (hint 0x800) over
// all strips (under 0.5 ms), and a strip's hit test of the point under the cursor.

#include "BenchProject.h"
#include "BenchViewScene.h"
#include "BusValueTextsInstall.h"
#include "BusValueTexts.h"
#include "CBusStrip.h"
#include "CBusView.h"
#include "CVScrollMgr.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    // The host of the bus view: the bus lanes' rows and count besides the scene's answers.
    class CBusBenchHost : public CBenchViewHost
    {
    public:
        CVScrollMgr m_busRows{36, 10, 10, 70};
        int m_nLanes = 0;
        int GetBusLaneCount() override { return m_nLanes; }
        CVScrollMgr* GetBusRowsMgr() override { return &m_busRows; }
    };

    // The project (its 4 aux buses made 32), the frame and the bus view, made once.
    struct BusViewSetup : CBenchViewScene<CBusBenchHost>
    {
        BusViewSetup()
        {
            OpenModel();
            InstallBusValueTexts();
            benchscene::AddAuxBuses(pModel, 32);
            MakeFrame(CRect(0, 0, 400, 1300));
            host.m_nLanes = pModel->GetAuxBusCount() + 2;
            pView = MakeView<CBusView>(CRect(0, 0, 280, 1200), 1);
        }
        CBusView* pView = nullptr;
    };

    BusViewSetup& Setup()
    {
        static BusViewSetup* s_pSetup = new BusViewSetup();
        return *s_pSetup;
    }

    void BusViewFullPaint(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        for (auto _ : state)
            setup.pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        state.counters["strips"] = static_cast<double>(setup.pView->GetStrips().size());
    }
    BENCHMARK(BusViewFullPaint)->Unit(benchmark::kMillisecond);

    void BusViewIdleTick(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        for (auto _ : state)
            setup.pView->OnUpdate(nullptr, 0x800, nullptr);
    }
    BENCHMARK(BusViewIdleTick)->Unit(benchmark::kMicrosecond);

    void BusStripHitTest(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        auto* pStrip = dynamic_cast<CBusStrip*>(setup.pView->GetStrips().front());
        const CPoint pt = pStrip->GetMeterRect().CenterPoint();
        for (auto _ : state)
            benchmark::DoNotOptimize(pStrip->ControlFromPoint(pt));
    }
    BENCHMARK(BusStripHitTest)->Unit(benchmark::kNanosecond);
}
