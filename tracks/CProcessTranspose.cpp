/*
 * Shifts the keys of a pattern's notes by a fixed number of semitones taken from the dialog.
 */
#include "CProcessTranspose.h"

#include "CPattern.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>

HRESULT CProcessTranspose::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    // In place: each event keeps its position in the list.
    return ChangeNotesInPlace(pPattern, bAllEvents, [&](CNivoEvent& e) {
        // Key 120 moved by 12 stops at 127, so intervals can shrink at the edges and the opposite
        // amount does not restore them.
        e.note.bKey = static_cast<BYTE>(std::clamp(static_cast<int>(e.note.bKey) + m_nAmount, 0, 127));
    });
}

int CProcessTranspose::AskParameters()
{
    int nAmount = 0;
    if (GetProcessCommandDialogs().pfnTranspose(&nAmount) != IDOK)
        return 1;
    nAmount = std::clamp(nAmount, -127, 127);
    if (nAmount == 0)
        return 1;
    m_nAmount = nAmount;
    return 0;
}
