// CPatternLaneSelector: the lane names and the lane menu.

#include "CPatternLaneSelector.h"

#include "AutomationParamMenu.h"
#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CPattern.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "ControllerNames.h"
#include "CTrack.h"
#include "ResStrings.h"

#include <vector>

namespace
{
constexpr UINT kIdsUnassigned = 16582;
constexpr UINT kIdsOrbi = 16467;
constexpr UINT kIdsEffects = 16466;
constexpr UINT kIdsVelocity = 16462;
constexpr UINT kIdsWheel = 16464;
constexpr UINT kIdsMidi = 16799;
constexpr UINT kIdsLaneSlice = 16260;
constexpr UINT kIdsGain = 16261;
constexpr UINT kIdsPan = 16262;
constexpr UINT kIdsPitch = 16263;
constexpr UINT kIdsDisplay = 16784;
constexpr UINT kIdsControllerEvents = 16783;
constexpr LPCWSTR kJoin = u" : ";

// The track holding the edited pattern: the active instance's, else the active container.
CTrack* EditedTrack(CMidiDoc* pModel, short* pnContainer)
{
    // The instance's track wins over the active container, so lane names follow the edited pattern
    // even when another container is active. The id -1 means that no instance is active.
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    if (pModel->GetActivePatternInstanceId() != -1 &&
        SUCCEEDED(pModel->FindPatternInstance(pModel->GetActivePatternInstanceId(), &pInstance, &pTrack)) && pTrack)
    {
        *pnContainer = pTrack->GetId();
        return pTrack;
    }
    *pnContainer = pModel->GetActiveContainerId();
    // The failed lookup may have touched the pointer, so it starts again from null. The container
    // id is handed back even when no track has it, and callers that need only the id ignore the
    // returned track.
    pTrack = nullptr;
    if (FAILED(pModel->GetTrack(*pnContainer, &pTrack)))
        pTrack = nullptr;
    return pTrack;
}

// The label of the handle in the lists; FALSE when none has it.
BOOL FindLabel(const std::vector<CString>& labels, const std::vector<DWORD>& handles, LONG lParam, CString* pLabel)
{
    // The loop stops at the shorter list, so a handle without a label counts as not found. Handles
    // are compared as 32-bit patterns: an lParam of -1 matches the handle 0xFFFFFFFF. The first
    // match wins.
    for (size_t i = 0; i < handles.size() && i < labels.size(); ++i)
        if (handles[i] == static_cast<DWORD>(lParam))
        {
            *pLabel = labels[i];
            return TRUE;
        }
    return FALSE;
}
}

