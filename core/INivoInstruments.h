#pragma once

// INivoInstruments: the host hands out its instrument definitions.
// Threads: [any].

#include "Com.h"

struct INivoNameListSet;

struct INivoInstruments : public IUnknown
{
    // Each writes a new set (the caller releases it).
    virtual HRESULT GetInstrumentNames1(INivoNameListSet** ppSet) = 0;
    virtual HRESULT GetInstrumentNames2(INivoNameListSet** ppSet) = 0;
    virtual HRESULT GetInstrumentNames3(INivoNameListSet** ppSet) = 0;

protected:
    ~INivoInstruments() = default;
};
MORVANE_DEFINE_IID(INivoInstruments, 0x6BFCA001, 0x043D, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
