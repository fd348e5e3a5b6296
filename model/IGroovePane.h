#pragma once

#include "Win32.h"

// IGroovePane: the groove matrix as the clipboard sees it: the groove (column) that has the
// focus and the number of grooves. The groove matrix's model implements it and installs it
// (CClipboard::SetGroovePane).
// Threads: [ui].
struct IGroovePane
{
    // The groove column that has the focus.
    virtual int GetCurrentGroove() = 0;
    // The number of grooves; with bWithDefault 64 when no groove has a name yet.
    virtual int GetGrooveCount(BOOL bWithDefault) = 0;

protected:
    ~IGroovePane() = default;
};
