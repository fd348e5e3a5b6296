#include "CMidiMeter.h"

#include "CTimer.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

// CMidiMeterPoller: the one periodic client of a timer that polls the armed flags of that
// timer's meters, so that arming a meter never touches the timer's lock.
// Ownership: the registry below; deleted after the timer let it go. Threads: OnTimer [timer].
class CMidiMeterPoller : public CTimerClient
{
public:
    explicit CMidiMeterPoller(CTimer* pTimer) : CTimerClient(pTimer) {}
    ~CMidiMeterPoller() override
    {
        if (CTimer* pTimer = GetOwner())
            pTimer->SetClient(this, 0);
    }
    void OnTimer() override;
};

namespace
{
    // The meters of each timer and its poller.
    struct PollerEntry
    {
        CTimer* pTimer;
        CMidiMeterPoller* pPoller;
        std::vector<CMidiMeter*> meters;
    };
    std::mutex g_pollLock;
    std::vector<PollerEntry> g_pollers;   // guarded by g_pollLock

    std::vector<PollerEntry>::iterator FindEntry(CTimer* pTimer)
    {
        return std::find_if(g_pollers.begin(), g_pollers.end(), [&](const PollerEntry& e) { return e.pTimer == pTimer; });
    }
}

void CMidiMeterPoller::OnTimer()
{
    std::lock_guard<std::mutex> lock(g_pollLock);
    auto it = FindEntry(GetOwner());
    if (it == g_pollers.end() || it->pPoller != this)
        return;
    for (CMidiMeter* pMeter : it->meters)
        pMeter->Poll();
}

CMidiMeter::CMidiMeter()
{
    SetOneShot(TRUE);
    Join();
}

CMidiMeter::CMidiMeter(CTimer* pTimer) : CTimerClient(pTimer)
{
    SetOneShot(TRUE);
    Join();
}

void CMidiMeter::Join()
{
    CTimer* pTimer = GetOwner();
    if (!pTimer)
        return;
    CMidiMeterPoller* pNew = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_pollLock);
        try
        {
            auto it = FindEntry(pTimer);
            if (it == g_pollers.end())
            {
                pNew = new CMidiMeterPoller(pTimer);
                g_pollers.push_back(PollerEntry{pTimer, pNew, {this}});
            }
            else
            {
                it->meters.push_back(this);
            }
        }
        catch (...)
        {
            // Without room for the list an armed meter cannot go out; triggers still work.
            delete pNew;
            pNew = nullptr;
            return;
        }
    }
    // Outside the list's lock: the timer's own lock is never taken under it.
    if (pNew)
        pTimer->SetClient(pNew, kPollMs);
}

CMidiMeter::~CMidiMeter()
{
    CTimer* pTimer = GetOwner();
    // Unregistered here, while the flag still exists, so no timer call reaches a dying meter.
    if (pTimer)
        pTimer->SetClient(this, 0);
    if (!pTimer)
        return;
    CMidiMeterPoller* pLast = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_pollLock);
        auto it = FindEntry(pTimer);
        if (it != g_pollers.end())
        {
            it->meters.erase(std::remove(it->meters.begin(), it->meters.end(), this), it->meters.end());
            if (it->meters.empty())
            {
                pLast = it->pPoller;
                g_pollers.erase(it);
            }
        }
    }
    // The poller is let go outside the list's lock: a poll in flight waits for that lock, and
    // letting the poller go waits for the poll.
    delete pLast;
}

HRESULT CMidiMeter::Trigger()
{
    m_bActive.store(TRUE, std::memory_order_relaxed);
    CTimer* pTimer = GetOwner();
    return pTimer ? pTimer->SetClient(this, kHoldMs) : E_UNEXPECTED;
}

void CMidiMeter::OnTimer()
{
    m_bActive.store(FALSE, std::memory_order_relaxed);
}

void CMidiMeter::Poll()
{
    if (m_bArmed.exchange(FALSE, std::memory_order_acq_rel))
    {
        m_bRenderLit.store(TRUE, std::memory_order_relaxed);
        m_lPollsLeft = static_cast<LONG>(kHoldMs / kPollMs);
        return;
    }
    if (m_lPollsLeft > 0 && --m_lPollsLeft == 0)
        m_bRenderLit.store(FALSE, std::memory_order_relaxed);
}
