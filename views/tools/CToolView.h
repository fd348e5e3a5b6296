#pragma once

// CToolView: the interface through which the mouse tools reach the view hosting them (the
// arrangement lanes, the pattern editor, the groove matrix). The view keeps its tools in an
// ordered list and offers each mouse message to them by one routing rule (RouteMouseMessage);
// the tools ask the view for hit tests, selection changes, coordinate conversions, scrolling and
// the edits of its content. Ownership: the hosting view creates its tools, appends them here and
// deletes them in its own destructor; this base frees only the list. Threads: [ui].
// The scroll half (coordinates and scrolling) works through the view's scroll managers when it
// names them (GetToolHScrollMgr, GetToolVScrollMgr); a view with axes of its own overrides it.

#include "AfxWin.h"

#include <vector>

class CMouseTool;
class CVScrollMgr;
template <class T> class CHScrollZoomMgr;

// What HitTest found at a client point.
struct ToolHitInfo
{
    int start = 0;  // view position (ticks) where the item begins
    int end = 0;    // view position where it ends
    int row = 0;    // lane index, 127 - key, or the client y of an automation event's value
    int hit = 0;    // 1 when an item was hit
    int kind = 0;   // 0 clip or note; 1 controller or parameter event; 2 pitch-wheel event
};

class CToolView
{
public:
    CToolView();
    virtual ~CToolView();
    CToolView(const CToolView&) = delete;
    CToolView& operator=(const CToolView&) = delete;

    // [ui] Asked before a tool starts changing data; zero refuses.
    virtual BOOL BeginToolEdit() = 0;
    // [ui] A tool's edit ended.
    virtual void EndToolEdit() = 0;
    // [ui] The item at a client point: 1 when hit, else 0 with pInfo->hit = 0.
    virtual int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) = 0;
    // [ui] Writes the selected state of the item there: 0 when an item is there, 1 when none.
    virtual int GetSelectionAt(int x, int y, int* pSelected, int nTolerance) = 0;
    // [ui] Non-zero when the item there may not be picked.
    virtual int IsLockedAt(int x, int y, int nTolerance) = 0;
    // [ui] Selects the item there (exclusive clears the selection first): 0 when selected,
    // 1 when nothing is there, E_FAIL without a document.
    virtual HRESULT SelectAt(int x, int y, int nTolerance, BOOL bExclusive) = 0;
    // [ui] Toggles the item there: 0 when toggled (pNewState its state), 1 when nothing there.
    virtual int ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance) = 0;
    // [ui] Moves the start (end) edge of every selected item; answers the delta applied.
    virtual int MoveSelectionStarts(int nDelta, BOOL bSnap) = 0;
    virtual int MoveSelectionEnds(int nDelta, BOOL bSnap) = 0;
    // [ui] Shifts the selected notes' velocities; answers the delta applied.
    virtual int AdjustSelectedVelocities(int nDelta, BOOL bCommit) = 0;
    // [ui] Moves the selection by *pTime ticks and *pRows rows, writing back what was applied.
    virtual HRESULT DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL bSnap) = 0;
    // [ui] Copies each selected item in place for a copy-drag: 0 when copies were made.
    virtual int DuplicateSelection() = 0;

    // The scroll half. [ui]
    // The managers the view's time axis (view positions are its units) and rows scroll
    // through; null (the default) without them. The defaults below work through them.
    virtual CHScrollZoomMgr<LONG>* GetToolHScrollMgr() { return nullptr; }
    virtual CVScrollMgr* GetToolVScrollMgr() { return nullptr; }
    // Scrolls so that the view position (row) is visible; grow extends the range. The default
    // takes a negative position as 0, and the row manager's rule for the row.
    virtual void EnsureTimeVisible(int nViewX, BOOL bGrow);
    virtual void EnsureLaneVisible(int nRow, BOOL bFlag);
    // The capture's autoscroll mode on or off (the managers' tracking mode by default).
    virtual void SetAutoScroll(BOOL bOn);
    virtual void SetVerticalAutoScroll(BOOL bOn);
    // Coordinates: origins and conversions between pixels and view units (0 without the
    // manager of the axis).
    virtual int GetScrollOriginXPixels();
    virtual int GetScrollOriginX();
    virtual int PixelsToViewX(int nPixels);
    virtual int ViewXToPixels(int nViewX);
    virtual int GetScrollOriginYPixels();
    virtual int GetScrollOriginY();
    virtual int PixelsToRows(int nPixels);
    virtual int RowsToPixels(int nRows);
    // [ui] The window that takes the mouse capture; its client area's size (0 x 0 without one).
    virtual HWND GetToolWindow() = 0;
    virtual void GetClientSize(int* pWidth, int* pHeight);

    // [ui] Shows (on) or hides the lasso; the default stores the state and ignores the toggle.
    virtual int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle);
    // [ui] Snaps a time (flag: 0 down, 1 nearest, 2 up); the default answers it unchanged.
    virtual int SnapTime(int nTime, int nFlag);
    // [ui] Limits a row; the default answers it unchanged.
    virtual int ClampRow(int nRow);
    // [ui] Shows a text for a view position; the default does nothing.
    virtual void ShowCursorInfo(LPCTSTR pszText, int nViewX);

    // [ui] Stores the tool that gets every mouse message first (null for none); answers it.
    CMouseTool* SetCapturingTool(CMouseTool* pTool);
    CMouseTool* GetCapturingTool() const { return m_pCapturingTool; }

    // [ui] The tool list, in order of creation.
    void AppendTool(CMouseTool* pTool) { m_tools.push_back(pTool); }
    const std::vector<CMouseTool*>& GetTools() const { return m_tools; }

    // [ui] Offers a mouse message (WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
    // WM_RBUTTONUP, WM_MOUSEMOVE) first to the capturing tool, then to each enabled tool of the
    // list in order, stopping at the first that answers non-zero. Answers that result (0 when no
    // tool took it); the caller then runs the window's default processing.
    int RouteMouseMessage(UINT uMsg, UINT nFlags, int x, int y);
    // [ui] Calls one tool's operation for a mouse message.
    static int CallTool(CMouseTool* pTool, UINT uMsg, UINT nFlags, int x, int y);

    BOOL IsLassoShown() const { return m_bLassoShown; }
    const RECT& GetLassoRect() const { return m_rcLasso; }

protected:
    CMouseTool* m_pCapturingTool = nullptr;  // not owned
    std::vector<CMouseTool*> m_tools;        // not owned: the hosting view deletes them
    BOOL m_bLassoShown = FALSE;
    RECT m_rcLasso = {0, 0, 0, 0};
};
