/*
 * Presents an MFC file as a COM stream, with an optional read-ahead block and an optional
 * write-behind block between the two. While either block is in use the stream's position differs
 * from the file's: the read block puts the file ahead of the stream, and m_bOwnPosition moves the
 * position into m_ullPosition. The two states exclude each other, because Read settles the writes
 * first and WritePosition settles the read block first. Settle and SettleWrites bring the file
 * back to the stream's position, so code that touches the file directly has to go through them.
 * The first failed write stays in m_hrWrite and stops later ones.
 */
#include "CFileStream.h"

#include "ComApi.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // The result of a write to the file that threw.
    HRESULT WriteFailure(CException* pError)
    {
        // The cause has to be read before Delete, which frees the exception.
        auto* pFileError = dynamic_cast<CFileException*>(pError);
        const bool bFull = pFileError && pFileError->m_cause == CFileException::diskFull;
        pError->Delete();
        return bFull ? STG_E_MEDIUMFULL : E_FAIL;
    }

    // The largest signed 64-bit value, since CFile::Seek takes a LONGLONG.
    constexpr ULONGLONG kMaxPosition = 0x7FFFFFFFFFFFFFFFULL;
}

// At most one of the two calls has work to do. The results are dropped, as a destructor has nobody
// to tell.
CFileStream::~CFileStream()
{
    SettleWrites();
    Settle();
}

// Both blocks are empty afterwards, so the caller may move the file: the next read or write takes
// its position from the file again. A failed write is not reported here but stays in m_hrWrite for
// Commit.
CFile* CFileStream::GetFile()
{
    SettleWrites();
    Settle();
    return m_pFile;
}

HRESULT CFileStream::WriteAt(ULONGLONG ullAt, const void* pv, ULONG cb)
{
    // After one failure nothing more goes to the file, and the first error code is the one that is
    // kept.
    if (FAILED(m_hrWrite))
        return m_hrWrite;
    try
    {
        m_pFile->Seek(static_cast<LONGLONG>(ullAt), CFile::begin);
        m_pFile->Write(pv, cb);
    }
    catch (CException* pError)
    {
        m_hrWrite = WriteFailure(pError);
    }
    return m_hrWrite;
}

HRESULT CFileStream::WriteHeld()
{
    if (m_cbHeld == 0)
        return m_hrWrite;
    const HRESULT hr = WriteAt(m_ullHeldStart, m_pHeld.get(), static_cast<ULONG>(m_cbHeld));
    // Emptied even when the write failed: the bytes are given up, and the kept failure answers for
    // them from then on.
    m_cbHeld = 0;
    return hr;
}

HRESULT CFileStream::SettleWrites()
{
    // Without its own position the stream holds no bytes either, because a write claims the
    // position before it holds anything.
    if (!m_bOwnPosition || !m_pFile)
        return m_hrWrite;
    HRESULT hr = WriteHeld();
    // Cleared before the seek, so the file's position counts again even if the seek throws. That
    // seek failure is answered once but not kept in m_hrWrite.
    m_bOwnPosition = FALSE;
    try
    {
        m_pFile->Seek(static_cast<LONGLONG>(m_ullPosition), CFile::begin);
    }
    catch (CException* pError)
    {
        pError->Delete();
        // A failed write is the more telling answer, so the seek's error does not replace it.
        if (SUCCEEDED(hr))
            hr = E_UNEXPECTED;
    }
    return hr;
}

HRESULT CFileStream::WritePosition(ULONGLONG* pullPos)
{
    if (!m_bOwnPosition)
    {
        // The read-ahead block must go first, or GetPosition would give the end of the block. With
        // a 65536-byte block read from 0 and 100 bytes used, Settle seeks back to 100 and that
        // becomes the position.
        if (!Settle())
            return E_UNEXPECTED;
        try
        {
            m_ullPosition = m_pFile->GetPosition();
        }
        catch (CException* pError)
        {
            pError->Delete();
            return E_UNEXPECTED;
        }
        m_bOwnPosition = TRUE;
    }
    *pullPos = m_ullPosition;
    return S_OK;
}

