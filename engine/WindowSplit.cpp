// The render pass's cut of a buffer into windows.
#include "WindowSplit.h"

#include <algorithm>

WindowSplit SplitWindow(const WindowSplitInput& in)
{
    WindowSplit out;
    const LONG lWhole = in.lGraphFrames > 0 ? std::min(in.lRemaining, in.lGraphFrames) : in.lRemaining;
    LONG lFrames = lWhole;
    if (in.bPlaying)
    {
        if (in.bCountIn)
        {
            // The count-in ends at the window's start; else the window stops at its end.
            if (in.llPosition >= in.llCountInEnd)
                out.bCountInEnds = TRUE;
            else if (in.llPosition + lFrames > in.llCountInEnd)
                lFrames = static_cast<LONG>(in.llCountInEnd - in.llPosition);
        }
        else
        {
            // At or past the loop's end the window starts at the loop's start; a window reaching
            // the end stops there.
            LONGLONG llPosition = in.llPosition;
            if (llPosition >= in.llLoopEnd)
            {
                llPosition = in.llLoopStart;
                out.bFromLoop = TRUE;
            }
            if (llPosition + lFrames >= in.llLoopEnd)
            {
                out.bLoopEndHit = TRUE;
                lFrames = static_cast<LONG>(in.llLoopEnd - llPosition);
            }
        }
    }
    // A limit at or behind the start gives the whole window (it is not cut to nothing).
    out.lFrames = lFrames > 0 ? lFrames : lWhole;
    return out;
}
