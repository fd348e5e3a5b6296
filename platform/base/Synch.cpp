/*
 * Implements critical sections, events, mutexes and the waits on them. A critical section is a
 * futex word plus an owner and a depth: entering tries one atomic exchange, then spins, then
 * sleeps, and leaving wakes a sleeper if the word says there may be one. Named objects go through
 * the process's name table, which either finds the object or runs a callback that opens it; the
 * last error then tells a new object from an existing one. Waits send shared events to their own
 * futex wait and all other objects to CWaitableObject::Wait.
 */
#include "Synch.h"

#include "EventObject.h"
#include "MutexObject.h"
#include "ObjectNames.h"
#include "RenderCheck.h"
#include "SharedEventObject.h"
#include "Threads.h"

#include <atomic>
#include <cassert>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Critical sections: a three-state futex word (0 free, 1 held, 2 held with sleepers), the
// owner's thread id and the recursion count. Only the owner writes RecursionCount.

namespace
{
    // The struct keeps plain fields, and atomic access is laid over them here. Once threads share
    // the section, the lock word must be changed only through this.
    std::atomic_ref<LONG> Word(LPCRITICAL_SECTION cs)
    {
        return std::atomic_ref<LONG>(cs->LockCount);
    }

    // Relaxed order is enough for the owner field: a thread finds its own id there only if it
    // stored it itself, and a stale value of another thread still compares unequal.
    std::atomic_ref<HANDLE> Owner(LPCRITICAL_SECTION cs)
    {
        return std::atomic_ref<HANDLE>(cs->OwningThread);
    }

    // A null owner means that nobody holds the section, so this relies on thread ids not being 0.
    HANDLE SelfAsOwner()
    {
        return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
    }

    void FutexWait(LONG* word, LONG expected)
    {
        // Sleeps only if the word still equals expected, and may also return without a wake, so
        // the caller must test the word again in a loop.
        syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    }

    void FutexWakeOne(LONG* word)
    {
        syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    void SpinPause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    // Call only after the word has been won; until then both fields belong to the previous owner.
    void Took(LPCRITICAL_SECTION cs, HANDLE self)
    {
        Owner(cs).store(self, std::memory_order_relaxed);
        cs->RecursionCount = 1;
    }
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount)
{
    // Plain writes, so no other thread may use the section until this has returned.
    lpCriticalSection->LockCount = 0;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->SpinCount = dwSpinCount;
    return TRUE;
}

// The futex has no kernel object to free, so clearing the owner and the depth is all that is left
// to do.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    assert(Word(lpCriticalSection).load() == 0 && "critical section deleted while held");
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->RecursionCount = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    const HANDLE self = SelfAsOwner();
    if (Owner(lpCriticalSection).load(std::memory_order_relaxed) == self)
    {
        // The owner entering again never waits: not a blocking lock for the render checks.
        ++lpCriticalSection->RecursionCount;
        return;
    }
    // Counted before the first attempt, so even an entry that finds the section free counts as a
    // blocking lock. TryEnterCriticalSection does not count.
    RenderCheckCountBlockingWait();
    auto word = Word(lpCriticalSection);
    LONG state = 0;
    if (word.compare_exchange_strong(state, 1, std::memory_order_acquire))
    {
        Took(lpCriticalSection, self);
        return;
    }
    for (ULONG_PTR spin = lpCriticalSection->SpinCount; spin > 0; --spin)
    {
        // A failed exchange writes the value it saw into state, so it must be set back to 0 before
        // each attempt.
        state = 0;
        // The plain load comes first so that spinning threads do not keep writing to the holder's
        // cache line. A spurious failure of the weak exchange costs just one more round.
        if (word.load(std::memory_order_relaxed) == 0 && word.compare_exchange_weak(state, 1, std::memory_order_acquire))
        {
            Took(lpCriticalSection, self);
            return;
        }
        SpinPause();
    }
    // Mark the word contended, and sleep while someone else holds it.
    while (word.exchange(2, std::memory_order_acquire) != 0)
        FutexWait(&lpCriticalSection->LockCount, 2);
    // The word stays 2 although this thread may have been the last sleeper: others may still be
    // asleep, and 1 would make the next leave skip their wake. At worst one wake is wasted.
    // Example: A holds with 1, B swaps in 2, reads 1 and sleeps; A leaves, reads 2 and wakes B,
    // which swaps in 2, reads 0 and owns it.
    Took(lpCriticalSection, self);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    const HANDLE self = SelfAsOwner();
    if (Owner(lpCriticalSection).load(std::memory_order_relaxed) == self)
    {
        ++lpCriticalSection->RecursionCount;
        return TRUE;
    }
    LONG state = 0;
    // One attempt from 0 to 1, with no spin and no sleep. On failure the word is untouched, so the
    // holder does not see a false sign of sleepers.
    if (!Word(lpCriticalSection).compare_exchange_strong(state, 1, std::memory_order_acquire))
        return FALSE;
    Took(lpCriticalSection, self);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (Owner(lpCriticalSection).load(std::memory_order_relaxed) != SelfAsOwner())
    {
        assert(!"LeaveCriticalSection by a thread that does not hold it");
        return;
    }
    // Each entry needs its own leave: after two entries the first call goes from 2 to 1 and keeps
    // the lock, the second reaches 0 and frees it.
    if (--lpCriticalSection->RecursionCount > 0)
        return;
    // The owner is cleared while the lock is still held; done after the exchange, it could wipe
    // out the id of the next owner.
    Owner(lpCriticalSection).store(nullptr, std::memory_order_relaxed);
    // The release order pairs with the acquire in the enter functions, so the next owner sees all
    // writes made under the lock. An old value of 1 means no sleeper, and no system call is made.
    if (Word(lpCriticalSection).exchange(0, std::memory_order_release) == 2)
        FutexWakeOne(&lpCriticalSection->LockCount);
}

