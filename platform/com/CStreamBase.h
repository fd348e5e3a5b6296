#pragma once

// CStreamBase: what the platform's own streams (file, global memory) share: IUnknown with an
// atomic count, CopyTo through Read/Write, and the calls a plain stream does not support
// (Revert, LockRegion, UnlockRegion).
// Ownership: COM-counted; deleted with the last Release through the virtual destructor.
// Threads: [any]; CopyTo takes no lock of its own (Read and Write serialise).

#include "ObjIdl.h"

#include <atomic>

class CStreamBase : public IStream
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;

protected:
    CStreamBase() = default;
    virtual ~CStreamBase() = default;

private:
    std::atomic<ULONG> m_refs{1};
};
