// Groove quantize's Apply on 10,000 and 100,000 selected notes spread over 1000 measures, with
// grooves of 17 and 56 entries, beside Quantize on the same notes in the same run. The counter
// ns_per_event is the run's time per note; the goal is within 1.5 times Quantize's and flat in
// the distance from the anchor (the notes lie up to 1000 measures after it).

#include "CCommandHistory.h"
#include "CGrooveTemplate.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CProcessGrooveQuantize.h"
#include "CProcessQuantize.h"
#include "CQuantizer.h"
#include "IPatternEditorView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    // Stands in for an editor view: the commands get their target through GetPattern, so pPattern
    // must be set before RunOnEditorPattern.
    struct CEditor : IPatternEditorView
    {
        CPattern* pPattern = nullptr;
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = pPattern;
            return S_OK;
        }
    };

    struct CQuantizeSet : CProcessQuantize
    {
        using CProcessQuantize::CProcessQuantize;
        // Returns 0, the same go-ahead CGrooveSet gives when PrepareApply succeeds, without asking
        // for anything.
        int AskParameters() override { return 0; }
    };

    // A groove of nEntries entries over one 4/4 measure at 960 ticks per quarter, its points
    // a little off the straight grid.
    CGrooveTemplate* MakeGroove(LONG nEntries)
    {
        CGrooveTemplate* pGroove = GrvNewTemplate(960, 4, 4, nEntries, u"Bench", nullptr);
        // The last entry is no point of its own; it holds the gap to the measure's end. 17 entries
        // make 16 points.
        const LONG nPoints = nEntries - 1;
        LONG lLast = 0;
        for (LONG k = 0; k < nPoints; ++k)
        {
            // Odd points come 11 ticks late. With 16 points they fall at 0, 251, 480, 731, so the
            // gaps stored are 0, 251, 229, 251.
            const LONG lAt = 3840 * k / nPoints + (k % 2 ? 11 : 0);
            pGroove->Points[k].Gap = lAt - lLast;
            lLast = lAt;
        }
        // Closes the measure, so that the gaps add up to 3840: with 17 entries the last point is
        // at 3611 and this gap is 229.
        pGroove->Points[nPoints].Gap = 3840 - lLast;
        return pGroove;
    }

    struct CGrooveSet : CProcessGrooveQuantize
    {
        CGrooveSet(CMidiDoc* pDoc, const CGrooveTemplate* pGroove) : CProcessGrooveQuantize(pDoc)
        {
            GrooveQuantizeParams params;
            params.pGroove = pGroove;
            params.nResolution = 240;
            params.nOutsideWindow = 2;
            SetParams(params);
        }
        int AskParameters() override { return PrepareApply() ? 0 : E_FAIL; }
    };

    // nEntries 0: Quantize.
    void Run(benchmark::State& state)
    {
        const int nEvents = static_cast<int>(state.range(0));
        const LONG nEntries = static_cast<LONG>(state.range(1));
        CMidiDoc* pDoc = nullptr;
        CMidiDoc::CreateMidiDoc(&pDoc);
        CMidiDoc::SetOpenDocument(pDoc);
        // Equal to nResolution in CGrooveSet, so both commands are timed at one resolution.
        pDoc->GetQuantizer()->SetResolution(240);
        CPattern* pPattern = nullptr;
        CPattern::Create(0, 0, &pPattern);
        pPattern->SetDuration(0x7FFFFFF);
        // 64 bits wide because span * i passes the 32-bit range: 3,840,000 * 99,999 is about
        // 3.8e11.
        const long long span = 3840LL * 1000;
        for (int i = 0; i < nEvents; ++i)
        {
            CNivoEvent e(NIVO_NOTE);
            // The i % 7 term moves notes up to 78 ticks off the even spacing. At 100,000 notes the
            // spacing is 38.4 ticks, so starts don't always ascend: note 6 is at 308, note 7 at
            // 268.
            e.SetTime(static_cast<LONG>(span * i / nEvents + (i % 7) * 13));
            e.note.bKey = static_cast<BYTE>(36 + i % 60);
            e.note.bVelocity = 100;
            e.note.dwDuration = 100;
            e.SetSelected(TRUE);
            pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
        }
        pDoc->AddPattern(pPattern, nullptr);
        CEditor editor;
        editor.pPattern = pPattern;
        CGrooveTemplate* pGroove = nEntries > 0 ? MakeGroove(nEntries) : nullptr;
        CCommandHistory* pHistory = GetCommandHistory();
        double dRun = 0;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            if (pGroove)
            {
                CGrooveSet command(pDoc, pGroove);
                command.RunOnEditorPattern(&editor);
            }
            else
            {
                CQuantizeSet command(pDoc);
                command.RunOnEditorPattern(&editor);
            }
            // Taken after the command's scope has closed, so its construction and destruction
            // count too.
            dRun += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            state.PauseTiming();
            // Undo must precede Clear, which drops the history it needs. It puts the notes back,
            // so that the next iteration doesn't quantize notes already moved.
            pHistory->Undo();
            pHistory->Clear();
            state.ResumeTiming();
        }
        // For example, 20 ms over 10 iterations of 10,000 notes gives 200.
        state.counters["ns_per_event"] = dRun / static_cast<double>(state.iterations()) / nEvents;
        state.counters["entries"] = static_cast<double>(nEntries);
        // Freed only after the loop, as every CGrooveSet is handed this same pointer.
        GrvFreeTemplate(pGroove);
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
    }
}

BENCHMARK(Run)
    ->Args({10000, 0})
    ->Args({10000, 17})
    ->Args({10000, 56})
    ->Args({100000, 0})
    ->Args({100000, 17})
    ->Args({100000, 56})
    ->Unit(benchmark::kMillisecond);
