// CArrangeViewBase: the OLE drag of the selected instances inside the lanes: the drag's start,
// the live preview while the pointer moves, the drop as one command and the leave or cancel
// that takes the preview back.
// Patterns dragged in from other windows are inserted as instances on the lane under the
// pointer at once, follow it, and become one command at the drop; a leave or Esc takes them out.
// Below the last lane, a payload with the new-track flag holds its instance aside (the ghost);
// dropped there, a new track named after it is added as a step of the drop's command; the
// lanes draw the ghost below their last lane.

#include "CArrangeViewBase.h"

#include "CHScrollZoomMgr.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CUndoTrackEditMultiStep.h"
#include "COleDataObject.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CSelectionTool.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "COptionalMsg.h"
#include "CWaveMem.h"
#include "Memory.h"
#include "ResStrings.h"

#include <algorithm>
#include <map>
#include <new>

namespace
{
CPatternDragData* DragPayload()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->GetDragPayload() : nullptr;
}

// The last time the drag scrolled a lane (shared by every lane view).
DWORD s_dwLastLaneScroll = 0;
}

void CArrangeViewBase::ResetDragState()
{
    m_bDropExternal = TRUE;
    m_nDragOffsetTime = 0;
    m_nDragOffsetLanes = 0;
    m_bOleDragOver = FALSE;
    m_nLastExternalLane = -1;
    m_nDragMode = 0;
}

HRESULT CArrangeViewBase::BeginDragDrop(int* pnTime, int* pnLanes, BOOL)
{
    if (!pnTime || !pnLanes)
        return E_POINTER;
    CMidiDoc* pModel = GetModel();
    CPatternDragData* pPayload = DragPayload();
    if (!pModel || !pPayload || m_bInDrag)
        return E_FAIL;
    m_bOleDragOver = TRUE;
    m_bDropExternal = FALSE;
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = CollectSelectedInstancesSorted(&groups);
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    if (SUCCEEDED(hr))
        hr = CollectSelectedAutomation(&automation);
    if (FAILED(hr))
    {
        ResetDragState();
        return hr;
    }
    size_t nInstances = 0;
    for (const auto& group : groups)
        nInstances += group.instanceIds.size();
    bool bAutomation = false;
    for (const auto& entry : automation)
        bAutomation = bAutomation || !entry.eventIndexes.empty();

    // The drag's command: the copy-drag's, which passes to the drag, or one of its own.
    m_bCopyDrag = m_pMoveCommand != nullptr;
    if (m_pMoveCommand)
    {
        m_pDragCommand = m_pMoveCommand;
        m_pMoveCommand = nullptr;
    }
    else
    {
        CString strLabel;
        if (bAutomation)
            strLabel = LoadResString(groups.size() < 2 ? 316 : 315);
        else if (nInstances <= 1)
            strLabel = LoadResString(16472);
        else
            strLabel.Format(LoadResString(16471), static_cast<int>(nInstances));
        if (FAILED(CMvCommand::Open(&m_pDragCommand, pModel, strLabel, 0xC9)) || !m_pDragCommand)
        {
            m_pDragCommand = nullptr;
            ResetDragState();
            return E_FAIL;
        }
    }
    if (nInstances == 0 && !bAutomation)
        hr = E_FAIL;

    std::vector<CPatternDragDrop> items;
    if (SUCCEEDED(hr))
    {
        for (const auto& group : groups)
        {
            CTrack* pTrack = nullptr;
            pModel->GetTrack(group.nTrackId, &pTrack);
            const int nLane = pModel->IndexOfTrack(group.nTrackId);
            for (LONG lId : group.instanceIds)
            {
                CPatternInstance* pInstance = pTrack ? pTrack->FindPatternInstance(lId) : nullptr;
                items.emplace_back(pInstance ? pInstance->GetPatternId() : -1, u"", 0, 0, nLane);
                m_draggedIds.push_back(lId);
            }
        }
        // The selection jumps to the grid at once; what was applied is the preview so far.
        int nTime = *pnTime;
        int nLanes = *pnLanes;
        hr = MoveSelection(&nTime, &nLanes, FALSE, TRUE, nullptr, nullptr);
        if (SUCCEEDED(hr))
        {
            m_nDragOffsetTime = nTime;
            m_nDragOffsetLanes = nLanes;
            *pnTime = nTime;
            *pnLanes = nLanes;
            if (nTime != 0)
                m_ptDragRef.x += static_cast<int>(TicksToPixels(nTime));
            hr = S_OK;
        }
    }
    if (SUCCEEDED(hr))
    {
        CPatternDataSource source;
        hr = source.Offer(pPayload, items, this);
        if (SUCCEEDED(hr))
        {
            pPayload->SetSourceId(LaneAtY(m_ptDragRef.y));
            pPayload->SetCommand(m_pDragCommand);
            pPayload->SetDragInProgress(TRUE);
            m_bInDrag = TRUE;
            source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
            m_bInDrag = FALSE;
            // The payload belongs to no drag any more.
            pPayload->SetDragInProgress(FALSE);
        }
    }
    // A drop took the command; any other end cancels a command still open.
    if (m_pDragCommand)
    {
        CMvCommand* pCommand = m_pDragCommand;
        m_pDragCommand = nullptr;
        if (m_nDragOffsetTime || m_nDragOffsetLanes)
        {
            int nBackTime = -m_nDragOffsetTime;
            int nBackLanes = -m_nDragOffsetLanes;
            m_pDragCommand = pCommand;  // the preview is taken back inside the drag's command
            MoveSelection(&nBackTime, &nBackLanes, FALSE, FALSE, nullptr, nullptr);
            m_pDragCommand = nullptr;
        }
        pCommand->CancelAndDelete();
    }
    if (m_pSelectionTool && GetCapturingTool() == m_pSelectionTool)
        m_pSelectionTool->Cancel();
    m_draggedIds.clear();
    ResetDragState();
    if (m_hWnd)
        Invalidate(FALSE);
    return hr;
}

