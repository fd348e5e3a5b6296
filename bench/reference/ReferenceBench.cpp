// The reference project's render benchmark: builds the project from the shared table through the
// model, saves it as a project file, renders it offline to a WAV through the audio exporter as
// the export command does, and prints wall time, CPU time, peak resident memory, frames written
// and the real-time factor of the render.
//
// reference_bench --table FILE --material DIR --out DIR [--loops N] [--synths M] [--bars B]
//                 [--effect phaser|none]

#include "CAuxBus.h"
#include "CEngineGrooveClips.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CGroovePlayerFilter.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CNivoHostSite.h"
#include "CProjectFileBinding.h"
#include "CTransport.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "IGroovePatternClips.h"
#include "PathApi.h"
#include "ReferenceProject.h"
#include "TestEnvironment.h"
#include "TestPlugInIds.h"
#include "VintaphaseClassIds.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    struct Args
    {
        std::string table;
        std::string material;
        std::string out;
        int nLoops = 32;
        int nSynths = 32;
        int nBars = 64;
        bool bPhaser = true;
    };

    bool Parse(int argc, char** argv, Args* pArgs)
    {
        for (int i = 1; i + 1 < argc; i += 2)
        {
            const std::string key = argv[i];
            const std::string value = argv[i + 1];
            if (key == "--table")
                pArgs->table = value;
            else if (key == "--material")
                pArgs->material = value;
            else if (key == "--out")
                pArgs->out = value;
            else if (key == "--loops")
                pArgs->nLoops = std::atoi(value.c_str());
            else if (key == "--synths")
                pArgs->nSynths = std::atoi(value.c_str());
            else if (key == "--bars")
                pArgs->nBars = std::atoi(value.c_str());
            else if (key == "--effect" && (value == "phaser" || value == "none"))
                pArgs->bPhaser = value == "phaser";
            else
                return false;
        }
        return (argc % 2) == 1 && !pArgs->table.empty() && !pArgs->material.empty() && !pArgs->out.empty() &&
               pArgs->nLoops >= 0 && pArgs->nSynths >= 0 && pArgs->nBars > 0;
    }

    double CpuSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    double PeakMegabytes()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
    }

    int Fail(const std::string& what)
    {
        std::fprintf(stderr, "reference_bench: %s\n", what.c_str());
        return 1;
    }
}

