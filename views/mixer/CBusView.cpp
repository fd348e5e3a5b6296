#include "CBusView.h"

IMPLEMENT_DYNCREATE(CBusView, CBaseStripView)
