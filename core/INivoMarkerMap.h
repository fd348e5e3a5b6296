#pragma once

// INivoMarkerMap: the song's markers in tick order.
// Threads: [any]; GetMarkerAt allocates the name.

#include "Com.h"

struct INivoMarkerMap : public IUnknown
{
    // The last marker at or before the tick; -1 when none is.
    virtual LONG GetMarkerIndexAt(LONG tick) = 0;
    virtual LONG GetMarkerCount() = 0;
    // The name is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT GetMarkerAt(LONG index, LONG* pTick, LONG* pReserved, WCHAR** ppszName) = 0;

protected:
    ~INivoMarkerMap() = default;
};
MORVANE_DEFINE_IID(INivoMarkerMap, 0x1DA99B21, 0xE091, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0B, 0x97);
