#pragma once

// Records the soft-synth frame passes between its filter, its synth side and its processing
// object: the buffer record of one block on one pin, and a queued event with its sample times.

#include "NivoEvent.h"
#include "StrmIf.h"

struct OrbiBuffer
{
    LONG frames;          // stereo frames (an output: capacity, then the frames written)
    LONG byteOffset;      // of the block in the sample's buffer
    LONG pinId;           // output pins only
    IMediaSample* sample; // borrowed
    LONG zeroFillPending; // 1 while the sample's deferred zero fill is unresolved
};

struct OrbiEvent
{
    NivoEvent event;
    LONGLONG time;    // samples on the synth's event clock
    LONGLONG endTime; // samples; -1 for an event that does not finish by time
};
