#pragma once

#include "Win32.h"

#include <map>
#include <vector>

class CPattern;

// CPatternCache: the patterns the pattern browser has loaded from files, kept for a while
// outside the project. Stand-in: only what the document's preview asks of it; no pattern is
// cached yet, so none is selected (waits for the clipboard and side files, issue 11).
// Ownership: one program-wide object. Threads: [ui].
class CPatternCache
{
public:
    // [ui] never blocks. The program's cache.
    static CPatternCache* GetInstance();
    // [ui] Appends the selected cached patterns (borrowed); S_FALSE when none.
    HRESULT GetSelectedPatterns(std::vector<CPattern*>* pPatterns);
    // [ui] Adds every cached (ID, pattern) to the container, in ID order. E_POINTER.
    HRESULT CollectAll(std::map<short, CPattern*>* pPatterns);
    // [ui] Flips the selected flag of the cached pattern; E_INVALIDARG when it is not cached.
    HRESULT ToggleSelected(short nId);
};
