/*
 * Presents the borrowed definition store as an indexed set. GetNameList walks the store in its own
 * iteration order and wraps the definition it finds in a new CINivoNameList, so an index keeps its
 * meaning only while the store is unchanged.
 */
#include "CINivoNameListSet.h"

#include "CINivoNameList.h"

#include <new>

HRESULT CINivoNameListSet::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoNameListSet))
        return E_NOINTERFACE;
    *ppv = static_cast<INivoNameListSet*>(this);
    AddRef();
    return S_OK;
}

ULONG CINivoNameListSet::Release()
{
    const LONG n = --m_cRef;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CINivoNameListSet::GetCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = static_cast<LONG>(m_pStore->size());
    return S_OK;
}

HRESULT CINivoNameListSet::GetNameList(LONG index, INivoNameList** ppList)
{
    // The index is tested before the pointer.
    if (index < 0 || index >= static_cast<LONG>(m_pStore->size()))
        return E_INVALIDARG;
    if (ppList == nullptr)
        return E_POINTER;
    *ppList = nullptr;
    auto it = m_pStore->begin();
    // The store is walked by iterator: index 2 takes two steps from begin().
    for (LONG i = 0; i < index && it != m_pStore->end(); ++i)
        ++it;
    if (it == m_pStore->end() || it->second == nullptr)
        return E_UNEXPECTED;
    *ppList = new (std::nothrow) CINivoNameList(it->second);
    // The new list starts with a count of 1, and that reference belongs to the caller.
    return *ppList ? S_OK : E_OUTOFMEMORY;
}
