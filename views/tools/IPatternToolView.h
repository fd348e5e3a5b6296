#pragma once

// IPatternToolView: what the pattern editor's own tools (the note tool and the pattern
// selection tool) ask of the note grid besides the generic CToolView operations: the edited
// pattern, its grid, the default note length, the row's key and the note preview. The grid
// view implements it; tests give the tools a scripted one.
// Threads: [ui].

#include "Win32.h"

class CPattern;

class IPatternToolView
{
public:
    // [ui] The pattern being edited: E_POINTER for a null out; S_FALSE when the view is not
    // placed in an editor; else S_OK with the active pattern (null when none).
    virtual HRESULT GetPattern(CPattern** ppPattern) = 0;
    // [ui] The grid length at a tick, and a tick snapped to it (mode 0 down, 1 nearest, 2 up;
    // a negative tick counts as 0).
    virtual LONG GetSnapLength(LONG lTick) = 0;
    virtual LONG SnapTick(LONG lTick, int nMode) = 0;
    // [ui] The length of a new note written at a tick.
    virtual LONG GetDefaultNoteLength(LONG lTick) = 0;
    // [ui] Sounds a key on the edited track (velocity 0 stops the sounding one; key -1 only
    // stops). Failure without a document.
    virtual HRESULT AuditionNote(int nKey, int nVelocity) = 0;
    // [ui] Toggles the flam of a step note at the point: 0 done, 1 when nothing is there.
    virtual HRESULT EditRowNote(int x, int y, int nTolerance) = 0;
    // [ui] The note key of the row under a client y (0 below the last row, -1 without editor).
    virtual int RowToKey(int y) = 0;
    // [ui] The index of the note or lane event at the point, or -1.
    virtual int HitTestEvent(int x, int y, int nTolerance) = 0;
    // [ui] The edited pattern's controller lane: its kind (4 MIDI data, 5 groove slices; 0
    // without a pattern) and parameter (128 note velocities, 129 pitch wheel, 0..127 a
    // controller; -1 without a pattern).
    virtual LONG GetLaneParamKind() = 0;
    virtual LONG GetLaneParamType() = 0;

protected:
    ~IPatternToolView() = default;
};
