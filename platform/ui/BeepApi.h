#pragma once

// MessageBeep: the default sounds of the system (uType: MB_OK or an MB_ICON* value). This machine plays none: each call is counted
// (per sound type) so that tests can see that a refusal was sounded.
// Threads: [any] never blocks.

#include "DialogApi.h"

// [any] never blocks. TRUE.
BOOL MessageBeep(UINT uType);
// [any] never blocks. The number of MessageBeep calls so far in this process.
LONG HeadlessGetBeepCount();
