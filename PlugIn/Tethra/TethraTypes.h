#pragma once

// The records the parts of the ReWire device wrapper hand each other: a queued event, the render
// queue of one block and one output buffer entry per connected output pin.

#include "NivoEvent.h"
#include "StrmIf.h"

namespace Tethra
{
// The origin of a queued event.
constexpr LONG kOriginLive = 1;
constexpr LONG kOriginSequenced = 2;

// The most events a device receives in one block.
constexpr LONG kMaxBlockEvents = 1024;

// A queued note-on carries this duration, a queued note-off 0.
constexpr DWORD kNoteOnDuration = 0xFFFFFFFF;

// One event scheduled on the filter's stream clock.
struct QueuedEvent
{
    NivoEvent event;
    LONG sourceId;
    LONG origin;          // kOriginLive or kOriginSequenced
    LONGLONG sampleTime;  // on the block clock
    ULONGLONG sequence;   // arrival order, for events of equal times
};

inline bool IsNoteOff(const QueuedEvent& e)
{
    return e.event.lKind == NIVO_NOTE && e.event.note.dwDuration == 0;
}

inline bool IsNoteOn(const QueuedEvent& e)
{
    return e.event.lKind == NIVO_NOTE && e.event.note.dwDuration != 0;
}

// The events of one block, in order.
struct RenderQueue
{
    LONG count = 0;
    QueuedEvent events[kMaxBlockEvents];
};

// One connected output pin's sample for a block.
struct OutputBufferEntry
{
    LONG frames;            // the sample's capacity in frames, then the block's frames
    LONG pinId;
    IMediaSample* pSample;  // borrowed
    BOOL bSilent;
};
} // namespace Tethra
