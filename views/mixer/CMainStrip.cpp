/*
 * Points the shared bus strip at the model's main bus, answering null without a model or on a
 * failed lookup, and names that bus's own source group.
 */
#include "CMainStrip.h"

#include "CMidiDoc.h"
#include "IBus.h"

CMainStrip::CMainStrip(short nBusId, IBus* pBus, CDocument* pDocument, CBusView* pView)
    : CBusStrip(nBusId, pBus, pDocument, pView)
{
}

IBus* CMainStrip::LookUpBus()
{
    CMidiDoc* pModel = GetModel();
    IBus* pBus = nullptr;
    if (pModel == nullptr || FAILED(pModel->GetMainBus(&pBus)))
        return nullptr;
    return pBus;
}

REFGUID CMainStrip::GetOwnGroup() const
{
    return GUID_MainBusSource;
}
