#pragma once

// CUndoEditorLaneStep: the change of a pattern's editor lane (its kind and parameter for the
// pattern editor's own lane) as an undo step, so that a command that moves the lane's data
// gives the lane back with it. The pattern is found by id each time.
// Ownership: owned by its command; the document is borrowed. Threads: [ui].

#include "CUndoStep.h"

class CMidiDoc;

class CUndoEditorLaneStep : public CUndoStep
{
public:
    CUndoEditorLaneStep(CMidiDoc* pDocument, short nPatternId, LONG lOldKind, LONG lOldParam, LONG lNewKind, LONG lNewParam)
        : m_pDocument(pDocument), m_nPatternId(nPatternId), m_lOldKind(lOldKind), m_lOldParam(lOldParam),
          m_lNewKind(lNewKind), m_lNewParam(lNewParam)
    {
    }

    HRESULT Do() override { return Apply(m_lNewKind, m_lNewParam); }
    HRESULT Undo() override { return Apply(m_lOldKind, m_lOldParam); }
    HRESULT Redo() override { return Apply(m_lNewKind, m_lNewParam); }

private:
    HRESULT Apply(LONG lKind, LONG lParam);

    CMidiDoc* m_pDocument;  // borrowed
    short m_nPatternId;
    LONG m_lOldKind;
    LONG m_lOldParam;
    LONG m_lNewKind;
    LONG m_lNewParam;
};
