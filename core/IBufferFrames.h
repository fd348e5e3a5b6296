#pragma once

// IBufferFrames: a plug-in told the fixed number of frames per buffer the host renders with
// (effects and soft synths that size their own buffers answer it).
// Threads: the host's [ui] and [engine] threads, while the plug-in does not stream.

#include "Com.h"

struct IBufferFrames : public IUnknown
{
    // Slot 3. The plug-in's answer (S_OK when it takes the size).
    virtual HRESULT SetBufferFrames(LONG lFrames) = 0;

protected:
    ~IBufferFrames() = default;
};
MORVANE_DEFINE_IID(IBufferFrames, 0x9BAFC345, 0x6774, 0x4DC1, 0xA9, 0x2C, 0xBB, 0xD6, 0xFA, 0x78, 0xBA, 0x60);
