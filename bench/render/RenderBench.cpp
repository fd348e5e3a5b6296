// One render window of 16, 128 and 1000 tracks. Every track plays one pattern of dense notes
// (a note every 30 ticks) and controller automation (a point every 15 ticks) looped along its
// timeline; a window is 23 ticks, one buffer of 512 frames at 44.1 kHz and 120 BPM (11.61 ms).
// Counters: the buffer period, the load (time per window over the buffer period) and the heap
// allocations per window once every queue and vector has reached its size (goal: 0).
// By song length: 64 tracks of an instance a bar (half of them with a trigger key) in songs of
// 16, 128 and 1024 bars, eight bars of the middle rendered: the time per window (goal: flat).

#include "CMidiDoc.h"
#include "CNivoEventQueue.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CTransport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_counting)
        ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace
{
constexpr LONG kWindow = 23;                 // ticks of one 512-frame buffer at 44.1 kHz, 120 BPM
constexpr double kBufferMs = 512.0 / 44.1;   // 11.61 ms
constexpr LONG kSongEnd = 3840 * 2000;

HRESULT ControllerMapping(CTrack*, DWORD, LONG* plKind, LONG* plNumber)
{
    *plKind = 1;
    *plNumber = 7;
    return S_OK;
}

struct Project
{
    CMidiDoc* pDoc = nullptr;
    std::vector<CTrackRenderer*> renderers;   // the tracks' own

    explicit Project(int nTracks)
    {
        CMidiDoc::ResetIdCounters();
        CMidiDoc::CreateMidiDoc(&pDoc);
        CMidiDoc::SetOpenDocument(pDoc);
        for (int t = 0; t < nTracks; ++t)
        {
            CPattern* pPattern = nullptr;
            CPattern::Create(static_cast<short>(t), 0, &pPattern);
            pPattern->SetDuration(3840);
            for (LONG tick = 0; tick < 3840; tick += 15)
            {
                CNivoEvent e(tick % 30 ? NIVO_AUTOMATION : NIVO_NOTE);
                e.SetTime(tick);
                if (e.IsNote())
                {
                    e.note.bKey = static_cast<BYTE>(36 + (tick / 30) % 48);
                    e.note.bVelocity = 100;
                    e.note.dwDuration = 20;
                }
                else
                {
                    e.automation.lParam = 100;
                    e.automation.fValue = static_cast<float>(tick) / 3840.0f;
                }
                pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
            }
            pDoc->AddPattern(pPattern, nullptr);
            CTrack* pTrack = nullptr;
            CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), nullptr, u"", &pTrack);
            pDoc->AddTrack(pTrack, nullptr);
            CPatternInstance instance(pPattern);
            instance.SetEnd(kSongEnd);
            instance.SetStart(0);
            pTrack->GetTimeline()->Insert(0, instance);
            renderers.push_back(pTrack->GetRenderer());
        }
    }
    ~Project()
    {
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
        DestroyTransport();
    }
};
} // namespace

static void BM_RenderWindow(benchmark::State& state)
{
    Project project(static_cast<int>(state.range(0)));
    TrackRenderContext context;
    context.bArrangementPlaying = TRUE;
    context.pfnGetParamMidiMapping = ControllerMapping;
    LONG t = 0;
    auto renderOne = [&]() {
        for (CTrackRenderer* p : project.renderers)
            p->RenderWindow(t, t + kWindow, context);
        t += kWindow;
    };
    // Warm-up: every queue and vector reaches its working size.
    for (int i = 0; i < 400; ++i)
        renderOne();
    long lEvents = 0;
    for (CTrackRenderer* p : project.renderers)
        lEvents += p->GetOutputQueue()->GetCount();
    g_allocations = 0;
    long lWindows = 0;
    double dRenderMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        t_counting = true;
        renderOne();
        t_counting = false;
        dRenderMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++lWindows;
        if (t + kWindow >= kSongEnd)
        {
            state.PauseTiming();
            t = 0;
            for (CTrackRenderer* p : project.renderers)
                p->SeekRenderCursors(0);
            state.ResumeTiming();
        }
    }
    state.counters["buffer_ms"] = kBufferMs;
    // The share of the buffer period that rendering the window takes, in percent.
    state.counters["load_pct"] = lWindows ? 100.0 * dRenderMs / static_cast<double>(lWindows) / kBufferMs : 0.0;
    state.counters["allocs_per_window"] = lWindows ? static_cast<double>(g_allocations.load()) / static_cast<double>(lWindows) : 0.0;
    state.counters["events_last_window"] = static_cast<double>(lEvents);
}
BENCHMARK(BM_RenderWindow)->Arg(16)->Arg(128)->Arg(1000)->Unit(benchmark::kMicrosecond);

