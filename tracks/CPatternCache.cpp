#include "CPatternCache.h"

CPatternCache* CPatternCache::GetInstance()
{
    static CPatternCache s_cache;
    return &s_cache;
}

HRESULT CPatternCache::GetSelectedPatterns(std::vector<CPattern*>* pPatterns)
{
    if (!pPatterns)
        return E_POINTER;
    return S_FALSE;
}

HRESULT CPatternCache::CollectAll(std::map<short, CPattern*>* pPatterns)
{
    return pPatterns ? S_OK : E_POINTER;
}

HRESULT CPatternCache::ToggleSelected(short)
{
    return E_INVALIDARG;
}
