// Audio events: MixInto per frame and voice (streamed from the disk cache, fitted by
// cross-fades, resampled) beside MixBufferWithGain copying the same frames; N events streamed
// through the disk reader's passes and the render side as fast as it goes (seconds of event
// audio per wall second, missing frames), with the files read through the system cache (warm
// or dropped from it first) or past it; the same on the card's own clock, the reader on a
// thread of its own woken by the render side as in the engine (missing frames, pass time p99,
// heap allocations and blocking locks per buffer on the render side); overview builds, and
// their steps back to back, in MB/s beside a sequential pread of the file; GetPeaks for a
// 2000-column repaint, first and cached.
// items_per_second counts frames x voices: ns per frame per voice = 1e9 / items_per_second.

#include "AllocationCounters.h"
#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CDiskReader.h"
#include "CDosFileSys.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "MixUtils.h"
#include "PathApi.h"
#include "ThreadReads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr LONG kBlock = 512;

// The benchmark's files (the sources of ten minutes are large), removed at exit.
std::string EventBenchFolder()
{
    static const struct SFolder
    {
        std::string path;
        SFolder()
        {
            path = std::filesystem::temp_directory_path().string() + "/morvane-event-bench-" + std::to_string(getpid());
            std::filesystem::create_directories(path);
        }
        ~SFolder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } s_folder;
    return s_folder.path;
}

// A wave file of a sine (16- or 24-bit, stereo), made once per name.
std::u16string MakeWave(const std::string& name, LONG frames, int bits, int rate)
{
    const std::string host = EventBenchFolder() + "/" + name + ".wav";
    const std::u16string path = WindowsPathFromHost(host.c_str());
    if (std::filesystem::exists(host))
        return path;
    IFile* pFile = nullptr;
    const int bytes = bits / 8;
    GetFileSys()->OpenFile(path.c_str(), 4, 2 * bytes, frames, &pFile);
    WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 2, static_cast<DWORD>(rate), static_cast<DWORD>(rate * 2 * bytes), static_cast<WORD>(2 * bytes),
                     static_cast<WORD>(bits), 0};
    pFile->WriteHeader(&fmt);
    std::vector<BYTE> block(static_cast<size_t>(4096) * 2 * bytes);
    for (LONG f = 0; f < frames; f += 4096)
    {
        const LONG k = std::min<LONG>(4096, frames - f);
        for (LONG i = 0; i < k; ++i)
        {
            const int v = static_cast<int>(std::sin((f + i) * 0.01) * ((1 << (bits - 1)) - 1));
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < bytes; ++b)
                    block[(static_cast<size_t>(i) * 2 + c) * bytes + b] = static_cast<BYTE>(v >> (8 * b));
        }
        pFile->Write(block.data(), k);
    }
    pFile->Close();
    pFile->Release();
    return path;
}

CAudEvent* EventOf(const std::u16string& path, LONG offset, LONG length)
{
    CAudEvent* pEvent = CAudEvent::Create();
    CAudSegment s;
    s.Clear();
    s.OpenFile(nullptr, path.c_str(), FALSE);
    s.lOffset = offset;
    s.lLength = length;
    pEvent->GetData()->InsertSegmentAt(s, 0);
    s.ReleaseFileRef();
    return pEvent;
}

// Tracks of events back to back for the disk reader.
class CBenchHost : public IDiskReaderHost
{
public:
    BOOL IsRunning() override { return TRUE; }
    BOOL IsDocumentRateCurrent() override { return TRUE; }
    LONG GetBufferFrames() override { return kBlock; }
    LONG GetSampleRate() override { return 44100; }
    int GetBitDepth() override { return bits; }
    BOOL GetLoop(LONGLONG*, LONGLONG*) override { return FALSE; }
    HANDLE GetDiskEvent() override { return diskEvent; }
    BOOL IsRecordingAudio() override { return FALSE; }
    void SetDiskReadError() override {}
    void SetDiskWriteError() override {}
    int GetAudioTrackCount() override { return static_cast<int>(events.size()); }
    void PrepareTrack(int, LONGLONG, BOOL) override {}
    void EnumTrackRegions(int t, LONGLONG pos, LONGLONG frames, LONG chunk, PFN_DISK_REGION pfn, void* ctx) override
    {
        CAudEvent* e = events[static_cast<size_t>(t)];
        const LONGLONG b = std::min<LONGLONG>(pos + frames + chunk, e->GetLength());
        if (pos >= b)
            return;
        e->GetData()->ForEachRegion(static_cast<LONG>(pos), static_cast<LONG>(b), e->GetLength(), pfn, ctx);
    }
    void EnumTrackClips(int t, PFN_DISK_CLIP pfn, void* ctx) override
    {
        const CAudSegment* s = events[static_cast<size_t>(t)]->GetSegment(0);
        pfn(ctx, s->pFile->GetWaveFile(), s->lOffset, 0, s->lLength);
    }
    void ResetTrackPlayers() override {}

