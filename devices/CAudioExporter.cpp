/*
 * Exports a tick range of the attached document to a wave or MP3 file by rendering it offline.
 * Begin prepares the tap, if there is one, and picks the format; BeginWave or BeginMp3 then opens
 * the file and passes this object to RenderOffline as the receiver of the blocks. Write reports
 * progress and sends on either the tap's converted blocks or the rendered block itself. A failure
 * or a cancel returns through the same path as an HRESULT, and the unfinished file is deleted. A
 * tap has to be attached and connected before Begin.
 */
#include "CAudioExporter.h"

#include "AudioFileResults.h"
#include "CAudioTap.h"
#include "CMidiDoc.h"
#include "CRiffWaveFile.h"
#include "CTransport.h"
#include "OfflineRender.h"
#include "ResStrings.h"
#include "TextApi.h"
#include "WaveFormats.h"
#include "resource.h"

#include <lame/lame.h>

// LAME 3.100 still exports the mid/side switch, but its header no longer declares it.
extern "C" int lame_set_mode_automs(lame_global_flags* gfp, int automs);

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>

namespace
{
    // The encoder's reports go nowhere.
    void Silent(const char*, va_list)
    {
    }

    constexpr DWORD kWaveLimit = 0xFFFFF000;  // data bytes a wave image may hold (RIFF sizes are 32-bit)
    constexpr int kMp3Spare = 57600;          // output room beyond 4 bytes per frame
}

CAudioExporter::CAudioExporter()
{
    m_strCaption = LoadResString(IDS_EXPORTING);
    if (m_strCaption.IsEmpty())
        m_strCaption = u"Exporting";
}

CAudioExporter::~CAudioExporter()
{
    // BeginWave lets go of the file object itself only when Close fails; after other outcomes it
    // is released here.
    if (m_pWave)
    {
        m_pWave->Release();
        m_pWave = nullptr;
    }
    CloseMp3();
    // The modal state that ShowProgress switches on lasts until the exporter is destroyed. The
    // flag keeps the two calls paired even when no progress window could be made.
    if (m_bModal)
        GetAudioFileUiHooks().pfnSetModalState(FALSE);
    if (m_pProgress)
        m_pProgress->Destroy();
}

// One settings object serves all exporters and keeps its values from one export to the next.
ExportSettings& CAudioExporter::GetExportSettings()
{
    static ExportSettings s_settings;
    return s_settings;
}

// Counts samples at the transport's rate, not the export's, and gives 0 without an attached
// document.
LONGLONG CAudioExporter::GetStartSample()
{
    CTransport* pTransport = GetTransport();
    CMidiDoc* pDoc = pTransport ? pTransport->GetAttachedDocument() : nullptr;
    return pDoc ? pDoc->GetLiveTempoMap().Read()->TicksToSamples64(m_lStart, pTransport->GetSampleRate()) : 0;
}

LONGLONG CAudioExporter::GetEndSample()
{
    CTransport* pTransport = GetTransport();
    CMidiDoc* pDoc = pTransport ? pTransport->GetAttachedDocument() : nullptr;
    return pDoc ? pDoc->GetLiveTempoMap().Read()->TicksToSamples64(m_lEnd, pTransport->GetSampleRate()) : 0;
}

// The frames the export will write: the range and the tail, at the export's rate.
LONGLONG CAudioExporter::FramesAtExportRate()
{
    CTransport* pTransport = GetTransport();
    // Without a usable engine rate the export rate is used, which also keeps the divisor from
    // being 0.
    const LONGLONG llEngineRate = pTransport && pTransport->GetSampleRate() > 0 ? pTransport->GetSampleRate() : m_nSampleRate;
    const LONGLONG llRange = std::max<LONGLONG>(0, GetEndSample() - GetStartSample());
    // Both parts round up, so a started frame counts whole: 44101 frames at 44100 Hz become 48002
    // at 48000 Hz, and a 1 ms tail at 44100 Hz becomes 45 frames.
    const LONGLONG llFrames = (llRange * m_nSampleRate + llEngineRate - 1) / llEngineRate;
    return llFrames + (static_cast<LONGLONG>(std::max<LONG>(m_lTailMs, 0)) * m_nSampleRate + 999) / 1000;
}

