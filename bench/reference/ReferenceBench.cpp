// The reference project's render benchmark: builds the project from the shared table through the
// model, saves it as a project file, renders it offline to a WAV through the audio exporter as
// the export command does, and prints wall time, CPU time, peak resident memory, frames written
// and the real-time factor of the render.
//
// reference_bench --table FILE --material DIR --out DIR [--loops N] [--synths M] [--bars B]
//                 [--effect phaser|none] [--synth sine|dx10|jx10] [--stage build|render|both]
//                 [--seed N] [--from BAR] [--live MS]
//
// --synth chooses the synth tracks' voice: the test sine (the default: one plain oscillator, a
// small share of the render), or an LV2 instrument of the system's mda plug-ins (the build stage
// registers the LV2 module as an installer does) set to a patch close to a plain tone: dx10, its
// carrier alone (no modulation, no vibrato, a long decay and a short release); jx10, one
// oscillator through an open filter.
//
// --stage build only builds and saves DIR/reference.mvp (and the loop waves beside it); render
// only opens that file and renders it, so that a timed run opens a ready project as a peer's
// does; both (the default) does one after the other in one process. The program's settings
// (the plug-ins' registrations and the card's profile) live in DIR/settings: the build stage
// registers the plug-ins and profiles the card, and a render stage finds both there, as an
// installed program finds them from run to run. --seed with a nonzero N
// starts the dither's noise from its fixed sequence just before the render, so that two renders
// of one project give the same bytes (without it the noise starts from the clock). --from renders
// the bars from that one on (BAR + B must not pass the built project's bars), so that early and
// late bars of one project can be timed apart. --live plays the bars in real time instead, as the
// sound card asks for them (the virtual card, one buffer after the other as fast as they go) with
// buffers of MS milliseconds (the engine's smallest is 2), and prints the time per buffer (mean,
// 99th percentile, longest) against the buffer's period, its deadline, and the load throttle's
// waits among them (an overloaded engine gives the machine time back; they count in the times).

