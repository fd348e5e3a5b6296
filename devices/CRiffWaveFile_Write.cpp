// CRiffWaveFile: the header writer, writes (at once or deferred to the disk reader), the ACID
// data and Close.

#include "CRiffWaveFile.h"

#include "AudioFileResults.h"
#include "CAutoBuf.h"
#include "Synch.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    // The files whose full halves the disk reader writes (guarded by the flush lock), and the
    // halves waiting over all of them.
    std::vector<CRiffWaveFile*>& DeferredSet()
    {
        static std::vector<CRiffWaveFile*> s_files;
        return s_files;
    }
    std::atomic<LONG> g_lPendingHalves{0};

    void Put32(BYTE* p, DWORD v)
    {
        std::memcpy(p, &v, 4);
    }

    void PutTag(BYTE* p, const char* tag, DWORD size)
    {
        std::memcpy(p, tag, 4);
        Put32(p + 4, size);
    }
}

HRESULT CRiffWaveFile::WriteHeader(const WAVEFORMATEX* pwfx)
{
    if (GetFormat() || m_nMode == 1 || !IsOpen())
        return E_FAIL;
    if (!pwfx)
        return E_POINTER;
    // Only the caller's 18 bytes (40 for an extensible format) are read.
    const bool bExtensible = pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    const int cbFormat = bExtensible ? 40 : 18;
    std::unique_ptr<BYTE[]> pFormat(new (std::nothrow) BYTE[std::max(cbFormat, 20)]);
    if (!pFormat)
        return E_OUTOFMEMORY;
    std::memset(pFormat.get(), 0, std::max(cbFormat, 20));
    std::memcpy(pFormat.get(), pwfx, cbFormat);
    auto* pCopy = reinterpret_cast<WAVEFORMATEX*>(pFormat.get());
    if (!bExtensible)
        pCopy->cbSize = 0;
    DWORD h = bExtensible ? pCopy->cbSize + 46u : 46u;

    if (m_pBroadcastWave)
    {
        HRESULT hr = m_pBroadcastWave->SetCodingHistory(pCopy->nSamplesPerSec, pCopy->wBitsPerSample, pCopy->nChannels);
        if (SUCCEEDED(hr))
            hr = m_pBroadcastWave->SetOriginationNow();
        if (FAILED(hr))
            return hr;
        h += 8 + CBroadcastWave::kSize;
    }

    CCritSecLock lock(GetWaveOpenLock());  // the shared header buffer: one user at a time
    CVirtualPages* pHeader = GetWaveHeaderBuffer();
    if (!pHeader)
        return E_OUTOFMEMORY;
    const DWORD H = pHeader->GetPageSize();
    if (h + 16 > H)
        return E_INVALIDARG;  // the format does not fit a header page
    BYTE* p = pHeader->GetBuffer();
    std::memset(p, 0, H);
    PutTag(p, m_llHeaderOffset ? "LIST" : "RIFF", 0);
    std::memcpy(p + 8, "WAVE", 4);
    DWORD at = 12;
    if (m_pBroadcastWave)
    {
        PutTag(p + at, "bext", CBroadcastWave::kSize);
        std::memcpy(p + at + 8, m_pBroadcastWave->GetRecord(), CBroadcastWave::kSize);
        at += 8 + CBroadcastWave::kSize;
    }
    PutTag(p + at, "fmt ", static_cast<DWORD>(cbFormat));
    std::memcpy(p + at + 8, pCopy, cbFormat);
    at += 8 + cbFormat;
    PutTag(p + at, "PAD ", H - h - 8);
    PutTag(p + H - 8, "data", 0);
    if (!WriteAt(m_hFile, m_llHeaderOffset, p, H, nullptr, TRUE))
        return E_AUD_WRITE_FAILED;
    m_llPosition = m_llHeaderOffset + H;
    m_pFormat = std::move(pFormat);
    m_cbFormat = std::max(cbFormat, 20);

    if (pCopy->nChannels > 1 && m_writeBuffer.GetBuffer() && !m_writeBuffer.SetBufSize(WriteBufferSize(pCopy->nChannels)))
        return E_OUTOFMEMORY;
    return S_OK;
}

