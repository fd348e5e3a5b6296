/*
 * Keeps cached patterns reachable by ID, by position and by file name. The pattern map owns them,
 * while the ID list, access times and names refer to them by ID, so adding and removing must keep
 * the four containers in step. AddNamed builds on Add, and LoadByName and GetByIndex go through
 * Lookup, which renews the access time that Purge compares with the lease. Purge takes expired
 * patterns out through Remove and then destroys them.
 */
#include "CPatternCache.h"

#include "CMidiDoc.h"
#include "CPattern.h"
#include "SysTime.h"

#include <iterator>
#include <new>

namespace
{
    CPatternCache* g_pCache = nullptr;
}

CPatternCache::~CPatternCache()
{
    for (auto& [id, pPattern] : m_patterns)
        CPattern::Destroy(pPattern);
    m_patterns.clear();
    m_ids.clear();
    m_access.clear();
    m_names.clear();
}

CPatternCache* CPatternCache::Get()
{
    // A failed allocation leaves the pointer null, so callers can get null here and the next call
    // tries again.
    if (!g_pCache)
        g_pCache = new (std::nothrow) CPatternCache();
    return g_pCache;
}

CPatternCache* CPatternCache::GetInstance()
{
    return g_pCache;
}

void CPatternCache::Release()
{
    delete g_pCache;
    g_pCache = nullptr;
}

HRESULT CPatternCache::Add(CPattern* pPattern)
{
    if (!pPattern)
        return E_INVALIDARG;
    const short nId = pPattern->GetId();
    // The map goes first because it refuses an ID already cached, which keeps each ID in m_ids
    // once. If the list insert then fails, the map entry is taken back, and after any failure the
    // pattern still belongs to the caller.
    HRESULT hr = m_patterns.Insert(nId, pPattern);
    if (FAILED(hr))
        return hr;
    hr = m_ids.Insert(static_cast<int>(m_ids.size()), nId);
    if (FAILED(hr))
        m_patterns.erase(nId);
    return hr;
}

HRESULT CPatternCache::AddNamed(CPattern* pPattern, const CString& name)
{
    if (!pPattern || name.IsEmpty())
        return E_INVALIDARG;
    HRESULT hr = Add(pPattern);
    if (FAILED(hr))
        return hr;
    try
    {
        // A name already in use is redirected to the new ID; the earlier pattern stays cached
        // under its ID.
        m_names[name] = pPattern->GetId();
        m_access.emplace(pPattern->GetId(), GetTickCount());
    }
    catch (const std::bad_alloc&)
    {
        CPattern* pTaken = nullptr;
        // Remove undoes the whole addition, including a name already stored. The pattern is not
        // destroyed, since on failure the caller keeps it.
        Remove(pPattern->GetId(), &pTaken);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CPatternCache::Lookup(short nId, CPattern** ppPattern)
{
    auto it = m_patterns.find(nId);
    if (it == m_patterns.end() || !ppPattern)
        return E_INVALIDARG;
    try
    {
        // The time is stored before the out pointer is written, so a failed allocation leaves the
        // caller's pointer untouched.
        m_access[nId] = GetTickCount();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    *ppPattern = it->second;
    return S_OK;
}

HRESULT CPatternCache::GetByIndex(int nIndex, CPattern** ppPattern)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return E_INVALIDARG;
    // Going through Lookup means that walking the cache by index renews the lease of each pattern
    // visited.
    return Lookup(m_ids[static_cast<size_t>(nIndex)], ppPattern);
}

HRESULT CPatternCache::Remove(short nId, CPattern** ppPattern)
{
    auto it = m_patterns.find(nId);
    if (it == m_patterns.end() || !ppPattern)
        return E_INVALIDARG;
    *ppPattern = it->second;
    m_patterns.erase(it);
    // Erasing shifts later patterns down one index. The search can stop at the first match because
    // an ID is listed once.
    for (size_t i = 0; i < m_ids.size(); ++i)
    {
        if (m_ids[i] == nId)
        {
            m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    m_access.erase(nId);
    for (auto name = m_names.begin(); name != m_names.end();)
        name = name->second == nId ? m_names.erase(name) : std::next(name);
    return S_OK;
}

HRESULT CPatternCache::LoadByName(const CString& name, std::vector<CPattern*>* pPatterns)
{
    auto it = m_names.find(name);
    if (it == m_names.end() || !pPatterns)
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    HRESULT hr = Lookup(it->second, &pPattern);
    if (FAILED(hr))
        return hr;
    try
    {
        pPatterns->push_back(pPattern);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

BOOL CPatternCache::IsSelectedByName(const CString& name)
{
    auto it = m_names.find(name);
    if (it == m_names.end())
        return FALSE;
    auto pattern = m_patterns.find(it->second);
    return pattern != m_patterns.end() && pattern->second && pattern->second->IsSelected();
}

int CPatternCache::CountSelected()
{
    int nCount = 0;
    for (const auto& [id, pPattern] : m_patterns)
        nCount += pPattern && pPattern->IsSelected() ? 1 : 0;
    return nCount;
}

HRESULT CPatternCache::CollectAll(std::map<short, CPattern*>* pAll)
{
    if (!pAll)
        return E_INVALIDARG;
    try
    {
        // Map insertion skips IDs the caller's map already holds, so existing entries are not
        // replaced. Leases are not renewed.
        pAll->insert(m_patterns.begin(), m_patterns.end());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CPatternCache::ToggleSelected(short nId)
{
    auto it = m_patterns.find(nId);
    if (it == m_patterns.end() || !it->second)
        return E_INVALIDARG;
    it->second->SetSelected(!it->second->IsSelected());
    return S_OK;
}

HRESULT CPatternCache::GetSelectedPatterns(std::vector<CPattern*>* pPatterns)
{
    if (!pPatterns)
        return E_POINTER;
    bool bAny = false;
    try
    {
        // Walking m_ids gives the order of adding, where the map would give ID order.
        for (short nId : m_ids)
        {
            auto it = m_patterns.find(nId);
            if (it != m_patterns.end() && it->second && it->second->IsSelected())
            {
                pPatterns->push_back(it->second);
                bAny = true;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return bAny ? S_OK : S_FALSE;
}

HRESULT CPatternCache::Purge()
{
    // One reading serves all ages. For example, an access at 0xFFFFF000 checked at 0x00002000 is
    // 0x3000, or 12288 ms, old and is kept.
    const DWORD dwNow = GetTickCount();
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
    std::vector<short> expired;
    try
    {
        for (const auto& [nId, dwAccess] : m_access)
        {
            // The age in unsigned 32-bit arithmetic: right across the tick count's wrap, and
            // never negative in the clock's first 25 seconds.
            if (static_cast<DWORD>(dwNow - dwAccess) <= kLeaseMs)
                continue;
            auto it = m_patterns.find(nId);
            CPattern* pPattern = it != m_patterns.end() ? it->second : nullptr;
            // A selected pattern may be queued for preview at any moment, and a queued one is
            // rendered: neither is destroyed.
            if (pPattern && (pPattern->IsSelected() || (pDocument && pDocument->IsPatternInPreview(pPattern))))
                continue;
            expired.push_back(nId);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Removal waits until the scan is over because Remove erases from m_access, which would
    // invalidate the loop's iterator. It also means that running out of memory during the scan
    // destroys nothing.
    for (short nId : expired)
    {
        CPattern* pPattern = nullptr;
        if (SUCCEEDED(Remove(nId, &pPattern)))
            CPattern::Destroy(pPattern);
    }
    return S_OK;
}