namespace
{
// Tracks whose timeline holds one instance a bar for the song's length (every other track's
// pattern with a trigger key), rendered in the song's middle: the window's cost per track is
// what the instances around the playhead ask, whatever the song's length.
struct LongSong
{
    CMidiDoc* pDoc = nullptr;
    std::vector<CTrackRenderer*> renderers;

    LongSong(int nTracks, LONG lBars)
    {
        CMidiDoc::ResetIdCounters();
        CMidiDoc::CreateMidiDoc(&pDoc);
        CMidiDoc::SetOpenDocument(pDoc);
        for (int t = 0; t < nTracks; ++t)
        {
            CPattern* pPattern = nullptr;
            CPattern::Create(static_cast<short>(t), 0, &pPattern);
            pPattern->SetDuration(3840);
            for (LONG tick = 0; tick < 3840; tick += 240)
            {
                CNivoEvent e(NIVO_NOTE);
                e.SetTime(tick);
                e.note.bKey = static_cast<BYTE>(36 + (tick / 240) % 24);
                e.note.bVelocity = 100;
                e.note.dwDuration = 120;
                pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
            }
            if (t % 2 == 0)
                pPattern->SetTriggerKey(24 + t % 12);
            pDoc->AddPattern(pPattern, nullptr);
            CTrack* pTrack = nullptr;
            CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), nullptr, u"", &pTrack);
            pDoc->AddTrack(pTrack, nullptr);
            CTimeline* pTimeline = pTrack->GetTimeline();
            for (LONG bar = 0; bar < lBars; ++bar)
            {
                CPatternInstance instance(pPattern);
                instance.SetEnd(3840 * (bar + 1));
                instance.SetStart(3840 * bar);
                pTimeline->Insert(static_cast<int>(pTimeline->size()), instance);
            }
            renderers.push_back(pTrack->GetRenderer());
        }
    }
    ~LongSong()
    {
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
        DestroyTransport();
    }
};
} // namespace

static void BM_RenderWindowBySongLength(benchmark::State& state)
{
    const LONG lBars = static_cast<LONG>(state.range(0));
    LongSong song(64, lBars);
    TrackRenderContext context;
    context.bArrangementPlaying = TRUE;
    context.pfnGetParamMidiMapping = ControllerMapping;
    // Eight bars from the song's middle, over and over.
    const LONG lFrom = 3840 * (lBars / 2 - 4);
    const LONG lTo = lFrom + 8 * 3840;
    LONG t = lFrom;
    auto restart = [&]() {
        t = lFrom;
        for (CTrackRenderer* p : song.renderers)
            p->SeekRenderCursors(lFrom);
    };
    restart();
    auto renderOne = [&]() {
        for (CTrackRenderer* p : song.renderers)
            p->RenderWindow(t, t + kWindow, context);
        t += kWindow;
    };
    for (int i = 0; i < 400; ++i)
        renderOne();
    long lWindows = 0;
    double dRenderMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        renderOne();
        dRenderMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++lWindows;
        if (t + kWindow >= lTo)
        {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    state.counters["bars"] = static_cast<double>(lBars);
    state.counters["us_per_window"] = lWindows ? 1000.0 * dRenderMs / static_cast<double>(lWindows) : 0.0;
}
BENCHMARK(BM_RenderWindowBySongLength)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
