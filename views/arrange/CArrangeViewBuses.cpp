#include "CArrangeViewBuses.h"

#include "IViewHost.h"

IMPLEMENT_DYNCREATE(CArrangeViewBuses, CArrangeViewBase)

BOOL CArrangeViewBuses::GetSelectedLaneSpan(int*, int*) const
{
    return FALSE;
}

CVScrollMgr* CArrangeViewBuses::GetRowScrollManager()
{
    IViewHost* pHost = GetViewHost();
    return pHost ? pHost->GetBusRowsMgr() : nullptr;
}
