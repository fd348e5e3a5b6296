#pragma once

// IDiatonicString: writes a MIDI note as a note name spelled by a key signature or by an
// explicit spelling choice. Threads: [any] never blocks.

#include "WinTypes.h"

struct IDiatonicString
{
    // Writes the name of the note into pszOut (room for 16 characters); nonzero when the
    // note could be named ("???" otherwise).
    virtual int Format(int nNote, int nSpelling, int nKey, WCHAR* pszOut) = 0;

protected:
    ~IDiatonicString() = default;
};