DROPEFFECT CArrangeViewBase::OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point)
{
    CPatternDragData* pPayload = DragPayload();
    if (!pData || !pPayload || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !pPayload->IsDragInProgress())
        return DROPEFFECT_NONE;
    if (!CanDropOnContainer(GetContainerIdAtPoint(point)) && pPayload->GetOwner() != this)
        return DROPEFFECT_NONE;
    m_bOleDragOver = TRUE;
    if (pPayload->GetOwner() != this)
    {
        m_bDropExternal = TRUE;
        return DROPEFFECT_COPY;
    }
    m_ptDragRef = m_ptDragOrigin;
    m_bDropExternal = FALSE;
    return m_bCopyDrag || (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT CArrangeViewBase::OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point)
{
    m_bOleDragOver = TRUE;
    CPatternDragData* pPayload = DragPayload();
    if (!pData || !pPayload || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !pPayload->IsDragInProgress())
        return DROPEFFECT_NONE;
    if (GetContainerIdAtPoint(point) == -1 && !(pPayload->GetWord3() & 1))
        return DROPEFFECT_NONE;
    if (pPayload->GetOwner() != this || m_bDropExternal)
    {
        m_bDropExternal = TRUE;
        if (m_draggedIds.empty())
        {
            if (!CanDropOnContainer(GetContainerIdAtPoint(point)) || FAILED(InsertExternalDrop(pPayload, point)))
                return DROPEFFECT_NONE;
        }
        PlaceExternalDrop(point);
        return DROPEFFECT_COPY;
    }
    const DROPEFFECT effect = m_bCopyDrag ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    // The preview step: the selection follows the pointer, measured from the reference point.
    const int nLaneNow = std::max(LaneAtY(point.y), 0);
    const int nLaneRef = std::max(LaneAtY(m_ptDragRef.y), 0);
    int nLanes = nLaneNow - nLaneRef;
    int nTime = 0;
    if (point.x != m_ptDragRef.x)
        nTime = static_cast<int>(std::max<LONG>(ClientXToTime(point.x), 0) - std::max<LONG>(ClientXToTime(m_ptDragRef.x), 0));
    if (nTime == 0 && nLanes == 0)
        return effect;
    const int nWantTime = nTime;
    const int nWantLanes = nLanes;
    if (FAILED(MoveSelection(&nTime, &nLanes, FALSE, (dwKeyState & MK_SHIFT) ? FALSE : TRUE, nullptr, nullptr)))
        return DROPEFFECT_NONE;
    const LONG lPixelTicks = std::max<LONG>(PixelsToTicks(1), 1);
    if (nTime == nWantTime || std::abs(nTime) < lPixelTicks)
        m_ptDragRef.x = nTime == nWantTime ? point.x : m_ptDragRef.x;
    else
        m_ptDragRef.x += static_cast<int>(TicksToPixels(nTime));
    if (nLanes == nWantLanes)
        m_ptDragRef.y = point.y;
    else
        m_ptDragRef.y += RowsToPixels(nLanes);
    m_nDragOffsetTime += nTime;
    m_nDragOffsetLanes += nLanes;
    return effect;
}

void CArrangeViewBase::OnDragLeave()
{
    if (m_nDragOffsetTime || m_nDragOffsetLanes)
    {
        int nBackTime = -m_nDragOffsetTime;
        int nBackLanes = -m_nDragOffsetLanes;
        MoveSelection(&nBackTime, &nBackLanes, FALSE, FALSE, nullptr, nullptr);
    }
    if (m_bDropExternal && !m_draggedIds.empty())
    {
        // What the drag put in goes again, found by id.
        if (CMidiDoc* pModel = GetModel())
            for (LONG lId : m_draggedIds)
            {
                CPatternInstance* pInstance = nullptr;
                CTrack* pTrack = nullptr;
                if (pModel->FindPatternInstance(lId, &pInstance, &pTrack) == S_OK && pTrack)
                    pTrack->RemovePatternInstance(lId, FALSE, nullptr);
            }
        m_draggedIds.clear();
    }
    if (m_hWnd)
        Invalidate(FALSE);
    delete m_pGhost;
    m_pGhost = nullptr;
    ResetDragState();
}

HRESULT CArrangeViewBase::InsertExternalDrop(CPatternDragData* pPayload, CPoint point)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    int nLane = LaneAtY(point.y);
    CTrack* pTrack = TrackAtLane(nLane);
    const bool bNewTrack = (pPayload->GetWord3() & 1) != 0;
    if (!pTrack && !bNewTrack)
    {
        nLane = std::clamp(nLane, 0, std::max(GetLaneCount() - 1, 0));
        pTrack = TrackAtLane(nLane);
        if (!pTrack)
            return E_FAIL;
    }
    const LONG lTime = std::max<LONG>(ClientXToTime(point.x), 0);
    // Items from several rows of their source (the groove matrix's cells of several tracks) go
    // to the tracks at their rows, an item without a track there to the previous item's.
    const std::vector<CPatternDragDrop>& items = pPayload->GetEntries();
    LONG lFirstRow = 0;
    LONG lLastRow = 0;
    ItemRowRange(pPayload, &lFirstRow, &lLastRow);
    const bool bSpread = lFirstRow != lLastRow;
    CTrack* pPrevious = pTrack;
    for (const CPatternDragDrop& item : items)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(pModel->GetPattern(item.GetPatternId(), &pPattern)) || !pPattern)
            continue;
        CTrack* pTarget = pTrack;
        if (bSpread)
        {
            CTrack* pAtRow = TrackAtLane(static_cast<int>(item.GetTime()));
            pTarget = pAtRow ? pAtRow : pPrevious;
            pPrevious = pTarget;
        }
        CPatternInstance instance(pPattern);
        if (pPattern->GetType() == 3 && item.GetTimePair() != 0)
        {
            instance.SetTimeBase(1);
            instance.SetSampleLength(static_cast<LONGLONG>(item.GetTimePair()));
        }
        instance.MoveTo(lTime);
        if (!pTarget)
        {
            // No track under the pointer: the instance waits as the ghost (one at a time).
            if (m_pGhost)
                continue;
            m_pGhost = new (std::nothrow) CPatternInstance(instance);
            if (!m_pGhost)
                return E_OUTOFMEMORY;
            m_draggedIds.push_back(static_cast<LONG>(m_pGhost->GetInstanceId()));
            continue;
        }
        HRESULT hr = pTarget->AddPatternInstance(instance, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
        m_draggedIds.push_back(static_cast<LONG>(instance.GetInstanceId()));
    }
    // The first placement measures the lane step from here.
    m_nLastExternalLane = -1;
    Invalidate(FALSE);
    return m_draggedIds.empty() ? E_FAIL : S_OK;
}

