#pragma once

// ULoopMarker: one slice marker of a groove clip: where a slice starts, in ticks x 65536 and
// in frames of the clip's audio, and where it came from. The clip's chunk stores its fields
// one by one (kind, position, sample position, disabled, moved, source position).

#include "Win32.h"

#include <cstddef>

enum ELoopMarkerKind : INT32
{
    LOOP_MARKER_MANUAL = 0,    // from the user or from the file's slices
    LOOP_MARKER_AUTOMATIC = 1, // from the grid or from a transient
};

struct ULoopMarker
{
    INT32 kind;
    LONGLONG position;      // ticks x 65536
    INT32 samplePosition;   // frame in the clip's audio
    INT32 disabled;         // 1: kept in the list, cuts nothing (an automatic marker the user deleted)
    INT32 moved;            // 1: made by moving an automatic marker
    LONGLONG sourcePosition; // for a moved marker the position of the automatic marker it came from, else -1
};
static_assert(sizeof(ULoopMarker) == 40);
static_assert(offsetof(ULoopMarker, position) == 8 && offsetof(ULoopMarker, sourcePosition) == 32);
