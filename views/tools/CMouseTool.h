#pragma once

// CMouseTool: the base of the mouse tools of the arrangement lanes, the pattern editor and the
// groove matrix. A tool works only through its view's CToolView operations; it records the press
// point, the modifier keys and whether the pointer has passed the 3-pixel drag threshold, holds
// the window's mouse capture while it drags, and scrolls the view on each captured move.
// Ownership: owned by the hosting view (which deletes it); owns its cursor; the view is
// borrowed. Threads: [ui].

#include "AfxWin.h"

class CToolView;

class CMouseTool
{
public:
    // The drag threshold in pixels: a move of exactly this many does not start a drag.
    static constexpr int kDragThreshold = 3;

    // [ui] pView borrowed; hCursor owned (may be null).
    CMouseTool(CToolView* pView, HCURSOR hCursor);
    virtual ~CMouseTool();
    CMouseTool(const CMouseTool&) = delete;
    CMouseTool& operator=(const CMouseTool&) = delete;

    // The tool operations, [ui] never block. Each answers non-zero when the tool took the message.
    virtual void Enable(BOOL bEnable);
    virtual int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg);
    virtual int OnLButtonDblClk(UINT nFlags, int x, int y);
    virtual int OnLButtonDown(UINT nFlags, int x, int y);
    virtual int OnLButtonUp(UINT nFlags, int x, int y);
    virtual int OnRButtonDown(UINT nFlags, int x, int y);
    virtual int OnRButtonUp(UINT nFlags, int x, int y);
    virtual int ResetPositions(UINT nFlags, int x, int y);
    virtual int OnMouseMove(UINT nFlags, int x, int y);
    virtual int Cancel();
    virtual BOOL IsCapturing() const { return m_bCapturing; }
    // [ui] Called on the view's capturing tool after each document update reaching the view.
    virtual void OnViewUpdate() {}
    virtual void BeginCapture();
    virtual void EndCapture();
    virtual BOOL WantsVerticalAutoScroll() const { return TRUE; }
    virtual BOOL WantsHorizontalAutoScroll() const { return TRUE; }

    // [ui] The view position (ticks) / row under a client x / y.
    int ClientToViewX(int x) const;
    int ClientToViewY(int y) const;
    // [ui] This tool is the view's capturing tool.
    BOOL IsViewCapturingTool() const;
    void ShowCursorInfo(LPCTSTR pszText, int nViewX) const;
    // [ui] Samples Shift and Ctrl from the flags and Alt from the keyboard state.
    void RecordModifiers(UINT nFlags);

    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsArmed() const { return m_bArmed; }
    BOOL IsDragging() const { return m_bDragging; }
    POINT GetStartPoint() const { return POINT{m_nStartX, m_nStartY}; }
    POINT GetCurrentPoint() const { return POINT{m_nCurX, m_nCurY}; }
    BOOL IsShiftDown() const { return m_bShiftDown; }
    BOOL IsCtrlDown() const { return m_bCtrlDown; }
    BOOL IsAltDown() const { return m_bAltDown; }
    CToolView* GetView() const { return m_pView; }

    // [ui] A cursor of the resource library by name (a group-cursor resource); null when missing.
    static HCURSOR LoadToolCursor(LPCWSTR pszName);

protected:
    void ClearModifiers();

    CToolView* m_pView = nullptr;  // borrowed
    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nCurX = 0;
    int m_nCurY = 0;
    BOOL m_bShiftDown = FALSE;
    BOOL m_bCtrlDown = FALSE;
    BOOL m_bAltDown = FALSE;
    BOOL m_bEnabled = FALSE;
    BOOL m_bArmed = FALSE;
    BOOL m_bDragging = FALSE;
    HCURSOR m_hCursor = nullptr;  // owned
    BOOL m_bCapturing = FALSE;
};
