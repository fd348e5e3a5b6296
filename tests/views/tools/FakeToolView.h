#pragma once

// FakeToolView: a scripted tool view for the tools' tests. Items are strips on rows 20 pixels
// high; one tick is one pixel; the origins scroll when a test says so. Every edit call is
// logged, and a drag moves the items at once (the preview) and counts a commit.

#include "CToolView.h"

#include <string>
#include <vector>

struct FakeItem
{
    int start;
    int end;
    int row;
    bool selected = false;
    bool locked = false;
    int kind = 0;
};

class FakeToolView : public CToolView
{
public:
    static constexpr int kRowHeight = 20;

    std::vector<FakeItem> items;
    std::vector<std::string> log;
    int originX = 0;           // ticks
    int originYRows = 0;       // rows
    int snap = 1;              // the grid of a snapped move or edge
    bool bBeginEditAllowed = true;
    int nDuplicateResult = 0;
    bool bAutoScroll = false;
    int nCommits = 0;
    int nCommitTime = 0;
    int nCommitRows = 0;
    RECT lastLasso = {};
    BOOL lastToggle = FALSE;

    int ItemAt(int x, int y, int nTolerance) const;
    int SnapDelta(int nDelta, BOOL bSnap) const;

    BOOL BeginToolEdit() override;
    void EndToolEdit() override;
    int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) override;
    int GetSelectionAt(int x, int y, int* pSelected, int nTolerance) override;
    int IsLockedAt(int x, int y, int nTolerance) override;
    HRESULT SelectAt(int x, int y, int nTolerance, BOOL bExclusive) override;
    int ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance) override;
    int MoveSelectionStarts(int nDelta, BOOL bSnap) override;
    int MoveSelectionEnds(int nDelta, BOOL bSnap) override;
    int AdjustSelectedVelocities(int, BOOL) override { return 0; }
    HRESULT DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL bSnap) override;
    int DuplicateSelection() override;
    void EnsureTimeVisible(int nViewX, BOOL bGrow) override;
    void EnsureLaneVisible(int nRow, BOOL bFlag) override;
    void SetAutoScroll(BOOL bOn) override { bAutoScroll = bOn; }
    void SetVerticalAutoScroll(BOOL) override {}
    int GetScrollOriginXPixels() override { return originX; }
    int GetScrollOriginX() override { return originX; }
    int PixelsToViewX(int nPixels) override { return nPixels; }
    int ViewXToPixels(int nViewX) override { return nViewX; }
    int GetScrollOriginYPixels() override { return originYRows * kRowHeight; }
    int GetScrollOriginY() override { return originYRows; }
    int PixelsToRows(int nPixels) override;
    int RowsToPixels(int nRows) override { return nRows * kRowHeight; }
    HWND GetToolWindow() override { return nullptr; }
    void GetClientSize(int* pWidth, int* pHeight) override;
    int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle) override;

    std::vector<bool> Selection() const;
    // Client y in the middle of a row.
    int RowY(int nRow) const { return (nRow - originYRows) * kRowHeight + kRowHeight / 2; }
    // Scrolls to this row origin at the next EnsureLaneVisible (a vertical autoscroll).
    int nScrollToRows = -1;
};
