#include "CProcessRetrograde.h"

#include "CPattern.h"

#include <algorithm>

HRESULT CProcessRetrograde::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    if (!pPattern)
        return E_FAIL;
    std::vector<CNivoEvent> taken;
    std::vector<CNivoEvent> kept;
    LONG lStart = 0;
    LONG lEnd = 0;
    try
    {
        ExtractEvents(pPattern, bAllEvents, &taken, &kept, &lStart, &lEnd);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (CNivoEvent& e : taken)
    {
        const long long duration = e.IsNote() ? static_cast<long long>(e.note.dwDuration) : 0;
        const long long t = static_cast<long long>(lEnd) + lStart - duration - e.GetTime();
        e.SetTime(static_cast<LONG>(std::clamp<long long>(t, 0, 0x7FFFFFFF)));
    }
    return PutBack(pPattern, kept, taken);
}
