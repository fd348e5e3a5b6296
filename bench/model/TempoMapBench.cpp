// Tempo conversions on the render path: one tick-to-sample and one sample-to-tick conversion
// per buffer, with maps of 1 to 10,000 tempo changes. Each conversion is one binary search.

#include "CMeterKeySigMap.h"
#include "CTempoMap.h"

#include <benchmark/benchmark.h>

namespace
{
    // Measures tempo map lookups in both directions, plus the formatting of a tick position by the
    // meter map. MakeMap builds the tempo map outside the timed loops, with entries 480 ticks
    // apart in ascending order. The loops then step a position through the map and wrap it, so the
    // searches land all over the map instead of repeating one lookup.
    CTempoMap MakeMap(int nChanges)
    {
        CTempoMap map;
        // Starts at 1 because a new map already holds its first entry, so nChanges of 1 inserts
        // nothing. The first insert is tick 480 with value 6037.
        for (int i = 1; i < nChanges; ++i)
            map.Insert(i, CTempo(i * 480, 6000 + (i * 37) % 12000));
        return map;
    }

    void TicksToSamples(benchmark::State& state)
    {
        const CTempoMap map = MakeMap(static_cast<int>(state.range(0)));
        const int nLast = map.back().m_nTick + 960;
        int nTick = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(map.TicksToSamples(nTick, 48000));
            // A step of 97 is no divisor of 480, so positions fall at varying distances from the
            // changes. With 100 changes nLast is 48,480, and a pass takes 500 lookups.
            nTick += 97;
            if (nTick > nLast)
                nTick = 0;
        }
    }
    BENCHMARK(TicksToSamples)->Arg(1)->Arg(100)->Arg(10000);

    void SamplesToTicks(benchmark::State& state)
    {
        const CTempoMap map = MakeMap(static_cast<int>(state.range(0)));
        // The limit is converted to samples by the map itself, so the sweep ends 960 ticks past
        // the last change here too.
        const int nLast = map.TicksToSamples(map.back().m_nTick + 960, 48000);
        int nSample = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(map.SamplesToTicks(nSample, 48000));
            nSample += 441;
            if (nSample > nLast)
                nSample = 0;
        }
    }
    BENCHMARK(SamplesToTicks)->Arg(1)->Arg(100)->Arg(10000);

    void FixedTicksRoundTrip(benchmark::State& state)
    {
        const CTempoMap map = MakeMap(static_cast<int>(state.range(0)));
        LONGLONG llSample = 0;
        for (auto _ : state)
        {
            const LONGLONG fixed = map.SamplesToFixedTicks(llSample, 48000);
            benchmark::DoNotOptimize(map.FixedTicksToSamples(fixed, 48000));
            // The wrap keeps the remainder: 99,999,744 is followed by 256, so the second pass
            // visits different samples.
            llSample = (llSample + 512) % 100000000;
        }
    }
    BENCHMARK(FixedTicksRoundTrip)->Arg(1)->Arg(10000);

    void FormatMbt(benchmark::State& state)
    {
        CMeterKeySigMap map;
        WCHAR buffer[CMeterKeySigMap::kMbtChars];
        int nTick = 0;
        for (auto _ : state)
        {
            map.FormatMbt(nTick, buffer, true);
            benchmark::DoNotOptimize(buffer);
            nTick += 1234;
        }
    }
    BENCHMARK(FormatMbt);
}