// The five known kinds return TRUE and write a name even when the parameter is not found, which
// then reads as unassigned. FALSE means a null pName or an unknown kind, and the caller's string
// is then untouched.
BOOL CPatternLaneSelector::GetLaneName(CMidiDoc* pModel, LONG lKind, LONG lParam, CString* pName)
{
    if (!pName)
        return FALSE;
    const CString unassigned = LoadResString(kIdsUnassigned);
    switch (lKind)
    {
    case kKindOutputs:
    {
        short nContainer = -1;
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        CString label;
        if (pModel)
            EditedTrack(pModel, &nContainer);
        if (pModel && SUCCEEDED(pModel->GetParamTarget(pModel->GetActivePatternInstanceId(), nContainer, &labels, &handles)) &&
            FindLabel(labels, handles, lParam, &label))
            *pName = label;
        else
            *pName = unassigned;
        return TRUE;
    }
    case kKindSynth:
    {
        short nContainer = -1;
        CTrack* pTrack = pModel ? EditedTrack(pModel, &nContainer) : nullptr;
        CLSID classId = GUID_NULL;
        GUID instanceId = GUID_NULL;
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        CString label;
        // Each step needs the one before it, and the first that fails ends the chain in the
        // unassigned name. A null class id counts as no instrument, even when the call that gave
        // it succeeded.
        if (pTrack && SUCCEEDED(pTrack->GetSynthIds(0, &classId, &instanceId)) && classId != GUID_NULL &&
            SUCCEEDED(pTrack->ListSourceParams(classId, instanceId, &labels, &handles, nullptr)) &&
            FindLabel(labels, handles, lParam, &label))
            *pName = CString(LoadResString(kIdsOrbi)) + kJoin + label;
        else
            *pName = unassigned;
        return TRUE;
    }
    case kKindEffects:
    {
        short nContainer = -1;
        if (pModel)
            EditedTrack(pModel, &nContainer);
        std::vector<CControlParamSet::CSourceId> sources;
        std::vector<CString> names;
        CControlParamSet* pSet = nullptr;
        CControlParamSet::CSourceId synth{};
        CControlParamSet::CSourceId group{};
        *pName = unassigned;
        // The unassigned name is already stored at this point, so this early return and a loop
        // without a match both leave a valid name.
        if (!pModel || FAILED(pModel->GetContainerParamGroup(nContainer, &sources, &names, &pSet, &synth, &group)) || !pSet)
            return TRUE;
        for (size_t i = 0; i < sources.size() && i < names.size(); ++i)
        {
            // The instrument's own parameters are not effects.
            if (sources[i].source == synth.source && sources[i].identity == synth.identity)
                continue;
            std::vector<CString> labels;
            std::vector<DWORD> handles;
            CString label;
            if (SUCCEEDED(pSet->ListSourceParams(sources[i].source, sources[i].identity, &labels, &handles, nullptr)) &&
                FindLabel(labels, handles, lParam, &label))
            {
                *pName = CString(LoadResString(kIdsEffects)) + kJoin + names[i] + u" - " + label;
                // The lane parameter carries no source, so the first effect in list order with a
                // matching handle gives the name.
                break;
            }
        }
        return TRUE;
    }
    case kKindMidi:
    {
        CString name;
        // Controllers take 0 to 127, and velocity (128) and wheel (129) follow directly, so one
        // number covers all MIDI lanes. 130 would read as unassigned.
        if (lParam >= 0 && lParam <= 127)
            GetControllerName(static_cast<int>(lParam), &name, pModel);
        else if (lParam == kVelocity)
            name = LoadResString(kIdsVelocity);
        else if (lParam == kWheel)
            name = LoadResString(kIdsWheel);
        else
        {
            *pName = unassigned;
            return TRUE;
        }
        *pName = CString(LoadResString(kIdsMidi)) + kJoin + name;
        return TRUE;
    }
    case kKindSlices:
    {
        // A text id of 0 marks a parameter that is no slice property and selects the unassigned
        // name below.
        const UINT nText = lParam == kSliceGain ? kIdsGain : lParam == kSlicePan ? kIdsPan : lParam == kSlicePitch ? kIdsPitch : 0;
        *pName = nText ? CString(LoadResString(kIdsLaneSlice)) + kJoin + LoadResString(nText) : unassigned;
        return TRUE;
    }
    default:
        // pName stays unwritten here, which lets UpdateLaneDisplay keep the control's present
        // name.
        return FALSE;
    }
}

void CPatternLaneSelector::UpdateLaneDisplay(CMidiDoc* pModel, CNWControl* pControl, CPatternEditorView* pView)
{
    if (!pControl || !pModel)
        return;
    // Kind 0 stands both for a missing view and for a view without a lane. A kind other than 0
    // therefore proves that pView is set, and the next line relies on that.
    const LONG lKind = pView ? pView->GetLaneParamKind() : 0;
    const LONG lParam = lKind != 0 ? pView->GetLaneParamType() : m_lLaneParam;
    pControl->SetValue(pView && pView->GetToolMode() == CPatternEditorView::kAutomationMode ? 1.0 : 0.0, FALSE);
    CString name;
    if (GetLaneName(pModel, lKind, lParam, &name))
        pControl->SetName(name);
}

