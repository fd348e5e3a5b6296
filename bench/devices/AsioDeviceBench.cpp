// The ASIO device's path per buffer: the device over JACK's driver on a dummy server at 64 and
// 256 frames, one output pair and one input pair, with a Render that writes silence. Counters:
// the JACK thread's CPU time per buffer (mean and p99, per frame and as a share of the period)
// and the heap allocations and blocking lock entries on that thread per buffer (goal: 0 and 0).

#include "AllocationCounters.h"
#include "BufferTimes.h"
#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CStoppedTransport.h"
#include "JackTestServer.h"
#include "ModuleApi.h"
#include "Synch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
    long long ThreadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    // The engine's side: silence, and the CPU time of the device's thread between renders.
    class CSilentTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE* pOutput, BYTE*, LONG lBytes, LONG, LONG*) override
        {
            benchcount::t_counting = true;  // from the first buffer on, everything on this thread counts
            std::memset(pOutput, 0, static_cast<size_t>(lBytes));
            const long long now = ThreadCpuNs();
            const int buffer = m_buffers.load();
            if (m_last >= 0 && buffer < m_wanted)
                m_cpu[static_cast<size_t>(buffer)] = now - m_last;
            m_last = now;
            if (++m_buffers == m_wanted)
                SetEvent(m_hDone);
            return S_OK;
        }

        std::vector<long long> m_cpu;
        long long m_last = -1;
        std::atomic<int> m_buffers{0};
        int m_wanted = 0;
        HANDLE m_hDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    };

    void BM_AsioDeviceBuffer(benchmark::State& state)
    {
        const unsigned frames = static_cast<unsigned>(state.range(0));
        std::unique_ptr<CJackTestServer> server = CJackTestServer::Start({48000, frames, 2, 2});
        HMODULE module = LoadLibrary(u"AsioJack.dll");
        auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer"))) : nullptr;
        if (!server || !registerServer || FAILED(registerServer()))
        {
            state.SkipWithError("no JACK server or driver");
            return;
        }
        server->MakeDefault();
        CSilentTransport transport;
        transport.m_wanted = static_cast<int>(48000 * 2 / frames);  // two seconds
        transport.m_cpu.assign(static_cast<size_t>(transport.m_wanted), 0);
        GetAppConfig()->SetAsioOutput(u"");
        GetAppConfig()->SetAsioInput(u"");
        CAsioDevice asio(&transport, GetAppConfig());
        if (FAILED(asio.Initialize()) || FAILED(asio.SetSampleMode(4)) || FAILED(asio.Open(48000, 32, static_cast<int>(frames))))
        {
            state.SkipWithError("the device does not open");
            return;
        }
        benchcount::g_allocations = 0;
        benchcount::g_lockEntries = 0;
        for (auto _ : state)
        {
            asio.Start();
            WaitForSingleObject(transport.m_hDone, 30000);
            asio.Stop();
        }
        asio.Shutdown(1);
        CAsioDevice::FreeDriverList();
        benchcount::BufferTimes times;
        for (size_t i = 1; i < transport.m_cpu.size(); ++i)
            times.AddNs(static_cast<double>(transport.m_cpu[i]));
        times.Finish();
        const double mean = times.MeanNs();
        const double p99 = times.P99Ns();
        const double periodNs = frames * 1e9 / 48000.0;
        state.counters["cpu_ns/buffer"] = mean;
        state.counters["cpu_ns/frame"] = mean / frames;
        state.counters["p99_ns/buffer"] = p99;
        state.counters["p99_%period"] = 100.0 * p99 / periodNs;
        state.counters["allocs/buffer"] = static_cast<double>(benchcount::g_allocations.load()) / transport.m_wanted;
        state.counters["locks/buffer"] = static_cast<double>(benchcount::g_lockEntries.load()) / transport.m_wanted;
        CloseHandle(transport.m_hDone);
    }
    BENCHMARK(BM_AsioDeviceBuffer)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
}
