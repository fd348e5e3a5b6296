#pragma once

// IProgress: progress reporting of a long operation, driven by the operation and shown by
// whoever implements it (the start-up splash, the program's modeless progress dialog).
// Ownership: not reference-counted; the implementer outlives the operation that reports.
// Threads: [ui].

#include "Win32.h"

struct IProgress
{
    // [ui] The line of text that says what is being done.
    virtual void SetText(LPCWSTR pszText) = 0;
    // [ui] The range of the positions that follow.
    virtual void SetRange(int nLower, int nUpper) = 0;
    // [ui] The current position within the range.
    virtual void SetPos(int nPos) = 0;
    // [ui] Non-zero when the user asked to stop the operation.
    virtual BOOL IsCancelled() = 0;

protected:
    ~IProgress() = default;
};
