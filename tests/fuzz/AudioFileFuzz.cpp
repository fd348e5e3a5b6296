/*
 * Runs one input through the wave reader, the import and the overview code, all by way of a real
 * file in a folder of this process. The entry point writes the bytes to in.wav, reads them with
 * ReadWave, then lets CImportConverter import the file, with CProvider naming the outputs.
 * Overview then handles the input and, after a successful import, each output. Only the import's
 * result is kept in g_hrLast. The folders last for the whole process, so each run ends by closing
 * the file references and emptying them.
 */
#include "AudioFileFuzz.h"

#include "CDosFileSys.h"
#include "CImportConverter.h"
#include "CRiffWaveFile.h"
#include "FuzzOverviews.h"
#include "FuzzScratch.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    HRESULT g_hrLast = S_OK;

    // This process's folder: the input, the project's audio folder and the overview folder, made
    // once and removed when the process ends.
    struct SFolders
    {
        SFolders() : root(FuzzScratch::Path("audio-fuzz"))
        {
            std::filesystem::create_directories(root + "/audio");
            std::filesystem::create_directories(root + "/cache");
            input = root + "/in.wav";
            FuzzOverviews::UseFolder(root + "/cache");
        }
        // The error_code form keeps a failed removal from throwing out of the destructor.
        ~SFolders()
        {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
        // Empties the audio and overview folders.
        void Clear() const
        {
            std::error_code ec;
            // The input file lies in root itself, so it stays until the process ends.
            for (const char* pszSub : {"/audio", "/cache"})
            {
                for (const auto& entry : std::filesystem::directory_iterator(root + pszSub, ec))
                    std::filesystem::remove(entry.path(), ec);
            }
        }
        std::string root;
        std::string input;
    };

    const SFolders& Folders()
    {
        // Made on the first call and destroyed at exit, so the folders exist before any path is
        // built from them.
        static SFolders s_folders;
        return s_folders;
    }

    // The project's side of the import: 44.1 kHz, 16 bits, new names in the audio folder.
    class CProvider final : public IImportFormatProvider
    {
    public:
        int GetDefaultSampleRate() override { return 44100; }
        int GetDefaultBitDepth() override { return 16; }
        HRESULT MakeUniqueFilePath(LPCWSTR, LPWSTR pszPath, int cch) override
        {
            // A provider lives for one input, so the numbers start again at copy-1.wav each time;
            // this relies on the audio folder being emptied between inputs.
            const std::u16string path =
                WindowsPathFromHost((Folders().root + "/audio/copy-" + std::to_string(++m_nNext) + ".wav").c_str());
            // The length leaves out the terminator, so a path of exactly cch characters is
            // refused: 259 fit into 260, 260 do not.
            if (static_cast<int>(path.size()) >= cch)
                return E_FAIL;
            std::memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
            return S_OK;
        }

    private:
        int m_nNext = 0;
    };

    // The header and every frame, as a streaming read does.
    void ReadWave(LPCWSTR pszPath)
    {
        CRiffWaveFile wave;
        if (FAILED(wave.Open(pszPath, 1, 0, 0)))
            return;
        WAVEFORMATEX format{};
        const LONG lFrames = wave.GetFrameCount();
        // A zero block alignment must stop here, as the chunk size below divides by it.
        if (FAILED(wave.CopyFormat(&format, sizeof(format))) || format.nBlockAlign == 0 || lFrames <= 0)
            return;
        std::vector<BYTE> buffer(65536);
        // Whole frames that fit the buffer: at 4 bytes a frame, 65536 / 4 = 16,384 frames a read.
        const LONG lChunk = std::max<LONG>(1, static_cast<LONG>(buffer.size() / format.nBlockAlign));
        if (lChunk > 0 && format.nBlockAlign <= buffer.size())
        {
            for (LONG lAt = 0; lAt < lFrames;)
            {
                const LONG lRead = wave.ReadCached(lAt, 0, buffer.data(), std::min(lChunk, lFrames - lAt));
                // The frame count may promise more than can be read; without this exit a read of 0
                // frames would repeat forever.
                if (lRead <= 0)
                    break;
                lAt += lRead;
            }
        }
        wave.Close();
    }

    // The overview built step by step, and peaks read from it (zoomed out) and from the file
    // (zoomed in).
    void Overview(LPCWSTR pszPath)
    {
        CFileRef* pRef = CFileRef::Acquire(nullptr, pszPath, FALSE);
        if (!pRef)
            return;
        if (pRef->PrepareOverview() >= 0)
            FuzzOverviews::Build();
        const LONG lFrames = pRef->GetFrameCount();
        if (lFrames > 0)
        {
            constexpr int kColumns = 16;
            std::vector<DWORD> columns(2 * (kColumns + 1));
            // The first zoom spreads the whole file over the columns: 44,100 frames / 16 = 2756.25
            // frames each. The second covers only the first 4 * 16 = 64 frames. The floor of 1.0
            // serves files of fewer than 16 frames, where lFrames then bounds lEnd.
            for (const double dZoom : {std::max(1.0, static_cast<double>(lFrames) / kColumns), 4.0})
            {
                DWORD* pOut = columns.data();
                const LONG lEnd = static_cast<LONG>(std::min<double>(lFrames, dZoom * kColumns));
                pRef->GetPeaks(0, lEnd, dZoom, &pOut, kColumns);
            }
        }
        pRef->DeleteOverview();
        pRef->Release();
    }
}

long AudioFileFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // A length that only a few megabytes of audio can overflow is within reach; more teaches
    // nothing.
    if (cb > (1u << 20))
        return 0;
    const SFolders& folders = Folders();
    FuzzScratch::Write(folders.input, pData, cb);
    const std::u16string path = WindowsPathFromHost(folders.input.c_str());
    ReadWave(path.c_str());

    CProvider provider;
    CImportConverter conversion;
    conversion.m_pProvider = &provider;
    conversion.m_pSourceFs = GetFileSys();
    conversion.m_pDestFs = GetFileSys();
    std::memcpy(conversion.m_szSourcePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    // The three settings come from separate digits of the length, so lengths 0 to 11 cover all 12
    // combinations. A length of 46 gives channel mode 1 (46 % 3), a copy (15 is odd) and a loop
    // import (7 is odd).
    conversion.m_nChannelMode = static_cast<int>(cb % 3);
    conversion.m_bCopy = (cb / 3) % 2 ? TRUE : FALSE;
    conversion.m_bLoopImport = (cb / 6) % 2 ? TRUE : FALSE;
    conversion.m_lMaxFrames = 4096;
    g_hrLast = conversion.ImportConvert();

    Overview(path.c_str());
    if (SUCCEEDED(g_hrLast))
    {
        for (const WCHAR* pszOutput : conversion.m_szOutput)
        {
            // Unused output slots are empty, and an output that is the source itself has had its
            // overview above.
            if (pszOutput[0] && std::u16string(pszOutput) != path)
                Overview(pszOutput);
        }
    }
    // References are closed before the files under them are deleted, since the next input uses the
    // same names again.
    CFileRef::CloseAllFileRefs();
    folders.Clear();
    return 0;
}
