/*
 * Fills a menu with instruments and later turns the chosen command id back into a plug-in. Build
 * records the id range that Execute tests, so Build has to run first on the same object. Both rely
 * on one split of that range: offsets below kSynthOffset index the synth manager's plug-ins, the
 * rest index the ReWire manager's.
 */
#include "CSynthInsertMenu.h"

#include "AppMessageBox.h"
#include "CFxInsertMenu.h"
#include "CMidiDoc.h"
#include "CReWirePlugInManager.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "CTrack.h"
#include "PlugInManagers.h"
#include "ResStrings.h"

namespace
{
    constexpr UINT kIdsErrLoadInstrument = 16493;
    constexpr UINT kIdsReWireDevices = 17041;
}

UINT CSynthInsertMenu::Build(CMenu* pMenu, UINT nFirstId, POINT, CMidiDoc* pModel)
{
    m_nFirst = nFirstId;
    m_nLast = nFirstId + CFxInsertMenu::kRange - 1;
    CSynthPlugInManager* pSynths = GetSynthPlugInManager();
    // The whole range counts as used even when nothing is appended, so the caller's next ids stay
    // the same.
    if (pMenu == nullptr || pSynths == nullptr)
        return nFirstId + CFxInsertMenu::kRange;
    const int nBefore = pMenu->GetMenuItemCount();
    pMenu->AppendMenu(MF_STRING, nFirstId, LoadResString(pSynths->GetMenuTitleId()));
    pSynths->BuildInsertMenu(pMenu->GetSafeHmenu(), nFirstId);
    // The title item sits at position nBefore; without a popup there, GetSubMenu gives null and
    // the ReWire menu is not attached.
    CMenu* pSynthPopup = pMenu->GetMenuItemCount() > nBefore ? pMenu->GetSubMenu(nBefore) : nullptr;

    CReWirePlugInManager* pReWire = GetReWirePlugInManager();
    HMENU hReWire = CFxInsertMenu::BuildManagerPopup(pReWire, nFirstId + CFxInsertMenu::kSynthOffset);
    if (hReWire != nullptr)
    {
        CMenu* pReWireMenu = CMenu::FromHandle(hReWire);
        for (int i = 0; pModel != nullptr && pReWire != nullptr && i < pReWire->GetCount(); ++i)
        {
            CRegPlugIn* pRecord = pReWire->GetPlugIn(static_cast<UINT>(i));
            if (pRecord != nullptr && pModel->IsReWireDeviceInUse(pRecord->GetName()))
                pReWireMenu->EnableMenuItem(nFirstId + CFxInsertMenu::kSynthOffset + static_cast<UINT>(i), MF_BYCOMMAND | MF_GRAYED);
        }
        // An attached popup is destroyed with its parent menu; one that is empty or has no parent
        // must be destroyed here or its handle leaks.
        if (pReWireMenu->GetMenuItemCount() > 0 && pSynthPopup != nullptr)
        {
            pSynthPopup->AppendMenu(MF_SEPARATOR);
            pSynthPopup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hReWire), LoadResString(kIdsReWireDevices));
        }
        else
        {
            DestroyMenu(hReWire);
        }
    }
    return nFirstId + CFxInsertMenu::kRange;
}

int CSynthInsertMenu::Execute(UINT nCommand, CTrack* pTrack)
{
    if (m_nLast == 0 || nCommand < m_nFirst || nCommand > m_nLast)
        return 0;
    CPlugInManager* pManager = nullptr;
    UINT nIndex = 0;
    if (nCommand < m_nFirst + CFxInsertMenu::kSynthOffset)
    {
        pManager = GetSynthPlugInManager();
        nIndex = nCommand - m_nFirst;
    }
    else
    {
        pManager = GetReWirePlugInManager();
        // With m_nFirst 1000 and an offset of 4999, command 6001 gives index 2.
        nIndex = nCommand - m_nFirst - CFxInsertMenu::kSynthOffset;
    }
    CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(nIndex) : nullptr;
    // The id lies in this menu's range, so it counts as handled although no plug-in answers to it.
    if (pRecord == nullptr)
        return 1;
    CTrack* pMaster = pTrack == nullptr ? nullptr : (pTrack->IsLayer() ? pTrack->GetMasterTrack() : pTrack);
    if (pMaster == nullptr)
        return 0;
    if (pMaster->SetInstrument(pRecord->GetClassId(), pRecord->GetName()) != S_OK)
        AppMessageBox(kIdsErrLoadInstrument, MB_OK, nullptr);
    return 1;
}