void CArrangeViewBase::ItemRowRange(const CPatternDragData* pPayload, LONG* plFirst, LONG* plLast)
{
    *plFirst = *plLast = 0;
    bool bAny = false;
    for (const CPatternDragDrop& item : pPayload->GetEntries())
    {
        *plFirst = bAny ? std::min(*plFirst, item.GetTime()) : item.GetTime();
        *plLast = bAny ? std::max(*plLast, item.GetTime()) : item.GetTime();
        bAny = true;
    }
}

int CArrangeViewBase::ExternalLaneStep(CPatternDragData* pPayload, int d, CTrack* pUnder)
{
    const LONG lSource = pPayload ? pPayload->GetSourceId() : -1;
    const bool bNewTrack = pPayload && (pPayload->GetWord3() & 1) != 0;
    int nStep;
    if (m_nLastExternalLane == -1)
        nStep = lSource < 0 || m_draggedIds.size() < 2 ? 0 : d - static_cast<int>(lSource);
    else
        nStep = d - m_nLastExternalLane;
    // Below the lanes with a payload that may make a track, the step holds (the instances leave
    // their tracks for the ghost), but not over a frozen track.
    if ((lSource < 0 || d < 0) && bNewTrack)
    {
        if (pUnder && pUnder->IsFrozen())
            return 0;
        m_nLastExternalLane = d;
        return nStep;
    }
    // The rows keep their distances: a step that would take one of them off the tracks, one
    // onto a frozen track or one with no lane under the pointer is no step.
    LONG lFirstRow = 0;
    LONG lLastRow = 0;
    if (pPayload)
        ItemRowRange(pPayload, &lFirstRow, &lLastRow);
    const LONG lTracks = GetLaneCount();
    if (d < 0 || !pUnder || pUnder->IsFrozen() || lFirstRow + d - lSource < 0 || lLastRow + d - lSource >= lTracks)
        return 0;
    m_nLastExternalLane = d;
    return nStep;
}

