#include "CGrooveHeaderView.h"

IMPLEMENT_DYNCREATE(CGrooveHeaderView, CEmptyView)
