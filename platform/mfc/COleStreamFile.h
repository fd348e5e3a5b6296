#pragma once

// COleStreamFile: a CFile over an OLE stream (IStream), so that a CArchive can read and
// write a stream. Reads return fewer bytes at the end of the stream; a failed write, seek or
// size change throws CFileException* (the stream's HRESULT in m_lOsError).
// Ownership: Attach takes over one reference of the caller's stream (no AddRef); Detach hands
// it back without releasing it; Close, Abort and the destructor release it.
// Threads: [any], one thread at a time per object; may block on the stream.

#include "CFile.h"
#include "ObjIdl.h"

class COleStreamFile : public CFile
{
    DECLARE_DYNAMIC(COleStreamFile)
public:
    explicit COleStreamFile(LPSTREAM lpStream = nullptr);
    ~COleStreamFile() override;

    void Attach(LPSTREAM lpStream);
    LPSTREAM Detach();
    IStream* GetStream() const { return m_lpStream; }
    // A new stream in memory, growing as it is written. FALSE when it cannot be made.
    BOOL CreateMemoryStream(CFileException* pError = nullptr);

    // Opening by name is not offered: FALSE (CFileException::genericException).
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

protected:
    LPSTREAM m_lpStream;
};