LONG CRiffWaveFile::Write(const void* pData, LONG lFrames)
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!IsOpen() || !pwfx || !pData || lFrames <= 0 || !IsWriteMode())
        return 0;
    const LONGLONG llBytes = static_cast<LONGLONG>(lFrames) * pwfx->nBlockAlign;
    // No image grows past what its 32-bit sizes can hold.
    if (!FitsImage(m_llPosition + static_cast<LONGLONG>(m_cbFill) + llBytes) || llBytes > 0x7FFFFFFF)
        return 0;
    // A gap a seek left before these frames is data, filled first (nothing is buffered then).
    if (m_cbFill == 0 && FAILED(FillGap()))
        return 0;
    if (!IsUnbuffered())
    {
        DWORD cbDone = 0;
        WriteAt(m_hFile, m_llPosition, pData, static_cast<DWORD>(llBytes), &cbDone, TRUE);
        m_llPosition += cbDone;
        NoteDataEnd(m_llPosition);
        return static_cast<LONG>(cbDone / pwfx->nBlockAlign);
    }
    return CopyIntoHalves(static_cast<const BYTE*>(pData), lFrames, false);
}

LONG CRiffWaveFile::WriteFrames(const void* pData, LONG lFrames)
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!IsOpen() || !pwfx || !pData || lFrames <= 0 || !IsWriteMode() || !m_writeBuffer.GetBuffer())
        return 0;
    const LONGLONG llBytes = static_cast<LONGLONG>(lFrames) * pwfx->nBlockAlign;
    // The halves not yet written count as written for the limit: they will be.
    LONGLONG llQueued = static_cast<LONGLONG>(m_cbFill) - static_cast<LONGLONG>(m_cbHandedOver) +
                        (m_lPendingHalf.load(std::memory_order_acquire) ? static_cast<LONGLONG>(HalfSize()) : 0);
    if (!FitsImage(m_llPosition + llQueued + llBytes))
        return 0;
    return CopyIntoHalves(static_cast<const BYTE*>(pData), lFrames, true);
}

// The buffer is two halves. Write uses only the first: a full half is written at once. For
// WriteFrames a full half is handed to the disk reader (marked pending) unless the other half
// is still pending, which is an overrun: the call answers 0 and the full half stays where it
// is until a later call can hand it over.
LONG CRiffWaveFile::CopyIntoHalves(const BYTE* pData, LONG lFrames, bool bDeferred)
{
    const DWORD dwAlign = GetFormat()->nBlockAlign;
    const SIZE_T cbHalf = HalfSize();
    BYTE* pBuffer = m_writeBuffer.GetBuffer();
    if (!pBuffer || cbHalf == 0)
        return 0;
    SIZE_T cbRemaining = static_cast<SIZE_T>(lFrames) * dwAlign;
    for (;;)
    {
        const bool bFirstFull = m_cbFill == cbHalf && m_cbHandedOver == 0;
        const bool bSecondFull = m_cbFill == 2 * cbHalf;
        if (bFirstFull || bSecondFull)
        {
            if (!bDeferred)
            {
                if (!WriteAt(m_hFile, m_llPosition, pBuffer, static_cast<DWORD>(cbHalf), nullptr, TRUE))
                    return 0;
                m_llPosition += cbHalf;
                NoteDataEnd(m_llPosition);
                m_cbFill = 0;
            }
            else
            {
                if (m_lPendingHalf.load(std::memory_order_acquire) != 0)
                    return 0;
                m_lPendingHalf.store(bFirstFull ? 1 : 2, std::memory_order_release);
                m_bHalfCounted.store(true, std::memory_order_release);
                g_lPendingHalves.fetch_add(1, std::memory_order_acq_rel);
                if (bSecondFull)
                    m_cbFill = m_cbHandedOver = 0;
                else
                    m_cbHandedOver = cbHalf;
            }
        }
        if (cbRemaining == 0)
            break;
        const SIZE_T cbBoundary = (m_cbFill < cbHalf || !bDeferred) ? cbHalf : 2 * cbHalf;
        const SIZE_T cbCopy = std::min(cbRemaining, cbBoundary - m_cbFill);
        std::memcpy(pBuffer + m_cbFill, pData, cbCopy);
        m_cbFill += cbCopy;
        pData += cbCopy;
        cbRemaining -= cbCopy;
    }
    return lFrames;
}

