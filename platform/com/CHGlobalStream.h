#pragma once

// CHGlobalStream: an IStream over a global memory block (CreateStreamOnHGlobal).
// Ownership: COM-counted. The block is shared by the stream and its clones (each with its own
// seek position) and freed with the last of them when the creator asked for that.
// Threads: [any]; each call holds the block's lock.

#include "CStreamBase.h"

#include <memory>
#include <mutex>

class CHGlobalStream final : public CStreamBase
{
public:
    // [any] may block. (AddRef'd, caller releases)
    static HRESULT Create(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);

    // [any] never blocks. The block behind the stream.
    HGLOBAL GetHGlobal();

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    struct CBlock
    {
        std::mutex lock;
        HGLOBAL hGlobal = nullptr;     // guarded by lock
        ULONGLONG size = 0;            // the stream's size, guarded by lock
        bool deleteOnRelease = false;
        ~CBlock();
    };

    explicit CHGlobalStream(std::shared_ptr<CBlock> block);
    ~CHGlobalStream() override = default;

    HRESULT SetSizeLocked(ULONGLONG size);  // holds m_block->lock

    std::shared_ptr<CBlock> m_block;
    ULONGLONG m_position = 0;  // guarded by m_block->lock
};
