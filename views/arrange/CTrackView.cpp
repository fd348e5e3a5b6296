#include "CTrackView.h"

IMPLEMENT_DYNCREATE(CTrackView, CBaseStripView)