void CArrangeViewBase::PlaceExternalDrop(CPoint point)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return;
    const int nLaneAt = LaneAtY(point.y);
    CTrack* pUnder = TrackAtLane(nLaneAt);
    const int d = pUnder ? nLaneAt : -1;
    CPatternDragData* pPayload = DragPayload();
    const int nStep = ExternalLaneStep(pPayload, d, pUnder);
    const LONG lTime = SnapTime(static_cast<int>(std::max<LONG>(ClientXToTime(point.x), 0)), 1);
    // Each instance goes to the track its lane plus the step names; the ghost (no lane of its
    // own) takes the lane of the instance before it. Where no track is, the previous instance's
    // target takes it, for the first the track under the pointer.
    CTrack* pPreviousTarget = pUnder;
    int nPreviousLane = -1;
    for (LONG lId : m_draggedIds)
    {
        if (m_pGhost && static_cast<LONG>(m_pGhost->GetInstanceId()) == lId)
        {
            m_pGhost->MoveTo(lTime);
            CTrack* pTarget = TrackAtLane(nPreviousLane + nStep);
            if (!pTarget || nPreviousLane < 0)
                pTarget = pPreviousTarget;
            if (pTarget && !pTarget->IsFrozen() && SUCCEEDED(pTarget->AddPatternInstance(*m_pGhost, FALSE, nullptr)))
            {
                delete m_pGhost;
                m_pGhost = nullptr;
            }
            pPreviousTarget = pTarget;
            continue;
        }
        CPatternInstance* pInstance = nullptr;
        CTrack* pTrack = nullptr;
        if (pModel->FindPatternInstance(lId, &pInstance, &pTrack) != S_OK || !pInstance || !pTrack)
            continue;
        const int nLane = pModel->IndexOfTrack(pTrack->GetId());
        if (pInstance->GetStart() != lTime)
        {
            CInstanceChange change;
            change.moveTo = lTime;
            pTrack->EditPatternInstance(lId, change, FALSE, nullptr);
        }
        CTrack* pTarget = TrackAtLane(nLane + nStep);
        if (!pTarget)
            pTarget = pPreviousTarget;
        pPreviousTarget = pTarget;
        nPreviousLane = nLane;
        if (pTarget == pTrack)
            continue;
        CPatternInstance* pMoved = pTrack->FindPatternInstance(lId);
        if (!pMoved)
            continue;
        const CPatternInstance copy = *pMoved;
        if (!pTarget)
        {
            // Below the lanes: the instance leaves its track and waits as the ghost.
            if (m_pGhost)
                continue;
            auto* pGhost = new (std::nothrow) CPatternInstance(copy);
            if (pGhost && SUCCEEDED(pTrack->RemovePatternInstance(lId, FALSE, nullptr)))
                m_pGhost = pGhost;
            else
                delete pGhost;
            continue;
        }
        if (pTarget->IsFrozen())
            continue;
        if (SUCCEEDED(pTrack->RemovePatternInstance(lId, FALSE, nullptr)) && FAILED(pTarget->AddPatternInstance(copy, FALSE, nullptr)))
            pTrack->AddPatternInstance(copy, FALSE, nullptr);  // never lose the clip
    }
    pModel->InvalidateInstancesOfPattern(-1);
    Invalidate(FALSE);
}

