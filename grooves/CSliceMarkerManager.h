#pragma once

// CSliceMarkerManager: the slice markers of one groove clip: merges the three sources of
// markers (a grid of divisions per beat, the transients stronger than the clip's threshold,
// and the markers the user placed, moved or deleted) into one list, and rebuilds the clip's
// events from it, optionally as undo steps of the open command.
// Ownership: a member of its clip. Threads: [ui] only, inside the open command; the caller
// write-locks the tracks that play the clip before rebuilding its events.

#include "CUndoVector.h"
#include "ULoopMarker.h"

#include <vector>

class CGrooveClip;
class CGrooveEvent;
class CUndoMultiStep;

class CSliceMarkerManager
{
public:
    explicit CSliceMarkerManager(CGrooveClip* pClip) : m_pClip(pClip) {}
    virtual ~CSliceMarkerManager() = default;
    CSliceMarkerManager(const CSliceMarkerManager&) = delete;
    CSliceMarkerManager& operator=(const CSliceMarkerManager&) = delete;

    // The index of the new marker (placed before the first one at or after its position), or
    // -1 without audio or for a position at or beyond the audio's end. A manual marker's frame
    // is computed from its position.
    int AddMarker(INT32 kind, LONGLONG position, INT32 disabled, INT32 moved, LONGLONG sourcePosition, BOOL bUndo,
                  CUndoMultiStep* pMultiStep);
    // 1 when moved (a position of 0 or below deletes it); 0 without audio, for a position at or
    // beyond the audio's end or a bad index.
    int MoveMarker(int index, LONGLONG newPosition, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // 1 when deleted (an automatic marker is only disabled); 0 for a bad index.
    int DeleteMarker(int index, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // Removes every marker (last to first as undo steps when both are given).
    void ClearMarkers(BOOL bUndo, CUndoMultiStep* pMultiStep);
    // Removes every manual, disabled or moved marker.
    void ResetToAutomatic(BOOL bUndo, CUndoMultiStep* pMultiStep);
    // Rebuilds the work lists and merges them into the marker list.
    void Refresh(BOOL bUndo, CUndoMultiStep* pMultiStep);
    // Refresh, then the clip's events from the markers: S_OK, E_FAIL without audio,
    // E_UNEXPECTED when a marker lies beyond the audio (the events built so far stay).
    HRESULT RebuildEvents(BOOL bUndo, CUndoMultiStep* pMultiStep);
    // The marker at an index (callers test the index).
    const ULoopMarker& GetMarker(int index) const { return m_markers[static_cast<size_t>(index)]; }
    int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
    // Gives every event of the clip the transpose, gain and pan of the old clip's event that
    // covers it.
    void CopySliceSettings(CGrooveClip* pOldClip);
    // Multiplies every marker's frame by the factor (the audio was converted to another rate).
    void RescaleFrames(double factor);

private:
    // Units of ticks x 65536 per frame of the clip's audio at the clip's tempo (the clip's
    // host rate without audio). Marker frames and positions convert through it.
    double TicksPerFrame() const;
    // Inserts a whole record at its place in the list; the index or -1.
    int InsertMarker(const ULoopMarker& marker, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // Removes the marker at an index; S_OK or the failure of its step.
    HRESULT RemoveMarkerAt(int index, BOOL bUndo, CUndoMultiStep* pMultiStep);
    void BuildWorkLists();
    // A new slice event over frames [f, g) of N.
    HRESULT MakeEvent(LONGLONG f, LONGLONG g, LONGLONG N, CGrooveEvent** ppEvent);

    CGrooveClip* m_pClip;                     // the owner
    CUndoVector<ULoopMarker> m_markers;       // ascending position
    std::vector<ULoopMarker> m_disabled;      // work lists, rebuilt on every merge
    std::vector<ULoopMarker> m_grid;
    std::vector<ULoopMarker> m_transients;
    std::vector<ULoopMarker> m_manual;
};
