#pragma once

#include "IPatternSource.h"

// ITimelineOwner: the owner (the track, as timeline player) of a timeline or groove pane:
// told of instances added and removed, asked for patterns while loading.
struct ITimelineOwner : public IPatternSource
{
    // [ui] An instance with the id was inserted into the timeline; a failure is returned by
    // the insert.
    virtual HRESULT OnInstanceAdded(DWORD dwInstanceId) = 0;
    // [ui] An instance with the id and trigger key (-1 none) was removed (from the timeline),
    // or is about to be (from the groove pane, which keeps the cell on a failure).
    virtual HRESULT OnInstanceRemoved(DWORD dwInstanceId, LONG lTriggerKey) = 0;
    // [ui] Whether the stream being loaded carries groove clips after the timeline (an older
    // project layout).
    virtual BOOL StreamHasGrooveClips() = 0;

protected:
    ~ITimelineOwner() = default;
};
