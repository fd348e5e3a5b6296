/*
 * Offers plug-ins in a menu and turns the command id that comes back into an inserted device.
 * Build hands each manager a start id and remembers the range; Execute subtracts the same starts
 * to get the manager's index, so it needs an earlier Build on the same object. The record found
 * there supplies the class id and name for InsertNamed, which needs no menu state and can be
 * called on its own.
 */
#include "CFxInsertMenu.h"

#include "AppMessageBox.h"
#include "CAudioPlugInManager.h"
#include "CChainHost.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "PlugInManagers.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"

#include <algorithm>

namespace
{
    constexpr UINT kIdsInstrumentsAsEffects = 16265;
}

HMENU CFxInsertMenu::BuildManagerPopup(CPlugInManager* pManager, UINT nFirstId)
{
    if (pManager == nullptr)
        return nullptr;
    CMenu temp;
    if (!temp.CreatePopupMenu())
        return nullptr;
    // A plain item with the title goes in first, and the manager gets its id. Only if position 0
    // holds a popup afterwards is there anything to return.
    temp.AppendMenu(MF_STRING, nFirstId, LoadResString(pManager->GetMenuTitleId()));
    pManager->BuildInsertMenu(temp.GetSafeHmenu(), nFirstId);
    HMENU hPopup = nullptr;
    if (CMenu* pPopup = temp.GetSubMenu(0))
    {
        hPopup = pPopup->GetSafeHmenu();
        // RemoveMenu detaches the popup without destroying it; otherwise DestroyMenu below would
        // take it along and the caller would get a dead handle.
        temp.RemoveMenu(0, MF_BYPOSITION);
    }
    temp.DestroyMenu();
    return hPopup;
}

UINT CFxInsertMenu::Build(CMenu* pMenu, UINT nFirstId, POINT pt)
{
    m_nFirst = nFirstId;
    m_nLast = nFirstId + kRange - 1;
    if (pMenu == nullptr)
        return nFirstId + kRange;
    CAudioPlugInManager* pAudio = GetAudioPlugInManager();
    if (pAudio == nullptr)
        return nFirstId + kRange;
    const int nBefore = pMenu->GetMenuItemCount();
    pMenu->AppendMenu(MF_STRING, nFirstId, LoadResString(pAudio->GetMenuTitleId()));
    pAudio->BuildInsertMenu(pMenu->GetSafeHmenu(), nFirstId);
    // nBefore is the index of the item just appended, so a failed append leaves the count
    // unchanged and gives null here.
    CMenu* pEffects = pMenu->GetMenuItemCount() > nBefore ? pMenu->GetSubMenu(nBefore) : nullptr;

    CSynthPlugInManager* pSynths = GetSynthPlugInManager();
    CMenu temp;
    if (pSynths != nullptr && temp.CreatePopupMenu())
    {
        temp.AppendMenu(MF_STRING, nFirstId + kSynthOffset, LoadResString(pSynths->GetMenuTitleId()));
        pSynths->BuildInsertMenu(temp.GetSafeHmenu(), nFirstId + kSynthOffset);
        if (pEffects != nullptr)
        {
            pEffects->AppendMenu(MF_SEPARATOR);
            CMenu* pSynthPopup = temp.GetSubMenu(0);
            if (pSynthPopup != nullptr)
            {
                const HMENU hPopup = pSynthPopup->GetSafeHmenu();
                temp.RemoveMenu(0, MF_BYPOSITION);
                pEffects->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hPopup), LoadResString(kIdsInstrumentsAsEffects));
            }
            else
            {
                CMenu empty;
                empty.CreatePopupMenu();
                // Detach keeps the destructor of empty from destroying the popup that the effects
                // menu now holds.
                pEffects->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(empty.Detach()), LoadResString(kIdsInstrumentsAsEffects));
            }
        }
        temp.DestroyMenu();
    }
    LimitMenuHeightToMonitor(pMenu, pt);
    return nFirstId + kRange;
}

HRESULT CFxInsertMenu::InsertNamed(CChainHost* pHost, int nPosition, REFCLSID clsid, LPCWSTR pszName, BOOL bReplace)
{
    if (pHost == nullptr)
        return E_POINTER;
    // The chain takes at most 127 characters: a longer name is cut, never refused.
    WCHAR name[kMaxName + 1] = {};
    if (pszName != nullptr)
    {
        int n = 0;
        while (n < kMaxName && pszName[n] != 0)
        {
            name[n] = pszName[n];
            ++n;
        }
        name[n] = 0;
    }
    const int nCount = pHost->GetChain()->GetEffectCount();
    const int nAt = nPosition < 0 ? nCount : std::clamp(nPosition, 0, nCount);
    const HRESULT hr = pHost->InsertEffect(nAt, clsid, name);
    if (FAILED(hr))
    {
        AppMessageBox(kIdsErrLoadEffect, MB_OK, nullptr);
        return hr;
    }
    // Removal waits for a successful insert, so a plug-in that fails to load leaves the old device
    // in place. With three effects and position 1, the new one goes in at 1 and index 2 is
    // removed.
    if (bReplace)
        pHost->RemoveEffect(std::min(nCount, nAt + 1));
    return hr;
}

int CFxInsertMenu::Execute(UINT nCommand, CChainHost* pHost, int nPosition, BOOL bReplace)
{
    // Before Build both bounds are 0 and command 0 would pass the comparisons; the last test
    // rejects it.
    if (nCommand < m_nFirst || nCommand > m_nLast || m_nLast == 0)
        return 0;
    CPlugInManager* pManager = nullptr;
    UINT nIndex = 0;
    if (nCommand < m_nFirst + kSynthOffset)
    {
        pManager = GetAudioPlugInManager();
        nIndex = nCommand - m_nFirst;
    }
    else
    {
        pManager = GetSynthPlugInManager();
        // With first id 1000 the synths start at 5999, so command 6001 is synth 2.
        nIndex = nCommand - m_nFirst - kSynthOffset;
    }
    CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(nIndex) : nullptr;
    if (pRecord == nullptr || pHost == nullptr)
        return 1;
    InsertNamed(pHost, nPosition, pRecord->GetClassId(), pRecord->GetName(), bReplace);
    return 1;
}
