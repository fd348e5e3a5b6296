// The process commands on a pattern of 10,000 and 100,000 selected notes: Quantize, Transpose
// and Slide, each run as the user runs it (one command), then undone and redone. The counters
// give the milliseconds of the run, the undo and the redo; the goal is time close to linear in
// the event count.

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CProcessQuantize.h"
#include "CProcessSlide.h"
#include "CProcessTranspose.h"
#include "CQuantizer.h"
#include "IPatternEditorView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    struct CEditor : IPatternEditorView
    {
        CPattern* pPattern = nullptr;
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = pPattern;
            return S_OK;
        }
    };

    // The commands with their parameters set, asking nothing.
    struct CQuantizeSet : CProcessQuantize
    {
        using CProcessQuantize::CProcessQuantize;
        int AskParameters() override { return 0; }
    };
    struct CTransposeSet : CProcessTranspose
    {
        explicit CTransposeSet(CMidiDoc* pDoc) : CProcessTranspose(pDoc) { SetAmount(1); }
        int AskParameters() override { return 0; }
    };
    struct CSlideSet : CProcessSlide
    {
        explicit CSlideSet(CMidiDoc* pDoc) : CProcessSlide(pDoc) { SetShift(7); }
        int AskParameters() override { return 0; }
    };

    template <typename TCommand>
    void RunCommand(benchmark::State& state)
    {
        const int nEvents = static_cast<int>(state.range(0));
        CMidiDoc* pDoc = nullptr;
        CMidiDoc::CreateMidiDoc(&pDoc);
        CMidiDoc::SetOpenDocument(pDoc);
        pDoc->GetQuantizer()->SetResolution(240);
        CPattern* pPattern = nullptr;
        CPattern::Create(0, 0, &pPattern);
        pPattern->SetDuration(0x7FFFFFF);
        for (int i = 0; i < nEvents; ++i)
        {
            CNivoEvent e(NIVO_NOTE);
            e.SetTime(i * 120 + (i % 7) * 13);
            e.note.bKey = static_cast<BYTE>(36 + i % 60);
            e.note.dwDuration = 100;
            e.SetSelected(TRUE);
            pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
        }
        pDoc->AddPattern(pPattern, nullptr);
        CEditor editor;
        editor.pPattern = pPattern;
        CCommandHistory* pHistory = GetCommandHistory();
        double dRun = 0, dUndo = 0, dRedo = 0;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state)
        {
            TCommand command(pDoc);
            const auto t0 = Clock::now();
            command.RunOnEditorPattern(&editor);
            const auto t1 = Clock::now();
            pHistory->Undo();
            const auto t2 = Clock::now();
            pHistory->Redo();
            const auto t3 = Clock::now();
            dRun += std::chrono::duration<double, std::milli>(t1 - t0).count();
            dUndo += std::chrono::duration<double, std::milli>(t2 - t1).count();
            dRedo += std::chrono::duration<double, std::milli>(t3 - t2).count();
            // Back to the first state, so that every iteration does the same work (a transposition
            // repeated would otherwise pin the keys at 127 and change nothing).
            state.PauseTiming();
            pHistory->Undo();
            pHistory->Clear();
            state.ResumeTiming();
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["run_ms"] = dRun / n;
        state.counters["undo_ms"] = dUndo / n;
        state.counters["redo_ms"] = dRedo / n;
        state.counters["events"] = nEvents;
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
    }
}

BENCHMARK_TEMPLATE(RunCommand, CQuantizeSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RunCommand, CTransposeSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RunCommand, CSlideSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
