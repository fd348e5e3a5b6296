#pragma once

// CEnumRegFilters: the filters that IFilterMapper::EnumMatchingFilters found, handed out as
// REGFILTER records. It walks a snapshot taken when the search ran, shared with its clones.
// Ownership: COM-counted, created with one reference. Threads: [any], no lock (one user).

#include "CSimpleUnknown.h"
#include "FilterMapper.h"

#include <memory>
#include <string>
#include <vector>

class CEnumRegFilters : public CSimpleUnknown<IEnumRegFilters>
{
public:
    struct Entry
    {
        CLSID clsid;
        std::u16string name;
    };
    typedef std::vector<Entry> Entries;

    CEnumRegFilters(std::shared_ptr<const Entries> pEntries, size_t position);

    // Each record and its name are task memory (the caller frees both). E_POINTER for a null
    // array, or a null count when more than one is asked for; E_OUTOFMEMORY frees what this
    // call allocated and fetches nothing.
    HRESULT Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) override;
    HRESULT Skip(ULONG cFilters) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumRegFilters** ppEnum) override;

private:
    std::shared_ptr<const Entries> m_pEntries;
    size_t m_Position;
};
