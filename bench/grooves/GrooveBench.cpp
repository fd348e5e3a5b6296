// The groove player: one block with the metronome's tones and 0 or 16 clips (ns per frame,
// allocations and blocking lock entries per buffer, goal 0).
// Groove clips: rendering per buffer (1, 16 and 64 clips; 64, 441 and 1024 frames; 44.1 and
// 96 kHz; plain, shortened, worst-case lengthened and pitched) beside MixBufferWithGain copying
// the same frames, with heap allocations and blocking lock entries per buffer (goal 0);
// transient detection in seconds of audio per second beside a pass summing |x|; ConvertRate in
// frames per second beside libsoxr at low quality; loading an ACID file in bytes per second.
//
// Counters: ns_frame_clip is seconds per frame per clip (shown with an "n" for ns);
// allocs_buffer and locks_buffer are per buffer after warm-up.

#include "AllocationCounters.h"
#include "CAcidWave.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGroovePlayer.h"
#include "CMediaSample.h"
#include "CWaveMem.h"
#include "GrooveTypes.h"
#include "IGrooveClipHost.h"
#include "MixUtils.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A song at a fixed tempo.
class CBenchHost : public IGrooveClipHost
{
public:
    // The scratch vector holds 8192 floats, room for 4096 stereo frames, four times the longest
    // block rendered here.
    CBenchHost(LONG rate, double bpm) : m_rate(rate), m_bpm(bpm), m_scratch(2 * 4096) {}
    LONGLONG SamplesToTicks(LONGLONG frames) override
    {
        // Dividing by the rate gives seconds, and bpm / 60 turns them into beats. At 120 BPM,
        // 22050 frames at 44.1 kHz are 0.5 s, which is one beat or kGrooveBeatUnits ticks.
        return GrooveRound(static_cast<double>(frames) / m_rate * m_bpm / 60.0 * kGrooveBeatUnits);
    }
    LONGLONG TicksToSamples(LONGLONG ticks) override
    {
        // The exact inverse of SamplesToTicks before rounding. The cast to double comes first, so
        // a fraction of a beat survives the division. Both directions round, so a round trip can
        // differ slightly from its start.
        return GrooveRound(static_cast<double>(ticks) / kGrooveBeatUnits / m_bpm * 60.0 * m_rate);
    }
    LONG GetSampleRate() override { return m_rate; }
    float* GetScratchBuffer() override { return m_scratch.data(); }
    // The size is asked for in bytes while the vector counts floats: 8192 * 4 = 32768.
    LONG GetScratchBytes() override { return static_cast<LONG>(m_scratch.size() * 4); }

private:
    LONG m_rate;
    double m_bpm;
    std::vector<float> m_scratch;
};

WAVEFORMATEX Float(int channels, LONG rate)
{
    // Block align is channels * 4 and the byte rate follows from it: 44.1 kHz stereo gives 8 bytes
    // a frame and 352800 bytes a second.
    return WAVEFORMATEX{WAVE_FORMAT_IEEE_FLOAT, static_cast<WORD>(channels), static_cast<DWORD>(rate),
                        static_cast<DWORD>(rate * channels * 4), static_cast<WORD>(channels * 4), 32, 0};
}

// A repeatable signal made of two sines, so every run works on the same samples. The amplitudes
// add up to at most 0.5, which leaves headroom, and c shifts the phases so that left and right
// differ.
float Noise(size_t i, int c)
{
    return static_cast<float>(0.3 * std::sin(i * 0.731 + c) + 0.2 * std::sin(i * 0.0419 + 2 * c));
}

