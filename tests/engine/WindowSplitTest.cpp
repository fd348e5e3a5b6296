// The render pass's cut of a buffer into windows: the window's frames and its edges (a wrap to
// the loop's start, the loop's end reached, the count-in's end) for positions around the limits.

#include "WindowSplit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
    // Fills the llLoopEnd column where no loop end is within reach: a window of at most 1,000
    // frames from position 0 never gets there, so the loop neither cuts nor wraps it.
    constexpr LONGLONG kNone = std::numeric_limits<LONGLONG>::max();

    // The rows of kCases fill these fields by position, so a new or moved field needs the same
    // change in every row; two swapped LONGLONG columns would still compile.
    struct SplitCase
    {
        const char* name;
        LONGLONG llPosition;
        LONG lRemaining;
        // Zero sets no limit, so 1,000 remaining frames stay 1,000; otherwise the smaller of this
        // and lRemaining bounds the window.
        LONG lGraphFrames;
        BOOL bPlaying;
        BOOL bCountIn;
        LONGLONG llCountInEnd;
        LONGLONG llLoopStart;
        LONGLONG llLoopEnd;
        // What the split answers.
        LONG lFrames;
        // TRUE for the window that starts at the count-in's end, not for the one cut short to
        // reach it: from 0 with the end at 300 come 300 frames and FALSE, then from 300 come 441
        // and TRUE.
        BOOL bCountInEnds;
        BOOL bFromLoop;
        // TRUE when the window's end reaches the loop's end: 759 + 441 = 1200 does, 758 + 441 =
        // 1199 does not. After a wrap the sum starts at llLoopStart, so a loop from 1000 to 1200
        // gives 200 frames and a hit.
        BOOL bLoopEndHit;
    };

    // Stopped and count-in rows carry loop ends within reach to show that they are ignored there.
    // An empty loop has 0 frames to give, so its row expects the uncut 441.
    const SplitCase kCases[] = {
        // name                          pos   rem  graph play  cin    cinEnd loopS loopE  frames cinEnds wrap  hit
        {"StoppedOneGraphBuffer",          0,   441, 441, FALSE, FALSE, 0,    0,    500,   441,  FALSE, FALSE, FALSE},
        {"StoppedIgnoresTheLoop",        400,  1000, 441, FALSE, FALSE, 0,    0,    500,   441,  FALSE, FALSE, FALSE},
        {"NoGraphLimit",                   0,  1000,   0, TRUE,  FALSE, 0,    0,    kNone, 1000, FALSE, FALSE, FALSE},
        {"ShortRest",                      0,   100, 441, TRUE,  FALSE, 0,    0,    kNone, 100,  FALSE, FALSE, FALSE},
        {"LoopEndInsideTheWindow",      1000,   441, 441, TRUE,  FALSE, 0,    0,    1200,  200,  FALSE, FALSE, TRUE},
        {"WindowEndsAtTheLoopEnd",       759,   441, 441, TRUE,  FALSE, 0,    0,    1200,  441,  FALSE, FALSE, TRUE},
        {"WindowEndsBeforeTheLoopEnd",   758,   441, 441, TRUE,  FALSE, 0,    0,    1200,  441,  FALSE, FALSE, FALSE},
        {"AtTheLoopEndWraps",           1200,   441, 441, TRUE,  FALSE, 0,    100,  1200,  441,  FALSE, TRUE,  FALSE},
        {"PastTheLoopEndWraps",         1500,   441, 441, TRUE,  FALSE, 0,    100,  1200,  441,  FALSE, TRUE,  FALSE},
        {"WrapIntoALoopShorterThanIt",  1200,   441, 441, TRUE,  FALSE, 0,    1000, 1200,  200,  FALSE, TRUE,  TRUE},
        {"EmptyLoopGivesTheWholeWindow",1200,   441, 441, TRUE,  FALSE, 0,    1200, 1200,  441,  FALSE, TRUE,  TRUE},
        {"CountInEndInsideTheWindow",      0,   441, 441, TRUE,  TRUE,  300,  0,    kNone, 300,  FALSE, FALSE, FALSE},
        {"CountInEndsAtTheStart",        300,   441, 441, TRUE,  TRUE,  300,  0,    400,   441,  TRUE,  FALSE, FALSE},
        {"CountInBeyondTheWindow",         0,   441, 441, TRUE,  TRUE,  5000, 0,    100,   441,  FALSE, FALSE, FALSE},
        {"StoppedCountInCutsNothing",      0,   441, 441, FALSE, TRUE,  300,  0,    kNone, 441,  FALSE, FALSE, FALSE},
    };

    class WindowSplitTest : public testing::TestWithParam<SplitCase>
    {
    };
}

TEST_P(WindowSplitTest, TheWindowAndItsEdges)
{
    const SplitCase& c = GetParam();
    WindowSplitInput in;
    in.llPosition = c.llPosition;
    in.lRemaining = c.lRemaining;
    in.lGraphFrames = c.lGraphFrames;
    in.bPlaying = c.bPlaying;
    in.bCountIn = c.bCountIn;
    in.llCountInEnd = c.llCountInEnd;
    in.llLoopStart = c.llLoopStart;
    in.llLoopEnd = c.llLoopEnd;
    const WindowSplit out = SplitWindow(in);
    EXPECT_EQ(c.lFrames, out.lFrames);
    EXPECT_EQ(c.bCountInEnds, out.bCountInEnds);
    EXPECT_EQ(c.bFromLoop, out.bFromLoop);
    EXPECT_EQ(c.bLoopEndHit, out.bLoopEndHit);
}

// The row's name becomes the test's suffix, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowSplitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
