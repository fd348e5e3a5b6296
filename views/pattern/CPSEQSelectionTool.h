#pragma once

// CPSEQSelectionTool: the pattern editor's selection tool: the selection tool of every lane view
// (select, move, copy-drag), extended so that the notes it presses and drags are heard, the
// key under the pointer is named in the message strip, and a double click toggles a step
// note's flam.
// Ownership: owned by the pattern editor's grid view; the view is borrowed. Threads: [ui].

#include "CSelectionTool.h"

class IPatternToolView;

class CPSEQSelectionTool : public CSelectionTool
{
public:
    static constexpr int kPreviewVelocity = 100;

    CPSEQSelectionTool(CToolView* pView, IPatternToolView* pEditor);
    ~CPSEQSelectionTool() override;

    int OnLButtonDblClk(UINT nFlags, int x, int y) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    void OnHover(int y, int nViewX) override;

private:
    // [ui] Whether a note (not a lane event) lies under the point.
    BOOL IsNoteAt(int x, int y);

    IPatternToolView* m_pEditor = nullptr;  // borrowed
};
