// CRiffWaveFile: lifetime, opening, the header parser, reads and the streaming face. The
// header writer, writes and Close are in CRiffWaveFile_Write.cpp.

#include "CRiffWaveFile.h"

#include "AudioFileResults.h"
#include "DiskCache.h"
#include "FolderPaths.h"
#include "MMSystem.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
    DWORD WordAt(const BYTE* p)
    {
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
               (static_cast<DWORD>(p[3]) << 24);
    }

    // The folder part of a path ("C:\a\b.wav" gives "C:\a"), empty without one.
    CString WaveFileFolderOf(LPCWSTR pszPath)
    {
        CString strPath = pszPath;
        int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
        return nSlash > 0 ? strPath.Left(nSlash) : CString();
    }

    // What the bounce buffer holds from the last unbuffered read through it: cb bytes of the
    // file opened under llSerial from llOffset, while the buffer, its uses and the count of
    // wave-file writes are what they were when it was read. Under the file I/O lock.
    struct SBounceHeld
    {
        uint64_t llSerial = 0;
        const BYTE* pBounce = nullptr;
        uint64_t llUses = 0;
        uint64_t llWrites = 0;
        LONGLONG llOffset = 0;
        LONGLONG cb = 0;
    };
    SBounceHeld g_bounceHeld;

    // A zero-filled block of max(cb, cbMin) bytes.
    std::unique_ptr<BYTE[]> NewBlock(DWORD cb, DWORD cbMin)
    {
        DWORD cbBlock = std::max(cb, cbMin);
        std::unique_ptr<BYTE[]> p(new (std::nothrow) BYTE[cbBlock]);
        if (p)
            std::memset(p.get(), 0, cbBlock);
        return p;
    }

    // The mmio handle of a header parse, closed on every exit.
    class CMmioReader
    {
    public:
        explicit CMmioReader(LPCWSTR pszPath)
        {
            WCHAR szPath[MAX_PATH];
            lstrcpyn(szPath, pszPath, MAX_PATH);
            m_h = mmioOpen(szPath, nullptr, MMIO_READ | MMIO_ALLOCBUF);
            if (m_h)
            {
                WIN32_FILE_ATTRIBUTE_DATA data;
                if (GetFileAttributesEx(pszPath, GetFileExInfoStandard, &data))
                    m_llSize = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            }
        }
        ~CMmioReader()
        {
            if (m_h)
                mmioClose(m_h, 0);
        }
        HMMIO Get() const { return m_h; }
        LONGLONG Size() const { return m_llSize; }

    private:
        HMMIO m_h = nullptr;
        LONGLONG m_llSize = 0;
    };

    // The bytes of a chunk's data that lie inside its parent and the file.
    LONGLONG Available(const MMCKINFO& ck, LONGLONG llParentEnd)
    {
        return std::max<LONGLONG>(0, llParentEnd - static_cast<LONGLONG>(ck.dwDataOffset));
    }

    // Reads a whole chunk body into a new block of at least cbMin bytes: E_AUD_INVALID_WAVE when
    // the file or the parent holds less than the chunk claims (nothing is allocated for it),
    // E_OUTOFMEMORY.
    HRESULT ReadBody(HMMIO h, const MMCKINFO& ck, LONGLONG llParentEnd, DWORD cbMin, std::unique_ptr<BYTE[]>* pp)
    {
        if (static_cast<LONGLONG>(ck.cksize) > Available(ck, llParentEnd) || ck.cksize > 0x7FFFFFFF)
            return E_AUD_INVALID_WAVE;
        *pp = NewBlock(ck.cksize, cbMin);
        if (!*pp)
            return E_OUTOFMEMORY;
        if (ck.cksize && mmioRead(h, reinterpret_cast<HPSTR>(pp->get()), static_cast<LONG>(ck.cksize)) != static_cast<LONG>(ck.cksize))
            return E_AUD_INVALID_WAVE;
        return S_OK;
    }
}

CRiffWaveFile::CRiffWaveFile() = default;

CRiffWaveFile::CRiffWaveFile(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount)
{
    Open(pszPath, nMode, nFrameBytes, lCount);
}

CRiffWaveFile::~CRiffWaveFile()
{
    Close();
    if (IsOpen())
    {
        // A Close that failed still gives the handles back: the object goes.
        SetCacheLock(FALSE);
        ReleaseHandles();
    }
}

