// CArrangeViewBase: the building blocks of the lanes' context menus.

#include "CArrangeViewBase.h"

#include "AutomationParamMenu.h"

#include "CClipboard.h"
#include "CMvCommand.h"
#include "CNivoChain.h"
#include "CPattern.h"
#include "CTrack.h"
#include "CTransport.h"
#include "INivoNameList.h"
#include "IStepSeqPlugIn.h"
#include "ResStrings.h"
#include "TextApi.h"

#include <algorithm>

// Builds the items and submenus of the lanes' context menus and carries out some of the choices.
// Item ids are offsets from a base the caller passes in, and the caller has to map a chosen id
// back, with the help of the lists filled here. RunEditItem answers the items of AppendEditItems,
// and ReassignFromMenu those of AppendReassignMenu, using the LaneReassign filled when the menu
// was built. MarkClipboardTarget sets the target kind that AppendEditItems later asks the
// clipboard about, so it should run first.
void CArrangeViewBase::MarkClipboardTarget()
{
    CTransport* pTransport = GetTransport();
    if (CClipboard* pClipboard = pTransport ? pTransport->GetClipboard() : nullptr)
        pClipboard->SetTargetKind(GetClipboardKind());
}

// Turns the point of a context menu request into a container id and fills both points, so the
// caller can show the menu at pScreen and hit-test with pClient. Without a model it returns -1 and
// leaves both untouched.
short CArrangeViewBase::GetMenuContainer(CPoint* pScreen, CPoint* pClient)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return -1;
    *pClient = *pScreen;
    if (pScreen->x == -1 && pScreen->y == -1)
    {
        // From the keyboard: the active container, shown near the corner.
        *pClient = CPoint(2, 2);
        *pScreen = *pClient;
        ClientToScreen(pScreen);
        return pModel->GetActiveContainerId();
    }
    ScreenToClient(pClient);
    return GetContainerIdAtPoint(*pClient);
}

// Expects the id with the base already subtracted, so 1 to 4 match the items of AppendEditItems.
// TRUE means the item belongs to this group, even if there was no clipboard to act on; FALSE lets
// the caller try its other items.
BOOL CArrangeViewBase::RunEditItem(UINT nItem, LONG lPasteTime)
{
    CTransport* pTransport = GetTransport();
    CClipboard* pClipboard = pTransport ? pTransport->GetClipboard() : nullptr;
    switch (nItem)
    {
    case 1:
    case 2:
        // Items 1 and 2 share the call and differ only in the flag: TRUE for 1, FALSE for 2.
        if (pClipboard)
            pClipboard->Copy(nItem == 1);
        return TRUE;
    case 3:
        if (pClipboard)
            pClipboard->Paste(lPasteTime);
        return TRUE;
    case 4:
        OnEditCommand(32806);  // Delete
        return TRUE;
    default:
        return FALSE;
    }
}

void CArrangeViewBase::AppendEditItems(CMenu* pMenu, BOOL bInstances, BOOL bAutomation, UINT nBase)
{
    // The condition covers both sides of the ||: the items are grey while a command is open, and
    // also when neither clips nor automation are given.
    const UINT nGrey = CMvCommand::IsOpen() || !(bInstances || bAutomation) ? MF_GRAYED : 0;
    CTransport* pTransport = GetTransport();
    CClipboard* pClipboard = pTransport ? pTransport->GetClipboard() : nullptr;
    // Paste depends only on the clipboard and its target kind, so it can be enabled with nothing
    // selected.
    const UINT nPasteGrey = pClipboard && pClipboard->CanPasteTo(pClipboard->GetTargetKind()) ? 0 : MF_GRAYED;
    pMenu->AppendMenu(MF_STRING | nGrey, nBase + 1, LoadResString(377));
    pMenu->AppendMenu(MF_STRING | nGrey, nBase + 2, LoadResString(378));
    pMenu->AppendMenu(MF_STRING | nPasteGrey, nBase + 3, LoadResString(379));
    pMenu->AppendMenu(MF_STRING | nGrey, nBase + 4, LoadResString(380));
}

void CArrangeViewBase::AppendGrooveLoopItem(CMenu* pMenu, UINT nBase)
{
    if (!SelectionHasAudioOrGroove())
        return;
    // The separator is added only below existing items, so the menu does not begin with one.
    if (pMenu->GetMenuItemCount() > 0)
        pMenu->AppendMenu(MF_SEPARATOR);
    pMenu->AppendMenu(MF_STRING | (CMvCommand::IsOpen() ? MF_GRAYED : 0), nBase + 8, LoadResString(282));
}

