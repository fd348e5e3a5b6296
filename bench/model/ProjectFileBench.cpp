// A project saved as a file, and the same file opened, through the project file's root as the
// program saves and opens one (the temporary file, its flush and the rename included): a project
// of 8 tracks of 4,000 notes each (about 2 MB), and one of 256 tracks of one-bar patterns placed
// on 64 bars, each track with its gains and a send to one of four aux buses. The goal: a save
// within twice the open of the same file. Each file's size is given as a counter.

#include "BenchDocument.h"
#include "BenchProject.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstance.h"
#include "CProjectFileBinding.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "InstrumentClassIds.h"
#include "IOutputBranch.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Times writing a whole project to disk and reading it back, for two synthetic documents. Build
// fills a document with tracks, patterns and placed instances; SceneDocument keeps it for the life
// of the process and writes its file before either timed loop starts. The save benchmark then
// rewrites that file from the kept document, while the open benchmark reads it into a new document
// per iteration. Save and Open share the same setup, and the project file hooks are installed
// before the first of them runs.
constexpr long kBarTicks = 3840;

// The values are both the benchmark arguments and the indexes into the two-slot array in
// SceneDocument, so a third scene needs a larger array too.
enum Scene
{
    kNotes = 0,    // 8 tracks of 4,000 notes
    kTracks = 1,   // 256 tracks of 64 bars
};

std::string FilePath(int nScene)
{
    // The folder is made on the first call only, and the process id in its name keeps two runs at
    // the same time from writing each other's files.
    static const std::string folder = [] {
        const std::string path = std::filesystem::temp_directory_path().string() + "/morvane-project-bench-" +
                                 std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder + (nScene == kNotes ? "/notes.mvp" : "/tracks.mvp");
}

// Makes one pattern of evenly spaced notes and places it nBars times end to end on the track. The
// pattern lasts at least one bar: 16 notes of 240 ticks give 3840, exactly a bar, while 4,000
// notes of 120 ticks give 480,000, which is 125 bars placed once. The first failing step ends the
// work and its HRESULT is returned.
HRESULT AddPlacedPattern(CMidiDoc* pDoc, CTrack* pTrack, int nNotes, long lNoteTicks, int nBars)
{
    CPattern* pPattern = nullptr;
    HRESULT hr = CPatternImporter::CreatePatternWithFreeId(&pPattern, 0);
    if (SUCCEEDED(hr))
        hr = pPattern->SetDuration(std::max(kBarTicks, nNotes * lNoteTicks));
    for (int i = 0; SUCCEEDED(hr) && i < nNotes; ++i)
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(i * lNoteTicks);
        // Keys run from 36 to 83, and since 7 and 48 share no factor, all 48 occur before one
        // repeats. Velocities run from 40 to 119.
        note.note.bKey = static_cast<BYTE>(36 + (i * 7) % 48);
        note.note.bVelocity = static_cast<BYTE>(40 + i % 80);
        note.note.dwDuration = static_cast<DWORD>(lNoteTicks);
        hr = pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
    }
    if (SUCCEEDED(hr))
        hr = pDoc->AddPattern(pPattern, nullptr);
    else if (pPattern)
        CPattern::Destroy(pPattern);
    CTimeline* pTimeline = pTrack->GetTimeline();
    const long lLength = std::max(kBarTicks, nNotes * lNoteTicks);
    for (int b = 0; SUCCEEDED(hr) && b < nBars; ++b)
    {
        CPatternInstance instance(pPattern);
        // Instances touch without overlapping: with one-bar patterns, b = 2 covers ticks 7680 to
        // 11520.
        hr = instance.SetEnd(static_cast<LONG>((b + 1) * lLength));
        if (SUCCEEDED(hr))
            hr = instance.SetStart(static_cast<LONG>(b * lLength));
        if (SUCCEEDED(hr))
            hr = pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance);
    }
    return hr;
}

