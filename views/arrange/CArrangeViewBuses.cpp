#include "CArrangeViewBuses.h"

IMPLEMENT_DYNCREATE(CArrangeViewBuses, CEmptyView)
