#pragma once

// INivoInputPulse: a MIDI-effect plug-in asks the host for a periodic input pulse: while more
// BeginPulses than EndPulses calls stand, the host runs every track's live-input pass once per
// period (in milliseconds), so a plug-in can emit MIDI without new input.
// Threads: [any].

#include "Com.h"

struct INivoInputPulse : public IUnknown
{
    virtual HRESULT GetPulsePeriod(LONG* pPeriodMs) = 0;
    virtual HRESULT BeginPulses() = 0;
    virtual HRESULT EndPulses() = 0;

protected:
    ~INivoInputPulse() = default;
};
MORVANE_DEFINE_IID(INivoInputPulse, 0xF5C46121, 0x3C4A, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
