#include "CTrackHeaderView.h"

IMPLEMENT_DYNCREATE(CTrackHeaderView, CEmptyView)
