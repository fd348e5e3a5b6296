#pragma once

// CCropTool: changes the start or end of clips (arrangement) and notes (pattern editor) by
// dragging an edge. While the pointer hovers over an item's edge zone the tool is the view's
// capturing tool and shows an edge cursor; a drag then moves that edge of every selected item
// (CToolView::MoveSelectionStarts / MoveSelectionEnds), and the view turns the change into one
// edit at CToolView::EndToolEdit. Ownership: owned by the hosting view; owns both edge cursors.
// Threads: [ui].

#include "CMouseTool.h"
#include "CToolView.h"

class CCropTool : public CMouseTool
{
public:
    enum Edge
    {
        kNoEdge = 0,
        kStartEdge = 1,
        kEndEdge = 2,
    };
    static constexpr int kTolerance = 6;
    static constexpr int kMaxZone = 6;

    explicit CCropTool(CToolView* pView);
    ~CCropTool() override;

    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    void OnViewUpdate() override;

    // [ui] The edge zone of the item in the hit record at client x: 0 none, 1 start, 2 end.
    int GetEdgeZone(int x);
    // [ui] Hover: takes or gives up the capturing-tool role and the edge cursor.
    void TrackHover(UINT nFlags, int x, int y);

    int GetEdge() const { return m_nEdge; }
    const ToolHitInfo& GetHit() const { return m_hit; }
    HCURSOR GetStartCursor() const { return m_hCursor; }
    HCURSOR GetEndCursor() const { return m_hEndCursor; }

private:
    void RestoreCursor();

    int m_nEdge = kNoEdge;
    ToolHitInfo m_hit;
    ToolHitInfo m_initialHit;
    HCURSOR m_hEndCursor = nullptr;    // owned
    HCURSOR m_hSavedCursor = nullptr;  // not owned: the cursor shown before an edge cursor
    BOOL m_bCursorSaved = FALSE;       // the tool has changed the cursor
};
