/*
 * Maps the CFile operations onto the IStream held in m_lpStream and turns failed HRESULTs into
 * file exceptions. The stream comes from the constructor, Attach or CreateMemoryStream; without
 * one, reading, writing, seeking and the length calls throw, while Flush and Close do nothing. The
 * position belongs to the stream, not to this object, so other users of the same stream pointer
 * move it too.
 */
#include "COleStreamFile.h"

#include "ComStream.h"

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

namespace
{
[[noreturn]] void ThrowStreamError(HRESULT hr, int cause)
{
    AfxThrowFileException(cause, static_cast<LONG>(hr));
}
}  // namespace

COleStreamFile::COleStreamFile(LPSTREAM lpStream) : m_lpStream(lpStream) {}

COleStreamFile::~COleStreamFile()
{
    Abort();
}

void COleStreamFile::Attach(LPSTREAM lpStream)
{
    // The stream held before is released first, so lpStream must bring a reference of its own.
    Abort();
    m_lpStream = lpStream;
}

LPSTREAM COleStreamFile::Detach()
{
    LPSTREAM lpStream = m_lpStream;
    // Cleared without a release, so the destructor leaves the stream to the caller.
    m_lpStream = nullptr;
    return lpStream;
}

BOOL COleStreamFile::CreateMemoryStream(CFileException* pError)
{
    Abort();
    // With a null handle the stream allocates its own block; TRUE frees that block at the stream's
    // last release.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &m_lpStream);
    if (FAILED(hr))
    {
        m_lpStream = nullptr;
        // Failure is reported through pError and the result, not thrown as in the read and write
        // calls.
        if (pError != nullptr)
        {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = static_cast<LONG>(hr);
        }
        return FALSE;
    }
    return TRUE;
}

BOOL COleStreamFile::Open(LPCTSTR lpszFileName, UINT, CFileException* pError)
{
    if (pError != nullptr)
    {
        pError->m_cause = CFileException::genericException;
        pError->m_lOsError = static_cast<LONG>(E_NOTIMPL);
        pError->m_strFileName = lpszFileName != nullptr ? lpszFileName : u"";
    }
    return FALSE;
}

ULONGLONG COleStreamFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    LARGE_INTEGER move;
    move.QuadPart = lOff;
    ULARGE_INTEGER pos;
    pos.QuadPart = 0;
    // An nFrom other than current or end counts from the start. Seek(-4, end) on a 10-byte stream
    // returns 6.
    DWORD origin = nFrom == current ? STREAM_SEEK_CUR : nFrom == end ? STREAM_SEEK_END : STREAM_SEEK_SET;
    HRESULT hr = m_lpStream->Seek(move, origin, &pos);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::badSeek);
    return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    STATSTG stat{};
    // Without the name, Stat allocates no string that would have to be freed here.
    HRESULT hr = m_lpStream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::genericException);
    return stat.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG dwNewLen)
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    ULARGE_INTEGER size;
    size.QuadPart = dwNewLen;
    HRESULT hr = m_lpStream->SetSize(size);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::diskFull);
}

ULONGLONG COleStreamFile::GetPosition() const
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos;
    pos.QuadPart = 0;
    // A move of zero from the current position reports the position and leaves it unchanged.
    HRESULT hr = m_lpStream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::badSeek);
    return pos.QuadPart;
}

UINT COleStreamFile::Read(void* lpBuf, UINT nCount)
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    if (nCount == 0)
        return 0;
    ULONG nRead = 0;
    HRESULT hr = m_lpStream->Read(lpBuf, nCount, &nRead);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::hardIO);
    // A short read is no error: asking for 100 bytes with 30 left returns 30.
    return nRead;
}

void COleStreamFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_lpStream == nullptr)
        ThrowStreamError(E_UNEXPECTED, CFileException::genericException);
    if (nCount == 0)
        return;
    ULONG nWritten = 0;
    HRESULT hr = m_lpStream->Write(lpBuf, nCount, &nWritten);
    if (FAILED(hr))
        ThrowStreamError(hr, CFileException::hardIO);
    // A stream can report success and still take fewer bytes. With 60 of 100 written this throws,
    // and the 60 bytes stay in the stream.
    if (nWritten != nCount)
        ThrowStreamError(STG_E_MEDIUMFULL, CFileException::diskFull);
}

void COleStreamFile::Flush()
{
    if (m_lpStream == nullptr)
        return;
    HRESULT hr = m_lpStream->Commit(STGC_DEFAULT);
    // E_NOTIMPL is let through, so a stream without Commit can still be flushed.
    if (FAILED(hr) && hr != E_NOTIMPL)
        ThrowStreamError(hr, CFileException::hardIO);
}

void COleStreamFile::Close()
{
    Abort();
}

void COleStreamFile::Abort()
{
    if (m_lpStream != nullptr)
    {
        m_lpStream->Release();
        // Cleared so that a second Close, or the destructor after Close, does not release the
        // stream again.
        m_lpStream = nullptr;
    }
}
