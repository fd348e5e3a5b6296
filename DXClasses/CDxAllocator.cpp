/*
 * Cuts one VirtualAlloc block into equal slots and lends them out as samples. Sizes and counts are
 * only noted when set; Alloc, reached through CommitBuffers, rebuilds the block when m_bChanged
 * says so. GetBuffer pops a slot from the free stack and ReleaseBuffer pushes it back, both
 * without the lock. The block may be freed only while m_cFree equals m_lAllocated. A decommit with
 * samples out stays pending, and the commit's reference keeps the allocator alive until the last
 * one returns.
 */
#include "CDxAllocator.h"

#include "CDeferZeroFillMediaSample.h"

#include <new>

namespace
{
// The prefix counts towards the alignment but not towards the result: 1000 bytes with a prefix of
// 4 and an alignment of 16 make 1004, rounded up to 1008, and 1004 is returned. The sum is taken
// in 64 bits so that it cannot overflow.
LONG RoundedSize(LONG cbBuffer, LONG cbPrefix, LONG cbAlign)
{
    // After Reset the alignment is 0, which would divide by zero below.
    if (cbAlign <= 0)
        return cbBuffer;
    LONGLONG total = static_cast<LONGLONG>(cbBuffer) + cbPrefix;
    LONGLONG remainder = total % cbAlign;
    if (remainder != 0)
        total += cbAlign - remainder;
    return static_cast<LONG>(total - cbPrefix);
}
} // namespace

CDxAllocator::CDxAllocator(HRESULT* phr) : CBaseAllocator(nullptr, nullptr, phr, TRUE, FALSE)
{
    Reset(0);
}

CDxAllocator::~CDxAllocator()
{
    // Must happen here: the base destructor can no longer reach this class's block, and Free does
    // nothing.
    FreeBlock();
}