HRESULT CRiffWaveFile::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IFile)))
        *ppv = static_cast<IFile*>(this);
    else if (IsEqualIID(riid, __uuidof(IStreamingFile)))
        *ppv = static_cast<IStreamingFile*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CRiffWaveFile::AddRef()
{
    return static_cast<ULONG>(m_lRefs.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG CRiffWaveFile::Release()
{
    LONG lRefs = m_lRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (lRefs == 0)
        delete this;
    return static_cast<ULONG>(lRefs);
}

HRESULT CRiffWaveFile::Open(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount)
{
    CCritSecLock lock(GetWaveOpenLock());
    if (IsOpen())
        return E_FAIL;
    if (nMode < 0 || nMode > 15)
        return E_INVALIDARG;
    // The path must fit the 260-character buffer whole: a cut path would name another file.
    if (!pszPath || !*pszPath || wcslen(pszPath) >= MAX_PATH)
    {
        GetTransport()->AddError(AUDERR_OPEN_FAILED, pszPath ? pszPath : u"", nullptr);
        return E_AUD_OPEN_FAILED;
    }
    lstrcpyn(m_szPath, pszPath, MAX_PATH);
    const LONGLONG llPrealloc = lCount < 1 ? 0 : static_cast<LONGLONG>(std::max(nFrameBytes, 0)) * lCount;

    // Unbuffered writes or reads unless the settings ask for the system cache.
    if ((nMode & 6) ? GetTransport()->GetEnableWriteCache() : GetTransport()->GetEnableReadCache())
        nMode &= ~8;
    m_nMode = nMode;
    m_llHeaderOffset = 0;
    m_llDataWritten = 0;
    m_llPrealloc = llPrealloc;
    m_cbFill = 0;
    m_cbHandedOver = 0;
    m_bTailWritten = false;
    m_bAcidWritten = false;
    m_lPendingHalf.store(0);

    if (IsWriteMode())
    {
        if (!m_writeBuffer.SetBufSize(WriteBufferSize(1)))
        {
            CString strText;
            strText.Format(u"SetBufSize( %d )", static_cast<int>(std::max<LONG>(GetTransport()->GetDiskBufKBytes(), 1) * 2048));
            GetTransport()->AddError(AUDERR_OUT_OF_MEMORY, strText, nullptr);
            return E_OUTOFMEMORY;
        }
        m_pFormat.reset();
        m_cbFormat = 0;
        DropAcid();
    }

    HRESULT hr = S_OK;
    if (nMode & 4)
        hr = CreateImage(pszPath, llPrealloc);
    else if ((nMode & 3) == 3)
        hr = AppendImage(pszPath, llPrealloc);
    else if ((nMode & 1) && !(nMode & 2))
        hr = ParseHeader(pszPath, lCount);
    if (FAILED(hr))
    {
        m_writeBuffer.Free();
        return hr;
    }

    DWORD dwFlags = 0;
    if (IsUnbuffered())
    {
        m_pOverlapped.reset(new (std::nothrow) OVERLAPPED{});
        HANDLE hEvent = m_pOverlapped ? CreateEvent(nullptr, TRUE, FALSE, nullptr) : nullptr;
        if (!hEvent)
        {
            m_pOverlapped.reset();
            m_writeBuffer.Free();
            GetTransport()->AddError(AUDERR_OUT_OF_MEMORY, u"OVERLAPPED", nullptr);
            return E_OUTOFMEMORY;
        }
        m_pOverlapped->hEvent = hEvent;
        dwFlags |= FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING;
    }
    DWORD dwAccess = GENERIC_READ;
    if (IsWriteMode())
    {
        dwAccess |= GENERIC_WRITE;
        dwFlags |= FILE_FLAG_WRITE_THROUGH;
    }
    m_hFile = CreateFile(pszPath, dwAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING, dwFlags, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
    {
        if (m_pOverlapped)
            CloseHandle(m_pOverlapped->hEvent);
        m_pOverlapped.reset();
        m_writeBuffer.Free();
        GetTransport()->AddError(AUDERR_OPEN_FAILED, pszPath, nullptr);
        return E_AUD_OPEN_FAILED;
    }
    m_llPosition = m_llDataOffset;
    m_llOpenSerial = s_llOpens.fetch_add(1, std::memory_order_relaxed) + 1;
    // The streaming key is made now, so that no render-thread lookup ever has to make it.
    DuplicateHandle();
    return S_OK;
}

// Two halves of DiskBufKBytes KB per channel (one until the format is known), each a whole
// number of pages; no more than an announced image size needs, so a small file (an overview)
// does not get a recording's buffer.
SIZE_T CRiffWaveFile::WriteBufferSize(int nChannels) const
{
    const SIZE_T cbHalves = 2 * kWavePageSize;
    SIZE_T cb = static_cast<SIZE_T>(std::max<LONG>(GetTransport()->GetDiskBufKBytes(), 1)) * 2048 *
                static_cast<SIZE_T>(std::max(nChannels, 1));
    if (m_llPrealloc > 0)
        cb = std::min(cb, static_cast<SIZE_T>(m_llPrealloc));
    return (cb + cbHalves - 1) / cbHalves * cbHalves;
}

// The header size of a new image: the page size of the shared header buffer.
HRESULT CRiffWaveFile::HeaderSize(LONGLONG* pllHeader)
{
    CVirtualPages* pHeader = GetWaveHeaderBuffer();
    if (!pHeader)
    {
        GetTransport()->AddError(AUDERR_OUT_OF_MEMORY, u"CVirtualPages", nullptr);
        return E_OUTOFMEMORY;
    }
    *pllHeader = pHeader->GetPageSize();
    return S_OK;
}

HRESULT CRiffWaveFile::CreateImage(LPCWSTR pszPath, LONGLONG llPrealloc)
{
    LONGLONG llHeader = 0;
    HRESULT hr = HeaderSize(&llHeader);
    if (FAILED(hr))
        return hr;
    if (!FitsImage(llHeader + llPrealloc))
    {
        GetTransport()->AddError(AUDERR_CREATE_FAILED, pszPath, nullptr);
        return E_AUD_WRITE_FAILED;
    }
    m_llDataOffset = llHeader;
    m_dwDataSize = static_cast<DWORD>(llPrealloc);

    CString strFolder = WaveFileFolderOf(pszPath);
    if (!strFolder.IsEmpty() && FAILED(CreateFolderPath(strFolder)))
    {
        GetTransport()->AddError(AUDERR_FOLDER_FAILED, strFolder, nullptr);
        return E_AUD_OPEN_FAILED;
    }
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CWriteMark write;
    HANDLE h = CreateFile(pszPath, GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        GetTransport()->AddError(AUDERR_CREATE_FAILED, pszPath, nullptr);
        return E_AUD_OPEN_FAILED;
    }
    LARGE_INTEGER end;
    end.QuadPart = llHeader + llPrealloc;
    BOOL bExtended = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!bExtended)
    {
        DeleteFile(pszPath);
        GetTransport()->AddError(AUDERR_WRITE_FAILED, pszPath, nullptr);
        return E_AUD_WRITE_FAILED;
    }
    return S_OK;
}

HRESULT CRiffWaveFile::AppendImage(LPCWSTR pszPath, LONGLONG llPrealloc)
{
    LONGLONG llHeader = 0;
    HRESULT hr = HeaderSize(&llHeader);
    if (FAILED(hr))
        return hr;
    CWriteMark write;
    HANDLE h = CreateFile(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &size))
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        GetTransport()->AddError(AUDERR_OPEN_FAILED, pszPath, nullptr);
        return E_AUD_OPEN_FAILED;
    }
    LONGLONG llEnd = size.QuadPart;
    bool bWritten = true;
    if (llEnd % llHeader != 0)
    {
        // Pad to the next page with a "PAD " chunk (a page more when it would hold no header).
        LONGLONG p = llHeader - llEnd % llHeader;
        if (p < 8)
            p += llHeader;
        std::unique_ptr<BYTE[]> pPad = NewBlock(static_cast<DWORD>(p), 8);
        bWritten = pPad != nullptr;
        if (pPad)
        {
            std::memcpy(pPad.get(), "PAD ", 4);
            DWORD dwSize = static_cast<DWORD>(p - 8);
            std::memcpy(pPad.get() + 4, &dwSize, 4);
            DWORD cbDone = 0;
            OVERLAPPED ov{};
            ov.Offset = static_cast<DWORD>(llEnd & 0xFFFFFFFF);
            ov.OffsetHigh = static_cast<DWORD>(llEnd >> 32);
            bWritten = WriteFile(h, pPad.get(), static_cast<DWORD>(p), &cbDone, &ov) && cbDone == p;
        }
        llEnd += p;
    }
    LARGE_INTEGER end;
    end.QuadPart = llEnd + llHeader + llPrealloc;
    bool bFits = FitsImage(end.QuadPart);
    bWritten = bWritten && bFits && SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!bWritten)
    {
        GetTransport()->AddError(AUDERR_WRITE_FAILED, pszPath, nullptr);
        return E_AUD_WRITE_FAILED;
    }
    m_llHeaderOffset = llEnd;
    m_llDataOffset = llEnd + llHeader;
    m_dwDataSize = static_cast<DWORD>(llPrealloc);
    return S_OK;
}

