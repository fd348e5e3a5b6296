// CUndoEditorLaneStep: setting a pattern's editor lane.

#include "CUndoEditorLaneStep.h"

#include "CMidiDoc.h"
#include "CPattern.h"

// Do, Undo and Redo all end here with their own pair of values; if the pattern cannot be found,
// nothing is changed.
HRESULT CUndoEditorLaneStep::Apply(LONG lKind, LONG lParam)
{
    CPattern* pPattern = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetPattern(m_nPatternId, &pPattern)) || !pPattern)
        return E_UNEXPECTED;
    pPattern->SetLaneParam(-1, lParam);
    pPattern->SetLaneKind(-1, lKind);
    return S_OK;
}
