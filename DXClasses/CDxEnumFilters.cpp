/*
 * Walks a private copy of a filter list, so that filters added to or removed from the graph
 * meanwhile do not disturb it. Init must fill it once before use, and m_position never passes the
 * end.
 */
#include "CDxEnumFilters.h"

#include <new>

CDxEnumFilters::~CDxEnumFilters()
{
    for (IBaseFilter* pFilter : m_filters)
        pFilter->Release();
}

HRESULT CDxEnumFilters::Init(IBaseFilter* const* ppFilters, size_t cFilters)
{
    try
    {
        // With the room reserved first, push_back cannot throw after a reference was taken; a
        // failure here leaves nothing to undo.
        m_filters.reserve(cFilters);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < cFilters; i++)
    {
        ppFilters[i]->AddRef();
        m_filters.push_back(ppFilters[i]);
    }
    return S_OK;
}

HRESULT CDxEnumFilters::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched)
{
    if (ppFilter == nullptr || (pcFetched == nullptr && cFilters > 1))
        return E_POINTER;
    size_t remaining = m_filters.size() - m_position;
    // With 5 filters and the position at 3, a request for 4 hands out 2 and still returns S_OK;
    // pcFetched tells the difference.
    ULONG cHanded = cFilters < remaining ? cFilters : static_cast<ULONG>(remaining);
    for (ULONG i = 0; i < cHanded; i++)
    {
        ppFilter[i] = m_filters[m_position + i];
        ppFilter[i]->AddRef();
    }
    m_position += cHanded;
    if (pcFetched != nullptr)
        *pcFetched = cHanded;
    if (cHanded > 0)
        return S_OK;
    if (cFilters > 0)
        ppFilter[0] = nullptr;
    return cFilters > 0 ? S_FALSE : S_OK;
}

HRESULT CDxEnumFilters::Skip(ULONG cFilters)
{
    size_t remaining = m_filters.size() - m_position;
    // Skipping past the end stops at the end and still succeeds.
    m_position += cFilters < remaining ? cFilters : remaining;
    return S_OK;
}

HRESULT CDxEnumFilters::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT CDxEnumFilters::Clone(IEnumFilters** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* pClone = new (std::nothrow) CDxEnumFilters();
    if (pClone == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = pClone->Init(m_filters.data(), m_filters.size());
    if (FAILED(hr))
    {
        // No reference exists yet, so the clone is deleted directly.
        delete pClone;
        return hr;
    }
    pClone->AddRef();
    *ppEnum = pClone;
    return S_OK;
}
