/*
 * Gives the reader buffered access to an open file through one 64 KB window that slides over it.
 * Read and ReadByte take bytes from the window and call Fill once it is used up, and ReadVarLen
 * builds on ReadByte. Seek only moves the position, so disk access waits for the next read. The
 * position is the window's start plus the offset in it, and Fill relies on both being right.
 */
#include "CSMFFile.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr UINT kBufferBytes = 64 * 1024;
}

CSMFFile::CSMFFile(HANDLE hFile, LPCTSTR pszPath) : CFile(hFile), m_buffer(kBufferBytes)
{
    SetFilePath(pszPath ? pszPath : u"");
    try
    {
        // The length is taken once and bounds every later read and seek. If this fails, length and
        // position become 0 and each read finds the end of the file.
        m_ullLength = CFile::GetLength();
        m_ullBufStart = CFile::GetPosition();
    }
    catch (CFileException* pError)
    {
        pError->Delete();
        m_ullLength = 0;
        m_ullBufStart = 0;
    }
    // Keeps GetRemaining from wrapping round, as it subtracts unsigned values.
    if (m_ullBufStart > m_ullLength)
        m_ullBufStart = m_ullLength;
}

CSMFFile::~CSMFFile() = default;

BOOL CSMFFile::Fill()
{
    // Steps over the finished window, so Fill may only be called when m_nBufPos equals m_nBufLen.
    // After a Seek outside the window both are 0 and the start stays at the target.
    m_ullBufStart += m_nBufLen;
    m_nBufPos = 0;
    m_nBufLen = 0;
    if (m_ullBufStart >= m_ullLength)
        return FALSE;
    try
    {
        // The handle has to be positioned here because this class's own Seek never moves it.
        CFile::Seek(static_cast<LONGLONG>(m_ullBufStart), begin);
        m_nBufLen = CFile::Read(m_buffer.data(), kBufferBytes);
    }
    catch (CFileException* pError)
    {
        pError->Delete();
        m_nBufLen = 0;
    }
    return m_nBufLen > 0;
}

UINT CSMFFile::Read(void* lpBuf, UINT nCount)
{
    BYTE* pOut = static_cast<BYTE*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nCount)
    {
        if (m_nBufPos == m_nBufLen && !Fill())
            break;
        const UINT n = std::min(nCount - nDone, m_nBufLen - m_nBufPos);
        std::memcpy(pOut + nDone, m_buffer.data() + m_nBufPos, n);
        m_nBufPos += n;
        nDone += n;
    }
    return nDone;
}

ULONGLONG CSMFFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG llBase = 0;
    if (nFrom == current)
        llBase = static_cast<LONGLONG>(GetPosition());
    else if (nFrom == end)
        llBase = static_cast<LONGLONG>(m_ullLength);
    // Compares by subtraction so that a large offset cannot overflow: with length 100, position 90
    // and offset 20, 90 > 80 refuses the move.
    if ((lOff > 0 && llBase > static_cast<LONGLONG>(m_ullLength) - lOff) || llBase + lOff < 0)
        return static_cast<ULONGLONG>(-1);
    const ULONGLONG ullTarget = static_cast<ULONGLONG>(llBase + lOff);
    // The window's end counts as inside: the next read then finds it used up and calls Fill.
    if (ullTarget >= m_ullBufStart && ullTarget <= m_ullBufStart + m_nBufLen)
    {
        m_nBufPos = static_cast<UINT>(ullTarget - m_ullBufStart);
        return ullTarget;
    }
    m_ullBufStart = ullTarget;
    m_nBufLen = 0;
    m_nBufPos = 0;
    return ullTarget;
}

BOOL CSMFFile::ReadVarLen(DWORD* pdwValue)
{
    DWORD dwValue = 0;
    for (int i = 0; i < 4; ++i)
    {
        BYTE b = 0;
        if (!ReadByte(&b))
            return FALSE;
        // Example: 0x81 0x48 gives (1 << 7) | 0x48 = 200. Four bytes hold at most 28 bits, so the
        // value also fits a signed LONG.
        dwValue = (dwValue << 7) | (b & 0x7F);
        if (!(b & 0x80))
        {
            *pdwValue = dwValue;
            return TRUE;
        }
    }
    // The fourth byte still asked for another; *pdwValue is untouched, but the four bytes are
    // consumed.
    return FALSE;
}
