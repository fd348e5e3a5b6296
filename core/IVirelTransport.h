#pragma once

// IVirelTransport: the host's transport as a soft synth reaches it (the host site answers it).
// States by kind: 0 the transport exists (always 1), 1 playing, 3 recording, 5 loop on.
// Times by kind: 0 the now position, 1 the loop start, 2 the loop end; a time record of format
// NIVO_TIME_TICKS_FIXED holds ticks x 65536.
// Threads: [any] may block (the host answers under its own lock; a time set while stopped is
// carried out later by the host's UI thread, so a read-back may lag behind).

#include "INivoTimeConverter.h"

// The plug-in host site (plugins/CNivoHostSite) implements it.

struct IVirelTransport : public IUnknown
{
    // S_FALSE when the state already has the value; E_INVALIDARG for an unknown kind.
    virtual HRESULT SetTransportState(LONG kind, LONG value) = 0;
    virtual HRESULT GetTransportState(LONG kind, LONG* pValue) = 0;
    // E_FAIL while playing or recording.
    virtual HRESULT SetTransportTime(LONG kind, NivoTime* pTime) = 0;
    virtual HRESULT GetTransportTime(LONG kind, NivoTime* pTime) = 0;

protected:
    ~IVirelTransport() = default;
};
MORVANE_DEFINE_IID(IVirelTransport, 0xB1B5DBD1, 0x6E24, 0x4522, 0xBE, 0xB3, 0xAE, 0x01, 0x6D, 0x1D, 0x31, 0xDF);
