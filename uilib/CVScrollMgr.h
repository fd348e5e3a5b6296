#pragma once

// CVScrollMgr: scrolls and zooms a set of linked windows vertically together: one first
// visible row and one row height (unit height x zoom / 10 pixels) for all of them.
// Ownership: as CScrollMgr. Threads: [ui].

#include "CScrollMgr.h"

class CVScrollMgr : public CScrollMgr
{
public:
    CVScrollMgr(int nUnitHeight, int nZoom, int nMinZoom, int nMaxZoom);

    // The window's client height becomes the visible extent; the scroll bars are pushed.
    int AddWindow(CWnd* pWnd) override;
    void SetZoom(double dZoom) override;
    // Keeps the row just past the page at the bottom.
    void SetZoomKeepPosition(double dZoom) override;
    void SetZoomAt(double dZoom, int nRow, double dFraction, BOOL bUpdate) override;
    // With Shift held straight to the maximum (minimum); otherwise by 1.25 (0.8).
    void ZoomIn() override;
    void ZoomOut() override;
    BOOL CanZoomIn() override;
    BOOL CanZoomOut() override;
    double GetZoom() override;
    double GetMinZoom() override;
    double GetMaxZoom() override;
    void SetTracking(BOOL bTracking) override;
    // The maximum zoom for 0 rows.
    double ZoomToFit(int nRows) override;

    // Added virtual operations.
    virtual int UnitsToPixels(int nRows);
    virtual int PixelsToUnits(int nPixels);
    // A non-zero bottom row puts the top a page above it; otherwise the top is kept within the
    // range. The scroll information goes to every linked window, which then redraws.
    virtual void UpdateScrollBars(int nBottomRow);

    // Applies a scroll-bar code (0 to 7; none: only the extent and range change) with a new
    // visible extent and range. 1 when the top, extent or range changed.
    int OnScroll(const int* pCode, int nThumb, int nVisibleExtent, int nRange);
    // Scrolls the least that shows the row; with bGrow the range may grow. 1 when it scrolled.
    int EnsureVisible(int nRow, BOOL bGrow);
    int ScrollBy(int nRows, BOOL bGrow);

    int GetTop() const { return m_nTop; }
    // Stores the top row as given (0 for a negative one); the linked windows limit it to their
    // range when they next scroll.
    void SetTop(int nTop) { m_nTop = nTop < 0 ? 0 : nTop; }
    int GetRange() const { return m_nRange; }
    int GetVisibleExtent() const { return m_nVisibleExtent; }
    int GetPage() { return PixelsToUnits(m_nVisibleExtent); }

protected:
    // Sets the zoom (rounded, kept within the limits); true when it changed.
    bool ApplyZoom(double dZoom);

    int m_nTop = 0;
    int m_nZoom;
    int m_nMaxZoom;
    int m_nMinZoom;
    int m_nRange = 1;
    int m_nUnitHeight;
    int m_nVisibleExtent = 0;
};