int main(int argc, char** argv)
{
    Args args;
    if (!Parse(argc, argv, &args))
    {
        std::fprintf(stderr, "usage: reference_bench --table FILE --material DIR --out DIR [--loops N] [--synths M] "
                             "[--bars B] [--effect phaser|none]\n");
        return 2;
    }
    // The program's settings and the plug-in registrations live in a folder of this run, removed
    // at its end.
    TestEnvironment::ScratchDir();
    std::ifstream tableFile(args.table);
    const std::string tableText((std::istreambuf_iterator<char>(tableFile)), std::istreambuf_iterator<char>());
    std::string error;
    const std::vector<reference::TrackRow> rows =
        reference::Select(reference::ParseTable(tableText, &error), args.nLoops, args.nSynths);
    if (rows.empty())
        return Fail("no rows in " + args.table + " " + error);

    // The loops, marked as one-bar loops at the song's tempo.
    reference::BuildOptions options;
    options.nBars = args.nBars;
    options.pSynthClass = &CLSID_MvTestSynth;
    options.bBuses = args.bPhaser;
    for (const char* pszLoop : {"loop-a", "loop-b", "loop-c", "loop-d"})
    {
        std::vector<int16_t> samples;
        if (!reference::ReadStereo16(args.material + "/" + pszLoop + ".wav", &samples))
            return Fail(std::string("cannot read ") + pszLoop);
        const std::string path = args.out + "/" + pszLoop + ".wav";
        if (!reference::WriteLoopWave(path, samples, 4))
            return Fail("cannot write " + path);
        options.loopFiles.emplace_back(pszLoop, path);
    }

    // The program's start-up, as far as the render needs it: the engine on a card, groove
    // clips, the groove player, the host site, the project file's hooks, and the plug-ins
    // registered as outside the program.
    if (ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}) != 0 ||
        ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_VINTAPHASE_PATH}) != 0)
        return Fail("regsvr failed");
    CEngineGrooveClips::Install();
    CGroovePlayerFilter::InstallEngineCreator();
    CNivoHostSite::InstallEngineCreator();
    SetGroovePatternClips(&CGroovePatternClips::Get());
    CProjectFileBinding::InstallProjectFileHooks();
    CGroovePersistType::InstallProjectFileHook();
    int nResult = 0;
    {
        CEngineHarness engine;
        engine.UseSpeakers();
        if (FAILED(engine.BringUp()))
            return Fail("the engine did not come up");
        CMidiDoc* pDoc = engine.MakeDocument();
        engine.Transport()->UpdateEngine();
        CNivoHostSite* pSite = nullptr;
        CNivoHostSite::Create(&pSite);
        pSite->SetDocument(pDoc);
        engine.Transport()->SetNivoHostSite(static_cast<INivoTempoMap*>(pSite));

        HRESULT hr = reference::Build(pDoc, rows, options, &error);
        for (int i = 0; SUCCEEDED(hr) && args.bPhaser && i < pDoc->GetAuxBusCount(); ++i)
        {
            IBus* pAux = nullptr;
            hr = pDoc->GetAuxBusByIndex(i, &pAux);
            if (SUCCEEDED(hr))
                hr = static_cast<CBus*>(pAux)->InsertEffect(0, CLSID_Vintaphase, u"Vintaphase");
            if (FAILED(hr))
                error = "the phaser of aux bus " + std::to_string(i + 1);
        }
        const std::string project = args.out + "/reference.mvp";
        if (SUCCEEDED(hr))
        {
            CProjectFileBinding binding(pDoc, &pDoc->GetSongTempoMap(), &pDoc->GetMeterKeySigMap());
            CMvFile file(pDoc, WindowsPathFromHost(project.c_str()).c_str());
            file.InitHeaderStrings();
            hr = file.SaveToFile(nullptr);
            if (FAILED(hr))
            {
                char sz[16];
                std::snprintf(sz, sizeof(sz), "0x%08lx", static_cast<unsigned long>(hr));
                error = "saving " + project + ": " + sz;
            }
        }
        if (FAILED(hr))
            nResult = Fail(error);
        else
        {
            const std::string wave = args.out + "/reference.wav";
            const double cpu0 = CpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            hr = reference::ExportWave(wave, args.nBars);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            const double cpu = CpuSeconds() - cpu0;
            std::vector<int16_t> samples;
            if (FAILED(hr) || !reference::ReadStereo16(wave, &samples))
                nResult = Fail("the render failed");
            else
            {
                const double frames = static_cast<double>(samples.size() / 2);
                const double seconds = frames / reference::kRate;
                std::printf("loops=%d synths=%d bars=%d effect=%s wall_s=%.3f cpu_s=%.3f peak_mb=%.1f frames=%.0f "
                            "realtime_x=%.2f ns_per_track_frame=%.2f\n",
                            args.nLoops, args.nSynths, args.nBars, args.bPhaser ? "phaser" : "none", wall, cpu,
                            PeakMegabytes(), frames, seconds / wall,
                            wall * 1e9 / (frames * static_cast<double>(rows.size())));
            }
        }
        engine.Transport()->SetNivoHostSite(nullptr);
        pSite->SetDocument(nullptr);
        pSite->Release();
        engine.TearDown();
    }
    SetGroovePatternClips(nullptr);
    CNivoHostSite::InstallEngineCreator(FALSE);
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    CEngineGrooveClips::Install(FALSE);
    ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_VINTAPHASE_PATH});
    ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_SYNTH_PATH});
    return nResult;
}