HRESULT CFileStream::Commit(DWORD)
{
    if (!m_bWriteBehind)
        return E_NOTIMPL;
    if (!m_pFile)
        return E_UNEXPECTED;
    // The position belongs to the file again afterwards; a later write claims it anew through
    // WritePosition.
    return SettleWrites();
}

BOOL CFileStream::Settle()
{
    if (m_cbAhead == 0 || !m_pFile)
        return TRUE;
    // Both positions are worked out before the counters they depend on are cleared.
    const ULONGLONG ullPos = m_ullAheadStart + m_cbUsed;
    const ULONGLONG ullFile = m_ullAheadStart + m_cbAhead;
    m_cbAhead = 0;
    m_cbUsed = 0;
    // A block used to its end leaves the file already in the right place, which saves the seek.
    if (ullPos == ullFile)
        return TRUE;
    try
    {
        m_pFile->Seek(static_cast<LONGLONG>(ullPos), CFile::begin);
    }
    catch (CException* pError)
    {
        pError->Delete();
        return FALSE;
    }
    return TRUE;
}

HRESULT CFileStream::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IStream)
    {
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // What write-behind holds goes first: the bytes are read from the file.
    const HRESULT hrHeld = SettleWrites();
    if (FAILED(hrHeld))
        return hrHeld;
    BYTE* pOut = static_cast<BYTE*>(pv);
    ULONG cbDone = 0;
    try
    {
        while (cbDone < cb)
        {
            if (m_cbUsed < m_cbAhead)
            {
                // Takes what the block still has and loops for the rest: with 10 bytes left and 25
                // asked for, 10 are copied here and 15 come from the next block.
                const size_t n = std::min<size_t>(m_cbAhead - m_cbUsed, cb - cbDone);
                std::memcpy(pOut + cbDone, m_ahead.data() + m_cbUsed, n);
                m_cbUsed += n;
                cbDone += static_cast<ULONG>(n);
                continue;
            }
            // The block is used up: the file stands at the stream's position.
            if (!m_bReadAhead)
            {
                cbDone += m_pFile->Read(pOut + cbDone, cb - cbDone);
                break;
            }
            // The file stands at the end of a used-up block, so its position is known without
            // asking. It has to be computed before the counters are cleared.
            const ULONGLONG ullPos = m_cbAhead ? m_ullAheadStart + m_cbAhead : m_pFile->GetPosition();
            m_cbAhead = 0;
            m_cbUsed = 0;
            // A request of a whole block or more goes straight into the caller's memory. The block
            // stays empty, so the file's position is the stream's.
            if (cb - cbDone >= kReadAhead)
            {
                cbDone += m_pFile->Read(pOut + cbDone, cb - cbDone);
                break;
            }
            if (m_ahead.empty())
                m_ahead.resize(kReadAhead);
            const UINT n = m_pFile->Read(m_ahead.data(), static_cast<UINT>(kReadAhead));
            // End of file: the call still succeeds, and the caller learns of the short read from
            // *pcbRead.
            if (n == 0)
                break;
            m_ullAheadStart = ullPos;
            m_cbAhead = n;
        }
    }
    catch (CException* pError)
    {
        pError->Delete();
        // The file's position after a failed read is unknown; the bytes already read are not
        // counted as read, as the failure is the result.
        m_cbAhead = 0;
        m_cbUsed = 0;
        return E_UNEXPECTED;
    }
    catch (const std::bad_alloc&)
    {
        Settle();
        return E_OUTOFMEMORY;
    }
    if (pcbRead)
        *pcbRead = cbDone;
    return S_OK;
}

