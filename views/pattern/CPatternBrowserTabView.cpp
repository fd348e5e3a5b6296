#include "CPatternBrowserTabView.h"

IMPLEMENT_DYNCREATE(CPatternBrowserTabView, CEmptyView)
