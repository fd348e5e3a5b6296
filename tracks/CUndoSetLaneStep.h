#pragma once

#include "CPattern.h"
#include "CUndoStep.h"

// CUndoSetLaneStep: an undoable change of the lane setting (lane kind and parameter) that a
// pattern holds for one lane target. The pattern is held by pointer, as the event steps of the
// same command hold it; Do records the setting it replaces. Threads: [ui].
class CUndoSetLaneStep : public CUndoStep
{
public:
    CUndoSetLaneStep(CPattern* pPattern, short nTarget, LONG lKind, LONG lParam)
        : m_pPattern(pPattern), m_nTarget(nTarget), m_lNewKind(lKind), m_lNewParam(lParam)
    {
    }
    HRESULT Do() override
    {
        if (!m_pPattern)
            return E_POINTER;
        m_lOldKind = m_pPattern->GetLaneKind(m_nTarget);
        m_lOldParam = m_pPattern->GetLaneParam(m_nTarget);
        return Redo();
    }
    HRESULT Undo() override { return Set(m_lOldKind, m_lOldParam); }
    HRESULT Redo() override { return Set(m_lNewKind, m_lNewParam); }

private:
    HRESULT Set(LONG lKind, LONG lParam)
    {
        if (!m_pPattern)
            return E_POINTER;
        m_pPattern->SetLaneParam(m_nTarget, lParam);
        m_pPattern->SetLaneKind(m_nTarget, lKind);
        return S_OK;
    }

    CPattern* m_pPattern;  // borrowed
    short m_nTarget;
    LONG m_lNewKind;
    LONG m_lNewParam;
    LONG m_lOldKind = 0;
    LONG m_lOldParam = 0;
};
