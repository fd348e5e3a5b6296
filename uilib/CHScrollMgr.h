#pragma once

// CHScrollMgr<T>: scrolls a set of linked windows horizontally together: one position (the
// first visible unit), one range and one visible extent for all of them, pushed into every
// linked window as its SB_HORZ scroll information. The unit/pixel conversions and the zoom
// are the concrete manager's (CHScrollZoomMgr). T is the 32-bit position type (LONG).
// While a scroll bar's button is down (the tracking flag) positions are taken as given and
// limited only when pushed, so the thumb can be dragged past the end.
// Ownership: as CScrollMgr. Threads: [ui].

#include "CScrollMgr.h"

#include <algorithm>
#include <limits>

template <class T> class CHScrollMgr : public CScrollMgr
{
public:
    CHScrollMgr() = default;

    void SetTracking(BOOL bTracking) override { m_bTracking = bTracking ? TRUE : FALSE; }

    // Added virtual operations, in slot order.
    virtual T UnitsToPixels(T nUnits) = 0;
    virtual T PixelsToUnits(T nPixels) = 0;
    // The scroll information pushed again (UpdateScrollInfo).
    virtual void UpdateScrollBars(T nRightEdge) { UpdateScrollInfo(nRightEdge); }

    // Applies a scroll-bar code (none: only the extent and range change) with a new visible
    // extent (pixels) and range (units). 1 when the position, extent or range changed.
    int OnScroll(const int* pCode, T nThumb, int nExtent, T nRange)
    {
        T nOldPos = m_nPos;
        int nOldExtent = m_nExtent;
        T nOldRange = m_nRange;
        T nPage = PixelsToUnits(static_cast<T>(nOldExtent));
        m_nExtent = nExtent;
        m_nRange = nRange;
        if (pCode != nullptr)
        {
            switch (*pCode)
            {
            case SB_LINEUP:
                if (m_nPos > 0)
                    m_nPos = std::max<T>(0, m_nPos - m_nLineStep);
                break;
            case SB_LINEDOWN:
                if (nPage + m_nPos < m_nRange)
                    m_nPos += m_nLineStep;
                break;
            case SB_PAGEUP:
                m_nPos = m_nPos >= nPage ? m_nPos - nPage : 0;
                break;
            case SB_TOP:
                m_nPos = 0;
                break;
            case SB_PAGEDOWN:
                m_nPos = nPage + m_nPos < m_nRange ? m_nPos + nPage : m_nRange;
                break;
            case SB_BOTTOM:
                m_nPos = m_nRange;
                break;
            default:  // SB_THUMBPOSITION, SB_THUMBTRACK and the rest
                m_nPos = std::max<T>(0, nThumb);
                break;
            }
        }
        if (!m_bTracking)
            m_nPos = Limited(m_nPos, PixelsToUnits(static_cast<T>(m_nExtent)));
        if (m_nPos == nOldPos && m_nExtent == nOldExtent && m_nRange == nOldRange)
            return 0;
        SCROLLINFO si = MakeInfo();
        if (m_bTracking)
        {
            m_nPos = Limited(m_nPos, static_cast<T>(si.nPage));
            si.nPos = static_cast<int>(m_nPos);
        }
        ScrollLinkedWindows(si, 0);
        RedrawAll();
        return 1;
    }

    // Every linked window gets the scroll information (SB_HORZ, redrawn) and scrolls its
    // content by dx pixels.
    void ScrollLinkedWindows(const SCROLLINFO& si, int dx)
    {
        for (CWnd* pWnd : m_windows)
        {
            if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd))
                continue;
            // Through the window, so that a pane of a splitter passes it to its shared bar.
            SCROLLINFO siWnd = si;
            pWnd->SetScrollInfo(SB_HORZ, &siWnd, TRUE);
            pWnd->ScrollWindow(dx, 0);
        }
    }

    // Recomputes and pushes the scroll information, then redraws. While tracking, a non-zero
    // right edge puts the position a page before it; zero keeps it within the range.
    void UpdateScrollInfo(T nRightEdge)
    {
        SCROLLINFO si = MakeInfo();
        if (m_bTracking)
        {
            T nPage = static_cast<T>(si.nPage);
            m_nPos = nRightEdge != 0 ? std::max<T>(0, nRightEdge - nPage) : Limited(m_nPos, nPage);
            si.nPos = static_cast<int>(m_nPos);
        }
        ScrollLinkedWindows(si, 0);
        RedrawAll();
    }

    // The position that brings unit x into view, -1 when it is in view already.
    T PositionToShow(T x)
    {
        T nPage = PixelsToUnits(static_cast<T>(m_nExtent));
        if (static_cast<long long>(x) > static_cast<long long>(m_nPos) + nPage)
            return x - nPage;
        if (x < m_nPos)
            return std::max<T>(0, x);
        return -1;
    }

    // Scrolls so that unit x shows; with bGrow the range grows to fit the page (up to the
    // largest unit). 1 when it scrolled, 0 when x was in view (the windows hear nothing then).
    int EnsureVisible(T x, BOOL bGrow)
    {
        T nPos = PositionToShow(x);
        if (nPos == -1)
            return 0;
        if (bGrow)
        {
            const long long llEnd = static_cast<long long>(nPos) + PixelsToUnits(static_cast<T>(m_nExtent));
            m_nRange = static_cast<T>(std::min<long long>(std::max<long long>(m_nRange, llEnd), std::numeric_limits<T>::max()));
        }
        int nCode = SB_THUMBTRACK;
        OnScroll(&nCode, nPos, m_nExtent, m_nRange);
        return 1;
    }

    // Moves the left edge by a negative delta, the right edge by a positive one.
    int ScrollBy(T nDelta, BOOL bGrow) { return EnsureVisible(Target(nDelta), bGrow); }
    // The position ScrollBy would scroll to, -1 when it would not move.
    T PositionAfterScroll(T nDelta) { return PositionToShow(Target(nDelta)); }

    T GetPosition() const { return m_nPos; }
    void SetPosition(T nPos) { m_nPos = nPos; }
    T GetRange() const { return m_nRange; }
    void SetRange(T nRange) { m_nRange = nRange; }
    int GetVisibleExtent() const { return m_nExtent; }
    void SetVisibleExtent(int nExtent) { m_nExtent = nExtent; }
    T GetLineStep() const { return m_nLineStep; }
    void SetLineStep(T nStep) { m_nLineStep = nStep; }
    BOOL IsTracking() const { return m_bTracking; }
    T GetPage() { return PixelsToUnits(static_cast<T>(m_nExtent)); }

protected:
    T Target(T nDelta) { return m_nPos + nDelta + (nDelta > 0 ? PixelsToUnits(static_cast<T>(m_nExtent)) : 0); }
    // The position kept within 0 .. range - page (0 when that is negative).
    T Limited(T nPos, T nPage) const { return std::max<T>(0, std::min<T>(nPos, m_nRange - nPage)); }
    SCROLLINFO MakeInfo()
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
        si.nMin = 0;
        si.nMax = static_cast<int>(m_nRange);
        si.nPage = static_cast<UINT>(std::max<T>(0, PixelsToUnits(static_cast<T>(m_nExtent))));
        si.nPos = static_cast<int>(m_nPos);
        return si;
    }

    T m_nPos = 0;             // the first visible unit
    BOOL m_bTracking = FALSE; // a scroll bar's button is down
    T m_nLineStep = 960;      // units per line step (and per zoom step)
    int m_nExtent = 1;        // the visible extent in pixels (the linked windows' width)
    T m_nRange = 0;           // units
};
