#pragma once

// COrbiSynthContext: the soft synth's view of its filter, 15 operations: the filter answers the
// first seven (output pins and state), CSoftSynth the last eight (time conversions, the host's
// interfaces, the instruments and the started flag).
// Ownership: a virtual base of CTethraFilter. Threads: the pin operations [ui] under the filter
// lock; the rest [any] (the accessors from GetHostTransport on take no lock and answer
// pointers that stay valid while the filter lock is held).

#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "IVirelTransport.h"
#include "WinTypes.h"

namespace Tethra
{
class CTethraInstrument;
class CTethraOutputPin;

class COrbiSynthContext
{
public:
    virtual ~COrbiSynthContext() = default;

    // [ui] may block. A new output pin named pszName (null: "Output %d") and its id.
    virtual HRESULT AddOutputPin(const char* pszName, int* pPinId) = 0;
    // [ui] may block. E_FAIL for no such pin, E_UNEXPECTED while it is connected.
    virtual HRESULT RemoveOutputPin(int pinId) = 0;
    // [ui] may block. E_UNEXPECTED at the first connected pin.
    virtual HRESULT RemoveAllOutputPins() = 0;
    // [any] never blocks. The pin (borrowed) or null.
    virtual CTethraOutputPin* FindOutputPin(int pinId) = 0;
    virtual int GetOutputPinCount() = 0;
    // The id of the output pin at a list index, -1 beyond the list.
    virtual int GetOutputPinId(int index) = 0;
    // 0 stopped, 1 paused, 2 running.
    virtual int GetFilterState() = 0;

    // Ticks (960 per quarter note) to samples on the stream's rate, and back; 0 without a
    // time converter or tempo map.
    virtual LONGLONG TicksToSamples(LONG ticks) = 0;
    virtual LONG SamplesToTicks(LONGLONG samples) = 0;
    // Samples to the host's time (ticks x 65536); 0 without a time converter.
    virtual LONGLONG SamplesToHostTime(LONGLONG samples) = 0;
    // The host's interfaces (borrowed, null when the host has none).
    virtual IVirelTransport* GetHostTransport() = 0;
    // The instrument of a MIDI channel 0..15 (borrowed).
    virtual CTethraInstrument* GetInstrument(int channel) = 0;
    virtual INivoTempoMap* GetTempoMap() = 0;
    virtual INivoMeterMap* GetMeterMap() = 0;
    virtual BOOL IsStarted() = 0;
};
} // namespace Tethra
