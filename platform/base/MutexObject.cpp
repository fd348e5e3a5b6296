/*
 * Keeps an owner thread and a recursion count under m_lock: acquiring raises the count, releasing
 * lowers it, and reaching zero wakes the waiters.
 */
#include "MutexObject.h"

#include "ObjectNames.h"
#include "WinError.h"

DWORD CMutexObject::OpenName(const std::u16string& name, bool bCreate, bool* pbExisted)
{
    const DWORD error = m_lockFile.Open(name, bCreate, pbExisted);
    if (error == ERROR_SUCCESS)
        m_name = name;
    return error;
}

CMutexObject::~CMutexObject()
{
    // The file is closed under the name table's lock, so no thread here finds the name free while
    // this object still holds its file.
    if (!m_name.empty())
        CObjectNames::Instance().Remove(m_name, this, [this] { m_lockFile.Close(); });
}

void CMutexObject::TakeInitialOwnership(DWORD dwThreadId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dwOwner = dwThreadId;
    m_nCount = 1;
}

bool CMutexObject::ReleaseOwnership(DWORD dwThreadId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nCount == 0 || m_dwOwner != dwThreadId)
        return false;
    if (--m_nCount == 0)
    {
        m_dwOwner = 0;
        WakeWaitersLocked();
    }
    return true;
}

bool CMutexObject::IsSignalledLocked(const CWaitNode& node) const
{
    // The owner's own wait passes at once, and AcquireLocked then just raises the count.
    return m_nCount == 0 || m_dwOwner == node.dwThreadId;
}

void CMutexObject::AcquireLocked(CWaitNode& node)
{
    m_dwOwner = node.dwThreadId;
    ++m_nCount;
}
