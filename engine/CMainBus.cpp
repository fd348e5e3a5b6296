#include "CMainBus.h"

#include <new>

CMainBus* CMainBus::Create(CMidiDoc* pDocument, short nId)
{
    return new (std::nothrow) CMainBus(pDocument, nId);
}

void CMainBus::Destroy(CMainBus* pBus)
{
    delete pBus;
}

HRESULT CMainBus::ApplyAutomation(LONG) { return S_OK; }
HRESULT CMainBus::RenderAutomation(LONG, LONG) { return S_OK; }
HRESULT CMainBus::OnStart(LONG) { return S_OK; }
HRESULT CMainBus::OnStop(LONG) { return S_OK; }
HRESULT CMainBus::OnLoop(LONG, LONG) { return S_OK; }
HRESULT CMainBus::ResetEffects(LONG) { return S_OK; }
