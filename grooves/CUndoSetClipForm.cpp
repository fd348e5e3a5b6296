/*
 * Takes a groove clip's flags and lengths as one value and writes them back, so that doing and
 * undoing differ just in which stored form is applied.
 */
#include "CUndoSetClipForm.h"

#include "CGrooveClip.h"

GrooveClipForm GrooveClipForm::Of(const CGrooveClip* pClip)
{
    // The values must stand in the order of the struct's fields.
    return {pClip->GetLooping(), pClip->GetSliced(), pClip->GetLength(GROOVE_UNIT_FIXED), pClip->GetLength(GROOVE_UNIT_FRAMES)};
}

void GrooveClipForm::ApplyTo(CGrooveClip* pClip) const
{
    pClip->SetLooping(looping);
    pClip->SetSliced(sliced);
    pClip->SetLength(lengthFixed, GROOVE_UNIT_FIXED);
    pClip->SetLength(lengthFrames, GROOVE_UNIT_FRAMES);
}

HRESULT CUndoSetClipForm::Do()
{
    m_new.ApplyTo(m_pClip);
    return S_OK;
}

HRESULT CUndoSetClipForm::Undo()
{
    m_old.ApplyTo(m_pClip);
    return S_OK;
}

HRESULT CUndoSetClipForm::Redo()
{
    return Do();
}
