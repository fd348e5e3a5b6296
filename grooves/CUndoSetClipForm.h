#pragma once

// CUndoSetClipForm: sets what a rebuild of a groove clip's events makes of the clip besides its
// events: its looping and sliced flags and its length in ticks x 65536 and in frames (Do and
// Redo the new form, Undo the old one).
// Ownership: owned by its command or multi-step; the clip is borrowed (it outlives the step's
// command, which the clip's pattern owns). Threads: [ui].

#include "CUndoStep.h"

#include "Win32.h"

class CGrooveClip;

struct GrooveClipForm
{
    INT32 looping;
    INT32 sliced;
    LONGLONG lengthFixed;
    LONGLONG lengthFrames;

    // The clip's form now, and the clip given that form.
    static GrooveClipForm Of(const CGrooveClip* pClip);
    void ApplyTo(CGrooveClip* pClip) const;
};

class CUndoSetClipForm : public CUndoStep
{
public:
    CUndoSetClipForm(CGrooveClip* pClip, const GrooveClipForm& newForm, const GrooveClipForm& oldForm)
        : m_pClip(pClip), m_new(newForm), m_old(oldForm)
    {
    }
    HRESULT Do() override;
    HRESULT Undo() override;
    HRESULT Redo() override;

private:
    CGrooveClip* m_pClip;
    GrooveClipForm m_new;
    GrooveClipForm m_old;
};
