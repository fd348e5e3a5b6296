#pragma once

// INivoRenderState: whether the host renders offline (export, freeze).
// Threads: [any] never blocks.

#include "Com.h"

struct INivoRenderState : public IUnknown
{
    // S_OK while rendering offline, else E_FAIL.
    virtual HRESULT IsRendering() = 0;

protected:
    ~INivoRenderState() = default;
};
MORVANE_DEFINE_IID(INivoRenderState, 0x2DD36C24, 0xBA54, 0x4B68, 0xB0, 0x90, 0x31, 0x29, 0xC2, 0xDE, 0xEB, 0x29);
