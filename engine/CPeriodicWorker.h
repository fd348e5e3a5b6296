#pragma once

#include "Win32.h"

#include <atomic>

// What a periodic worker calls: one step of work.
struct IPeriodicClient
{
    virtual void DoWork() = 0;

protected:
    ~IPeriodicClient() = default;
};

// CPeriodicWorker: a thread that calls its client at a fixed period while it runs (the
// background builder of waveform overview files). Started paused; Resume and Pause switch it.
// Ownership: owned by its user; the client is borrowed and outlives the worker's thread.
// Threads: Start, Stop, Resume and Pause on the owner's thread; the client on the worker's.
// Stop joins the thread before the worker may go.
class CPeriodicWorker
{
public:
    CPeriodicWorker(IPeriodicClient* pClient, DWORD dwPeriodMs) : m_pClient(pClient), m_dwPeriodMs(dwPeriodMs) {}
    ~CPeriodicWorker() { Stop(); }
    CPeriodicWorker(const CPeriodicWorker&) = delete;
    CPeriodicWorker& operator=(const CPeriodicWorker&) = delete;

    // 1 when the thread started (at THREAD_PRIORITY_IDLE, paused); 0 when the event or the
    // thread cannot be made or a thread already runs.
    int Start();
    void Stop();
    void Resume();
    void Pause();
    HANDLE GetThread() const { return m_hThread; }
    void SetPeriod(DWORD dwPeriodMs) { m_dwPeriodMs.store(dwPeriodMs); }

private:
    static DWORD WINAPI ThreadProc(LPVOID pWorker);

    HANDLE m_hWake = nullptr;
    HANDLE m_hThread = nullptr;
    std::atomic<BOOL> m_bQuit{FALSE};
    std::atomic<BOOL> m_bPaused{TRUE};
    IPeriodicClient* m_pClient;   // borrowed
    std::atomic<DWORD> m_dwPeriodMs;
};
