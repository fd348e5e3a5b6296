// The WDM device's profiling at start-up, on the machine's own ALSA PCMs, with the program's
// own pauses.
// - First start: the device initialised and every device profiled, the profile file written
//   (deleted before each run). Goal: a small part of the first start's 20 s (well under 2 s
//   on a machine whose devices all answer; devices that answer nothing cost 2 s together).
// - Later start: the device initialised and the profile found (IsProfiled). Goal: a small part
//   of the later start's 3 s.
// Counter: the devices (filters of both directions) profiled.

#include "CAppConfig.h"
#include "CStoppedTransport.h"
#include "CWDMAudio.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
    // The profile goes into a folder of this run, not the program's.
    void UseScratchFolder()
    {
        static const std::u16string s_strFolder = [] {
            char szTemplate[] = "/tmp/morvane-wdm-profiling-XXXXXX";
            const char* pszFolder = mkdtemp(szTemplate);
            return WindowsPathFromHost(pszFolder ? pszFolder : "/tmp");
        }();
        SetProgramFolderPath(s_strFolder.c_str());
    }

    void BM_WdmFirstStartProfiling(benchmark::State& state)
    {
        UseScratchFolder();
        CStoppedTransport transport;
        int nDevices = 0;
        for (auto _ : state)
        {
            DeleteFile(CWDMAudio::GetProfilePath());
            CWDMAudio wdm(&transport, GetAppConfig());
            if (wdm.Initialize() != S_OK)
            {
                state.SkipWithError("no WDM render and capture devices on this machine");
                return;
            }
            benchmark::DoNotOptimize(wdm.Profile());
            nDevices = 0;
            for (int isInput = 0; isInput < 2; ++isInput)
            {
                // Count the devices the profile offers in this direction.
                struct CCount : IEnumAudioDeviceCallback
                {
                    void AddDevice(const GUID*, LPCWSTR, unsigned, LPCWSTR, const DeviceProfile*) override { ++n; }
                    int n = 0;
                } count;
                wdm.EnumDevices(&count, isInput);
                nDevices += count.n;
            }
        }
        state.counters["devices offered"] = nDevices;
    }
    BENCHMARK(BM_WdmFirstStartProfiling)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

    void BM_WdmLaterStart(benchmark::State& state)
    {
        UseScratchFolder();
        CStoppedTransport transport;
        {
            CWDMAudio wdm(&transport, GetAppConfig());
            if (wdm.Initialize() != S_OK || (!wdm.IsProfiled() && FAILED(wdm.Profile())))
            {
                state.SkipWithError("no WDM devices on this machine that could be profiled");
                return;
            }
        }
        for (auto _ : state)
        {
            CWDMAudio wdm(&transport, GetAppConfig());
            wdm.Initialize();
            benchmark::DoNotOptimize(wdm.IsProfiled());
        }
    }
    BENCHMARK(BM_WdmLaterStart)->Unit(benchmark::kMillisecond)->UseRealTime();
}
