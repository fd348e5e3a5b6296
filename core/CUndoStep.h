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

// The failure of a step that failed and could not bring itself back to where it was: it stands
// half undone (or half redone), so the command holding it must never be replayed again.
constexpr HRESULT UNDO_E_BROKEN = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0210);
