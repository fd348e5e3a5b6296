/*
 * Hands out a time that never decreases and signals handles when their times come due. Both kinds
 * of advise go into one list, and a single thread, started by the first advise, scans it and
 * sleeps until the nearest due time or a change. The clock lock covers the last time handed out,
 * while the list, stop flag and change count are under the separate advise mutex.
 */
#include "CBaseReferenceClock.h"

#include "PlatformClock.h"

#include <algorithm>

CBaseReferenceClock::CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/, void* /*pScheduler*/)
    : CUnknown(pName, pUnk)
{
}

CBaseReferenceClock::~CBaseReferenceClock()
{
    StopAdviseThread();
}

void CBaseReferenceClock::StopAdviseThread()
{
    {
        // Setting the flag under the mutex keeps the thread from testing it, missing the change
        // and going to sleep. The join comes after the release, since the thread needs the mutex
        // to finish.
        std::lock_guard<std::mutex> lock(m_adviseMutex);
        m_bStop = true;
    }
    m_adviseChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime()
{
    return PlatformClock::Now();
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    REFERENCE_TIME now = GetPrivateTime();
    // If 500 was handed out and the source now reads 480, the caller gets 500 again with S_FALSE.
    // An equal reading also gives S_FALSE.
    if (now > m_rtLastGotTime)
    {
        m_rtLastGotTime = now;
        *pTime = now;
        return S_OK;
    }
    *pTime = m_rtLastGotTime;
    return S_FALSE;
}

HRESULT CBaseReferenceClock::AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE hSignal, DWORD_PTR* pdwAdviseCookie)
{
    if (pdwAdviseCookie == nullptr)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    if (hSignal == nullptr)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_adviseMutex);
    try
    {
        // The new thread needs the mutex held here, so it can't scan the list before this advise
        // is added.
        if (!m_thread.joinable())
            m_thread = std::thread(&CBaseReferenceClock::AdviseThread, this);
        DWORD_PTR cookie = m_nextCookie++;
        m_advises.push_back(Advise{cookie, due, period, hSignal});
        *pdwAdviseCookie = cookie;
        ++m_uChanges;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    m_adviseChanged.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pdwAdviseCookie)
{
    if (baseTime + streamTime <= 0)
        return E_INVALIDARG;
    return AddAdvise(baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent), pdwAdviseCookie);
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie)
{
    if (startTime <= 0 || periodTime <= 0)
        return E_INVALIDARG;
    return AddAdvise(startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore), pdwAdviseCookie);
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie)
{
    std::lock_guard<std::mutex> lock(m_adviseMutex);
    auto it = std::find_if(m_advises.begin(), m_advises.end(), [dwAdviseCookie](const Advise& a) { return a.cookie == dwAdviseCookie; });
    if (it == m_advises.end())
        return S_FALSE;
    // Signals are sent under this same mutex, so after the return the thread no longer uses this
    // advise's handle. A one-shot advise that has fired is already gone and gives S_FALSE.
    m_advises.erase(it);
    ++m_uChanges;
    m_adviseChanged.notify_all();
    return S_OK;
}

void CBaseReferenceClock::AdviseThread()
{
    std::unique_lock<std::mutex> lock(m_adviseMutex);
    while (!m_bStop)
    {
        // The advise mutex is held here and isn't recursive, so an override of GetPrivateTime must
        // not call the advise methods.
        REFERENCE_TIME now = GetPrivateTime();
        REFERENCE_TIME next = now + 10000000;
        for (size_t i = 0; i < m_advises.size();)
        {
            Advise& advise = m_advises[i];
            if (advise.due <= now)
            {
                SetEvent(advise.hSignal);
                if (advise.period == 0)
                {
                    m_advises.erase(m_advises.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                // Missed periods merge into one signal: with due 100, period 40 and now 190, due
                // moves on to 220.
                while (advise.due <= now)
                    advise.due += advise.period;
            }
            next = std::min(next, advise.due);
            ++i;
        }
        // The private time may not follow the system clock: wake at most every 10 ms.
        REFERENCE_TIME wait = std::clamp<REFERENCE_TIME>(next - now, 10000, 100000);
        const unsigned seen = m_uChanges;
        PlatformClock::WaitUntil(lock, m_adviseChanged, PlatformClock::Now() + wait, [&] { return m_bStop || m_uChanges != seen; });
    }
}
