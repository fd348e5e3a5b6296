/*
 * Implements a COM stream whose bytes live in a movable global memory block. A stream and its
 * clones share one CBlock, which holds the handle, the logical size and the mutex, while each
 * stream keeps its own position under that same mutex. Read and Write lock the handle only around
 * the copy, and growth goes through SetSizeLocked, which may replace the handle for all sharers at
 * once. The two free functions at the end create a stream and get the handle back from one.
 */
#include "CHGlobalStream.h"

#include "Memory.h"

#include <cstring>
#include <new>

CHGlobalStream::CBlock::~CBlock()
{
    // Runs when the last stream sharing the block lets go, so the mutex is not needed here.
    if (deleteOnRelease && hGlobal)
        GlobalFree(hGlobal);
}

CHGlobalStream::CHGlobalStream(std::shared_ptr<CBlock> block) : m_block(std::move(block)) {}

HRESULT CHGlobalStream::Create(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    auto block = std::make_shared<CBlock>();
    if (!hGlobal)
    {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
        if (!hGlobal)
            return E_OUTOFMEMORY;
        block->size = 0;
    }
    else
    {
        // For a caller's handle the stream starts as long as the allocation, which GlobalSize may
        // report larger than was asked for.
        block->size = GlobalSize(hGlobal);
    }
    block->hGlobal = hGlobal;
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    auto* stream = new (std::nothrow) CHGlobalStream(std::move(block));
    if (!stream)
        return E_OUTOFMEMORY;
    *ppstm = stream;
    return S_OK;
}

HGLOBAL CHGlobalStream::GetHGlobal()
{
    std::lock_guard<std::mutex> lock(m_block->lock);
    return m_block->hGlobal;
}

HRESULT CHGlobalStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(m_block->lock);
    ULONG n = 0;
    // Past the end, the unsigned subtraction would wrap, hence the test first. With size 10 and
    // position 8, a request for 5 bytes gives n = 2; at position 12 it gives 0, still with S_OK.
    if (m_position < m_block->size)
        n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_block->size - m_position));
    if (n)
    {
        const BYTE* data = static_cast<const BYTE*>(GlobalLock(m_block->hGlobal));
        if (!data)
            return STG_E_READFAULT;
        std::memcpy(pv, data + m_position, n);
        GlobalUnlock(m_block->hGlobal);
        m_position += n;
    }
    if (pcbRead)
        *pcbRead = n;
    return S_OK;
}

HRESULT CHGlobalStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    if (cb == 0)
        return S_OK;
    std::lock_guard<std::mutex> lock(m_block->lock);
    ULONGLONG end = m_position + cb;
    // Grows before copying, so a failed resize leaves size and position as they were. Size 10,
    // position 8 and cb 5 give end = 13.
    if (end > m_block->size)
    {
        HRESULT hr = SetSizeLocked(end);
        if (FAILED(hr))
            return hr;
    }
    BYTE* data = static_cast<BYTE*>(GlobalLock(m_block->hGlobal));
    if (!data)
        return STG_E_WRITEFAULT;
    std::memcpy(data + m_position, pv, cb);
    GlobalUnlock(m_block->hGlobal);
    m_position = end;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CHGlobalStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    std::lock_guard<std::mutex> lock(m_block->lock);
    LONGLONG base;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_block->size); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    if (target < 0 || (dlibMove.QuadPart > 0 && target < base))
        return STG_E_INVALIDFUNCTION;
    // A position beyond the end is accepted: Read then returns no bytes, and the next non-empty
    // Write extends the block.
    m_position = static_cast<ULONGLONG>(target);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_position;
    return S_OK;
}

// The caller must already hold the block's lock; the mutex is not recursive, so taking it here
// would deadlock. Positions are left alone, even when the block shrinks below them.
HRESULT CHGlobalStream::SetSizeLocked(ULONGLONG size)
{
    if (size > 0x7FFFFFFFull)
        return STG_E_MEDIUMFULL;
    if (size != GlobalSize(m_block->hGlobal))
    {
        // On failure the old handle stays in the block with its size unchanged.
        HGLOBAL resized = GlobalReAlloc(m_block->hGlobal, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
        if (!resized)
            return E_OUTOFMEMORY;
        m_block->hGlobal = resized;
    }
    m_block->size = size;
    return S_OK;
}

HRESULT CHGlobalStream::SetSize(ULARGE_INTEGER libNewSize)
{
    std::lock_guard<std::mutex> lock(m_block->lock);
    return SetSizeLocked(libNewSize.QuadPart);
}

HRESULT CHGlobalStream::Commit(DWORD)
{
    return S_OK;
}

HRESULT CHGlobalStream::Stat(STATSTG* pstatstg, DWORD)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    // Zeroing leaves the name pointer null, so the caller gets no string to free.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    std::lock_guard<std::mutex> lock(m_block->lock);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_block->size;
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
}

HRESULT CHGlobalStream::Clone(IStream** ppstm)
{
    if (!ppstm)
        return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    auto* clone = new (std::nothrow) CHGlobalStream(m_block);
    if (!clone)
        return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> lock(m_block->lock);
    // The clone starts at this stream's position, and the two move independently from then on.
    clone->m_position = m_position;
    *ppstm = clone;
    return S_OK;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm)
{
    return CHGlobalStream::Create(hGlobal, fDeleteOnRelease, ppstm);
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal)
{
    if (!phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    // The cast gives null for a null pointer and for any other IStream implementation; both end in
    // E_INVALIDARG.
    auto* stream = dynamic_cast<CHGlobalStream*>(pstm);
    if (!stream)
        return E_INVALIDARG;
    *phglobal = stream->GetHGlobal();
    return S_OK;
}
