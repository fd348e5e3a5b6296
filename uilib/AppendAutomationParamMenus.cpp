/*
 * Builds the "Outputs" submenu of a container's parameters and turns a chosen command id back into
 * a kind and a number. The builder finds the container's parameter set, lists its first source and
 * gives each parameter the id handle + 1. The decoder takes that 1 off again for ids below
 * 0x10000000, so both sides must change together.
 */
#include "AppendAutomationParamMenus.h"

#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "IBus.h"
#include "ResStrings.h"

#include <vector>

namespace
{
    // The parameter set of a container: a track's (its master's for a layer), an aux bus's, the
    // main bus's; null when none has the id.
    CControlParamSet* ContainerParamSet(CMidiDoc* pDocument, short nId)
    {
        CTrack* pTrack = nullptr;
        // A success code with a null pointer counts as not found, and the search goes on.
        if (SUCCEEDED(pDocument->GetTrack(nId, &pTrack)) && pTrack != nullptr)
            return pTrack;
        IBus* pBus = nullptr;
        if (SUCCEEDED(pDocument->GetAuxBus(nId, &pBus)) && pBus != nullptr)
            return pBus->GetParamSet();
        if (pDocument->IsMainBusId(nId) && SUCCEEDED(pDocument->GetMainBus(&pBus)) && pBus != nullptr)
            return pBus->GetParamSet();
        return nullptr;
    }
}

HRESULT AppendAutomationParamMenus(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern*, LONG lCurrentKind,
                                   LONG lCurrentNumber, int, BOOL, BOOL, BOOL, BOOL)
{
    if (pMenu == nullptr || pDocument == nullptr)
        return E_POINTER;
    CMenu outputs;
    outputs.CreatePopupMenu();
    CControlParamSet* pSet = nContainerId != -1 ? ContainerParamSet(pDocument, nContainerId) : nullptr;
    std::vector<CControlParamSet::CSourceId> sources;
    if (pSet != nullptr && SUCCEEDED(pSet->ListSources(&sources, nullptr)) && !sources.empty())
    {
        // The container's own parameters: the first source in handle order.
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        pSet->ListSourceParams(sources.front().source, sources.front().identity, &labels, &handles, nullptr);
        // The call's result is not tested; stopping at the shorter list keeps both indexes in
        // range.
        for (size_t i = 0; i < handles.size() && i < labels.size(); ++i)
        {
            const UINT nFlags = MF_STRING | (lCurrentKind == 0x7FFFFFFF && lCurrentNumber == static_cast<LONG>(handles[i])
                                                 ? MF_CHECKED
                                                 : MF_UNCHECKED);
            // The added 1 keeps handle 0 away from id 0, which the decoder rejects.
            outputs.AppendMenu(nFlags, handles[i] + 1, labels[i]);
        }
    }
    // Counted before Detach, which leaves the CMenu without a handle and the parent menu as owner
    // of the popup.
    const UINT nCount = outputs.GetMenuItemCount();
    pMenu->AppendMenu(MF_POPUP | (nCount == 0 ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(outputs.Detach()),
                      LoadResString(16884));
    return S_OK;
}

HRESULT DecodeParamMenuId(UINT nId, int* pnIndex, int* pnKind)
{
    if (pnIndex == nullptr || pnKind == nullptr)
        return E_POINTER;
    if (nId == 0)
        return E_INVALIDARG;
    // The tests must stay in ascending order, as each relies on the ones before it. Id 0x10000007
    // gives kind 4, number 7; id 0x40000005 gives kind 3, number 4.
    if (nId < 0x10000000u)
    {
        *pnKind = 1;
        *pnIndex = static_cast<int>(nId - 1);
    }
    else if (nId < 0x20000000u)
    {
        *pnKind = 4;
        *pnIndex = static_cast<int>(nId - 0x10000000u);
    }
    else if (nId < 0x30000000u)
    {
        *pnKind = 2;
        *pnIndex = static_cast<int>(nId - 0x20000001u);
    }
    else if (nId < 0x40000000u)
    {
        *pnKind = 3;
        *pnIndex = static_cast<int>(nId - 0x30000001u);
    }
    else if (nId < 0x60000000u)
    {
        *pnKind = 3;
        *pnIndex = static_cast<int>(nId - 0x40000001u);
    }
    else
    {
        *pnKind = 5;
        *pnIndex = static_cast<int>(nId - 0x60000001u);
    }
    return S_OK;
}
