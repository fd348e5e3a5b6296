/*
 * Supplies the generic attribute step with a pattern's name, written through SetName and read back
 * through GetRawName.
 */
#pragma once

#include "CPattern.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetPatternNameStep: an undoable rename of a pattern found by id.
class CUndoSetPatternNameStep : public CUndoSetAttributeStep<short, CPattern, CString>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(CPattern* pPattern, const CString& name) override
    {
        if (!pPattern)
            return E_POINTER;
        pPattern->SetName(name.GetString());
        // S_OK means only that there was a pattern and SetName was called on it.
        return S_OK;
    }
    HRESULT GetAttribute(CPattern* pPattern, CString* pOut) override
    {
        // Checked before the assignment, so a failure leaves the caller's string unchanged.
        if (!pPattern || !pOut)
            return E_POINTER;
        *pOut = pPattern->GetRawName();
        return S_OK;
    }
};
