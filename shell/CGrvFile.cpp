/*
 * Gives groove code one way to read and write bytes, whether they lie in a file or in memory.
 * Reading works on m_pData, which points either into m_buffer, filled by OpenRead, or at the
 * caller's bytes. Writing collects bytes in m_buffer, which Flush passes to the file or which
 * stays there for GetWrittenBytes. Each open call closes what was open before. A write failure is
 * remembered until Close, so a caller can write many pieces and check the result of Close.
 */
#include "CGrvFile.h"

#include "FileApi.h"

#include <cstring>
#include <new>

namespace
{
    // Written bytes are handed to the file in blocks of this size.
    const size_t kWriteBlock = 64 * 1024;
}

CGrvFile::~CGrvFile()
{
    Close();
}

BOOL CGrvFile::OpenRead(LPCWSTR pszPath)
{
    Close();
    HANDLE hFile = ::CreateFile(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size{};
    // The limit is tested before the buffer is sized, so an oversized file costs no memory; 64u <<
    // 20 is 67,108,864 bytes.
    BOOL bOk = ::GetFileSizeEx(hFile, &size) && size.QuadPart >= 0 &&
               static_cast<unsigned long long>(size.QuadPart) <= kMaxReadBytes;
    if (bOk)
    {
        try
        {
            m_buffer.resize(static_cast<size_t>(size.QuadPart));
        }
        catch (...)
        {
            bOk = FALSE;
        }
    }
    size_t nDone = 0;
    // ReadFile may deliver less than was asked for, so the loop goes on from nDone until the
    // buffer is full or the file ends.
    while (bOk && nDone < m_buffer.size())
    {
        DWORD nRead = 0;
        bOk = ::ReadFile(hFile, m_buffer.data() + nDone, static_cast<DWORD>(m_buffer.size() - nDone), &nRead, nullptr);
        if (bOk && nRead == 0)
            break;   // shorter than its size said: read what is there
        nDone += nRead;
    }
    ::CloseHandle(hFile);
    if (!bOk)
    {
        m_buffer.clear();
        return FALSE;
    }
    m_buffer.resize(nDone);
    // Points into m_buffer, which must therefore not be reallocated while reading goes on.
    m_pData = m_buffer.data();
    m_cbData = m_buffer.size();
    m_nPos = 0;
    return TRUE;
}

BOOL CGrvFile::OpenWrite(LPCWSTR pszPath)
{
    Close();
    m_hFile = ::CreateFile(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    m_bWrite = TRUE;
    m_bFailed = FALSE;
    return TRUE;
}

void CGrvFile::OpenMemory(const BYTE* pData, size_t cb)
{
    Close();
    m_pData = pData;
    // A null pointer counts as empty, whatever length is given.
    m_cbData = pData ? cb : 0;
    m_nPos = 0;
}

void CGrvFile::OpenMemoryWrite()
{
    Close();
    m_bWrite = TRUE;
    m_bMemoryWrite = TRUE;
}

DWORD CGrvFile::Read(void* pBuffer, DWORD cb)
{
    if (m_bWrite)
        return 0;
    // With 10 bytes left, a request for 16 copies 10, returns 10 and leaves the rest of the
    // caller's buffer untouched.
    const size_t n = cb < GetRemaining() ? cb : GetRemaining();
    // m_pData may be null when nothing is left, so memcpy is skipped for zero bytes.
    if (n)
        std::memcpy(pBuffer, m_pData + m_nPos, n);
    m_nPos += n;
    return static_cast<DWORD>(n);
}

BOOL CGrvFile::Write(const void* pBuffer, DWORD cb)
{
    if (!m_bWrite || m_bFailed)
        return FALSE;
    try
    {
        const BYTE* p = static_cast<const BYTE*>(pBuffer);
        m_buffer.insert(m_buffer.end(), p, p + cb);
    }
    catch (...)
    {
        m_bFailed = TRUE;
        return FALSE;
    }
    // The whole buffer goes out, not just one block: 65,000 bytes held plus 1,000 new ones pass
    // 65,536, and all 66,000 are written.
    if (!m_bMemoryWrite && m_buffer.size() >= kWriteBlock)
        return Flush();
    return TRUE;
}

BOOL CGrvFile::Flush()
{
    size_t nDone = 0;
    while (!m_bFailed && nDone < m_buffer.size())
    {
        DWORD nWritten = 0;
        if (!::WriteFile(m_hFile, m_buffer.data() + nDone, static_cast<DWORD>(m_buffer.size() - nDone), &nWritten,
                         nullptr) ||
            nWritten == 0)
            m_bFailed = TRUE;
        nDone += nWritten;
    }
    // Emptied after a failure too; m_bFailed then makes later writes return FALSE.
    m_buffer.clear();
    return !m_bFailed;
}

BOOL CGrvFile::Close()
{
    BOOL bOk = TRUE;
    // m_buffer is left alone here, so GetWrittenBytes still gives the result after Close.
    if (m_bMemoryWrite)
    {
        m_bMemoryWrite = FALSE;
        m_bWrite = FALSE;
        bOk = !m_bFailed;
        m_bFailed = FALSE;
        return bOk;
    }
    if (m_hFile != INVALID_HANDLE_VALUE)
    {
        // Buffered bytes must go out while the handle is still open.
        if (m_bWrite)
            bOk = Flush();
        if (!::CloseHandle(m_hFile))
            bOk = FALSE;
        m_hFile = INVALID_HANDLE_VALUE;
    }
    // Brings in a failure from an earlier Write, which must be read before the flags are reset
    // below.
    if (m_bWrite && m_bFailed)
        bOk = FALSE;
    m_buffer.clear();
    m_pData = nullptr;
    m_cbData = 0;
    m_nPos = 0;
    m_bWrite = FALSE;
    m_bFailed = FALSE;
    return bOk;
}
