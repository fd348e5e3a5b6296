#pragma once

// Interlocked operations: atomic read-modify-write of 32-bit, 64-bit and pointer-sized words
// with a full memory barrier, as on Windows. They compile to single atomic instructions:
// [any] never block, never allocate, safe on the render path.

#include "WinTypes.h"
#include "WinError.h"

inline LONG InterlockedIncrement(LONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

inline LONG InterlockedDecrement(LONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

// Returns the previous value.
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Returns the previous value.
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value)
{
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}

// Stores exchange when *destination equals comparand. Returns the previous value.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// The unsigned forms (ULONG and DWORD counters, such as reference counts).
inline ULONG InterlockedIncrement(ULONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1u, __ATOMIC_SEQ_CST);
}

inline ULONG InterlockedDecrement(ULONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1u, __ATOMIC_SEQ_CST);
}

inline ULONG InterlockedExchange(ULONG volatile* target, ULONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

inline ULONG InterlockedCompareExchange(ULONG volatile* destination, ULONG exchange, ULONG comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline LONGLONG InterlockedIncrement64(LONGLONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedDecrement64(LONGLONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedExchange64(LONGLONG volatile* target, LONGLONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* addend, LONGLONG value)
{
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* destination, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Returns the previous pointer.
inline void* InterlockedExchangePointer(void* volatile* target, void* value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Stores exchange when *destination equals comparand. Returns the previous pointer.
inline void* InterlockedCompareExchangePointer(void* volatile* destination, void* exchange, void* comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// A full memory barrier.
inline void MemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
