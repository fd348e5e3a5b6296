// CArrangeViewBase: the building blocks of the lanes' context menus.

#include "CArrangeViewBase.h"

#include "CClipboard.h"
#include "CMvCommand.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ResStrings.h"

void CArrangeViewBase::AppendEditItems(CMenu* pMenu, BOOL bInstances, BOOL bAutomation, UINT nBase)
{
    const UINT nGrey = CMvCommand::IsOpen() || !(bInstances || bAutomation) ? MF_GRAYED : 0;
    CTransport* pTransport = GetTransport();
    CClipboard* pClipboard = pTransport ? pTransport->GetClipboard() : nullptr;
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
    if (pMenu->GetMenuItemCount() > 0)
        pMenu->AppendMenu(MF_SEPARATOR);
    pMenu->AppendMenu(MF_STRING | (CMvCommand::IsOpen() ? MF_GRAYED : 0), nBase + 8, LoadResString(282));
}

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

BOOL CArrangeViewBase::SelectionHasNonAudio()
{
    return AnySelectedOfType(GetModel(), [](LONG lType) { return lType != 3; });
}
