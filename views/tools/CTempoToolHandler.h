#pragma once

// CTempoToolHandler: what the tempo tool asks of the view that shows the tempo lane (the bus
// lanes): the tempo <-> y mapping of the lane, its rectangle, the clamping and snapping of
// tempos and times, the line preview, the grid and the lane's repaint. Tempos are beats per
// minute x 100.
// Ownership: an interface of the hosting view. Threads: [ui].

#include "AfxWin.h"

class CTempoToolHandler
{
public:
    virtual ~CTempoToolHandler() = default;

    // [ui] The tempo at a client y of the lane (truncated), and the y of a tempo.
    virtual int YToTempo(int y) = 0;
    virtual int TempoToY(int nTempo) = 0;
    virtual void GetTempoLaneRect(RECT* pRect) = 0;
    // [ui] The tempo kept within 800 and the lane's top tempo.
    virtual int ClampTempo(int nTempo) = 0;
    // [ui] A time (at least 0) snapped to the grid (mode 0 down, 1 nearest, 2 up).
    virtual LONG SnapTempoTime(LONG lTick, int nMode) = 0;
    virtual void SetTempoLinePreview(int nLane, BOOL bOn, int x1, int y1, int x2, int y2) = 0;
    virtual LONG GetGridTicksAt(LONG lTick) = 0;
    virtual void InvalidateTempoLane(BOOL bErase) = 0;
};
