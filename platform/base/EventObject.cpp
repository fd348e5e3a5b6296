/*
 * Keeps a signal in two places: m_bSignalled for the event as a whole, and bPulsed in a wait's
 * node for a release meant for that wait alone. Either one satisfies the wait. Acquiring uses up
 * the pulse first, so an auto-reset event that was set after the pulse keeps its signal for
 * another wait.
 */
#include "EventObject.h"

#include "ObjectNames.h"

CEventObject::CEventObject(bool bManualReset, bool bInitialState, std::u16string name)
    : m_bManualReset(bManualReset), m_bSignalled(bInitialState), m_name(std::move(name))
{
}

CEventObject::~CEventObject()
{
    if (!m_name.empty())
        CObjectNames::Instance().Remove(m_name, this, nullptr);
}

void CEventObject::Set()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bSignalled)
        return;
    m_bSignalled = true;
    WakeWaitersLocked();
}

void CEventObject::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bSignalled = false;
}

void CEventObject::Pulse()
{
    std::lock_guard<std::mutex> guard(m_lock);
    bool released = false;
    for (CWaitNode* node = FirstWaiterLocked(); node; node = node->pNext)
    {
        if (m_bManualReset)
        {
            node->bPulsed = true;
            released = true;
        }
        else if (!node->bPulsed)
        {
            // Waits that already hold a pulse are passed over, so two pulses in a row release two
            // different waits.
            node->bPulsed = true;
            released = true;
            break;
        }
    }
    m_bSignalled = false;
    if (released)
        WakeWaitersLocked();
}

bool CEventObject::IsSignalledLocked(const CWaitNode& node) const
{
    return m_bSignalled || node.bPulsed;
}

void CEventObject::AcquireLocked(CWaitNode& node)
{
    if (node.bPulsed)
        node.bPulsed = false;
    else if (!m_bManualReset)
        m_bSignalled = false;
}
