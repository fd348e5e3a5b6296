// CArrangeViewBase: moving the selection across time and lanes (the drag's preview and drop, the
// nudges, the move after a copy-drag), whole or nothing.

#include "CArrangeViewBase.h"

#include "CCommandHistory.h"
#include "CMultiStepCommand.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CSelectionMover.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ResStrings.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

namespace
{
// The largest 32-bit tick (LONG is 32 bits wide, unlike the host's long).
constexpr LONG kMoveLongMax = std::numeric_limits<LONG>::max();
}
#include <new>
#include <set>

BOOL CArrangeViewBase::IsMoveBlocked(int, int nLanes)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return FALSE;
    // Clips of this view's own move may not land on a frozen track, also where the move keeps
    // their lane (a frozen track's clips are selected by Select All, never by the pointer).
    if (!m_bDropExternal)
    {
        std::vector<CMidiDoc::CSelectedInstances> groups;
        if (FAILED(pModel->GetSelectedPatternInstances(&groups)))
            return FALSE;
        for (const auto& group : groups)
        {
            if (group.instanceIds.empty())
                continue;
            const int nTarget = pModel->IndexOfTrack(group.nTrackId) + nLanes;
            if (nTarget < 0 || nTarget >= pModel->GetTrackCount())
                continue;
            CTrack* pTarget = TrackAtLane(nTarget);
            if (pTarget && pTarget->IsFrozen())
                return TRUE;
        }
    }
    // Automation may land on a frozen track only where that track has every parameter moved.
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    if (FAILED(CollectSelectedAutomation(&automation)))
        return FALSE;
    for (const auto& entry : automation)
    {
        if (entry.eventIndexes.empty())
            continue;
        // The target lane's container, when it is a track (bus lanes are never frozen).
        const int nLane = GetContainerLane(entry.nContainerId);
        CTrack* pTarget = nullptr;
        const short nTargetId = nLane >= 0 ? GetLaneContainerId(nLane + nLanes) : -1;
        if (nTargetId == -1 || FAILED(pModel->GetTrack(nTargetId, &pTarget)))
            pTarget = nullptr;
        CPattern* pSource = nLane >= 0 ? GetLaneAutomation(nLane, nullptr) : nullptr;
        if (!pTarget || !pSource || !pTarget->IsFrozen())
            continue;
        for (int nIndex : entry.eventIndexes)
        {
            CNivoEvent event;
            if (pSource->CopyEventAt(nIndex, &event) == S_OK && event.GetKind() == NIVO_AUTOMATION &&
                !pTarget->HasParam(static_cast<DWORD>(event.automation.lParam)))
                return TRUE;
        }
    }
    return FALSE;
}

