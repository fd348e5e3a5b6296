#pragma once

#include "Win32.h"

#include <optional>

// CInstanceChange: the changes an instance edit makes, each optional, applied in this order:
// start, end, event alignment (the offset, wrapped into the pattern), MIDI channel,
// transpose, move (the start, keeping the length) and start trim (the start edge, keeping the
// content in place). A groove instance takes only start, channel and transpose.
struct CInstanceChange
{
    std::optional<LONG> start;
    std::optional<LONG> end;
    std::optional<LONG> offset;
    std::optional<SHORT> channel;
    std::optional<LONG> transpose;
    std::optional<LONG> moveTo;
    std::optional<LONG> trimStart;

    int CountChanges() const
    {
        return static_cast<int>(start.has_value()) + end.has_value() + offset.has_value() + channel.has_value() +
               transpose.has_value() + moveTo.has_value() + trimStart.has_value();
    }
};
