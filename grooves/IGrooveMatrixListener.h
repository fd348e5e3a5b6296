#pragma once

// IGrooveMatrixListener: what the groove matrix's model tells the views that show it. The model
// calls it where a change needs a repaint or a new layout (a trigger state, the current groove,
// the columns' count or width); it never reads anything back.
// Ownership: borrowed by the model (CGroovePane::SetListener). The groove views' column state
// (views/mixer's CGrooveColumns) implements it and installs itself when the first groove view
// is made; the shell's exit (ReleaseGrooveColumns) removes it before the views' side goes.
// Threads: [ui] only: every call comes from the model's UI-thread members.

#include "Win32.h"

struct IGrooveMatrixListener
{
    // The cell with the instance id shows a new state (started, stopped, waiting); -1: any cell
    // may have changed (records lost to a full queue).
    virtual void OnGrooveCellChanged(LONG lInstanceId) = 0;
    // The groove's column changed (it became or stopped being the current groove); -1: the
    // trigger state of any groove may have changed.
    virtual void OnGrooveChanged(int nGroove) = 0;
    // The columns changed: their count (a groove inserted or removed), or with bWidth their
    // width.
    virtual void OnGrooveColumnsChanged(BOOL bWidth) = 0;

protected:
    virtual ~IGrooveMatrixListener() = default;
};
