#pragma once

// CArchive: a buffered, typed reader or writer over a CFile (a file on disk, in memory, or an
// OLE stream through COleStreamFile). Numbers are written little-endian in their own width.
// Reading past the end of the file throws CArchiveException* (endOfFile); writing into a
// loading archive or reading from a storing one throws too. Close (or Flush) writes what is
// buffered; a loading archive gives the bytes it read ahead back to the file (seeks back),
// so the file stands right after the last value taken.
// Ownership: borrows the file, which must outlive the archive. Threads: [any], one thread per
// archive; may block on the file.

#include "CFile.h"

#include <vector>

class CArchive
{
public:
    enum Mode
    {
        store = 0,
        load = 1,
        bNoFlushOnDelete = 2
    };

    // nBufSize: the buffer size in bytes (at least 128 is used); lpBuf is ignored (the
    // archive keeps its own buffer).
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes a storing archive unless it was made with bNoFlushOnDelete or closed
    // (failures are swallowed here: call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // The bytes read: fewer than nMax only at the end of the file.
    UINT Read(void* lpBuf, UINT nMax);
    // Exactly nCount bytes, or CArchiveException* (endOfFile).
    void EnsureRead(void* lpBuf, UINT nCount);
    void Write(const void* lpBuf, UINT nMax);
    // Storing: writes the buffer to the file and flushes it. Loading: seeks the file back over
    // the bytes read ahead.
    void Flush();
    // Flush, then the archive is detached from its file.
    void Close();
    // Detaches without flushing and without throwing.
    void Abort();

    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(short s) { return *this << static_cast<WORD>(s); }
    CArchive& operator<<(char ch) { return *this << static_cast<BYTE>(ch); }
    CArchive& operator<<(LONG l);
    CArchive& operator<<(DWORD dw);
    CArchive& operator<<(LONGLONG ll);
    CArchive& operator<<(ULONGLONG ull);
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(short& s);
    CArchive& operator>>(char& ch);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(DWORD& dw);
    CArchive& operator>>(LONGLONG& ll);
    CArchive& operator>>(ULONGLONG& ull);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);

private:
    void CheckOpen(bool bLoading) const;
    void FlushWrite();
    template <typename T>
    CArchive& Put(T value);
    template <typename T>
    CArchive& Get(T& value);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;  // storing: bytes not yet written; loading: bytes read ahead
    size_t m_nCur = 0;           // loading: the next unread byte in m_buffer
    size_t m_nMax = 0;           // storing: bytes in m_buffer; loading: bytes read into it
    bool m_bClosed = false;
};