namespace
{
// Moves the selected events of one lane's automation into the target lane's (or its own)
// pattern, as steps of the multi-step when one is given; the last event inserted to *pLast.
HRESULT MoveAutomationEntry(CPattern* pSource, CPattern* pTarget, const std::vector<int>& indexes, int nTime,
                            CUndoMultiStep* pMulti, std::optional<CNivoEvent>* pLast)
{
    std::set<int> distinct(indexes.begin(), indexes.end());
    std::vector<CNivoEvent> events;
    for (auto it = distinct.rbegin(); it != distinct.rend(); ++it)
    {
        CNivoEvent event;
        if (pSource->CopyEventAt(*it, &event) != S_OK)
            return E_UNEXPECTED;
        HRESULT hr = pSource->DeleteEvent(*it, pMulti != nullptr, pMulti);
        if (FAILED(hr))
            return hr;
        events.push_back(event);
    }
    for (auto it = events.rbegin(); it != events.rend(); ++it)
    {
        CNivoEvent event = *it;
        event.SetTime(std::max<LONG>(0, event.GetTime() + nTime));
        HRESULT hr = pTarget->InsertEvent(event, pMulti != nullptr, pMulti, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
        *pLast = event;
    }
    return S_OK;
}

// The lane setting that shows an event: a controller's number or the wheel on a MIDI lane, a
// parameter under the kind of the lane it came from. FALSE for an event no lane shows.
BOOL LaneSettingOf(const CNivoEvent& event, LONG lSourceKind, LONG* plKind, LONG* plParam)
{
    constexpr LONG kMidiLane = 4;
    constexpr LONG kOutputsLane = 1;
    constexpr LONG kWheelParam = 129;
    switch (event.GetKind())
    {
    case NIVO_CONTROLLER:
        *plKind = kMidiLane;
        *plParam = event.controller.bNumber;
        return TRUE;
    case NIVO_WHEEL:
        *plKind = kMidiLane;
        *plParam = kWheelParam;
        return TRUE;
    case NIVO_AUTOMATION:
        *plKind = lSourceKind != kMidiLane ? lSourceKind : kOutputsLane;
        *plParam = event.automation.lParam;
        return TRUE;
    default:
        return FALSE;
    }
}
}

HRESULT CArrangeViewBase::MoveSelection(int* pnTime, int* pnLanes, BOOL bCommand, BOOL bSnap, LONG* plAnchor, int* pnTop)
{
    if (!pnTime || !pnLanes)
        return E_POINTER;
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (!m_pMoveCommand && !m_pDragCommand && CMvCommand::IsOpen())
    {
        *pnTime = *pnLanes = 0;
        return 1;
    }
    MovePlan plan;
    plan.lTime = *pnTime;
    plan.nLanes = *pnLanes;
    HRESULT hr = PlanInstanceMove(pModel, &plan, bSnap, plAnchor, pnTop);
    if (SUCCEEDED(hr))
        hr = PlanAutomationMove(&plan, bSnap, plAnchor, pnTop);
    if (FAILED(hr))
        return hr;
    if (IsMoveBlocked(static_cast<int>(plan.lTime), plan.nLanes))
    {
        *pnTime = *pnLanes = 0;
        return 1;
    }
    if (::GetKeyState(VK_SHIFT) & 0x8000)
        plan.lTime = 0;
    *pnTime = static_cast<int>(plan.lTime);
    *pnLanes = plan.nLanes;
    if (plan.lTime == 0 && plan.nLanes == 0 && !m_pMoveCommand && !m_pDragCommand)
        return 1;
    CMvCommand* pCommand = nullptr;
    if (bCommand)
    {
        hr = TakeMoveCommand(pModel, plan, &pCommand);
        if (hr == 1)
            *pnTime = *pnLanes = 0;
        if (hr != S_OK)
            return hr;
    }
    return RunMove(pModel, plan, pCommand, pnTime, pnLanes);
}

HRESULT CArrangeViewBase::PlanInstanceMove(CMidiDoc* pModel, MovePlan* pPlan, BOOL bSnap, LONG* plAnchor, int* pnTop)
{
    HRESULT hr = CollectSelectedInstancesSorted(&pPlan->groups);
    if (FAILED(hr))
        return hr;
    const int nLaneCount = GetLaneCount();
    std::set<short> tracksWithInstances;
    LONG lSmallestStart = kMoveLongMax;
    LONG lSmallestEnd = 0;
    int nTopLane = INT_MAX;
    for (const auto& group : pPlan->groups)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return E_UNEXPECTED;
        const int nLane = pModel->IndexOfTrack(group.nTrackId);
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                return E_UNEXPECTED;
            ++pPlan->nInstances;
            tracksWithInstances.insert(group.nTrackId);
            pPlan->lTime = std::max(pPlan->lTime, -pInstance->GetStart());
            pPlan->nLanes = std::max(pPlan->nLanes, -nLane);
            pPlan->nLanes = std::min(pPlan->nLanes, nLaneCount - 1 - nLane);
            if (pInstance->GetStart() < lSmallestStart)
            {
                lSmallestStart = pInstance->GetStart();
                lSmallestEnd = pInstance->GetEnd();
            }
            nTopLane = std::min(nTopLane, nLane);
        }
    }
    pPlan->nTracksWithInstances = tracksWithInstances.size();
    if (pPlan->nInstances && bSnap)
        pPlan->lTime = SnapTime(static_cast<int>(std::max<LONG>(lSmallestStart + pPlan->lTime, 0)), 1) - lSmallestStart;
    if (pPlan->nInstances && plAnchor)
        *plAnchor = lSmallestStart + (lSmallestEnd - lSmallestStart) / 2 + pPlan->lTime;
    if (pPlan->nInstances && pnTop)
        *pnTop = nTopLane;
    return S_OK;
}

