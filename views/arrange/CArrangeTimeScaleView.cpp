#include "CArrangeTimeScaleView.h"

IMPLEMENT_DYNCREATE(CArrangeTimeScaleView, CEmptyView)
