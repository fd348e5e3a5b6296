#pragma once

// CPitchStr: note names. A name is a letter from "CDEFGAB", one accidental character ('"'
// double flat, 'b' flat, ' ' natural, '#' sharp, 'x' double sharp) and an octave, or '?' for
// a pitch class without octave (notes 128 to 139 stand for the pitch classes 0 to 11).
// A note is spelled by its key signature's row (-7 to 7) or by an explicit spelling choice:
// 1 the sharp side, 2 the common spelling, 3 the flat side (0 means by key). The octave follows
// the letter: note 60 spelled B# is "B#4". With octave base 0, note 0 is "C 0" and middle C
// (60) is "C 5". A key outside -7..7 or a spelling outside 0..3 is treated like a note that
// cannot be named: nothing is read past the tables.
// Ownership: one program-wide instance (g_pitchStr); plain value otherwise.
// Threads: [any] never block.

#include "IDiatonicString.h"

class CPitchStr : public IDiatonicString
{
public:
    constexpr explicit CPitchStr(int nOctaveBase = 0) : m_nOctaveBase(nOctaveBase) {}
    virtual ~CPitchStr() = default;

    int Format(int nNote, int nSpelling, int nKey, WCHAR* pszOut) override
    {
        return FormatNoteName(nNote, nKey, pszOut, nSpelling);
    }

    // Writes the name of nNote (room for 16 characters in pszOut). A note outside 0..139, a
    // key outside -7..7 or a spelling outside 0..3 writes "???" and gives 0; else 1.
    int FormatNoteName(int nNote, int nKey, WCHAR* pszOut, int nSpelling) const;
    // Reads a name: the note (0 to 127), with bAllowPitchClass a pitch class written with '?'
    // as 128 + class, or -1 when the text is not a name of a note in range. With pnSpelling,
    // the spelling choice that writes the name back with the typed accidental (0 when the
    // key's row does).
    int ParseNoteName(LPCWSTR pszText, BOOL bAllowPitchClass, int nKey, int* pnSpelling) const;

    int GetOctaveBase() const { return m_nOctaveBase; }

private:
    int m_nOctaveBase;
};

// The program-wide formatter, octave base 0.
extern CPitchStr g_pitchStr;
