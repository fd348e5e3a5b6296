#pragma once

// CWaitableObject: the base of the kernel objects a thread can wait on (events, mutexes,
// threads). Each object has its own lock, which guards its signal state and the list of the
// waits linked to it. A wait (WaitForSingleObject, WaitForMultipleObjects) links one node per
// object to a wait block on its own stack; a state change wakes every linked block, and the
// woken waits check again under the objects' locks (taken in address order), so a wait for
// all takes every object at once or none.
// Ownership: counted through CKernelObject; a wait holds its own reference on each object.
// Threads: [any]. Signalling never allocates: lock, set, wake the linked blocks, unlock.
// Locks: an object's m_lock, then a wait block's lock (never the other way round).

#include "KernelObject.h"

#include <condition_variable>
#include <mutex>

struct CWaitBlock;

// One object's link to one wait. Lives on the waiting thread's stack.
struct CWaitNode
{
    CWaitBlock* pBlock = nullptr;
    DWORD dwThreadId = 0;     // the waiting thread
    bool bPulsed = false;     // released by PulseEvent; guarded by the object's m_lock
    CWaitNode* pPrev = nullptr;
    CWaitNode* pNext = nullptr;
};

class CWaitableObject : public CKernelObject
{
public:
    // [any] may block. Waits until one object (waitAll false) or every object (waitAll true)
    // is signalled and takes it (them), or until dwMilliseconds pass (INFINITE: no limit).
    // count is 1..MAXIMUM_WAIT_OBJECTS; with waitAll the objects must be distinct.
    // Returns WAIT_OBJECT_0 + index (index 0 for a wait for all) or WAIT_TIMEOUT.
    static DWORD Wait(CWaitableObject* const* objects, DWORD count, bool waitAll, DWORD dwMilliseconds);

protected:
    CWaitableObject() = default;
    ~CWaitableObject() override = default;

    // With m_lock held: whether the wait of node may take the object now.
    virtual bool IsSignalledLocked(const CWaitNode& node) const = 0;
    // With m_lock held, after IsSignalledLocked answered true: take the object for that wait
    // (an auto-reset event resets, a mutex gets its owner).
    virtual void AcquireLocked(CWaitNode& node) = 0;

    // With m_lock held: wakes every wait linked to this object.
    void WakeWaitersLocked();
    // With m_lock held: the waits linked to this object, oldest first.
    CWaitNode* FirstWaiterLocked() const
    {
        return m_pFirst;
    }

    mutable std::mutex m_lock;

private:
    void Link(CWaitNode* node);     // with m_lock held
    void Unlink(CWaitNode* node);   // with m_lock held

    CWaitNode* m_pFirst = nullptr;  // guarded by m_lock
    CWaitNode* m_pLast = nullptr;   // guarded by m_lock
};