// Adds a submenu only where at least two clips overlap at the point. Each entry's id follows its
// position in pIds: the one stored at index 2 gets nBase + kBringToFrontOffset + 2, which is how a
// choice leads back to its clip. pIds is appended to, not cleared.
void CArrangeViewBase::AppendBringToFrontMenu(CMenu* pMenu, CPoint pt, CPatternInstance* pClicked, UINT nBase,
                                              std::vector<DWORD>* pIds)
{
    std::vector<CPatternInstance*> instances;
    if (FAILED(CollectInstancesAtPoint(pt, 0, &instances)) || instances.size() < 2)
        return;
    CMenu popup;
    if (!popup.CreatePopupMenu())
        return;
    for (CPatternInstance* pInstance : instances)
    {
        if (pClicked && pInstance->GetInstanceId() == pClicked->GetInstanceId())
            continue;
        const UINT nId = nBase + kBringToFrontOffset + static_cast<UINT>(pIds->size());
        pIds->push_back(pInstance->GetInstanceId());
        popup.AppendMenu(MF_STRING, nId, pInstance->GetDisplayName());
    }
    if (pMenu->GetMenuItemCount() > 0)
        pMenu->AppendMenu(MF_SEPARATOR);
    // Detach passes the handle on to the parent menu; otherwise the local CMenu would destroy the
    // submenu on return.
    pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), LoadResString(16721));
}

namespace
{
// Whether any selected instance's pattern type passes the test; FALSE for an empty selection
// or a missing track.
template <typename F>
BOOL AnySelectedOfType(CMidiDoc* pModel, F test)
{
    if (!pModel)
        return FALSE;
    std::vector<CMidiDoc::CSelectedInstances> groups;
    if (FAILED(pModel->GetSelectedPatternInstances(&groups)))
        return FALSE;
    for (const auto& group : groups)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return FALSE;
        // A clip that is not found is passed over, while a missing track ends the search.
        for (LONG lId : group.instanceIds)
            if (CPatternInstance* pInstance = pTrack->FindPatternInstance(lId); pInstance && test(pInstance->GetPatternType()))
                return TRUE;
    }
    return FALSE;
}
}

BOOL CArrangeViewBase::SelectionHasAudioOrGroove()
{
    return AnySelectedOfType(GetModel(), [](LONG lType) { return lType == 3 || lType == 1; });
}

// Not the opposite of SelectionHasAudioOrGroove: a selection with types 3 and 1 satisfies both,
// and an empty one neither.
BOOL CArrangeViewBase::SelectionHasNonAudio()
{
    return AnySelectedOfType(GetModel(), [](LONG lType) { return lType != 3; });
}

// The name is emptied before the call, so a failure leaves no old text in it. The result has at
// most 16 characters.
HRESULT CArrangeViewBase::ReadTriggerNoteName(INivoNameList* pNames, LONG lIndex, CString* pName)
{
    if (!pNames || !pName)
        return E_POINTER;
    pName->Empty();
    // The plug-in writes at most 17 bytes; a byte more, always 0, ends a name that fills them.
    char szName[kTriggerNoteNameBytes + 1] = {};
    const HRESULT hr = pNames->GetName(lIndex, szName, kTriggerNoteNameBytes);
    if (FAILED(hr))
        return hr;
    // The conversion below is given -1 as length and reads up to a zero, so one has to be there
    // even if the plug-in overwrote the whole buffer.
    szName[kTriggerNoteNameBytes] = 0;
    WCHAR wszName[kTriggerNoteNameBytes + 1] = {};
    const int nChars = ::MultiByteToWideChar(CP_ACP, 0, szName, -1, wszName, kTriggerNoteNameBytes + 1);
    // nChars counts the closing zero and is 0 if the conversion failed, which makes the name
    // empty. The clamp keeps the index inside the array.
    wszName[std::clamp(nChars, 0, kTriggerNoteNameBytes)] = 0;
    *pName = CString(wszName).Left(16);
    return S_OK;
}

