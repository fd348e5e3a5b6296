#pragma once

// CCategoryBrowserDataManager: the program's browser types and the data each shares among its
// browsers. It lives while any registered browser lives: the first registration makes it, and
// the last browser's unregistration deletes it with every type and data.
// Ownership: the singleton owns its type copies and their data; the instance set holds borrowed
//   pointers. Threads: [ui] only; no lock.

#include "WinTypes.h"

#include <memory>
#include <vector>

class CCategoryBrowserData;
class CCategoryBrowserInstance;
class CCategoryBrowserType;

class CCategoryBrowserDataManager
{
public:
    CCategoryBrowserDataManager();
    virtual ~CCategoryBrowserDataManager();

    // [ui] The singleton, made on first use.
    static CCategoryBrowserDataManager* GetCategoryBrowserDataManager();
    // [ui] Adds the browser to the registered set (once) and makes the manager when needed.
    static HRESULT RegisterInstance(CCategoryBrowserInstance* pInstance);
    // [ui] Removes the browser; the last one's removal deletes the manager.
    static void UnregisterInstance(CCategoryBrowserInstance* pInstance);
    static bool HasManager();
    static size_t GetRegisteredCount();

    // [ui] The data of the stored type equal to the given one, or of a new copy of it.
    HRESULT GetData(const CCategoryBrowserType& type, CCategoryBrowserData** ppData);
    HRESULT AddType(const CCategoryBrowserType& type, CCategoryBrowserData** ppData);
    size_t GetTypeCount() const { return m_types.size(); }

private:
    std::vector<std::unique_ptr<CCategoryBrowserType>> m_types;
    std::vector<std::unique_ptr<CCategoryBrowserData>> m_data;  // m_data[i] reads m_types[i]
};
