#pragma once

#include "CCritSecPtr.h"
#include "MMSystem.h"
#include "Win32.h"

#include <condition_variable>
#include <vector>

class CTimerClient;

// CTimer: the engine's periodic timer service. Runs one periodic multimedia timer event while
// at least one client is registered and, on every tick, calls the clients whose due time has
// come, in the order of their due times (ties by address). Due times are compared by signed
// difference on the 32-bit millisecond clock, so the service keeps running across the clock's
// wrap after 49.7 days.
// Ownership: owned by the transport (created first, deleted last); does not own its clients.
// Threads: SetClient from any thread ([ui], engine threads, the timer thread itself); OnTick
// on [timer].
// Locks: m_lock guards the client list, the clients' interval, due time and registered flag,
// the dispatch records and the event state. Callbacks run outside it, and the timer event is
// killed only after it is released (killing waits for a callback in flight, which may be
// waiting for the lock).
class CTimer
{
public:
    // [any] Period = max(requested, the device's minimum period).
    explicit CTimer(UINT uRequestedPeriod);
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;
    // [any] may block. Stops the timer; clients still registered are not told.
    virtual ~CTimer();

    // [any] may block. Starts (nonzero) or stops the periodic event. S_OK when running as
    // asked (S_FALSE when it already was); E_FAIL when the event cannot be started.
    HRESULT Enable(BOOL bOn);
    HRESULT EnableTimer(BOOL bOn) { return Enable(bOn); }

    // [any] may block. Interval 0 unregisters (S_FALSE for an unknown client; waits for a
    // callback of the client in flight on another thread); a nonzero interval registers or
    // reschedules the client from now with max(interval, period). E_POINTER for null;
    // E_UNEXPECTED for a client marked registered that the timer does not hold; the failure
    // of a timer that cannot start (the client is then not registered).
    HRESULT SetClient(CTimerClient* pClient, DWORD dwInterval);

    // [timer] One tick: collects the due clients, reschedules them, and calls them.
    void OnTick();

    // [any] may block. The client's interval, read under the lock; 0 while it is not registered.
    DWORD GetClientInterval(CTimerClient* pClient);

    UINT GetPeriod() const { return m_uPeriod; }
    BOOL IsRunning() const { return m_bRunning; }

protected:
    // [any] never blocks. The millisecond clock.
    virtual DWORD Now() { return timeGetTime(); }
    // [any] may block. Starts the periodic event; its id, or 0.
    virtual UINT BeginEvent(UINT uPeriod);
    // [any] may block. Ends the event (waits for a callback of it in flight on another thread).
    virtual void EndEvent(UINT uId);

private:
    // One tick's calls that have not been made yet, and the one being made.
    struct CDispatch
    {
        std::vector<CTimerClient*> pending;   // guarded by m_lock; null = removed meanwhile
        CTimerClient* pInFlight = nullptr;    // guarded by m_lock
        DWORD dwThreadId = 0;
    };

    static void CALLBACK TimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
    void Insert(CTimerClient* pClient);
    bool Erase(CTimerClient* pClient);
    // Under the lock: when the list is empty and the event runs, marks it stopped and returns
    // its id for EndEvent after the lock is released (0: nothing to end).
    UINT DetachEventIfIdle();
    void EndDetachedEvent(UINT uId);
    // Under the lock: drops the client from every dispatch and waits while it is in flight
    // on another thread.
    void WaitForDispatch(CTimerClient* pClient);

    UINT m_uTimerId = 0;                   // guarded by m_lock; valid while running
    UINT m_uPeriod;
    LONG m_bRunning = 0;                   // guarded by m_lock
    std::vector<CTimerClient*> m_clients;  // guarded by m_lock; by due time, then address
    std::vector<CDispatch*> m_dispatches;  // guarded by m_lock
    std::condition_variable_any m_dispatchDone;  // notified under m_lock when a callback returns
    CCritSecPtr m_lock;
};
