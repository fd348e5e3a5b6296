#pragma once

// The application a benchmark program starts once, on first use, and keeps for all its
// benchmarks (TApp: its constructor starts and prepares it, m_bReady and m_pszError tell how
// that went); a benchmark skips with the start-up's error when it is not ready. The program's
// main runs the benchmarks and lets the application go before main returns: destroying its
// windows runs the window layer's thread-local state, which is gone by the time static objects
// are destroyed.
// Threads: the benchmark's main thread.

#include <benchmark/benchmark.h>

#include <memory>

template <class TApp>
std::unique_ptr<TApp>& BenchAppSlot()
{
    static std::unique_ptr<TApp> s_pApp;
    return s_pApp;
}

template <class TApp>
TApp& BenchApp()
{
    std::unique_ptr<TApp>& pApp = BenchAppSlot<TApp>();
    if (!pApp)
        pApp = std::make_unique<TApp>();
    return *pApp;
}

template <class TApp>
bool BenchAppReady(benchmark::State& state)
{
    if (!BenchApp<TApp>().m_bReady)
    {
        state.SkipWithError(BenchApp<TApp>().m_pszError);
        return false;
    }
    return true;
}

template <class TApp>
int RunBenchmarksThenCloseApp(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    BenchAppSlot<TApp>().reset();
    benchmark::Shutdown();
    return 0;
}
