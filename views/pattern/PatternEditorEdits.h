#pragma once

// The pattern editor view's pattern edits: the one way its operations change the edited
// pattern (included by the view's source files that edit).
// Threads: [ui].

#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternEditorView.h"
#include "CPatternUsersLock.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"

#include <new>

template <typename F>
HRESULT CPatternEditorView::EditPattern(CPattern* pPattern, CMvCommand* pCommand, F fnEdit)
{
    CMidiDoc* pModel = GetModel();
    if (!pPattern || !pModel)
        return E_UNEXPECTED;
    if (!pCommand)
    {
        CPatternUsersLock users(pModel, pPattern->GetId());
        return fnEdit(static_cast<CUndoMultiStep*>(nullptr), FALSE);
    }
    CUndoMultiStep* pSteps = new (std::nothrow) CUndoMultiTrackEditMultiStep(pModel, pPattern->GetId());
    if (!pSteps)
        return E_OUTOFMEMORY;
    HRESULT hr;
    {
        CPatternUsersLock users(pModel, pPattern->GetId());
        hr = fnEdit(pSteps, TRUE);
    }
    return CommitMultiStep(pCommand, pSteps, hr);
}