DROPEFFECT CArrangeViewBase::DropExternal(CPatternDragData* pPayload)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return DROPEFFECT_NONE;
    CMvCommand* pCommand = pPayload->GetCommand();
    pPayload->SetCommand(nullptr);
    HRESULT hr = S_OK;
    if (!pCommand)
    {
        CString strLabel;
        if (m_draggedIds.size() == 1)
            strLabel = LoadResString(16577);
        else
            strLabel.Format(LoadResString(16576), static_cast<int>(m_draggedIds.size()));
        if (FAILED(CMvCommand::Open(&pCommand, pModel, strLabel, 11)) || !pCommand)
            hr = E_FAIL;
    }
    // A ghost dropped first makes a new track after the last lane, named after it, as a step of
    // the command; the ghost goes onto it and is then handled as every dropped instance.
    if (SUCCEEDED(hr) && m_pGhost && !m_draggedIds.empty() && static_cast<LONG>(m_pGhost->GetInstanceId()) == m_draggedIds[0])
        hr = AddGhostTrack(pModel, pCommand);
    // Each dropped instance is taken off its track and put back as a step of the command,
    // grouped per track.
    std::map<CTrack*, std::vector<CPatternInstance>> byTrack;
    std::vector<CTrack*> order;
    for (size_t i = 0; SUCCEEDED(hr) && i < m_draggedIds.size(); ++i)
    {
        CPatternInstance* pInstance = nullptr;
        CTrack* pTrack = nullptr;
        if (pModel->FindPatternInstance(m_draggedIds[i], &pInstance, &pTrack) != S_OK || !pInstance || !pTrack)
        {
            hr = E_UNEXPECTED;
            break;
        }
        if (pTrack->IsFrozen())
        {
            hr = E_ABORT;
            break;
        }
        if (byTrack.find(pTrack) == byTrack.end())
            order.push_back(pTrack);
        byTrack[pTrack].push_back(*pInstance);
    }
    std::vector<std::pair<CTrack*, CPatternInstance>> taken;
    for (size_t t = 0; SUCCEEDED(hr) && t < order.size(); ++t)
    {
        CTrack* pTrack = order[t];
        auto* pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTrack);
        if (!pMulti)
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        for (const CPatternInstance& instance : byTrack[pTrack])
        {
            hr = pTrack->RemovePatternInstance(static_cast<LONG>(instance.GetInstanceId()), FALSE, nullptr);
            if (FAILED(hr))
                break;
            taken.emplace_back(pTrack, instance);
            hr = pTrack->InsertPatternInstanceStep(instance, pMulti);
            if (FAILED(hr))
                break;
            taken.pop_back();
        }
        if (SUCCEEDED(hr))
            hr = pCommand->AddSubCommand(pMulti);
        if (FAILED(hr))
            pMulti->CancelAndDelete();
    }
    if (SUCCEEDED(hr) && m_draggedIds.size() == 1 && !order.empty())
    {
        pModel->SetActivePatternInstance(m_draggedIds[0], pCommand);
        pModel->SetActiveContainer(order[0]->GetId(), FALSE, pCommand);
    }
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
    {
        // An instance taken off and not put back as a step is put back as it was, before the
        // cancel, which may take away the new track it was on.
        for (auto& [pTrack, instance] : taken)
            pTrack->AddPatternInstance(instance, FALSE, nullptr);
        if (pCommand)
            pCommand->CancelAndDelete();
        UpdateViews(8);
        if (hr != E_ABORT)
            AfxMessageBox(LoadResString(255));
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    UpdateViews(1);
    const std::vector<LONG> dropped = std::move(m_draggedIds);
    m_draggedIds.clear();
    ResetDragState();
    WarnLongGrooveClips(dropped);
    return DROPEFFECT_COPY;
}