HRESULT CRiffWaveFile::ParseHeader(LPCWSTR pszPath, LONG lOffset)
{
    HRESULT hr = S_OK;
    LPCWSTR pszText = pszPath;
    std::unique_ptr<BYTE[]> pFormat, pAcid, pStretch;
    DWORD cbFormat = 0, cbAcid = 0, cbStretch = 0;
    std::unique_ptr<CBroadcastWave> pBroadcast;
    LONGLONG llDataOffset = 0, llDataSize = 0;
    auto parse = [&]() -> HRESULT {
        CMmioReader reader(pszPath);
        HMMIO h = reader.Get();
        if (!h)
            return E_AUD_OPEN_FAILED;
        if (lOffset > 0 && mmioSeek(h, lOffset, SEEK_SET) != lOffset)
            return E_AUD_SEEK_FAILED;
        MMCKINFO riff{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        {
            // An image appended to a file is a "LIST" chunk of form "WAVE".
            if (lOffset <= 0 || mmioSeek(h, lOffset, SEEK_SET) != lOffset ||
                mmioDescend(h, &riff, nullptr, MMIO_FINDLIST) != MMSYSERR_NOERROR)
                return E_AUD_INVALID_WAVE;
        }
        const LONGLONG llEnd = std::min<LONGLONG>(static_cast<LONGLONG>(riff.dwDataOffset) + riff.cksize, reader.Size());
        const LONG lBody = mmioSeek(h, 0, SEEK_CUR);

        MMCKINFO ck{};
        ck.ckid = mmioFOURCC('b', 'e', 'x', 't');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR)
        {
            std::unique_ptr<BYTE[]> pBody;
            HRESULT hrBody = ReadBody(h, ck, llEnd, 1, &pBody);
            if (FAILED(hrBody))
                return hrBody;
            pBroadcast.reset(new (std::nothrow) CBroadcastWave);
            if (!pBroadcast)
                return E_OUTOFMEMORY;
            pBroadcast->SetRawChunk(pBody.get(), static_cast<int>(ck.cksize));
        }
        if (mmioSeek(h, lBody, SEEK_SET) != lBody)
            return E_AUD_SEEK_FAILED;

        ck = MMCKINFO{};
        ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return E_AUD_INVALID_WAVE;
        HRESULT hrFormat = ReadBody(h, ck, llEnd, 20, &pFormat);
        if (hrFormat == E_OUTOFMEMORY)
            pszText = u"WAVEFORMATEX";
        if (FAILED(hrFormat))
            return hrFormat;
        cbFormat = std::max<DWORD>(ck.cksize, 20);
        auto* pwfx = reinterpret_cast<WAVEFORMATEX*>(pFormat.get());
        if (pwfx->nBlockAlign == 0 && (pwfx->wFormatTag == WAVE_FORMAT_PCM || pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE))
            pwfx->nBlockAlign = static_cast<WORD>((pwfx->wBitsPerSample + 7) / 8 * pwfx->nChannels);
        if (pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0 || pwfx->nBlockAlign == 0)
            return E_AUD_INVALID_WAVE;
        mmioAscend(h, &ck, 0);

        // "data" after "fmt " (a data chunk before the format is an invalid file).
        ck = MMCKINFO{};
        ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return E_AUD_INVALID_WAVE;
        llDataOffset = ck.dwDataOffset;
        llDataSize = std::min<LONGLONG>(ck.cksize, Available(ck, llEnd));  // a cut data chunk: what is there
        if (mmioAscend(h, &ck, 0) != MMSYSERR_NOERROR)
            return S_OK;  // past what positions reach: no loop data can follow

        ck = MMCKINFO{};
        ck.ckid = mmioFOURCC('a', 'c', 'i', 'd');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return S_OK;
        HRESULT hrAcid = ReadBody(h, ck, llEnd, 24, &pAcid);
        if (hrAcid == E_OUTOFMEMORY)
            pszText = u"ACIDHEADERSIZE";
        if (FAILED(hrAcid))
            return hrAcid;
        cbAcid = std::max<DWORD>(ck.cksize, 24);
        mmioAscend(h, &ck, 0);

        ck = MMCKINFO{};
        ck.ckid = mmioFOURCC('s', 't', 'r', 'c');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return S_OK;
        HRESULT hrStretch = ReadBody(h, ck, llEnd, 28, &pStretch);
        if (hrStretch == E_OUTOFMEMORY)
            pszText = u"ACIDSTRETCHHEADERSIZE";
        if (FAILED(hrStretch))
            return hrStretch;
        cbStretch = std::max<DWORD>(ck.cksize, 28);
        // The slices must lie inside the block.
        DWORD dwSlices = WordAt(pStretch.get() + 4);
        if (dwSlices > (cbStretch - 28) / 32)
            return E_AUD_INVALID_WAVE;
        return S_OK;
    };
    hr = parse();
    DropAcid();
    if (FAILED(hr))
    {
        ReportError(hr, pszText);
        return hr;
    }
    m_pFormat = std::move(pFormat);
    m_cbFormat = static_cast<int>(cbFormat);
    m_pBroadcastWave = std::move(pBroadcast);
    m_llDataOffset = llDataOffset;
    m_dwDataSize = static_cast<DWORD>(llDataSize);
    m_llHeaderOffset = lOffset > 0 ? lOffset : 0;
    // Loop data counts only with an "acid" chunk whose beat count is not 0.
    if (pAcid && WordAt(pAcid.get() + 12) != 0)
    {
        m_pAcidHeader = std::move(pAcid);
        m_cbAcidHeader = static_cast<int>(cbAcid);
        m_pAcidStretch = std::move(pStretch);
        m_cbAcidStretch = static_cast<int>(cbStretch);
        m_bAcid = TRUE;
        m_bStretch = m_pAcidStretch != nullptr;
    }
    return S_OK;
}