    std::vector<CAudEvent*> events;
    int bits = 16;
    HANDLE diskEvent = nullptr;   // set when a reader thread waits on it
};

// How the wave files are read: through the system cache with the file in it (warm), through
// it with the file dropped from it first (cold), or past it (unbuffered, the program's default).
enum ReadMode
{
    kBufferedWarm = 0,
    kBufferedCold = 1,
    kUnbuffered = 2,
};

const char* ReadModeName(int mode)
{
    return mode == kBufferedWarm ? "buffered warm" : mode == kBufferedCold ? "buffered cold" : "unbuffered";
}

// Sets the read-cache setting the wave files open with, and warms or drops the file's pages.
void PrepareReads(const std::u16string& path, int mode)
{
    GetAppConfig()->SetEnableReadCache(mode == kUnbuffered ? 0 : 1);
    const std::string host = HostPathFromWindows(path.c_str());
    const int fd = open(host.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    if (mode == kBufferedWarm)
    {
        std::vector<char> buffer(1 << 20);
        while (read(fd, buffer.data(), buffer.size()) > 0)
        {
        }
    }
    else
    {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    close(fd);
}

// The disk cache the engine makes at its start: unbuffered reads for peaks go through its
// bounce buffer, as in the program.
void MakeDiskCache()
{
    if (GetDiskCacheColumnCount() == 0)
        ResizeDiskCache(2);
}

// Events of one file for a host, each starting elsewhere in it.
void AddEvents(CBenchHost* pHost, const std::u16string& path, int n, int rate, LONG frames)
{
    for (int i = 0; i < n; ++i)
        pHost->events.push_back(EventOf(path, (i * 997) % rate, frames - rate));
}

void MixAll(CBenchHost& host, LONG pos, LONG length, float* pOut)
{
    for (CAudEvent* e : host.events)
    {
        AudMixContext context{};
        context.nOutputChannels = 2;
        context.fGain = 1.0f;
        e->GetData()->MixInto(pos, pos + kBlock, pOut, nullptr, 0, MixPieceIntoOutput, &context, 0, length, -1);
    }
}
// The events of a streaming benchmark from its arguments (events, bits, read mode): 16-bit
// stereo at 44.1 kHz or 24-bit stereo at 96 kHz, twenty seconds each. Answers the rate.
int SetUpStreaming(benchmark::State& state, CBenchHost* pHost)
{
    const int n = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    state.SetLabel(ReadModeName(mode));
    const int rate = bits == 16 ? 44100 : 96000;
    const LONG frames = 20 * rate;
    const std::u16string path = MakeWave("stream" + std::to_string(bits), frames, bits, rate);
    PrepareReads(path, mode);
    pHost->bits = bits;
    AddEvents(pHost, path, n, rate, frames);
    return rate;
}
} // namespace

// N events of 16-bit stereo at 44.1 kHz (or 24-bit stereo at 96 kHz), each on its own track,
// streamed through the reader's passes and rendered block by block, as fast as it goes; the
// third argument is the read mode (0 buffered warm, 1 buffered cold, 2 unbuffered).
static void BM_StreamEvents(benchmark::State& state)
{
    CBenchHost host;
    const int rate = SetUpStreaming(state, &host);
    const int n = static_cast<int>(state.range(0));
    const LONG length = host.events[0]->GetLength();
    std::vector<float> out(static_cast<size_t>(kBlock) * 2);
    LONGLONG rendered = 0;
    double seconds = 0;
    ResetMissingStreamFrames();
    for (auto _ : state)
    {
        CDiskReader reader(&host);
        reader.Prefetch(0);
        const auto t0 = std::chrono::steady_clock::now();
        for (LONG pos = 0; pos + kBlock <= length; pos += kBlock)
        {
            MixAll(host, pos, length, out.data());
            reader.OnRenderWindow(kBlock);
            reader.ServeReads();
            rendered += kBlock;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["reads_per_buffer"] = static_cast<double>(reader.GetReadCount()) / (length / kBlock);
        state.counters["bytes_per_read"] = reader.GetReadCount() ? static_cast<double>(reader.GetReadBytes()) / reader.GetReadCount() : 0;
    }
    state.counters["audio_s_per_wall_s"] = static_cast<double>(rendered) * n / rate / seconds;
    state.counters["missing_frames"] = static_cast<double>(GetMissingStreamFrames());
    state.SetItemsProcessed(rendered * n);
    for (CAudEvent* e : host.events)
        CAudEvent::Delete(e);
}
BENCHMARK(BM_StreamEvents)
    ->ArgsProduct({{1, 16, 64, 256}, {16, 24}, {kBufferedWarm, kBufferedCold, kUnbuffered}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same on the card's own clock: a block of 512 frames is due every 512 / rate seconds; the
// render side mixes the N events and tells the reader, whose thread waits on the disk event
// and runs the passes, as the engine's does. Figures: frames the cache did not hold in time
// (missing_frames, goal 0 at 64 warm), the render pass's time at the 99th percentile and its
// worst, disk reads per buffer and bytes per read, and what the render side did that it must
// not: heap allocations and blocking lock entries per buffer (goal 0).
static void BM_StreamOnCardClock(benchmark::State& state)
{
    CBenchHost host;
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const int rate = SetUpStreaming(state, &host);
    // Four seconds of the song.
    const LONG blocks = 4 * rate / kBlock;
    const LONG length = host.events[0]->GetLength();
    std::vector<float> out(static_cast<size_t>(kBlock) * 2);
    std::vector<double> passes;
    passes.reserve(static_cast<size_t>(blocks));
    long allocations = 0;
    long locks = 0;
    double reads = 0;
    double bytesPerRead = 0;
    ResetMissingStreamFrames();
    for (auto _ : state)
    {
        CDiskReader reader(&host);
        reader.Prefetch(0);
        std::atomic<bool> quit{false};
        std::thread readerThread([&] {
            while (!quit.load())
            {
                WaitForSingleObject(host.diskEvent, 200);
                reader.ServeReads();
            }
        });
        const std::chrono::duration<double> period(static_cast<double>(kBlock) / rate);
        const auto start = std::chrono::steady_clock::now();
        const long allocationsBefore = benchcount::g_allocations.load();
        const long locksBefore = benchcount::g_lockEntries.load();
        for (LONG b = 0; b < blocks && (b + 1) * kBlock <= length; ++b)
        {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * b));
            const auto t0 = std::chrono::steady_clock::now();
            benchcount::t_counting = true;
            MixAll(host, b * kBlock, length, out.data());
            reader.OnRenderWindow(kBlock);
            benchcount::t_counting = false;
            passes.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        allocations += benchcount::g_allocations.load() - allocationsBefore;
        locks += benchcount::g_lockEntries.load() - locksBefore;
        quit.store(true);
        SetEvent(host.diskEvent);
        readerThread.join();
        reads = static_cast<double>(reader.GetReadCount()) / static_cast<double>(passes.size());
        bytesPerRead = reader.GetReadCount() ? static_cast<double>(reader.GetReadBytes()) / reader.GetReadCount() : 0;
    }
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    const size_t count = std::max<size_t>(sorted.size(), 1);
    state.counters["missing_frames"] = static_cast<double>(GetMissingStreamFrames());
    state.counters["pass_us_p99"] = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    state.counters["pass_us_max"] = sorted.empty() ? 0 : sorted.back();
    state.counters["budget_us"] = 1e6 * kBlock / rate;
    state.counters["reads_per_buffer"] = reads;
    state.counters["bytes_per_read"] = bytesPerRead;
    state.counters["allocs_per_buffer"] = static_cast<double>(allocations) / static_cast<double>(count);
    state.counters["locks_per_buffer"] = static_cast<double>(locks) / static_cast<double>(count);
    for (CAudEvent* e : host.events)
        CAudEvent::Delete(e);
    CloseHandle(host.diskEvent);
}
BENCHMARK(BM_StreamOnCardClock)
    ->Args({16, 16, kBufferedWarm})
    ->Args({64, 16, kBufferedWarm})
    ->Args({64, 16, kBufferedCold})
    ->Args({64, 16, kUnbuffered})
    ->Args({256, 16, kUnbuffered})
    ->Args({64, 24, kUnbuffered})
    ->Args({256, 24, kUnbuffered})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// MixInto of streamed events: the first window prefetched into the disk cache, the same block
// mixed from it again and again (no reader pass), beside the copy below.
static void BM_MixIntoStreamed(benchmark::State& state)
{
    const std::u16string path = MakeWave("stream16", 20 * 44100, 16, 44100);
    PrepareReads(path, kBufferedWarm);
    CBenchHost host;
    AddEvents(&host, path, 1, 44100, 20 * 44100);
    const LONG length = host.events[0]->GetLength();
    CDiskReader reader(&host);
    reader.Prefetch(0);
    std::vector<float> out(static_cast<size_t>(kBlock) * 2);
    ResetMissingStreamFrames();
    for (auto _ : state)
    {
        MixAll(host, 0, length, out.data());
        benchmark::ClobberMemory();
    }
    state.counters["missing_frames"] = static_cast<double>(GetMissingStreamFrames());
    state.SetItemsProcessed(state.iterations() * kBlock);
    for (CAudEvent* e : host.events)
        CAudEvent::Delete(e);
}
BENCHMARK(BM_MixIntoStreamed);

// A resident stereo loop fitted (cross-fades) or resampled into a block of 512 frames.
static void BM_MixIntoLoop(benchmark::State& state)
{
    const std::u16string path = MakeWave("loop", 44100, 16, 44100);
    CAudEvent* pEvent = EventOf(path, 0, 44100);
    pEvent->GetSegment(0)->pFile->MakeResident(0, 44100);
    pEvent->GetData()->m_lLoop = 1;
    pEvent->GetData()->m_dRateA = state.range(0) == 0 ? 1.0 : 1.25;
    const LONG target = 60000;
    std::vector<float> out(static_cast<size_t>(kBlock) * 2);
    AudMixContext context{};
    context.nOutputChannels = 2;
    LONG pos = 0;
    for (auto _ : state)
    {
        pEvent->GetData()->MixInto(pos, pos + kBlock, out.data(), nullptr, 0, MixPieceIntoOutput, &context, 0, target, -1);
        pos = (pos + kBlock) % (target - kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    CAudEvent::Delete(pEvent);
}
BENCHMARK(BM_MixIntoLoop)->Arg(0)->Arg(1);

// The plain copy of the same 16-bit stereo frames into float, for scale.
static void BM_MixBufferWithGainCopy(benchmark::State& state)
{
    std::vector<SHORT> source(static_cast<size_t>(kBlock) * 2, 1000);
    std::vector<float> out(static_cast<size_t>(kBlock) * 2);
    for (auto _ : state)
    {
        MixContext mix{};
        mix.destination = out.data();
        mix.source = source.data();
        mix.count = kBlock;
        mix.gainL = mix.gainR = 1.0 / 32768.0;
        mix.sourceBytes = 2;
        mix.sourceChannels = 2;
        mix.destChannels = 2;
        MixBufferWithGain(&mix, FALSE, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_MixBufferWithGainCopy);

// A whole overview build of a minute of 16-bit stereo through the renderer (create, steps and
// end), beside a sequential pread of the same file; the argument is the read mode: 0 through
// the system cache with the file in it, 2 past the cache (the pread then opens the file with
// O_DIRECT, as the unbuffered wave file does).
static void BM_OverviewBuild(benchmark::State& state)
{
    const LONG frames = 44100 * 60;
    const std::u16string path = MakeWave("overview", frames, 16, 44100);
    const int mode = static_cast<int>(state.range(0));
    state.SetLabel(ReadModeName(mode));
    PrepareReads(path, mode);
    MakeDiskCache();
    SetOverviewFolder(WindowsPathFromHost(EventBenchFolder().c_str()).c_str());
    CFileRef::GetRenderer()->SetManualSteps(TRUE);
    for (auto _ : state)
    {
        CFileRef* p = CFileRef::Acquire(nullptr, path.c_str(), FALSE);
        p->DeleteOverview();
        p->PrepareOverview();
        while (CFileRef::GetRenderer()->GetQueueLength() > 0)
            CFileRef::GetRenderer()->DoWork();
        p->Release();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames) * 4);
    CFileRef::GetRenderer()->SetManualSteps(FALSE);
    GetAppConfig()->SetEnableReadCache(1);
}
BENCHMARK(BM_OverviewBuild)->Arg(kBufferedWarm)->Arg(kUnbuffered)->Unit(benchmark::kMillisecond);

// A sequential pread of a whole wave file in 128 KB pieces into one buffer; the arguments are
// the file (0: the minute of 16-bit stereo, 16 or 24: ten minutes of that depth, stereo) and the
// read mode: 0 through the system cache with the file in it, 2 with O_DIRECT, as the build's
// source opens when the read cache is off (mode 9: unbuffered unless the settings ask for the
// cache). MB/s of the file's frames per wall second.
static void BM_SequentialPread(benchmark::State& state)
{
    const int source = static_cast<int>(state.range(0));
    const int bits = source == 24 ? 24 : 16;
    const LONG frames = source == 0 ? 44100 * 60 : 44100 * 600;
    const std::u16string path =
        MakeWave(source == 0 ? std::string("overview") : "overview" + std::to_string(bits), frames, bits, 44100);
    const int mode = static_cast<int>(state.range(1));
    state.SetLabel(ReadModeName(mode));
    PrepareReads(path, mode);
    const std::string host = HostPathFromWindows(path.c_str());
    constexpr size_t kBytes = 0x20000;
    char* buffer = static_cast<char*>(std::aligned_alloc(4096, kBytes));
    for (auto _ : state)
    {
        const int fd = open(host.c_str(), O_RDONLY | (mode == kUnbuffered ? O_DIRECT : 0));
        if (fd < 0)
        {
            state.SkipWithError("the file does not open for this mode");
            break;
        }
        off_t at = 0;
        ssize_t n;
        while ((n = pread(fd, buffer, kBytes, at)) > 0)
            at += n;
        close(fd);
    }
    std::free(buffer);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames) * 2 * (bits / 8));
    GetAppConfig()->SetEnableReadCache(1);
}
BENCHMARK(BM_SequentialPread)
    ->Args({0, kBufferedWarm})
    ->Args({0, kUnbuffered})
    ->Args({16, kBufferedWarm})
    ->Args({16, kUnbuffered})
    ->Args({24, kBufferedWarm})
    ->Args({24, kUnbuffered})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// An overview's build steps back to back (BuildOverviewStep until done, after StartOverviewBuild
// made and mapped the overview outside the timing) over ten minutes of stereo at 44.1 kHz:
// MB/s of source per wall second, to set beside BM_SequentialPread of the same file. The
// arguments are the bits (16 or 24) and the read mode (0 buffered warm, 2 unbuffered).
static void BM_OverviewSteps(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const LONG frames = 44100 * 600;
    const std::u16string path = MakeWave("overview" + std::to_string(bits), frames, bits, 44100);
    const int mode = static_cast<int>(state.range(1));
    state.SetLabel(ReadModeName(mode));
    PrepareReads(path, mode);
    MakeDiskCache();
    SetOverviewFolder(WindowsPathFromHost(EventBenchFolder().c_str()).c_str());
    CFileRef::GetRenderer()->SetManualSteps(TRUE);
    int64_t steps = 0;
    uint64_t readCalls = 0, readBytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CFileRef* p = CFileRef::Acquire(nullptr, path.c_str(), FALSE);
        p->DeleteOverview();
        p->PrepareOverview();
        if (FAILED(p->StartOverviewBuild()))
        {
            p->Release();
            state.SkipWithError("the overview was not made");
            break;
        }
        const SThreadReads before = SThreadReads::Now();
        state.ResumeTiming();
        int result;
        while ((result = p->BuildOverviewStep()) == 0)
            ++steps;
        state.PauseTiming();
        if (const SThreadReads reads = SThreadReads::Now().Since(before); reads.bKnown)
        {
            readCalls += reads.llCalls;
            readBytes += reads.llBytes;
        }
        p->EndOverviewBuild(result < 0);
        p->Release();
        state.ResumeTiming();
        if (result < 0)
        {
            state.SkipWithError("a build step failed");
            break;
        }
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    if (steps > 0 && readCalls > 0)
    {
        // The file system's side of the steps: read calls and KB read per step (the source's
        // bytes are 128 KB a step).
        state.counters["reads_per_step"] = static_cast<double>(readCalls) / static_cast<double>(steps);
        state.counters["read_KB_per_step"] = static_cast<double>(readBytes) / 1024.0 / static_cast<double>(steps);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames) * 2 * (bits / 8));
    CFileRef::GetRenderer()->SetManualSteps(FALSE);
    GetAppConfig()->SetEnableReadCache(1);
}
BENCHMARK(BM_OverviewSteps)
    ->Args({16, kBufferedWarm})
    ->Args({16, kUnbuffered})
    ->Args({24, kBufferedWarm})
    ->Args({24, kUnbuffered})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The overview's create alone (StartOverviewBuild: the trim, the file made and sized through a
// write-through image, reopened and mapped), for ten minutes of 16-bit stereo; the build's end
// is outside the timing.
static void BM_OverviewCreate(benchmark::State& state)
{
    const LONG frames = 44100 * 600;
    const std::u16string path = MakeWave("overview16", frames, 16, 44100);
    PrepareReads(path, kBufferedWarm);
    SetOverviewFolder(WindowsPathFromHost(EventBenchFolder().c_str()).c_str());
    CFileRef::GetRenderer()->SetManualSteps(TRUE);
    for (auto _ : state)
    {
        state.PauseTiming();
        CFileRef* p = CFileRef::Acquire(nullptr, path.c_str(), FALSE);
        p->DeleteOverview();
        p->PrepareOverview();
        state.ResumeTiming();
        const HRESULT hr = p->StartOverviewBuild();
        state.PauseTiming();
        p->EndOverviewBuild(TRUE);
        p->Release();
        state.ResumeTiming();
        if (FAILED(hr))
        {
            state.SkipWithError("the overview was not made");
            break;
        }
    }
    CFileRef::GetRenderer()->SetManualSteps(FALSE);
}
BENCHMARK(BM_OverviewCreate)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peaks of a 2000-column repaint of a minute of audio: the first (the zoom level is filled
// from the overview) and the cached ones.
static void BM_GetPeaksRepaint(benchmark::State& state)
{
    const LONG frames = 44100 * 60;
    const std::u16string path = MakeWave("overview", frames, 16, 44100);
    SetOverviewFolder(WindowsPathFromHost(EventBenchFolder().c_str()).c_str());
    CFileRef::GetRenderer()->SetManualSteps(TRUE);
    CAudEvent* pEvent = EventOf(path, 0, frames);
    CFileRef* p = pEvent->GetSegment(0)->pFile;
    p->PrepareOverview();
    while (CFileRef::GetRenderer()->GetQueueLength() > 0)
        CFileRef::GetRenderer()->DoWork();
    std::vector<DWORD> out(2 * 2001);
    double zoom = frames / 2000.0;
    for (auto _ : state)
    {
        if (state.range(0) == 0)
            zoom += 0.001;  // a new zoom every time: the level is filled again
        AudPeakRequest request{0, frames, zoom, out.data(), 2000, nullptr};
        pEvent->GetPeakColumns(&request);
        benchmark::ClobberMemory();
    }
    CAudEvent::Delete(pEvent);
    CFileRef::GetRenderer()->SetManualSteps(FALSE);
}
BENCHMARK(BM_GetPeaksRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
