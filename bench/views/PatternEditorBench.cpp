// The pattern editor's note grid at 1600 x 800 over a MIDI pattern of 10,000 notes across 200
// bars, 1,000 of them selected, with the velocity lane: a full paint (goal: under 8 ms), the
// play-position tick of hint 0x800, standing and with the line moving (under 0.2 ms), the hit
// test at the worst spot (the end of the pattern, under 0.1 ms), a lasso over a tenth of the
// grid (under 2 ms) and one live drag step of the 1,000 selected notes (under 16 ms), and the
// same move recorded as one undo step, then undone and redone (the drag's release and Ctrl+Z).
// The same full paint (under 8 ms) also shows a step pattern of 64 steps and a groove pattern
// of a two-minute stereo clip cut into a slice per beat, each zoomed to fit as when it becomes
// the active pattern.
// The second control strip at 1600 pixels over the MIDI pattern: a layout and a full paint
// (under 2 ms); the first strip the same (under 2 ms). The UI timer's tick (hint 0x800) over
// both strips, the keyboard column and the ruler, each past its throttle (under 0.3 ms
// together). A paint of the keyboard column with a name on each of its 128 rows (under 1 ms);
// of the ruler over a groove clip with 512 slice markers (under 1 ms), and its hit test at the
// last marker (under 20 us).
// Measured optimised on the shared 8-core machine: while a drag deleted and reinserted the
// selected notes one by one, a live step took 40.7 ms and the recorded move with its undo and
// redo 113 ms; as one bulk change of the pattern they take 0.43 ms and 0.61 ms.
// The full paints, CPU time on the same machine under a load of about 45: 10.9, 16.8 and 147 ms
// while translucent fills divided per channel, lines were plotted pixel by pixel and a waveform
// drew every one of its points; 3.9, 5.3 and 13.5 ms with blends in 16-bit lanes, axis lines
// written as spans and a column's points drawn as its lowest and highest. The sliced clip, CPU
// time under a load of about 18: 11.1 ms while each paint copied its 80,000 points into buffers
// grown step by step and tested each pixel of a slanted stroke against the clip; 4.9 ms with
// kept buffers and strokes inside one clip rectangle written directly.
// With the grid itself at 1600 x 800 (it was 1819 x 787 before), CPU-time medians of three
// optimised runs under a load of about 20: full paints 2.8 ms (10,000 notes), 3.9 ms (64 steps)
// and 5.0 ms (the sliced clip); the play tick 0.01 us while the position stands and 5.2 us while
// the line moves; the hit test at the end 0.63 us; the lasso 0.26 ms; a live drag step of the
// 1,000 notes 0.34 ms, recorded with its undo and redo 0.91 ms.
// The strips, keyboard column and ruler, optimised, CPU-time medians of three runs under a load
// of about 20 (other builds and tests): the second strip's layout and paint 0.15 ms, the first
// strip's 0.16 ms; the tick over both strips, the keyboard column and the ruler 3.4 us; the
// keyboard column with 128 names 0.31 ms; the ruler over 512 slice markers 0.55 ms and its hit
// test at the last marker 9.4 us. Every goal is met.

