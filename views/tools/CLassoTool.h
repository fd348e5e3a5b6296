#pragma once

// CLassoTool: selects by rubber band. A press on empty space (without Ctrl it clears the
// selection) captures the mouse; each move hands the rectangle spanned by the press point and
// the pointer to the view (CToolView::SetLassoRect), which decides what it selects; the anchor
// stays on the same content while the view scrolls. Ownership: owned by the hosting view.
// Threads: [ui].

#include "CMouseTool.h"

class CLassoTool : public CMouseTool
{
public:
    enum Mode
    {
        kIdle = 0,
        kReplace = 1,
        kToggle = 2,
    };
    static constexpr int kTolerance = 6;

    explicit CLassoTool(CToolView* pView);

    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;

    int GetMode() const { return m_nMode; }

private:
    void SwitchOff();

    int m_nAnchorX = 0;  // view position of the press
    int m_nAnchorY = 0;  // client y of the press, kept on the same content row
    int m_nMode = kIdle;
};
