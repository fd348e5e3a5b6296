#pragma once

// CVelocityTool: drags the velocity of the selected notes up and down from a handle along the
// top quarter of a note's row. The view applies each step live (AdjustSelectedVelocities
// without commit); the release takes the preview back and applies the whole change once as one
// command. The pointer's height maps to a velocity over the view's full height.
// Ownership: owned by the pattern editor's grid view; owns its cursor; the view is borrowed.
// Threads: [ui].

#include "CMouseTool.h"
#include "CToolView.h"

class CVelocityTool : public CMouseTool
{
public:
    explicit CVelocityTool(CToolView* pView);
    ~CVelocityTool() override;

    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    void OnViewUpdate() override;
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }
    BOOL WantsHorizontalAutoScroll() const override { return FALSE; }

    // [ui] Whether a client y lies on the handle of the note hit last (top quarter of its row).
    BOOL IsOnVelocityHandle(int y);
    // [ui] 127 at the top of the view down to 0 at its bottom.
    int VelocityAtY(int y);
    int GetState() const { return m_nState; }

private:
    int m_nState = 0;
    ToolHitInfo m_hit;
    int m_nLastVelocity = 0;
    int m_nStartVelocity = 0;
};
