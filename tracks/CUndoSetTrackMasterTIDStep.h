#pragma once

#include "CTrack.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetTrackMasterTIDStep: an undoable change of a track's master-track ID (the track found
// by ID); the track refreshes its parameter and output names from its new master. Threads: [ui].
class CUndoSetTrackMasterTIDStep : public CUndoSetAttributeStep<short, CTrack, short>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(CTrack* pTrack, const short& nMasterId) override
    {
        if (!pTrack)
            return E_POINTER;
        pTrack->SetMasterTrackIdRaw(nMasterId);
        return S_OK;
    }
    HRESULT GetAttribute(CTrack* pTrack, short* pOut) override
    {
        if (!pTrack || !pOut)
            return E_POINTER;
        *pOut = pTrack->GetMasterTrackId();
        return S_OK;
    }
};