HRESULT CPatternLaneSelector::FillLaneMenu(CMenu* pMenu, CMidiDoc* pModel)
{
    if (!pModel || !pMenu)
        return E_FAIL;
    CPattern* pPattern = nullptr;
    if (FAILED(pModel->GetActivePattern(&pPattern)) || !pPattern)
        return E_FAIL;
    // A track takes MIDI, instrument, effect and arpeggiator lanes unless it is frozen or
    // waiting to be unfrozen; a bus only its outputs.
    const short nContainer = pModel->GetActiveContainerId();
    CTrack* pTrack = nullptr;
    if (FAILED(pModel->GetTrack(nContainer, &pTrack)))
        pTrack = nullptr;
    // A failed track lookup counts as unusable just as a frozen track does: the menu is still
    // built, but with 0 and FALSE for the lanes a usable track would offer.
    const BOOL bUsable = pTrack && !pTrack->IsFrozen() && !pTrack->IsUnfreezePending();
    const BOOL bGroove = pPattern->GetType() == PATTERN_GROOVE;
    const LONG lKind = pPattern->GetLaneKind(-1);
    const LONG lParam = pPattern->GetLaneParam(-1);
    // The code tells the menu builder which kind of entry the present lane is. A MIDI lane with
    // parameter 7 gives kController, 128 gives kVelocity, and 200 falls back to kParamAutomation.
    // A slice lane counts only in a groove pattern.
    LONG lCode = AutomationMenu::kParamAutomation;
    if (lKind == kKindMidi)
        lCode = lParam >= 0 && lParam <= 127 ? AutomationMenu::kController
                : lParam == kVelocity       ? AutomationMenu::kVelocity
                : lParam == kWheel          ? AutomationMenu::kWheel
                                            : AutomationMenu::kParamAutomation;
    else if (lKind == kKindSlices && bGroove)
        lCode = AutomationMenu::kGrooveParam;
    return AppendAutomationParamMenus(pMenu, pModel, nContainer, pPattern, lCode, lParam, bUsable ? 2 : 0, bUsable, bUsable, bGroove,
                                      bUsable);
}

HRESULT CPatternLaneSelector::RunLaneMenu(CMidiDoc* pModel, CNWControl* pControl, CMenu* pMenu, CWnd* pHost,
                                          CPatternEditorView* pView, CView* pSender)
{
    // The view and the sender may be null: the choice is then still remembered, but no view is set
    // or no update is sent.
    if (!pModel || !pControl || !pMenu || !pHost)
        return E_FAIL;
    HRESULT hr = FillLaneMenu(pMenu, pModel);
    if (FAILED(hr))
        return hr;
    const CRect rc = pControl->GetRect();
    // The control's lower left corner is converted from the host's client coordinates, so pHost
    // must be the window in which the control is laid out.
    CPoint pt(rc.left, rc.bottom);
    pHost->ClientToScreen(&pt);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command message; 0
    // means the menu was dismissed or failed. An id that cannot be decoded is treated the same way
    // below.
    const UINT nChoice = static_cast<UINT>(pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, pHost));
    LONG lParam = 0;
    LONG lKind = 0;
    if (nChoice == 0 || FAILED(DecodeParamMenuId(nChoice, &lParam, &lKind)))
        return 1;
    if (pView)
    {
        // Parameter and kind name the lane only together: 7 is a controller in a MIDI lane but a
        // handle in an effect lane. Both are therefore set before any view is told.
        pView->SetLaneParam(lParam);
        pView->SetLaneKind(lKind, FALSE);
    }
    m_lLaneParam = lParam;
    // UpdateAllViews leaves out the sender it is given, so the sending view must refresh its own
    // display after a return of 0.
    if (CDocument* pDoc = pSender ? pSender->GetDocument() : nullptr)
        pDoc->UpdateAllViews(pSender, 2, nullptr);
    return 0;
}

CString CPatternLaneSelector::GetToolTipText(CNWControl* pControl)
{
    CString text;
    if (pControl)
        pControl->GetDisplayText(&text);
    CString tip;
    // A null control leaves the text empty and so gets the default wording. The pointer passed to
    // Format points into the local string, which outlives the call.
    tip.Format(LoadResString(kIdsDisplay), text.IsEmpty() ? LoadResString(kIdsControllerEvents) : static_cast<LPCWSTR>(text));
    return tip;
}
