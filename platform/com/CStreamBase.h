#pragma once

// CStreamBase: what the platform's own streams (file, global memory) share: IUnknown
// (CSimpleUnknown, also answering ISequentialStream), CopyTo through Read/Write, and the calls a
// plain stream does not support (Revert, LockRegion, UnlockRegion).
// Ownership: COM-counted; deleted with the last Release through the virtual destructor.
// Threads: [any]; CopyTo takes no lock of its own (Read and Write serialise).

#include "CSimpleUnknown.h"
#include "ObjIdl.h"

class CStreamBase : public CSimpleUnknown<IStream>
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;

protected:
    CStreamBase() : CSimpleUnknown<IStream>(1) {}
    ~CStreamBase() override = default;
};
