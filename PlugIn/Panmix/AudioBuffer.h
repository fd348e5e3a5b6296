#pragma once

// AudioBuffer: the block descriptor handed to the gain/pan core: a number of frames at a byte
// offset into a media sample's buffer, and whether the sample's silence fill is still pending.
// Ownership: plain value; the sample is borrowed unless the caller says otherwise.

#include "StrmIf.h"

struct AudioBuffer
{
    LONG frames;          // frame count
    LONG byteOffset;      // into the sample's buffer
    IMediaSample* sample; // borrowed
    LONG zero;            // non-zero while the sample's zero fill is pending
};
