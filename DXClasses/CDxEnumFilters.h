#pragma once

// CDxEnumFilters: enumerates a snapshot of the graph builder's filters, in table order.
// COM-counted (created with 0, handed out with one reference); holds one reference per filter.
// Threads: [ui][engine]; no lock (the snapshot is its own).

#include "DShow.h"

#include <vector>

class CDxEnumFilters : public CSimpleUnknown<IEnumFilters>
{
public:
    CDxEnumFilters() : CSimpleUnknown<IEnumFilters>(0) {}
    virtual ~CDxEnumFilters();

    // Takes one reference on each filter. E_OUTOFMEMORY when the list cannot grow.
    HRESULT Init(IBaseFilter* const* ppFilters, size_t cFilters);

    // Hands out at most what remains; S_OK when at least one was handed out, else S_FALSE
    // (S_OK for a request of 0) with the first element nulled.
    HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
    HRESULT Skip(ULONG cFilters) override;
    HRESULT Reset() override;
    // A new enumerator over the same filters, starting at the first.
    HRESULT Clone(IEnumFilters** ppEnum) override;

private:
    std::vector<IBaseFilter*> m_filters;
    size_t m_position = 0;
};
