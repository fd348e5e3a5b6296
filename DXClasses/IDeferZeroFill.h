#pragma once

// The engine's private sample and allocator interfaces. IDeferZeroFill: a sample that may
// carry a pending silence fill, written only when its data is read through GetPointer.
// IDeferZeroFillAllocator: marks the engine's own allocator (CDxAllocator).
// Threads: a sample's flag belongs to whoever holds the sample; never blocks.

#include "DShow.h"

struct IDeferZeroFill : public IUnknown
{
    // The silence-pending flag, 0 or 1.
    virtual BOOL GetNeedsZeroFill() = 0;
    // Sets or clears the flag.
    virtual HRESULT SetNeedsZeroFill(BOOL bNeedsZeroFill) = 0;
    // The sample's buffer without writing a pending fill; the flag is cleared on success.
    virtual HRESULT GetPointerNoFill(BYTE** ppBuffer) = 0;

protected:
    ~IDeferZeroFill() = default;
};
MORVANE_DEFINE_IID(IDeferZeroFill, 0x447DA113, 0x4AC8, 0x4833, 0x84, 0x9A, 0x2B, 0xA2, 0x85, 0xE1, 0xE5, 0x2B);

struct IDeferZeroFillAllocator : public IUnknown
{
    // Frees the buffers, clears size, alignment and prefix and sets the count.
    virtual HRESULT Reset(LONG lCount) = 0;

protected:
    ~IDeferZeroFillAllocator() = default;
};
MORVANE_DEFINE_IID(IDeferZeroFillAllocator, 0x243E2AC0, 0x59BD, 0x11D1, 0x9A, 0x70, 0x00, 0xA0, 0xC9, 0x0D, 0xA1, 0xEF);
