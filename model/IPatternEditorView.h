#pragma once

#include "Win32.h"

class CPattern;

// IPatternEditorView: what the process commands ask of the pattern editor (its view lives in
// the views above this library and implements it): the pattern it edits. S_OK with a null
// pattern when it edits none.
// Threads: [ui].
struct IPatternEditorView
{
    virtual HRESULT GetPattern(CPattern** ppPattern) = 0;

protected:
    ~IPatternEditorView() = default;
};
