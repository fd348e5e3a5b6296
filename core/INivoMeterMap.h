#pragma once

// INivoMeterMap: the host's meter map as a soft synth sees it.
// Threads: [any].

#include "Com.h"

struct INivoMeterMap : public IUnknown
{
    virtual HRESULT TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick) = 0;
    virtual LONG MbtToTicks(LONG measure, LONG beat, LONG tick) = 0;
    virtual LONG GetMeterIndexAt(LONG tick) = 0;
    virtual LONG GetMeterCount() = 0;
    virtual HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pBeatsPerMeasure, LONG* pBeatExponent) = 0;

protected:
    ~INivoMeterMap() = default;
};
MORVANE_DEFINE_IID(INivoMeterMap, 0xFF76F7C4, 0xF166, 0x11D1, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
