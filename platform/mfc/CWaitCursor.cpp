/*
 * Counts nested waits per thread and swaps the cursor at the outermost begin and end, so each
 * begin needs its matching end on the same thread.
 */
#include "CWaitCursor.h"

#include "WinUser.h"

namespace
{
struct WaitState
{
    int nCount = 0;
    HCURSOR hcurRestore = nullptr;
};

WaitState& State()
{
    static thread_local WaitState state;
    return state;
}
} // namespace

void AfxBeginWaitCursor()
{
    WaitState& state = State();
    HCURSOR hcurWait = ::LoadCursor(nullptr, IDC_WAIT);
    HCURSOR hcurPrev = ::SetCursor(hcurWait);
    // Only the outermost wait keeps the previous cursor; an inner one would store the hourglass
    // itself.
    if (state.nCount++ == 0)
        state.hcurRestore = hcurPrev;
}

void AfxEndWaitCursor()
{
    WaitState& state = State();
    if (state.nCount <= 0)
        return;  // unbalanced: nothing to end
    if (--state.nCount == 0)
    {
        ::SetCursor(state.hcurRestore != nullptr ? state.hcurRestore : ::LoadCursor(nullptr, IDC_ARROW));
        state.hcurRestore = nullptr;
    }
}

void AfxRestoreWaitCursor()
{
    if (State().nCount > 0)
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}

int AfxGetWaitCursorCount()
{
    return State().nCount;
}
