#pragma once

// Narrows a group's run: with MORVANE_GROUP_FILTERS=<file>, whose lines read "<filter>
// <narrowed filter>", a process started with one of those filters (the list of a group's tests,
// cmake/MorvaneTestGroups.cmake) runs the narrowed one instead. scripts/tsan gives it, for each
// group its thread census chose (scripts/tsan-select), the group's tests less those the census
// noted as single-threaded, which ThreadSanitizer has nothing to find in. Any other filter (one
// test, a pattern, a script's child run) is left as it is. The variable is taken out of the
// environment, so that the programs a test starts do not read it.
// Threads: [main], before RUN_ALL_TESTS and before any thread starts.

namespace TestSelection
{
    // Call after testing::InitGoogleTest. False (said on stderr) when the file cannot be read.
    bool ApplyGroupFilters();
}
