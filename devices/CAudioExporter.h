#pragma once

#include "AudioFileUi.h"
#include "CString.h"
#include "IAudioExporter.h"
#include "IAudioTapHost.h"

#include <vector>

class CAudioTap;
class CRiffWaveFile;
struct lame_global_struct;

// The process-wide export settings: the MP3 encoder's choices and the ID3 texts, edited by
// the export and ID3 dialogs.
struct ExportSettings
{
    int nMp3BitRate = 128;   // kbps
    int nMp3Mode = 1;        // 0 stereo, 1 joint stereo, 3 mono
    BOOL bMidSide = FALSE;
    BOOL bLowPass = FALSE;   // the encoder's own low-pass filter
    BOOL bHighPass = FALSE;  // and high-pass filter
    int nQuality = 1;        // 0..9
    BOOL bWriteId3 = FALSE;
    CString strTitle, strArtist, strAlbum, strYear, strComment, strTrack, strGenre;
};

// CAudioExporter: the sink of an offline render. It opens the output (a wave file, or an MP3
// file through the LAME encoder), has the engine render the range and its effects tail, takes
// every block (or drains a tap on one branch of the graph, for freeze and combine), converts or
// encodes it and writes it, shows a progress dialog that can cancel, and closes the file. A
// failed or cancelled export leaves no output file behind (except when the file could not be
// made at all).
// Ownership: on its caller's stack; borrows the tap and the tap host.
// Threads: [ui]; the offline render calls it on the same thread.
class CAudioExporter : public IAudioExporter
{
public:
    CAudioExporter();
    virtual ~CAudioExporter();
    CAudioExporter(const CAudioExporter&) = delete;
    CAudioExporter& operator=(const CAudioExporter&) = delete;

    // IAudioExporter.
    int GetFileType() override { return m_nFileType; }
    int GetBitDepth() override { return m_nFileType == 1 ? 16 : m_nBitDepth; }
    int GetSampleRate() override { return m_nSampleRate; }
    LONG GetStartTime() override { return m_lStart; }
    LONG GetEndTime() override { return m_lEnd; }
    LONG GetTailMs() override { return m_lTailMs; }
    HRESULT PrepareRender() override { return S_OK; }
    HRESULT FinishRender() override { return S_OK; }
    HRESULT Connect() override;
    HRESULT Write(void* pBlock, int nFrames, LONGLONG llPosition, LONGLONG llEnd) override;
    HRESULT Disconnect() override;

    // 0 wave, 1 MP3.
    void SetFileType(int nType) { m_nFileType = nType; }
    void SetBitDepth(int nBits) { m_nBitDepth = nBits; }
    void SetSampleRate(int nRate) { m_nSampleRate = nRate; }
    // 1 or 2; any other count becomes 2.
    void SetChannelCount(int nChannels) { m_nChannels = (nChannels == 1 || nChannels == 2) ? nChannels : 2; }
    int GetChannelCount() const { return m_nChannels; }
    LPCWSTR GetFilePath() const { return m_strPath; }
    void SetFilePath(LPCWSTR pszPath) { m_strPath = pszPath ? pszPath : u""; }
    // The range in ticks.
    void SetRange(LONG lStart, LONG lEnd)
    {
        m_lStart = lStart;
        m_lEnd = lEnd;
    }
    void SetTailMs(LONG lTailMs) { m_lTailMs = lTailMs; }
    // The range ends as sample positions at the engine's rate (through the document's tempo
    // map; 0 without a document).
    LONGLONG GetStartSample();
    LONGLONG GetEndSample();
    // The progress caption (default "Exporting"; freezing sets "Freezing Track").
    void SetCaption(LPCWSTR pszCaption) { m_strCaption = pszCaption ? pszCaption : u""; }
    // Takes audio from a tap (borrowed) instead of the main mix, and sets the tap's converter to
    // the export format (16- or 24-bit interleaved stereo, one pair).
    HRESULT AttachConverter(CAudioTap* pTap);
    // The host whose branch the tap takes (borrowed).
    void SetTapHost(IAudioTapHost* pHost) { m_pTapHost = pHost; }
    // The process-wide export settings.
    static ExportSettings& GetExportSettings();
    // The genre names the MP3 encoder knows for ID3 tags, in its order.
    static void GetId3Genres(std::vector<CString>* pNames);

    // Runs the whole export: S_OK, E_ABORT (cancelled, or the range is beyond the wave size
    // limit), or a failure.
    HRESULT Begin();

private:
    // The blocks a tap holds ready: the windows one render block may be cut into (the loop's
    // end, the count-in's end) with room to spare.
    static constexpr int kTapBlocks = 4;

    HRESULT BeginWave();
    HRESULT BeginMp3();
    HRESULT WritePcm(void* pBlock, int nFrames);
    HRESULT WriteMp3(void* pBlock, int nFrames);
    HRESULT WriteMp3Bytes(const void* pBytes, DWORD cb);
    HRESULT WriteLameTag();
    HRESULT ShowProgress(LONGLONG llPosition, LONGLONG llEnd);
    void CloseMp3();
    LONGLONG FramesAtExportRate();

    int m_nFileType = 0;
    int m_nBitDepth = 16;
    int m_nSampleRate = 44100;
    int m_nChannels = 2;
    CString m_strPath;
    LONG m_lStart = 0;
    LONG m_lEnd = 0;
    LONG m_lTailMs = 0;
    CRiffWaveFile* m_pWave = nullptr;            // held with a reference
    lame_global_struct* m_pLame = nullptr;
    HANDLE m_hMp3 = INVALID_HANDLE_VALUE;
    char m_szId3[7][200] = {};
    std::vector<BYTE> m_mp3Buffer;
    IAudioFileProgress* m_pProgress = nullptr;
    bool m_bModal = false;
    CString m_strCaption;
    CAudioTap* m_pTap = nullptr;                 // borrowed
    IAudioTapHost* m_pTapHost = nullptr;         // borrowed
};
