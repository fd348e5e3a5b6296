#pragma once

#include <vector>

// CSelectedAutomation: the selected events of one container's automation pattern (a track's or
// a bus's), by index into that pattern, as the document reports them to the commands that work
// on them. A plain value; kept apart from the document so that a command or view that only
// passes a selection on needs the document's name alone. Threads: [ui].
struct CSelectedAutomation
{
    short nContainerId;
    std::vector<int> eventIndexes;
};
