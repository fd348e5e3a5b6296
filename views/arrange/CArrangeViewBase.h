#pragma once

// CArrangeViewBase: the common base of the arrangement's two lane views (the track lanes and the
// bus lanes). It is an edit target: the main window's focus cycling reaches it, it repaints when
// it takes or loses the edit focus, and it cannot be closed. The main window tells it whether the
// lanes show automation and offers it the mouse wheel while the cursor is over it.
// Stand-in: the lanes are not built yet; the view is empty, handles no edit command and scrolls
// nothing with the wheel (it takes the wheel over its area, where nothing else would).
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CEditContextTarget.h"
#include "CViewBar.h"

class CArrangeViewBase : public CEmptyView, public CEditContextTarget
{
    DECLARE_DYNAMIC(CArrangeViewBase)
public:
    CArrangeViewBase() = default;

    // [ui] The lanes' automation display on or off.
    void ShowAutomation(BOOL bOn) { m_bShowAutomation = bOn ? TRUE : FALSE; }
    BOOL IsShowingAutomation() const { return m_bShowAutomation; }

    // [ui] The wheel at a screen point: 0 when the point is outside the client area, else 1.
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);

    // The edit target.
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT) override { return 0; }
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override { return TRUE; }
    int CanCloseEditTarget() override { return 0; }

protected:
    BOOL m_bShowAutomation = FALSE;
};
