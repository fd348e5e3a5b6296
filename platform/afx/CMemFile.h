#pragma once

// CMemFile: a file in memory with CFile's members. It grows in steps of nGrowBytes as it is
// written; a file over a buffer given with nGrowBytes 0 has a fixed size, and writing past it
// throws CMemoryException*. Seeking past the end is allowed: a later write fills the gap with
// zeros.
// Ownership: the file owns the memory it allocates, and a buffer attached with nGrowBytes > 0
// (which must then come from malloc); Detach hands the memory to the caller (free it with free).
// Threads: [any] never blocks; one thread at a time per object.

#include "CFile.h"

class CMemFile : public CFile
{
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // The memory, which now belongs to the caller; the file is left empty.
    BYTE* Detach();

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // The bytes in memory (the first GetLength() are the file).
    const BYTE* GetBuffer() const { return m_lpBuffer; }

protected:
    virtual BYTE* Alloc(SIZE_T nBytes);
    virtual BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes);
    virtual void Free(BYTE* lpMem);
    // Makes room for dwNewLen bytes or throws CMemoryException*.
    virtual void GrowFile(SIZE_T dwNewLen);

    UINT m_nGrowBytes;
    SIZE_T m_nPosition;
    SIZE_T m_nBufferSize;
    SIZE_T m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;
};
