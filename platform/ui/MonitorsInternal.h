#pragma once

// Inside the window layer: the monitor table behind GetSystemMetrics and SystemParametersInfo.
// Threads: [any], never block.

#include "WinTypes.h"

RECT UiPrimaryMonitorRect();
RECT UiPrimaryWorkArea();
RECT UiVirtualScreenRect();
int UiMonitorCount();
