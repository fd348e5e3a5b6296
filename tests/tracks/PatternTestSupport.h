#pragma once

#include "CNivoEvent.h"
#include "CPattern.h"

#include <memory>

// Patterns held by the test and the events the pattern tests put into them.

struct CPatternDeleter
{
    void operator()(CPattern* p) const { CPattern::Destroy(p); }
};
using PatternPtr = std::unique_ptr<CPattern, CPatternDeleter>;

// A note at the tick.
inline CNivoEvent Note(LONG t, DWORD duration = 120, BYTE key = 60)
{
    CNivoEvent e;
    e.lTime = t;
    e.note.dwDuration = duration;
    e.note.bKey = key;
    return e;
}

// A controller change at the tick.
inline CNivoEvent Controller(LONG t, BYTE number, BYTE value, BYTE channel = 0)
{
    CNivoEvent e(NIVO_CONTROLLER);
    e.lTime = t;
    e.controller.bNumber = number;
    e.controller.bValue = value;
    e.bChannel = channel;
    return e;
}
