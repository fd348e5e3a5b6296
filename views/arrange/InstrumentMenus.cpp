#include "InstrumentMenus.h"

#include "CMidiDoc.h"
#include "CPlugInManager.h"
#include "CReWirePlugInManager.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "PlugInManagers.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"

#include <algorithm>

namespace
{
    constexpr UINT kIdsReWireDevices = 17041;
}

// The largest command id in a menu and its submenus (0 for none).
UINT MaxCommandId(CMenu* pMenu)
{
    UINT nMax = 0;
    for (int i = 0; pMenu != nullptr && i < pMenu->GetMenuItemCount(); ++i)
    {
        if (CMenu* pSub = pMenu->GetSubMenu(i))
            nMax = std::max(nMax, MaxCommandId(pSub));
        else
        {
            const UINT nId = pMenu->GetMenuItemID(i);
            if (nId != 0 && nId != static_cast<UINT>(-1))
                nMax = std::max(nMax, nId);
        }
    }
    return nMax;
}

// The popup of a plug-in manager's records numbered from the table's next ids (the kind's
// block taken), or null when the manager has no popup or its ids do not fit.
HMENU BuildManagerPopup(CPlugInManager* pManager, CMenuCommandTable* pTable, int nKind)
{
    if (pManager == nullptr || pManager->GetCount() <= 0)
        return nullptr;
    const UINT nFirst = pTable->GetNextId();
    if (nFirst + static_cast<UINT>(pManager->GetCount()) > pTable->GetLimitId())
        return nullptr;
    CMenu temp;
    if (!temp.CreatePopupMenu())
        return nullptr;
    temp.AppendMenu(MF_STRING, nFirst, LoadResString(pManager->GetMenuTitleId()));
    pManager->BuildInsertMenu(temp.GetSafeHmenu(), nFirst);
    HMENU hPopup = nullptr;
    if (CMenu* pPopup = temp.GetSubMenu(0))
    {
        hPopup = pPopup->GetSafeHmenu();
        temp.RemoveMenu(0, MF_BYPOSITION);
        pTable->AddBlock(nKind, pManager->GetCount());
    }
    temp.DestroyMenu();
    return hPopup;
}

// The ReWire devices' popup, the ones the project uses greyed.
HMENU BuildReWirePopup(CMidiDoc* pModel, CMenuCommandTable* pTable, int nKind)
{
    CReWirePlugInManager* pReWire = GetReWirePlugInManager();
    const UINT nFirst = pTable->GetNextId();
    HMENU hPopup = BuildManagerPopup(pReWire, pTable, nKind);
    if (hPopup == nullptr)
        return nullptr;
    CMenu* pMenu = CMenu::FromHandle(hPopup);
    for (int i = 0; pModel != nullptr && i < pReWire->GetCount(); ++i)
    {
        CRegPlugIn* pRecord = pReWire->GetPlugIn(static_cast<UINT>(i));
        if (pRecord != nullptr && pModel->IsReWireDeviceInUse(pRecord->GetName()))
            pMenu->EnableMenuItem(nFirst + static_cast<UINT>(i), MF_BYCOMMAND | MF_GRAYED);
    }
    return hPopup;
}

// An instrument popup: the soft synths, after a separator the ReWire devices, and the
// device-chain files' popup as its first item. Null only when no popup can be made.
HMENU BuildInstrumentPopup(CMidiDoc* pModel, CMenuCommandTable* pTable, int nSynthKind, int nReWireKind, int nChainKind,
                      UINT nChainTitle, BOOL bClearChainMaps)
{
    // Without soft synths the popup offers the ReWire devices and the device chains alone.
    HMENU hSynths = BuildManagerPopup(GetSynthPlugInManager(), pTable, nSynthKind);
    if (hSynths == nullptr)
        hSynths = ::CreatePopupMenu();
    if (hSynths == nullptr)
        return nullptr;
    CMenu* pSynths = CMenu::FromHandle(hSynths);
    if (HMENU hReWire = BuildReWirePopup(pModel, pTable, nReWireKind))
    {
        if (pSynths->GetMenuItemCount() > 0)
            pSynths->AppendMenu(MF_SEPARATOR);
        pSynths->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hReWire), LoadResString(kIdsReWireDevices));
    }
    // The device-chain files, numbered from the table's next id; offered greyed when there are
    // none or the folder cannot be listed.
    CMenu holder;
    const UINT nFirst = pTable->GetNextId();
    HMENU hChains = nullptr;
    BOOL bEmpty = TRUE;
    if (SUCCEEDED(AppendDeviceChainFileMenu(&holder, static_cast<int>(nFirst), bClearChainMaps)) && holder.GetSubMenu(0) != nullptr)
    {
        CMenu* pChains = holder.GetSubMenu(0);
        const UINT nMax = MaxCommandId(pChains);
        bEmpty = nMax < nFirst;
        if (!bEmpty && pTable->AddBlock(nChainKind, static_cast<int>(nMax - nFirst + 1)) == 0)
        {
            // More files than ids left: the popup is offered empty.
            while (pChains->GetMenuItemCount() > 0)
                pChains->DeleteMenu(0, MF_BYPOSITION);
            bEmpty = TRUE;
        }
        hChains = pChains->GetSafeHmenu();
        holder.RemoveMenu(0, MF_BYPOSITION);
    }
    holder.DestroyMenu();
    if (hChains == nullptr)
        hChains = ::CreatePopupMenu();
    if (hChains == nullptr)
    {
        ::DestroyMenu(hSynths);
        return nullptr;
    }
    if (pSynths->GetMenuItemCount() > 0)
        pSynths->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    pSynths->InsertMenu(0, MF_BYPOSITION | MF_POPUP | (bEmpty ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(hChains),
                        LoadResString(nChainTitle));
    return hSynths;
}
