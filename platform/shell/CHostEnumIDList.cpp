/*
 * Steps through its own copy of a folder's items, so later changes on disk do not show. Next, Skip
 * and Reset move one shared position, and Clone copies both items and position.
 */
#include "CHostEnumIDList.h"

CHostEnumIDList::CHostEnumIDList(std::vector<shellns::Item> items) : CSimpleUnknown(1), m_items(std::move(items)) {}

HRESULT CHostEnumIDList::Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched)
{
    if (!rgelt || (celt > 1 && !pceltFetched))
        return E_POINTER;
    ULONG fetched = 0;
    while (fetched < celt && m_next < m_items.size())
    {
        // The position advances only after a list was made, so an item whose allocation failed is
        // offered again.
        LPITEMIDLIST pidl = shellns::MakeIdList({m_items[m_next]});
        if (!pidl)
            break;
        rgelt[fetched++] = pidl;
        ++m_next;
    }
    if (pceltFetched)
        *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT CHostEnumIDList::Skip(ULONG celt)
{
    const size_t left = m_items.size() - m_next;
    m_next += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
}

HRESULT CHostEnumIDList::Reset()
{
    m_next = 0;
    return S_OK;
}

HRESULT CHostEnumIDList::Clone(IEnumIDList** ppenum)
{
    if (!ppenum)
        return E_POINTER;
    auto* copy = new CHostEnumIDList(m_items);
    copy->m_next = m_next;
    *ppenum = copy;
    return S_OK;
}
