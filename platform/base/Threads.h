#pragma once

// Threads and processes: creation (optionally suspended), resumption, exit codes, priorities,
// ids, and the debug output channel.
//
// A thread handle is a waitable kernel object, signalled when the thread's function returns.
// Closing the handle does not stop the thread. Thread ids are the system's thread ids (the
// id CreateThread reports is the one GetCurrentThreadId answers on that thread).
// Priorities map to Linux scheduling where the system allows it and otherwise leave the thread
// at normal priority; SetThreadPriority never fails for a valid thread and value:
//   THREAD_PRIORITY_TIME_CRITICAL  SCHED_FIFO (80, or the highest the user's limit allows)
//   HIGHEST / ABOVE_NORMAL         nice -10 / -5
//   NORMAL                         SCHED_OTHER, nice 0
//   BELOW_NORMAL / LOWEST          nice 5 / 10
//   THREAD_PRIORITY_IDLE           SCHED_IDLE
// MORVANE_REALTIME=0 in the environment maps TIME_CRITICAL like HIGHEST (no SCHED_FIFO).
// GetThreadPriority answers the value last set, whatever the system granted.

#include "WinTypes.h"
#include "WinError.h"
#include "KernelObject.h"

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259

#define THREAD_BASE_PRIORITY_LOWRT 15
#define THREAD_BASE_PRIORITY_MAX 2
#define THREAD_BASE_PRIORITY_MIN (-2)
#define THREAD_BASE_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST THREAD_BASE_PRIORITY_MIN
#define THREAD_PRIORITY_BELOW_NORMAL (THREAD_PRIORITY_LOWEST + 1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST THREAD_BASE_PRIORITY_MAX
#define THREAD_PRIORITY_ABOVE_NORMAL (THREAD_PRIORITY_HIGHEST - 1)
#define THREAD_PRIORITY_TIME_CRITICAL THREAD_BASE_PRIORITY_LOWRT
#define THREAD_PRIORITY_IDLE THREAD_BASE_PRIORITY_IDLE
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000

// [any] may block briefly (until the new thread has its id). dwStackSize 0: the default.
// nullptr with ERROR_INVALID_PARAMETER for a null function, ERROR_NOT_ENOUGH_MEMORY when the
// system refuses a thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// [any] never blocks. The previous suspend count (the thread runs when it reaches 0), or
// (DWORD)-1 with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE hThread);
// [any] never blocks. STILL_ACTIVE while the thread runs, then its function's result.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// [any] never blocks. hThread may be GetCurrentThread(). FALSE only for an invalid handle
// (ERROR_INVALID_HANDLE) or a value that is not a THREAD_PRIORITY_* (ERROR_INVALID_PARAMETER).
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// [any] never blocks. THREAD_PRIORITY_ERROR_RETURN for an invalid handle.
int GetThreadPriority(HANDLE hThread);

// [any] never blocks. Pseudo handles of the calling thread and process, valid only in
// SetThreadPriority/GetThreadPriority and GetPriorityClass; CloseHandle does nothing with them.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
// [any] never blocks, never allocates.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// [any] never blocks. REALTIME_PRIORITY_CLASS while the process's main thread runs under a
// realtime policy (SCHED_FIFO or SCHED_RR), NORMAL_PRIORITY_CLASS otherwise.
DWORD GetPriorityClass(HANDLE hProcess);

// [any] never blocks. Written to stderr when the environment variable
// MORVANE_DEBUG_OUTPUT is set to a non-empty value other than "0"; otherwise dropped.
void OutputDebugString(LPCWSTR lpOutputString);
inline void OutputDebugStringW(LPCWSTR lpOutputString)
{
    OutputDebugString(lpOutputString);
}
void OutputDebugStringA(LPCSTR lpOutputString);
