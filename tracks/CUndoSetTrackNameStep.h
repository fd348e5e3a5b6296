/*
 * Supplies the generic attribute step with a track's name, written through SetName and read back
 * through GetOwnName.
 */
#pragma once

#include "CTrack.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetTrackNameStep: an undoable rename of a track found by ID. Threads: [ui].
class CUndoSetTrackNameStep : public CUndoSetAttributeStep<short, CTrack, CString>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(CTrack* pTrack, const CString& name) override
    {
        if (!pTrack)
            return E_POINTER;
        pTrack->SetName(name.GetString());
        // Reached whenever the track exists; no result of SetName is passed on.
        return S_OK;
    }
    HRESULT GetAttribute(CTrack* pTrack, CString* pOut) override
    {
        // Both pointers are needed, one to read from and one to write to, so either null ends the
        // call with pOut's string untouched.
        if (!pTrack || !pOut)
            return E_POINTER;
        *pOut = pTrack->GetOwnName();
        return S_OK;
    }
};
