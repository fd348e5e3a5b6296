/*
 * Lends out a fixed pool of media samples and takes them back. CBaseAllocator keeps the free list,
 * the committed state and the waiting; CMemAllocator supplies the samples, cut from one memory
 * block. The order of use is SetProperties, Commit, GetBuffer and ReleaseBuffer, then Decommit,
 * which is completed by the last ReleaseBuffer if samples are still out. The allocator's own lock
 * guards this state, except m_lSignals, which belongs to m_waitMutex. Where both are held, the
 * allocator's lock is taken first.
 */
#include "CBaseAllocator.h"

#include <cstring>
#include <new>

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/, BOOL /*bEvent*/, BOOL fEnableReleaseCallback)
    : CUnknown(pName, pUnk), m_fEnableReleaseCallback(fEnableReleaseCallback)
{
}

CBaseAllocator::~CBaseAllocator()
{
    // Gives back the reference that SetNotify took.
    if (m_pNotify != nullptr)
        m_pNotify->Release();
}

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IMemAllocator || riid == IID_IMemAllocatorCallbackTemp)
        return GetInterface(static_cast<IMemAllocatorCallbackTemp*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    std::memset(pActual, 0, sizeof(*pActual));
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Every allocated sample must be back on the free list before the sizes may change.
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    pActual->cbBuffer = m_lSize = pRequest->cbBuffer;
    pActual->cBuffers = m_lCount = pRequest->cBuffers;
    pActual->cbAlign = m_lAlignment = pRequest->cbAlign;
    pActual->cbPrefix = m_lPrefix = pRequest->cbPrefix;
    // Set even if the values are the same as before, so the next Commit builds the pool anew.
    m_bChanged = TRUE;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pActual)
{
    if (pActual == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    pActual->cbBuffer = m_lSize;
    pActual->cBuffers = m_lCount;
    pActual->cbAlign = m_lAlignment;
    pActual->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CBaseAllocator::Commit()
{
    CAutoLock lock(this);
    if (m_bCommitted)
        return S_OK;
    m_bCommitted = TRUE;
    // Samples from the previous commit are still out, so the pool and the allocator's reference to
    // itself still exist. Cancelling the pending decommit is enough; a second AddRef here would
    // never be balanced.
    if (m_bDecommitInProgress)
    {
        m_bDecommitInProgress = FALSE;
        return S_OK;
    }
    HRESULT hr = Alloc();
    if (FAILED(hr))
    {
        m_bCommitted = FALSE;
        return hr;
    }
    // The allocator holds itself while committed. Decommit drops this reference, or ReleaseBuffer
    // does when the last sample comes back.
    AddRef();
    return S_OK;
}

HRESULT CBaseAllocator::Decommit()
{
    BOOL bRelease = FALSE;
    {
        CAutoLock lock(this);
        if (m_bCommitted)
        {
            m_bCommitted = FALSE;
            if (m_lFree.GetCount() < m_lAllocated)
                m_bDecommitInProgress = TRUE;
            else
            {
                m_bDecommitInProgress = FALSE;
                Free();
                bRelease = TRUE;
            }
            // Waiters in GetBuffer see the decommit and give up.
            std::lock_guard<CCountedMutex> wait(m_waitMutex);
            // One signal per waiter: with three threads waiting, three are added, so each passes
            // its wait, finds m_bCommitted false and returns VFW_E_NOT_COMMITTED.
            m_lSignals += m_lWaiting;
            m_waitFree.notify_all();
        }
    }
    // Done after the lock's scope has ended, because this may be the last reference and would
    // destroy the lock with the object.
    if (bRelease)
        Release();
    return S_OK;
}

HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0)
        return VFW_E_SIZENOTSET;
    if (m_lFree.GetCount() != m_lAllocated)
        return VFW_E_BUFFERS_OUTSTANDING;
    // S_FALSE tells the derived class that the properties are unchanged and an existing pool can
    // be kept.
    return m_bChanged ? S_OK : S_FALSE;
}

// Takes a sample from the free list, or waits for one unless AM_GBF_NOWAIT is given. After a
// wake-up the loop checks everything again, since another thread may have taken the sample or a
// decommit may have come in between.
HRESULT CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/, REFERENCE_TIME* /*pEndTime*/, DWORD dwFlags)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* pSample = nullptr;
    for (;;)
    {
        {
            CAutoLock lock(this);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            pSample = m_lFree.RemoveHead();
            if (pSample != nullptr)
                break;
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // Counted under the lock, so a ReleaseBuffer that runs before the wait begins already
            // sees the waiter. Its signal stays in m_lSignals and is not lost.
            ++m_lWaiting;
        }
        {
            std::unique_lock<CCountedMutex> wait(m_waitMutex);
            RenderCheckCountBlockingWait();
            m_waitFree.wait(wait, [this] { return m_lSignals > 0; });
            --m_lSignals;
        }
        CAutoLock lock(this);
        --m_lWaiting;
    }
    // The sample is off the free list, so no other GetBuffer can get it; it leaves with exactly
    // one reference, the caller's.
    pSample->ResetRefCount(1);
    *ppBuffer = pSample;
    return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    BOOL bRelease = FALSE;
    IMemAllocatorNotifyCallbackTemp* pNotify = nullptr;
    {
        CAutoLock lock(this);
        m_lFree.Add(static_cast<CMediaSample*>(pSample));
        if (m_lWaiting != 0)
            NotifySample();
        // The last outstanding sample finishes a Decommit that had to leave the pool in place.
        if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated)
        {
            Free();
            m_bDecommitInProgress = FALSE;
            bRelease = TRUE;
        }
        // The callback is invoked outside the lock, so it can call back into the allocator from
        // any thread. The extra reference keeps it alive if SetNotify replaces it meanwhile.
        pNotify = m_pNotify;
        if (pNotify != nullptr)
            pNotify->AddRef();
    }
    if (pNotify != nullptr)
    {
        pNotify->NotifyRelease();
        pNotify->Release();
    }
    if (bRelease)
        Release();
    return S_OK;
}

