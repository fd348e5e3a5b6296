#pragma once

#include "CFile.h"
#include "Com.h"

// CFileStream: an IStream over an open MFC file that it does not own, with 64-bit seeks.
// Ownership: lives on its user's stack; AddRef returns 1 and Release 0 without counting.
// Threads: the thread that saves or loads.
class CFileStream : public IStream
{
public:
    explicit CFileStream(CFile* pFile) : m_pFile(pFile) {}
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    virtual ~CFileStream() = default;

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

    CFile* GetFile() const { return m_pFile; }

protected:
    CFile* m_pFile;   // borrowed
};
