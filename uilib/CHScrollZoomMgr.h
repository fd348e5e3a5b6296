#pragma once

// CHScrollZoomMgr<T>: the horizontal manager with a zoom: a zoom z shows one step of units
// (a quarter note of 960 ticks by default) over z times the window width, so
//   pixels = width x z x units / step        units = pixels x step / (z x max(width, 1)),
// both rounded to the nearest integer; the width is the linked windows' client width. The
// zoom stays within the limits given at construction, steps by x1.05 in and x0.95 out (with
// Shift straight to the limit), and never zooms out past the zoom that fits the whole range
// in the window. All managers share one grey pen for their owners' grid lines.
// Ownership: as CScrollMgr; the shared pen is made by the first manager and deleted with the
// last. Threads: [ui].

#include "CHScrollMgr.h"

#include <cmath>
#include <limits>

// The grey pen RGB(192,192,192) of every zoom manager (counted by the managers).
void HScrollZoomPenAddRef();
void HScrollZoomPenRelease();
CPen* GetHScrollZoomPen();

template <class T> class CHScrollZoomMgr : public CHScrollMgr<T>
{
    using Base = CHScrollMgr<T>;

public:
    CHScrollZoomMgr(double dZoom, double dMinZoom, double dMaxZoom)
        : m_dZoom(dZoom), m_dMinZoom(dMinZoom), m_dMaxZoom(dMaxZoom)
    {
        HScrollZoomPenAddRef();
    }
    ~CHScrollZoomMgr() override { HScrollZoomPenRelease(); }

    // The window's client width becomes the unit width; the scroll information is pushed to
    // every linked window.
    int AddWindow(CWnd* pWnd) override
    {
        if (CScrollMgr::AddWindow(pWnd) != 0)
            return 1;
        if (pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
        {
            CRect rc;
            pWnd->GetClientRect(&rc);
            this->m_nExtent = rc.Width();
        }
        this->UpdateScrollInfo(0);
        return 0;
    }

    T UnitsToPixels(T nUnits) override
    {
        return Round(static_cast<double>(this->m_nExtent) * m_dZoom * static_cast<double>(nUnits) / Step());
    }
    T PixelsToUnits(T nPixels) override
    {
        double dDiv = m_dZoom * std::max(this->m_nExtent, 1);
        if (!(dDiv > 0))
            return 0;
        return Round(static_cast<double>(nPixels) * Step() / dDiv);
    }

    void SetZoom(double dZoom) override
    {
        m_dZoom = Clamp(dZoom);
        this->UpdateScrollInfo(0);
    }
    // Keeps the unit at the right edge where it is.
    void SetZoomKeepPosition(double dZoom) override
    {
        T nRight = this->m_nPos + this->GetPage();
        m_dZoom = Clamp(dZoom);
        this->UpdateScrollInfo(nRight);
    }
    // The anchor unit stays at the fraction of the window's width.
    void SetZoomAt(double dZoom, int nAnchor, double dFraction, BOOL bRedraw) override
    {
        m_dZoom = Clamp(dZoom);
        T nPos = static_cast<T>(nAnchor) - Round(static_cast<double>(this->GetPage()) * dFraction);
        this->m_nPos = std::max<T>(0, std::min<T>(this->m_nRange, nPos));
        if (bRedraw)
            this->UpdateScrollInfo(0);
    }
    void ZoomIn() override
    {
        if (!CanZoomIn())
            return;
        SetZoom(::GetKeyState(VK_SHIFT) < 0 ? m_dMaxZoom : std::min(m_dMaxZoom, m_dZoom * 1.05));
    }
    void ZoomOut() override
    {
        if (!CanZoomOut())
            return;
        double dFloor = OutLimit();
        SetZoom(::GetKeyState(VK_SHIFT) < 0 ? dFloor : std::max(dFloor, m_dZoom * 0.95));
    }
    BOOL CanZoomIn() override { return m_dZoom < m_dMaxZoom; }
    BOOL CanZoomOut() override { return m_dZoom > OutLimit(); }
    double GetZoom() override { return m_dZoom; }
    double GetMinZoom() override { return m_dMinZoom; }
    double GetMaxZoom() override { return m_dMaxZoom; }
    // The zoom at which the units fill the window (the largest zoom for no units).
    double ZoomToFit(int nUnits) override
    {
        if (nUnits <= 0)
            return m_dMaxZoom;
        return Clamp(Step() / nUnits);
    }

    void SetLimits(double dMinZoom, double dMaxZoom)
    {
        m_dMinZoom = dMinZoom;
        m_dMaxZoom = dMaxZoom;
        m_dZoom = Clamp(m_dZoom);
    }

private:
    double Step() const { return static_cast<double>(std::max<T>(this->m_nLineStep, 1)); }
    double Clamp(double dZoom) const
    {
        if (std::isnan(dZoom))
            return m_dZoom;
        return std::max(m_dMinZoom, std::min(m_dMaxZoom, dZoom));
    }
    // Zooming out stops at the zoom that shows the whole range.
    double OutLimit() const
    {
        double dFit = this->m_nRange > 0 ? Step() / static_cast<double>(this->m_nRange) : m_dMinZoom;
        return std::min(m_dMaxZoom, std::max(m_dMinZoom, dFit));
    }
    static T Round(double d)
    {
        d = std::floor(d + 0.5);
        if (!(d > static_cast<double>(std::numeric_limits<T>::min())))
            return std::numeric_limits<T>::min();
        if (!(d < static_cast<double>(std::numeric_limits<T>::max())))
            return std::numeric_limits<T>::max();
        return static_cast<T>(d);
    }

    double m_dZoom;
    double m_dMinZoom;
    double m_dMaxZoom;
};
