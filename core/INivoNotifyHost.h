#pragma once

// INivoNotifyHost: the host learns that a soft synth changes its output pins: kind 1 before the
// change, kind 2 after it, with the synth's IBaseFilter and the pin count.

#include "Com.h"

struct INivoNotifyHost : public IUnknown
{
    virtual HRESULT OnNotify(LONG kind, LONG_PTR a, LONG b) = 0;

protected:
    ~INivoNotifyHost() = default;
};
MORVANE_DEFINE_IID(INivoNotifyHost, 0x439E1EF6, 0x2CBA, 0x48F8, 0xA8, 0x57, 0x51, 0xC5, 0x72, 0x4A, 0x4F, 0x6C);
