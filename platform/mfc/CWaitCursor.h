#pragma once

// CWaitCursor: shows the hourglass cursor for its lifetime. Nested waits count; the cursor
// shown before the first one comes back when the last one ends.
// Ownership: none. Threads: [ui] (the count belongs to the calling thread). No locks.

#include "WinTypes.h"

// [ui] never blocks.
void AfxBeginWaitCursor();
void AfxEndWaitCursor();
// Shows the hourglass again after something (a message box) changed the cursor.
void AfxRestoreWaitCursor();
// The number of waits running on this thread.
int AfxGetWaitCursorCount();

class CWaitCursor
{
public:
    CWaitCursor() { AfxBeginWaitCursor(); }
    ~CWaitCursor() { AfxEndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { AfxRestoreWaitCursor(); }
};
