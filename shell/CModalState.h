#pragma once

// CModalState: a top-level window (the main window) held as a modal dialog holds its owner,
// while a window that must be answered first is up: the window and the enabled, visible
// top-level windows it owns (floating bars, popup browsers) are disabled, and exactly those
// are enabled again when the state ends. Begin and End nest: the state ends with the last End.
// Ownership: a member of whoever holds the window (the progress dialog, the program's modal
// state around an export); it ends the state when destroyed.
// Threads: [ui] only, on the thread of the window it holds. No locks.

#include "Win32.h"

#include <vector>

class CModalState
{
public:
    CModalState() = default;
    ~CModalState();
    CModalState(const CModalState&) = delete;
    CModalState& operator=(const CModalState&) = delete;

    // [ui] never blocks. Enters the state over hTop (a window of this thread; null or another
    // thread's window holds nothing but is still counted), leaving hKeep (the window to be
    // answered) enabled.
    void Begin(HWND hTop, HWND hKeep);
    // [ui] never blocks. Leaves one level; the last enables what the first disabled (those
    // windows that still exist).
    void End();
    // [ui] Whether the state is entered.
    BOOL IsActive() const { return m_nDepth > 0; }

private:
    int m_nDepth = 0;
    std::vector<HWND> m_disabled;   // the windows the first Begin disabled, the top one first
};
