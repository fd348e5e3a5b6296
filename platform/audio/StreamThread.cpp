/*
 * Gives one stream a single worker thread at time-critical priority and lets other threads hand it
 * commands. Call puts a pointer to the command into the one-slot mailbox, raises m_bPending and
 * wakes the eventfd; the body is expected to wait on that descriptor and call RunPending, which
 * runs the command and hands the result back through m_done. Stop uses the same wake-up to end the
 * thread, so it must come from another thread, because it waits for this one.
 */
#include "StreamThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

CStreamThread::CStreamThread()
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CStreamThread::~CStreamThread()
{
    Stop();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

DWORD WINAPI CStreamThread::ThreadMain(LPVOID lpParameter)
{
    auto* self = static_cast<CStreamThread*>(lpParameter);
    self->m_body();
    return 0;
}

DWORD CStreamThread::Start(std::function<void()> body)
{
    Stop();
    m_body = std::move(body);
    m_bStop.store(false, std::memory_order_release);
    // Created suspended so that handle, thread id and priority are in place before the body runs;
    // Call compares that id to recognise the I/O thread.
    m_hThread = CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, &m_dwThreadId);
    if (!m_hThread)
        return ERROR_NOT_ENOUGH_MEMORY;
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(m_hThread);
    return ERROR_SUCCESS;
}

void CStreamThread::Stop()
{
    if (!m_hThread)
        return;
    m_bStop.store(true, std::memory_order_release);
    Wake();
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    m_body = nullptr;
}

void CStreamThread::Wake()
{
    // The descriptor adds up the writes, so three wakes before a drain leave 3, and the single
    // read in DrainWake sets it back to zero.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
}

void CStreamThread::DrainWake()
{
    uint64_t value;
    [[maybe_unused]] ssize_t got = read(m_wakeFd, &value, sizeof(value));
}

DWORD CStreamThread::Call(const std::function<DWORD()>& command)
{
    if (!m_hThread || GetCurrentThreadId() == m_dwThreadId)
        return command();
    std::unique_lock<std::mutex> guard(m_lock);
    // One command at a time: a second caller waits for the first to finish.
    m_done.wait(guard, [&] { return m_pCommand == nullptr; });
    // Only a pointer is stored; it stays valid because the caller does not return before
    // m_bFinished.
    m_pCommand = &command;
    m_bTaken = false;
    m_bFinished = false;
    m_bPending.store(true, std::memory_order_release);
    Wake();
    // The thread comes back to its loop within one wait slice; a command is short.
    m_done.wait(guard, [&] { return m_bFinished; });
    const DWORD result = m_result;
    m_pCommand = nullptr;
    m_done.notify_all();
    return result;
}

void CStreamThread::RunPending()
{
    if (!m_bPending.load(std::memory_order_acquire))
        return;
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_pCommand || m_bTaken)
        return;
    // A finished command stays in the mailbox until its caller clears it, and this flag keeps it
    // from running twice.
    m_bTaken = true;
    const std::function<DWORD()>* command = m_pCommand;
    m_bPending.store(false, std::memory_order_release);
    guard.unlock();
    const DWORD result = (*command)();
    guard.lock();
    m_result = result;
    m_bFinished = true;
    // Wakes all, since callers waiting for a free slot share this condition with the one waiting
    // for its result.
    m_done.notify_all();
}
