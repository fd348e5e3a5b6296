#pragma once

// INivoEventQueue: the MIDI-effect standard's time-sorted queue of event records, through
// which the host and MIDI-effect plug-ins and soft synths exchange the events of a window.
// A record is the first 17 bytes of NivoEvent (time, port, channel, kind, 7 data bytes);
// the calls read and write exactly those 17 bytes. Kinds 8..10 carry a 32-bit block handle
// of the buffer factory at offset 10.

#include "Com.h"
#include "NivoEvent.h"

// Bytes of one queue record.
constexpr ULONG kNivoEventRecordSize = 17;

struct INivoEventQueue : public IUnknown
{
    // Inserts a copy of the record after every record of the same or an earlier time.
    virtual HRESULT Add(const NivoEvent* pEvent) = 0;
    virtual HRESULT GetCount(LONG* plCount) = 0;
    // Copies the record at the index (17 bytes) into the caller's record.
    virtual HRESULT GetAt(LONG lIndex, NivoEvent* pEvent) = 0;

protected:
    ~INivoEventQueue() = default;
};
MORVANE_DEFINE_IID(INivoEventQueue, 0xFF76F7C2, 0xF166, 0x11D1, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
