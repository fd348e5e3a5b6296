// The readouts of the user interface: the fader taper and the property types' text, which
// views evaluate for every parameter they show.

#include "CPitchStr.h"
#include "CPropDBFine.h"
#include "CPropIntVar.h"
#include "CPropPan.h"
#include "FaderTaper.h"

#include <benchmark/benchmark.h>

// Times the taper and text conversions, each with an input that steps through its range and wraps,
// except the tempo text, which is fixed. DoNotOptimize on each result keeps the compiler from
// dropping the work. The text objects and buffers are made once outside the loops, so each
// iteration writes into the same one.
static void BM_FaderTaper(benchmark::State& state)
{
    double position = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FaderTaper(position));
        position += 1.0 / 4096;
        if (position > 1.0)
            position = 0.0;
    }
}
BENCHMARK(BM_FaderTaper);

static void BM_GainReadout(benchmark::State& state)
{
    CPropDBFine db(0.0, -144.0, 18.0);
    CString text;
    double position = 0.0;
    for (auto _ : state)
    {
        db.SetGainFromFader(position);
        db.Format(&text);
        benchmark::DoNotOptimize(text.GetString());
        position = position > 1.0 ? 0.0 : position + 1.0 / 4096;
    }
}
BENCHMARK(BM_GainReadout);

static void BM_PanReadout(benchmark::State& state)
{
    CPropPan pan(0.0, -100.0, 100.0);
    CString text;
    for (auto _ : state)
    {
        // The reset above 99 keeps the value in range: the largest it can reach is 99.7, and the
        // next step starts again at -100.
        pan.m_dValue = pan.m_dValue > 99.0 ? -100.0 : pan.m_dValue + 0.7;
        pan.Format(&text);
        benchmark::DoNotOptimize(text.GetString());
    }
}
BENCHMARK(BM_PanReadout);

static void BM_TempoParseAndFormat(benchmark::State& state)
{
    CPropIntVar tempo(12000, 800, 100000, 2, 100, 1000);
    CString text;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tempo.Parse(u"128.25"));
        tempo.Format(&text);
        benchmark::DoNotOptimize(text.GetString());
    }
}
BENCHMARK(BM_TempoParseAndFormat);

static void BM_NoteNames(benchmark::State& state)
{
    WCHAR name[16];
    int note = 0;
    for (auto _ : state)
    {
        g_pitchStr.FormatNoteName(note, 0, name, 0);
        benchmark::DoNotOptimize(g_pitchStr.ParseNoteName(name, TRUE, 0, nullptr));
        // Wraps 127 to 0, so all 128 notes take their turn.
        note = (note + 1) & 0x7F;
    }
}
BENCHMARK(BM_NoteNames);
