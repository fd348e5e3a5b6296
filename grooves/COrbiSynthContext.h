#pragma once

// COrbiSynthContext: what a processing object (COrbi) calls back on its soft synth: the output
// pins of the filter, conversions between ticks and samples, the host's maps and the transport's
// running state. The filter supplies the pin operations, CSoftSynth the rest.
// Threads: called with the frame's lock held (re-entrant).

#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"

class COrbiSynthContext
{
public:
    virtual HRESULT AddOutputPin(const char* name, DWORD* pId) = 0;
    virtual HRESULT RemoveOutputPin(DWORD id) = 0;
    virtual HRESULT RemoveAllOutputPins() = 0;
    virtual void* FindOutputPin(DWORD id) = 0;
    virtual LONG GetOutputPinCount() = 0;
    virtual LONG GetOutputPinId(LONG index) = 0;
    virtual LONGLONG TicksToSamples(LONG ticks) = 0;
    virtual LONG SamplesToTicks(LONGLONG samples) = 0;
    virtual LONGLONG TicksFixedToSamples(LONGLONG ticksFixed) = 0;
    virtual LONGLONG SamplesToTicksFixed(LONGLONG samples) = 0;
    virtual LONG GetKeyAt(LONGLONG ticksFixed) = 0;
    virtual BOOL IsRunning() = 0;
    virtual LONG GetSampleRate() = 0;
    // Borrowed (no reference added); null when the host gave none.
    virtual INivoMeterMap* GetMeterMap() = 0;
    virtual INivoTempoMap* GetTempoMap() = 0;
    virtual INivoTimeConverter* GetTimeConverter() = 0;
    virtual ~COrbiSynthContext() = default;
};
