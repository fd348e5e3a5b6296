#pragma once

// INivoTempoMap: the host's tempo map as a soft synth sees it (times through the live tempo map).
// Threads: [any]; the host answers without blocking for long.

#include "Com.h"

struct INivoTempoMap : public IUnknown
{
    // Milliseconds from the song start to the tick.
    virtual LONG TicksToMs(LONG tick) = 0;
    virtual LONG MsToTicks(LONG ms) = 0;
    virtual LONG GetTicksPerQuarter() = 0;
    // Index of the tempo change in force at the tick.
    virtual LONG GetTempoIndexAt(LONG tick) = 0;
    virtual LONG GetTempoCount() = 0;
    // Tick and tempo (beats per minute x 100) of the change at the index; E_INVALIDARG out of range.
    virtual HRESULT GetTempoAt(LONG index, LONG* pTick, LONG* pTempo) = 0;

protected:
    ~INivoTempoMap() = default;
};
MORVANE_DEFINE_IID(INivoTempoMap, 0xFF76F7C3, 0xF166, 0x11D1, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
