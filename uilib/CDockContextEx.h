#pragma once

// CDockContextEx: the drag-and-resize tracker of the resizable bars. While a bar is dragged it
// shows the exact row or column slot the bar will take: an existing row under the pointer, or a
// new row on the inner side of the dock bar; a bar must overlap a dock bar by 20 pixels to dock.
// A bar docked into an empty top or bottom dock bar leaves at least 30 pixels of the frame's
// view. Floating bars are resized live (the bar follows the pointer, no tracking rectangle).
// Ownership: owned by its bar. Threads: [ui]. No locks.

#include "AfxWin.h"

class CDockContextEx : public CDockContext
{
public:
    explicit CDockContextEx(CControlBar* pBar) : CDockContext(pBar) {}

    // The framework's drag, with this tracker's dock test and slots.
    void StartDrag(CPoint pt) override { CDockContext::StartDrag(pt); }
    void StartResize(int nHitTest, CPoint pt) override { CDockContext::StartResize(nHitTest, pt); }
    void ToggleDocking() override;

    // The loop's steps: a move recomputes the slot; a resize follows the pointer live.
    void Move(CPoint pt) override { CDockContext::Move(pt); }
    void Stretch(CPoint pt) override { CDockContext::Stretch(pt); }
    void EndResize() override { CDockContext::EndResize(); }

    DWORD CanDock() override;
    // Over a dock bar the slot is drawn.
    CRect GetDockedDragRect(DWORD dwOverDockStyle) const override;
    void EndDrag() override;

    // Where the bar would lie in a top or bottom dock bar, and in a left or right one (screen
    // coordinates); valid while a drag is over a dock bar.
    CRect m_rectDockHorz;
    CRect m_rectDockVert;

    // The smallest docked height a cut slot keeps.
    static constexpr int kMinDockedHeight = 32;

protected:
    // Fills the slot of the orientation of pDockBar (its style dwDockBarStyle).
    void ComputeSlot(CDockBar* pDockBar, DWORD dwDockBarStyle);
    DWORD DockStyleOf(const CRect& rect, DWORD dwStyle, CDockBar** ppDockBar);
};