// Gives the tap the export's rate and depth, so these must be set beforehand; WritePcm writes the
// tap's blocks without converting either. The first setting refused skips the rest and is
// returned.
HRESULT CAudioExporter::AttachConverter(CAudioTap* pTap)
{
    m_pTap = pTap;
    if (!pTap)
        return S_OK;
    HRESULT hr = pTap->SetSampleRate(m_nSampleRate);
    if (SUCCEEDED(hr))
        hr = pTap->SetBitDepth(m_nBitDepth);
    if (SUCCEEDED(hr))
        hr = pTap->SetSampleType(0);
    if (SUCCEEDED(hr))
        hr = pTap->SetChannels(1, 0);
    return hr;
}

HRESULT CAudioExporter::Connect()
{
    if (m_pTap && m_pTapHost)
        m_pTapHost->SetTap(m_pTap);
    return S_OK;
}

// Clears both pointers, so a second call does nothing, and a later Connect needs the tap and its
// host set again.
HRESULT CAudioExporter::Disconnect()
{
    if (m_pTap)
    {
        if (m_pTapHost)
            m_pTapHost->SetTap(nullptr);
        m_pTap = nullptr;
        m_pTapHost = nullptr;
    }
    return S_OK;
}

HRESULT CAudioExporter::Begin()
{
    // A tap's blocks are made here, before the render: a graph buffer of stereo float frames
    // each, for the few windows a render block may be cut into before the next drain.
    if (m_pTap)
    {
        CTransport* pTransport = GetTransport();
        const LONG lFrames = CTransport::OfflineBlockFrames(pTransport ? pTransport->GetBufferFrames() : 0);
        // The size is in bytes: 512 frames need 512 * 2 * 4 = 4096 for each block.
        const HRESULT hr = m_pTap->Prepare(static_cast<SIZE_T>(lFrames) * 2 * sizeof(float), kTapBlocks);
        if (FAILED(hr))
            return hr;
    }
    return m_nFileType == 1 ? BeginMp3() : BeginWave();
}

HRESULT CAudioExporter::BeginWave()
{
    const WAVEFORMATEX wfx =
        MakePcmFormat(static_cast<WORD>(m_nChannels), static_cast<DWORD>(m_nSampleRate), static_cast<WORD>(m_nBitDepth));

    m_pWave = new (std::nothrow) CRiffWaveFile;
    if (!m_pWave)
        return E_OUTOFMEMORY;
    m_pWave->AddRef();
    HRESULT hr = m_pWave->Open(m_strPath, 12, wfx.nBlockAlign, 0);
    if (FAILED(hr))
        return hr;  // nothing of ours to delete
    hr = m_pWave->WriteHeader(&wfx);
    // The image must stay within its 32-bit sizes: the range and the tail at the export rate.
    if (SUCCEEDED(hr) && static_cast<double>(wfx.nBlockAlign) * FramesAtExportRate() + 4096 > 4294967296.0)
    {
        // For 16-bit stereo, 4 bytes a frame, the limit is 1,073,740,800 frames, about 6 hours 45
        // minutes at 44100 Hz. E_ABORT skips the render and takes the path of a cancelled export,
        // which closes and deletes the file.
        GetAudioFileUiHooks().pfnAppMessageBox(IDS_OFFLINE_RENDER_LIMIT, kMbIconInformation);
        hr = E_ABORT;
    }
    if (SUCCEEDED(hr))
        hr = RenderOffline(this);
    // Closed whatever the render returned, because the file cannot be deleted while it is held
    // open. A render error takes precedence over a close error.
    HRESULT hrClose = m_pWave->Close();
    if (SUCCEEDED(hr) && SUCCEEDED(hrClose))
        return S_OK;
    if (SUCCEEDED(hr))
        hr = hrClose;
    // A failed or cancelled export leaves no file, also when the close failed (a full disk fails
    // the last writes): what is there is incomplete. A failed close keeps its handle, which
    // goes with the file object.
    if (FAILED(hrClose))
    {
        m_pWave->Release();
        m_pWave = nullptr;
    }
    if (hr != STG_E_CANTSAVE)
        DeleteFile(m_strPath);
    return hr;
}

