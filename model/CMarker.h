#pragma once

#include "Win32.h"

#include <algorithm>

// CMarker: a named position of the song: a name of at most 63 wide characters (64 with the
// terminator) and a tick. The document keeps its markers in tick order; they are not saved
// with the project (the MIDI file reader adds those of an imported file).
// Ownership: a value. Threads: [ui].
class CMarker
{
public:
    static constexpr int kNameChars = 64;

    CMarker() { m_szName[0] = 0; }
    CMarker(LPCWSTR pszName, LONG lTick) : m_lTick(lTick) { SetName(pszName); }

    LPCWSTR GetName() const { return m_szName; }
    // Cut to 63 characters.
    void SetName(LPCWSTR pszName)
    {
        int n = 0;
        for (; pszName && pszName[n] && n < kNameChars - 1; ++n)
            m_szName[n] = pszName[n];
        m_szName[n] = 0;
    }
    LONG GetTick() const { return m_lTick; }
    void SetTick(LONG lTick) { m_lTick = lTick; }

private:
    WCHAR m_szName[kNameChars];
    LONG m_lTick = 0;
};
