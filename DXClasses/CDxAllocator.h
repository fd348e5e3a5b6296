#pragma once

// CDxAllocator: the engine's sample allocator. All buffers lie in one committed block;
// GetBuffer and ReleaseBuffer neither lock nor wait (an empty pool fails at once); Commit and
// Decommit through IMemAllocator do nothing, only the graph manager commits and decommits
// through CommitBuffers and DecommitBuffers. Samples are CDeferZeroFillMediaSample.
// Ownership: COM-counted; created by CreateDxAllocator; a commit holds one reference.
// Threads: GetBuffer/ReleaseBuffer [audio][any] never block: the free list is a lock-free
// stack, so a sample may come back on any thread. SetProperties, commit, decommit and Reset
// [engine][ui] take the allocator lock. Render-path rules: see engine/README.md.

#include "IDeferZeroFill.h"

#include <atomic>
#include <cstdint>

class CDeferZeroFillMediaSample;

class CDxAllocator : public CBaseAllocator, public IDeferZeroFillAllocator
{
public:
    CDxAllocator(HRESULT* phr);
    ~CDxAllocator() override;

    ULONG AddRef() override { return GetOwner()->AddRef(); }
    ULONG Release() override { return GetOwner()->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemAllocator. [engine][ui] may block. Accepted while committed and with buffers out;
    // takes effect at the next commit. VFW_E_BADALIGN for an alignment of 0 or one that the
    // allocation granularity does not divide.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    // Nothing: filters starting and stopping never commit or free the engine's buffers.
    HRESULT Commit() override { return S_OK; }
    HRESULT Decommit() override { return S_OK; }
    // [audio] never blocks. VFW_E_NOT_COMMITTED, or E_OUTOFMEMORY when no buffer is free.
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    // [any] never blocks.
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;
    HRESULT GetFreeCount(LONG* plBuffersFree) override;

    // IDeferZeroFillAllocator. [engine] may block.
    HRESULT Reset(LONG lCount) override;

    // Size rounded so that prefix + size is a multiple of the alignment. [engine]
    HRESULT SetBufferSize(LONG cbBuffer);
    HRESULT SetCount(LONG lCount);
    // The kit's commit and decommit, called directly by the graph manager. [engine] may block.
    HRESULT CommitBuffers();
    HRESULT DecommitBuffers();

    LONG GetBufferSize() const { return m_lSize; }
    LONG GetCount() const { return m_lCount; }
    BOOL IsCommitted() const { return m_bCommitted; }
    // The block's base address (null when none).
    BYTE* GetBlock() const { return m_pBlock; }

protected:
    HRESULT Alloc() override;
    void Free() override {}

private:
    void FreeBlock();
    void PushFree(CDeferZeroFillMediaSample* pSample);
    CDeferZeroFillMediaSample* PopFree();
    void CompleteDecommit();

    BYTE* m_pBlock = nullptr;                        // guarded by the allocator lock
    SIZE_T m_cbBlock = 0;
    CDeferZeroFillMediaSample** m_ppSamples = nullptr; // all samples by index
    std::atomic<uint32_t>* m_pNextFree = nullptr;    // free-list links by index (index + 1; 0 ends)
    std::atomic<uint64_t> m_freeHead{0};             // tag << 32 | (index + 1)
    std::atomic<LONG> m_cFree{0};
    std::atomic<BOOL> m_bDecommitPending{FALSE};
};
