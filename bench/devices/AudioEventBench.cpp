// Audio events: MixInto per frame and voice (streamed from the disk cache, fitted by
// cross-fades, resampled) beside MixBufferWithGain copying the same frames; N events streamed
// through the disk reader's passes and the render side as fast as it goes (seconds of event
// audio per wall second, missing frames); overview builds in MB/s beside a sequential pread of
// the file; GetPeaks for a 2000-column repaint, first and cached.
// items_per_second counts frames x voices: ns per frame per voice = 1e9 / items_per_second.

#include "CAudEvent.h"
#include "CDiskReader.h"
#include "CDosFileSys.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "MixUtils.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr LONG kBlock = 512;

std::string Folder()
{
    static const std::string folder = [] {
        const std::string f = std::filesystem::temp_directory_path().string() + "/morvane-event-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// A wave file of a sine (16- or 24-bit, stereo), made once per name.
std::u16string MakeWave(const std::string& name, LONG frames, int bits, int rate)
{
    const std::string host = Folder() + "/" + name + ".wav";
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
    HANDLE GetDiskEvent() override { return nullptr; }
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
};
} // namespace

// N events of 16-bit stereo at 44.1 kHz (or 24-bit stereo at 96 kHz), each on its own track,
// streamed through the reader's passes and rendered block by block, as fast as it goes.
static void BM_StreamEvents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const int rate = bits == 16 ? 44100 : 96000;
    const LONG frames = 20 * rate;
    const std::u16string path = MakeWave("stream" + std::to_string(bits), frames, bits, rate);
    CBenchHost host;
    host.bits = bits;
    for (int i = 0; i < n; ++i)
        host.events.push_back(EventOf(path, (i * 997) % (rate), frames - rate));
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
            for (CAudEvent* e : host.events)
            {
                AudMixContext context{};
                context.nOutputChannels = 2;
                context.fGain = 1.0f;
                e->GetData()->MixInto(pos, pos + kBlock, out.data(), nullptr, 0, MixPieceIntoOutput, &context, 0, length, -1);
            }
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
    ->Args({1, 16})
    ->Args({16, 16})
    ->Args({64, 16})
    ->Args({256, 16})
    ->Args({1, 24})
    ->Args({16, 24})
    ->Args({64, 24})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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

// An overview built step by step back to back, beside a sequential pread of the same file.
static void BM_OverviewBuild(benchmark::State& state)
{
    const LONG frames = 44100 * 60;
    const std::u16string path = MakeWave("overview", frames, 16, 44100);
    SetOverviewFolder(WindowsPathFromHost(Folder().c_str()).c_str());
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
}
BENCHMARK(BM_OverviewBuild)->Unit(benchmark::kMillisecond);

static void BM_SequentialPread(benchmark::State& state)
{
    const LONG frames = 44100 * 60;
    const std::u16string path = MakeWave("overview", frames, 16, 44100);
    const std::string host = HostPathFromWindows(path.c_str());
    std::vector<char> buffer(0x20000);
    for (auto _ : state)
    {
        const int fd = open(host.c_str(), O_RDONLY);
        off_t at = 0;
        ssize_t n;
        while ((n = pread(fd, buffer.data(), buffer.size(), at)) > 0)
            at += n;
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames) * 4);
}
BENCHMARK(BM_SequentialPread)->Unit(benchmark::kMillisecond);

// The peaks of a 2000-column repaint of a minute of audio: the first (the zoom level is filled
// from the overview) and the cached ones.
static void BM_GetPeaksRepaint(benchmark::State& state)
{
    const LONG frames = 44100 * 60;
    const std::u16string path = MakeWave("overview", frames, 16, 44100);
    SetOverviewFolder(WindowsPathFromHost(Folder().c_str()).c_str());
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