void CRiffWaveFile::SetCacheLock(BOOL bOn)
{
    CCritSecLock lock(GetFlushLock());
    auto& files = DeferredSet();
    auto it = std::find(files.begin(), files.end(), this);
    if (bOn && it == files.end())
        files.push_back(this);
    else if (!bOn && it != files.end())
        files.erase(it);
    // Only this file's own half leaves the count: the halves other take files handed over
    // stay counted, so the disk reader still writes them.
    m_lPendingHalf.store(0, std::memory_order_release);
    UncountHalf();
}

void CRiffWaveFile::UncountHalf()
{
    if (m_bHalfCounted.exchange(false, std::memory_order_acq_rel))
        g_lPendingHalves.fetch_sub(1, std::memory_order_acq_rel);
}

HRESULT CRiffWaveFile::FlushHalf(BOOL bWait)
{
    const LONG lHalf = m_lPendingHalf.load(std::memory_order_acquire);
    const SIZE_T cbHalf = HalfSize();
    const BYTE* pHalf = m_writeBuffer.GetBuffer() + (lHalf == 2 ? cbHalf : 0);
    if (!WriteAt(m_hFile, m_llPosition, pHalf, static_cast<DWORD>(cbHalf), nullptr, bWait))
        return E_AUD_WRITE_FAILED;
    m_llPosition += cbHalf;
    NoteDataEnd(m_llPosition);
    m_lPendingHalf.store(0, std::memory_order_release);
    return S_OK;
}

HRESULT CRiffWaveFile::FlushDeferredWrites()
{
    CCritSecLock lock(GetFlushLock());
    const bool bMultiple = GetTransport()->GetFlushMultiple() != 0;
    std::vector<HANDLE> events;
    for (CRiffWaveFile* pFile : DeferredSet())
    {
        // A half whose write failed stays marked (the file overruns) but is no longer counted:
        // Close tries it once more.
        if (pFile->m_lPendingHalf.load(std::memory_order_acquire) == 0 || !pFile->m_bHalfCounted.load(std::memory_order_acquire))
            continue;
        pFile->UncountHalf();
        HRESULT hr = pFile->FlushHalf(bMultiple ? FALSE : TRUE);
        if (FAILED(hr))
            return hr;
        if (bMultiple && pFile->m_pOverlapped)
            events.push_back(pFile->m_pOverlapped->hEvent);
    }
    // The writes issued without waiting end together, within 5 s.
    for (size_t i = 0; i < events.size(); i += MAXIMUM_WAIT_OBJECTS)
    {
        DWORD n = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, events.size() - i));
        DWORD dwWait = WaitForMultipleObjects(n, events.data() + i, TRUE, 5000);
        if (dwWait >= WAIT_OBJECT_0 + n)
            return E_FAIL;
    }
    return S_OK;
}

LONG CRiffWaveFile::GetPendingHalfCount()
{
    return g_lPendingHalves.load(std::memory_order_acquire);
}

