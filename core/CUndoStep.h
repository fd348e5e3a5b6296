#pragma once

#include "Win32.h"

// CUndoStep: one recorded change of the project model: done once when recorded (Do), then
// undone and redone with its command.
// Ownership: owned by the command (or multi-step) that holds it; a step may own an object
// that is out of its container while the step says so.
// Threads: [ui]. A failing step returns (or, inside a multi-step, throws as long) an HRESULT.
class CUndoStep
{
public:
    virtual HRESULT Do() = 0;
    virtual HRESULT Undo() { return E_NOTIMPL; }
    virtual HRESULT Redo() { return E_NOTIMPL; }
    virtual ~CUndoStep() = default;
};
