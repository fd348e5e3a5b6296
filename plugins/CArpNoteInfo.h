#pragma once

// CArpNoteInfo: one key of the arpeggiator's key table: the key, the velocity and channel of its
// last press, how many presses of it are held (0: not held) and its press number (-1 when not
// held).
// Ownership: a value in the arpeggiator's table of 128. Threads: under the arpeggiator's note lock.

#include "WinTypes.h"

class CArpNoteInfo
{
public:
    CArpNoteInfo() = default;
    virtual ~CArpNoteInfo() = default;
    CArpNoteInfo(const CArpNoteInfo&) = default;
    CArpNoteInfo& operator=(const CArpNoteInfo&) = default;

    // A new entry, and every entry after clearing.
    void Reset(BYTE bKey)
    {
        key = bKey;
        velocity = 127;
        holdCount = 0;
        channel = 0;
        order = -1;
    }
    // An entry whose last press was released.
    void Release(BYTE bKey)
    {
        Reset(bKey);
        velocity = 0;
    }

    BYTE key = 0;
    BYTE velocity = 127;
    LONG holdCount = 0;
    BYTE channel = 0;
    LONG order = -1;
};