// ---------------------------------------------------------------------------------------------
// Events and mutexes.

namespace
{
    // A null name and an empty one both come out empty, which the callers treat as unnamed.
    std::u16string NameOf(LPCWSTR lpName)
    {
        return lpName ? std::u16string(lpName) : std::u16string();
    }

    // Finds or makes the named object of type T; a name held by another kind of object gives
    // ERROR_INVALID_HANDLE. The last error is ERROR_ALREADY_EXISTS or ERROR_SUCCESS on success.
    template <typename T>
    HANDLE FindOrCreateNamed(const std::u16string& name, const std::function<CKernelObject*()>& create)
    {
        bool existed = false;
        CKernelObject* object = CObjectNames::Instance().FindOrCreate(name, create, &existed);
        // The last error set by the callback is left as it is for the caller.
        if (!object)
            return nullptr;
        if (existed && !dynamic_cast<T*>(object))
        {
            // The object came with a reference meant for the handle; as no handle is returned, it
            // has to be given back.
            object->Release();
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return object->ToHandle();
    }
}

namespace
{
    // A new shared event object holding name, or nullptr with the last error set.
    CKernelObject* OpenSharedEvent(const std::u16string& name, bool bCreate, bool bManualReset, bool bInitialState)
    {
        auto* event = new CSharedEventObject();
        bool existed = false;
        const DWORD error = event->Open(name, bCreate, bManualReset, bInitialState, &existed);
        if (error != ERROR_SUCCESS)
        {
            event->Release();  // still unnamed: its destructor leaves the table alone
            SetLastError(error);
            return nullptr;
        }
        return event;
    }
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    std::u16string name = NameOf(lpName);
    // An unnamed event cannot be found by another process, so it uses the local class and needs no
    // shared memory.
    if (name.empty())
    {
        SetLastError(ERROR_SUCCESS);
        return (new CEventObject(bManualReset != FALSE, bInitialState != FALSE, std::u16string()))->ToHandle();
    }
    // A named event is seen by the user's other processes too.
    return FindOrCreateNamed<CSharedEventObject>(name, [&]() -> CKernelObject* {
        return OpenSharedEvent(name, true, bManualReset != FALSE, bInitialState != FALSE);
    });
}

HANDLE OpenEvent(DWORD, BOOL, LPCWSTR lpName)
{
    std::u16string name = NameOf(lpName);
    if (name.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Shares the path of CreateEvent, but the callback passes bCreate false: an event held only by
    // another process is opened, and a name that nobody holds fails. The mode and state arguments
    // then have no effect.
    HANDLE handle = FindOrCreateNamed<CSharedEventObject>(name, [&]() -> CKernelObject* {
        return OpenSharedEvent(name, false, false, false);
    });
    // An event already in this process's table leaves ERROR_ALREADY_EXISTS behind, which is no
    // news to a caller who asked to open it.
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

namespace
{
    // Runs act on the event a handle names; FALSE with ERROR_INVALID_HANDLE for any other handle.
    template <typename TAct>
    BOOL OnEvent(HANDLE hEvent, TAct act)
    {
        // Local and shared events are separate classes, so each is tried in turn; act is a generic
        // lambda that is compiled for both.
        if (CKernelRef<CEventObject> event(hEvent); event)
        {
            act(*event.get());
            return TRUE;
        }
        if (CKernelRef<CSharedEventObject> shared(hEvent); shared)
        {
            act(*shared.get());
            return TRUE;
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
}

BOOL SetEvent(HANDLE hEvent)
{
    return OnEvent(hEvent, [](auto& event) { event.Set(); });
}

BOOL ResetEvent(HANDLE hEvent)
{
    return OnEvent(hEvent, [](auto& event) { event.Reset(); });
}

BOOL PulseEvent(HANDLE hEvent)
{
    return OnEvent(hEvent, [](auto& event) { event.Pulse(); });
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    std::u16string name = NameOf(lpName);
    HANDLE handle = nullptr;
    if (name.empty())
    {
        SetLastError(ERROR_SUCCESS);
        handle = (new CMutexObject())->ToHandle();
    }
    else
    {
        // Set when another process holds the name although this process's table did not have it.
        // It stays false if the callback does not run.
        bool fileExisted = false;
        handle = FindOrCreateNamed<CMutexObject>(name, [&]() -> CKernelObject* {
            auto* mutex = new CMutexObject();
            const DWORD error = mutex->OpenName(name, true, &fileExisted);
            if (error != ERROR_SUCCESS)
            {
                mutex->Release();  // still unnamed: its destructor leaves the table alone
                SetLastError(error);
                return nullptr;
            }
            return mutex;
        });
        if (!handle)
            return nullptr;
        if (fileExisted)
            SetLastError(ERROR_ALREADY_EXISTS);  // held by another process
        // Covers both cases, a mutex found in this process's table and one held by another
        // process, because each has left this code by now.
        if (GetLastError() == ERROR_ALREADY_EXISTS)
            return handle;  // an existing mutex: bInitialOwner does not apply
    }
    if (bInitialOwner)
        static_cast<CMutexObject*>(CKernelObject::FromHandle(handle))->TakeInitialOwnership(GetCurrentThreadId());
    return handle;
}

HANDLE OpenMutex(DWORD, BOOL, LPCWSTR lpName)
{
    std::u16string name = NameOf(lpName);
    if (name.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With bCreate false, OpenName must find the name held by some process; nothing new is made
    // for an unknown one.
    HANDLE handle = FindOrCreateNamed<CMutexObject>(name, [&]() -> CKernelObject* {
        auto* mutex = new CMutexObject();
        bool existed = false;
        const DWORD error = mutex->OpenName(name, false, &existed);
        if (error != ERROR_SUCCESS)
        {
            mutex->Release();
            SetLastError(error);
            return nullptr;
        }
        return mutex;
    });
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    CKernelRef<CMutexObject> mutex(hMutex);
    if (!mutex)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Ownership goes by thread, not by handle: a thread that holds a good handle but does not own
    // the mutex gets ERROR_NOT_OWNER.
    if (!mutex->ReleaseOwnership(GetCurrentThreadId()))
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Waits.

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    bool shared = false;
    // Asked first because a shared event sleeps on a word in shared memory, which
    // CWaitableObject::Wait does not handle here. If one is among the handles, this result is
    // final.
    const DWORD sharedResult = CSharedEventObject::WaitForHandles(nCount, lpHandles, dwMilliseconds, &shared);
    if (shared)
        return sharedResult;
    // A fixed array on the stack, large enough because nCount was checked against the same limit.
    CWaitableObject* objects[MAXIMUM_WAIT_OBJECTS] = {};
    DWORD referenced = 0;
    DWORD error = ERROR_SUCCESS;
    for (; referenced < nCount; ++referenced)
    {
        CWaitableObject* object = CKernelObject::FromHandleAs<CWaitableObject>(lpHandles[referenced]);
        if (!object)
        {
            error = ERROR_INVALID_HANDLE;
            break;
        }
        if (bWaitAll)
        {
            for (DWORD i = 0; i < referenced; ++i)
            {
                // A wait for all refuses the same object twice. For handles A, B, A the third step
                // matches index 0 and stops with referenced at 2, so exactly the two references
                // taken are released below.
                if (objects[i] == object)
                    error = ERROR_INVALID_PARAMETER;
            }
            if (error != ERROR_SUCCESS)
                break;
        }
        // Keeps the object alive through the wait even if another thread closes its handle
        // meanwhile.
        object->AddRef();
        objects[referenced] = object;
    }
    DWORD result = WAIT_FAILED;
    // A time-out of 0 only polls, so it does not count as a blocking wait.
    if (error == ERROR_SUCCESS && dwMilliseconds != 0)
        RenderCheckCountBlockingWait();
    if (error == ERROR_SUCCESS)
        result = CWaitableObject::Wait(objects, nCount, bWaitAll != FALSE, dwMilliseconds);
    for (DWORD i = 0; i < referenced; ++i)
        objects[i]->Release();
    // Set after the releases, so that nothing they run can replace it. When error is
    // ERROR_SUCCESS, the last error is left as the wait made it.
    if (error != ERROR_SUCCESS)
        SetLastError(error);
    return result;
}
