#pragma once

// IRewireAudioTap: a filter copies the frames it delivers into a caller's buffer (the ReWire
// panel connection). The descriptor is three 32-bit fields; the buffer field carries the handle
// of a block of the process-wide buffer factory (CNivoBufferFactory), since no pointer fits it.
// Threads: SetTapBuffer [device] right before a render call; the copy happens in it.

#include "Unknwn.h"

struct RewireTapBuffer
{
    DWORD buffer;  // buffer-factory handle of interleaved frames in the output format
    LONG capacity; // frames
    LONG filled;   // frames already copied
};
static_assert(sizeof(RewireTapBuffer) == 12);

struct IRewireAudioTap : public IUnknown
{
    // Copies the descriptor (the caller's record is not updated); null clears the tap.
    virtual HRESULT SetTapBuffer(const RewireTapBuffer* pTap) = 0;

protected:
    ~IRewireAudioTap() = default;
};
MORVANE_DEFINE_IID(IRewireAudioTap, 0x6002A95F, 0xBC19, 0x4934, 0xA4, 0xDD, 0xEB, 0xBF, 0xE0, 0x79, 0x67, 0x73);
