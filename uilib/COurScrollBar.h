#pragma once

// COurScrollBar: a scroll bar drawn and driven by the program: a plain child window (not the
// system scroll-bar class) that answers the scroll-bar messages itself (SBM_*), notifies its
// owner with WM_HSCROLL / WM_VSCROLL like a system bar, and has a zoom handle in the middle of
// its thumb. Dragging the handle across the bar zooms the views of the attached scroll manager
// around a fixed anchor; dragging it along the bar scrolls them. The pointer is hidden for a
// zoom drag and put back on the thumb centre after each step, so the drag never runs out of
// screen. A press on the track or an arrow steps once, then repeats after 500 ms every 100 ms
// while the pointer stays there. The drawing and the rectangles are a subclass's
// (COurFlatScrollBar); the geometry they follow is here (CalcThumb and friends).
// Ownership: a child of its owner, living as long as the owner; the scroll manager is
// borrowed; owns its three bitmaps. Threads: [ui].

#include "AfxWin.h"
#include "IZoomTime.h"

class CScrollMgr;

// The messages sent to the owner when a zoom drag starts (wParam: the bar's IZoomTime) and
// ends (wParam 0); registered once at start-up.
extern const UINT g_uOurScrollBarZoomModeOnMsg;
extern const UINT g_uOurScrollBarZoomModeOffMsg;

class COurScrollBar : public CScrollBar, public IZoomTime
{
    DECLARE_DYNAMIC(COurScrollBar)
public:
    // The bar's styles.
    enum
    {
        styleHorz = 0,
        styleVert = 1,
        styleSizeBox = 8
    };
    // Hit codes.
    enum
    {
        hitNone = 0,
        hitThumb = 1,
        hitTrack = 2,
        hitArrow = 3,
        hitZoomVert = 4,
        hitZoomHorz = 5
    };
    // Drag states.
    enum
    {
        dragNone = 0,
        dragThumb = 1,
        dragRepeat = 2,
        dragZoomVert = 7,
        dragZoomHorz = 8
    };
    enum
    {
        kPageTimer = 555,
        kLineTimer = 556
    };

    // [ui] Makes the child window of pOwner at once (visible, empty rectangle).
    COurScrollBar(CWnd* pOwner, int nStyle, UINT nID);
    ~COurScrollBar() override;

    // IZoomTime: the anchor position of the zoom; TRUE for a horizontal bar.
    int GetZoomTime() override { return m_nZoomAnchor; }
    BOOL IsTimeAxis() override { return m_nStyle == styleHorz; }

    // Virtual operations added, in slot order.
    virtual void DrawBackground(CDC* pDC) = 0;
    virtual void DrawThumb(CDC* pDC) = 0;
    virtual void DrawArrows(CDC* pDC) = 0;
    virtual CRect GetThumbRect() = 0;
    virtual CRect GetFirstArrowRect() = 0;
    virtual CRect GetSecondArrowRect() = 0;
    virtual CRect GetThumbStartBand();
    virtual CRect GetThumbEndBand();
    virtual CRect GetZoomHandleRect();
    virtual CRect GetTrackRect();
    // The monitor holding the screen point, or the primary screen.
    virtual CRect GetMonitorRect(CPoint ptScreen);
    virtual int HitTest(CPoint ptClient);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;

    // Set by the owner.
    CBitmap m_bmZoomHandle;       // drawn on the zoom handle (none: a blue handle)
    BOOL m_bZoomEnabled = FALSE;
    BOOL m_bZoomByValue = FALSE;  // a drag across changes the zoom by its value, not the thumb
    COLORREF m_crThumb = RGB(0, 128, 0);
    COLORREF m_crBackground = RGB(0, 0, 0);
    COLORREF m_crFrame = RGB(0, 0, 0);
    int m_nThickness = 10;        // a hint to the owner's layout
    CScrollMgr* m_pScrollMgr = nullptr;

    int GetBarStyle() const { return m_nStyle; }
    int GetDragState() const { return m_nDragState; }
    const SCROLLINFO& GetInfo() const { return m_si; }
    float GetZoomAnchorFraction() const { return m_fZoomAnchor; }
    // The cursor display count kept while a zoom drag hides the pointer (negative then).
    static int GetHiddenCursorCount();

protected:
    // The geometry every subclass draws by (client coordinates).
    bool IsVertical() const { return m_nStyle == styleVert; }
    CRect CalcInside() const;
    CRect CalcFirstArrow() const;
    CRect CalcSecondArrow() const;
    CRect CalcTrack() const;
    CRect CalcThumb();
    int HandleSize();
    CRect BandAround(int nEdge);
    CPoint ThumbCentre();

    // Sends WM_HSCROLL / WM_VSCROLL to the owner.
    void Notify(int nCode, int nPos);
    void StepTowardPointer(int nHit, CPoint pt);
    void ComputeAnchor();
    void ZoomDragMove(CPoint pt);
    void EndZoomMode();
    void RestoreCursor();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg LRESULT OnSetPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetRange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetRange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetScrollInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetScrollInfo(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CRect m_rcClient;
    SCROLLINFO m_si{};
    CBitmap m_bmFirstArrow;
    CBitmap m_bmSecondArrow;
    CWnd* m_pOwner = nullptr;
    int m_nStyle = styleHorz;
    int m_nDragOffset = 0;
    float m_fZoomAnchor = 0.0f;
    CPoint m_ptLast{-1, -1};
    int m_nZoomAnchor = 0;
    int m_nDragState = dragNone;
    int m_nRepeatCode = -1;   // the step a press on the track or an arrow repeats
    BOOL m_bReleasing = FALSE;
};
