#include "CArrangeViewTracks.h"

IMPLEMENT_DYNCREATE(CArrangeViewTracks, CEmptyView)
