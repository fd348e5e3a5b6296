/*
 * Sets note velocities along a straight line between two values. Apply first measures the span of
 * the events, then changes each note by its place in it.
 */
#include "CProcessScaleVelocity.h"

#include "CPattern.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>

int CProcessScaleVelocity::AskParameters()
{
    int nBegin = 100;
    int nEnd = 100;
    BOOL bPercentages = FALSE;
    if (GetProcessCommandDialogs().pfnScaleVelocity(&nBegin, &nEnd, &bPercentages) != IDOK)
        return 1;
    SetParameters(std::max(nBegin, 0), std::max(nEnd, 0), bPercentages);
    return 0;
}

HRESULT CProcessScaleVelocity::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    if (!pPattern)
        return E_FAIL;
    LONG lStart = 0;
    LONG lEnd = 0;
    // Called just for the span; no event lists are requested.
    ExtractEvents(pPattern, bAllEvents, nullptr, nullptr, &lStart, &lEnd);
    const long long B = m_nBegin;
    const long long N = m_nEnd;
    return ChangeNotesInPlace(pPattern, bAllEvents, [&](CNivoEvent& e) {
        long long v;
        // From 40 to 100 over 0 to 960, a note at 480 gets 40 + 30 = 70. A span without length
        // takes the midpoint, avoiding a division by zero.
        if (B == N)
            v = B;
        else if (lEnd == lStart)
            v = B + (N - B) / 2;
        else
            v = B + (static_cast<long long>(e.GetTime()) - lStart) * (N - B) / (static_cast<long long>(lEnd) - lStart);
        // Here 70 means 70 percent, so velocity 80 becomes 56.
        if (m_bPercentages)
            v = v * e.note.bVelocity / 100;
        e.note.bVelocity = static_cast<BYTE>(std::clamp<long long>(v, 0, 127));
    });
}
