#pragma once

#include "Win32.h"

#include <vector>

// CSelectedInstances: the selected instances of one track, by instance ID, as the document
// reports a selection to the commands that work on it (the timeline's clips or the groove
// matrix's cells). A plain value; kept apart from the document so that a command or view that
// only passes a selection on needs the document's name alone. Threads: [ui].
struct CSelectedInstances
{
    short nTrackId;
    std::vector<LONG> instanceIds;
};
