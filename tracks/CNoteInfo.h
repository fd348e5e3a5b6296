#pragma once

#include "Win32.h"

// CNoteInfo: one live note a track holds: the key as played (before the track's transpose), its
// velocity, the note-ons received for it and not yet released, and the note-ons the track itself
// sent again for it (each asks for one more note-off).
// Ownership: a value (the track's held-note table, copies for the editors). Threads: a value.
class CNoteInfo
{
public:
    CNoteInfo() = default;
    CNoteInfo(WORD wKey, WORD wVel, LONG lOns, LONG lExtra) : wPlayedKey(wKey), wVelocity(wVel), lNoteOns(lOns), lExtraNoteOns(lExtra) {}
    virtual ~CNoteInfo() = default;
    CNoteInfo(const CNoteInfo&) = default;
    CNoteInfo& operator=(const CNoteInfo&) = default;

    WORD wPlayedKey = 0;
    WORD wVelocity = 0;
    LONG lNoteOns = 0;
    LONG lExtraNoteOns = 0;
};
