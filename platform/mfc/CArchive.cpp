/*
 * Moves typed values and raw bytes to or from a CFile through one buffer, whose use depends on the
 * mode. When storing, Put and Write fill it up to m_nMax and FlushWrite empties it; when loading,
 * Get and EnsureRead go through Read, which drains it from m_nCur to m_nMax and refills it. Until
 * Flush or Close has run, the file's own position may differ from the archive's by the buffered
 * bytes, so call one of them before using the file directly.
 */
#include "CArchive.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr size_t kMinBuffer = 128;
static_assert(std::endian::native == std::endian::little, "the archive form is little-endian");
}

// A zero or negative nBufSize becomes 0 before the cast, so it ends up as kMinBuffer and not as a
// huge size_t.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode), m_buffer(std::max<size_t>(kMinBuffer, nBufSize > 0 ? static_cast<size_t>(nBufSize) : 0))
{
}

CArchive::~CArchive()
{
    if (m_bClosed || m_pFile == nullptr)
        return;
    // An exception leaving a destructor would end the program, hence the catch. A loading archive
    // is not rewound here: without Flush or Close the file stays past the bytes read ahead.
    if (IsStoring() && !(m_nMode & bNoFlushOnDelete))
    {
        try
        {
            FlushWrite();
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
}

void CArchive::CheckOpen(bool bLoading) const
{
    if (m_bClosed || m_pFile == nullptr)
        AfxThrowArchiveException(CArchiveException::genericException);
    if (bLoading && !IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    if (!bLoading && IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly);
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    CheckOpen(true);
    BYTE* pOut = static_cast<BYTE*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nMax)
    {
        if (m_nCur == m_nMax)
        {
            // Large reads go straight to the file; small ones through the buffer.
            UINT nLeft = nMax - nDone;
            // The buffer is empty at this point, so bypassing it keeps the bytes in order. A short
            // read just loops again; a read of zero bytes ends it.
            if (nLeft >= m_buffer.size())
            {
                UINT n = m_pFile->Read(pOut + nDone, nLeft);
                nDone += n;
                if (n == 0)
                    break;
                continue;
            }
            m_nCur = 0;
            m_nMax = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
            if (m_nMax == 0)
                break;
        }
        // With 4 bytes left and 10 wanted, this copies 4; the next pass refills the buffer and
        // copies the other 6.
        size_t n = std::min<size_t>(nMax - nDone, m_nMax - m_nCur);
        std::memcpy(pOut + nDone, m_buffer.data() + m_nCur, n);
        m_nCur += n;
        nDone += static_cast<UINT>(n);
    }
    return nDone;
}

void CArchive::EnsureRead(void* lpBuf, UINT nCount)
{
    if (Read(lpBuf, nCount) != nCount)
        AfxThrowArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    CheckOpen(false);
    const BYTE* pIn = static_cast<const BYTE*>(lpBuf);
    // Older bytes go out first, so the file keeps the order of the calls. In a 128-byte buffer
    // holding 100, 28 more still fit and stay buffered; 29 force a flush.
    if (m_nMax + nMax > m_buffer.size())
    {
        FlushWrite();
        if (nMax >= m_buffer.size())
        {
            m_pFile->Write(pIn, nMax);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_nMax, pIn, nMax);
    m_nMax += nMax;
}

void CArchive::FlushWrite()
{
    if (m_nMax > 0)
    {
        size_t n = m_nMax;
        // Cleared before the write, so that if it throws, the destructor does not send the same
        // bytes a second time.
        m_nMax = 0;
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
    }
}

void CArchive::Flush()
{
    if (m_bClosed || m_pFile == nullptr)
        return;
    if (IsStoring())
    {
        FlushWrite();
        m_pFile->Flush();
        return;
    }
    if (m_nMax > m_nCur)
    {
        // With 4096 bytes read and 100 taken, the file goes back 3996. Emptying the buffer makes
        // the next Read fetch from there.
        LONGLONG nAhead = static_cast<LONGLONG>(m_nMax - m_nCur);
        m_nCur = m_nMax = 0;
        m_pFile->Seek(-nAhead, CFile::current);
    }
}

void CArchive::Close()
{
    if (m_bClosed)
        return;
    Flush();
    m_bClosed = true;
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_bClosed = true;
    m_pFile = nullptr;
    m_nCur = m_nMax = 0;
}

template <typename T>
CArchive& CArchive::Put(T value)
{
    BYTE bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, as the form
    Write(bytes, sizeof(T));
    return *this;
}

template <typename T>
CArchive& CArchive::Get(T& value)
{
    BYTE bytes[sizeof(T)];
    // Throws before value is touched, so a file that ends early leaves the caller's variable as it
    // was.
    EnsureRead(bytes, sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return *this;
}

CArchive& CArchive::operator<<(BYTE by) { return Put(by); }
CArchive& CArchive::operator<<(WORD w) { return Put(w); }
CArchive& CArchive::operator<<(LONG l) { return Put(l); }
CArchive& CArchive::operator<<(DWORD dw) { return Put(dw); }
CArchive& CArchive::operator<<(LONGLONG ll) { return Put(ll); }
CArchive& CArchive::operator<<(ULONGLONG ull) { return Put(ull); }
CArchive& CArchive::operator<<(float f) { return Put(f); }
CArchive& CArchive::operator<<(double d) { return Put(d); }

CArchive& CArchive::operator>>(BYTE& by) { return Get(by); }
CArchive& CArchive::operator>>(WORD& w) { return Get(w); }
CArchive& CArchive::operator>>(short& s) { return Get(s); }
CArchive& CArchive::operator>>(char& ch) { return Get(ch); }
CArchive& CArchive::operator>>(LONG& l) { return Get(l); }
CArchive& CArchive::operator>>(DWORD& dw) { return Get(dw); }
CArchive& CArchive::operator>>(LONGLONG& ll) { return Get(ll); }
CArchive& CArchive::operator>>(ULONGLONG& ull) { return Get(ull); }
CArchive& CArchive::operator>>(float& f) { return Get(f); }
CArchive& CArchive::operator>>(double& d) { return Get(d); }
