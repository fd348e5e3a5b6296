/*
 * Keeps a file's contents in one block of memory, with a position, a file length and a separate
 * capacity. Write and SetLength call GrowFile when they need more than the capacity, and it
 * obtains memory through the virtual Alloc and Realloc. The position may lie beyond the length,
 * but the length stays within the capacity. m_bAutoDelete decides whether Close and Attach release
 * the block through Free.
 */
#include "CMemFile.h"

#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE)
{
}

// The delegated constructor runs first, so Attach finds a null buffer and has nothing to release.
CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    CMemFile::Abort();
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    ASSERT(m_lpBuffer == nullptr);
    if (m_lpBuffer != nullptr && m_bAutoDelete)
        Free(m_lpBuffer);
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    m_nBufferSize = lpBuffer != nullptr ? nBufferSize : 0;
    // With nGrowBytes 0 the buffer's bytes are the file's contents and stay the caller's.
    // Otherwise the buffer is spare capacity for an empty file, which takes ownership of it.
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_lpBuffer = lpBuffer;
    m_bAutoDelete = nGrowBytes != 0;
}

BYTE* CMemFile::Detach()
{
    BYTE* lpBuffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return lpBuffer;
}

BOOL CMemFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    (void)lpszFileName;
    (void)nOpenFlags;
    if (pError != nullptr)
    {
        pError->m_cause = CFileException::genericException;
        pError->m_lOsError = ERROR_NOT_SUPPORTED;
    }
    return FALSE;  // a memory file has no name to open
}

BYTE* CMemFile::Alloc(SIZE_T nBytes)
{
    return static_cast<BYTE*>(std::malloc(nBytes));
}

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes)
{
    return static_cast<BYTE*>(std::realloc(lpMem, nBytes));
}

void CMemFile::Free(BYTE* lpMem)
{
    std::free(lpMem);
}

void CMemFile::GrowFile(SIZE_T dwNewLen)
{
    if (dwNewLen <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();  // a fixed buffer
    // Each step is the larger of half the size so far and m_nGrowBytes. With 1024, a request for
    // 3000 bytes from empty goes 1024, 2048, 3072; from 4096 the next step is 2048.
    SIZE_T newBufferSize = m_nBufferSize;
    while (newBufferSize < dwNewLen)
    {
        SIZE_T step = newBufferSize / 2 > m_nGrowBytes ? newBufferSize / 2 : m_nGrowBytes;
        newBufferSize += step;
    }
    // The result is held apart from m_lpBuffer because a failed realloc leaves the old block
    // allocated, and the file must still point to it.
    BYTE* lpNew = m_lpBuffer == nullptr ? Alloc(newBufferSize) : Realloc(m_lpBuffer, newBufferSize);
    if (lpNew == nullptr)
        AfxThrowMemoryException();
    m_lpBuffer = lpNew;
    m_nBufferSize = newBufferSize;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG lNewPos;
    switch (nFrom)
    {
    case begin: lNewPos = lOff; break;
    case current: lNewPos = static_cast<LONGLONG>(m_nPosition) + lOff; break;
    case end: lNewPos = static_cast<LONGLONG>(m_nFileSize) + lOff; break;
    default: return m_nPosition;
    }
    if (lNewPos < 0)
        AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK);
    m_nPosition = static_cast<SIZE_T>(lNewPos);
    return m_nPosition;
}

ULONGLONG CMemFile::GetLength() const
{
    return m_nFileSize;
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    SIZE_T newLen = static_cast<SIZE_T>(dwNewLen);
    if (newLen > m_nBufferSize)
        GrowFile(newLen);
    // Bytes past the length may be fresh memory or left from before a cut. After shrinking from 10
    // to 4, growing back to 10 reads zeros in bytes 4 to 9.
    if (newLen > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, newLen - m_nFileSize);
    if (newLen < m_nPosition)
        m_nPosition = newLen;
    m_nFileSize = newLen;
}

ULONGLONG CMemFile::GetPosition() const
{
    return m_nPosition;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || m_nPosition >= m_nFileSize)
        return 0;
    ASSERT(lpBuf != nullptr);
    if (lpBuf == nullptr)
        AfxThrowFileException(CFileException::genericException, ERROR_INVALID_PARAMETER);
    // The check above ensures the position is below the length, so this subtraction cannot wrap.
    SIZE_T nRead = m_nFileSize - m_nPosition < nCount ? m_nFileSize - m_nPosition : nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, nRead);
    m_nPosition += nRead;
    return static_cast<UINT>(nRead);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    ASSERT(lpBuf != nullptr);
    if (lpBuf == nullptr)
        AfxThrowFileException(CFileException::genericException, ERROR_INVALID_PARAMETER);
    // Growing comes before any change to contents or position, so a throw from GrowFile leaves the
    // file as it was.
    SIZE_T newEnd = m_nPosition + nCount;
    if (newEnd > m_nBufferSize)
        GrowFile(newEnd);
    // With length 4 and position 10, writing 2 bytes first zeros bytes 4 to 9 and ends with length
    // 12.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memmove(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = newEnd;
    if (m_nPosition > m_nFileSize)
        m_nFileSize = m_nPosition;
}

void CMemFile::Flush()
{
}

void CMemFile::Close()
{
    if (m_lpBuffer != nullptr && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
}

void CMemFile::Abort()
{
    Close();
}