void CRiffWaveFile::ReportError(HRESULT hr, LPCWSTR pszText)
{
    DWORD dwCode;
    switch (hr)
    {
    case E_OUTOFMEMORY:
        dwCode = AUDERR_OUT_OF_MEMORY;
        break;
    case E_AUD_INVALID_WAVE:
        dwCode = AUDERR_INVALID_FORMAT;
        break;
    case E_AUD_OPEN_FAILED:
        dwCode = AUDERR_OPEN_FAILED;
        break;
    case E_AUD_SEEK_FAILED:
        dwCode = AUDERR_SEEK_FAILED;
        break;
    case E_AUD_CHUNK_MISSING:
        dwCode = AUDERR_CHUNK_MISSING;
        break;
    default:
    {
        CString strText;
        strText.Format(u"hr: %lu, File: %s", static_cast<unsigned long>(static_cast<DWORD>(hr)), pszText ? pszText : u"");
        GetTransport()->AddError(AUDERR_UNEXPECTED, strText, nullptr);
        return;
    }
    }
    GetTransport()->AddError(dwCode, pszText, nullptr);
}

void CRiffWaveFile::DropAcid()
{
    m_pAcidHeader.reset();
    m_pAcidStretch.reset();
    m_cbAcidHeader = 0;
    m_cbAcidStretch = 0;
    m_bAcid = FALSE;
    m_bStretch = FALSE;
}