HRESULT CArrangeViewBase::PlanAutomationMove(MovePlan* pPlan, BOOL bSnap, LONG* plAnchor, int* pnTop)
{
    HRESULT hr = CollectSelectedAutomation(&pPlan->automation);
    if (FAILED(hr))
        return hr;
    const int nLaneCount = GetLaneCount();
    LONG lEarliest = kMoveLongMax;
    int nAutomationTop = INT_MAX;
    for (const auto& entry : pPlan->automation)
    {
        const int nLane = GetContainerLane(entry.nContainerId);
        CPattern* pAutomation = nLane >= 0 ? GetLaneAutomation(nLane, nullptr) : nullptr;
        if (!pAutomation || entry.eventIndexes.empty())
            continue;
        pPlan->bAutomation = true;
        pPlan->nLanes = std::max(pPlan->nLanes, -nLane);
        pPlan->nLanes = std::min(pPlan->nLanes, nLaneCount - 1 - nLane);
        for (int nIndex : entry.eventIndexes)
        {
            CNivoEvent event;
            if (pAutomation->CopyEventAt(nIndex, &event) == S_OK)
                lEarliest = std::min(lEarliest, event.GetTime());
        }
        nAutomationTop = std::min(nAutomationTop, nLane);
    }
    if (pPlan->bAutomation && lEarliest != kMoveLongMax)
    {
        if (bSnap)
            pPlan->lTime = SnapTime(static_cast<int>(std::max<LONG>(lEarliest + pPlan->lTime, 0)), 1) - lEarliest;
        if (plAnchor)
            *plAnchor = lEarliest + pPlan->lTime;
        if (pnTop)
            *pnTop = nAutomationTop;
    }
    return S_OK;
}

HRESULT CArrangeViewBase::TakeMoveCommand(CMidiDoc* pModel, const MovePlan& plan, CMvCommand** ppCommand)
{
    // The command passes from the view to this move: the view no longer holds it.
    if (m_pMoveCommand)
    {
        *ppCommand = m_pMoveCommand;
        if (m_pDragCommand == m_pMoveCommand)
            m_pDragCommand = nullptr;
        m_pMoveCommand = nullptr;
    }
    else if (m_pDragCommand)
    {
        *ppCommand = m_pDragCommand;
        m_pDragCommand = nullptr;
    }
    else
    {
        CString strLabel;
        if (!plan.bAutomation)
        {
            if (plan.nInstances <= 1)
                strLabel = LoadResString(16472);
            else
                strLabel.Format(LoadResString(16471), static_cast<int>(plan.nInstances));
        }
        else
            strLabel = LoadResString(plan.nTracksWithInstances < 2 ? 316 : 315);
        if (FAILED(CMvCommand::Open(ppCommand, pModel, strLabel, 0x41)))
            return 1;
    }
    return *ppCommand ? S_OK : E_UNEXPECTED;
}

