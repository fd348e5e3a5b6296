#pragma once

// The enumeration of a folder's children: one-item lists, handed out in order.
// Ownership: COM-counted; each list handed out belongs to the caller. Threads: [ui].

#include "ShellItems.h"
#include "CSimpleUnknown.h"

class CHostEnumIDList : public CSimpleUnknown<IEnumIDList>
{
public:
    explicit CHostEnumIDList(std::vector<shellns::Item> items);

    HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumIDList** ppenum) override;

private:
    std::vector<shellns::Item> m_items;
    size_t m_next = 0;
};
