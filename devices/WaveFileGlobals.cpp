/*
 * Keeps one process-wide set of locks, one header buffer and one last-error slot, reached through
 * free functions. Three locks are handed out as raw pointers for callers to enter; the fourth
 * stays in here and covers the buffer's setup and release.
 */
#include "WaveFileGlobals.h"

#include "AudioFileResults.h"

#include <atomic>

namespace
{
    struct SLocks
    {
        CRITICAL_SECTION open;
        CRITICAL_SECTION fileIo;
        CRITICAL_SECTION flush;
        CRITICAL_SECTION header;  // guards the creation of the header buffer

        SLocks()
        {
            InitializeCriticalSection(&open);
            InitializeCriticalSection(&fileIo);
            InitializeCriticalSection(&flush);
            InitializeCriticalSection(&header);
        }
        ~SLocks()
        {
            DeleteCriticalSection(&header);
            DeleteCriticalSection(&flush);
            DeleteCriticalSection(&fileIo);
            DeleteCriticalSection(&open);
        }
    };

    // Built on the first call, which C++ makes thread-safe, so even another file's static
    // initializer gets initialized locks.
    SLocks& Locks()
    {
        static SLocks s_locks;
        return s_locks;
    }

    CVirtualPages& HeaderBuffer()
    {
        static CVirtualPages s_buffer;
        return s_buffer;
    }

    // One slot for all threads: the latest store wins. Relaxed order suffices for the value alone
    // and publishes no other data.
    std::atomic<HRESULT> g_hrLastError{S_OK};
}

CRITICAL_SECTION* GetWaveOpenLock()
{
    return &Locks().open;
}

CRITICAL_SECTION* GetFileIoLock()
{
    return &Locks().fileIo;
}

CRITICAL_SECTION* GetFlushLock()
{
    return &Locks().flush;
}

BOOL CreateWaveHeaderBuffer()
{
    CCritSecLock lock(&Locks().header);
    return HeaderBuffer().SetBufSize(4 * kWavePageSize);
}

void FreeWaveHeaderBuffer()
{
    CCritSecLock lock(&Locks().header);
    HeaderBuffer().Free();
}

// The lock ends on return, so it doesn't cover the caller's use of the buffer.
CVirtualPages* GetWaveHeaderBuffer()
{
    CCritSecLock lock(&Locks().header);
    if (!HeaderBuffer().GetBuffer() && !HeaderBuffer().SetBufSize(4 * kWavePageSize))
        return nullptr;
    return &HeaderBuffer();
}

void SetAudioFileLastError(HRESULT hr)
{
    g_hrLastError.store(hr, std::memory_order_relaxed);
}

HRESULT GetAudioFileLastError()
{
    return g_hrLastError.load(std::memory_order_relaxed);
}
