#pragma once

#include "CPatternInstanceBase.h"
#include "CPatternInstanceGroove.h"

#include <vector>

// The small function objects that the tracks' bulk operations apply to each instance of a
// timeline or groove pane (CTrack::ForEachTimelineInstance, ForEachGrooveInstance). Each works
// on the instance's base, so one serves both lists. Threads: [ui].
namespace InstanceFunctors
{
    // Appends the instance's ID when it is selected.
    struct CollectSelected
    {
        std::vector<LONG>* pIds;
        void operator()(CPatternInstanceBase& instance) const
        {
            if (instance.IsSelected())
                pIds->push_back(static_cast<LONG>(instance.GetInstanceId()));
        }
    };

    // True for the instance with the ID.
    struct IdEquals
    {
        LONG lId;
        bool operator()(const CPatternInstanceBase& instance) const
        {
            return static_cast<LONG>(instance.GetInstanceId()) == lId;
        }
    };

    // True for a groove instance in the slot.
    struct SlotEquals
    {
        LONG lSlot;
        bool operator()(const CPatternInstanceGroove& instance) const { return instance.GetSlot() == lSlot; }
    };

    // Counts the instances of a pattern.
    struct CountPattern
    {
        short nPatternId;
        int* pnCount;
        void operator()(const CPatternInstanceBase& instance) const
        {
            if (instance.GetPatternId() == nPatternId)
                ++*pnCount;
        }
    };

    // Sets the selected flag.
    struct SetSelected
    {
        BOOL bSelected;
        void operator()(CPatternInstanceBase& instance) const { instance.SetSelected(bSelected); }
    };
}
