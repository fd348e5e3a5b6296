// Exports of 60 s of a stereo render at 44.1 kHz to WAV (16 and 24 bits) and MP3 (128 kbps,
// quality 1 and 5), through a stand-in offline render that produces a sine in blocks of 441
// frames as the engine does. realtime_x is audio seconds written per second of wall time.

#include "CAudioExporter.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "OfflineRender.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Measures whole exports by running CAudioExporter with SineRender installed as the offline
// renderer. Export prepares the document, the settings and a temporary folder, then makes a new
// exporter for each iteration, writing to the same path. SineRender takes the sample width from
// the sink and feeds it blocks until the end or the first result other than S_OK.
constexpr LONG kSeconds = 60;

HRESULT SineRender(IAudioExporter* pSink)
{
    const int width = pSink->GetBitDepth() / 8;
    const LONGLONG end = static_cast<LONGLONG>(kSeconds) * 44100;
    // Room for 4 bytes per sample; 16-bit blocks use 1,764 of the 3,528 bytes and 24-bit blocks
    // 2,646.
    std::vector<BYTE> block(441 * 2 * 4);
    pSink->PrepareRender();
    pSink->Connect();
    HRESULT hr = S_OK;
    // 60 s are 2,646,000 frames, exactly 6,000 blocks of 441, so the last block is full too.
    for (LONGLONG s = 0; s < end && hr == S_OK; s += 441)
    {
        for (int i = 0; i < 441; ++i)
        {
            // The phase comes from the absolute frame s + i, so the sine runs on without a jump
            // between blocks.
            INT32 v = static_cast<INT32>(std::lround(0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(s + i) / 44100) *
                                                     (width == 2 ? 32767 : 8388607)));
            // Copies the low bytes of v, which on a little-endian machine are the complete 16- or
            // 24-bit sample.
            std::memcpy(&block[(2 * i) * width], &v, width);
            std::memcpy(&block[(2 * i + 1) * width], &v, width);
        }
        hr = pSink->Write(block.data(), 441, s, end);
    }
    // Reached after a failed Write as well, so the sink is disconnected and finished before hr is
    // returned.
    pSink->Disconnect();
    pSink->FinishRender();
    return hr;
}

void Export(benchmark::State& state, int type, int bits, int quality)
{
    // Made on the first call only and shared by all the export benchmarks.
    static CMidiDoc* s_pDoc = [] {
        CMidiDoc* p = nullptr;
        CMidiDoc::CreateMidiDoc(&p);
        GetTransport()->SetDocument(p);
        return p;
    }();
    (void)s_pDoc;
    SetOfflineRenderer(SineRender);
    char pattern[] = "/var/tmp/morvane-export-XXXXXX";
    // mkdtemp fills in the pattern in place; if it fails, the file goes straight into /var/tmp,
    // which the check at the end keeps from being deleted.
    std::string folder = mkdtemp(pattern) ? pattern : "/var/tmp";
    std::u16string path = WindowsPathFromHost((folder + (type ? "/out.mp3" : "/out.wav")).c_str());
    CAudioExporter::GetExportSettings().nQuality = quality;
    for (auto _ : state)
    {
        CAudioExporter exporter;
        exporter.SetFileType(type);
        exporter.SetBitDepth(bits);
        exporter.SetFilePath(path.c_str());
        // SineRender does not look at this range; its length comes from kSeconds alone.
        exporter.SetRange(0, kSeconds * 1920);
        if (FAILED(exporter.Begin()))
            state.SkipWithError("the export failed");
    }
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    if (folder != "/var/tmp")
        std::filesystem::remove_all(folder);
}
} // namespace

static void BM_ExportWav16(benchmark::State& state)
{
    Export(state, 0, 16, 1);
}
static void BM_ExportWav24(benchmark::State& state)
{
    Export(state, 0, 24, 1);
}
static void BM_ExportMp3Quality1(benchmark::State& state)
{
    Export(state, 1, 16, 1);
}
static void BM_ExportMp3Quality5(benchmark::State& state)
{
    Export(state, 1, 16, 5);
}

BENCHMARK(BM_ExportWav16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportWav24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportMp3Quality1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportMp3Quality5)->Unit(benchmark::kMillisecond)->UseRealTime();
