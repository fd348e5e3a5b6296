#pragma once

// CGrooveSliceAutoTool: the automation tool of the pattern editor on a groove-clip pattern while
// its lane snaps to the clip's slices: it paints and erases automation like the automation tool,
// but on the slice grid, one event at the start of every slice the pointer's sweep passes.
// Ownership: owned by the pattern editor's grid view; as the automation tool. Threads: [ui].

#include "CAutomationTool.h"

class CGrooveSliceAutoTool : public CAutomationTool
{
public:
    CGrooveSliceAutoTool(CMidiDoc* pModel, CToolView* pView, CAutomationToolHandler* pHandler);
    ~CGrooveSliceAutoTool() override;

    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    // Painting on the slices (the grid painting of this tool).
    HRESULT PaintOnGrid(int x, int y) override { return PaintOnSlices(x, y); }
    // [ui] The lane's events in the swept range are replaced by one event at the start of each
    // slice the sweep passes; E_UNEXPECTED without a groove clip.
    HRESULT PaintOnSlices(int x, int y);

private:
    // The handler snaps to slices and the edited pattern plays a groove clip.
    BOOL IsOnSlices();
};