// A 2-beat stereo loop at 120 BPM cut into 8 slices.
CGrooveClip* MakeLoop(IGrooveClipHost* pHost, LONG rate)
{
    CGrooveClip* pClip = new CGrooveClip(pHost, nullptr);
    // One second of audio holds the two beats, whatever the rate.
    const INT32 frames = rate;
    pClip->CreateWave(frames, Float(2, rate));
    float* s = pClip->GetWave()->GetSamples();
    // The loop includes index frames, one frame past the nominal length, so the wave's buffer has
    // to hold frames + 1 frames.
    for (INT32 i = 0; i <= frames; ++i)
    {
        s[2 * i] = Noise(i, 0);
        s[2 * i + 1] = Noise(i, 1);
    }
    for (int k = 0; k < 8; ++k)
    {
        // Both edges come from the same formula, so neighbouring slices meet without gap or
        // overlap even where the division truncates. At 44.1 kHz slice 0 is 0 to 5512 (5512
        // frames) and slice 1 is 5512 to 11025 (5513 frames).
        const INT32 a = frames * k / 8, b = frames * (k + 1) / 8;
        CGrooveEvent* e = new CGrooveEvent;
        e->AttachWave(pClip->GetWave(), a);
        e->SetSlice(1);
        // Each slice is placed twice, in musical units and in frames, and the two must describe
        // the same stretch. A slice is a quarter of a beat, so slice 3 starts at 0.75 beats.
        e->SetStart(2 * kGrooveBeatUnits * k / 8, GROOVE_UNIT_FIXED);
        e->SetLength(2 * kGrooveBeatUnits / 8, GROOVE_UNIT_FIXED);
        e->SetStart(a, GROOVE_UNIT_FRAMES);
        e->SetLength(b - a, GROOVE_UNIT_FRAMES);
        pClip->push_back(e);
    }
    pClip->SetLength(2 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    pClip->SetLength(frames, GROOVE_UNIT_FRAMES);
    pClip->SetSliced(1);
    pClip->SetLooping(1);
    // The loop must not end, because the callers' position grows with every iteration and soon
    // passes the clip's own second of audio.
    pClip->SetLoopLength(kGrooveInfinite, GROOVE_UNIT_FIXED);
    const ULONG beats = 2;
    pClip->ComputeTempo(&beats);
    return pClip;
}

// Renders one warm-up buffer, then one buffer per iteration counting heap allocations and
// blocking lock entries; the named counter is seconds per item (items per buffer).
template <class F>
void RunCountedBuffers(benchmark::State& state, F& render, const char* perItem, double items)
{
    render();
    // Cleared after the warm-up call, so that whatever the first render sets up once is not
    // charged to the steady state.
    benchcount::g_allocations = 0;
    benchcount::g_lockEntries = 0;
    // Counting is on for the loop alone. It is switched off before the results are stored, since
    // adding entries to state.counters can itself allocate.
    benchcount::t_counting = true;
    for (auto _ : state)
    {
        render();
        // Makes the compiler treat the rendered samples as read, so the writes to the buffer
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    benchcount::t_counting = false;
    // The rate flag gives items * iterations / time, and the inversion turns that into seconds per
    // item. A buffer of 441 items taking 4.41 us yields 1e-8, shown as 10n.
    state.counters[perItem] = benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_buffer"] = static_cast<double>(benchcount::g_allocations) / state.iterations();
    state.counters["locks_buffer"] = static_cast<double>(benchcount::g_lockEntries) / state.iterations();
}

// The values travel as the fourth benchmark argument, so these numbers are what appears in the row
// names.
enum EKind
{
    KIND_PLAIN = 0,      // the song at the loop's tempo
    KIND_SHORTENED = 1,  // 150 BPM
    KIND_LENGTHENED = 2, // 60 BPM: four copies a slice, crossfading all the time
    KIND_PITCHED = 3,    // transposed 5 semitones
};

void BM_ClipRender(benchmark::State& state)
{
    const int clips = static_cast<int>(state.range(0));
    const LONG frames = static_cast<LONG>(state.range(1));
    const LONG rate = static_cast<LONG>(state.range(2));
    const EKind kind = static_cast<EKind>(state.range(3));
    // A quarter-beat slice holds 0.125 s of audio. At 150 BPM it gets only 0.1 s, at 60 BPM it
    // must fill 0.25 s. Pitched clips stay at 120 BPM, so their rows show the cost of transposing
    // without any change of tempo.
    const double bpm = kind == KIND_SHORTENED ? 150.0 : (kind == KIND_LENGTHENED ? 60.0 : 120.0);
    // The clips are given this host's address, so it is declared before them and they are released
    // before it goes out of scope.
    CBenchHost host(rate, bpm);
    std::vector<CGrooveClip*> loops;
    for (int i = 0; i < clips; ++i)
    {
        // Every clip gets a wave of its own, so the memory read grows with the clip count: at 96
        // kHz a loop is about 768 KB, and 64 of them about 49 MB.
        loops.push_back(MakeLoop(&host, rate));
        if (kind == KIND_PITCHED)
            loops.back()->SetTranspose(5);
    }
    const WAVEFORMATEX fmt = Float(2, rate);
    std::vector<float> buffer(static_cast<size_t>(2 * frames));
    LONGLONG position = 0;
    auto render = [&] {
        for (CGrooveClip* p : loops)
            p->Render(buffer.data(), &fmt, -1, position, frames, 0);
        // Moves once per buffer, after all the clips have rendered the same stretch. Each call
        // then continues where the previous one ended, as in playback; the warm-up takes the
        // stretch from 0.
        position += frames;
    };
    // Counting frames times clips makes rows of different sizes comparable: 64 clips of 1024
    // frames are 65536 items.
    RunCountedBuffers(state, render, "ns_frame_clip", static_cast<double>(frames) * clips);
    for (CGrooveClip* p : loops)
        p->Release();
}

// Registers 3 * 3 * 2 * 4 = 72 rows. The order inside Args must match the state.range indexes that
// BM_ClipRender reads.
void ClipRenderArgs(benchmark::internal::Benchmark* b)
{
    for (int clips : {1, 16, 64})
        for (int frames : {64, 441, 1024})
            for (int rate : {44100, 96000})
                for (int kind : {KIND_PLAIN, KIND_SHORTENED, KIND_LENGTHENED, KIND_PITCHED})
                    b->Args({clips, frames, rate, kind});
}
BENCHMARK(BM_ClipRender)->Apply(ClipRenderArgs);

// The groove player's context: a song at a fixed tempo in 4/4 (no meter map), running.
class CBenchContext : public COrbiSynthContext
{
public:
    CBenchContext(LONG rate, double bpm) : m_host(rate, bpm), m_rate(rate) {}
    HRESULT AddOutputPin(const char*, DWORD*) override { return E_NOTIMPL; }
    HRESULT RemoveOutputPin(DWORD) override { return E_NOTIMPL; }
    HRESULT RemoveAllOutputPins() override { return E_NOTIMPL; }
    void* FindOutputPin(DWORD) override { return nullptr; }
    // The context shows a single output pin, whose id is 1 for whatever index is asked; the calls
    // that would add or remove pins are refused.
    LONG GetOutputPinCount() override { return 1; }
    LONG GetOutputPinId(LONG) override { return 1; }
    // Whole ticks are the fixed-point ticks without their 16 fraction bits. The value is widened
    // before the shift, because a 32-bit LONG would overflow from 32768 ticks on.
    LONGLONG TicksToSamples(LONG ticks) override { return m_host.TicksToSamples(static_cast<LONGLONG>(ticks) << 16); }
    // The shift drops the fraction and rounds down: a fixed value of 98304, which is 1.5 ticks,
    // becomes 1.
    LONG SamplesToTicks(LONGLONG samples) override { return static_cast<LONG>(m_host.SamplesToTicks(samples) >> 16); }
    LONGLONG TicksFixedToSamples(LONGLONG fixed) override { return m_host.TicksToSamples(fixed); }
    LONGLONG SamplesToTicksFixed(LONGLONG samples) override { return m_host.SamplesToTicks(samples); }
    LONG GetKeyAt(LONGLONG) override { return -1; }
    BOOL IsRunning() override { return TRUE; }
    LONG GetSampleRate() override { return m_rate; }
    INivoMeterMap* GetMeterMap() override { return nullptr; }
    INivoTempoMap* GetTempoMap() override { return nullptr; }
    INivoTimeConverter* GetTimeConverter() override { return nullptr; }

private:
    CBenchHost m_host;
    LONG m_rate;
};

// One block of the groove player at 120 BPM: the metronome's two tones and (range 0) clips
// attached through the manager, each a copy of the 2-beat loop; 441 or 1024 frames at 44.1 kHz.
void BM_GroovePlayer(benchmark::State& state)
{
    const int clips = static_cast<int>(state.range(0));
    const LONG frames = static_cast<LONG>(state.range(1));
    const LONG rate = 44100;
    CBenchContext context(rate, 120.0);
    // The loop converts through this host and the player through the context's own one. Both need
    // the same rate and tempo, or clip and player would disagree about time.
    CBenchHost host(rate, 120.0);
    CGrooveClipManager manager;
    CGrooveClip* pLoop = MakeLoop(&host, rate);
    {
        // The inner scope destroys the player before pLoop is released and before the manager and
        // the context, whose addresses it was given, go away.
        CGroovePlayer player;
        player.Initialize();
        player.SetSynthContext(&context);
        *player.GetOutputFormat() = Float(2, rate);
        player.SetClipManager(&manager);
        player.SetScratchFrames(2 * 4096);
        for (int i = 0; i < clips; ++i)
        {
            ULONG id = 0;
            CGrooveClip* pClip = nullptr;
            player.AddClipDuplicate(u"loop", 1, &pClip, pLoop, &id);
            // The end is lifted in both units, as lengths are kept in both. With 1024 frames a
            // block, 44 blocks already pass the loop's one second.
            pClip->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FIXED);
            pClip->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FRAMES);
        }
        // With no clips the metronome settings below still give the player something to render, so
        // the row with 0 clips is the baseline for the one with 16.
        player.SetPlayClips(1);
        player.SetMetronomeEnabled(1);
        player.SetMetronomeRunning(1);
        player.SetFirstPitch(93);
        player.SetOtherPitch(81);
        player.SetFirstVelocity(100);
        player.SetOtherVelocity(100);
        std::vector<float> buffer(static_cast<size_t>(2 * frames));
        // A stereo float frame is 8 bytes, so 441 frames make 3528. The sample is built on the
        // vector's memory, which is declared first and so outlives it.
        CMediaSample sample(u"bench", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), frames * 8);
        LONGLONG position = 0;
        auto render = [&] {
            // Built afresh for each block, so every call starts from the same field values even if
            // Process changes them.
            OrbiBuffer record{frames, 0, 1, &sample, 1};
            player.Process(position, nullptr, &record, 1, position, nullptr);
            position += frames;
        };
        // The items are frames alone, not frames times clips, so ns_frame is the cost of the whole
        // block and cannot be set directly against ns_frame_clip.
        RunCountedBuffers(state, render, "ns_frame", static_cast<double>(frames));
    }
    pLoop->Release();
}
BENCHMARK(BM_GroovePlayer)->ArgsProduct({{0, 16}, {441, 1024}});

