/*
 * Stretches or shrinks the taken events in time by a percentage. AskParameters stores the
 * percentage and flags that Apply then uses on each pattern.
 */
#include "CProcessLength.h"

#include "CPattern.h"
#include "MathApi.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>

int CProcessLength::AskParameters()
{
    int nPercent = 100;
    BOOL bStart = TRUE;
    BOOL bDurations = TRUE;
    if (GetProcessCommandDialogs().pfnLength(&nPercent, &bStart, &bDurations) != IDOK)
        return 1;
    nPercent = std::clamp(nPercent, 1, 5000);
    // Neither flag set, or 100 percent, would change nothing, so this ends like a cancel.
    if ((!bStart && !bDurations) || nPercent == 100)
        return 1;
    SetParameters(nPercent, bStart, bDurations);
    return 0;
}

HRESULT CProcessLength::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    return ChangeTaken(pPattern, bAllEvents, [&](std::vector<CNivoEvent>& taken, LONG lStart, LONG) {
        for (CNivoEvent& e : taken)
        {
            if (m_bStartTimes)
            {
                // MulDiv answers -1 only when the result does not fit.
                const int nScaled = MulDiv(e.GetTime() - lStart, m_nPercent, 100);
                // Only the distance from lStart is scaled: with lStart 960, an event at 1440 and
                // 50 percent lands on 960 + 240 = 1200. A result too large for MulDiv saturates at
                // the maximum.
                const long long t = static_cast<long long>(lStart) + (nScaled < 0 ? 0x7FFFFFFF : nScaled);
                e.SetTime(static_cast<LONG>(std::clamp<long long>(t, 0, 0x7FFFFFFF)));
            }
            if (m_bDurations && e.IsNote())
            {
                const DWORD dwDuration = e.note.dwDuration;   // a copy: the event's fields are packed
                // MulDiv rounds to the nearest tick, so 7 at 150 percent becomes 11.
                const int nDuration = MulDiv(static_cast<int>(std::min<DWORD>(dwDuration, 0x7FFFFFFF)), m_nPercent, 100);
                e.note.dwDuration = static_cast<DWORD>(nDuration < 0 ? 0x7FFFFFFF : nDuration);
            }
        }
        return S_OK;
    });
}