HRESULT CArrangeViewBase::RunMove(CMidiDoc* pModel, const MovePlan& plan, CMvCommand* pCommand, int* pnTime, int* pnLanes)
{
    // Every step goes into the command, or for a preview into a compound step of its own, so
    // that a failure in either walk takes back everything the move did.
    CUndoMultiStep previewSteps;
    CMultiStepCommand previewTarget(&previewSteps);
    CCommand* pTarget = pCommand ? static_cast<CCommand*>(pCommand) : &previewTarget;
    HRESULT hrInstances = 1;
    if (plan.nInstances)
    {
        CSelectionMover mover(pModel, static_cast<int>(plan.lTime), plan.nLanes, pTarget);
        hrInstances = mover.Run(plan.groups, s_pMoveStepHook);
    }
    HRESULT hrAutomation = S_OK;
    for (size_t e = 0; SUCCEEDED(hrInstances) && plan.bAutomation && SUCCEEDED(hrAutomation) && e < plan.automation.size(); ++e)
        hrAutomation = MoveLaneAutomation(plan.automation[e], plan.lTime, plan.nLanes, pTarget, pCommand != nullptr);
    const BOOL bFailed = FAILED(hrInstances) || FAILED(hrAutomation);
    if (pCommand)
    {
        // A move is whole or nothing: a failure in either walk cancels the whole command.
        const HRESULT hrSubmit = bFailed ? S_OK : pCommand->Submit(GetCommandHistory());
        if (bFailed || FAILED(hrSubmit))
            pCommand->CancelAndDelete();
        if (FAILED(hrSubmit))
            hrInstances = hrSubmit;
        else if (!bFailed)
            UpdateViews(0x41);
    }
    else if (bFailed)
        previewSteps.Cancel();  // the preview puts back what it removed and inserted
    if (bFailed)
        *pnTime = *pnLanes = 0;
    if (m_hWnd)
        Invalidate(FALSE);
    if (CTransport* pTransport = GetTransport())
        pTransport->RelaxDiskReaderTimer();
    if (FAILED(hrInstances))
        return hrInstances;
    if (FAILED(hrAutomation))
        return hrAutomation;
    return plan.nInstances ? S_OK : 1;
}

HRESULT CArrangeViewBase::MoveLaneAutomation(const CMidiDoc::CSelectedAutomation& entry, LONG lTime, int nLanes,
                                             CCommand* pTarget, BOOL bCommand)
{
    if (entry.eventIndexes.empty())
        return S_OK;
    const int nLane = GetContainerLane(entry.nContainerId);
    CPattern* pSource = nLane >= 0 ? GetLaneAutomation(nLane, nullptr) : nullptr;
    if (!pSource)
        return E_UNEXPECTED;
    CPattern* pTargetPattern = GetLaneAutomation(nLane + nLanes, nullptr);
    const BOOL bOtherLane = pTargetPattern != nullptr && nLanes != 0;
    if (!pTargetPattern)
        pTargetPattern = pSource;
    auto* pMulti = new (std::nothrow) CUndoMultiStep();
    if (!pMulti)
        return E_OUTOFMEMORY;
    std::optional<CNivoEvent> last;
    HRESULT hr;
    try
    {
        hr = MoveAutomationEntry(pSource, pTargetPattern, entry.eventIndexes, static_cast<int>(lTime), pMulti, &last);
    }
    catch (long thrown)
    {
        hr = static_cast<HRESULT>(thrown);
    }
    if (SUCCEEDED(hr))
        hr = pTarget->AddSubCommand(pMulti);
    if (FAILED(hr))
    {
        pMulti->CancelAndDelete();
        return hr;
    }
    // Moved to another lane, the events would hide there: the target lane turns to the
    // parameter of the last one inserted, as a step of the command.
    const short nTargetId = GetLaneContainerId(nLane + nLanes);
    LONG lSourceKind = 0;
    LONG lSourceParam = 0;
    GetLaneSetting(pSource, entry.nContainerId, &lSourceKind, &lSourceParam);
    LONG lKind = 0;
    LONG lParam = 0;
    if (bCommand && bOtherLane && last && nTargetId != -1 && LaneSettingOf(*last, lSourceKind, &lKind, &lParam) &&
        (pTargetPattern->GetLaneKind(nTargetId) != lKind || pTargetPattern->GetLaneParam(nTargetId) != lParam))
        return AddLaneSettingStep(pTarget, pTargetPattern, nTargetId, lKind, lParam);
    return hr;
}

HRESULT CArrangeViewBase::NudgeSelection(int* pnTime, int* pnLanes, BOOL bCommand, BOOL bSnap, LONG* plAnchor, int* pnTop)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    if (!pModel->AnyInstanceSelected())
        return 1;
    m_bDropExternal = FALSE;
    const HRESULT hr = MoveSelection(pnTime, pnLanes, bCommand, bSnap, plAnchor, pnTop);
    ResetDragState();
    return hr;
}
