#pragma once

#include "MediaParams.h"

#include <vector>

// COldEnvelope: the segments of one automation window as they were last handed to a plug-in
// (in the parameter's own units), kept until the play position passes the window.
// Ownership: its CEnvelopeTarget, which keeps spent ones for reuse.
// Threads: [render] under the engine's render locks.
class COldEnvelope
{
public:
    COldEnvelope() = default;
    COldEnvelope(const COldEnvelope&) = delete;
    COldEnvelope& operator=(const COldEnvelope&) = delete;
    virtual ~COldEnvelope() = default;

    std::vector<MP_ENVELOPE_SEGMENT> segments;
    LONG tag = 0;   // the end tick of the window that made it
};
