#pragma once

#include "CFile.h"
#include "Com.h"

#include <memory>
#include <vector>

// CFileStream: an IStream over an open MFC file that it does not own, with 64-bit seeks.
// With read-ahead on, reads are served from a read-ahead block, so that loading a project, which
// reads values of a few bytes and notes its position between them, costs a system call per
// block rather than per value; seeks inside the block move in memory only. The file itself then
// stands ahead of the stream and is put back at the stream's position before a write, a seek
// outside the block, GetFile and the destructor: only a user that leaves the file alone while
// the stream lives turns it on.
// With write-behind on, writes are gathered in memory and reach the file in large pieces, so
// that saving a project, which writes values of a few bytes and goes back to fill in each
// chunk's length, costs a few system calls rather than two per value; seeks move in memory only.
// What is held is written when it outgrows its block, before a read, by GetFile, Commit and the
// destructor. A write to the file that fails is kept: every later write and Commit answers it,
// so a user that turns write-behind on calls Commit at the end and takes its answer as the
// save's.
// Ownership: lives on its user's stack; AddRef returns 1 and Release 0 without counting.
// Threads: the thread that saves or loads.
class CFileStream : public IStream
{
public:
    explicit CFileStream(CFile* pFile) : m_pFile(pFile) {}
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    // Writes what write-behind holds (a failure goes unheard: Commit tells it) and puts the
    // file back at the stream's position.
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
    // [any] may block. Writes what write-behind holds and puts the file at the stream's
    // position: S_OK, or the first failure of a write to the file (STG_E_MEDIUMFULL for a full
    // disk). Without write-behind S_OK.
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // The file, at the stream's position, with all that was written to the stream.
    CFile* GetFile();
    // [any] never blocks. Turns read-ahead on for the rest of the stream's life.
    void EnableReadAhead() { m_bReadAhead = TRUE; }
    // [any] never blocks. Turns write-behind on for the rest of the stream's life.
    void EnableWriteBehind() { m_bWriteBehind = TRUE; }

protected:
    CFile* m_pFile;   // borrowed

private:
    static constexpr size_t kReadAhead = 64 * 1024;
    // The most write-behind holds before it writes: a project of a few megabytes goes in one.
    static constexpr size_t kWriteBehind = 8 * 1024 * 1024;

    // Puts the file at the stream's position and empties the read-ahead block; FALSE when the
    // file's seek failed (the block is emptied all the same).
    BOOL Settle();
    // Write-behind: writes what is held and puts the file at the stream's position, after
    // which the file's position is the stream's again; the kept failure, else S_OK.
    HRESULT SettleWrites();
    // Write-behind: writes the held bytes at their place; the kept failure, else S_OK.
    HRESULT WriteHeld();
    // Writes cb bytes at a position of the file; a failure is kept and answered.
    HRESULT WriteAt(ULONGLONG ullAt, const void* pv, ULONG cb);
    // The stream's position under write-behind (taken from the file the first time).
    HRESULT WritePosition(ULONGLONG* pullPos);
    // Write and Seek under write-behind.
    HRESULT WriteBehind(const void* pv, ULONG cb);
    HRESULT SeekBehind(LONGLONG llMove, UINT nFrom, ULARGE_INTEGER* plibNewPosition);

    // The read-ahead block: m_cbAhead bytes read from the file at m_ullAheadStart (the file
    // stands at their end); the stream's position is m_ullAheadStart + m_cbUsed. Empty: the
    // file stands at the stream's position.
    BOOL m_bReadAhead = FALSE;
    std::vector<BYTE> m_ahead;
    ULONGLONG m_ullAheadStart = 0;
    size_t m_cbAhead = 0;
    size_t m_cbUsed = 0;

    // Write-behind: m_pHeld holds m_cbHeld bytes of the file from m_ullHeldStart on, written to
    // the stream and not yet to the file (room for kWriteBehind, allocated at the first write).
    // While m_bOwnPosition is set the stream keeps its position in m_ullPosition and the file's
    // own position means nothing; m_hrWrite is the first failure of a write to the file.
    BOOL m_bWriteBehind = FALSE;
    std::unique_ptr<BYTE[]> m_pHeld;
    size_t m_cbHeld = 0;
    ULONGLONG m_ullHeldStart = 0;
    BOOL m_bOwnPosition = FALSE;
    ULONGLONG m_ullPosition = 0;
    HRESULT m_hrWrite = S_OK;
};
