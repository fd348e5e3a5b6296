#pragma once

// INivoBufferFactory: the MIDI-effect standard's allocator of event payload blocks
// (system-exclusive data and texts). A block is an opaque pointer in the process; records
// that carry a block in a 32-bit field hold its handle (CNivoBufferFactory::GetHandle).

#include "Com.h"

struct INivoBufferFactory : public IUnknown
{
    // A block with room for cb payload bytes (not initialised).
    virtual HRESULT Alloc(ULONG cb, BYTE** ppBlock) = 0;
    // A new block of cb bytes holding the start of the source's payload.
    virtual HRESULT Copy(BYTE* pSource, ULONG cb, BYTE** ppBlock) = 0;
    // The payload address and length of a block.
    virtual HRESULT GetPointer(BYTE* pBlock, BYTE** ppData, ULONG* pcb) = 0;

protected:
    ~INivoBufferFactory() = default;
};
MORVANE_DEFINE_IID(INivoBufferFactory, 0xC779B641, 0xEDE2, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