BOOL CArrangeViewBase::IsLongGrooveClip(LONGLONG llFrames, UINT nBlockAlign, LONG lSampleRate, ULONGLONG ullAvailable)
{
    if (llFrames <= 0)
        return FALSE;
    if (lSampleRate > 0 && llFrames / lSampleRate > 120)
        return TRUE;
    const ULONGLONG ullBytes = static_cast<ULONGLONG>(llFrames) * (nBlockAlign ? nBlockAlign : 2);
    return ullBytes > ullAvailable;
}

void CArrangeViewBase::WarnLongGrooveClips(const std::vector<LONG>& instanceIds)
{
    CMidiDoc* pModel = GetModel();
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    if (!pModel || !pManager || instanceIds.empty())
        return;
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    const LONG lRate = pTransport->GetSampleRate();
    for (LONG lId : instanceIds)
    {
        CPatternInstance* pInstance = nullptr;
        CTrack* pTrack = nullptr;
        if (pModel->FindPatternInstance(lId, &pInstance, &pTrack) != S_OK || !pInstance ||
            pInstance->GetPatternType() != PATTERN_GROOVE)
            continue;
        const CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pInstance->GetPatternId()));
        if (!pClip)
            continue;
        const CWaveMem* pWave = pClip->GetWave();
        const UINT nBlockAlign = pWave ? pWave->GetFormat().nBlockAlign : 0;
        if (IsLongGrooveClip(pClip->GetLength(GROOVE_UNIT_FRAMES), nBlockAlign, lRate, memory.dwAvailPhys))
        {
            ShowOptionalMessage(178, 179, 180, u"GrooveClipImportWarning", this);
            return;
        }
    }
}

HRESULT CArrangeViewBase::AddGhostTrack(CMidiDoc* pModel, CMvCommand* pCommand)
{
    // The new track, without an instrument, after the last one and named after the ghost.
    const int nPos = pModel->GetTrackCount();
    HRESULT hr = pModel->AddTrack(nPos, FALSE, nullptr, m_pGhost->GetDisplayName().GetString(), pCommand);
    if (FAILED(hr))
        return hr;
    CTrack* pTrack = nullptr;
    if (FAILED(pModel->GetTrackByIndex(nPos, &pTrack)) || !pTrack)
        return E_UNEXPECTED;
    UpdateViews(8);
    hr = pTrack->AddPatternInstance(*m_pGhost, FALSE, nullptr);
    if (FAILED(hr))
        return hr;
    delete m_pGhost;
    m_pGhost = nullptr;
    return S_OK;
}

