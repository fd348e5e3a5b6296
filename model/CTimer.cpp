/*
 * Drives a list of clients, sorted by due time, from one multimedia timer event. SetClient inserts
 * a client and starts the event; TimerProc passes its ticks to OnTick, which requeues or
 * unregisters the due clients under the lock and then calls them without it. Each tick keeps a
 * CDispatch record on its stack, through which a removal on another thread cancels calls still to
 * come or waits for the one in flight. When the list runs empty, the event is detached under the
 * lock and ended after its release.
 */
#include "CTimer.h"

#include "CTimerClient.h"

#include <algorithm>

namespace
{
    // Signed distance from the clock to a due time: <= 0 means due, across the clock's wrap.
    LONG DueIn(DWORD dwDue, DWORD dwNow)
    {
        // Example: due 5 and now 0xFFFFFFFB give 10, so the time is still 10 ms ahead although its
        // number is smaller. This holds for distances below 2^31 ms.
        return static_cast<LONG>(dwDue - dwNow);
    }
}

CTimer::CTimer(UINT uRequestedPeriod) : m_uPeriod(uRequestedPeriod)
{
    TIMECAPS caps = {};
    if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR && m_uPeriod < caps.wPeriodMin)
        m_uPeriod = caps.wPeriodMin;
    // A period of at least 1 keeps every registered interval above 0, so due times move forward.
    if (m_uPeriod == 0)
        m_uPeriod = 1;
    m_lock.Create();
}

CTimer::~CTimer()
{
    Enable(0);
    m_lock.Destroy();
}

void CALLBACK CTimer::TimerProc(UINT uTimerID, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    auto* pTimer = reinterpret_cast<CTimer*>(dwUser);
    pTimer->m_lock.Lock();
    // The id check drops a late tick of an earlier event after a restart. Enable holds the lock
    // from BeginEvent until the id is stored, so a first tick that comes early waits here and then
    // matches.
    const bool bCurrent = pTimer->m_bRunning && pTimer->m_uTimerId == uTimerID;
    pTimer->m_lock.Unlock();
    // A tick of an event that is being ended does nothing.
    if (bCurrent)
        pTimer->OnTick();
}

UINT CTimer::BeginEvent(UINT uPeriod)
{
    return timeSetEvent(uPeriod, 1, &CTimer::TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
}

void CTimer::EndEvent(UINT uId)
{
    timeKillEvent(uId);
}

HRESULT CTimer::Enable(BOOL bOn)
{
    m_lock.Lock();
    if (bOn)
    {
        if (m_bRunning)
        {
            m_lock.Unlock();
            return S_FALSE;
        }
        // Each timeBeginPeriod needs a timeEndPeriod with the same value: the failure path below
        // makes it, otherwise EndDetachedEvent does.
        timeBeginPeriod(m_uPeriod);
        const UINT uId = BeginEvent(m_uPeriod);
        if (uId == 0)
        {
            timeEndPeriod(m_uPeriod);
            m_lock.Unlock();
            return E_FAIL;
        }
        m_uTimerId = uId;
        m_bRunning = 1;
        m_lock.Unlock();
        return S_OK;
    }
    UINT uId = 0;
    if (m_bRunning)
    {
        uId = m_uTimerId;
        // Cleared in the same hold of the lock that reads the id, so only one caller ends the
        // event; a second one gets S_FALSE.
        m_bRunning = 0;
    }
    m_lock.Unlock();
    if (!uId)
        return S_FALSE;
    EndDetachedEvent(uId);
    return S_OK;
}

UINT CTimer::DetachEventIfIdle()
{
    if (!m_clients.empty() || !m_bRunning)
        return 0;
    m_bRunning = 0;
    return m_uTimerId;
}

void CTimer::EndDetachedEvent(UINT uId)
{
    if (!uId)
        return;
    EndEvent(uId);
    timeEndPeriod(m_uPeriod);
}

void CTimer::Insert(CTimerClient* pClient)
{
    // By due time, then address; due times lie within a few intervals of each other, so the
    // signed distance orders them across the clock's wrap.
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [pClient](const CTimerClient* p)
    {
        const LONG d = DueIn(p->m_dwDueTime, pClient->m_dwDueTime);
        return d > 0 || (d == 0 && p > pClient);
    });
    m_clients.insert(it, pClient);
}

bool CTimer::Erase(CTimerClient* pClient)
{
    auto it = std::find(m_clients.begin(), m_clients.end(), pClient);
    if (it == m_clients.end())
        return false;
    m_clients.erase(it);
    return true;
}

void CTimer::WaitForDispatch(CTimerClient* pClient)
{
    // Entries are nulled, not erased, because OnTick walks the vector by index and a shift would
    // make it miss a client.
    for (CDispatch* pDispatch : m_dispatches)
        std::replace(pDispatch->pending.begin(), pDispatch->pending.end(), pClient, static_cast<CTimerClient*>(nullptr));
    const DWORD dwSelf = GetCurrentThreadId();
    for (;;)
    {
        bool bBusy = false;
        for (CDispatch* pDispatch : m_dispatches)
        {
            // The own thread is left out: a client that unregisters inside its OnTimer would
            // otherwise wait for itself.
            if (pDispatch->pInFlight == pClient && pDispatch->dwThreadId != dwSelf)
                bBusy = true;
        }
        if (!bBusy)
            return;
        // Released while waiting; the dispatching thread notifies under the lock.
        struct CLockRef
        {
            CCritSecPtr& section;
            void lock() { section.Lock(); }
            void unlock() { section.Unlock(); }
        } ref{m_lock};
        // A wake-up may concern another client, so the loop looks again. The wait releases one
        // level of the lock, so the caller must hold it exactly once.
        m_dispatchDone.wait(ref);
    }
}