HRESULT Build(CMidiDoc* pDoc, int nScene)
{
    const int nTracks = nScene == kNotes ? 8 : 256;
    if (nScene == kTracks && !benchscene::AddAuxBuses(pDoc, 4))
        return E_FAIL;
    HRESULT hr = S_OK;
    for (int t = 0; SUCCEEDED(hr) && t < nTracks; ++t)
    {
        CTrack* pTrack = nullptr;
        hr = CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack);
        if (SUCCEEDED(hr))
            hr = pDoc->AddTrack(pTrack, nullptr);
        if (SUCCEEDED(hr))
            hr = nScene == kNotes ? AddPlacedPattern(pDoc, pTrack, 4000, 120, 1) : AddPlacedPattern(pDoc, pTrack, 16, 240, 64);
        DWORD dwFirst = 0;
        if (SUCCEEDED(hr) && nScene == kTracks)
            hr = pTrack->GetOutputBlock(&dwFirst);
        // Each track gets its own value, from 0.6 on track 0 to about 0.855 on track 255.
        if (SUCCEEDED(hr) && nScene == kTracks)
            hr = pTrack->SetParamValue(dwFirst + 1, 0.6f + 0.001f * static_cast<float>(t));
        // Exactly one of the four aux sends is on per track: track 5 enables send 1 and writes 0
        // to the others.
        for (int s = 0; SUCCEEDED(hr) && nScene == kTracks && s < OUTPUT_BRANCH_SEND_COUNT; ++s)
            hr = pTrack->SetParamValue(dwFirst + TRACK_PARAM_ENABLE_AUX + static_cast<DWORD>(s), s == t % 4 ? 1.0f : 0.0f);
    }
    return hr;
}

// The binding is declared before the file object, so it exists for the whole save and is destroyed
// last.
HRESULT Save(CMidiDoc* pDoc, const std::string& path)
{
    CProjectFileBinding binding(pDoc, &pDoc->GetSongTempoMap(), &pDoc->GetMeterKeySigMap());
    CMvFile file(pDoc, WindowsPathFromHost(path.c_str()).c_str());
    file.InitHeaderStrings();
    return file.SaveToFile(nullptr);
}

HRESULT Open(CMidiDoc* pDoc, const std::string& path)
{
    CProjectFileBinding binding(pDoc, &pDoc->GetSongTempoMap(), &pDoc->GetMeterKeySigMap());
    CMvFile file(pDoc, WindowsPathFromHost(path.c_str()).c_str());
    file.InitHeaderStrings();
    return file.LoadFromFile(nullptr);
}

// The scene's document, built once; its file written once.
CMidiDoc* SceneDocument(benchmark::State& state, int nScene)
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the document is cached to avoid a rebuild each time.
    static CMidiDoc* s_docs[2] = {};
    if (!s_docs[nScene])
    {
        CProjectFileBinding::InstallProjectFileHooks();
        CMidiDoc* pDoc = benchcount::MakeBenchDocument(state);
        if (!pDoc)
            return nullptr;
        if (FAILED(Build(pDoc, nScene)) || FAILED(Save(pDoc, FilePath(nScene))))
        {
            state.SkipWithError("the project could not be built and saved");
            CMidiDoc::ReleaseMidiDoc(&pDoc);
            return nullptr;
        }
        // Cached only once both the build and the first save have succeeded; after a failure the
        // slot stays null and the next call tries again.
        s_docs[nScene] = pDoc;
    }
    return s_docs[nScene];
}

void BM_SaveProject(benchmark::State& state)
{
    const int nScene = static_cast<int>(state.range(0));
    CMidiDoc* pDoc = SceneDocument(state, nScene);
    if (!pDoc)
        return;
    for (auto _ : state)
    {
        if (FAILED(Save(pDoc, FilePath(nScene))))
        {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(FilePath(nScene)));
}

void BM_OpenProject(benchmark::State& state)
{
    const int nScene = static_cast<int>(state.range(0));
    if (!SceneDocument(state, nScene))
        return;
    for (auto _ : state)
    {
        // Creating and releasing the document happen with the clock stopped, so only Open is
        // measured, and each load starts from a new document.
        state.PauseTiming();
        CMidiDoc* pDoc = nullptr;
        CMidiDoc::CreateMidiDoc(&pDoc);
        state.ResumeTiming();
        const HRESULT hr = Open(pDoc, FilePath(nScene));
        state.PauseTiming();
        CMidiDoc::ReleaseMidiDoc(&pDoc);
        state.ResumeTiming();
        // Checked after the release, so a failed open does not leave its document behind.
        if (FAILED(hr))
        {
            state.SkipWithError("open failed");
            break;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(FilePath(nScene)));
}

BENCHMARK(BM_SaveProject)->Arg(kNotes)->Arg(kTracks)->ArgName("scene")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Arg(kNotes)->Arg(kTracks)->ArgName("scene")->Unit(benchmark::kMillisecond);
} // namespace
