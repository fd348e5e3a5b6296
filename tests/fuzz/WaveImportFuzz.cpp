#include "WaveImportFuzz.h"

#include "CAcidWave.h"
#include "CGrooveClip.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    HRESULT g_hrLast = S_OK;

    const std::string& InputPath()
    {
        static const std::string path = "/tmp/morvane-wave-fuzz-" + std::to_string(getpid()) + ".wav";
        return path;
    }

    // The engine's format: 32-bit float stereo at 44.1 kHz.
    WAVEFORMATEX EngineFormat()
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.nBlockAlign = 8;
        format.nAvgBytesPerSec = 8 * 44100;
        format.wBitsPerSample = 32;
        return format;
    }
}

long WaveImportFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // A length that only a few megabytes of audio can overflow is within reach; more teaches
    // nothing.
    if (cb > (4u << 20))
        return 0;
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(cb));
    }
    std::u16string path;
    for (char c : InputPath())
        path += static_cast<char16_t>(static_cast<unsigned char>(c));
    {
        CAcidWave wave;
        g_hrLast = wave.Read(path.c_str());
        if (SUCCEEDED(g_hrLast))
        {
            // Every slice and the whole audio, as the clip loader reads them.
            for (int i = 0; i < wave.GetSliceCount(); ++i)
                (void)wave.GetSlice(i);
            std::vector<BYTE> buffer(4096);
            if (SUCCEEDED(wave.SeekFrame(0)))
            {
                while (wave.ReadData(buffer.data(), static_cast<LONG>(buffer.size())) > 0)
                {
                }
            }
        }
    }
    if (SUCCEEDED(g_hrLast))
    {
        // The import into a clip: a loop with its slices, else one event with estimated beats.
        const WAVEFORMATEX engine = EngineFormat();
        CGrooveClip* pClip = new CGrooveClip(nullptr, nullptr);   // one reference
        // The program's limit is a minute of audio; two seconds take the same paths (a longer
        // file is cut to the limit) while keeping each run short: the conversion to the engine's
        // rate costs the most.
        pClip->SetMaxSeconds(2.0);
        LONG reason = 0;
        g_hrLast = pClip->LoadFile(u"fuzz", path.c_str(), &engine, &reason, FALSE, TRUE, 2000);
        pClip->Release();
    }
    std::remove(InputPath().c_str());
    return 0;
}
