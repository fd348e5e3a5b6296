// The transport bar in the running application, headless, on a program folder of its own: one
// refresh tick of the main window (30 ms apart in use) with every display of the bar due at
// once (the clock moved past the slowest rate, the play position moved so that the fields
// change), and one full paint of the bar into its window; one full paint of the popup patch
// browser's insert-instrument strip and a hit test of its buttons.
//
// The sound device is a virtual card that renders only when asked: the stepped clock stands
// still between its steps, and a device thread rendering meanwhile would measure a load of
// seconds per buffer and throttle itself in sleeps on that clock, holding the transport while
// the benchmark's locate waits for it.

#include "BenchRunningProgram.h"
#include "CBrowserFrame.h"
#include "CInsertInstrumentView.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CPopupPatchBrowser.h"
#include "CTransport.h"
#include "Headless.h"
#include "PlatformClock.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{
// A clock that moves only when told, so that every display of the bar is due at each tick.
class CSteppedClock : public IPlatformClock
{
public:
    LONGLONG Now() override { return m_now.load(std::memory_order_relaxed); }
    void AdvanceMs(LONGLONG ms) { m_now.fetch_add(ms * PlatformClock::kPerMillisecond, std::memory_order_relaxed); }

private:
    std::atomic<LONGLONG> m_now{PlatformClock::kPerSecond * 1000};
};

// The application started once for the benchmarks, with the window at a fixed size and the
// sound device open.
class CRunningApp : public CBenchRunningProgram<CRunningApp>
{
public:
    CRunningApp()
    {
        m_program.MakeProgramFolder({{u"ShowRAMMeter", u"1"}});
        if (!ProfileCard() || !Start())
            return;
        CBenchProgram::ShowMainFrame(1280, 720);
        if (!GetTransport()->IsDeviceOpen())
            GetTransport()->UpdateEngine();
        if (!GetTransport()->IsDeviceOpen())
        {
            m_pszError = "the sound device did not open";
            return;
        }
        m_pView = m_pFrame->GetMainCtrlView();
        if (m_pView == nullptr)
        {
            m_pszError = "no transport bar";
            return;
        }
        m_bReady = true;
    }

    CMainCtrlView* m_pView = nullptr;
};

void BM_RefreshTickEveryDisplayDue(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    CSteppedClock clock;
    PlatformClock::Install(&clock);
    CTransport* pTransport = GetTransport();
    LONG lTick = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        clock.AdvanceMs(3001);
        lTick = (lTick + 1234567) % 20000000;
        pTransport->Locate(lTick);
        state.ResumeTiming();
        app.m_pFrame->RunRefreshTick();
    }
    PlatformClock::Install(nullptr);
    HeadlessPumpMessages();
}
BENCHMARK(BM_RefreshTickEveryDisplayDue)->Unit(benchmark::kMicrosecond);

void BM_TransportBarFullPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    HWND hView = CRunningApp::App().m_pView->GetSafeHwnd();
    CRect client;
    ::GetClientRect(hView, &client);
    state.counters["width"] = client.Width();
    for (auto _ : state)
        ::RedrawWindow(hView, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}
BENCHMARK(BM_TransportBarFullPaint)->Unit(benchmark::kMicrosecond);

// The insert-instrument strip shown in its popup (goal: a full paint well under 4 ms), and the
// control hit by points across it.
void BM_InsertInstrumentStripPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CPopupPatchBrowser* pPopup = CRunningApp::App().m_pFrame->GetPatchBrowser();
    if (pPopup == nullptr || pPopup->GetFrame() == nullptr)
    {
        state.SkipWithError("the patch browser did not start");
        return;
    }
    pPopup->SetWindowPos(nullptr, 100, 100, 420, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    pPopup->ShowMode(CPopupPatchBrowser::kModeInsert);
    HeadlessPumpMessages();
    auto* pStrip = dynamic_cast<CInsertInstrumentView*>(pPopup->GetFrame()->GetInsertView());
    if (pStrip == nullptr)
    {
        state.SkipWithError("the popup has no insert-instrument strip");
        return;
    }
    HWND hStrip = pStrip->GetSafeHwnd();
    for (auto _ : state)
        ::RedrawWindow(hStrip, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pPopup->ShowWindow(SW_HIDE);
    HeadlessPumpMessages();
}
BENCHMARK(BM_InsertInstrumentStripPaint)->Unit(benchmark::kMicrosecond);

void BM_InsertInstrumentStripHitTest(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CPopupPatchBrowser* pPopup = CRunningApp::App().m_pFrame->GetPatchBrowser();
    auto* pStrip = pPopup != nullptr && pPopup->GetFrame() != nullptr
                       ? dynamic_cast<CInsertInstrumentView*>(pPopup->GetFrame()->GetInsertView())
                       : nullptr;
    if (pStrip == nullptr)
    {
        state.SkipWithError("the popup has no insert-instrument strip");
        return;
    }
    pStrip->MoveWindow(0, 0, 420, CPopupPatchBrowser::kStripHeight, FALSE);
    int nHits = 0;
    for (auto _ : state)
        for (int x = 0; x < 420; x += 7)
            nHits += pStrip->ControlFromPoint(CPoint(x, 10)) != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(nHits);
    state.SetItemsProcessed(state.iterations() * (420 / 7));
}
BENCHMARK(BM_InsertInstrumentStripHitTest);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksThenCloseApp<CRunningApp>(argc, argv);
}
