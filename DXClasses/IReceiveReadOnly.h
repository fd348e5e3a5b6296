#pragma once

// IReceiveReadOnly: an input pin that can take a sample it must not write (the gain/pan filter's
// input, a mixer's input). The tee hands such a pin its input sample itself in place of a copy,
// so that a send reads the track's block once and writes its scaled result in the same pass; a
// send whose result would be the block unchanged hands the block itself on to a peer that takes
// samples read-only too, and nothing is copied at all.
// Threads: ReceiveReadOnly [audio] never blocks (the pin's buffer comes from its output's
// allocator). Render-path rules: see engine/README.md.

#include "DShow.h"

struct IReceiveReadOnly : public IUnknown
{
    // Reads the sample and never writes it (a reference the pin keeps, as a mixer's queue does,
    // is only ever read); what the pin delivers is either a buffer of its own that carries the
    // sample's discontinuity and times, or the sample itself, unchanged, to a peer that takes it
    // read-only. A pending silence stays pending where that buffer can keep it. S_FALSE: nothing
    // taken (the pin has nowhere to deliver); the caller delivers a copy as usual. Else the
    // pin's result.
    virtual HRESULT ReceiveReadOnly(IMediaSample* pSample) = 0;

protected:
    ~IReceiveReadOnly() = default;
};
MORVANE_DEFINE_IID(IReceiveReadOnly, 0x22389A5B, 0x70E3, 0x4973, 0xB3, 0x0D, 0xFC, 0x5D, 0x25, 0xE9, 0xAE, 0x5F);
