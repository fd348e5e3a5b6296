// CPatternEditorView: the right-click menu and the reassignment of the controller lane's data.

#include "CPatternEditorView.h"
#include "CUndoEditorLaneStep.h"
#include "PatternEditorEdits.h"

#include "AutomationParamMenu.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CMenu.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternUsersLock.h"
#include "CProcessQuantize.h"
#include "CProcessRetrograde.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "ControllerNames.h"
#include "ResStrings.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>

namespace
{
constexpr UINT kContextMenu = 292;
constexpr UINT kMenuCmdRetrograde = 32831;
constexpr UINT kMenuCmdQuantize = 32836;
constexpr UINT kMenuCmdDelete = 32806;
constexpr UINT kMenuCmdCopy = 57634;
constexpr UINT kMenuCmdCut = 57635;
constexpr UINT kMenuCmdPaste = 57637;
constexpr UINT kMenuCmdSplitUntil = 32925;
constexpr UINT kMenuCmdSplitFrom = 32926;
constexpr UINT kIdsReassignTo = 16641;
constexpr UINT kIdsReassign = 16643;
constexpr UINT kIdsWheel = 16464;
constexpr UINT kIdsUnassigned = 16582;
constexpr UINT kIdsSplitUntil = 16820;
constexpr UINT kIdsSplitFrom = 16821;
constexpr UINT kIdsVelocity = 16462;
constexpr UINT kIdsSliceGain = 16261;  // then Pan and Pitch
// Event type used for a lane whose data is automation rather than controller, note or wheel
// events. Prototype stores its parameter in e.automation instead of e.controller.
constexpr LONG kAutomationEventType = 0x7FFFFFFF;
constexpr LONG kSliceLaneKind = 5;
constexpr LONG kSliceGain = 512;  // then pan and pitch

// The lane's name for a parameter of a lane kind and event type: a controller's display name,
// "Wheel", "Velocity", a slice envelope's name, or the parameter's label in the name source (the
// track that plays the pattern). An automation parameter the source has no label for fails with
// the source's answer.
HRESULT LaneName(CMidiDoc* pModel, CControlParamSet* pNameSource, LONG lKind, LONG lType, LONG lParam, CString* pName)
{
    // The event type is tested before the lane kind, so the kind matters only for a lane that
    // holds neither controller, wheel nor note events.
    if (lType == NIVO_CONTROLLER)
        return GetControllerName(static_cast<int>(lParam), pName, pModel);
    if (lType == NIVO_WHEEL)
    {
        *pName = LoadResString(kIdsWheel);
        return S_OK;
    }
    if (lType == NIVO_NOTE)
    {
        *pName = LoadResString(kIdsVelocity);
        return S_OK;
    }
    // The three slice parameters and their three strings run in the same order, so the offset
    // picks the name: parameter 513 gives string 16262.
    if (lKind == kSliceLaneKind && lParam >= kSliceGain && lParam < kSliceGain + 3)
    {
        *pName = LoadResString(kIdsSliceGain + static_cast<UINT>(lParam - kSliceGain));
        return S_OK;
    }
    pName->Empty();
    const HRESULT hr = pNameSource->GetParamLabel(static_cast<DWORD>(lParam), pName);
    // A source that succeeds but leaves the label empty counts as a failure. ReassignLane
    // therefore refuses a target that it could not name in the menu and the undo text.
    if (SUCCEEDED(hr) && pName->IsEmpty())
        return E_FAIL;
    return hr;
}

// The source lane's name: as above, "Unassigned" for a parameter without a label.
CString SourceLaneName(CMidiDoc* pModel, CControlParamSet* pNameSource, LONG lKind, LONG lType, LONG lParam)
{
    CString strName;
    // The empty test also covers a name source that succeeds without giving any text.
    if (FAILED(LaneName(pModel, pNameSource, lKind, lType, lParam, &strName)) || strName.IsEmpty())
        strName = LoadResString(kIdsUnassigned);
    return strName;
}

// Builds an event that carries just a type and its parameter. ReassignLane uses one as the key to
// compare events with and another as the template for the converted ones. For wheel and note types
// lParam is not stored.
CNivoEvent Prototype(LONG lType, LONG lParam)
{
    CNivoEvent e(lType);
    if (lType == NIVO_CONTROLLER)
        e.controller.bNumber = static_cast<BYTE>(lParam);
    else if (lType == kAutomationEventType)
        e.automation.lParam = lParam;
    return e;
}

}

void CPatternEditorView::OnContextMenu(CWnd*, CPoint point)
{
    ShowContextMenu(point);
}

