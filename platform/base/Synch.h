#pragma once

// Synchronisation: critical sections, events, mutexes and the waits on kernel objects.
//
// Critical sections are process-local recursive locks on a futex: entering a free section and
// leaving it cost one atomic operation each and no system call; TryEnterCriticalSection never
// waits, so the render path may use it.
//
// Events, mutexes and threads are waitable kernel objects (CWaitableObject). Names of events
// and mutexes live in one namespace of the process. A named event is also one event for all
// the processes of the same user (shared memory under a name made from the user and
// $XDG_RUNTIME_DIR): Set, Reset, Pulse and WaitForSingleObject work across processes, a
// WaitForMultipleObjects that includes a named event fails with ERROR_NOT_SUPPORTED, and its
// waits follow the system's clock, not a test's manual clock. A named mutex is also visible to the other
// processes of the same user (a lock file under $XDG_RUNTIME_DIR/morvane or
// /tmp/morvane-<uid>): CreateMutex reports ERROR_ALREADY_EXISTS in a second process while the
// first holds a handle. Only its existence crosses processes: ownership and waits are local.
// A mutex whose owner thread ends stays owned (WAIT_ABANDONED is never returned).
// SetEvent, ResetEvent and PulseEvent never allocate; they take the event's own lock for the
// moment of a condition-variable notify.

#include "WinTypes.h"
#include "WinError.h"
#include "KernelObject.h"

#define INFINITE 0xFFFFFFFF
#define MAXIMUM_WAIT_OBJECTS 64

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED 0xFFFFFFFF

// Access rights: accepted, not checked.
#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x001F0003
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x001F0001

// A recursive lock of the process. The fields follow the Windows names; LockCount is the
// futex word (0 free, 1 held, 2 held with waiters), OwningThread holds the owner's thread id.
struct CRITICAL_SECTION
{
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    ULONG_PTR SpinCount;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

// [any] never blocks.
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// [any] never blocks. A contended Enter spins up to dwSpinCount times before it sleeps.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
// [any] never blocks. The section must not be held.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// [any] may block. Re-entrant for the owner thread.
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// [any] never blocks. TRUE when the section was taken (or is already held by the caller).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// [any] never blocks. Leaving a section the caller does not hold is a bug: it is ignored.
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Events. [any] never blocks (beyond the name table's lock for a named one). With a name
// that already names an event, the existing event is returned and GetLastError() answers
// ERROR_ALREADY_EXISTS (its state is left alone); a name of another kind of object:
// nullptr with ERROR_INVALID_HANDLE.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
inline HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    return CreateEvent(lpEventAttributes, bManualReset, bInitialState, lpName);
}
// [any] never blocks. nullptr with ERROR_FILE_NOT_FOUND when no event has the name.
HANDLE OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
inline HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName)
{
    return OpenEvent(dwDesiredAccess, bInheritHandle, lpName);
}
// [any] never blocks, never allocates (render path).
BOOL SetEvent(HANDLE hEvent);
// [any] never blocks, never allocates.
BOOL ResetEvent(HANDLE hEvent);
// [any] never blocks. Releases the threads waiting at this moment (a manual-reset event: all
// of them; an auto-reset event: one) and leaves the event unsignalled. A thread that is not
// yet waiting misses the pulse.
BOOL PulseEvent(HANDLE hEvent);

// Mutexes: re-entrant for the owner thread. [any] may block (a named one takes a lock file).
// bInitialOwner is ignored when the name already exists (then ERROR_ALREADY_EXISTS).
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
inline HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName)
{
    return CreateMutex(lpMutexAttributes, bInitialOwner, lpName);
}
// [any] may block (briefly, on the lock file). nullptr with ERROR_FILE_NOT_FOUND when no
// process of the user holds a mutex of that name.
HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
inline HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName)
{
    return OpenMutex(dwDesiredAccess, bInheritHandle, lpName);
}
// [any] never blocks. FALSE with ERROR_NOT_OWNER when the caller does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

// Waits on events, mutexes and threads. [any] may block (never on the render path).
// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT, or WAIT_FAILED with GetLastError():
// ERROR_INVALID_HANDLE for a handle that names no waitable object, ERROR_INVALID_PARAMETER
// for a count of 0 or above MAXIMUM_WAIT_OBJECTS, or the same object twice in a wait for all.
// A wait for all takes every object at once, or none.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