void CBaseAllocator::NotifySample()
{
    std::lock_guard<CCountedMutex> wait(m_waitMutex);
    ++m_lSignals;
    m_waitFree.notify_one();
}

HRESULT CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify)
{
    CAutoLock lock(this);
    // The new callback is referenced before the old one is released, so setting the same one again
    // can't destroy it.
    if (pNotify != nullptr)
        pNotify->AddRef();
    if (m_pNotify != nullptr)
        m_pNotify->Release();
    m_pNotify = pNotify;
    return S_OK;
}

HRESULT CBaseAllocator::GetFreeCount(LONG* plBuffersFree)
{
    if (plBuffersFree == nullptr)
        return E_POINTER;
    // Buffers not yet allocated count as free: with m_lCount 4 and nothing allocated the answer is
    // 4; with all 4 allocated and 1 on the list it is 1.
    CAutoLock lock(this);
    *plBuffersFree = m_lCount - m_lAllocated + m_lFree.GetCount();
    return S_OK;
}

LONG CBaseAllocator::GetWaitingCount()
{
    CAutoLock lock(this);
    return m_lWaiting;
}

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr, TRUE, TRUE)
{
}

CMemAllocator::~CMemAllocator()
{
    Decommit();
    ReallyFree();
}

CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CUnknown* pUnkRet = new (std::nothrow) CMemAllocator(u"CMemAllocator", pUnk, phr);
    if (pUnkRet == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pUnkRet;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr)
        return E_POINTER;
    // A power of two has a single bit set, so 16 & 15 is 0, while 24 & 23 is 16 and is refused.
    if (pRequest->cbAlign == 0 || (pRequest->cbAlign & (pRequest->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    ALLOCATOR_PROPERTIES adjusted = *pRequest;
    LONG lSize = adjusted.cbBuffer + adjusted.cbPrefix;
    LONG lRemainder = lSize % adjusted.cbAlign;
    // Grows the buffer until prefix plus buffer is a multiple of the alignment, so that
    // consecutive blocks stay aligned. For cbBuffer 1000, cbPrefix 4 and cbAlign 16, the sum 1004
    // leaves 12, and cbBuffer becomes 1004 - 12 + 16 - 4 = 1004, for a total of 1008.
    if (lRemainder != 0)
        adjusted.cbBuffer = lSize - lRemainder + adjusted.cbAlign - adjusted.cbPrefix;
    return CBaseAllocator::SetProperties(&adjusted, pActual);
}

HRESULT CMemAllocator::Alloc()
{
    // Commit already holds this lock when it calls here, so it has to be one that a thread can
    // take twice.
    CAutoLock lock(this);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    // The block and samples of an earlier commit still fit and are reused.
    if (hr == S_FALSE && m_pBuffer != nullptr)
        return S_OK;
    if (m_pBuffer != nullptr)
        ReallyFree();
    LONG lAlignedSize = m_lSize + m_lPrefix;
    size_t cbTotal = static_cast<size_t>(lAlignedSize) * static_cast<size_t>(m_lCount);
    size_t align = static_cast<size_t>(m_lAlignment) < alignof(std::max_align_t) ? alignof(std::max_align_t)
                                                                                 : static_cast<size_t>(m_lAlignment);
    m_pBuffer = static_cast<LPBYTE>(::operator new(cbTotal, std::align_val_t(align), std::nothrow));
    // Remembered for the matching delete: SetProperties may change m_lAlignment while this block
    // still exists.
    m_cbBlockAlign = align;
    if (m_pBuffer == nullptr)
        return E_OUTOFMEMORY;
    LPBYTE pNext = m_pBuffer;
    // m_lAllocated advances with each sample, so after a failure midway it equals the free count.
    // m_bChanged is then still set, and the next Alloc frees the partial pool and starts again.
    for (; m_lAllocated < m_lCount; m_lAllocated++, pNext += lAlignedSize)
    {
        // The sample's data starts after the prefix; it is the start of the prefix that is
        // aligned.
        CMediaSample* pSample = new (std::nothrow) CMediaSample(u"Default memory media sample", this, &hr, pNext + m_lPrefix, m_lSize);
        if (pSample == nullptr)
            return E_OUTOFMEMORY;
        m_lFree.Add(pSample);
    }
    m_bChanged = FALSE;
    return S_OK;
}

void CMemAllocator::ReallyFree()
{
    // Reaches only samples on the free list, so all of them must have been returned before this is
    // called.
    while (CMediaSample* pSample = m_lFree.RemoveHead())
        delete pSample;
    m_lAllocated = 0;
    if (m_pBuffer != nullptr)
    {
        ::operator delete(m_pBuffer, std::align_val_t(m_cbBlockAlign));
        m_pBuffer = nullptr;
    }
}

HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    HRESULT hr = S_OK;
    auto* pAllocator = new (std::nothrow) CMemAllocator(u"CMemAllocator", nullptr, &hr);
    if (pAllocator == nullptr)
        return E_OUTOFMEMORY;
    // Takes the reference that the caller has to release.
    pAllocator->NonDelegatingAddRef();
    *ppAllocator = static_cast<IMemAllocator*>(pAllocator);
    return S_OK;
}