HRESULT CRiffWaveFile::SetAcidInfo(BOOL bStretch, BOOL bLoop, BOOL bRootSet, LONG lBeats, int nKey,
                                   const LONG* plSliceStarts, int nSlices)
{
    if (!plSliceStarts || nSlices < 0)
    {
        DropAcid();
        return S_OK;
    }
    std::unique_ptr<BYTE[]> pHeader(new (std::nothrow) BYTE[24]);
    const int cbStretch = 28 + 32 * nSlices;
    std::unique_ptr<BYTE[]> pStretch(new (std::nothrow) BYTE[cbStretch]);
    if (!pHeader || !pStretch)
        return E_OUTOFMEMORY;
    std::memset(pHeader.get(), 0, 24);
    std::memset(pStretch.get(), 0, cbStretch);
    BYTE* h = pHeader.get();
    h[0] = static_cast<BYTE>((bLoop ? 0 : (bStretch ? 4 : 1)) + (bRootSet ? 2 : 0));
    h[4] = static_cast<BYTE>(nKey >= 3 ? nKey - 3 : nKey + 9);
    h[7] = 0x80;
    Put32(h + 12, static_cast<DWORD>(lBeats));
    h[16] = 4;
    h[18] = 4;
    // Beats per minute of the whole image; 0 when its length or rate is not known.
    float fTempo = 0.0f;
    const WAVEFORMATEX* pwfx = GetFormat();
    LONG lFrames = GetFrameCount();
    if (pwfx && pwfx->nSamplesPerSec && lFrames > 0)
        fTempo = static_cast<float>(lBeats / (static_cast<double>(lFrames) / pwfx->nSamplesPerSec / 60.0));
    std::memcpy(h + 20, &fTempo, 4);
    BYTE* s = pStretch.get();
    const DWORD head[7] = {28, static_cast<DWORD>(nSlices), 65, 5, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        Put32(s + 4 * i, head[i]);
    for (int n = 0; n < nSlices; ++n)
    {
        DWORD start = static_cast<DWORD>(plSliceStarts[n]);
        const DWORD slice[8] = {0, 0x014CB424, start, 0, start, 0, 0, 47};
        for (int i = 0; i < 8; ++i)
            Put32(s + 28 + 32 * n + 4 * i, slice[i]);
    }
    m_pAcidHeader = std::move(pHeader);
    m_cbAcidHeader = 24;
    m_pAcidStretch = std::move(pStretch);
    m_cbAcidStretch = cbStretch;
    m_bAcid = TRUE;
    m_bStretch = TRUE;
    return S_OK;
}

HRESULT CRiffWaveFile::SetAcidBlocks(const void* pHeader, int cbHeader, const void* pStretch, int cbStretch)
{
    if (!pHeader || cbHeader < 24 || cbStretch < 0 || (cbStretch > 0 && !pStretch))
        return E_INVALIDARG;
    std::unique_ptr<BYTE[]> pAcid(new (std::nothrow) BYTE[cbHeader]);
    std::unique_ptr<BYTE[]> pStrc(cbStretch ? new (std::nothrow) BYTE[cbStretch] : nullptr);
    if (!pAcid || (cbStretch && !pStrc))
        return E_OUTOFMEMORY;
    std::memcpy(pAcid.get(), pHeader, cbHeader);
    if (cbStretch)
        std::memcpy(pStrc.get(), pStretch, cbStretch);
    m_pAcidHeader = std::move(pAcid);
    m_cbAcidHeader = cbHeader;
    m_pAcidStretch = std::move(pStrc);
    m_cbAcidStretch = cbStretch;
    m_bAcid = TRUE;
    m_bStretch = cbStretch > 0;
    return S_OK;
}

HRESULT CRiffWaveFile::SetBroadcastWave(const CBroadcastWave* pRecord)
{
    if (!pRecord)
    {
        m_pBroadcastWave.reset();
        return S_OK;
    }
    std::unique_ptr<CBroadcastWave> pCopy(new (std::nothrow) CBroadcastWave(*pRecord));
    if (!pCopy)
        return E_FAIL;
    m_pBroadcastWave = std::move(pCopy);
    return S_OK;
}

// The unwritten tail, padded with zeros and a "PAD " chunk to the next page boundary, so the
// file stays in whole pages; the data size grows by the tail only.
HRESULT CRiffWaveFile::WriteTail()
{
    const SIZE_T cbHalf = HalfSize();
    BYTE* pBuffer = m_writeBuffer.GetBuffer();
    const SIZE_T cbTail = m_cbFill - m_cbHandedOver;
    if (!pBuffer || cbTail == 0)
        return S_OK;
    const SIZE_T P = kWavePageSize;
    const SIZE_T cbHalfEnd = m_cbHandedOver == 0 ? cbHalf : 2 * cbHalf;
    SIZE_T r = (P - cbTail % P) % P;
    if (r > 0 && r < 8 && m_cbFill + r + P <= cbHalfEnd)
        r += P;
    const bool bSplit = r > 0 && r < 8;
    if (!FitsImage(m_llPosition + static_cast<LONGLONG>(cbTail + r + (bSplit ? P : 0))))
        return E_AUD_WRITE_FAILED;
    BYTE* pTail = pBuffer + m_cbHandedOver;
    std::memset(pBuffer + m_cbFill, 0, r);
    BYTE header[8];
    PutTag(header, "PAD ", static_cast<DWORD>(bSplit ? r + P - 8 : r - 8));
    if (r >= 8)
        std::memcpy(pBuffer + m_cbFill, header, 8);
    else if (bSplit)
        std::memcpy(pBuffer + m_cbFill, header, r);  // the rest of the header begins the next page
    if (!WriteAt(m_hFile, m_llPosition, pTail, static_cast<DWORD>(cbTail + r), nullptr, TRUE))
        return E_AUD_WRITE_FAILED;
    LONGLONG llAt = m_llPosition + static_cast<LONGLONG>(cbTail + r);
    if (bSplit)
    {
        CAutoBuf page(P);
        if (!page.Get())
            return E_OUTOFMEMORY;
        std::memcpy(page.Get(), header + r, 8 - r);
        if (!WriteAt(m_hFile, llAt, page.Get(), static_cast<DWORD>(P), nullptr, TRUE))
            return E_AUD_WRITE_FAILED;
        llAt += P;
    }
    NoteDataEnd(m_llPosition + static_cast<LONGLONG>(cbTail));
    m_llPosition = llAt;
    return S_OK;
}

void CRiffWaveFile::NoteDataEnd(LONGLONG llEnd)
{
    m_llDataWritten = std::max(m_llDataWritten, llEnd - m_llDataOffset);
}

// The gap between the data and a position a seek moved past it becomes data. It reads as
// silence: the file system's zeros for signed samples; 8-bit samples (unsigned, silent at
// 0x80) are written.
HRESULT CRiffWaveFile::FillGap()
{
    const LONGLONG llEnd = m_llDataOffset + m_llDataWritten;
    if (m_llPosition <= llEnd)
        return S_OK;
    if (!FitsImage(m_llPosition))
        return E_AUD_WRITE_FAILED;
    const WAVEFORMATEX* pwfx = GetFormat();
    if (pwfx && pwfx->wBitsPerSample == 8)
    {
        BYTE silence[4096];
        std::memset(silence, 0x80, sizeof(silence));
        for (LONGLONG at = llEnd; at < m_llPosition;)
        {
            const DWORD cb = static_cast<DWORD>(std::min<LONGLONG>(sizeof(silence), m_llPosition - at));
            if (!WriteAt(m_hFile, at, silence, cb, nullptr, TRUE))
                return E_AUD_WRITE_FAILED;
            at += cb;
        }
    }
    NoteDataEnd(m_llPosition);
    return S_OK;
}

HRESULT CRiffWaveFile::WriteAcidBlock()
{
    if (!m_bAcid || !m_pAcidHeader)
        return S_OK;
    const DWORD cbStretch = m_pAcidStretch ? static_cast<DWORD>(m_cbAcidStretch) : 0;
    const DWORD cb = 8 + static_cast<DWORD>(m_cbAcidHeader) + 8 + cbStretch;
    if (!FitsImage(m_llPosition + cb))
        return E_AUD_WRITE_FAILED;
    CAutoBuf block(cb);
    if (!block.Get())
        return E_OUTOFMEMORY;
    BYTE* p = block.Get();
    PutTag(p, "acid", static_cast<DWORD>(m_cbAcidHeader));
    std::memcpy(p + 8, m_pAcidHeader.get(), m_cbAcidHeader);
    PutTag(p + 8 + m_cbAcidHeader, "strc", cbStretch);
    if (cbStretch)
        std::memcpy(p + 16 + m_cbAcidHeader, m_pAcidStretch.get(), cbStretch);
    if (!WriteAt(m_hFile, m_llPosition, p, cb, nullptr, TRUE))
        return E_AUD_WRITE_FAILED;
    m_llPosition += cb;
    return S_OK;
}

// The image's RIFF (or LIST) size and data size, and for an appended image the file's outer
// RIFF size, read back and rewritten in the header pages.
HRESULT CRiffWaveFile::FixSizes()
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_hFile, &size))
        return E_AUD_READ_FAILED;
    const LONGLONG llEnd = size.QuadPart;
    if (llEnd - m_llHeaderOffset - 8 > 0xFFFFFFFFLL || m_llDataWritten > 0xFFFFFFFFLL || llEnd - 8 > 0xFFFFFFFFLL)
        return E_AUD_WRITE_FAILED;
    CCritSecLock lock(GetWaveOpenLock());
    CVirtualPages* pHeader = GetWaveHeaderBuffer();
    if (!pHeader)
        return E_OUTOFMEMORY;
    const DWORD H = pHeader->GetPageSize();
    BYTE* p = pHeader->GetBuffer();
    DWORD cbDone = 0;
    if (!ReadAt(m_hFile, m_llHeaderOffset, p, H, &cbDone, TRUE) || cbDone != H)
        return E_AUD_READ_FAILED;
    Put32(p + 4, static_cast<DWORD>(llEnd - m_llHeaderOffset - 8));
    const LONGLONG llDataWord = m_llDataOffset - 4 - m_llHeaderOffset;
    if (llDataWord >= 8 && llDataWord + 4 <= H)
        Put32(p + llDataWord, static_cast<DWORD>(m_llDataWritten));
    if (!WriteAt(m_hFile, m_llHeaderOffset, p, H, nullptr, TRUE))
        return E_AUD_READ_FAILED;
    if (m_llHeaderOffset != 0)
    {
        if (!ReadAt(m_hFile, 0, p, H, &cbDone, TRUE) || cbDone != H)
            return E_AUD_READ_FAILED;
        Put32(p + 4, static_cast<DWORD>(llEnd - 8));
        if (!WriteAt(m_hFile, 0, p, H, nullptr, TRUE))
            return E_AUD_READ_FAILED;
        m_llHeaderOffset = 0;
    }
    return S_OK;
}

