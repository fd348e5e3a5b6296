#pragma once

// INivoKeySigMap: the host's key signatures (one list with the meter changes).
// Threads: [any] never blocks.

#include "Com.h"

struct INivoKeySigMap : public IUnknown
{
    virtual LONG GetKeySigIndexAt(LONG tick) = 0;
    virtual LONG GetKeySigCount() = 0;
    // E_UNEXPECTED without a song, E_INVALIDARG out of range.
    virtual HRESULT GetKeySigAt(LONG index, LONG* pTick, LONG* pKey) = 0;

protected:
    ~INivoKeySigMap() = default;
};
MORVANE_DEFINE_IID(INivoKeySigMap, 0xA489E601, 0x0247, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0B, 0x97);
