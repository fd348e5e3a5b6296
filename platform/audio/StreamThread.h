#pragma once

// CStreamThread: the time-critical I/O thread of one stream, with the wake-up descriptor its
// waits include and the mailbox through which other threads have it carry out a command (a
// state change, a reset), so that one thread alone touches the device.
// Ownership: a member of its pin, buffer or driver; Stop joins the thread.
// Threads: Start, Stop and Call on the owner's threads (may block); Wake on any thread (never
// blocks, never allocates); RunPending and the Is* queries on the I/O thread.
// Locks: m_lock guards the mailbox; it is never held across a device call other than the
// command itself.

#include "Win32.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class CStreamThread
{
public:
    CStreamThread();
    ~CStreamThread();
    CStreamThread(const CStreamThread&) = delete;
    CStreamThread& operator=(const CStreamThread&) = delete;

    // [any] may block briefly. Runs body on a new time-critical thread until body returns;
    // body should return once StopRequested() answers true. ERROR_NOT_ENOUGH_MEMORY when no
    // thread can be made.
    DWORD Start(std::function<void()> body);
    // [any] may block until the thread has ended.
    void Stop();
    bool IsRunning() const
    {
        return m_hThread != nullptr;
    }

    // [any] never blocks, never allocates. Wakes the thread's wait.
    void Wake();
    // The descriptor a wait of the I/O thread includes (readable after Wake).
    int WakeFd() const
    {
        return m_wakeFd;
    }
    // [audio] never blocks. Empties the wake-up descriptor before a new wait.
    void DrainWake();

    // [any] may block. Runs command on the I/O thread (at once, on the caller's thread, when
    // the thread does not run) and answers its result.
    DWORD Call(const std::function<DWORD()>& command);

    // [audio] never blocks for long. Runs the pending command, if any.
    void RunPending();
    // [audio] never blocks. Whether a command waits or a stop was asked: a move in progress
    // should come back to the thread's loop.
    bool HasWork() const
    {
        return m_bPending.load(std::memory_order_acquire) || m_bStop.load(std::memory_order_acquire);
    }
    bool StopRequested() const
    {
        return m_bStop.load(std::memory_order_acquire);
    }

private:
    static DWORD WINAPI ThreadMain(LPVOID lpParameter);

    int m_wakeFd = -1;
    HANDLE m_hThread = nullptr;
    std::function<void()> m_body;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPending{false};
    DWORD m_dwThreadId = 0;

    std::mutex m_lock;
    std::condition_variable m_done;
    const std::function<DWORD()>* m_pCommand = nullptr;  // guarded by m_lock
    DWORD m_result = 0;                                   // guarded by m_lock
    bool m_bTaken = false;                                // guarded by m_lock
    bool m_bFinished = false;                             // guarded by m_lock
};
