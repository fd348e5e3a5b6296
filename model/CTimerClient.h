#pragma once

#include "Win32.h"

class CTimer;

// CTimerClient: the base of every client of the engine's multimedia timer. A client is
// registered with an interval (CTimer::SetClient) and then called on the timer's thread
// (OnTimer) each time its due time comes.
// Ownership: owned by whoever derives from it; the timer does not own its clients.
// Threads: OnTimer runs on [timer]; registration from any thread.
// Locks: interval, due time and the registered flag are guarded by the owner timer's lock.
// Removing a client (SetClient with 0, or destruction) waits for a callback of it that is in
// flight on another thread, so a client that unregisters in its destructor is never called
// after it: a derived class whose OnTimer uses its own members unregisters in its own
// destructor (the base's destructor runs after the derived members are gone).
class CTimerClient
{
public:
    // [any] The client of the engine's timer (null before the engine has one).
    CTimerClient();
    // [any] The client of the given timer.
    explicit CTimerClient(CTimer* pOwner);
    CTimerClient(const CTimerClient&) = delete;
    CTimerClient& operator=(const CTimerClient&) = delete;

    // [any] may block. Unregisters the client when it is registered.
    virtual ~CTimerClient();

    // [timer] Called when the client is due. Does nothing in the base.
    virtual void OnTimer() {}

    CTimer* GetOwner() const { return m_pOwner; }
    // Read without the lock: for display and tests.
    DWORD GetInterval() const { return m_dwInterval; }
    DWORD GetDueTime() const { return m_dwDueTime; }
    BOOL IsRegistered() const { return m_bRegistered; }
    BOOL IsOneShot() const { return m_bOneShot; }
    // [any] Set before registering: the client is called once and then unregistered.
    void SetOneShot(BOOL bOneShot) { m_bOneShot = bOneShot ? 1 : 0; }

private:
    friend class CTimer;

    DWORD m_dwInterval = 0;   // guarded by the owner's lock; at least the timer's period
    DWORD m_dwDueTime = 0;    // guarded by the owner's lock; on the timeGetTime scale
    LONG m_bOneShot = 0;
    LONG m_bRegistered = 0;   // guarded by the owner's lock
    CTimer* m_pOwner;         // borrowed; outlives the client
};
