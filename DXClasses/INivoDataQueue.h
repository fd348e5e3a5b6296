#pragma once

// INivoDataQueue: the MIDI-effect standard's queue of raw MIDI data records, through which
// live MIDI input passes a MIDI-effect chain.

#include "Com.h"

#pragma pack(push, 1)
// NivoData: one raw MIDI record of two 32-bit words, carried unchanged: the message's time in
// ticks (the live-input path writes 0) and the message (status | data1 << 8 | data2 << 16).
struct NivoData
{
    DWORD dwReserved;
    DWORD dwMessage;
};
#pragma pack(pop)
static_assert(sizeof(NivoData) == 8);
static_assert(offsetof(NivoData, dwMessage) == 4);

struct INivoDataQueue : public IUnknown
{
    // Appends a copy of the record; E_FAIL when the queue is full.
    virtual HRESULT Add(const NivoData* pData) = 0;
    virtual HRESULT GetCount(LONG* plCount) = 0;
    virtual HRESULT GetAt(LONG lIndex, NivoData* pData) = 0;

protected:
    ~INivoDataQueue() = default;
};
MORVANE_DEFINE_IID(INivoDataQueue, 0x7A37A621, 0x1B1B, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
