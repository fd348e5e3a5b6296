/*
 * Keeps one data object per distinct browser type, so that browsers of equal types share what was
 * read. A linear search finds the stored type, and a miss adds a copy together with its data. The
 * set of registered instances decides how long the singleton lives; it is held outside the
 * singleton because it is filled before the singleton is made and is still read when it is
 * deleted.
 */
#include "CCategoryBrowserDataManager.h"

#include "CCategoryBrowserData.h"
#include "CCategoryBrowserType.h"

#include <new>
#include <set>

namespace
{
CCategoryBrowserDataManager* g_pManager = nullptr;

std::set<CCategoryBrowserInstance*>& RegisteredInstances()
{
    static std::set<CCategoryBrowserInstance*> instances;
    return instances;
}
}  // namespace

CCategoryBrowserDataManager::CCategoryBrowserDataManager() = default;

CCategoryBrowserDataManager::~CCategoryBrowserDataManager()
{
    // The data reads its type: it goes first.
    m_data.clear();
    m_types.clear();
}

CCategoryBrowserDataManager* CCategoryBrowserDataManager::GetCategoryBrowserDataManager()
{
    if (g_pManager == nullptr)
        g_pManager = new (std::nothrow) CCategoryBrowserDataManager();
    return g_pManager;
}

HRESULT CCategoryBrowserDataManager::RegisterInstance(CCategoryBrowserInstance* pInstance)
{
    // The insert comes before the manager is made, so the instance stays in the set even when
    // E_UNEXPECTED is returned.
    RegisteredInstances().insert(pInstance);
    return GetCategoryBrowserDataManager() != nullptr ? S_OK : E_UNEXPECTED;
}

void CCategoryBrowserDataManager::UnregisterInstance(CCategoryBrowserInstance* pInstance)
{
    std::set<CCategoryBrowserInstance*>& instances = RegisteredInstances();
    // An instance that was never registered ends here, so its destruction cannot delete the
    // manager.
    if (instances.erase(pInstance) == 0)
        return;
    if (instances.empty())
    {
        // This also destroys the data objects, so pointers obtained from GetData end here.
        delete g_pManager;
        g_pManager = nullptr;
    }
}

bool CCategoryBrowserDataManager::HasManager()
{
    return g_pManager != nullptr;
}

size_t CCategoryBrowserDataManager::GetRegisteredCount()
{
    return RegisteredInstances().size();
}

HRESULT CCategoryBrowserDataManager::GetData(const CCategoryBrowserType& type, CCategoryBrowserData** ppData)
{
    if (ppData == nullptr)
        return E_POINTER;
    *ppData = nullptr;
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i]->IsSameAs(type))
        {
            *ppData = m_data[i].get();
            return S_OK;
        }
    return AddType(type, ppData);
}

HRESULT CCategoryBrowserDataManager::AddType(const CCategoryBrowserType& type, CCategoryBrowserData** ppData)
{
    if (ppData == nullptr)
        return E_POINTER;
    *ppData = nullptr;
    // The data keeps a pointer to this heap copy, whose address stays the same when the vector
    // grows.
    std::unique_ptr<CCategoryBrowserType> pCopy(new (std::nothrow) CCategoryBrowserType(type));
    if (!pCopy)
        return E_OUTOFMEMORY;
    std::unique_ptr<CCategoryBrowserData> pData(new (std::nothrow) CCategoryBrowserData(pCopy.get()));
    if (!pData)
        return E_OUTOFMEMORY;
    // Both allocations have succeeded by now, so a failed one leaves the two vectors paired by
    // index.
    m_types.push_back(std::move(pCopy));
    m_data.push_back(std::move(pData));
    *ppData = m_data.back().get();
    return S_OK;
}