// Turns the pattern's events of one target into events of another and moves the lane along, as one
// command. It returns 1 when there is nothing to do, that is for an identical target or no
// pattern. What can be refused is checked before OpenCommand; once the command is open, each path
// ends in FinishCommand.
HRESULT CPatternEditorView::ReassignLane(CControlParamSet* pNameSource, LONG lFromParam, LONG lToParam, LONG lFromType,
                                         LONG lToType, LONG lNewKind)
{
    CMidiDoc* pModel = GetModel();
    if (!pNameSource || !pModel)
        return E_POINTER;
    // The lane kind is not part of this comparison: the same parameter and event type under
    // another kind still counts as no change.
    if (lFromParam == lToParam && lFromType == lToType)
        return 1;
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    const CString strFrom = SourceLaneName(pModel, pNameSource, GetLaneParamKind(), lFromType, lFromParam);
    CString strTo;
    // Unlike the source, the target gets no "Unassigned" fallback. Failing here, before the
    // command is opened, leaves nothing to close.
    if (FAILED(hr = LaneName(pModel, pNameSource, lNewKind, lToType, lToParam, &strTo)))
        return hr;
    CString strLabel;
    strLabel.Format(LoadResString(kIdsReassign), strFrom.GetString(), strTo.GetString());
    CMvCommand* pCommand = OpenCommand(strLabel);
    if (!pCommand)
        return E_FAIL;
    const CNivoEvent from = Prototype(lFromType, lFromParam);
    const CNivoEvent to = Prototype(lToType, lToParam);
    // The old lane parameter and kind are read before the edit, because the lane step below needs
    // them to restore the lane on undo.
    const LONG lOldParam = pPattern->GetLaneParam(-1);
    const LONG lOldKind = pPattern->GetLaneKind(-1);
    hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        HRESULT hrLast = S_OK;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
            // Events with another target stay as they are. If none matches, the edit still
            // succeeds and the lane moves to the new parameter.
            if (!e.HasSameTarget(from))
                continue;
            // The new event starts from the target template and takes time, port, channel and
            // selection from the old one. The value is converted last, when the new type and
            // parameter are already in place.
            CNivoEvent converted = to;
            converted.SetTime(e.GetTime());
            converted.bPort = e.bPort;
            converted.bChannel = e.bChannel;
            converted.SetSelected(e.IsSelected());
            converted.ConvertValueFrom(e);
            hrLast = pPattern->ChangeEvent(i, converted, bUndo, pSteps);
            // The first failure ends the loop, and its code travels through EditPattern to
            // FinishCommand.
            if (FAILED(hrLast))
                return hrLast;
        }
        return hrLast;
    });
    if (SUCCEEDED(hr))
    {
        // The lane moves with its data as a step of the same command, so that undo gives both
        // back together.
        auto* pLane = new (std::nothrow) CUndoEditorLaneStep(pModel, pPattern->GetId(), lOldKind, lOldParam, lNewKind, lToParam);
        if (!pLane)
            hr = E_OUTOFMEMORY;
        else if (FAILED(hr = pLane->Do()) || FAILED(hr = pCommand->AddSubCommand(pLane)))
        {
            pLane->Undo();
            delete pLane;
        }
    }
    // Reached after success and failure alike, since the opened command has to be closed with the
    // final result.
    hr = FinishCommand(pCommand, hr);
    SetToolMode(m_nToolMode);
    Invalidate(FALSE);
    return hr;
}

