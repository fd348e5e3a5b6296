#pragma once

// CComFileStream: an IStream on a file (SHCreateStreamOnFile), with 64-bit positions. The file
// is opened through CreateFile, so the program's Windows-style paths are mapped to this
// machine's as by every other file call (docs/paths.md), and the share modes and read-only
// files hold as for any other handle.
// Ownership: COM-counted (CStreamBase); owns the file handle, closed with the last Release.
// Threads: [any]; each call holds m_lock.

#include "CStreamBase.h"

#include <mutex>
#include <string>

class CComFileStream final : public CStreamBase
{
public:
    // [any] may block. (AddRef'd, caller releases)
    static HRESULT Open(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    CComFileStream(HANDLE hFile, std::u16string name, DWORD mode);
    ~CComFileStream() override;

    std::mutex m_lock;
    HANDLE m_hFile;          // guarded by m_lock
    std::u16string m_name;  // as given
    DWORD m_mode;
};
