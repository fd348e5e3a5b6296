#pragma once

#include "CAudResampler.h"
#include "CRiffWaveFile.h"
#include "IFileSys.h"
#include "MsAcm.h"

#include <vector>

// What an import needs of the project: its default format and new unique file names in its
// audio folder. Implemented by the audio event code's caller (the document).
// Threads: [ui].
struct IImportFormatProvider
{
    virtual int GetDefaultSampleRate() = 0;
    virtual int GetDefaultBitDepth() = 0;
    // A path in the audio folder for a new file named after the base name (no folder, no
    // extension) that no file has yet, into pszPath (cch characters).
    virtual HRESULT MakeUniqueFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) = 0;

protected:
    ~IImportFormatProvider() = default;
};

// CImportConverter: the record of one import of a wave file into a project, and its
// conversion: engine-ready PCM copies in the project's audio folder at the project's rate and
// bit depth, mono or stereo as asked, a stereo source kept, split into two mono files or mixed
// to mono. Rates change through the engine's resampler, or the Audio Compression Manager where
// the resampler does not take the source; a source that already matches is used in place.
// Broadcast Wave and ACID data of the source go into the copies. A progress dialog with
// Cancel accompanies the conversion; a failure or a cancel leaves no new file behind.
// Ownership: on the caller's stack; the caller fills the record, calls ImportConvert and
// reads the output paths. Threads: [ui] may block.
class CImportConverter
{
public:
    CImportConverter();
    ~CImportConverter() = default;
    CImportConverter(const CImportConverter&) = delete;
    CImportConverter& operator=(const CImportConverter&) = delete;

    // Runs the whole conversion: S_OK, or a failure (also the audio-file layer's last error);
    // E_INVALIDARG without source path, file systems or provider.
    HRESULT ImportConvert();
    // Re-reads the wave file by name; when a second wave image (a "LIST" chunk of form "WAVE")
    // follows the first image's data, its header offset, format and data go into pFile. TRUE
    // when such an image was found and taken.
    BOOL ReadWaveInfo(LPCWSTR pszPath, CRiffWaveFile* pFile);

    // The record.
    IImportFormatProvider* m_pProvider = nullptr;  // borrowed
    IFileSys* m_pSourceFs = nullptr;               // borrowed
    IFileSys* m_pDestFs = nullptr;                 // borrowed
    WCHAR m_szSourcePath[MAX_PATH];
    LONG m_lSourceOffset = 0;
    int m_nTargetRate = 0;    // below 1: the provider's
    int m_nTargetBits = 0;    // below 1: the provider's
    int m_nChannelMode = 1;   // 0 mix a stereo source to mono, 1 keep, 2 split into two files
    BOOL m_bCopy = FALSE;     // a copy even when the source already matches
    WCHAR m_szOutput[2][MAX_PATH];
    BOOL m_bLoopImport = FALSE;  // forces keep and copy
    std::vector<BYTE> m_acidHeader;
    std::vector<BYTE> m_acidStretch;
    BOOL m_bHasAcid = FALSE;
    DWORD m_dwSourceRate = 0;
    LONG m_lMaxFrames = -1;   // -1 for all

private:
    enum EKind
    {
        kDirect,
        kResampler,
        kAcm
    };
    struct SJob
    {
        IFile* pSource = nullptr;
        WAVEFORMATEX source{};
        WAVEFORMATEX target{};
        EKind kind = kDirect;
        bool bAsIs = false;  // the target is the source's format: bytes are copied
        int nOutputs = 1;
        IFile* pOutputs[2] = {};
        CAudResampler resampler;
        HACMSTREAM hAcm = nullptr;
        LONG lFrames = 0;    // source frames to convert
    };

    HRESULT Convert(SJob& job);
    HRESULT ConvertFrames(SJob& job);
    HRESULT CreateOutput(SJob& job, int nIndex, const WAVEFORMATEX& format, LONG lFrames, CRiffWaveFile* pSourceWave);
    HRESULT CopyNestedImage(SJob& job, CRiffWaveFile* pSourceWave);
};
