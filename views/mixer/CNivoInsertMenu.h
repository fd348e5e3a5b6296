#pragma once

// CNivoInsertMenu: the insert menu of MIDI effects for a track's MIDI-effect chain: the MIDI
// plug-in manager's popup; it owns a range of 10,000 command ids and inserts the chosen MIDI
// effect, replacing the one at the position when asked.
// Ownership: a short-lived object on the stack of a menu operation; borrows the manager.
// Threads: [ui] only.

#include "AfxWin.h"

class CTrack;

class CNivoInsertMenu
{
public:
    virtual ~CNivoInsertMenu() = default;

    // Appends the MIDI effects' popup to the menu; the next free id (first + 10000).
    UINT Build(CMenu* pMenu, UINT nFirstId, POINT pt);
    // 0 when the command lies outside the range; else 1 (handled, whatever the outcome).
    int Execute(UINT nCommand, CTrack* pTrack, int nPosition, BOOL bReplace);

private:
    UINT m_nFirst = 0;
    UINT m_nLast = 0;
};