HRESULT CRiffWaveFile::Close()
{
    if (!IsOpen())
        return S_OK;
    if (IsWriteMode() && GetFormat())
    {
        {
            // The disk reader flushes under the same lock: a half is written once.
            CCritSecLock lock(GetFlushLock());
            const auto& files = DeferredSet();
            bool bDeferred = std::find(files.begin(), files.end(), this) != files.end();
            if (bDeferred && m_lPendingHalf.load(std::memory_order_acquire) != 0)
            {
                UncountHalf();
                HRESULT hr = FlushHalf(TRUE);
                if (FAILED(hr))
                    return hr;
            }
        }
        if (!m_bTailWritten)
        {
            HRESULT hr = FillGap();
            if (SUCCEEDED(hr))
                hr = WriteTail();
            if (FAILED(hr))
                return hr;
            m_bTailWritten = true;
        }
        if (!m_bAcidWritten)
        {
            HRESULT hr = WriteAcidBlock();
            if (FAILED(hr))
                return hr;
            m_bAcidWritten = true;
        }
        {
            // A preallocation the writes did not fill is not left inside the image; a gap a
            // seek left at the end is in it.
            LARGE_INTEGER size{}, at{};
            at.QuadPart = m_llPosition;
            if (!GetFileSizeEx(m_hFile, &size))
                return E_AUD_WRITE_FAILED;
            const bool bCut = MayTruncate() && size.QuadPart > m_llPosition;
            const bool bExtend = size.QuadPart < m_llPosition;
            CWriteMark write;
            if ((bCut || bExtend) && !(SetFilePointerEx(m_hFile, at, nullptr, FILE_BEGIN) && SetEndOfFile(m_hFile)))
                return E_AUD_WRITE_FAILED;
        }
        HRESULT hr = FixSizes();
        if (FAILED(hr))
            return hr;
        m_writeBuffer.Free();
        m_cbFill = 0;
        m_cbHandedOver = 0;
    }
    else if (IsWriteMode())
    {
        m_writeBuffer.Free();
        m_cbFill = 0;
        m_cbHandedOver = 0;
    }
    SetCacheLock(FALSE);
    ReleaseHandles();
    return S_OK;
}