BOOL CRiffWaveFile::IsOpen()
{
    return m_hFile != INVALID_HANDLE_VALUE;
}

HANDLE CRiffWaveFile::GetHandle()
{
    return m_hFile;
}

const WAVEFORMATEX* CRiffWaveFile::GetFormat()
{
    return reinterpret_cast<const WAVEFORMATEX*>(m_pFormat.get());
}

HRESULT CRiffWaveFile::CopyFormat(void* pDest, int cb)
{
    if (!m_pFormat)
        return E_FAIL;
    if (!pDest || cb < 0)
        return E_POINTER;
    // Never past the block: what lies beyond it reads as zeros.
    int cbCopy = std::min(cb, m_cbFormat);
    std::memcpy(pDest, m_pFormat.get(), cbCopy);
    if (cb > cbCopy)
        std::memset(static_cast<BYTE*>(pDest) + cbCopy, 0, cb - cbCopy);
    return S_OK;
}

LONG CRiffWaveFile::GetFrameCount()
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!pwfx || pwfx->nBlockAlign == 0)
        return -1;
    return static_cast<LONG>(std::min<DWORD>(m_dwDataSize / pwfx->nBlockAlign, 0x7FFFFFFF));
}

LONG CRiffWaveFile::SeekFrames(LONG lFrames, int nOrigin)
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!pwfx || pwfx->nBlockAlign == 0)
        return -1;
    const LONGLONG llBytes = static_cast<LONGLONG>(lFrames) * pwfx->nBlockAlign;
    LONGLONG llTarget;
    switch (nOrigin)
    {
    case 0:
        llTarget = m_llDataOffset + llBytes;
        break;
    case 1:
        llTarget = m_llPosition + llBytes;
        break;
    case 2:
        llTarget = m_llDataOffset + m_dwDataSize - llBytes;
        break;
    default:
        return -1;
    }
    if (llTarget < m_llDataOffset)
        return -1;
    m_llPosition = llTarget;
    return static_cast<LONG>(std::min<LONGLONG>((llTarget - m_llDataOffset) / pwfx->nBlockAlign, 0x7FFFFFFF));
}

