#pragma once

#include "Com.h"

// CNullWriteStream: an IStream that stores nothing and counts the bytes written; the counting
// stream behind size queries of persistent objects.
// Ownership: lives on its user's stack; AddRef/Release count but never destroy it.
// Threads: one thread at a time.
class CNullWriteStream : public IStream
{
public:
    CNullWriteStream() = default;
    virtual ~CNullWriteStream() = default;
    CNullWriteStream(const CNullWriteStream&) = delete;
    CNullWriteStream& operator=(const CNullWriteStream&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // [any] never blocks. The largest position reached: the number of bytes counted.
    ULONGLONG GetSize() const { return m_ullSize; }

private:
    volatile LONG m_cRef = 1;
    ULONGLONG m_ullPosition = 0;
    ULONGLONG m_ullSize = 0;
};
