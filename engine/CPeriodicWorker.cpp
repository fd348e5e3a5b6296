/*
 * Runs the client's step on a thread of its own whenever a wait on the wake event lasts the full
 * period. The flags carry the owner's orders: each is stored before the event is set, so the woken
 * thread finds the new value. Start leaves the thread paused until Resume.
 */
#include "CPeriodicWorker.h"

int CPeriodicWorker::Start()
{
    if (m_hThread)
        return 0;
    m_bQuit.store(FALSE);
    // A Resume made before Start is undone here.
    m_bPaused.store(TRUE);
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hWake)
        return 0;
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!m_hThread)
    {
        CloseHandle(m_hWake);
        m_hWake = nullptr;
        return 0;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_IDLE);
    return 1;
}

void CPeriodicWorker::Stop()
{
    if (!m_hThread)
        return;
    m_bQuit.store(TRUE);
    SetEvent(m_hWake);
    // Joined before the worker goes, however long the last step takes.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    CloseHandle(m_hWake);
    m_hWake = nullptr;
}

void CPeriodicWorker::Resume()
{
    m_bPaused.store(FALSE);
    if (m_hWake)
        SetEvent(m_hWake);
}

void CPeriodicWorker::Pause()
{
    m_bPaused.store(TRUE);
    if (m_hWake)
        SetEvent(m_hWake);
}

DWORD WINAPI CPeriodicWorker::ThreadProc(LPVOID pWorker)
{
    auto* pThis = static_cast<CPeriodicWorker*>(pWorker);
    while (!pThis->m_bQuit.load())
    {
        // Read afresh each turn, so a new period counts from the next wait; 0 steps without
        // waiting.
        const DWORD dwPeriod = pThis->m_dwPeriodMs.load();
        const DWORD dwWait = pThis->m_bPaused.load() ? INFINITE : dwPeriod;
        const DWORD dwResult = dwWait == 0 ? WAIT_TIMEOUT : WaitForSingleObject(pThis->m_hWake, dwWait);
        // Only a wait that ran out (not a wake-up) is a step.
        if (dwResult == WAIT_TIMEOUT && !pThis->m_bQuit.load() && !pThis->m_bPaused.load() && pThis->m_pClient)
            pThis->m_pClient->DoWork();
    }
    return 0;
}
