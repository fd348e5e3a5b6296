/*
 * Plants the input as the overview file of one of four generated waves, has it prepared, runs the
 * queued builds and then reads peaks at several zooms. Folders() writes the waves and sets the
 * overview folder on first use, so it comes before CFileRef::Acquire.
 */
#include "OverviewFileFuzz.h"

#include "FuzzOverviews.h"
#include "FuzzScratch.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    HRESULT g_hrLast = S_OK;

    constexpr int kSources = 4;
    constexpr uint32_t kFrames = 50000;

    // A source's format: channels and bytes per sample.
    struct SSource
    {
        uint16_t channels;
        uint16_t bytes;
    };
    constexpr SSource kSourceFormats[kSources] = {{1, 2}, {1, 3}, {2, 2}, {1, 1}};

    // Appends the low bytes of v, lowest first: 0x1234 with bytes = 2 gives 34 12. Dropping the
    // higher bytes keeps a negative sample right in two's complement.
    void Le(std::string& out, uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // This process's folder (in memory): the sources and the overview folder, made once and
    // removed when the process ends.
    struct SFolders
    {
        SFolders() : root(FuzzScratch::Path("overview-fuzz"))
        {
            std::filesystem::create_directories(root + "/cache");
            for (int s = 0; s < kSources; ++s)
            {
                const SSource& f = kSourceFormats[s];
                const uint32_t align = f.channels * f.bytes;
                std::string wav = "RIFF";
                // The 36 is what follows this field besides samples: 4 for WAVE, 24 for the format
                // chunk, 8 for the data chunk's head. Stereo 16-bit gives 36 + 200,000.
                Le(wav, 36 + kFrames * align, 4);
                wav += "WAVEfmt ";
                Le(wav, 16, 4);
                Le(wav, 1, 2);
                Le(wav, f.channels, 2);
                Le(wav, 44100, 4);
                Le(wav, 44100 * align, 4);
                Le(wav, align, 2);
                Le(wav, 8 * f.bytes, 2);
                wav += "data";
                Le(wav, kFrames * align, 4);
                for (uint32_t i = 0; i < kFrames * f.channels; ++i)
                {
                    const double v = 0.8 * std::sin(i / 37.0);
                    const int32_t sample = static_cast<int32_t>(v * ((1 << (8 * f.bytes - 1)) - 1));
                    // 8-bit wave samples are unsigned around 128, so a peak of 101 (0.8 * 127,
                    // cut) is stored as 229 and its negative as 27.
                    Le(wav, f.bytes == 1 ? static_cast<uint32_t>(sample + 128) : static_cast<uint32_t>(sample), f.bytes);
                }
                sources[s] = root + "/source-" + std::to_string(s) + ".wav";
                FuzzScratch::Write(sources[s], reinterpret_cast<const uint8_t*>(wav.data()), wav.size());
            }
            FuzzOverviews::UseFolder(root + "/cache");
        }
        ~SFolders()
        {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
        std::string root;
        std::string sources[kSources];
    };

    const SFolders& Folders()
    {
        static SFolders s_folders;
        return s_folders;
    }
}

long OverviewFileFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // Without a first byte no source can be picked. The last result stays unchanged here.
    if (cb == 0 || cb > (1u << 20))
        return 0;
    const SFolders& folders = Folders();
    const std::u16string source = WindowsPathFromHost(folders.sources[pData[0] % kSources].c_str());
    CFileRef* pRef = CFileRef::Acquire(nullptr, source.c_str(), FALSE);
    if (!pRef)
        return 0;
    if (SUCCEEDED(pRef->BuildOverviewPath()) && pRef->GetOverviewPath())
    {
        // Written before PrepareOverview, which is to find these bytes at that path.
        FuzzScratch::Write(HostPathFromWindows(pRef->GetOverviewPath()), pData + 1, cb - 1);
    }
    const int nPrepared = pRef->PrepareOverview();
    g_hrLast = nPrepared == 1 ? S_OK : E_FAIL;
    FuzzOverviews::Build();
    // Zoomed out, from the overview: the whole file, a part, and again at another zoom; zoomed
    // in, from the source.
    constexpr int kColumns = 24;
    std::vector<DWORD> columns(2 * (kColumns + 1));
    // The zoom is in frames per column: 50,000 / 24 is about 2,083. At 1,000 the whole file spans
    // 50 columns, more than the 24 passed.
    const struct
    {
        LONG lStart;
        LONG lEnd;
        double dZoom;
    } reads[] = {{0, static_cast<LONG>(kFrames), kFrames / double(kColumns)},
                 {1000, 30000, 29000.0 / kColumns},
                 {0, static_cast<LONG>(kFrames), 1000.0},
                 {100, 100 + 3 * kColumns, 3.0}};
    for (const auto& read : reads)
    {
        // Passed by address, so it is set back to the buffer's start for each read.
        DWORD* pOut = columns.data();
        pRef->GetPeaks(read.lStart, read.lEnd, read.dZoom, &pOut, kColumns);
    }
    pRef->DeleteOverview();
    pRef->Release();
    return 0;
}