HRESULT CAudioExporter::BeginMp3()
{
    // Read access is needed because WriteLameTag reads the start of the file back. CREATE_ALWAYS
    // empties an existing file, so from here on a failure removes it.
    m_hMp3 = CreateFile(m_strPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (m_hMp3 == INVALID_HANDLE_VALUE)
        return STG_E_CANTSAVE;
    HRESULT hr = S_OK;
    m_pLame = lame_init();
    if (!m_pLame)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        const ExportSettings& s = GetExportSettings();
        lame_set_errorf(m_pLame, Silent);
        lame_set_debugf(m_pLame, Silent);
        lame_set_msgf(m_pLame, Silent);
        // The setters run in the order listed and their results are checked together afterwards.
        // For the filter frequencies, 0 lets LAME choose and -1 turns the filter off.
        const int results[] = {
            lame_set_num_channels(m_pLame, 2),
            lame_set_mode_automs(m_pLame, s.bMidSide ? 1 : 0),
            lame_set_in_samplerate(m_pLame, m_nSampleRate),
            lame_set_brate(m_pLame, s.nMp3BitRate),
            lame_set_mode(m_pLame, static_cast<MPEG_mode>(s.nMp3Mode)),
            lame_set_quality(m_pLame, s.nQuality),
            lame_set_lowpassfreq(m_pLame, s.bLowPass ? 0 : -1),
            lame_set_lowpasswidth(m_pLame, s.bLowPass ? 0 : -1),
            lame_set_highpassfreq(m_pLame, s.bHighPass ? 0 : -1),
            lame_set_highpasswidth(m_pLame, s.bHighPass ? 0 : -1),
        };
        for (int r : results)
        {
            if (r < 0)
                hr = E_FAIL;
        }
        if (SUCCEEDED(hr) && s.bWriteId3)
        {
            // The tag texts must be in place before lame_init_params, which starts the stream that
            // the ID3v2 tag heads.
            id3tag_init(m_pLame);
            const CString* texts[7] = {&s.strTitle, &s.strArtist, &s.strAlbum, &s.strYear, &s.strComment, &s.strTrack, &s.strGenre};
            for (int i = 0; i < 7; ++i)
            {
                // In the system's ANSI code page, cut to 199 bytes.
                int n = WideCharToMultiByte(CP_ACP, 0, *texts[i], texts[i]->GetLength(), m_szId3[i], 199, nullptr, nullptr);
                // A conversion with an explicit length adds no terminator, so it is put here. An
                // empty text converts to 0 bytes and ends at index 0.
                m_szId3[i][std::max(0, std::min(n, 199))] = 0;
            }
            id3tag_set_title(m_pLame, m_szId3[0]);
            id3tag_set_artist(m_pLame, m_szId3[1]);
            id3tag_set_album(m_pLame, m_szId3[2]);
            id3tag_set_year(m_pLame, m_szId3[3]);
            id3tag_set_comment(m_pLame, m_szId3[4]);
            id3tag_set_track(m_pLame, m_szId3[5]);
            id3tag_set_genre(m_pLame, m_szId3[6]);
        }
        if (SUCCEEDED(hr) && lame_init_params(m_pLame) < 0)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        hr = RenderOffline(this);
    if (SUCCEEDED(hr))
    {
        // The encoder's last frames, then its tag frame over the placeholder it wrote first
        // (so that decoders know the exact length).
        BYTE last[kMp3Spare];
        int n = lame_encode_flush(m_pLame, last, kMp3Spare);
        if (n < 0)
            hr = E_FAIL;
        else
            hr = WriteMp3Bytes(last, static_cast<DWORD>(n));
        if (SUCCEEDED(hr))
            hr = WriteLameTag();
    }
    // Comes after WriteLameTag, which needs both the encoder and the handle, and before
    // DeleteFile, which would fail on a file opened without sharing.
    CloseMp3();
    // A failed or cancelled export leaves no partial file.
    if (FAILED(hr))
        DeleteFile(m_strPath);
    return hr;
}

HRESULT CAudioExporter::WriteMp3Bytes(const void* pBytes, DWORD cb)
{
    DWORD cbDone = 0;
    // The encoder often holds samples back and returns no bytes, so a count of 0 succeeds without
    // touching the file.
    if (cb && (!WriteFile(m_hMp3, pBytes, cb, &cbDone, nullptr) || cbDone != cb))
        return STG_E_WRITEFAULT;
    return S_OK;
}

HRESULT CAudioExporter::WriteLameTag()
{
    BYTE tag[2880];
    // LAME returns 0 when it has no tag frame and the needed size when the buffer is too small. In
    // both cases the placeholder stays and the export still succeeds.
    size_t cb = lame_get_lametag_frame(m_pLame, tag, sizeof(tag));
    if (cb == 0 || cb > sizeof(tag))
        return S_OK;
    // The placeholder is the first frame, after an ID3v2 tag when there is one.
    BYTE head[10] = {};
    OVERLAPPED ov{};
    DWORD cbRead = 0;
    LONGLONG llAt = 0;
    if (ReadFile(m_hMp3, head, 10, &cbRead, &ov) && cbRead == 10 && std::memcmp(head, "ID3", 3) == 0)
    {
        // An ID3v2 size keeps 7 bits in each byte and leaves out the 10-byte header: bytes 0, 0,
        // 2, 1 give 2 * 128 + 1 = 257, so the frame starts at 267.
        llAt = 10 + ((head[6] & 0x7F) << 21) + ((head[7] & 0x7F) << 14) + ((head[8] & 0x7F) << 7) + (head[9] & 0x7F);
        if (head[5] & 0x10)
            llAt += 10;  // a footer
    }
    // The read may have changed the structure, so it is zeroed again. The size has only 28 bits,
    // so the low half of the offset is enough.
    ov = OVERLAPPED{};
    ov.Offset = static_cast<DWORD>(llAt);
    DWORD cbDone = 0;
    if (!WriteFile(m_hMp3, tag, static_cast<DWORD>(cb), &cbDone, &ov) || cbDone != cb)
        return STG_E_WRITEFAULT;
    return S_OK;
}

// Each handle is reset once closed, so the destructor can call this again after BeginMp3 has.
void CAudioExporter::CloseMp3()
{
    if (m_pLame)
    {
        lame_close(m_pLame);
        m_pLame = nullptr;
    }
    if (m_hMp3 != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_hMp3);
        m_hMp3 = INVALID_HANDLE_VALUE;
    }
}

