#include "CAuxBus.h"

#include <new>

CAuxBus* CreateAuxBus(CMidiDoc* pDocument, short nId)
{
    return new (std::nothrow) CAuxBus(pDocument, nId);
}

void ReleaseAuxBus(CAuxBus* pBus)
{
    delete pBus;
}

HRESULT CAuxBus::ApplyAutomation(LONG) { return S_OK; }
HRESULT CAuxBus::RenderAutomation(LONG, LONG) { return S_OK; }
HRESULT CAuxBus::OnStart(LONG) { return S_OK; }
HRESULT CAuxBus::OnStop(LONG) { return S_OK; }
HRESULT CAuxBus::OnLoop(LONG, LONG) { return S_OK; }
HRESULT CAuxBus::NotifyChain(LONG) { return S_OK; }
