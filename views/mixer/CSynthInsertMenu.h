#pragma once

// CSynthInsertMenu: the insert menu of instruments for a track: the soft-synth manager's popup
// and, after a separator, "ReWire Devices" (devices already used by a track greyed); it owns a
// range of 10,000 command ids (synths from the first id, ReWire devices from first + 4999) and
// sets the chosen instrument on the track's master track as an undoable step.
// Ownership: a short-lived object on the stack of a menu operation; borrows the managers.
// Threads: [ui] only.

#include "AfxWin.h"

class CMidiDoc;
class CTrack;

class CSynthInsertMenu
{
public:
    virtual ~CSynthInsertMenu() = default;

    // Appends the instruments' popup to the menu; the next free id (first + 10000).
    UINT Build(CMenu* pMenu, UINT nFirstId, POINT pt, CMidiDoc* pModel);
    // 0 when the command lies outside the range or the track has no master; else 1.
    int Execute(UINT nCommand, CTrack* pTrack);

private:
    UINT m_nFirst = 0;
    UINT m_nLast = 0;
};
