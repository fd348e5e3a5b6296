#include "CGrooveViewTracks.h"

IMPLEMENT_DYNCREATE(CGrooveViewTracks, CEmptyView)