HRESULT CAudioExporter::ShowProgress(LONGLONG llPosition, LONGLONG llEnd)
{
    const AudioFileUiHooks& ui = GetAudioFileUiHooks();
    // The modal flag is tested too, so a progress window that could not be made is not tried again
    // for every block.
    if (!m_pProgress && !m_bModal)
    {
        ui.pfnSetModalState(TRUE);
        m_bModal = true;
        m_pProgress = ui.pfnCreateProgress();
        if (m_pProgress)
        {
            m_pProgress->SetRange(0, 100);
            CString strCaption = m_strCaption;
            CTransport* pTransport = GetTransport();
            if (!m_pTap && pTransport && pTransport->GetSampleRate() != m_nSampleRate)
                strCaption += CString(u" ") + LoadResString(IDS_AND_RESAMPLING);
            strCaption += u"...";
            m_pProgress->SetCaption(strCaption);
            m_pProgress->SetText(m_strPath);
        }
    }
    if (m_pProgress)
    {
        // Rounds to the nearest percent, so 2 of 3 shows 67; an end of 0 or less shows 0.
        m_pProgress->SetPos(llEnd > 0 ? static_cast<int>(std::lround(static_cast<double>(llPosition) / llEnd * 100)) : 0);
        if (m_pProgress->IsCancelled())
            return E_ABORT;
    }
    return S_OK;
}

HRESULT CAudioExporter::Write(void* pBlock, int nFrames, LONGLONG llPosition, LONGLONG llEnd)
{
    HRESULT hr = ShowProgress(llPosition, llEnd);
    if (FAILED(hr))
        return hr;
    // With a tap the rendered block is ignored and its queue is emptied into the wave file,
    // whatever the file type; WritePcm fails when no wave file is open.
    if (m_pTap)
    {
        // Oldest first.
        while (m_pTap->HasBlocks())
        {
            void* pTapBlock = nullptr;
            int nTapFrames = 0;
            hr = m_pTap->Peek(&pTapBlock, &nTapFrames);
            if (SUCCEEDED(hr))
                hr = WritePcm(pTapBlock, nTapFrames);
            if (FAILED(hr))
                return hr;
            // Popped only after it is written, so a block that failed stays in the queue.
            m_pTap->Pop();
        }
        return S_OK;
    }
    switch (m_nFileType)
    {
    case 0:
        return WritePcm(pBlock, nFrames);
    case 1:
        return WriteMp3(pBlock, nFrames);
    default:
        return E_UNEXPECTED;
    }
}

