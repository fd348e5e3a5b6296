/*
 * Registers the pane for creation at run time; everything else is inherited.
 */
#include "CGrooveViewBuses.h"

IMPLEMENT_DYNCREATE(CGrooveViewBuses, CEmptyView)
