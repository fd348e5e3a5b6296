/*
 * Offers the MIDI effects as one block of menu command ids and turns a chosen id back into a
 * plug-in by its offset in that block. Build must run first on the same object, because Execute
 * recognises its commands by the bounds Build stores.
 */
#include "CNivoInsertMenu.h"

#include "AppMessageBox.h"
#include "CFxInsertMenu.h"
#include "CMidiPlugInManager.h"
#include "CNivoChain.h"
#include "CRegPlugIn.h"
#include "CTrack.h"
#include "PlugInManagers.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"

#include <algorithm>

UINT CNivoInsertMenu::Build(CMenu* pMenu, UINT nFirstId, POINT pt)
{
    m_nFirst = nFirstId;
    m_nLast = nFirstId + CFxInsertMenu::kRange - 1;
    CMidiPlugInManager* pManager = GetMidiPlugInManager();
    if (pMenu != nullptr && pManager != nullptr)
    {
        pMenu->AppendMenu(MF_STRING, nFirstId, LoadResString(pManager->GetMenuTitleId()));
        pManager->BuildInsertMenu(pMenu->GetSafeHmenu(), nFirstId);
        LimitMenuHeightToMonitor(pMenu, pt);
    }
    // The whole block is reserved even when nothing was appended: with a first id of 2000 the last
    // is 11999 and the caller goes on at 12000.
    return nFirstId + CFxInsertMenu::kRange;
}

int CNivoInsertMenu::Execute(UINT nCommand, CTrack* pTrack, int nPosition, BOOL bReplace)
{
    if (m_nLast == 0 || nCommand < m_nFirst || nCommand > m_nLast)
        return 0;
    CMidiPlugInManager* pManager = GetMidiPlugInManager();
    CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(nCommand - m_nFirst) : nullptr;
    auto* pChain = pTrack != nullptr ? dynamic_cast<CNivoChain*>(pTrack->GetNivoChain()) : nullptr;
    if (pRecord == nullptr || pChain == nullptr)
        return 1;
    // The chain takes at most 127 characters: a longer name is cut, never refused.
    const CString name = pRecord->GetName().Left(CFxInsertMenu::kMaxName);
    const int nCount = pChain->GetPlugInCount();
    // A negative position appends and one past the end is pulled back: with 3 effects, both -1 and
    // 7 give 3.
    const int nAt = nPosition < 0 ? nCount : std::clamp(nPosition, 0, nCount);
    // Creation comes before any removal, so a failed load leaves the chain's present effects in
    // place.
    if (FAILED(pChain->CreatePlugIn(nAt, pRecord->GetClassId(), name)))
    {
        AppMessageBox(CFxInsertMenu::kIdsErrLoadEffect, MB_OK, nullptr);
        return 1;
    }
    if (bReplace)
        pChain->RemovePlugIn(std::min(nCount, nAt + 1));
    return 1;
}