DROPEFFECT CArrangeViewBase::OnDropEx(COleDataObject* pData, DROPEFFECT, DROPEFFECT, CPoint)
{
    m_bOleDragOver = FALSE;
    CPatternDragData* pPayload = DragPayload();
    // A drop reads only the payload of the drag in progress.
    if (!pData || !pPayload || !pPayload->IsDragInProgress())
    {
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    if (pPayload->GetOwner() != this || m_bDropExternal)
    {
        if (m_draggedIds.empty())
        {
            ResetDragState();
            return DROPEFFECT_NONE;
        }
        return DropExternal(pPayload);
    }
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    CollectSelectedAutomation(&automation);
    bool bAutomation = false;
    for (const auto& entry : automation)
        bAutomation = bAutomation || !entry.eventIndexes.empty();
    if (m_draggedIds.empty() && !bAutomation)
    {
        ResetDragState();
        return DROPEFFECT_NONE;
    }
    // The preview is taken back, and the move is made once more as the drag's command.
    int nBackTime = -m_nDragOffsetTime;
    int nBackLanes = -m_nDragOffsetLanes;
    if (nBackTime || nBackLanes)
        MoveSelection(&nBackTime, &nBackLanes, FALSE, FALSE, nullptr, nullptr);
    int nTime = (::GetKeyState(VK_SHIFT) & 0x8000) ? 0 : m_nDragOffsetTime;
    int nLanes = m_nDragOffsetLanes;
    m_nDragOffsetTime = m_nDragOffsetLanes = 0;
    if (!m_pDragCommand || IsMoveBlocked(nTime, nLanes))
    {
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    if (nTime == 0 && nLanes == 0 && !m_bCopyDrag)
    {
        // Dropped where it started: nothing changes (the drag's end cancels its command).
        ResetDragState();
        return DROPEFFECT_NONE;
    }
    const BOOL bCopy = m_bCopyDrag;
    const HRESULT hr = MoveSelection(&nTime, &nLanes, TRUE, FALSE, nullptr, nullptr);
    pPayload->SetCommand(nullptr);
    if (FAILED(hr))
    {
        // The move cancelled its command; nothing of the drag is left.
        UpdateViews(8);
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    UpdateViews(1);
    ResetDragState();
    return bCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT CArrangeViewBase::OnDragScroll(DWORD, CPoint point)
{
    CPatternDragData* pPayload = DragPayload();
    if (GetContainerIdAtPoint(point) == -1 && !(pPayload && (pPayload->GetWord3() & 1)))
        return DROPEFFECT_NONE;
    CRect rc;
    GetClientRect(&rc);
    CRect rcInner = rc;
    rcInner.DeflateRect(10, 10);
    if (!rc.PtInRect(point) || rcInner.PtInRect(point))
        return DROPEFFECT_NONE;
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    if (!pMgr)
        return DROPEFFECT_NONE;
    const BOOL bWasTracking = pMgr->IsTracking();
    pMgr->SetTracking(TRUE);
    const int s = std::max(rc.Width() / 50, 1);
    const int nCode = SB_THUMBTRACK;
    if (point.x < rcInner.left && pMgr->GetPosition() > 0)
    {
        const LONG lStep = std::min<LONG>(PixelsToTicks(s), pMgr->GetPosition());
        pMgr->OnScroll(&nCode, pMgr->GetPosition() - lStep, pMgr->GetVisibleExtent(), pMgr->GetRange());
        const int nMoved = static_cast<int>(TicksToPixels(lStep));
        m_ptDragRef.x += nMoved;
        m_ptDragOrigin.x += nMoved;
    }
    else if (point.x >= rcInner.right)
    {
        pMgr->OnScroll(&nCode, pMgr->GetPosition() + PixelsToTicks(s), pMgr->GetVisibleExtent(), pMgr->GetRange());
        m_ptDragRef.x -= s;
        m_ptDragOrigin.x -= s;
    }
    const DWORD dwNow = ::GetTickCount();
    if (dwNow - s_dwLastLaneScroll >= 200)
    {
        CVScrollMgr* pRows = GetRowScrollManager();
        if (pRows && point.y < rcInner.top && pRows->GetTop() + PixelsToRows(point.y) > 0)
        {
            s_dwLastLaneScroll = dwNow;
            pRows->ScrollBy(-1, FALSE);
            m_ptDragRef.y += GetLaneHeight();
            m_ptDragOrigin.y += GetLaneHeight();
        }
        else if (pRows && point.y >= rcInner.bottom)
        {
            s_dwLastLaneScroll = dwNow;
            pRows->ScrollBy(1, FALSE);
            m_ptDragRef.y -= GetLaneHeight();
            m_ptDragOrigin.y -= GetLaneHeight();
        }
    }
    pMgr->SetTracking(bWasTracking);
    return DROPEFFECT_SCROLL;
}
