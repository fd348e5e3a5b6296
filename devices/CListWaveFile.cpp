/*
 * Forwards the wave file calls to an inner file object, which the first WriteHeader closes and
 * opens again, while the format is answered from a block kept here. WriteHeader has to come before
 * Write, because until then the inner object still stands on whatever it had open. With a null
 * inner file the calls answer with failure or neutral values.
 */
#include "CListWaveFile.h"

#include <algorithm>
#include <cstring>

CListWaveFile::CListWaveFile(IFile* pInner, LPCWSTR pszPath, LONG lFrames)
    : m_pInner(pInner), m_path(pszPath ? pszPath : u""), m_lFrames(lFrames)
{
    // The reference taken here is the one the destructor releases; the destructor does not call
    // Close.
    if (m_pInner)
        m_pInner->AddRef();
}

CListWaveFile::~CListWaveFile()
{
    if (m_pInner)
        m_pInner->Release();
}

HRESULT CListWaveFile::Open(LPCWSTR, int, int, LONG)
{
    return E_FAIL;
}

HRESULT CListWaveFile::Close()
{
    return m_pInner ? m_pInner->Close() : S_OK;
}

BOOL CListWaveFile::IsOpen()
{
    // This is the inner object's own state, so TRUE is possible before the first WriteHeader,
    // while the first image is still open.
    return m_pInner ? m_pInner->IsOpen() : FALSE;
}

HANDLE CListWaveFile::GetHandle()
{
    return m_pInner ? m_pInner->GetHandle() : INVALID_HANDLE_VALUE;
}

const WAVEFORMATEX* CListWaveFile::GetFormat()
{
    return reinterpret_cast<const WAVEFORMATEX*>(m_format);
}

HRESULT CListWaveFile::CopyFormat(void* pDest, int cb)
{
    const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(m_format);
    // Tag 0 marks an empty block. The test comes before the pointer check, so until a header is
    // written a null destination gives E_FAIL too.
    if (pwfx->wFormatTag == 0)
        return E_FAIL;
    if (!pDest || cb < 0)
        return E_POINTER;
    // The block holds the 18 bytes of the format (and 2 more of a written header's).
    const int cbBlock = std::min<int>(pwfx->cbSize + 18, static_cast<int>(sizeof(m_format)));
    // The stored cbSize keeps its original value even when the extra bytes were cut, hence the
    // cap: cbSize 22 gives 40, cut to 20. A smaller cb shortens the copy further and still returns
    // S_OK.
    std::memcpy(pDest, m_format, static_cast<size_t>(std::min(cb, cbBlock)));
    return S_OK;
}

HRESULT CListWaveFile::WriteHeader(const WAVEFORMATEX* pwfx)
{
    if (!pwfx)
        return E_POINTER;
    if (!m_pInner)
        return E_UNEXPECTED;
    // The format's 18 bytes, and of its extra bytes what the block holds (a plain format has
    // none to read).
    std::memset(m_format, 0, sizeof(m_format));
    std::memcpy(m_format, pwfx, 18 + std::min<size_t>(pwfx->cbSize, sizeof(m_format) - 18));
    // The flag is set only after a successful Open, so a failed one is tried again by the next
    // call; later calls just pass the header on.
    if (!m_bOpened)
    {
        if (m_pInner->IsOpen())
        {
            const HRESULT hr = m_pInner->Close();
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = m_pInner->Open(m_path, 11, pwfx->nBlockAlign, m_lFrames);
        if (FAILED(hr))
            return hr;
        m_bOpened = true;
    }
    return m_pInner->WriteHeader(pwfx);
}

LONG CListWaveFile::GetFrameCount()
{
    return 0;
}

LONG CListWaveFile::SeekFrames(LONG, int)
{
    return 0;
}

LONG CListWaveFile::Write(const void* pData, LONG lFrames)
{
    return m_pInner ? m_pInner->Write(pData, lFrames) : 0;
}

HANDLE CListWaveFile::DuplicateHandle()
{
    IStreamingFile* pStreaming = nullptr;
    if (!m_pInner || FAILED(m_pInner->QueryInterface(__uuidof(IStreamingFile), reinterpret_cast<void**>(&pStreaming))))
        return INVALID_HANDLE_VALUE;
    const HANDLE h = pStreaming->DuplicateHandle();
    pStreaming->Release();
    return h;
}

LONG CListWaveFile::StreamRead(LONG lStart, LONG lReserved, StreamReadRequest* pRequest, PFN_STREAM_PIECE pfnPiece)
{
    IStreamingFile* pStreaming = nullptr;
    if (!m_pInner || FAILED(m_pInner->QueryInterface(__uuidof(IStreamingFile), reinterpret_cast<void**>(&pStreaming))))
        return -1;
    const LONG l = pStreaming->StreamRead(lStart, lReserved, pRequest, pfnPiece);
    pStreaming->Release();
    return l;
}

LONGLONG CListWaveFile::GetNestedHeaderOffset() const
{
    // The cast yields null for a null inner file as well as for one of another class.
    const auto* pWave = dynamic_cast<const CRiffWaveFile*>(m_pInner);
    return m_bOpened && pWave ? pWave->GetHeaderOffset() : 0;
}