// Returns the positive plug-in count when the submenu was added, and 0 or a failure code when not.
// The out values may be null and are reset first. The pattern is set only if the clicked clip has
// a trigger key, and it stays set even if a later step fails.
HRESULT CArrangeViewBase::AppendTriggerNoteMenu(CMenu* pMenu, CPattern** ppPattern, CString* pPlugInName,
                                                std::vector<CString>* pNames, INivoChain* pChain,
                                                CPatternInstance* pClicked, UINT nBase)
{
    if (ppPattern)
        *ppPattern = nullptr;
    if (pNames)
        pNames->clear();
    if (!pMenu || !pChain)
        return E_POINTER;
    const HRESULT hrCount = pChain->CountPlugInsWithInterface();
    // The HRESULT doubles as a count: negative is an error, 0 means no suitable plug-in, and
    // neither adds a menu.
    if (hrCount <= 0)
        return hrCount;
    auto* pNivoChain = dynamic_cast<CNivoChain*>(pChain);
    if (!pNivoChain)
        return E_NOINTERFACE;
    // The clicked clip's pattern, when it plays a trigger key: that key is the current note.
    LONG lCurrent = -1;
    CPattern* pPattern = pClicked ? pClicked->GetPattern() : nullptr;
    if (pPattern && pPattern->GetTriggerKey() >= 0)
    {
        lCurrent = pPattern->GetTriggerKey();
        if (ppPattern)
            *ppPattern = pPattern;
    }
    IStepSeqPlugIn* pExtended = nullptr;
    // Names come from the plug-in at index 0 only, even if the count is higher; its name also
    // becomes the title below.
    HRESULT hr = pNivoChain->GetExtendedPlugIn(0, &pExtended);
    if (FAILED(hr) || !pExtended)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    INivoNameList* pList = nullptr;
    hr = pExtended->GetRowNames(&pList);
    // Released before the result is checked, so no path keeps the reference; the list carries its
    // own.
    pExtended->Release();
    if (FAILED(hr) || !pList)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    LONG lCount = 0;
    hr = pList->GetSize(&lCount);
    CMenu popup;
    // Failures from here on are kept in hr instead of returned, so that the list is released in
    // one place below.
    if (SUCCEEDED(hr) && !popup.CreatePopupMenu())
        hr = E_OUTOFMEMORY;
    // Trigger notes take the ids from base + 9 up to base + 999.
    lCount = std::clamp<LONG>(lCount, 0, 991);
    for (LONG i = 0; SUCCEEDED(hr) && i < lCount; ++i)
    {
        CString strName;
        // An unreadable name still gets its entry, so index i in pNames stays note i.
        if (FAILED(ReadTriggerNoteName(pList, i, &strName)))
            strName.Empty();
        if (pNames)
            pNames->push_back(strName);
        CString strItem;
        strItem.Format(LoadResString(16717), static_cast<LPCWSTR>(strName), static_cast<int>(i));
        popup.AppendMenu(MF_STRING | (i == lCurrent ? MF_CHECKED : 0), nBase + 9 + static_cast<UINT>(i), strItem);
    }
    pList->Release();
    if (FAILED(hr))
        return hr;
    const CString strTitle = pNivoChain->GetPlugInName(0);
    if (pPlugInName)
        *pPlugInName = strTitle;
    pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), strTitle);
    return hrCount;
}

// Returns TRUE only if the submenu was added, and only then fills pLane, which the caller keeps
// for ReassignFromMenu. Lanes without events or without a name get no submenu.
BOOL CArrangeViewBase::AppendReassignMenu(CMenu* pMenu, short nContainerId, CPattern* pAutomation, int nMidiMode,
                                          BOOL bSynth, BOOL bArp, BOOL bEffects, LaneReassign* pLane)
{
    CMidiDoc* pModel = GetModel();
    CString strLane;
    if (!pMenu || !pLane || !pModel || !pAutomation || pAutomation->GetEventCount() <= 0 ||
        !GetAutomationLaneName(nContainerId, pAutomation, &strLane))
        return FALSE;
    LaneReassign lane;
    lane.pAutomation = pAutomation;
    GetLaneSetting(pAutomation, nContainerId, &lane.lLaneKind, &lane.lLaneParam);
    // Within kind 4 the parameter decides: 129 is shown as wheel, 128 as velocity, and others,
    // such as 7, as controller. Other kinds keep the default lShownKind.
    if (lane.lLaneKind == 4)
        lane.lShownKind = lane.lLaneParam == 129   ? AutomationMenu::kWheel
                          : lane.lLaneParam == 128 ? AutomationMenu::kVelocity
                                                   : AutomationMenu::kController;
    CMenu reassign;
    // The submenu is completed before the parent is touched, so a failure leaves no lone separator
    // behind.
    if (!reassign.CreatePopupMenu() ||
        FAILED(AppendAutomationParamMenus(&reassign, pModel, nContainerId, pAutomation, lane.lShownKind, lane.lLaneParam,
                                          nMidiMode, bSynth, bArp, FALSE, bEffects)))
        return FALSE;
    CString strTitle;
    strTitle.Format(LoadResString(16641), strLane.GetString());
    pMenu->AppendMenu(MF_SEPARATOR);
    pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(reassign.Detach()), strTitle);
    *pLane = lane;
    return TRUE;
}

void CArrangeViewBase::ReassignFromMenu(UINT nChoice, const LaneReassign& lane, short nContainerId)
{
    LONG lIndex = 0;
    LONG lMenuKind = 0;
    if (FAILED(DecodeParamMenuId(nChoice, &lIndex, &lMenuKind)))
        return;
    LONG lNewKind = NIVO_AUTOMATION;
    if (lMenuKind == 4)
    {
        if (lIndex == 128)
            return;  // the velocity lane takes no reassignment
        // Index 129 becomes the wheel and others, such as 7, a controller; menu kinds other than 4
        // stay NIVO_AUTOMATION.
        lNewKind = lIndex == 129 ? NIVO_WHEEL : NIVO_CONTROLLER;
    }
    // The old kind comes from what the menu showed for the lane, so both kinds passed on use the
    // same set of constants.
    const LONG lOldKind = lane.lShownKind == AutomationMenu::kController ? NIVO_CONTROLLER
                          : lane.lShownKind == AutomationMenu::kWheel    ? NIVO_WHEEL
                                                                         : NIVO_AUTOMATION;
    ReassignAutomation(lane.pAutomation, GetContainerObject(nContainerId), nContainerId, lane.lLaneParam, lIndex, lOldKind,
                       lNewKind, lMenuKind);
}
