#pragma once

// INivoNameListSet: the instrument definitions the host knows, each a titled name list.
// Threads: [any].

#include "Com.h"

struct INivoNameList;

struct INivoNameListSet : public IUnknown
{
    virtual HRESULT GetCount(LONG* pCount) = 0;
    // A new list (the caller releases it); E_INVALIDARG outside 0..count-1.
    virtual HRESULT GetNameList(LONG index, INivoNameList** ppList) = 0;

protected:
    ~INivoNameListSet() = default;
};
MORVANE_DEFINE_IID(INivoNameListSet, 0x24385AC1, 0x02A8, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0B, 0x97);
