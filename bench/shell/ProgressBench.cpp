// The progress window's SetPos with a new position at every call, headless: the bar moved,
// the window brought up to date, the thread's messages handled (the bar's repaint among them).
// Goal: under 50 µs a call, so that an operation reporting every block loses nothing to it.

#include "CProgressDlg.h"
#include "ModuleApi.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ProgressSetPosChanging(benchmark::State& state)
{
    AfxSetResourceHandle(GetModuleHandle(nullptr));
    CProgressDlg dialog(CWnd::GetDesktopWindow());
    if (!dialog.GetSafeHwnd())
    {
        state.SkipWithError("the progress window could not be made");
        return;
    }
    constexpr int kRange = 1000;
    dialog.SetRange(0, kRange);
    int nPos = 0;
    for (auto _ : state)
    {
        nPos = nPos == kRange ? 0 : nPos + 1;
        dialog.SetPos(nPos);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgressSetPosChanging)->Unit(benchmark::kMicrosecond);
}
