// CMainCtrlView: the editing rules of the transport bar: tempo steps, position steps and the
// snap-size menu.

#include "CMainCtrlView.h"

#include "CMeterKeySigMap.h"
#include "CTimeGrid.h"

#include <algorithm>
#include <climits>

int CMainCtrlView::StepTempo(int nTempo, BOOL bUp)
{
    if (bUp)
        return nTempo >= kMaxTempo - 100 ? kMaxTempo : nTempo + 100;
    return nTempo < 900 ? kMinSpinnerTempo : nTempo - 100;
}

namespace
{
const CMeterKey* MeterAt(CMeterKeySigMap& map, int nIndex)
{
    if (map.empty())
        return nullptr;
    nIndex = std::clamp(nIndex, 0, static_cast<int>(map.size()) - 1);
    return &map[static_cast<size_t>(nIndex)];
}
}  // namespace

int CMainCtrlView::StepMbtPosition(CMeterKeySigMap& map, int nTick, int nField, int nDelta)
{
    int nMeasure = 1;
    short nBeat = 1, nTickInBeat = 0;
    if (FAILED(map.TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat)))
        return nTick;
    long long measure = nMeasure, beat = nBeat, tick = nTickInBeat;
    if (nField == 0)
        measure += nDelta;
    else if (nField == 1)
        beat += nDelta;
    else
        tick += nDelta;
    if (tick < 0 && (beat > 1 || measure > 1))
    {
        const CMeterKey* pMeter = MeterAt(map, map.IndexAtTime(nTick));
        tick = (pMeter != nullptr && pMeter->m_nTicksPerBeat > 0 ? pMeter->m_nTicksPerBeat : CMeterKeySigMap::kResolution) - 1;
        --beat;
    }
    if (beat < 1 && measure > 1)
    {
        --measure;
        const CMeterKey* pMeter = MeterAt(map, map.IndexAtMeasure(static_cast<int>(measure)));
        beat = pMeter != nullptr ? pMeter->m_nBeats : 4;
    }
    measure = std::clamp<long long>(measure, 1, INT_MAX);
    beat = std::clamp<long long>(beat, 1, SHRT_MAX);
    tick = std::clamp<long long>(tick, 0, INT_MAX);
    return map.MbtToTicks(static_cast<int>(measure), static_cast<int>(beat), static_cast<int>(tick));
}

void CMainCtrlView::StepHmsParts(int* pnHours, int* pnMinutes, int* pnSeconds, int nField, int nDelta)
{
    if (pnHours == nullptr || pnMinutes == nullptr || pnSeconds == nullptr)
        return;
    int& h = *pnHours;
    int& m = *pnMinutes;
    int& s = *pnSeconds;
    if (nField == 0)
        h += nDelta;
    else if (nField == 1)
        m += nDelta;
    else
        s += nDelta;
    if (s < 0 && (m > 0 || h > 0))
    {
        s = 59;
        --m;
    }
    if (m < 0 && h > 0)
    {
        m = 59;
        --h;
    }
    h = std::max(h, 0);
    m = std::max(m, 0);
    s = std::max(s, 0);
}

namespace
{
// The note items in order and their plain, dotted and triplet kinds (-1: none).
struct SnapNote
{
    UINT nId;
    LONG lPlain;
    LONG lDotted;
    LONG lTriplet;
};
const SnapNote kSnapNotes[] = {
    {CMainCtrlView::ID_SNAP_MEASURE, 0, 12, 13},          {CMainCtrlView::ID_SNAP_HALF, 1, 14, 15},
    {CMainCtrlView::ID_SNAP_QUARTER, 2, 17, 3},           {CMainCtrlView::ID_SNAP_EIGHTH, 4, 16, 5},
    {CMainCtrlView::ID_SNAP_SIXTEENTH, 6, 18, 7},         {CMainCtrlView::ID_SNAP_THIRTYSECOND, 8, 19, 9},
    {CMainCtrlView::ID_SNAP_SIXTYFOURTH, 10, 20, 11},     {CMainCtrlView::ID_SNAP_ONETWENTYEIGHTH, 21, 22, 23},
};

const SnapNote* NoteOfKind(LONG lKind)
{
    for (const SnapNote& n : kSnapNotes)
        if (lKind == n.lPlain || lKind == n.lDotted || lKind == n.lTriplet)
            return &n;
    return nullptr;
}

const SnapNote* NoteOfId(UINT nId)
{
    for (const SnapNote& n : kSnapNotes)
        if (n.nId == nId)
            return &n;
    return nullptr;
}
}  // namespace

CMainCtrlView::CSnapMenuState CMainCtrlView::GetSnapMenuState(LONG lKind, BOOL bSnapOn)
{
    CSnapMenuState state;
    if (!bSnapOn)
        return state;
    const SnapNote* pNote = NoteOfKind(lKind);
    if (pNote == nullptr)
        return state;
    state.nCheckedNote = pNote->nId;
    // The measure's own variants are neither: the flags are greyed for it.
    bool bMeasure = pNote->nId == ID_SNAP_MEASURE;
    state.bDotted = !bMeasure && lKind == pNote->lDotted;
    state.bTriplet = !bMeasure && lKind == pNote->lTriplet;
    state.bFlagsGrayed = bMeasure;
    return state;
}

LONG CMainCtrlView::SnapKindForChoice(LONG lKind, BOOL bSnapOn, UINT nChoice)
{
    CSnapMenuState state = GetSnapMenuState(lKind, bSnapOn);
    const SnapNote* pNote = NoteOfId(state.nCheckedNote);
    BOOL bDotted = state.bDotted, bTriplet = state.bTriplet;
    if (nChoice == ID_SNAP_TRIPLET)
    {
        bTriplet = !bTriplet;
        if (bTriplet)
            bDotted = FALSE;
    }
    else if (nChoice == ID_SNAP_DOTTED)
    {
        bDotted = !bDotted;
        if (bDotted)
            bTriplet = FALSE;
    }
    else if (const SnapNote* pChosen = NoteOfId(nChoice))
    {
        pNote = pChosen;
    }
    else
    {
        return -1;
    }
    if (pNote == nullptr || pNote->nId == ID_SNAP_MEASURE)
        return CTimeGrid::kMeasure;
    return bTriplet ? pNote->lTriplet : bDotted ? pNote->lDotted : pNote->lPlain;
}
