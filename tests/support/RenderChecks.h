#pragma once

#include "RenderCheck.h"

// The render-path checks of the tests: every test process counts, while a thread is in render
// (see platform/base/RenderCheck.h), the heap allocations (operator new and the malloc family)
// besides the blocking locks and waits that the platform layer counts itself. In the sanitizer
// builds the environment variable MORVANE_TRACE_RENDER_ALLOCATIONS prints the stack of each
// allocation counted, to find where the render path allocates.
namespace RenderChecks
{
    // [any] Installs the allocation hooks; the test main calls it before any test runs.
    void Install();

    // What the render scopes counted since the last Take (or the start); the counters restart.
    RENDER_CHECK_COUNTS Take();
}
