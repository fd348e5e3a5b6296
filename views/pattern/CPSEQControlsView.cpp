#include "CPSEQControlsView.h"

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CMeterKey.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "ResStrings.h"

#include <algorithm>
#include <new>

IMPLEMENT_DYNCREATE(CPSEQControlsView, CEmptyView)

namespace
{
    CMidiDoc* Model()
    {
        return CMidiDoc::GetOpenDocument();
    }
}

LONG CPSEQControlsView::PlacementTime(const CPattern* pPattern)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pTransport)
        return 0;
    LONG lNow = std::max<LONG>(0, pTransport->GetPlayPosition(TRUE));
    if ((pTransport->GetPlayMode() & 1) && pPattern && pPattern->GetDuration() > 0)
        lNow %= pPattern->GetDuration();
    return lNow;
}

HRESULT CPSEQControlsView::FindTargetTrack(CMidiDoc* pModel, CTrack** ppTrack)
{
    *ppTrack = nullptr;
    CTrack* pTrack = nullptr;
    const short nContainer = pModel->GetActiveContainerId();
    if (nContainer != -1 && SUCCEEDED(pModel->GetTrack(nContainer, &pTrack)) && pTrack)
    {
        *ppTrack = pTrack;
        return S_OK;
    }
    if (pModel->GetTrackCount() == 0)
        return S_FALSE;
    return pModel->GetTrackByIndex(0, ppTrack);
}

HRESULT CPSEQControlsView::CanSendPattern()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_UNEXPECTED;
    return (pModel->GetActivePatternId() == -1 || pModel->GetActiveContainerId() == -1) ? 0 : 1;
}

HRESULT CPSEQControlsView::AddPatternToActiveTrack(CPattern* pPattern, CMvCommand* pCommand)
{
    CAppConfig* pConfig = GetAppConfig();
    if (pConfig && pConfig->GetAddNewPatternToTrack() == 0)
        return 1;
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    if (!pPattern)
        return E_POINTER;
    if (pModel->GetTrackCount() == 0)
    {
        const HRESULT hr = pModel->AddTrack(0, FALSE, nullptr, 0, pCommand);
        if (FAILED(hr))
            return hr;
    }
    CTrack* pTrack = nullptr;
    if (FAILED(FindTargetTrack(pModel, &pTrack)) || !pTrack || pTrack->IsFrozen())
        return 0;
    CPatternInstance instance(pPattern);
    const LONG lStart = PlacementTime(pPattern);
    instance.SetStart(lStart);
    instance.SetEnd(lStart + pPattern->GetDuration());
    if (SUCCEEDED(pTrack->AddPatternInstance(instance, FALSE, pCommand)))
        pModel->SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), pCommand);
    return 0;
}

HRESULT CPSEQControlsView::RunNewCommand(const CString& strLabel, short nSourceId)
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    CMvCommand* pCommand = nullptr;
    const HRESULT hrOpen = CMvCommand::Open(&pCommand, pModel, strLabel, kNewPatternHint, 1, 1);
    if (FAILED(hrOpen))
        return hrOpen == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    if (!pCommand)
        return E_OUTOFMEMORY;
    const short nId = CPattern::GetNextFreeId();
    HRESULT hr = S_OK;
    CPattern* pPattern = nullptr;
    if (nSourceId == -1)
    {
        hr = pModel->CreatePattern(nId, FALSE, pCommand, &pPattern, PATTERN_MIDI);
        if (SUCCEEDED(hr) && pPattern)
        {
            // One measure of the first time signature.
            CMeterKey meter;
            LONG lMeasure = 4L * pModel->GetTempoMap().GetTicksPerQuarter();
            if (SUCCEEDED(pModel->GetMeterKeySigMap().Get(0, &meter)) && meter.m_nTicksPerMeasure > 0)
                lMeasure = meter.m_nTicksPerMeasure;
            hr = pModel->SetPatternAttributes(nId, nullptr, &lMeasure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, pCommand);
        }
    }
    else
    {
        hr = pModel->DuplicatePatternCommand(nSourceId, nId, FALSE, pCommand);
        if (SUCCEEDED(hr))
            hr = pModel->GetPattern(nId, &pPattern);
    }
    if (SUCCEEDED(hr) && !pPattern)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = pModel->SetActivePatternInstance(-1, pCommand);
    if (SUCCEEDED(hr))
        hr = pModel->SetActivePattern(nId, pCommand);
    if (SUCCEEDED(hr))
    {
        const HRESULT hrPlace = AddPatternToActiveTrack(pPattern, pCommand);
        if (FAILED(hrPlace))
            hr = hrPlace;
    }
    if (FAILED(hr))
    {
        pCommand->CancelAndDelete();
        return hr;
    }
    hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    return hr;
}

HRESULT CPSEQControlsView::NewPattern()
{
    return RunNewCommand(CString(LoadResString(kIdsCreateNewPattern)), -1);
}

HRESULT CPSEQControlsView::DuplicatePattern()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    if (pModel->GetActivePatternId() == -1)
        return 1;
    CPattern* pPattern = nullptr;
    const HRESULT hr = pModel->GetActivePattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    CString strLabel;
    strLabel.Format(LoadResString(kIdsDuplicatePattern), static_cast<LPCWSTR>(pPattern->GetName()));
    return RunNewCommand(strLabel, pPattern->GetId());
}

HRESULT CPSEQControlsView::SendPatternToTrack()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    if (pModel->GetTrackCount() == 0 || pModel->GetActivePatternId() == -1)
        return 1;
    CPattern* pPattern = nullptr;
    if (FAILED(pModel->GetActivePattern(&pPattern)) || !pPattern)
        return 1;
    CTrack* pTrack = nullptr;
    const HRESULT hr = FindTargetTrack(pModel, &pTrack);
    if (FAILED(hr) || !pTrack)
        return hr;
    if (pTrack->IsFrozen())
        return hr;
    CPatternInstance instance(pPattern);
    instance.MoveTo(PlacementTime(pPattern));
    // The track makes its own undoable command for the addition.
    if (FAILED(pTrack->AddPatternInstance(instance, TRUE, nullptr)))
        return 1;
    pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(instance.GetInstanceId()));
    return 0;
}
