#include "CGrooveReclaimer.h"

CGrooveReclaimer& CGrooveReclaimer::Instance()
{
    static CGrooveReclaimer s_instance;
    return s_instance;
}

CGrooveReclaimer::~CGrooveReclaimer()
{
    // Process exit: no pass runs any more. Freeing an object may retire further ones (a clip
    // releases its audio), so the lists are emptied until they stay empty.
    for (;;)
    {
        std::vector<SItem> items;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            items.swap(m_waiting);
            items.insert(items.end(), m_pending.begin(), m_pending.end());
            m_pending.clear();
        }
        if (items.empty())
            break;
        FreeAll(items);
    }
}

int CGrooveReclaimer::EnterPass()
{
    for (;;)
    {
        const int n = m_current.load();
        m_active[n].fetch_add(1);
        if (m_current.load() == n)
            return n;
        // The phase flipped meanwhile: register on the new one.
        m_active[n].fetch_sub(1);
    }
}

void CGrooveReclaimer::LeavePass(int nSlot)
{
    m_active[nSlot & 1].fetch_sub(1);
}

void CGrooveReclaimer::Retire(void* pObject, PFN_FREE pfnFree)
{
    if (!pObject || !pfnFree)
        return;
    if (m_active[0].load() == 0 && m_active[1].load() == 0)
    {
        // The object is unreachable for passes that begin from now on, and none runs.
        pfnFree(pObject);
        Collect();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        try
        {
            m_pending.push_back({pObject, pfnFree});
        }
        catch (...)
        {
            // Out of memory: freeing late is impossible, so wait for the passes to end (they
            // are short and never block).
            while (GetActivePasses() != 0)
                std::this_thread::yield();
            pfnFree(pObject);
            return;
        }
    }
    Collect();
}

void CGrooveReclaimer::Collect()
{
    std::vector<SItem> ready;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const int nCurrent = m_current.load();
        if (!m_waiting.empty() && m_active[1 - nCurrent].load() == 0)
            ready.swap(m_waiting);
        if (m_waiting.empty() && !m_pending.empty() && m_active[1 - nCurrent].load() == 0)
        {
            // Passes that may have seen the pending objects are all on the current phase:
            // new passes go to the other one, and the pending objects wait for this one.
            m_waiting.swap(m_pending);
            m_current.store(1 - nCurrent);
        }
    }
    FreeAll(ready);
}

size_t CGrooveReclaimer::GetPendingCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pending.size() + m_waiting.size();
}

void CGrooveReclaimer::FreeAll(std::vector<SItem>& items)
{
    for (const SItem& item : items)
        item.pfnFree(item.pObject);
    items.clear();
}