HRESULT CDxAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IDeferZeroFillAllocator)
        return GetInterface(static_cast<IDeferZeroFillAllocator*>(this), ppv);
    return CBaseAllocator::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDxAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pActual == nullptr || pRequest == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    *pActual = ALLOCATOR_PROPERTIES{};
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    // The block starts on a granularity boundary. With a granularity of 65536, an alignment of 16
    // passes (65536 & 15 is 0) and 131072 fails (65536 & 131071 is not).
    if (pRequest->cbAlign <= 0 || (si.dwAllocationGranularity & static_cast<DWORD>(pRequest->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    if (pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0 || pRequest->cBuffers < 0)
        return E_INVALIDARG;
    m_lSize = RoundedSize(pRequest->cbBuffer, pRequest->cbPrefix, pRequest->cbAlign);
    m_lCount = pRequest->cBuffers;
    m_lAlignment = pRequest->cbAlign;
    m_lPrefix = pRequest->cbPrefix;
    m_bChanged = TRUE;
    pActual->cbBuffer = m_lSize;
    pActual->cBuffers = m_lCount;
    pActual->cbAlign = m_lAlignment;
    pActual->cbPrefix = m_lPrefix;
    return S_OK;
}

// A new size or count is made at the next commit, as one set by SetProperties is: the graph's
// buffer may change length (an export's block) with no pin connected anew.
HRESULT CDxAllocator::SetBufferSize(LONG cbBuffer)
{
    CAutoLock lock(this);
    const LONG lSize = RoundedSize(cbBuffer, m_lPrefix, m_lAlignment);
    // An unchanged size leaves m_bChanged alone, so the next commit can keep its block instead of
    // allocating again.
    if (lSize != m_lSize)
    {
        m_lSize = lSize;
        m_bChanged = TRUE;
    }
    return S_OK;
}

HRESULT CDxAllocator::SetCount(LONG lCount)
{
    CAutoLock lock(this);
    if (lCount != m_lCount)
    {
        m_lCount = lCount;
        m_bChanged = TRUE;
    }
    return S_OK;
}

HRESULT CDxAllocator::Reset(LONG lCount)
{
    CAutoLock lock(this);
    if (m_pBlock != nullptr)
    {
        // Samples still out would point into a freed block.
        if (m_cFree.load() != m_lAllocated)
            return VFW_E_BUFFERS_OUTSTANDING;
        FreeBlock();
    }
    // The alignment is gone too: a commit with a count above 0 fails with VFW_E_SIZENOTSET until
    // SetProperties is called again.
    m_lSize = 0;
    m_lAlignment = 0;
    m_lPrefix = 0;
    m_lCount = lCount;
    m_bChanged = TRUE;
    return S_OK;
}

HRESULT CDxAllocator::CommitBuffers()
{
    CAutoLock lock(this);
    if (m_bCommitted)
        return S_OK;
    // When a pending decommit is cancelled below, Alloc is not run: the samples still out belong
    // to the old block, and a changed size or count waits for a later commit.
    m_bCommitted = TRUE;
    // A pending decommit is cancelled: its commit reference stays held.
    if (m_bDecommitPending.exchange(FALSE))
        return S_OK;
    HRESULT hr = Alloc();
    if (FAILED(hr))
    {
        m_bCommitted = FALSE;
        return hr;
    }
    // The commit's own reference, given back by DecommitBuffers or, when samples were out, by the
    // ReleaseBuffer that completes the decommit.
    AddRef();
    return S_OK;
}

HRESULT CDxAllocator::DecommitBuffers()
{
    BOOL bRelease = FALSE;
    {
        CAutoLock lock(this);
        if (!m_bCommitted)
            return S_OK;
        // Cleared first, so that GetBuffer starts refusing before the free samples are counted.
        // The block itself stays allocated for the next commit.
        m_bCommitted = FALSE;
        if (m_cFree.load() < m_lAllocated)
        {
            // A sample returned between the count above and this store saw no pending decommit and
            // released nothing, hence the second count. The exchange lets just one side win the
            // flag, so the commit's reference is dropped once.
            m_bDecommitPending.store(TRUE);
            // The last sample may have come back in the meantime.
            if (m_cFree.load() >= m_lAllocated && m_bDecommitPending.exchange(FALSE))
                bRelease = TRUE;
        }
        else
        {
            bRelease = TRUE;
        }
    }
    // Outside the lock's scope: this may be the last reference, and the lock is part of the object
    // it destroys.
    if (bRelease)
        Release();
    return S_OK;
}

HRESULT CDxAllocator::Alloc()
{
    CAutoLock lock(this);
    LONG lCount = m_lCount;
    // S_FALSE means nothing changed since the last successful build, so the present block is used
    // again. A count of 0 is let through the failure branch and becomes one buffer.
    HRESULT hr = (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) ? VFW_E_SIZENOTSET : (m_bChanged ? S_OK : S_FALSE);
    if (FAILED(hr))
    {
        if (m_lCount != 0 || m_lSize < 0 || m_lPrefix < 0)
            return hr;
        hr = S_OK;
    }
    if (hr == S_FALSE)
        return m_pBlock != nullptr ? S_OK : E_UNEXPECTED;

    if (m_pBlock != nullptr)
    {
        if (m_cFree.load() != m_lAllocated)
            return VFW_E_BUFFERS_OUTSTANDING;
        FreeBlock();
    }
    if (lCount == 0)
        lCount = 1;
    m_lCount = lCount;

    SIZE_T cbEach = static_cast<SIZE_T>(m_lPrefix) + static_cast<SIZE_T>(m_lSize);
    // Dividing back catches a product that wrapped around where SIZE_T has 32 bits; the last test
    // keeps the block below 2 GB.
    SIZE_T cbBlock = cbEach * static_cast<SIZE_T>(lCount);
    if (cbEach == 0 || cbBlock / cbEach != static_cast<SIZE_T>(lCount) || cbBlock > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    m_pBlock = static_cast<BYTE*>(VirtualAlloc(nullptr, cbBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (m_pBlock == nullptr)
        return E_OUTOFMEMORY;
    m_cbBlock = cbBlock;
    m_ppSamples = new (std::nothrow) CDeferZeroFillMediaSample*[lCount]();
    m_pNextFree = new (std::nothrow) std::atomic<uint32_t>[lCount];
    if (m_ppSamples == nullptr || m_pNextFree == nullptr)
    {
        FreeBlock();
        return E_OUTOFMEMORY;
    }
    for (LONG k = 0; k < lCount; k++)
    {
        HRESULT hrSample = S_OK;
        // Slot k's data starts behind its prefix: with a prefix of 4 and a size of 1004, slot 2
        // starts at 2 * 1008 + 4 = 2020.
        auto* pSample = new (std::nothrow) CDeferZeroFillMediaSample(
            nullptr, this, &hrSample, m_pBlock + k * cbEach + m_lPrefix, m_lSize, static_cast<ULONG>(k));
        if (pSample == nullptr)
            return E_OUTOFMEMORY;
        m_ppSamples[k] = pSample;
        // Counted and pushed before its result is looked at, so that after a failure m_cFree still
        // equals m_lAllocated and the next Alloc can free what was made.
        ++m_lAllocated;
        PushFree(pSample);
        if (FAILED(hrSample))
            return hrSample;
    }
    // Reached only after a full build; after any failure the flag stays set and the next Alloc
    // starts over.
    m_bChanged = FALSE;
    return S_OK;
}

// Copes with a half-built block, since m_lAllocated tells how many samples exist. No sample may be
// out.
void CDxAllocator::FreeBlock()
{
    if (m_ppSamples != nullptr)
    {
        for (LONG k = 0; k < m_lAllocated; k++)
            delete m_ppSamples[k];
        delete[] m_ppSamples;
        m_ppSamples = nullptr;
    }
    delete[] m_pNextFree;
    m_pNextFree = nullptr;
    m_freeHead.store(0);
    m_cFree.store(0);
    m_lAllocated = 0;
    if (m_pBlock != nullptr)
    {
        VirtualFree(m_pBlock, 0, MEM_RELEASE);
        m_pBlock = nullptr;
        m_cbBlock = 0;
    }
}

void CDxAllocator::PushFree(CDeferZeroFillMediaSample* pSample)
{
    uint32_t index = static_cast<uint32_t>(pSample->GetIndex());
    uint64_t old = m_freeHead.load(std::memory_order_relaxed);
    for (;;)
    {
        m_pNextFree[index].store(static_cast<uint32_t>(old), std::memory_order_relaxed);
        // The tag in the upper half grows with every push and pop. With tag 5 and slot 3 on top,
        // pushing index 4 links it to 3 and makes the head tag 6, slot 5.
        uint64_t next = (((old >> 32) + 1) << 32) | (index + 1);
        if (m_freeHead.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed))
            break;
    }
    ++m_cFree;
}

CDeferZeroFillMediaSample* CDxAllocator::PopFree()
{
    uint64_t old = m_freeHead.load(std::memory_order_acquire);
    for (;;)
    {
        uint32_t slot = static_cast<uint32_t>(old);
        if (slot == 0)
            return nullptr;
        // Another thread may take this slot and relink it meanwhile. The exchange then fails on
        // the changed tag, even if the same slot is on top again, and the stale link is dropped.
        uint32_t next = m_pNextFree[slot - 1].load(std::memory_order_relaxed);
        uint64_t head = (((old >> 32) + 1) << 32) | next;
        if (m_freeHead.compare_exchange_weak(old, head, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            --m_cFree;
            return m_ppSamples[slot - 1];
        }
    }
}

HRESULT CDxAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/, REFERENCE_TIME* /*pEndTime*/, DWORD /*dwFlags*/)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (!m_bCommitted)
        return VFW_E_NOT_COMMITTED;
    CDeferZeroFillMediaSample* pSample = PopFree();
    if (pSample == nullptr)
        return E_OUTOFMEMORY;
    // The caller's reference; the sample came off the stack with none.
    pSample->ResetRefCount(1);

    // The sample gets its own slot back: the size requested since may be pending for the next
    // commit (and another thread may be setting it), the block is what was committed.
    AM_SAMPLE2_PROPERTIES props{};
    props.cbData = sizeof(props);
    props.lActual = pSample->GetActualDataLength();
    props.tStart = 0;
    props.tStop = -1;
    props.pbBuffer = pSample->GetSlot();
    props.cbBuffer = pSample->GetSlotSize();
    pSample->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props));
    // The previous holder may have returned the sample with its silence still pending.
    pSample->SetNeedsZeroFill(FALSE);
    *ppBuffer = static_cast<IMediaSample2*>(pSample);
    return S_OK;
}

HRESULT CDxAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr)
        return E_POINTER;
    // The cast is unchecked: the sample must be one of this allocator's, as its index selects the
    // link to write.
    auto* pSample = static_cast<CDeferZeroFillMediaSample*>(static_cast<CMediaSample*>(pBuffer));
    PushFree(pSample);
    BOOL bRelease = FALSE;
    if (m_bDecommitPending.load() && m_cFree.load() >= m_lAllocated && m_bDecommitPending.exchange(FALSE))
        bRelease = TRUE;
    // Notified before the Release below, which may destroy this object.
    if (m_pNotify != nullptr)
        m_pNotify->NotifyRelease();
    if (bRelease)
        Release();
    return S_OK;
}

HRESULT CDxAllocator::GetFreeCount(LONG* plBuffersFree)
{
    if (plBuffersFree == nullptr)
        return E_POINTER;
    *plBuffersFree = m_cFree.load();
    return S_OK;
}
