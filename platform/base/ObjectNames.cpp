/*
 * Serialises lookup, creation and removal on m_lock, so two threads asking for one new name cannot
 * both create it.
 */
#include "ObjectNames.h"

#include "KernelObject.h"

#include <thread>

CObjectNames& CObjectNames::Instance()
{
    // Never destroyed: objects may still be closed by threads that outlive static destruction.
    static CObjectNames* instance = new CObjectNames;
    return *instance;
}

CKernelObject* CObjectNames::FindOrCreate(const std::u16string& name, const std::function<CKernelObject*()>& create, bool* pbExisted)
{
    for (;;)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        auto it = m_names.find(name);
        if (it != m_names.end())
        {
            if (it->second->TryAddRef())
            {
                *pbExisted = true;
                return it->second;
            }
            // Dying: its destructor is about to remove it.
            guard.unlock();
            // The lock has to be free here, or the dying object's destructor could not enter
            // Remove and the loop would never end.
            std::this_thread::yield();
            continue;
        }
        *pbExisted = false;
        // Runs with m_lock held, and std::mutex is not recursive, so create must not call
        // FindOrCreate or Remove.
        CKernelObject* object = create();
        if (object)
            m_names.emplace(name, object);
        return object;
    }
}

void CObjectNames::Remove(const std::u16string& name, CKernelObject* object, const std::function<void()>& whileLocked)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_names.find(name);
    // Comparing the pointer keeps an object that was never entered from erasing another's entry.
    if (it != m_names.end() && it->second == object)
        m_names.erase(it);
    if (whileLocked)
        whileLocked();
}
