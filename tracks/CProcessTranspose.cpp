#include "CProcessTranspose.h"

#include "CPattern.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>

HRESULT CProcessTranspose::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    if (!pPattern)
        return E_FAIL;
    std::vector<CNivoEvent> events;
    try
    {
        events.assign(pPattern->begin(), pPattern->end());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // In place: each event keeps its position in the list.
    for (CNivoEvent& e : events)
    {
        if (!e.IsNote() || (!bAllEvents && !e.IsSelected()))
            continue;
        e.note.bKey = static_cast<BYTE>(std::clamp(static_cast<int>(e.note.bKey) + m_nAmount, 0, 127));
    }
    return RecordNewEvents(pPattern, std::move(events));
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
