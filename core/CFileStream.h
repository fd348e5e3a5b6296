#pragma once

#include "CFile.h"
#include "Com.h"

#include <vector>

// CFileStream: an IStream over an open MFC file that it does not own, with 64-bit seeks.
// With read-ahead on, reads are served from a read-ahead block, so that loading a project, which
// reads values of a few bytes and notes its position between them, costs a system call per
// block rather than per value; seeks inside the block move in memory only. The file itself then
// stands ahead of the stream and is put back at the stream's position before a write, a seek
// outside the block, GetFile and the destructor: only a user that leaves the file alone while
// the stream lives turns it on.
// Ownership: lives on its user's stack; AddRef returns 1 and Release 0 without counting.
// Threads: the thread that saves or loads.
class CFileStream : public IStream
{
public:
    explicit CFileStream(CFile* pFile) : m_pFile(pFile) {}
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    // Puts the file back at the stream's position.
    virtual ~CFileStream();

    // IUnknown and IStream give the object; anything else E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }

    // [any] may block. A file exception gives E_UNEXPECTED.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // [any] may block. A full disk gives STG_E_MEDIUMFULL, any other file error E_FAIL.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // [any] may block. Any 64-bit move; a file exception (a position before 0) gives
    // E_UNEXPECTED, an unknown origin STG_E_INVALIDFUNCTION.
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    // [any] never blocks. "FileStream" (task memory) unless STATFLAG_NONAME; the file's length.
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // The file, at the stream's position.
    CFile* GetFile();
    // [any] never blocks. Turns read-ahead on for the rest of the stream's life.
    void EnableReadAhead() { m_bReadAhead = TRUE; }

protected:
    CFile* m_pFile;   // borrowed

private:
    static constexpr size_t kReadAhead = 64 * 1024;

    // Puts the file at the stream's position and empties the read-ahead block; FALSE when the
    // file's seek failed (the block is emptied all the same).
    BOOL Settle();

    // The read-ahead block: m_cbAhead bytes read from the file at m_ullAheadStart (the file
    // stands at their end); the stream's position is m_ullAheadStart + m_cbUsed. Empty: the
    // file stands at the stream's position.
    BOOL m_bReadAhead = FALSE;
    std::vector<BYTE> m_ahead;
    ULONGLONG m_ullAheadStart = 0;
    size_t m_cbAhead = 0;
    size_t m_cbUsed = 0;
};
