// Saving and loading a pattern of 100,000 events, and inserting events into a large pattern.

#include "CPattern.h"
#include "../../tests/core/TestMemStream.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    // Times saving, loading, inserting and appending on patterns that one helper fills with
    // identical events, so the results can be compared. Save and load build their source pattern
    // once, before the timed loop. The insert benchmarks change their pattern, so they build a new
    // one in each iteration with the clock paused. The append benchmark times the helper itself.
    const int kEvents = 100000;

    // The caller owns the result and must pass it to CPattern::Destroy. Events lie 60 apart in
    // rising order, three notes and then a controller; with 100,000 events the last is at
    // 5,999,940, inside the duration of 6,000,000.
    CPattern* MakeFilled(short id, int count)
    {
        CPattern* p = nullptr;
        CPattern::Create(id, PATTERN_MIDI, &p);
        p->SetDuration(count * 60);
        p->reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            CNivoEvent e(i % 4 == 3 ? NIVO_CONTROLLER : NIVO_NOTE);
            e.lTime = i * 60;
            e.abData[0] = static_cast<BYTE>(36 + i % 48);
            e.abData[1] = static_cast<BYTE>(i % 128);
            p->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
        }
        return p;
    }

    void BM_SavePattern(benchmark::State& state)
    {
        CPattern* p = MakeFilled(1, kEvents);
        size_t bytes = 0;
        for (auto _ : state)
        {
            // A new stream per pass keeps saves from piling up in one buffer. Making it and
            // reserving its 4 MiB are part of the measured time.
            CTestMemStream stream;
            stream.Data().reserve(4 << 20);
            if (FAILED(p->Save(&stream, TRUE)))
                state.SkipWithError("save failed");
            bytes = stream.Data().size();
            benchmark::DoNotOptimize(stream.Data().data());
        }
        state.counters["bytes"] = static_cast<double>(bytes);
        state.SetItemsProcessed(state.iterations() * kEvents);
        CPattern::Destroy(p);
    }
    BENCHMARK(BM_SavePattern)->Unit(benchmark::kMillisecond);

    void BM_LoadPattern(benchmark::State& state)
    {
        CPattern* p = MakeFilled(1, kEvents);
        CTestMemStream saved;
        p->Save(&saved, TRUE);
        CPattern::Destroy(p);
        for (auto _ : state)
        {
            CTestMemStream stream(saved.Data());
            CPattern* loaded = nullptr;
            CPattern::Create(2, PATTERN_MIDI, &loaded);
            // The count check catches a load that reports success but yields too few or too many
            // events. After an error the iteration still runs on to Destroy, so the pattern is
            // released.
            if (FAILED(loaded->Load(&stream)) || loaded->GetEventCount() != kEvents)
                state.SkipWithError("load failed");
            CPattern::Destroy(loaded);
        }
        state.SetItemsProcessed(state.iterations() * kEvents);
    }
    BENCHMARK(BM_LoadPattern)->Unit(benchmark::kMillisecond);

    // Inserts 1,000 events at random times into a pattern of 100,000 (without undo).
    void BM_InsertIntoLargePattern(benchmark::State& state)
    {
        // The fixed seed repeats the same times in every run, but the generator lives outside the
        // loop, so each iteration draws the next 1,000 values. They range from 0 to 5,999,999,
        // within the pattern's duration.
        std::mt19937 rng(42);
        for (auto _ : state)
        {
            state.PauseTiming();
            CPattern* p = MakeFilled(1, kEvents);
            state.ResumeTiming();
            for (int i = 0; i < 1000; ++i)
            {
                CNivoEvent e;
                e.lTime = static_cast<LONG>(rng() % (kEvents * 60));
                p->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
            }
            state.PauseTiming();
            CPattern::Destroy(p);
            state.ResumeTiming();
        }
        // Only the 1,000 inserts count as items; the untimed fill of 100,000 does not.
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    BENCHMARK(BM_InsertIntoLargePattern)->Unit(benchmark::kMillisecond);

    // The same with an undo record per insert, through the command history.
    void BM_InsertWithUndoIntoLargePattern(benchmark::State& state)
    {
        // The same seed as in the benchmark without undo, so both start with the same insert
        // times.
        std::mt19937 rng(42);
        for (auto _ : state)
        {
            state.PauseTiming();
            CPattern* p = MakeFilled(1, kEvents);
            CUndoMultiStep multi;
            state.ResumeTiming();
            for (int i = 0; i < 1000; ++i)
            {
                CNivoEvent e;
                e.lTime = static_cast<LONG>(rng() % (kEvents * 60));
                p->InsertEvent(e, TRUE, &multi, FALSE, nullptr);
            }
            state.PauseTiming();
            // Cancel runs while the pattern that received the recorded inserts still exists. The
            // destructor of multi runs at the end of the loop body, after timing has resumed.
            multi.Cancel();
            CPattern::Destroy(p);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    BENCHMARK(BM_InsertWithUndoIntoLargePattern)->Unit(benchmark::kMillisecond);

    // Appending 100,000 events in time order, as loading and recording do.
    void BM_AppendInOrder(benchmark::State& state)
    {
        for (auto _ : state)
        {
            CPattern* p = MakeFilled(1, kEvents);
            CPattern::Destroy(p);
        }
        state.SetItemsProcessed(state.iterations() * kEvents);
    }
    BENCHMARK(BM_AppendInOrder)->Unit(benchmark::kMillisecond);
}
