/*
 * Implements the Win32-style thread calls on top of CThreadObject and Linux system calls. Calls
 * that take a thread handle resolve it to a CThreadObject, report failure through SetLastError and
 * otherwise hand the work to the object. The priority calls compare against the current-thread
 * pseudo handle before that lookup and go to CThreadObject::Current(), or to thread-local state
 * for threads CreateThread did not start. Thread ids are cached per thread, and debug text goes to
 * stderr when the environment asks for it.
 */
#include "Threads.h"

#include "ThreadObject.h"
#include "Utf16To8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // GetCurrentThread() and GetCurrentProcess() as on Windows: -2 and -1.
    const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
    const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

    // Initial-exec: every critical section asks for the id on entry and exit, and the default
    // model for a shared library goes through __tls_get_addr on each read.
    __attribute__((tls_model("initial-exec"))) thread_local DWORD t_dwThreadId = 0;
    thread_local int t_nPriority = THREAD_PRIORITY_NORMAL;  // threads CreateThread did not start

    // Accepts -15, -2 to 2, and 15. A number between them, such as 3, is refused rather than
    // rounded.
    bool IsValidPriority(int nPriority)
    {
        switch (nPriority)
        {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL:
            return true;
        default:
            return false;
        }
    }

    bool DebugOutputWanted()
    {
        // Read once, on first use. Unset, empty and 0 mean off; other text, even 00, means on.
        static const bool wanted = [] {
            const char* value = std::getenv("MORVANE_DEBUG_OUTPUT");
            return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
        }();
        return wanted;
    }
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    // Zeroed first so that a failing call leaves 0 there, not an old id.
    if (lpThreadId)
        *lpThreadId = 0;
    if (!lpStartAddress)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* thread = new CThreadObject(lpStartAddress, lpParameter, (dwCreationFlags & CREATE_SUSPENDED) != 0);
    if (!thread->Start(dwStackSize))
    {
        thread->Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Start has returned, so the id is set even for a suspended thread. An unsuspended one may
    // already be running its function before this write reaches the caller's variable.
    if (lpThreadId)
        *lpThreadId = thread->ThreadId();
    return thread->ToHandle();
}

DWORD ResumeThread(HANDLE hThread)
{
    CKernelRef<CThreadObject> thread(hThread);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return thread->Resume();
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    CKernelRef<CThreadObject> thread(hThread);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpExitCode)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpExitCode = thread->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    if (!IsValidPriority(nPriority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hThread == kCurrentThread)
    {
        if (CThreadObject* self = CThreadObject::Current())
        {
            self->SetPriority(nPriority);
        }
        else
        {
            // No object exists to remember the value, so it is kept per thread for
            // GetThreadPriority. TRUE follows even when the system grants less: without real-time
            // rights TIME_CRITICAL falls back to normal, yet reads back as 15.
            t_nPriority = nPriority;
            CThreadObject::ApplyPriority(static_cast<pid_t>(GetCurrentThreadId()), nPriority);
        }
        return TRUE;
    }
    CKernelRef<CThreadObject> thread(hThread);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    thread->SetPriority(nPriority);
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    if (hThread == kCurrentThread)
    {
        CThreadObject* self = CThreadObject::Current();
        return self ? self->Priority() : t_nPriority;
    }
    CKernelRef<CThreadObject> thread(hThread);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return thread->Priority();
}

HANDLE GetCurrentThread()
{
    return kCurrentThread;
}

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

namespace
{
    // A forked child runs on a thread of its own: forget the parent's cached id.
    const int s_forkHandler = pthread_atfork(nullptr, nullptr, [] { t_dwThreadId = 0; });
}

DWORD GetCurrentThreadId()
{
    // 0 marks an id not fetched yet, which works because a running Linux thread's id is not 0.
    // Later calls on the same thread skip the system call.
    if (t_dwThreadId == 0)
        t_dwThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_dwThreadId;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

DWORD GetPriorityClass(HANDLE)
{
    // The process's class is its main thread's policy: a process started under a realtime
    // policy (chrt) runs every thread it makes under it.
    const int policy = sched_getscheduler(getpid());
    // Other policies, and a failed query returning -1, count as normal.
    return (policy == SCHED_FIFO || policy == SCHED_RR) ? REALTIME_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS;
}

void OutputDebugString(LPCWSTR lpOutputString)
{
    if (!lpOutputString || !DebugOutputWanted())
        return;
    size_t length = 0;
    while (lpOutputString[length])
        ++length;
    // The count above leaves out the terminating NUL and fwrite takes the byte size, so the text
    // goes out with no NUL and no added line break.
    const std::string text = Utf16ToUtf8(lpOutputString, length);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (!lpOutputString || !DebugOutputWanted())
        return;
    // The bytes go out as given, without code-page conversion.
    std::fputs(lpOutputString, stderr);
}