LONG CRiffWaveFile::ReadCached(LONG lPosition, int nOrigin, void* pBuffer, LONG lFrames)
{
    CCritSecLock lock(GetFileIoLock());
    if (SeekFrames(lPosition, nOrigin) < 0)
        return -1;
    const DWORD dwAlign = GetFormat()->nBlockAlign;
    if (lFrames <= 0 || !pBuffer)
        return 0;
    LONGLONG llRemaining = static_cast<LONGLONG>(lFrames) * dwAlign;
    if (!IsWriteMode())
    {
        // A file read from its header: nothing past its data (the next chunk is not audio).
        LONGLONG llLeft = m_llDataOffset + m_dwDataSize - m_llPosition;
        llRemaining = std::min(llRemaining, std::max<LONGLONG>(llLeft, 0) / dwAlign * dwAlign);
    }
    auto* pOut = static_cast<BYTE*>(pBuffer);
    LONGLONG llDelivered = 0;
    // Reads cbAsk bytes at the position straight into the caller's buffer; false once a read
    // fails or comes back short (the file's end).
    auto readStraight = [&](DWORD cbAsk) {
        DWORD cbRead = 0;
        if (!ReadAt(m_hFile, m_llPosition, pOut + llDelivered, cbAsk, &cbRead, TRUE) || cbRead == 0)
            return false;
        m_llPosition += cbRead;
        llDelivered += cbRead;
        llRemaining -= cbRead;
        return cbRead == cbAsk;
    };
    auto* pBounce = static_cast<BYTE*>(DiskCacheGetBounceBuffer());
    const LONGLONG llColumn = GetDiskCacheColumnSize();
    if (!IsUnbuffered() || !pBounce || llColumn <= 0)
    {
        // Straight into the caller's buffer (the system takes an unaligned request through
        // its cache when the file is unbuffered and the disk cache is not there yet).
        while (llRemaining > 0 && readStraight(static_cast<DWORD>(std::min<LONGLONG>(llRemaining, 0x40000000))))
        {
        }
        return static_cast<LONG>(llDelivered / dwAlign);
    }
    // Unbuffered: whole aligned pieces through the bounce buffer; only bytes actually read are
    // delivered. Where the position and the caller's buffer are both aligned, the whole pages
    // asked for are read straight into the caller's buffer (the same bytes without the copy).
    // Bytes the bounce buffer still holds from this file's last read through it are served from
    // there, so that a piece starting inside the page the last one ended in reads the rest with
    // one aligned read and no page twice.
    const LONGLONG llAlign = GetDiskCacheAlignment();
    while (llRemaining > 0)
    {
        LONGLONG llHeld = 0;
        if (g_bounceHeld.llSerial == m_llOpenSerial && g_bounceHeld.pBounce == pBounce &&
            g_bounceHeld.llUses == DiskCacheGetBounceUses() && g_bounceHeld.llWrites == s_llWrites.load() &&
            m_llPosition >= g_bounceHeld.llOffset && m_llPosition < g_bounceHeld.llOffset + g_bounceHeld.cb)
            llHeld = g_bounceHeld.llOffset + g_bounceHeld.cb - m_llPosition;
        if (llHeld > 0)
        {
            LONGLONG llCopy = std::min(llHeld, llRemaining);
            std::memcpy(pOut + llDelivered, pBounce + (m_llPosition - g_bounceHeld.llOffset), static_cast<size_t>(llCopy));
            m_llPosition += llCopy;
            llDelivered += llCopy;
            llRemaining -= llCopy;
            continue;
        }
        const LONGLONG llWhole = llRemaining / llAlign * llAlign;
        if (llWhole > 0 && m_llPosition % llAlign == 0 && reinterpret_cast<uintptr_t>(pOut + llDelivered) % llAlign == 0)
        {
            if (!readStraight(static_cast<DWORD>(std::min<LONGLONG>(llWhole, 0x40000000 / llAlign * llAlign))))
                break;
            continue;
        }
        LONGLONG k = m_llPosition % llAlign;
        LONGLONG llAsk = std::min((k + llRemaining + llAlign - 1) / llAlign * llAlign, llColumn);
        // Taken before the read: a write that overlaps it moves the count, and the bytes are
        // not kept.
        g_bounceHeld = SBounceHeld{};
        const uint64_t llWrites = s_llWrites.load();
        const uint64_t llUses = DiskCacheGetBounceUses();
        DWORD cbRead = 0;
        if (!ReadAt(m_hFile, m_llPosition - k, pBounce, static_cast<DWORD>(llAsk), &cbRead, TRUE))
            break;
        if ((llWrites & 1) == 0)
            g_bounceHeld = SBounceHeld{m_llOpenSerial, pBounce, llUses, llWrites, m_llPosition - k, cbRead};
        if (cbRead <= k)
            break;
        LONGLONG llCopy = std::min({llColumn - k, llRemaining, static_cast<LONGLONG>(cbRead) - k});
        std::memcpy(pOut + llDelivered, pBounce + k, static_cast<size_t>(llCopy));
        m_llPosition += llCopy;
        llDelivered += llCopy;
        llRemaining -= llCopy;
        if (static_cast<LONGLONG>(cbRead) < llAsk)
            break;
    }
    return static_cast<LONG>(llDelivered / dwAlign);
}

