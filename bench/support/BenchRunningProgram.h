#pragma once

// The running program that a benchmark program measures its scene in. TScene derives from
// CBenchRunningProgram<TScene>: its constructor makes the program folder, profiles the card and
// starts the program (ProfileCardAndStart, or the two steps with its own set-up between them),
// builds its scene and sets m_bReady. The scene is made on first use and kept for all the
// benchmarks (BenchApp.h); a benchmark reaches it through TScene::App() and returns at once,
// skipping with the start's error, unless TScene::Ready(state).
// Threads: the benchmark's main thread.

#include "BenchApp.h"
#include "BenchProgram.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"

#include <benchmark/benchmark.h>

template <class TScene>
class CBenchRunningProgram
{
public:
    CBenchRunningProgram(const CBenchRunningProgram&) = delete;
    CBenchRunningProgram& operator=(const CBenchRunningProgram&) = delete;

    // The scene, made on first use.
    static TScene& App() { return BenchApp<TScene>(); }
    // Whether the scene is ready; when not, the benchmark is skipped with the start's error.
    static bool Ready(benchmark::State& state) { return BenchAppReady<TScene>(state); }

    CBenchProgram m_program;
    // What failed, while m_bReady is false.
    const char* m_pszError = "not built";
    bool m_bReady = false;
    // Found by Start (null before).
    CMainFrame* m_pFrame = nullptr;
    CMorvaDoc* m_pDoc = nullptr;
    CMidiDoc* m_pModel = nullptr;

protected:
    CBenchRunningProgram() = default;
    ~CBenchRunningProgram() = default;

    // The card profiled with no pauses in the profiler; false with the error when it was not.
    bool ProfileCard()
    {
        if (m_program.ProfileCard(true))
            return true;
        m_pszError = "the virtual card was not profiled";
        return false;
    }

    // The program started, its main window, document and project model found; false with the
    // error when it did not start or one of them is missing.
    bool Start()
    {
        if (!m_program.Start())
        {
            m_pszError = "the application did not start";
            return false;
        }
        m_pFrame = CMainFrame::GetMainFrame();
        m_pDoc = m_program.App()->GetOpenDocument();
        m_pModel = m_pDoc != nullptr ? m_pDoc->GetMidiDoc() : nullptr;
        if (m_pFrame == nullptr || m_pModel == nullptr)
        {
            m_pszError = "no main window or no project";
            return false;
        }
        return true;
    }

    // The program folder made with MORVANE.INI's default entries, the card profiled and the
    // program started; false with the error of the step that failed.
    bool ProfileCardAndStart()
    {
        m_program.MakeProgramFolder();
        return ProfileCard() && Start();
    }
};
