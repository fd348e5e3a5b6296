/*
 * Walks a shared, read-only list of filter entries and copies each one into task memory for the
 * caller. Clones share the list but keep their own position, so moving one enumerator leaves the
 * others where they are.
 */
#include "CEnumRegFilters.h"

#include "ComApi.h"

#include <cstring>
#include <new>

CEnumRegFilters::CEnumRegFilters(std::shared_ptr<const Entries> pEntries, size_t position)
    : CSimpleUnknown<IEnumRegFilters>(1), m_pEntries(std::move(pEntries)), m_Position(position)
{
}

HRESULT CEnumRegFilters::Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched)
{
    if (apRegFilter == nullptr || (pcFetched == nullptr && cFilters > 1))
        return E_POINTER;
    if (pcFetched != nullptr)
        *pcFetched = 0;
    ULONG cFetched = 0;
    while (cFetched < cFilters && m_Position + cFetched < m_pEntries->size())
    {
        const Entry& entry = (*m_pEntries)[m_Position + cFetched];
        auto* pRecord = static_cast<REGFILTER*>(CoTaskMemAlloc(sizeof(REGFILTER)));
        auto* pName = static_cast<WCHAR*>(CoTaskMemAlloc((entry.name.size() + 1) * sizeof(WCHAR)));
        if (pRecord == nullptr || pName == nullptr)
        {
            // Either allocation may be the one that failed; CoTaskMemFree accepts null, so both
            // are freed without a test.
            CoTaskMemFree(pRecord);
            CoTaskMemFree(pName);
            for (ULONG i = 0; i < cFetched; ++i)
            {
                CoTaskMemFree(apRegFilter[i]->Name);
                CoTaskMemFree(apRegFilter[i]);
                apRegFilter[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        std::memcpy(pName, entry.name.c_str(), (entry.name.size() + 1) * sizeof(WCHAR));
        pRecord->Clsid = entry.clsid;
        pRecord->Name = pName;
        apRegFilter[cFetched++] = pRecord;
    }
    // The position moves only after every copy succeeded, so a call that ran out of memory can be
    // repeated. With 3 entries and position 1, asking for 5 yields 2 records, S_FALSE and position
    // 3.
    m_Position += cFetched;
    if (pcFetched != nullptr)
        *pcFetched = cFetched;
    return cFetched == cFilters ? S_OK : S_FALSE;
}

HRESULT CEnumRegFilters::Skip(ULONG cFilters)
{
    // The subtraction relies on the position never passing the size, which Next and Skip maintain;
    // the constructor must be given one in range.
    size_t left = m_pEntries->size() - m_Position;
    if (cFilters > left)
    {
        m_Position = m_pEntries->size();
        return S_FALSE;
    }
    m_Position += cFilters;
    return S_OK;
}

HRESULT CEnumRegFilters::Reset()
{
    m_Position = 0;
    return S_OK;
}

HRESULT CEnumRegFilters::Clone(IEnumRegFilters** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumRegFilters(m_pEntries, m_Position);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}
