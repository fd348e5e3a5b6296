#pragma once

// CSizingControlBar: a resizable docking bar. Docked, it keeps one size for horizontal docking
// (top or bottom) and one for vertical docking (left or right); its inner edge (the one facing
// the frame's middle) is a sizing edge the user drags to resize it live. Floating, it keeps a
// third size, which the floating frame's border changes through the dock context. Pressing its
// caption drags it and double-clicking the caption docks or floats it (the dock context's
// StartDrag and ToggleDocking, so a program's own tracker serves). It remembers the dock bar
// it was last docked in, and keeps its sizes in the profile (section "<profile>-SCBar-<id>").
// CSizingControlBarCF is the kit's bar with a caption of its title and a close button.
// Ownership: usually a member of its frame. Threads: [ui]. No locks.

#include "AfxWin.h"

class CSizingControlBar : public CControlBar
{
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();
    ~CSizingControlBar() override;

    // [ui] The bar as child nID of the frame, its sizes all sizeDefault at first.
    virtual BOOL Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, CSize sizeDefault, BOOL bHasGripper, UINT nID,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP);
    virtual BOOL Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, UINT nID, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // Docked modes answer the docked sizes (LM_COMMIT with LM_LENGTHY sets the docked height,
    // or width); floating modes the floating size (LM_COMMIT takes the size last asked for).
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;

    // [ui] may block. The sizes and the MRU dock bar to and from the profile.
    virtual void LoadState(LPCTSTR lpszProfileName);
    virtual void SaveState(LPCTSTR lpszProfileName);
    // Every sizing bar of the frame.
    static void GlobalLoadState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);
    static void GlobalSaveState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);

    BOOL IsHorzDocked() const;
    BOOL IsVertDocked() const;
    // The hit code of the sizing edge while docked (0 when floating): HTBOTTOM in the top dock
    // bar, HTTOP in the bottom one, HTRIGHT in the left one, HTLEFT in the right one.
    UINT GetEdgeHitCode() const;
    BOOL IsTracking() const { return m_bTracking; }

    // [ui] The smallest view area a docked bar may not be resized into: the frame's first pane
    // keeps at least this width (left and right bars) or height (top and bottom bars) while a
    // sizing edge is dragged. (0, 0), the default, sets no limit.
    static void SetMinClientArea(CSize size) { s_szMinClient = size; }
    static CSize GetMinClientArea() { return s_szMinClient; }
    // The sizing edge and the caption, in window coordinates (empty: none).
    CRect GetEdgeRect() const;
    virtual CRect GetGripperRect() const;

    // The sizes: docked horizontally, vertically, floating; and their smallest.
    CSize m_szHorz;
    CSize m_szVert;
    CSize m_szFloat;
    CSize m_szMinHorz{33, 32};
    CSize m_szMinVert{33, 32};
    CSize m_szMinFloat{37, 32};
    // The dock bar it was last docked in (AFX_IDW_DOCKBAR_*).
    UINT m_nDockBarID = 0;
    BOOL m_bHasGripper = TRUE;
    int m_cyGripper = 0;  // the caption's thickness (set by the subclasses)
    int m_cxEdge = 5;     // the sizing edge's thickness

protected:
    virtual void NcPaintGripper(CDC* pDC, const CRect& rcGripper);
    void StartTracking(CPoint ptScreen);
    void StopTracking();
    void OnTrackMove(CPoint ptScreen);

    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()

    BOOL m_bTracking = FALSE;
    CPoint m_ptOld;
    CSize m_szTrackStart;
    // How far the bar may grow in this drag before the view area reaches its minimum.
    int m_nTrackRoom = 0;
    static inline CSize s_szMinClient{0, 0};
    CSize m_szPending;  // a floating size asked for and not yet committed
};

class CSizingControlBarCF : public CSizingControlBar
{
    DECLARE_DYNAMIC(CSizingControlBarCF)
public:
    CSizingControlBarCF();
    // The close button of the caption (window coordinates).
    CRect GetCloseRect() const;

protected:
    void NcPaintGripper(CDC* pDC, const CRect& rcGripper) override;
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    DECLARE_MESSAGE_MAP()
};
