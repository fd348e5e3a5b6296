#pragma once

// CBaseAllocator: the kit's allocator base (IMemAllocatorCallbackTemp): properties, commit and
// decommit, a free list of samples and the wait for a free one. A derived allocator supplies
// Alloc and Free. COM-counted; a commit holds one reference until its decommit completes.
// Any thread; the allocator's lock (itself) guards every field; GetBuffer may wait.

#include "CCritSec.h"
#include "CMediaSample.h"
#include "CUnknown.h"

#include "RenderCheck.h"

#include <condition_variable>
#include <mutex>

class CBaseAllocator : public CUnknown, public IMemAllocatorCallbackTemp, public CCritSec
{
public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent = TRUE, BOOL fEnableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemAllocator
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // Waits for a free sample unless AM_GBF_NOWAIT is given (then VFW_E_TIMEOUT).
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;

    // IMemAllocatorCallbackTemp
    HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) override;
    HRESULT GetFreeCount(LONG* plBuffersFree) override;

    // [any] How many threads wait in GetBuffer for a free sample now.
    LONG GetWaitingCount();

    // The samples on the free list (a plain singly linked list, guarded by the lock).
    class CSampleList
    {
    public:
        CMediaSample* Head() const { return m_List; }
        CMediaSample* Next(CMediaSample* pSample) const { return pSample->m_pNext; }
        int GetCount() const { return m_nOnList; }
        void Add(CMediaSample* pSample)
        {
            pSample->m_pNext = m_List;
            m_List = pSample;
            ++m_nOnList;
        }
        CMediaSample* RemoveHead()
        {
            CMediaSample* pSample = m_List;
            if (pSample != nullptr)
            {
                m_List = pSample->m_pNext;
                pSample->m_pNext = nullptr;
                --m_nOnList;
            }
            return pSample;
        }

        CMediaSample* m_List = nullptr;
        int m_nOnList = 0;
    };

protected:
    // Allocates the buffers for the current properties. The base checks the properties:
    // VFW_E_SIZENOTSET, S_FALSE when nothing changed, S_OK when buffers must be made.
    virtual HRESULT Alloc();
    // Frees the buffers when a decommit completes.
    virtual void Free() = 0;
    // Wakes one waiter of GetBuffer.
    void NotifySample();

    CSampleList m_lFree;
    LONG m_lCount = 0;
    LONG m_lAllocated = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;
    IMemAllocatorNotifyCallbackTemp* m_pNotify = nullptr; // one reference
    BOOL m_fEnableReleaseCallback;

private:
    CCountedMutex m_waitMutex;             // counted on the render path (RenderCheck.h)
    std::condition_variable_any m_waitFree;
    LONG m_lWaiting = 0;  // guarded by the allocator lock
    LONG m_lSignals = 0;  // guarded by m_waitMutex
};

// CMemAllocator: the kit's plain memory allocator (CLSID_MemoryAllocator): one heap block cut
// into the buffers, kept over decommit and freed with the allocator or on a property change.
class CMemAllocator : public CBaseAllocator
{
public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

protected:
    HRESULT Alloc() override;
    void Free() override {}
    void ReallyFree();

    LPBYTE m_pBuffer = nullptr;
    size_t m_cbBlockAlign = 0;
};

// A new kit memory allocator with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator);
