#pragma once

// CSelectionTool: selects items with the left and right buttons and moves or copy-drags the
// selection, through the view's CToolView operations only (it knows nothing of clips, notes or
// cells). A press on an item selects it (alone, or toggled with Ctrl) and captures the mouse;
// past the drag threshold the selection follows the pointer (with Ctrl, copies of it), the view
// previewing each step; the release performs the whole move once as one commit.
// Ownership: owned by the hosting view; owns its copy cursor. Threads: [ui].

#include "CMouseTool.h"
#include "CToolView.h"

class CSelectionTool : public CMouseTool
{
public:
    enum State
    {
        kIdle = 0,
        kPressedSelected = 1,
        kPressedUnselected = 2,
        kCtrlPressedSelected = 3,
        kCtrlPressedUnselected = 4,
        kMoving = 5,
    };
    static constexpr int kTolerance = 6;

    explicit CSelectionTool(CToolView* pView);
    ~CSelectionTool() override;

    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    // [ui] Called at the start of every move with the client y and the view position under x.
    virtual void OnHover(int y, int nViewX);

    int GetState() const { return m_nState; }
    const ToolHitInfo& GetHit() const { return m_hit; }

private:
    void BeginDrag(UINT nFlags, int x, int y, BOOL bCopy);
    void FinishLeftAction(UINT nFlags, int x, int y);
    void LetGo();

    int m_nState = kIdle;
    ToolHitInfo m_hit;         // the dragged item at its current place
    ToolHitInfo m_initialHit;  // where the drag began
    int m_nPendingTime = 0;    // deltas the view has not accepted yet
    int m_nPendingRows = 0;
    HCURSOR m_hCopyCursor = nullptr;  // owned
};