#include "BenchViewScene.h"
#include "CCommandHistory.h"
#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "GrooveTypes.h"
#include "CMidiDoc.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternKbdView.h"
#include "CPatternTimeScaleView.h"
#include "CSliceMarkerManager.h"
#include "CVScrollMgr.h"
#include "CTransport.h"
#include "Headless.h"
#include "PlatformClock.h"
#include "ULoopMarker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace
{
    constexpr int kNotes = 10000;
    constexpr LONG kBar = 3840;
    constexpr LONG kBars = 200;

    // The project (one MIDI pattern, active), the frame and the editor window, made once.
    struct PatternEditorSetup : CBenchViewScene<>
    {
        PatternEditorSetup()
        {
            GetTransport();
            OpenModel();
            pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI);
            pPattern->SetDuration(kBar * kBars);
            for (int i = 0; i < kNotes; ++i)
            {
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(static_cast<LONG>(static_cast<LONGLONG>(i) * kBar * kBars / kNotes));
                note.note.bKey = static_cast<BYTE>(36 + (i * 7) % 48);
                note.note.bVelocity = static_cast<BYTE>(30 + i % 90);
                note.note.dwDuration = 240;
                pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
            }
            for (int i = 0; i < kNotes; i += kNotes / 1000)
                (*pPattern)[static_cast<size_t>(i)].SetSelected(TRUE);
            pModel->SetActivePattern(pPattern->GetId(), nullptr);
            MakeFrame(CRect(0, 0, 1700, 960));
            CCreateContext context;
            context.m_pCurrentDoc = &document;
            pSplitter = new CPatternEditorSplitter();
            pSplitter->Create(pFrame, AFX_IDW_PANE_FIRST, &context);
            pSplitter->MoveWindow(0, 0, 1600 + 300, 800 + 120);
            pFrame->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
            pView = pSplitter->GetEditorView();
            // The note grid itself 1600 x 800: the window grown or shrunk by what its strips,
            // keyboard column and bars take.
            CRect rcGrid;
            pView->GetClientRect(&rcGrid);
            pSplitter->MoveWindow(0, 0, 1600 + 300 + 1600 - rcGrid.Width(), 800 + 120 + 800 - rcGrid.Height());
            document.UpdateAllViews(nullptr, 0x40, nullptr);
            pSplitter->GetHScrollMgr().SetZoom(0.05);
            HeadlessPumpMessages();
        }
        CPattern* pPattern = nullptr;
        CPatternEditorSplitter* pSplitter = nullptr;
        CPatternEditorView* pView = nullptr;
    };

    PatternEditorSetup& Setup()
    {
        static PatternEditorSetup* s_pSetup = new PatternEditorSetup();
        return *s_pSetup;
    }

    void PatternEditorFullPaint(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        for (auto _ : state)
            setup.pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        CRect rc;
        setup.pView->GetClientRect(&rc);
        state.counters["width"] = rc.Width();
        state.counters["height"] = rc.Height();
    }
    BENCHMARK(PatternEditorFullPaint)->Unit(benchmark::kMillisecond);

    void PatternEditorPlayTick(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        DWORD dwNow = 1000;
        for (auto _ : state)
        {
            dwNow += 25;
            setup.pView->UpdatePlayPosition(dwNow);
        }
    }
    BENCHMARK(PatternEditorPlayTick)->Unit(benchmark::kMicrosecond);

    // The same tick while the pattern plays in preview and the position moves on by 96 ticks
    // (about 20 ms at 120 BPM) at every tick, in view: the old line taken off and the new one
    // drawn.
    void PatternEditorPlayTickWithTheLineMoving(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        CTransport* pTransport = GetTransport();
        const LONG lMode = pTransport->GetPlayMode();
        const LONG lStart = pTransport->GetCurrentTick();
        if (FAILED(pTransport->SetPlayMode(lMode | 1)))
        {
            state.SkipWithError("the transport takes no preview mode");
            return;
        }
        DWORD dwNow = 1000;
        LONG lTick = 0;
        LONG lMoves = 0;
        for (auto _ : state)
        {
            // The position as the render path leaves it, within the first 8 bars (in view).
            lTick = (lTick + 96) % (kBar * 8);
            pTransport->SetCurrentTick(lTick);
            dwNow += 25;
            const LONG lBefore = setup.pView->GetPlayPosition();
            setup.pView->UpdatePlayPosition(dwNow);
            if (setup.pView->GetPlayPosition() != lBefore)
                ++lMoves;
        }
        pTransport->SetPlayMode(lMode);
        pTransport->SetCurrentTick(lStart);
        state.counters["moves"] = benchmark::Counter(static_cast<double>(lMoves), benchmark::Counter::kAvgIterations);
    }
    BENCHMARK(PatternEditorPlayTickWithTheLineMoving)->Unit(benchmark::kMicrosecond);

    void PatternEditorHitTestAtTheEnd(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        CRect rc;
        setup.pView->GetClientRect(&rc);
        for (auto _ : state)
            benchmark::DoNotOptimize(setup.pView->HitTestEvent(rc.right - 2, rc.bottom - 2, 6));
    }
    BENCHMARK(PatternEditorHitTestAtTheEnd)->Unit(benchmark::kMicrosecond);

    void PatternEditorLasso(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        CRect rc;
        setup.pView->GetClientRect(&rc);
        const RECT lasso = {0, 0, rc.Width() / 10, rc.Height()};
        for (auto _ : state)
        {
            setup.pView->SetLassoRect(TRUE, &lasso, TRUE);
            setup.pView->SetLassoRect(FALSE, nullptr, FALSE);
        }
    }
    BENCHMARK(PatternEditorLasso)->Unit(benchmark::kMillisecond);

    void PatternEditorDragStep(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        for (int i = 0; i < kNotes; i += kNotes / 1000)
            (*setup.pPattern)[static_cast<size_t>(i)].SetSelected(TRUE);
        int nSign = 1;
        for (auto _ : state)
        {
            int nTime = 240 * nSign;
            int nRows = 0;
            setup.pView->DragSelection(&nTime, &nRows, FALSE, FALSE);
            nSign = -nSign;
        }
    }
    BENCHMARK(PatternEditorDragStep)->Unit(benchmark::kMillisecond);

    void PatternEditorDragRecordedUndoRedo(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        CCommandHistory* pHistory = GetCommandHistory();
        int nSign = 1;
        for (auto _ : state)
        {
            int nTime = 240 * nSign;
            int nRows = 1 * nSign;
            setup.pView->DragSelection(&nTime, &nRows, TRUE, FALSE);
            pHistory->Undo();
            pHistory->Redo();
            nSign = -nSign;
        }
        pHistory->Clear();
    }
    BENCHMARK(PatternEditorDragRecordedUndoRedo)->Unit(benchmark::kMillisecond);

    // A step pattern of 64 steps, a note on every step over 16 rows; a groove pattern of a
    // two-minute stereo clip (44.1 kHz) that follows the tempo, cut into a slice per beat.
    struct OtherPatterns
    {
        explicit OtherPatterns(PatternEditorSetup& setup)
        {
            CMidiDoc* pModel = setup.pModel;
            pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pSteps, PATTERN_STEP);
            pSteps->SetDuration(64 * 240);
            for (int i = 0; i < 64; ++i)
            {
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(240 * i);
                note.note.bKey = static_cast<BYTE>(36 + i % 16);
                note.note.bVelocity = 100;
                note.note.dwDuration = 240;
                pSteps->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
            }
            pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE);
            // The engine's groove clips, as the program's start-up installs them.
            if (!GetTransport()->GetGrooveClipManager())
            {
                CEngineGrooveClips::Install(TRUE);
                GetTransport()->Init(FALSE);
            }
            CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
            if (!pManager)
                return;
            CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pGroove->GetId()));
            if (!pClip)
                pManager->NewClip(static_cast<ULONG>(pGroove->GetId()), &pClip);
            pClip->ClearEvents(FALSE, nullptr);
            pClip->SetSliced(1);
            WAVEFORMATEX f{};
            f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
            f.nChannels = 2;
            f.nSamplesPerSec = 44100;
            f.nBlockAlign = 8;
            f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
            f.wBitsPerSample = 32;
            constexpr INT32 kFrames = 120 * 44100;
            constexpr INT32 kPointFrames = 128;
            constexpr INT32 kPoints = kFrames / kPointFrames;
            pClip->CreateWave(kFrames, f);
            float* pSamples = pClip->GetWave()->GetSamples();
            for (INT32 i = 0; i < kFrames; ++i)
                pSamples[2 * i] = pSamples[2 * i + 1] = static_cast<float>((i % 441) - 220) / 440.0f;
            pClip->GetWave()->BuildOverview(FALSE, kPoints);
            // A beat of the document's tempo per slice: two minutes at the document's tempo.
            const double dBeats = 2.0 * pModel->GetTempoMap().TempoAtTick(0) / 100.0;
            const int nSlices = static_cast<int>(dBeats);
            for (int i = 0; i < nSlices; ++i)
            {
                CGrooveEvent* pSlice = new CGrooveEvent;
                pSlice->AttachWave(pClip->GetWave(), 0);
                pSlice->SetStart(960 * i, GROOVE_UNIT_TICKS);
                pSlice->SetLength(960, GROOVE_UNIT_TICKS);
                pSlice->SetOverview(static_cast<INT32>(static_cast<LONGLONG>(kPoints) * i / nSlices), kPoints / nSlices);
                pClip->InsertAt(pClip->GetEventCount(), pSlice);
            }
            pGroove->SetDuration(960 * nSlices);
            // The clip's own length and tempo are its slices': its audio then ends where the
            // pattern does (at the default tempo it would end a sixth early, and the slice
            // markers past its end would be refused).
            pClip->SetLength(static_cast<LONGLONG>(960 * nSlices) << 16, GROOVE_UNIT_FIXED);
            pClip->SetLength(kFrames, GROOVE_UNIT_FRAMES);
            pClip->ComputeTempo(nullptr);
        }
        CPattern* pSteps = nullptr;
        CPattern* pGroove = nullptr;
    };

    OtherPatterns& Others()
    {
        static OtherPatterns* s_pOthers = new OtherPatterns(Setup());
        return *s_pOthers;
    }

    // Shows a pattern as the active one (zoomed to fit); the MIDI pattern comes back with its
    // zoom afterwards.
    void ShowPattern(PatternEditorSetup& setup, CPattern* pPattern)
    {
        setup.pModel->SetActivePattern(pPattern->GetId(), nullptr);
        setup.document.UpdateAllViews(nullptr, 0x40, nullptr);
        if (pPattern == setup.pPattern)
            setup.pSplitter->GetHScrollMgr().SetZoom(0.05);
        HeadlessPumpMessages();
    }

    void PaintOther(benchmark::State& state, CPattern* pPattern)
    {
        PatternEditorSetup& setup = Setup();
        ShowPattern(setup, pPattern);
        for (auto _ : state)
            setup.pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ShowPattern(setup, setup.pPattern);
    }

    void PatternEditorFullPaintOf64Steps(benchmark::State& state)
    {
        PaintOther(state, Others().pSteps);
    }
    BENCHMARK(PatternEditorFullPaintOf64Steps)->Unit(benchmark::kMillisecond);

    void PatternEditorFullPaintOfATwoMinuteSlicedClip(benchmark::State& state)
    {
        OtherPatterns& others = Others();
        if (!GetTransport()->GetGrooveClipManager() || !others.pGroove)
        {
            state.SkipWithError("the engine's groove clips could not be installed");
            return;
        }
        PaintOther(state, others.pGroove);
    }
    BENCHMARK(PatternEditorFullPaintOfATwoMinuteSlicedClip)->Unit(benchmark::kMillisecond);
    // A strip 1600 pixels wide at its row height: its layout and full paint.
    template <class TStrip>
    void StripLayoutAndPaint(benchmark::State& state, TStrip* pStrip, int nHeight)
    {
        CRect rc;
        pStrip->GetWindowRect(&rc);
        pStrip->GetParent()->ScreenToClient(&rc);
        pStrip->MoveWindow(rc.left, rc.top, 1600, nHeight);
        HeadlessPumpMessages();
        for (auto _ : state)
        {
            pStrip->LayoutControls();
            pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        pStrip->GetClientRect(&rc);
        state.counters["width"] = rc.Width();
    }

    void PatternStrip2LayoutAndPaint(benchmark::State& state)
    {
        StripLayoutAndPaint(state, Setup().pSplitter->GetControlsView2(), 25);
    }
    BENCHMARK(PatternStrip2LayoutAndPaint)->Unit(benchmark::kMillisecond);

    void PatternStripLayoutAndPaint(benchmark::State& state)
    {
        StripLayoutAndPaint(state, Setup().pSplitter->GetControlsView(), CPatternEditorSplitter::kStripRowHeight);
    }
    BENCHMARK(PatternStripLayoutAndPaint)->Unit(benchmark::kMillisecond);

    // The system's clock moved on by 250 ms at each step, so that every tick passes the views'
    // throttles (200, 50 and 20 ms) as the UI timer's ticks do now and then.
    class CSteppedClock : public IPlatformClock
    {
    public:
        LONGLONG Now() override { return PlatformClock::SystemNow() + m_llOffset.load(std::memory_order_relaxed); }
        void Step() { m_llOffset.fetch_add(250 * PlatformClock::kPerMillisecond, std::memory_order_relaxed); }

    private:
        std::atomic<LONGLONG> m_llOffset{0};
    };

    void PatternStripsKeysAndRulerTick(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        // Installed for the rest of the run: it never runs backwards once installed.
        static CSteppedClock* s_pClock = [] {
            auto* pClock = new CSteppedClock;
            PlatformClock::Install(pClock);
            return pClock;
        }();
        CView* views[] = {setup.pSplitter->GetControlsView(), setup.pSplitter->GetControlsView2(), setup.pSplitter->GetKbdView(),
                          setup.pSplitter->GetTimeRuler()};
        for (auto _ : state)
        {
            state.PauseTiming();
            s_pClock->Step();
            state.ResumeTiming();
            for (CView* pView : views)
                pView->OnUpdate(nullptr, 0x800, nullptr);
            // The repaints the tick asked for.
            for (CView* pView : views)
                pView->UpdateWindow();
        }
    }
    BENCHMARK(PatternStripsKeysAndRulerTick)->Unit(benchmark::kMicrosecond);

    void PatternKbdColumnPaintWith128Names(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        CPatternKbdView* pKeys = setup.pSplitter->GetKbdView();
        std::map<LONG, CString> names;
        for (LONG i = 0; i < 128; ++i)
        {
            CString name;
            name.Format(u"Drum %ld", static_cast<long>(i));
            names[i] = name;
        }
        pKeys->SetNoteNames(names);
        // Every row of the column in view.
        CRect rc;
        pKeys->GetClientRect(&rc);
        CVScrollMgr& rows = setup.pSplitter->GetVScrollMgr();
        const int nRowHeight = std::max(1, rows.UnitsToPixels(1));
        CRect rcWindow;
        pKeys->GetWindowRect(&rcWindow);
        pKeys->GetParent()->ScreenToClient(&rcWindow);
        pKeys->MoveWindow(rcWindow.left, rcWindow.top, rcWindow.Width(), std::max(rc.Height(), 128 * nRowHeight));
        const int nCode = SB_THUMBTRACK;
        rows.OnScroll(&nCode, 0, 128 * nRowHeight, 128);
        HeadlessPumpMessages();
        for (auto _ : state)
            pKeys->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pKeys->GetClientRect(&rc);
        state.counters["height"] = rc.Height();
        state.counters["names"] = static_cast<double>(pKeys->GetNoteNames().size());
        pKeys->SetNoteNames({});
        pKeys->MoveWindow(&rcWindow);
        HeadlessPumpMessages();
    }
    BENCHMARK(PatternKbdColumnPaintWith128Names)->Unit(benchmark::kMillisecond);

    // The groove clip's 512 slice markers, evenly over its length, the clip shown whole.
    int ShowSlicedClip(PatternEditorSetup& setup)
    {
        OtherPatterns& others = Others();
        if (!GetTransport()->GetGrooveClipManager() || !others.pGroove)
            return 0;
        CGrooveClip* pClip = GetTransport()->GetGrooveClipManager()->FindClip(static_cast<ULONG>(others.pGroove->GetId()));
        if (!pClip)
            return 0;
        CSliceMarkerManager& markers = pClip->GetMarkerManager();
        if (markers.GetMarkerCount() < 512)
        {
            markers.ClearMarkers(FALSE, nullptr);
            const LONGLONG llLength = others.pGroove->GetDuration();
            for (int i = 1; i <= 512; ++i)
                markers.AddMarker(LOOP_MARKER_MANUAL, (llLength * i / 513) << 16, 0, 0, -1, FALSE, nullptr);
        }
        ShowPattern(setup, others.pGroove);
        return markers.GetMarkerCount();
    }

    void PatternRulerPaintOver512SliceMarkers(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        const int nMarkers = ShowSlicedClip(setup);
        if (nMarkers == 0)
        {
            state.SkipWithError("the engine's groove clips could not be installed");
            return;
        }
        if (nMarkers != 512)
        {
            state.SkipWithError("the clip did not keep the 512 slice markers it was given");
            ShowPattern(setup, setup.pPattern);
            return;
        }
        CPatternTimeScaleView* pRuler = setup.pSplitter->GetTimeRuler();
        for (auto _ : state)
            pRuler->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        state.counters["markers"] = nMarkers;
        ShowPattern(setup, setup.pPattern);
    }
    BENCHMARK(PatternRulerPaintOver512SliceMarkers)->Unit(benchmark::kMillisecond);

    void PatternRulerHitTestAtTheLastMarker(benchmark::State& state)
    {
        PatternEditorSetup& setup = Setup();
        const int nMarkers = ShowSlicedClip(setup);
        if (nMarkers == 0)
        {
            state.SkipWithError("the engine's groove clips could not be installed");
            return;
        }
        CPatternTimeScaleView* pRuler = setup.pSplitter->GetTimeRuler();
        // The last marker whose flag answers the hit test (the end flag covers the markers
        // right at the end, and it is tested first).
        const LONGLONG llLength = Others().pGroove->GetDuration();
        CPoint pt;
        int nMarker = nMarkers;
        while (--nMarker >= 0)
        {
            pt = pRuler->GetSliceFlagRect(static_cast<LONG>(llLength * (nMarker + 1) / 513)).CenterPoint();
            if (pRuler->HitTest(0, pt) == CPatternTimeScaleView::kDragSlice + nMarker)
                break;
        }
        if (nMarker < 0)
        {
            state.SkipWithError("no slice flag answers the hit test");
            ShowPattern(setup, setup.pPattern);
            return;
        }
        int nHit = 0;
        for (auto _ : state)
        {
            nHit = pRuler->HitTest(0, pt);
            benchmark::DoNotOptimize(nHit);
        }
        state.counters["hit"] = nHit;
        state.counters["marker"] = nMarker;
        ShowPattern(setup, setup.pPattern);
    }
    BENCHMARK(PatternRulerHitTestAtTheLastMarker)->Unit(benchmark::kMicrosecond);
}
