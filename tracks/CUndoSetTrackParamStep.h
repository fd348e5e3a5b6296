#pragma once

#include "CTrack.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetTrackParamStep: one parameter value of a track. Reading gives the value at the start
// of the running edit when one runs (so the step undoes the whole drag), else the current value;
// writing goes through the track's SetParamValue. Given its start, the step records an edit
// that has already ended (see CUndoSetAttributeStep).
class CUndoSetTrackParamStep : public CUndoSetAttributeStep<short, CTrack, float>
{
public:
    CUndoSetTrackParamStep(CUndoContainer<short, CTrack*>* pContainer, short nTrackId, DWORD dwHandle, float fValue)
        : CUndoSetAttributeStep<short, CTrack, float>(pContainer, nTrackId, fValue), m_dwHandle(dwHandle)
    {
    }
    CUndoSetTrackParamStep(CUndoContainer<short, CTrack*>* pContainer, short nTrackId, DWORD dwHandle, float fStart,
                           float fValue)
        : CUndoSetAttributeStep<short, CTrack, float>(pContainer, nTrackId, fStart, fValue), m_dwHandle(dwHandle)
    {
    }
    HRESULT SetAttribute(CTrack* pTrack, const float& fValue) override
    {
        return pTrack ? pTrack->SetParamValue(m_dwHandle, fValue) : E_POINTER;
    }
    HRESULT GetAttribute(CTrack* pTrack, float* pfValue) override
    {
        if (!pTrack)
            return E_POINTER;
        CControlParamSet* pView = pTrack->GetParamView();
        const CControlParamSet::CParamEntry* pEntry = pView ? pView->GetEntry(m_dwHandle) : nullptr;
        if (!pEntry)
            return E_INVALIDARG;
        *pfValue = pEntry->editStart >= 0.0f ? pEntry->editStart : pEntry->value;
        return S_OK;
    }

private:
    DWORD m_dwHandle;
};
