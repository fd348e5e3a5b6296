/*
 * Builds the two popup menus of a track's instrument outputs and applies the bypass choices picked
 * from them. For each command item a builder adds a pair of kind and output index to the caller's
 * command table and uses what Add returns as the menu id. ApplyOutputBypassChoice takes such a
 * kind and index back and changes the track; picking the active output is left to the caller.
 */
#include "InstrumentOutputMenus.h"

#include "AfxWin.h"
#include "CFilterWrap.h"
#include "CTrack.h"
#include "CWaitCursor.h"
#include "ResStrings.h"

namespace
{
    constexpr UINT kIdsOutN = 16591;
    constexpr UINT kIdsFirstOutOnly = 137;
    constexpr UINT kIdsBypassAll = 144;
    constexpr UINT kIdsEnableAll = 145;
}

CString InstrumentOutputName(CTrack* pTrack, int nOutput)
{
    CString name;
    // The cast gives null for a null synth as well as for one of another class, so both take the
    // numbered name below.
    auto* pWrap = dynamic_cast<CFilterWrap*>(pTrack->GetSynth(0));
    if (pWrap != nullptr && pWrap->IsRewireDevice())
        pWrap->GetOutputName(nOutput, &name);
    // This also covers a ReWire device that supplied no name. Indexes count from 0 and names from
    // 1: output 0 gets the number 1.
    if (name.IsEmpty())
        name.Format(LoadResString(kIdsOutN), nOutput + 1);
    return name;
}

HMENU BuildActiveOutputPopup(CTrack* pTrack, CMenuCommandTable* pTable, const InstrumentOutputMenuKinds& kinds)
{
    CMenu outputs;
    if (pTrack == nullptr || pTable == nullptr || !outputs.CreatePopupMenu())
        return nullptr;
    const int nSelected = static_cast<int>(pTrack->GetSelectedOutput());
    for (int i = 0; i < pTrack->GetOutputCount(); ++i)
        outputs.AppendMenu(MF_STRING | (i == nSelected ? MF_CHECKED : 0), pTable->Add(kinds.nSelect, i), InstrumentOutputName(pTrack, i));
    // Detach keeps the CMenu destructor from destroying the menu, so the caller now owns the
    // handle.
    return outputs.Detach();
}

HMENU BuildOutputBypassPopup(CTrack* pTrack, CMenuCommandTable* pTable, const InstrumentOutputMenuKinds& kinds)
{
    CMenu bypass;
    if (pTrack == nullptr || pTable == nullptr || !bypass.CreatePopupMenu())
        return nullptr;
    const int nOutputs = pTrack->GetOutputCount();
    // Starts TRUE, so an instrument with a single playing output already counts as first-only.
    // With outputs on, off, off the item is greyed; with on, off, on the pass at i = 2 clears the
    // flag and the item stays available.
    BOOL bOthersBypassed = TRUE;
    BOOL bAnyBypassed = FALSE;
    for (int i = 0; i < nOutputs; ++i)
    {
        const BOOL bOff = pTrack->IsInstrumentBypassed(i);
        bAnyBypassed = bAnyBypassed || bOff;
        if (i > 0 && !bOff)
            bOthersBypassed = FALSE;
    }
    const BOOL bFirstOnly = !pTrack->IsInstrumentBypassed(0) && bOthersBypassed;
    bypass.AppendMenu(MF_STRING | (bFirstOnly ? MF_GRAYED : 0), pTable->Add(kinds.nFirstOnly, 0), LoadResString(kIdsFirstOutOnly));
    bypass.AppendMenu(MF_STRING | (pTrack->IsBypassed() ? MF_GRAYED : 0), pTable->Add(kinds.nBypassAll, 0), LoadResString(kIdsBypassAll));
    bypass.AppendMenu(MF_STRING | (bAnyBypassed ? 0 : MF_GRAYED), pTable->Add(kinds.nEnableAll, 0), LoadResString(kIdsEnableAll));
    bypass.AppendMenu(MF_SEPARATOR);
    for (int i = 0; i < nOutputs; ++i)
        bypass.AppendMenu(MF_STRING | (pTrack->IsInstrumentBypassed(i) ? MF_CHECKED : 0), pTable->Add(kinds.nBypassOne, i),
                          InstrumentOutputName(pTrack, i));
    return bypass.Detach();
}

BOOL ApplyOutputBypassChoice(CTrack* pTrack, const InstrumentOutputMenuKinds& kinds, int nKind, int nIndex)
{
    if (pTrack == nullptr)
        return FALSE;
    if (nKind == kinds.nBypassAll || nKind == kinds.nEnableAll)
    {
        CWaitCursor wait;
        pTrack->SetAllOutputsDisabled(nKind == kinds.nBypassAll ? TRUE : FALSE);
        return TRUE;
    }
    if (nKind == kinds.nFirstOnly)
    {
        CWaitCursor wait;
        // Runs from the last output down, so output 0 is switched on only after the others are
        // bypassed: with three outputs the order is 2 off, 1 off, 0 on.
        for (int n = pTrack->GetOutputCount() - 1; n >= 0; --n)
            pTrack->BypassInstrument(n, n != 0);
        return TRUE;
    }
    if (nKind == kinds.nBypassOne)
    {
        // An index outside the present outputs changes nothing, yet the choice still counts as
        // handled.
        if (nIndex >= 0 && nIndex < pTrack->GetOutputCount())
            pTrack->BypassInstrument(nIndex, !pTrack->IsInstrumentBypassed(nIndex));
        return TRUE;
    }
    return FALSE;
}