#include "BuildTreePath.h"
#include "CAuxBus.h"
#include "CEngineGrooveClips.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CGroovePlayerFilter.h"
#include "CMidiDoc.h"
#include "CNivoHostSite.h"
#include "CPhaserDsp.h"
#include "CProjectFileBinding.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CAppConfig.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "FolderPaths.h"
#include "IFxChain.h"
#include "IGroovePatternClips.h"
#include "ISynthWrap.h"
#include "Lv2ClassId.h"
#include "MedParam.h"
#include "PathApi.h"
#include "R250Dither.h"
#include "ReferenceProject.h"
#include "TestEnvironment.h"
#include "TestPlugInIds.h"
#include "VintaphaseClassIds.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        std::string synth = "sine"; // sine, dx10 or jx10
        bool bBuild = true;    // build and save the project
        bool bRender = true;   // open the saved project and render it
        int nSeed = 0;         // nonzero: the dither's noise from its fixed sequence
        int nFrom = 0;         // the first bar rendered
        int nLiveMs = 0;       // nonzero: played live with buffers of this many milliseconds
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
            else if (key == "--synth" && (value == "sine" || value == "dx10" || value == "jx10"))
                pArgs->synth = value;
            else if (key == "--live" && std::atoi(value.c_str()) > 0)
                pArgs->nLiveMs = std::atoi(value.c_str());
            else if (key == "--from")
                pArgs->nFrom = std::atoi(value.c_str());
            else if (key == "--seed" && std::atoi(value.c_str()) != 0)
                pArgs->nSeed = std::atoi(value.c_str());
            else if (key == "--stage" && (value == "build" || value == "render" || value == "both"))
            {
                pArgs->bBuild = value != "render";
                pArgs->bRender = value != "build";
            }
            else
                return false;
        }
        return (argc % 2) == 1 && !pArgs->table.empty() && !pArgs->material.empty() && !pArgs->out.empty() &&
               pArgs->nLoops >= 0 && pArgs->nSynths >= 0 && pArgs->nBars > 0 && pArgs->nFrom >= 0;
    }

    double CpuSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    // Resident memory now (from the kernel's page counts).
    double ResidentMegabytes()
    {
        std::ifstream statm("/proc/self/statm");
        long lPages = 0;
        long lResident = 0;
        statm >> lPages >> lResident;
        return static_cast<double>(lResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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

    HRESULT MediaParamsOf(IBaseFilter* pFilter, IMediaParams** ppParams)
    {
        return pFilter ? pFilter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(ppParams)) : E_POINTER;
    }

    std::string HexOf(HRESULT hr)
    {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "0x%08x", static_cast<unsigned int>(hr));
        return sz;
    }

    // Plays the bars from --from on live on the virtual card, timing each buffer the card asks
    // for; prints the times against the buffer's period.
    int PlayLive(CEngineHarness& engine, const Args& args, size_t nTracks)
    {
        CTransport* pTransport = engine.Transport();
        if (pTransport->UpdateEngine() == E_FAIL || !pTransport->IsDeviceOpen())
            return Fail("the device did not open");
        const LONG lFrames = pTransport->GetBufferFrames();
        if (lFrames <= 0 || FAILED(pTransport->LocateAndRestart(static_cast<LONG>(args.nFrom * reference::kBarTicks), TRUE)) ||
            FAILED(pTransport->Play()))
            return Fail("the transport did not play");
        const LONGLONG llBuffers = static_cast<LONGLONG>(args.nBars) * reference::kBarFrames / lFrames;
        const LONG lWarmUp = std::min<LONG>(200, static_cast<LONG>(llBuffers / 4));
        engine.RunBuffers(lWarmUp);
        const LONG lThrottled = pTransport->GetThrottleSleeps();
        std::vector<double> times;
        times.reserve(static_cast<size_t>(llBuffers));
        for (LONGLONG i = lWarmUp; i < llBuffers; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            engine.RunBuffers(1);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        pTransport->Stop();
        if (times.empty())
            return Fail("no buffer played");
        const double period = 1000.0 * lFrames / reference::kRate;
        double sum = 0.0;
        for (double t : times)
            sum += t;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const double mean = sum / static_cast<double>(times.size());
        const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        std::printf("tracks=%zu buffer_frames=%ld period_ms=%.3f buffers=%zu mean_ms=%.3f p99_ms=%.3f max_ms=%.3f "
                    "mean_pct=%.1f p99_pct=%.1f silent=%ld throttle_waits=%ld\n",
                    nTracks, static_cast<long>(lFrames), period, times.size(), mean, p99, sorted.back(),
                    100.0 * mean / period, 100.0 * p99 / period, static_cast<long>(pTransport->GetSilentBufferCount()),
                    static_cast<long>(pTransport->GetThrottleSleeps() - lThrottled));
        return 0;
    }

    // The phaser's parameters (each 0..1) close to the reference's: stereo with the right LFO
    // against the left (180 degrees), free running at 0.25 Hz, the whole sweep of a sine LFO
    // around about 1 kHz, feedback 0.25, unity level. Its eight stages are fixed.
    enum PhaserParam { kMode, kSync, kRate, kDepth, kWaveform, kCentre, kFeedback, kLevel, kPower };
    std::vector<std::pair<DWORD, float>> PhaserSettings()
    {
        double lo = 0.0;
        double hi = 1.0;
        for (int i = 0; i < 40; ++i)
        {
            const double mid = (lo + hi) / 2;
            (CPhaserDsp::RateHz(static_cast<float>(mid)) < 0.25f ? lo : hi) = mid;
        }
        return {{kMode, 1.0f}, {kSync, 0.0f}, {kRate, static_cast<float>(lo)}, {kDepth, 1.0f}, {kWaveform, 0.0f},
                {kCentre, 0.5f}, {kFeedback, 0.25f / 0.98f}, {kLevel, 1.0f}, {kPower, 1.0f}};
    }

    // An LV2 instrument of the mda plug-ins and its patch, each value by its parameter's label.
    struct Lv2Synth
    {
        const char* uri;
        std::vector<std::pair<std::u16string, float>> patch;
    };

    const Lv2Synth* Lv2SynthOf(const std::string& name)
    {
        // DX10: the carrier alone (no modulation at the start, in the sustain or by velocity, no
        // vibrato), at once, decaying as slowly as it can over the sixteenth, released short.
        static const Lv2Synth dx10{"http://drobilla.net/plugins/mda/DX10",
                                   {{u"Attack", 0.0f}, {u"Decay", 1.0f}, {u"Release", 0.2f}, {u"Mod Init", 0.0f},
                                    {u"Mod Dec", 0.0f}, {u"Mod Sus", 0.0f}, {u"Mod Rel", 0.0f}, {u"Mod Vel", 0.0f},
                                    {u"Vibrato", 0.0f}, {u"Octave", 0.5f}, {u"FineTune", 0.5f}, {u"Mod Thru", 0.0f}}};
        // JX10: the first oscillator alone, the filter open with no resonance, envelope or LFO on
        // it, the amplitude at once and sustained, released short, no glide, vibrato or noise.
        static const Lv2Synth jx10{"http://drobilla.net/plugins/mda/JX10",
                                   {{u"OSC Mix", 0.0f}, {u"Glide", 0.0f}, {u"VCF Freq", 1.0f}, {u"VCF Reso", 0.0f},
                                    {u"VCF Env", 0.5f}, {u"VCF LFO", 0.0f}, {u"VCF Vel", 0.5f}, {u"ENV Att", 0.0f},
                                    {u"ENV Dec", 0.5f}, {u"ENV Sus", 1.0f}, {u"ENV Rel", 0.2f}, {u"Vibrato", 0.5f},
                                    {u"Noise", 0.0f}, {u"Octave", 0.5f}, {u"Tuning", 0.5f}}};
        return name == "dx10" ? &dx10 : name == "jx10" ? &jx10 : nullptr;
    }

    // The synth filters of the document's tracks of the class.
    std::vector<IBaseFilter*> SynthFiltersOf(CMidiDoc* pDoc, REFCLSID clsid)
    {
        std::vector<IBaseFilter*> filters;
        for (int i = 0; i < pDoc->GetTrackCount(); ++i)
        {
            CTrack* pTrack = nullptr;
            CLSID synth = GUID_NULL;
            if (pDoc->GetTrackByIndex(i, &pTrack) == S_OK && pTrack->GetSynthIds(0, &synth, nullptr) == S_OK &&
                IsEqualGUID(synth, clsid) && pTrack->GetSynth(0) != nullptr)
                filters.push_back(pTrack->GetSynth(0)->GetFilter());
        }
        return filters;
    }

    // The index of the filter's media parameter of the label, or -1.
    int ParamIndexOf(IBaseFilter* pFilter, const std::u16string& label)
    {
        IMediaParamInfo* pInfo = nullptr;
        if (FAILED(pFilter->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&pInfo))))
            return -1;
        DWORD dwCount = 0;
        pInfo->GetParamCount(&dwCount);
        int nIndex = -1;
        for (DWORD i = 0; nIndex < 0 && i < dwCount; ++i)
        {
            MP_PARAMINFO info{};
            if (SUCCEEDED(pInfo->GetParamInfo(i, &info)) && label == info.szLabel)
                nIndex = static_cast<int>(i);
        }
        pInfo->Release();
        return nIndex;
    }

    // Sets (bSet) or checks the patch on every synth of the class: FALSE when a filter has no
    // media parameters, lacks a label of the patch, refuses a value or (checking) holds another.
    bool ApplyPatch(CMidiDoc* pDoc, const Lv2Synth& synth, bool bSet, std::string* pError)
    {
        const std::vector<IBaseFilter*> filters = SynthFiltersOf(pDoc, Lv2ClassIdOfUri(synth.uri));
        if (filters.empty())
        {
            *pError = std::string("no track plays ") + synth.uri;
            return false;
        }
        for (IBaseFilter* pFilter : filters)
        {
            IMediaParams* pParams = nullptr;
            if (FAILED(MediaParamsOf(pFilter, &pParams)))
            {
                *pError = std::string("no media parameters on ") + synth.uri;
                return false;
            }
            bool bOk = true;
            for (const auto& [label, fValue] : synth.patch)
            {
                const int nIndex = ParamIndexOf(pFilter, label);
                MP_DATA value = -1.0f;
                bOk = bOk && nIndex >= 0 &&
                      (bSet ? SUCCEEDED(pParams->SetParam(static_cast<DWORD>(nIndex), fValue))
                            : SUCCEEDED(pParams->GetParam(static_cast<DWORD>(nIndex), &value)) && std::fabs(value - fValue) < 1e-4f);
                if (!bOk)
                {
                    *pError = std::string(label.begin(), label.end()) + (bSet ? " was not set" : " is not as set");
                    break;
                }
            }
            pParams->Release();
            if (!bOk)
                return false;
        }
        return true;
    }

    // One phaser on each aux bus, set as above.
    HRESULT AddPhasers(CMidiDoc* pDoc, std::string* pError)
    {
        HRESULT hr = S_OK;
        for (int i = 0; SUCCEEDED(hr) && i < pDoc->GetAuxBusCount(); ++i)
        {
            IBus* pAux = nullptr;
            hr = pDoc->GetAuxBusByIndex(i, &pAux);
            if (SUCCEEDED(hr))
                hr = static_cast<CBus*>(pAux)->InsertEffect(0, CLSID_Vintaphase, u"Vintaphase");
            IMediaParams* pParams = nullptr;
            if (SUCCEEDED(hr))
                hr = MediaParamsOf(pAux->GetEffectChain()->GetEffectFilter(0), &pParams);
            for (const auto& [dwIndex, fValue] : SUCCEEDED(hr) ? PhaserSettings() : std::vector<std::pair<DWORD, float>>())
            {
                if (SUCCEEDED(hr))
                    hr = pParams->SetParam(dwIndex, fValue);
            }
            if (pParams)
                pParams->Release();
            if (FAILED(hr))
                *pError = "the phaser of aux bus " + std::to_string(i + 1) + ": " + HexOf(hr);
        }
        return hr;
    }

    // The phasers' parameters as the loaded project holds them: FALSE when one differs from the
    // settings above.
    bool PhasersAsSet(CMidiDoc* pDoc)
    {
        for (int i = 0; i < pDoc->GetAuxBusCount(); ++i)
        {
            IBus* pAux = nullptr;
            IMediaParams* pParams = nullptr;
            if (FAILED(pDoc->GetAuxBusByIndex(i, &pAux)) || pAux->GetEffectChain()->GetEffectCount() != 1 ||
                FAILED(MediaParamsOf(pAux->GetEffectChain()->GetEffectFilter(0), &pParams)))
                return false;
            bool bSame = true;
            for (const auto& [dwIndex, fValue] : PhaserSettings())
            {
                MP_DATA value = -1.0f;
                bSame = bSame && SUCCEEDED(pParams->GetParam(dwIndex, &value)) && std::fabs(value - fValue) < 1e-4f;
            }
            pParams->Release();
            if (!bSame)
                return false;
        }
        return true;
    }
}

