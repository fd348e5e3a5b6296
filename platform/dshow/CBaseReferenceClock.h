#pragma once

// CBaseReferenceClock: the kit's reference clock. A derived clock supplies GetPrivateTime;
// GetTime never runs backwards. AdviseTime sets an event once the time is reached;
// AdvisePeriodic releases a semaphore (platform event) every period; an advise thread,
// started with the first advise, serves both.
// Ownership: COM-counted. Threads: [any]; the clock lock guards the advise list; the advise
// thread waits on a condition with a timeout (never on the render path).

#include "CCritSec.h"
#include "CUnknown.h"
#include "StrmIf.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CBaseReferenceClock : public CUnknown, public IReferenceClock, public CCritSec
{
public:
    CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, void* pScheduler = nullptr);
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IReferenceClock. [any] never blocks (GetTime).
    HRESULT GetTime(REFERENCE_TIME* pTime) override;
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pdwAdviseCookie) override;
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) override;
    HRESULT Unadvise(DWORD_PTR dwAdviseCookie) override;

    // The clock's own time in 100-ns units. The base answers the platform clock (PlatformClock.h).
    virtual REFERENCE_TIME GetPrivateTime();

protected:
    // Ends the advise thread. A derived clock whose GetPrivateTime reads its own members calls
    // it first in its destructor; the base destructor calls it too.
    void StopAdviseThread();

private:
    struct Advise
    {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period; // 0 for a one-shot advise
        HANDLE hSignal;
    };
    void AdviseThread();
    HRESULT AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE hSignal, DWORD_PTR* pdwAdviseCookie);

    REFERENCE_TIME m_rtLastGotTime = 0;   // guarded by the clock lock
    std::vector<Advise> m_advises;        // guarded by m_adviseMutex
    DWORD_PTR m_nextCookie = 1;
    std::mutex m_adviseMutex;
    std::condition_variable m_adviseChanged;
    std::thread m_thread;
    bool m_bStop = false;
    unsigned m_uChanges = 0;              // guarded by m_adviseMutex: advises added or removed
};
