#include "CProcessGrooveQuantize.h"

#include "ProcessCommandDialogs.h"
#include "WinUser.h"

HRESULT CProcessGrooveQuantize::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    UNREFERENCED_PARAMETER(pPattern);
    UNREFERENCED_PARAMETER(bAllEvents);
    return E_NOTIMPL;
}

int CProcessGrooveQuantize::AskParameters()
{
    return GetProcessCommandDialogs().pfnGrooveQuantize() == IDOK ? 0 : 1;
}