int main(int argc, char** argv)
{
    Args args;
    if (!Parse(argc, argv, &args))
    {
        std::fprintf(stderr, "usage: reference_bench --table FILE --material DIR --out DIR [--loops N] [--synths M] "
                             "[--bars B] [--effect phaser|none] [--stage build|render|both] [--seed N] [--from BAR] "
                             "[--live MS]\n");
        return 2;
    }
    // The process's scratch folder is removed at its end; the program's settings are kept in
    // the output folder for the stages that follow.
    TestEnvironment::ScratchDir();
    std::error_code ec;
    const std::string settings = std::filesystem::absolute(args.out + "/settings", ec).string();
    if (!ec)
        std::filesystem::create_directories(settings, ec);
    if (ec)
        return Fail("cannot make " + args.out + "/settings");
    setenv("MORVANE_CONFIG_DIR", settings.c_str(), 1);
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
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
    const Lv2Synth* pLv2Synth = Lv2SynthOf(args.synth);
    const CLSID lv2Class = pLv2Synth ? Lv2ClassIdOfUri(pLv2Synth->uri) : GUID_NULL;
    options.pSynthClass = pLv2Synth ? &lv2Class : &CLSID_MvTestSynth;
    options.bBuses = args.bPhaser;
    for (const char* pszLoop : {"loop-a", "loop-b", "loop-c", "loop-d"})
    {
        if (!args.bBuild)
            break;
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
    // registered as outside the program (by the build stage, as an installer does).
    if (args.bBuild && (ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}) != 0 ||
                        ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_VINTAPHASE_PATH}) != 0 ||
                        (pLv2Synth && ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_LV2HOST_PATH}) != 0)))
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
        if (args.nLiveMs > 0)
            GetAppConfig()->SetBufferMsec(args.nLiveMs);
        SetProgramFolderPath(WindowsPathFromHost(settings.c_str()).c_str());
        engine.UseSpeakers(0, TRUE);
        if (FAILED(engine.BringUp()))
            return Fail("the engine did not come up");
        CMidiDoc* pDoc = engine.MakeDocument();
        engine.Transport()->UpdateEngine();
        CNivoHostSite* pSite = nullptr;
        CNivoHostSite::Create(&pSite);
        engine.Transport()->SetNivoHostSite(static_cast<INivoTempoMap*>(pSite));

        // Built and saved, then opened from the file into the program's document and rendered
        // from there, so that what renders is what the file holds.
        const std::string project = args.out + "/reference.mvp";
        HRESULT hr = S_OK;
        if (args.bBuild)
            hr = reference::BuildAndSave(
                rows, options,
                [&](CMidiDoc* pBuilt) {
                    HRESULT hrAdded = args.bPhaser ? AddPhasers(pBuilt, &error) : S_OK;
                    if (SUCCEEDED(hrAdded) && pLv2Synth && !ApplyPatch(pBuilt, *pLv2Synth, true, &error))
                        hrAdded = E_FAIL;
                    return hrAdded;
                },
                pSite, project, &error);
        if (SUCCEEDED(hr) && args.bRender)
            hr = reference::OpenProject(pDoc, pSite, project, &error);
        if (SUCCEEDED(hr) && args.bRender && args.bPhaser && !PhasersAsSet(pDoc))
        {
            error = "the opened project's phasers are not as saved";
            hr = E_FAIL;
        }
        if (SUCCEEDED(hr) && args.bRender && pLv2Synth && !ApplyPatch(pDoc, *pLv2Synth, false, &error))
        {
            error = "the opened project's synths: " + error;
            hr = E_FAIL;
        }
        if (FAILED(hr))
            nResult = Fail(error);
        else if (args.bRender && args.nLiveMs > 0)
            nResult = PlayLive(engine, args, rows.size());
        else if (args.bRender)
        {
            const std::string wave = args.out + "/reference.wav";
            const double opened = ResidentMegabytes();
            if (args.nSeed != 0)
                R250Init(args.nSeed);
            const double cpu0 = CpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            hr = reference::ExportWave(wave, args.nBars, args.nFrom);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            const double cpu = CpuSeconds() - cpu0;
            // Its length from the file's headers: reading the samples back would add the whole
            // song to the peak memory.
            const long long llFrames = SUCCEEDED(hr) ? reference::Stereo16Frames(wave) : -1;
            if (llFrames < 0)
                nResult = Fail("the render failed");
            else
            {
                const double frames = static_cast<double>(llFrames);
                const double seconds = frames / reference::kRate;
                std::printf("loops=%d synths=%d synth=%s from=%d bars=%d effect=%s wall_s=%.3f cpu_s=%.3f peak_mb=%.1f frames=%.0f "
                            "realtime_x=%.2f ns_per_track_frame=%.2f block_frames=%ld opened_mb=%.1f\n",
                            args.nLoops, args.nSynths, args.synth.c_str(), args.nFrom, args.nBars,
                            args.bPhaser ? "phaser" : "none", wall, cpu,
                            PeakMegabytes(), frames, seconds / wall,
                            wall * 1e9 / (frames * static_cast<double>(rows.size())),
                            static_cast<long>(CTransport::OfflineBlockFrames(engine.Transport()->GetBufferFrames())), opened);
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
    // The registrations stay with the output folder's settings: nothing to unregister.
    return nResult;
}
