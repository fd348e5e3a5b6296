#pragma once

// IBufferFrames: an optional interface of a plug-in filter that wants the engine's buffer
// length in frames before it streams (the engine passes it when it builds or resets a chain).
// Threads: [ui] [engine], never while the filter streams.

#include "Com.h"

struct IBufferFrames : public IUnknown
{
    // frames > 0; the plug-in's own answer is handed back to the engine.
    virtual HRESULT SetBufferFrames(LONG frames) = 0;

protected:
    ~IBufferFrames() = default;
};
MORVANE_DEFINE_IID(IBufferFrames, 0x9BAFC345, 0x6774, 0x4DC1, 0xA9, 0x2C, 0xBB, 0xD6, 0xFA, 0x78, 0xBA, 0x60);
