#pragma once

// CScrollMgr: keeps several windows scrolled and zoomed together along one axis. The windows
// hold no scroll state: the manager owns position, range, visible extent and zoom, pushes the
// scroll-bar state into every linked window and tells them to redraw. This is the abstract
// base; the concrete managers (CVScrollMgr, the horizontal ones) implement the zoom operations
// and add UnitsToPixels, PixelsToUnits and UpdateScrollBars.
// Ownership: borrows the linked windows (their owner removes them before they go).
// Threads: [ui].

#include "AfxWin.h"

#include <vector>

class CScrollMgr
{
public:
    CScrollMgr() = default;
    CScrollMgr(const CScrollMgr&) = delete;
    CScrollMgr& operator=(const CScrollMgr&) = delete;

    // Virtual operations, in slot order.
    virtual ~CScrollMgr();
    // Links the window: 1 when it was linked already, 0 when added.
    virtual int AddWindow(CWnd* pWnd);
    // E_UNEXPECTED when the window was not linked, S_OK otherwise.
    virtual HRESULT RemoveWindow(CWnd* pWnd);
    virtual void SetZoom(double dZoom) = 0;
    virtual void SetZoomKeepPosition(double dZoom) = 0;
    // The zoom, keeping the anchor position at the anchor fraction of the window.
    virtual void SetZoomAt(double dZoom, int nAnchor, double dFraction, BOOL bRedraw) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual BOOL CanZoomIn() = 0;
    virtual BOOL CanZoomOut() = 0;
    // Zooms are fractional on the horizontal managers (0.015 pixels of a quarter note per
    // window width and less), whole on the vertical one.
    virtual double GetZoom() = 0;
    virtual double GetMinZoom() = 0;
    virtual double GetMaxZoom() = 0;
    // Set by a scroll bar while its button is down; the base ignores it.
    virtual void SetTracking(BOOL bTracking) = 0;
    // The zoom that shows the units in the visible extent (not applied).
    virtual double ZoomToFit(int nUnits) = 0;
    // Redraws every linked window now (update now, erase, invalidate).
    virtual void RedrawAll();

    const std::vector<CWnd*>& GetWindows() const { return m_windows; }

protected:
    std::vector<CWnd*> m_windows;  // in linking order, no duplicates
};
