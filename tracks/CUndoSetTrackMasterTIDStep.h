#pragma once

#include "CMidiDoc.h"
#include "CTrack.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetTrackMasterTIDStep: an undoable change of a track's master-track ID (the track found
// by ID): the layer leaves its old master's layer set and joins the new one's, and takes its
// place there (CTrack::SyncWithMaster). Threads: [ui].
class CUndoSetTrackMasterTIDStep : public CUndoSetAttributeStep<short, CTrack, short>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(CTrack* pTrack, const short& nMasterId) override
    {
        if (!pTrack)
            return E_POINTER;
        const short nOld = pTrack->GetMasterTrackId();
        CTrack* pMaster = nullptr;
        if (nOld != -1 && SUCCEEDED(m_pContainer->Get(nOld, &pMaster)) && pMaster && pMaster != pTrack)
            pMaster->RemoveLayerId(pTrack->GetId());
        pTrack->SetMasterTrackIdRaw(nMasterId);
        pMaster = nullptr;
        if (nMasterId != -1 && SUCCEEDED(m_pContainer->Get(nMasterId, &pMaster)) && pMaster && pMaster != pTrack)
            pMaster->AddLayerId(pTrack->GetId());
        HRESULT hr = pTrack->SyncWithMaster();
        if (pTrack->GetDocument())
            pTrack->GetDocument()->UpdateTrackIndexes();
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT GetAttribute(CTrack* pTrack, short* pOut) override
    {
        if (!pTrack || !pOut)
            return E_POINTER;
        *pOut = pTrack->GetMasterTrackId();
        return S_OK;
    }
};