// Expects interleaved stereo at the export's bit depth. A mono export overwrites the caller's
// buffer, which holds mono samples in its first half afterwards.
HRESULT CAudioExporter::WritePcm(void* pBlock, int nFrames)
{
    if (!m_pWave)
        return E_UNEXPECTED;
    if (m_nChannels != 1 && m_nChannels != 2)
        return E_NOTIMPL;
    if (nFrames <= 0)
        return S_OK;
    if (m_nChannels == 1)
    {
        // Each stereo frame reduced in place to its one sample.
        if (m_nBitDepth == 16)
        {
            auto* p = static_cast<SHORT*>(pBlock);
            // Working forwards is what makes this possible in place: frame 3 is read from samples
            // 6 and 7 and stored at 3, which has already been used. The sum is an int, so two
            // full-scale samples do not overflow.
            for (int f = 0; f < nFrames; ++f)
                p[f] = static_cast<SHORT>((p[2 * f] + p[2 * f + 1]) / 2);
        }
        else if (m_nBitDepth == 24)
        {
            auto* p = static_cast<BYTE*>(pBlock);
            // Loads the three little-endian bytes into the top of 32 bits and shifts back down,
            // which extends the sign: FF FF FF becomes -1.
            auto get = [](const BYTE* q) {
                return static_cast<INT32>((static_cast<UINT32>(q[0]) << 8) | (static_cast<UINT32>(q[1]) << 16) |
                                          (static_cast<UINT32>(q[2]) << 24)) >> 8;
            };
            for (int f = 0; f < nFrames; ++f)
            {
                INT32 l = get(p + 6 * f);
                INT32 r = get(p + 6 * f + 3);
                // Averages the two channels, rounding down: 100 and 201 give 150, while -1 and -2
                // give -2, where the 16-bit division would give -1.
                INT32 v = ((r * 256) / 2 + l * 128) >> 8;
                p[3 * f] = static_cast<BYTE>(v & 0xFF);
                p[3 * f + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
                p[3 * f + 2] = static_cast<BYTE>((v >> 16) & 0xFF);
            }
        }
        else
        {
            return E_NOTIMPL;
        }
    }
    return m_pWave->Write(pBlock, nFrames) == nFrames ? S_OK : STG_E_WRITEFAULT;
}

HRESULT CAudioExporter::WriteMp3(void* pBlock, int nFrames)
{
    if (!m_pLame)
        return E_UNEXPECTED;
    if (m_nChannels != 2)
        return E_NOTIMPL;
    if (nFrames <= 0)
        return S_OK;
    // The whole buffer is offered: 4 bytes a frame and room for the encoder's worst case.
    const size_t cb = static_cast<size_t>(nFrames) * 4 + kMp3Spare;
    // The buffer only grows and is kept between blocks, so equal blocks allocate once; 1000 frames
    // need 61,600 bytes.
    if (m_mp3Buffer.size() < cb)
        m_mp3Buffer.resize(cb);
    // Reads the block as interleaved 16-bit stereo, with the length in frames, not samples. The
    // result is a byte count, or negative on an error.
    int n = lame_encode_buffer_interleaved(m_pLame, static_cast<short*>(pBlock), nFrames, m_mp3Buffer.data(),
                                           static_cast<int>(m_mp3Buffer.size()));
    if (n < 0)
        return E_FAIL;
    return WriteMp3Bytes(m_mp3Buffer.data(), static_cast<DWORD>(n));
}

void CAudioExporter::GetId3Genres(std::vector<CString>* pNames)
{
    if (!pNames)
        return;
    pNames->clear();
    // LAME calls back once for each genre and hands the list through as the cookie, since a lambda
    // passed as a C callback cannot capture it. A name that does not convert is left out.
    id3tag_genre_list(
        [](int, const char* pszName, void* pCookie) {
            WCHAR szWide[128] = {};
            if (pszName && MultiByteToWideChar(CP_ACP, 0, pszName, -1, szWide, 127) > 0)
                static_cast<std::vector<CString>*>(pCookie)->push_back(CString(szWide));
        },
        pNames);
}