HRESULT CFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    if (m_bWriteBehind)
    {
        // The common case first: a few bytes after what is held, with room for them.
        if (m_bOwnPosition && m_cbHeld != 0 && cb != 0 && m_ullPosition == m_ullHeldStart + m_cbHeld &&
            cb <= kWriteBehind - m_cbHeld && SUCCEEDED(m_hrWrite))
        {
            // Held bytes imply that m_pHeld is allocated, and m_cbHeld stays within kWriteBehind,
            // so the room computed above cannot wrap.
            std::memcpy(m_pHeld.get() + m_cbHeld, pv, cb);
            m_cbHeld += cb;
            m_ullPosition += cb;
            if (pcbWritten)
                *pcbWritten = cb;
            return S_OK;
        }
        const HRESULT hr = WriteBehind(pv, cb);
        if (FAILED(hr))
            return hr;
    }
    else
    {
        // The file may stand ahead of the stream after a buffered read; writing without this would
        // put the bytes behind the block instead of at the stream's position.
        if (!Settle())
            return E_FAIL;
        try
        {
            m_pFile->Write(pv, cb);
        }
        catch (CException* pError)
        {
            return WriteFailure(pError);
        }
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CFileStream::WriteBehind(const void* pv, ULONG cb)
{
    if (FAILED(m_hrWrite))
        return m_hrWrite;
    ULONGLONG ullPos = 0;
    if (FAILED(WritePosition(&ullPos)))
        return E_FAIL;
    if (cb == 0)
        return S_OK;
    // Keeps the end of the write within signed 64-bit range, so the sums below cannot wrap.
    if (ullPos > kMaxPosition - cb)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (m_cbHeld != 0)
    {
        if (ullPos + cb <= m_ullHeldStart)
        {
            // Wholly before what is held (a chunk's length filled in after its start was
            // written): to the file on its own, the held bytes staying.
            hr = WriteAt(ullPos, pv, cb);
            // The position moves only when the bytes reached the file.
            if (SUCCEEDED(hr))
                m_ullPosition = ullPos + cb;
            return hr;
        }
        // Across the start or away from the end of what is held, or more than it may hold:
        // what is held goes first.
        if (ullPos < m_ullHeldStart || ullPos > m_ullHeldStart + m_cbHeld ||
            ullPos + cb - m_ullHeldStart > kWriteBehind)
        {
            // With bytes 100 to 199 held, a write of 20 at 90 crosses the start and one at 300
            // would leave a gap, so both come here. A write of 80 at 150 joins the block, which
            // then holds 130 bytes.
            hr = WriteHeld();
            if (FAILED(hr))
                return hr;
        }
    }
    if (m_cbHeld == 0)
    {
        // A piece as large as the block gains nothing from being copied, so it goes directly to
        // the file.
        if (cb >= kWriteBehind)
        {
            hr = WriteAt(ullPos, pv, cb);
            if (SUCCEEDED(hr))
                m_ullPosition = ullPos + cb;
            return hr;
        }
        m_ullHeldStart = ullPos;
    }
    if (!m_pHeld)
    {
        // Its pages are taken as they are written.
        m_pHeld.reset(new (std::nothrow) BYTE[kWriteBehind]);
        if (!m_pHeld)
            return E_OUTOFMEMORY;
    }
    const size_t at = static_cast<size_t>(ullPos - m_ullHeldStart);
    std::memcpy(m_pHeld.get() + at, pv, cb);
    // The maximum matters when held bytes are overwritten: 4 bytes at offset 10 of 100 held must
    // leave the count at 100.
    m_cbHeld = std::max(m_cbHeld, at + cb);
    m_ullPosition = ullPos + cb;
    return S_OK;
}

HRESULT CFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (!m_pFile)
        return E_UNEXPECTED;
    UINT nFrom;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET:
        nFrom = CFile::begin;
        break;
    case STREAM_SEEK_CUR:
        nFrom = CFile::current;
        break;
    case STREAM_SEEK_END:
        nFrom = CFile::end;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // With a read block present the stream has no position of its own, so that case is handled
    // below.
    if (m_bWriteBehind && m_cbAhead == 0)
        return SeekBehind(dlibMove.QuadPart, nFrom, plibNewPosition);
    if (m_cbAhead != 0 && nFrom != CFile::end)
    {
        // Inside the read-ahead block (its end included) the stream moves in memory only.
        const ULONGLONG ullBase = nFrom == CFile::begin ? 0 : m_ullAheadStart + m_cbUsed;
        // A backward move relies on unsigned wraparound, and the comparison with ullBase rejects a
        // target that passed 0 or overflowed. With a block of 500 bytes at 1000 and 200 used, a
        // move of -150 gives 1050 and m_cbUsed 50; -300 gives 900, outside the block, and needs a
        // real seek.
        const ULONGLONG ullTarget = ullBase + static_cast<ULONGLONG>(dlibMove.QuadPart);
        const bool bForward = dlibMove.QuadPart >= 0;
        if ((bForward ? ullTarget >= ullBase : ullTarget < ullBase) && ullTarget >= m_ullAheadStart &&
            ullTarget <= m_ullAheadStart + m_cbAhead)
        {
            m_cbUsed = static_cast<size_t>(ullTarget - m_ullAheadStart);
            if (plibNewPosition)
                plibNewPosition->QuadPart = ullTarget;
            return S_OK;
        }
    }
    // A move relative to the current position is right only once the file stands where the stream
    // does.
    if (!Settle())
        return E_UNEXPECTED;
    try
    {
        const ULONGLONG ullPos = m_pFile->Seek(dlibMove.QuadPart, nFrom);
        if (plibNewPosition)
            plibNewPosition->QuadPart = ullPos;
    }
    catch (CException* pError)
    {
        pError->Delete();
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT CFileStream::SeekBehind(LONGLONG llMove, UINT nFrom, ULARGE_INTEGER* plibNewPosition)
{
    ULONGLONG ullBase = 0;
    if (nFrom == CFile::current)
    {
        if (FAILED(WritePosition(&ullBase)))
            return E_UNEXPECTED;
    }
    else if (nFrom == CFile::end)
    {
        try
        {
            ullBase = m_pFile->GetLength();
        }
        catch (CException* pError)
        {
            pError->Delete();
            return E_UNEXPECTED;
        }
        // Held bytes may reach past the end of the file: with a length of 1000 and 200 bytes held
        // from 900, the end is 1100.
        if (m_cbHeld != 0)
            ullBase = std::max<ULONGLONG>(ullBase, m_ullHeldStart + m_cbHeld);
    }
    // Before the start or past what a file may hold, as the file's own seek would refuse.
    const ULONGLONG ullMove = llMove < 0 ? 0 - static_cast<ULONGLONG>(llMove) : static_cast<ULONGLONG>(llMove);
    // Working with the size of the move lets even the most negative LONGLONG be negated. From 100,
    // a move of -40 gives 60 and one of -101 is refused.
    if (llMove < 0 ? ullMove > ullBase : ullMove > kMaxPosition - ullBase)
        return E_UNEXPECTED;
    m_ullPosition = llMove < 0 ? ullBase - ullMove : ullBase + ullMove;
    // The file is not moved; held bytes keep their place, and WriteBehind decides at the next
    // write whether they can stay.
    m_bOwnPosition = TRUE;
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_ullPosition;
    return S_OK;
}

HRESULT CFileStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    // Zeroing also leaves pwcsName null, which the error path below tests before freeing.
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!(grfStatFlag & STATFLAG_NONAME))
    {
        static const WCHAR kName[] = u"FileStream";
        // The caller frees the name with CoTaskMemFree; the size includes the terminator.
        auto* pName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(kName)));
        if (!pName)
            return E_OUTOFMEMORY;
        std::memcpy(pName, kName, sizeof(kName));
        pstatstg->pwcsName = pName;
    }
    pstatstg->type = STGTY_STREAM;
    try
    {
        pstatstg->cbSize.QuadPart = m_pFile->GetLength();
        // Counts held bytes the file does not have yet, as SeekBehind does for the end.
        if (m_cbHeld != 0)
            pstatstg->cbSize.QuadPart = std::max<ULONGLONG>(pstatstg->cbSize.QuadPart, m_ullHeldStart + m_cbHeld);
    }
    catch (CException* pError)
    {
        pError->Delete();
        if (pstatstg->pwcsName)
            CoTaskMemFree(pstatstg->pwcsName);
        pstatstg->pwcsName = nullptr;
        return E_UNEXPECTED;
    }
    return S_OK;
}