// Builds the menu from the resource, adds the reassign popup and a split item where they apply,
// tracks it and carries out the choice. Ids not handled by the switch are taken as entries of the
// parameter menu and lead to ReassignLane.
void CPatternEditorView::ShowContextMenu(CPoint ptScreen)
{
    if (!IsEditorActive())
        return;
    CancelDrag();
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    CMenu menu;
    if (!pModel || !pPattern || !menu.LoadMenu(kContextMenu))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    // The lane's parameter, kind and event type are read once, before the menu opens, and the same
    // values are the source of the reassignment afterwards.
    const LONG lParam = GetLaneParamType();
    const LONG lKind = GetLaneParamKind();
    const LONG lType = GetLaneEventType();
    CTrack* pTrack = nullptr;
    short nChannel = -1;
    if (FAILED(pModel->GetEditTargetTrack(&pTrack, &nChannel)) || !pTrack)
        return;
    std::set<LONG> controllers;
    std::set<LONG> kinds;
    std::set<LONG> params;
    if (FAILED(pPattern->CollectControllerNumbers(&controllers)) || FAILED(pPattern->CollectEventKinds(&kinds)) ||
        FAILED(pPattern->CollectAutomationParams(&params)))
        return;
    // The reassign popup, when the pattern holds data of the current lane.
    BOOL bReassign = FALSE;
    CString strLane;
    // In kind 4, parameter 129 is the wheel and 0 to 127 are controllers; other kinds look in the
    // automation parameters. Parameter 128 of kind 4, the note velocity, matches no branch, so a
    // velocity lane gets no reassign popup.
    if (lKind == 4 && lParam == 129 && kinds.count(NIVO_WHEEL))
    {
        bReassign = TRUE;
        strLane = LoadResString(kIdsWheel);
    }
    else if (lKind == 4 && lParam >= 0 && lParam <= 127 && controllers.count(lParam))
    {
        bReassign = TRUE;
        GetControllerName(static_cast<int>(lParam), &strLane, pModel);
    }
    else if (lKind != 4 && params.count(lParam))
    {
        bReassign = TRUE;
        strLane = SourceLaneName(pModel, pTrack, lKind, lType, lParam);
    }
    CMenu reassign;
    if (bReassign && reassign.CreatePopupMenu())
    {
        const BOOL bAssignable = !pTrack->IsFrozen() && !pTrack->IsUnfreezePending();
        AppendAutomationParamMenus(&reassign, pModel, pTrack->GetId(), pPattern, lKind, lParam, bAssignable ? 2 : 1, TRUE,
                                   FALSE, FALSE, TRUE);
        CString strTitle;
        strTitle.Format(LoadResString(kIdsReassignTo), strLane.GetString());
        pPopup->AppendMenu(MF_SEPARATOR);
        // Detach gives the handle up to the parent popup, which destroys it together with the
        // loaded menu. Without it the local CMenu would destroy the submenu a second time.
        pPopup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(reassign.Detach()), strTitle);
    }
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    // With nothing selected the menu opens only in kSelectionMode, even if a reassign popup has
    // been added by now.
    if (selected.empty() && m_nToolMode != kSelectionMode)
        return;
    if (selected.empty())
        for (UINT nId : {kMenuCmdRetrograde, kMenuCmdQuantize, kMenuCmdCopy, kMenuCmdCut, kMenuCmdDelete})
            pPopup->EnableMenuItem(nId, MF_BYCOMMAND | MF_GRAYED);
    if (pPattern->GetType() == PATTERN_STEP)
        pPopup->EnableMenuItem(kMenuCmdQuantize, MF_BYCOMMAND | MF_GRAYED);
    CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr;
    if (!pClipboard || !pClipboard->CanPaste())
        pPopup->EnableMenuItem(kMenuCmdPaste, MF_BYCOMMAND | MF_GRAYED);
    // The split item, by the side of the edit marker the click lies on.
    const LONG lMarker = pPattern->GetEditMarker();
    CPoint ptClient = ptScreen;
    // Windows sends (-1, -1) when the menu is called from the keyboard. The menu then opens at the
    // client area's top left corner, and the split test below uses the tick at x = 0.
    if (ptScreen.x == -1 && ptScreen.y == -1)
    {
        ptClient = CPoint(0, 0);
        ptScreen = ptClient;
        ClientToScreen(&ptScreen);
    }
    else
        ScreenToClient(&ptClient);
    LONG lLastStart = -1;
    for (const CNivoEvent& e : *pPattern)
        lLastStart = std::max(lLastStart, e.GetTime());
    if (lMarker > 0 && HasNoteRows(pPattern) && pPattern->GetEventCount() > 0)
    {
        const LONG lClick = ClientXToTick(ptClient.x);
        // At most one split item is offered, and only if its side of the marker holds events. A
        // click exactly on the marker counts as the later side. The end lLastStart + 1 keeps an
        // event that starts at lLastStart inside the range.
        if (lClick < lMarker && !pPattern->HasNoEventsInRange(0, lMarker))
        {
            pPopup->AppendMenu(MF_SEPARATOR);
            pPopup->AppendMenu(MF_STRING, kMenuCmdSplitUntil, LoadResString(kIdsSplitUntil));
        }
        else if (lClick >= lMarker && !pPattern->HasNoEventsInRange(lMarker, lLastStart + 1))
        {
            pPopup->AppendMenu(MF_SEPARATOR);
            pPopup->AppendMenu(MF_STRING, kMenuCmdSplitFrom, LoadResString(kIdsSplitFrom));
        }
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message; 0
    // means the menu was dismissed.
    const UINT nChosen = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, this));
    if (nChosen == 0)
        return;
    switch (nChosen)
    {
    case kMenuCmdDelete:
    case kMenuCmdCopy:
    case kMenuCmdCut:
    case kMenuCmdPaste:
        // The edit commands are posted, not sent, so the main window handles them after this
        // method has returned.
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(WM_COMMAND, nChosen, 0);
        return;
    case kMenuCmdRetrograde:
    {
        CProcessRetrograde process(pModel, GetDocument());
        process.RunOnEditorPattern(this);
        return;
    }
    case kMenuCmdQuantize:
    {
        CProcessQuantize process(pModel, GetDocument());
        process.RunOnEditorPattern(this);
        return;
    }
    case kMenuCmdSplitUntil:
    case kMenuCmdSplitFrom:
        SplitAtMarker(nChosen == kMenuCmdSplitFrom);
        return;
    default:
        break;
    }
    LONG lIndex = 0;
    LONG lNewKind = 0;
    // An id that does not decode to a parameter ends the call without any change.
    if (FAILED(DecodeParamMenuId(nChosen, &lIndex, &lNewKind)))
        return;
    LONG lNewType = kAutomationEventType;
    // The decoded index selects the event type in kind 4: 74 becomes a controller, 128 note
    // velocity, 129 the wheel and 130 automation. Other kinds keep the automation type set above.
    if (lNewKind == 4)
        lNewType = lIndex <= 127   ? NIVO_CONTROLLER
                   : lIndex == 128 ? NIVO_NOTE
                   : lIndex == 129 ? NIVO_WHEEL
                                   : kAutomationEventType;
    ReassignLane(pTrack, lParam, lIndex, lType, lNewType, lNewKind);
}
