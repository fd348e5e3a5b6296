#pragma once

// IVUMeterHost: an object with level meters hands out meter clients for them.
// Threads: [ui] may block.

#include "IVUMeter.h"

struct IVUMeterHost : public IUnknown
{
    // A new client on meter index (AddRef'd, caller releases). E_INVALIDARG for an unknown index.
    virtual HRESULT GetVUMeter(int index, IVUMeter** ppMeter) = 0;
    // Every meter in use is reset and loses its clock.
    virtual HRESULT ResetVUMeters() = 0;
    // [any] never blocks. The maximum peaks of every client start over from the next frame the
    // meters measure.
    virtual HRESULT ResetVUMeterPeaks() = 0;

protected:
    ~IVUMeterHost() = default;
};
MORVANE_DEFINE_IID(IVUMeterHost, 0xF4C57240, 0x1E94, 0x4BE7, 0x9B, 0x8C, 0x9E, 0x1E, 0x1A, 0x39, 0xB5, 0x91);