BOOL CRiffWaveFile::ReadAt(HANDLE hFile, LONGLONG llOffset, void* pBuffer, DWORD cb, DWORD* pcbDone, BOOL bWait)
{
    CCritSecLock lock(GetFileIoLock());
    DWORD cbDone = 0;
    BOOL bOk;
    if (m_pOverlapped)
    {
        // A record of its own: the file's record (and its event) belongs to the writes, which
        // the disk reader issues without this lock.
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(llOffset & 0xFFFFFFFF);
        ov.OffsetHigh = static_cast<DWORD>(llOffset >> 32);
        bOk = ReadFile(hFile, pBuffer, cb, &cbDone, &ov);
        if (!bOk)
        {
            DWORD dwError = GetLastError();
            if (dwError == ERROR_IO_PENDING)
                bOk = bWait ? GetOverlappedResult(hFile, &ov, &cbDone, TRUE) : TRUE;
            else if (dwError == ERROR_HANDLE_EOF)
                bOk = TRUE;
        }
    }
    else
    {
        LARGE_INTEGER at;
        at.QuadPart = llOffset;
        bOk = SetFilePointerEx(hFile, at, nullptr, FILE_BEGIN) && ReadFile(hFile, pBuffer, cb, &cbDone, nullptr);
    }
    if (pcbDone)
        *pcbDone = bOk ? cbDone : 0;
    return bOk;
}

BOOL CRiffWaveFile::WriteAt(HANDLE hFile, LONGLONG llOffset, const void* pBuffer, DWORD cb, DWORD* pcbDone, BOOL bWait)
{
    CWriteMark write;
    DWORD cbDone = 0;
    BOOL bOk;
    if (m_pOverlapped)
    {
        m_pOverlapped->Offset = static_cast<DWORD>(llOffset & 0xFFFFFFFF);
        m_pOverlapped->OffsetHigh = static_cast<DWORD>(llOffset >> 32);
        bOk = WriteFile(hFile, pBuffer, cb, &cbDone, m_pOverlapped.get());
        if (!bOk && GetLastError() == ERROR_IO_PENDING)
            bOk = bWait ? GetOverlappedResult(hFile, m_pOverlapped.get(), &cbDone, TRUE) : TRUE;
    }
    else
    {
        LARGE_INTEGER at;
        at.QuadPart = llOffset;
        bOk = SetFilePointerEx(hFile, at, nullptr, FILE_BEGIN) && WriteFile(hFile, pBuffer, cb, &cbDone, nullptr);
    }
    bOk = bOk && cbDone == cb;
    if (pcbDone)
        *pcbDone = cbDone;
    return bOk;
}

