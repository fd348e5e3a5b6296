#pragma once

#include "CMidiDoc.h"
#include "CTrack.h"

// Calls fn(track, instance) for every instance of one list of every track of the map (the
// timeline or the groove pane, by the track's accessor), tracks in map order; frozen tracks are
// left out when bUnfrozenOnly is set. Threads: [ui].
template <typename TList, typename F>
void ForEachTrackInstance(CTrackMap& tracks, TList* (CTrack::*pfnList)() const, BOOL bUnfrozenOnly, F fn)
{
    for (auto& [id, pTrack] : tracks)
    {
        TList* pList = pTrack ? (pTrack->*pfnList)() : nullptr;
        if (!pList || (bUnfrozenOnly && pTrack->IsFrozen()))
            continue;
        for (auto& instance : *pList)
            fn(pTrack, instance);
    }
}

// The selection operations shared by the timeline instances and the groove cells: select by ID
// (every track's instance with the ID), toggle (the new state into *pnSelected; S_FALSE when no
// track has it), and whether any is selected (frozen tracks too).
template <typename TList>
void SelectTrackInstance(CTrackMap& tracks, TList* (CTrack::*pfnList)() const, LONG lId, BOOL bSelected)
{
    ForEachTrackInstance(tracks, pfnList, TRUE, [&](CTrack*, auto& instance) {
        if (instance.GetInstanceId() == static_cast<DWORD>(lId))
            instance.SetSelected(bSelected);
    });
}

template <typename TList>
HRESULT ToggleTrackInstance(CTrackMap& tracks, TList* (CTrack::*pfnList)() const, LONG lId, int* pnSelected)
{
    HRESULT hr = S_FALSE;
    ForEachTrackInstance(tracks, pfnList, TRUE, [&](CTrack*, auto& instance) {
        if (instance.GetInstanceId() != static_cast<DWORD>(lId))
            return;
        instance.SetSelected(!instance.IsSelected());
        *pnSelected = instance.IsSelected() ? 1 : 0;
        hr = S_OK;
    });
    return hr;
}

template <typename TList>
BOOL AnyTrackInstanceSelected(CTrackMap& tracks, TList* (CTrack::*pfnList)() const)
{
    BOOL bAny = FALSE;
    ForEachTrackInstance(tracks, pfnList, FALSE, [&](CTrack*, auto& instance) { bAny = bAny || instance.IsSelected(); });
    return bAny;
}
