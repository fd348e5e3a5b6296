// The audio device paths per buffer.
// - KS packet: one packet of a kernel-streaming pin on ALSA's "null" PCM written and waited
//   for, with two in flight (the WDM device's loop), beside a memcpy of the packet.
// - DirectSound half: a notification waited for, the half locked, filled and unlocked (the
//   DirectSound device's loop), beside a memcpy of the half.
//   The "null" PCM is paced by the stream's own clock, so both run in real time (48,000 frames
//   a second); their counters are the process's CPU time (every thread's) per frame and as a
//   share of the time that passed (goal: a few percent; a stream that spins shows near 1).
// - ASIO cycle: the JACK driver on a dummy server at 64 and 256 frames, two channels each way,
//   a buffer switch that writes silence. Counters: the JACK thread's CPU time per cycle (mean
//   and p99, also per frame and as a share of the period) and the heap allocations and blocking
//   lock entries on that thread per cycle (goal: 0 and 0).

#include "AllocationCounters.h"
#include "BufferTimes.h"
#include "Asio.h"
#include "DSound.h"
#include "JackTestServer.h"
#include "Ks.h"
#include "KsAlsaDevices.h"
#include "KsTestPin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
    LONGLONG ProcessCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }
    LONGLONG WallNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    // The process's CPU time over a run of a paced stream, per frame and as a share of the time.
    class CCpuShare
    {
    public:
        CCpuShare() : m_llCpu(ProcessCpuNs()), m_llWall(WallNs()) {}
        void Report(benchmark::State& state, double dFrames) const
        {
            const double dCpu = static_cast<double>(ProcessCpuNs() - m_llCpu);
            const double dWall = static_cast<double>(WallNs() - m_llWall);
            state.counters["cpu ns/frame"] = dFrames > 0 ? dCpu / dFrames : 0.0;
            state.counters["cpu share"] = dWall > 0 ? dCpu / dWall : 0.0;
        }

    private:
        LONGLONG m_llCpu;
        LONGLONG m_llWall;
    };

    void BM_KsPacketOnNull(benchmark::State& state)
    {
        const ULONG frames = static_cast<ULONG>(state.range(0));
        const std::u16string path = KsAlsaInterfacePath("null");
        HANDLE filter = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (filter == INVALID_HANDLE_VALUE)
        {
            state.SkipWithError("no \"null\" PCM");
            return;
        }
        std::vector<BYTE> connect = KsTestConnect(0, KsTestWaveFormat(48000, 2, 16, 2));
        HANDLE pin = nullptr;
        if (KsAlsaCreatePin(filter, reinterpret_cast<KSPIN_CONNECT*>(connect.data()), GENERIC_WRITE, &pin) != 0)
        {
            state.SkipWithError("no pin");
            CloseHandle(filter);
            return;
        }
        struct SPacket
        {
            std::vector<BYTE> data;
            KSSTREAM_HEADER header{};
            OVERLAPPED overlapped{};
        } packets[3];
        for (SPacket& packet : packets)
        {
            packet.data.resize(frames * 4);
            packet.overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        }
        auto submit = [&](SPacket& packet) {
            packet.header = KSSTREAM_HEADER{};
            packet.header.Size = sizeof(KSSTREAM_HEADER);
            packet.header.FrameExtent = packet.header.DataUsed = frames * 4;
            packet.header.Data = packet.data.data();
            DeviceIoControl(pin, IOCTL_KS_WRITE_STREAM, nullptr, 0, &packet.header, sizeof(packet.header), nullptr, &packet.overlapped);
        };
        KsTestSetState(pin, KSSTATE_RUN);
        submit(packets[0]);
        submit(packets[1]);
        size_t n = 0;
        const CCpuShare cpu;
        for (auto _ : state)
        {
            WaitForSingleObject(packets[n % 3].overlapped.hEvent, INFINITE);
            SPacket& next = packets[(n + 2) % 3];
            std::memset(next.data.data(), 0, next.data.size());
            submit(next);
            ++n;
        }
        cpu.Report(state, static_cast<double>(n) * frames);
        KsTestSetState(pin, KSSTATE_STOP);
        CloseHandle(pin);
        CloseHandle(filter);
        for (SPacket& packet : packets)
            CloseHandle(packet.overlapped.hEvent);
        state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_KsPacketOnNull)->Arg(64)->Arg(256)->Arg(1024);

    void BM_DirectSoundHalfOnNull(benchmark::State& state)
    {
        const DWORD frames = static_cast<DWORD>(state.range(0));
        const GUID guid = DirectSoundGuidOf("null");
        IDirectSound* device = nullptr;
        if (FAILED(DirectSoundCreate(&guid, &device, nullptr)))
        {
            state.SkipWithError("no \"null\" PCM");
            return;
        }
        device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
        const DWORD half = frames * 4;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS, half * 2, 0, &wave, {}};
        IDirectSoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(&desc, &buffer, nullptr);
        IDirectSoundNotify* notify = nullptr;
        buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify));
        HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        DSBPOSITIONNOTIFY positions[2] = {{half - 1, event}, {2 * half - 1, event}};
        notify->SetNotificationPositions(2, positions);
        notify->Release();
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        const CCpuShare cpu;
        size_t n = 0;
        for (auto _ : state)
        {
            ++n;
            WaitForSingleObject(event, 1000);
            DWORD play = 0;
            DWORD write = 0;
            buffer->GetCurrentPosition(&play, &write);
            const DWORD index = (half + write) / half == 1 ? 1 : 0;
            void* p1 = nullptr;
            DWORD n1 = 0;
            buffer->Lock(index * half, half, &p1, &n1, nullptr, nullptr, 0);
            std::memset(p1, 0, n1);
            buffer->Unlock(p1, n1, nullptr, 0);
        }
        cpu.Report(state, static_cast<double>(n) * frames);
        buffer->Stop();
        buffer->Release();
        device->Release();
        CloseHandle(event);
        state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_DirectSoundHalfOnNull)->Arg(64)->Arg(256)->Arg(1024);

    void BM_MemcpyOfTheBuffer(benchmark::State& state)
    {
        const size_t bytes = static_cast<size_t>(state.range(0)) * 4;
        std::vector<BYTE> from(bytes, 1);
        std::vector<BYTE> to(bytes);
        for (auto _ : state)
        {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_MemcpyOfTheBuffer)->Arg(64)->Arg(256)->Arg(1024);

    // The ASIO host's side of the bench: the buffer switch writes silence and samples the JACK
    // thread's CPU time.
    struct SCycle
    {
        ASIOBufferInfo buffers[4] = {};
        LONG frames = 0;
        std::vector<long long> cpu;  // CPU time per cycle, ns
        long long last = -1;
        std::atomic<int> cycles{0};
        int wanted = 0;
        HANDLE done = nullptr;
    };
    SCycle g_cycle;

    long long ThreadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    void SilentSwitch(LONG index, ASIOBool)
    {
        benchcount::t_counting = true;  // from the first switch on, everything on this thread counts
        for (int entry = 2; entry < 4; ++entry)
            std::memset(g_cycle.buffers[entry].buffers[index], 0, static_cast<size_t>(g_cycle.frames) * 4);
        const long long now = ThreadCpuNs();
        const int cycle = g_cycle.cycles.load();
        if (g_cycle.last >= 0 && cycle < g_cycle.wanted)
            g_cycle.cpu[static_cast<size_t>(cycle)] = now - g_cycle.last;
        g_cycle.last = now;
        if (g_cycle.last >= 0 && ++g_cycle.cycles == g_cycle.wanted)
            SetEvent(g_cycle.done);
    }

    void BM_AsioJackCycle(benchmark::State& state)
    {
        const unsigned frames = static_cast<unsigned>(state.range(0));
        std::unique_ptr<CJackTestServer> server = CJackTestServer::Start({48000, frames, 2, 2});
        if (!server)
        {
            state.SkipWithError("no JACK server");
            return;
        }
        server->MakeDefault();
        HMODULE module = LoadLibrary(u"AsioJack.dll");
        auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        const GUID clsid = {0x6F2B1C3D, 0x8A47, 0x4E59, {0xB0, 0xD1, 0x2C, 0x3E, 0x4F, 0x5A, 0x6B, 0x7C}};
        IClassFactory* factory = nullptr;
        IASIO* driver = nullptr;
        if (!getClassObject || FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
            FAILED(factory->CreateInstance(nullptr, IID_IASIO, reinterpret_cast<void**>(&driver))) || !driver->init(nullptr))
        {
            state.SkipWithError("no driver");
            return;
        }
        factory->Release();
        g_cycle.frames = static_cast<LONG>(frames);
        g_cycle.wanted = static_cast<int>(48000 * 2 / frames);  // two seconds
        g_cycle.cpu.assign(static_cast<size_t>(g_cycle.wanted), 0);
        g_cycle.cycles = 0;
        g_cycle.last = -1;
        g_cycle.done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        g_cycle.buffers[0] = {ASIOTrue, 0, {}};
        g_cycle.buffers[1] = {ASIOTrue, 1, {}};
        g_cycle.buffers[2] = {ASIOFalse, 0, {}};
        g_cycle.buffers[3] = {ASIOFalse, 1, {}};
        static ASIOCallbacks callbacks = {SilentSwitch, [](ASIOSampleRate) {}, [](LONG, LONG, void*, double*) -> LONG { return 0; }, nullptr};
        driver->createBuffers(g_cycle.buffers, 4, static_cast<LONG>(frames), &callbacks);
        benchcount::g_allocations = 0;
        benchcount::g_lockEntries = 0;
        for (auto _ : state)
        {
            driver->start();
            WaitForSingleObject(g_cycle.done, 30000);
            driver->stop();
        }
        driver->disposeBuffers();
        driver->Release();
        CloseHandle(g_cycle.done);
        benchcount::BufferTimes times;
        for (size_t i = 1; i < g_cycle.cpu.size(); ++i)
            times.AddNs(static_cast<double>(g_cycle.cpu[i]));
        times.Finish();
        const double mean = times.MeanNs();
        const double p99 = times.P99Ns();
        const double periodNs = frames * 1e9 / 48000.0;
        state.counters["cpu_ns/cycle"] = mean;
        state.counters["cpu_ns/frame"] = mean / frames;
        state.counters["p99_ns/cycle"] = p99;
        state.counters["p99_%period"] = 100.0 * p99 / periodNs;
        state.counters["allocs/cycle"] = static_cast<double>(benchcount::g_allocations.load()) / g_cycle.wanted;
        state.counters["locks/cycle"] = static_cast<double>(benchcount::g_lockEntries.load()) / g_cycle.wanted;
    }
    BENCHMARK(BM_AsioJackCycle)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
}