DWORD CTimer::GetClientInterval(CTimerClient* pClient)
{
    if (!pClient)
        return 0;
    m_lock.Lock();
    const DWORD dwInterval = pClient->m_bRegistered ? pClient->m_dwInterval : 0;
    m_lock.Unlock();
    return dwInterval;
}

HRESULT CTimer::SetClient(CTimerClient* pClient, DWORD dwInterval)
{
    if (!pClient)
        return E_POINTER;
    m_lock.Lock();

    if (dwInterval == 0)
    {
        pClient->m_bRegistered = 0;
        const bool bFound = Erase(pClient);
        WaitForDispatch(pClient);
        // Checked after the wait, during which the lock was free and another thread may have
        // registered a client.
        const UINT uId = DetachEventIfIdle();
        m_lock.Unlock();
        EndDetachedEvent(uId);
        return bFound ? S_OK : S_FALSE;
    }

    const bool bReregister = pClient->m_bRegistered != 0;
    // Taken out before its due time changes, so the list stays sorted and holds the client once.
    if (bReregister && !Erase(pClient))
    {
        m_lock.Unlock();
        return E_UNEXPECTED;
    }
    pClient->m_bRegistered = 1;
    pClient->m_dwInterval = dwInterval > m_uPeriod ? dwInterval : m_uPeriod;
    pClient->m_dwDueTime = Now() + pClient->m_dwInterval;
    try
    {
        Insert(pClient);
    }
    catch (...)
    {
        pClient->m_bRegistered = 0;
        const UINT uId = DetachEventIfIdle();
        m_lock.Unlock();
        EndDetachedEvent(uId);
        return E_OUTOFMEMORY;
    }
    // Enters the lock a second time on this thread, so m_lock must allow nesting. S_FALSE from an
    // event already running counts as success.
    HRESULT hr = Enable(1);
    if (FAILED(hr))
    {
        // A client the timer cannot serve is not left registered: the caller hears of it.
        Erase(pClient);
        pClient->m_bRegistered = 0;
        m_lock.Unlock();
        return hr;
    }
    m_lock.Unlock();
    return S_OK;
}

void CTimer::OnTick()
{
    CDispatch dispatch;
    dispatch.dwThreadId = GetCurrentThreadId();
    UINT uEnd = 0;

    m_lock.Lock();
    try
    {
        const DWORD dwNow = Now();
        for (CTimerClient* pClient : m_clients)
        {
            if (DueIn(pClient->m_dwDueTime, dwNow) <= 0)
                dispatch.pending.push_back(pClient);
        }
        // Called in the order of the due times they had, ties by address.
        std::sort(dispatch.pending.begin(), dispatch.pending.end(), [dwNow](const CTimerClient* a, const CTimerClient* b)
        {
            const LONG da = DueIn(a->m_dwDueTime, dwNow);
            const LONG db = DueIn(b->m_dwDueTime, dwNow);
            return da != db ? da < db : a < b;
        });
        // Walks the copy, since Erase and Insert invalidate iterators into m_clients. Erase frees
        // the slot that Insert then fills, so no memory is needed.
        for (CTimerClient* pClient : dispatch.pending)
        {
            Erase(pClient);
            if (pClient->m_bOneShot)
            {
                // Unregistered before the call, so its OnTimer may register it again.
                pClient->m_bRegistered = 0;
                continue;
            }
            // The next due time follows the previous one, not the clock.
            pClient->m_dwDueTime += pClient->m_dwInterval;
            // Example: due at 1000 with interval 20 and served at 1007, the client is next due at
            // 1020. One that is several intervals behind is called once per tick until it has
            // caught up.
            Insert(pClient);
        }
        m_dispatches.push_back(&dispatch);
    }
    catch (...)
    {
        dispatch.pending.clear();
    }
    uEnd = DetachEventIfIdle();
    m_lock.Unlock();

    // Ending the event from its own callback does not wait.
    EndDetachedEvent(uEnd);

    for (size_t i = 0;; ++i)
    {
        m_lock.Lock();
        if (i >= dispatch.pending.size())
            break;   // still locked
        CTimerClient* pClient = dispatch.pending[i];
        // Reading the entry and marking it in flight share one hold of the lock, so a removal
        // finds the client either still pending or in flight.
        dispatch.pInFlight = pClient;
        m_lock.Unlock();
        if (pClient)
            pClient->OnTimer();
        m_lock.Lock();
        dispatch.pInFlight = nullptr;
        m_dispatchDone.notify_all();
        m_lock.Unlock();
    }
    // The loop leaves with the lock held. The record lives on this stack, so its pointer must go
    // before the function returns.
    m_dispatches.erase(std::remove(m_dispatches.begin(), m_dispatches.end(), &dispatch), m_dispatches.end());
    m_lock.Unlock();
}
