/*
 * Mirrors the taken events in time within the span they cover.
 */
#include "CProcessRetrograde.h"

#include "CPattern.h"

#include <algorithm>

HRESULT CProcessRetrograde::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    return ChangeTaken(pPattern, bAllEvents, [](std::vector<CNivoEvent>& taken, LONG lStart, LONG lEnd) {
        for (CNivoEvent& e : taken)
        {
            const long long duration = e.IsNote() ? static_cast<long long>(e.note.dwDuration) : 0;
            // In a span of 0 to 1920, a note at 480 lasting 240 moves to 1920 - 240 - 480 = 1200.
            const long long t = static_cast<long long>(lEnd) + lStart - duration - e.GetTime();
            e.SetTime(static_cast<LONG>(std::clamp<long long>(t, 0, 0x7FFFFFFF)));
        }
        return S_OK;
    });
}
