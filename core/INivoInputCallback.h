#pragma once

// INivoInputCallback: an optional host interface a soft synth keeps (and does not call).

#include "Com.h"

struct INivoInputCallback : public IUnknown
{
    virtual HRESULT OnInputCallback(LONG a, LONG b) = 0;

protected:
    ~INivoInputCallback() = default;
};
MORVANE_DEFINE_IID(INivoInputCallback, 0xFA1B1A27, 0x8B1E, 0x4C4C, 0x9E, 0xAE, 0xF8, 0xC6, 0x0E, 0x05, 0x38, 0x1D);
