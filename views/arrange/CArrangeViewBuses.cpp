#include "CArrangeViewBuses.h"

IMPLEMENT_DYNCREATE(CArrangeViewBuses, CArrangeViewBase)

BOOL CArrangeViewBuses::GetSelectedLaneSpan(int*, int*) const
{
    return FALSE;
}
