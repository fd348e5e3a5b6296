#pragma once

// CBaseStripView: the base of the strip views beside the arrangement lanes (the track strips and
// the bus strips). It is an edit target that takes part in the main window's focus cycling while
// its window is visible, repaints when it takes or loses the edit focus, and cannot be closed.
// The main window offers it the mouse wheel while the cursor is over it.
// Stand-in: the strips are not built yet; the view is empty, handles no edit command and scrolls
// nothing with the wheel (it takes the wheel over its area, where nothing else would).
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CEditContextTarget.h"
#include "CViewBar.h"

class CBaseStripView : public CEmptyView, public CEditContextTarget
{
    DECLARE_DYNAMIC(CBaseStripView)
public:
    CBaseStripView() = default;

    // [ui] The wheel at a screen point: 0 when the point is outside the client area, else 1.
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);

    // The edit target.
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT) override { return 0; }
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override;
    int CanCloseEditTarget() override { return 0; }
};