HANDLE CRiffWaveFile::DuplicateHandle()
{
    HANDLE hDuplicate = m_hDuplicate.load(std::memory_order_acquire);
    if (hDuplicate != INVALID_HANDLE_VALUE || !IsOpen())
        return hDuplicate;
    HANDLE hMade = nullptr;
    if (!::DuplicateHandle(GetCurrentProcess(), m_hFile, GetCurrentProcess(), &hMade, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    if (!m_hDuplicate.compare_exchange_strong(hDuplicate, hMade, std::memory_order_acq_rel))
    {
        CloseHandle(hMade);  // another thread made it first
        return hDuplicate;
    }
    return hMade;
}

LONG CRiffWaveFile::StreamRead(LONG lStart, LONG lReserved, StreamReadRequest* pRequest, PFN_STREAM_PIECE pfnPiece)
{
    UNREFERENCED_PARAMETER(lReserved);
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!pRequest || !pfnPiece || !pwfx || pwfx->nBlockAlign == 0 || lStart < 0)
        return -1;
    const LONGLONG llAlign = pwfx->nBlockAlign;
    CDiskCachePass pass;  // what the lookups find stays while the pieces are used
    LONGLONG llOffset = m_llDataOffset + lStart * llAlign;
    LONGLONG llWanted = static_cast<LONGLONG>(pRequest->lWanted) * llAlign;
    const LONGLONG llColumn = GetDiskCacheColumnSize();
    pRequest->pFile = this;
    pRequest->lDelivered = 0;
    while (llWanted >= llAlign)
    {
        BYTE* pBlock = nullptr;
        LONGLONG llBlockOffset = llOffset;
        LONG lValid = static_cast<LONG>(llColumn);
        if (!DiskCacheLookup(this, llOffset, &pBlock, &llBlockOffset, &lValid))
        {
            pBlock = nullptr;
            llBlockOffset = llOffset;
            lValid = static_cast<LONG>(llColumn);
        }
        const LONGLONG llInBlock = llOffset - llBlockOffset;
        LONGLONG llFrames = std::min(llWanted, static_cast<LONGLONG>(lValid) - llInBlock) / llAlign;
        if (llFrames <= 0)
        {
            // No whole frame here (an empty cache, or a frame across a slot's end): one frame
            // goes as missing, so the read always moves on.
            llFrames = pBlock ? 1 : llWanted / llAlign;
            pBlock = nullptr;
        }
        pRequest->lPieceFrames = static_cast<LONG>(llFrames);
        pRequest->pPiece = pBlock ? pBlock + llInBlock : nullptr;
        if (FAILED(pfnPiece(pRequest)))
            return -1;
        pRequest->lDelivered += static_cast<LONG>(llFrames);
        llOffset += llFrames * llAlign;
        llWanted -= llFrames * llAlign;
    }
    return pRequest->lDelivered;
}

BOOL CRiffWaveFile::HasAcidInfo()
{
    return m_bAcid;
}

HRESULT CRiffWaveFile::GetAcidHeader(void* pDest, int cb)
{
    return CopyAcidBlock(m_pAcidHeader.get(), m_cbAcidHeader, pDest, cb);
}

int CRiffWaveFile::GetAcidHeaderSize()
{
    return m_cbAcidHeader;
}

HRESULT CRiffWaveFile::GetAcidStretchHeader(void* pDest, int cb)
{
    return CopyAcidBlock(m_pAcidStretch.get(), m_cbAcidStretch, pDest, cb);
}

// S_OK without copying when the file has no loop data, E_FAIL when the block is missing; else
// at most the block's bytes are copied.
HRESULT CRiffWaveFile::CopyAcidBlock(const BYTE* pBlock, int cbBlock, void* pDest, int cb) const
{
    if (!m_bAcid)
        return S_OK;
    if (!pBlock)
        return E_FAIL;
    if (!pDest || cb < 0)
        return E_POINTER;
    std::memcpy(pDest, pBlock, std::min(cb, cbBlock));
    return S_OK;
}

int CRiffWaveFile::GetAcidStretchHeaderSize()
{
    return m_cbAcidStretch;
}

HRESULT CRiffWaveFile::SetImage(LONGLONG llHeaderOffset, const WAVEFORMATEX* pwfx, int cbFormat, LONGLONG llDataOffset,
                                DWORD dwDataSize)
{
    if (!pwfx || cbFormat < 18)
        return E_INVALIDARG;
    std::unique_ptr<BYTE[]> pFormat = NewBlock(static_cast<DWORD>(cbFormat), 20);
    if (!pFormat)
        return E_OUTOFMEMORY;
    std::memcpy(pFormat.get(), pwfx, cbFormat);
    m_pFormat = std::move(pFormat);
    m_cbFormat = std::max(cbFormat, 20);
    m_llHeaderOffset = llHeaderOffset;
    m_llDataOffset = llDataOffset;
    m_dwDataSize = dwDataSize;
    m_llPosition = llDataOffset;
    return S_OK;
}

bool CRiffWaveFile::FitsImage(LONGLONG llEnd) const
{
    // The file must stay small enough that every RIFF size (end - 8) fits 32 bits, with room
    // for the closing pad page.
    return llEnd >= 0 && llEnd <= 0xFFFFF000LL;
}

void CRiffWaveFile::ReleaseHandles()
{
    HANDLE hDuplicate = m_hDuplicate.exchange(INVALID_HANDLE_VALUE);
    if (hDuplicate != INVALID_HANDLE_VALUE)
    {
        // The cache's slots of this file are keyed by the handle's value, which a file opened
        // later may be given again: they go before the handle does.
        DiskCacheForgetKey(hDuplicate);
        CloseHandle(hDuplicate);
    }
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    if (m_pOverlapped)
        CloseHandle(m_pOverlapped->hEvent);
    m_pOverlapped.reset();
}