// MixBufferWithGain adding the same frames of a float stereo source, once per clip.
void BM_MixCopy(benchmark::State& state)
{
    const int clips = static_cast<int>(state.range(0));
    const LONG frames = static_cast<LONG>(state.range(1));
    std::vector<float> source(static_cast<size_t>(2 * frames), 0.25f), buffer(static_cast<size_t>(2 * frames));
    for (auto _ : state)
    {
        for (int i = 0; i < clips; ++i)
        {
            // Filling in the context is inside the timed loop, so its cost counts once per clip.
            MixContext ctx{};
            ctx.destination = buffer.data();
            ctx.source = source.data();
            ctx.count = static_cast<UINT32>(frames);
            // A gain other than 1 makes the mixer do real scaling instead of a plain copy or add.
            ctx.gainL = ctx.gainR = 0.8;
            ctx.sourceBytes = 4;
            ctx.sourceChannels = ctx.destChannels = 2;
            MixBufferWithGain(&ctx, TRUE, nullptr);
        }
        benchmark::ClobberMemory();
    }
    // The same item count and counter name as in BM_ClipRender, so that rows with equal clips and
    // frames can be read side by side.
    state.counters["ns_frame_clip"] = benchmark::Counter(static_cast<double>(frames) * clips,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixCopy)->ArgsProduct({{1, 16, 64}, {64, 441, 1024}});

// Ten seconds of audio.
CGrooveClip* MakeAudio(int channels, LONG rate)
{
    CGrooveClip* pClip = new CGrooveClip(nullptr);
    const INT32 frames = 10 * rate;
    pClip->CreateWave(frames, Float(channels, rate));
    float* s = pClip->GetWave()->GetSamples();
    // Each second opens with 0.1 s at full level and then drops to 0.05 of it, about 26 dB down,
    // which gives the detector clear onsets. As in MakeLoop, one frame past the nominal length is
    // filled too.
    for (size_t i = 0; i <= static_cast<size_t>(frames); ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = Noise(i, c) * ((i % rate) < static_cast<size_t>(rate / 10) ? 1.0f : 0.05f);
    return pClip;
}

void BM_DetectTransients(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const LONG rate = static_cast<LONG>(state.range(1));
    CGrooveClip* pClip = MakeAudio(channels, rate);
    for (auto _ : state)
    {
        pClip->DetectTransients(pClip->GetWave()->GetFrames());
        benchmark::DoNotOptimize(pClip->GetTransients().data());
    }
    // The 10.0 is the length MakeAudio produces, so the two must change together. A pass of 5 ms
    // would show as 2000 seconds of audio per second.
    state.counters["audio_seconds"] = benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
    pClip->Release();
}
BENCHMARK(BM_DetectTransients)->ArgsProduct({{1, 2}, {44100, 96000}})->Unit(benchmark::kMillisecond);

// A plain pass summing |x| over the same frames.
void BM_SumAbs(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const LONG rate = static_cast<LONG>(state.range(1));
    CGrooveClip* pClip = MakeAudio(channels, rate);
    const float* s = pClip->GetWave()->GetSamples();
    // Counts single samples over the nominal length, leaving out the extra frame MakeAudio writes.
    const size_t n = static_cast<size_t>(pClip->GetWave()->GetFrames()) * channels;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += std::fabs(s[i]);
        // Without a use of the sum the compiler could remove the whole loop.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["audio_seconds"] = benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
    pClip->Release();
}
BENCHMARK(BM_SumAbs)->ArgsProduct({{1, 2}, {44100, 96000}})->Unit(benchmark::kMillisecond);

void BM_ConvertRate(benchmark::State& state)
{
    const LONG from = static_cast<LONG>(state.range(0));
    const LONG to = static_cast<LONG>(state.range(1));
    CGrooveClip* pClip = MakeAudio(2, from);
    CWaveMem* pWave = pClip->GetWave();
    pWave->KeepLoaded();
    const WAVEFORMATEX target = Float(2, to), back = Float(2, from);
    for (auto _ : state)
    {
        pWave->ConvertRate(target, TRUE);
        // The conversion works on the wave in place, so it is brought back to the source rate
        // before the next iteration, outside the timing. Later iterations therefore start from a
        // signal already resampled, not from the fresh one.
        state.PauseTiming();
        pWave->ConvertRate(back, TRUE);
        state.ResumeTiming();
    }
    // Counts source frames, not produced ones: 441000 per pass from 44.1 kHz, whatever the target.
    // BM_Soxr counts the same way.
    state.counters["frames"] = benchmark::Counter(10.0 * from, benchmark::Counter::kIsIterationInvariantRate);
    pClip->Release();
}
BENCHMARK(BM_ConvertRate)->Args({44100, 48000})->Args({48000, 44100})->Args({44100, 22050})->Args({96000, 44100})
    ->Unit(benchmark::kMillisecond);

void BM_Soxr(benchmark::State& state)
{
    const double from = static_cast<double>(state.range(0));
    const double to = static_cast<double>(state.range(1));
    CGrooveClip* pClip = MakeAudio(2, static_cast<LONG>(from));
    const size_t frames = static_cast<size_t>(pClip->GetWave()->GetFrames());
    // Room for the converted length plus 16 frames of margin, times two channels: 441000 frames
    // going to 48 kHz need 480000 + 16.
    std::vector<float> out(static_cast<size_t>(frames * to / from + 16) * 2);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
    for (auto _ : state)
    {
        size_t done = 0;
        // Lengths are in frames per channel, hence out.size() / 2. The one-shot call sets up and
        // frees its resampler each time, so that work is timed as well.
        soxr_oneshot(from, to, 2, pClip->GetWave()->GetSamples(), frames, nullptr, out.data(), out.size() / 2, &done,
                     &io, &quality, nullptr);
        benchmark::DoNotOptimize(done);
    }
    state.counters["frames"] = benchmark::Counter(10.0 * from, benchmark::Counter::kIsIterationInvariantRate);
    pClip->Release();
}
BENCHMARK(BM_Soxr)->Args({44100, 48000})->Args({48000, 44100})->Args({44100, 22050})->Args({96000, 44100})
    ->Unit(benchmark::kMillisecond);

// Loading a 10-second 16-bit stereo ACID loop of 20 beats with 80 slices.
void BM_AcidLoad(benchmark::State& state)
{
    // The same file is named in two forms: the host's string for the filesystem calls and the
    // UTF-16 one for the clip's export and load.
    const std::string path = (std::filesystem::temp_directory_path() / "morvane-groove-bench.wav").string();
    const std::u16string wpath = WindowsPathFromHost(path.c_str());
    {
        CGrooveClip* pClip = MakeAudio(2, 44100);
        for (int k = 0; k < 80; ++k)
        {
            CGrooveEvent* e = new CGrooveEvent;
            // 441000 is ten seconds at 44.1 kHz, so the slices start 5512.5 frames apart, rounded
            // down. The largest product, 441000 * 79, still fits in 32 bits.
            e->AttachWave(pClip->GetWave(), 441000 * k / 80);
            e->SetStart(441000 * k / 80, GROOVE_UNIT_FRAMES);
            pClip->push_back(e);
        }
        pClip->SetLength(20 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
        pClip->SetSliced(1);
        pClip->SetLooping(1);
        pClip->ExportWave(wpath.c_str());
        pClip->Release();
    }
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    const WAVEFORMATEX engine = Float(2, 44100);
    for (auto _ : state)
    {
        // A new clip per iteration makes each one a complete load, with construction and release
        // included in the time.
        CGrooveClip* pClip = new CGrooveClip(nullptr);
        LONG reason = 0;
        pClip->LoadFile(u"bench", wpath.c_str(), &engine, &reason, FALSE, TRUE, 2000);
        benchmark::DoNotOptimize(pClip->GetEventCount());
        pClip->Release();
    }
    // The library expects the total over all iterations, not the bytes of one load.
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_AcidLoad)->Unit(benchmark::kMillisecond);
} // namespace
