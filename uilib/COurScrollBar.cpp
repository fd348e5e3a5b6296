// COurScrollBar: the owner-drawn scroll bar's state, geometry, hit test, tracking and zoom drag.

#include "COurScrollBar.h"

#include "CHScrollMgr.h"
#include "CMemDC.h"
#include "CVScrollMgr.h"

#include <algorithm>
#include <cmath>

// RegisterWindowMessage gives the same number for the same text throughout the session, so an
// owner can recognise these messages by registering the same strings.
const UINT g_uOurScrollBarZoomModeOnMsg = ::RegisterWindowMessage(u"OurScrollBar_ZoomModeOn");
const UINT g_uOurScrollBarZoomModeOffMsg = ::RegisterWindowMessage(u"OurScrollBar_ZoomModeOff");

namespace
{
// The display count ShowCursor gave when a zoom drag hid the pointer (negative while hidden).
int s_nCursorCount = 0;

// Halves round up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundToInt(double d)
{
    return static_cast<int>(std::floor(d + 0.5));
}

// Along is the coordinate in the scrolling direction and Across the one at right angles to it, so
// the mouse code can serve both orientations.
int Along(const CPoint& pt, bool bVert)
{
    return bVert ? pt.y : pt.x;
}
int Across(const CPoint& pt, bool bVert)
{
    return bVert ? pt.x : pt.y;
}
}  // namespace

IMPLEMENT_DYNAMIC(COurScrollBar, CScrollBar)

BEGIN_MESSAGE_MAP(COurScrollBar, CScrollBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CONTEXTMENU()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(SBM_SETPOS, OnSetPos)
    ON_MESSAGE(SBM_GETPOS, OnGetPos)
    ON_MESSAGE(SBM_SETRANGE, OnSetRange)
    ON_MESSAGE(SBM_GETRANGE, OnGetRange)
    ON_MESSAGE(SBM_SETSCROLLINFO, OnSetScrollInfo)
    ON_MESSAGE(SBM_GETSCROLLINFO, OnGetScrollInfo)
END_MESSAGE_MAP()

COurScrollBar::COurScrollBar(CWnd* pOwner, int nStyle, UINT nID) : m_pOwner(pOwner), m_nStyle(nStyle)
{
    m_si.cbSize = sizeof(m_si);
    // The window starts with no size, and OnPaint draws nothing until it gets one. Messages sent
    // while it is being created reach this class's overrides, not those of a derived class, which
    // is not constructed yet.
    CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pOwner, nID);
}

COurScrollBar::~COurScrollBar()
{
    // Destroyed here, while this class's handlers still serve the messages that destruction sends.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

int COurScrollBar::GetHiddenCursorCount()
{
    // One count serves all bars. It is negative while a zoom drag hides the pointer and 0 again
    // after RestoreCursor.
    return s_nCursorCount;
}

BOOL COurScrollBar::PreCreateWindow(CREATESTRUCT& cs)
{
    // The framework's default class, never the system's scroll bar.
    cs.lpszClass = nullptr;
    return CScrollBar::PreCreateWindow(cs);
}

void COurScrollBar::PreSubclassWindow()
{
    // An existing window attached by subclassing gets no WM_CREATE, so its size is picked up here.
    GetClientRect(&m_rcClient);
}

int COurScrollBar::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CScrollBar::OnCreate(lpCreateStruct) == -1)
        return -1;
    GetClientRect(&m_rcClient);
    return 0;
}

void COurScrollBar::OnSize(UINT nType, int cx, int cy)
{
    CScrollBar::OnSize(nType, cx, cy);
    // All the geometry below starts from this cached rectangle, so it must be refreshed before the
    // repaint.
    GetClientRect(&m_rcClient);
    Invalidate(FALSE);
}

// Geometry.

CRect COurScrollBar::CalcInside() const
{
    CRect rc = m_rcClient;
    // Leaves one pixel on each side for the frame. A vertical bar of 16 by 200 has an inside from
    // (1, 1) to (15, 199).
    rc.DeflateRect(1, 1);
    return rc;
}

CRect COurScrollBar::CalcFirstArrow() const
{
    // The arrow is a square whose side is the inside thickness: 14 by 14 in a bar 16 wide. A
    // client area without size deflates to a negative width, which counts as 0.
    CRect in = CalcInside();
    if (IsVertical())
        return CRect(in.left, in.top, in.right, in.top + std::max(in.Width(), 0));
    return CRect(in.left, in.top, in.left + std::max(in.Height(), 0), in.bottom);
}

CRect COurScrollBar::CalcSecondArrow() const
{
    CRect in = CalcInside();
    if (IsVertical())
        return CRect(in.left, in.bottom - std::max(in.Width(), 0), in.right, in.bottom);
    return CRect(in.right - std::max(in.Height(), 0), in.top, in.right, in.bottom);
}

CRect COurScrollBar::CalcTrack() const
{
    // The track is what the two arrows leave over. In the bar of 16 by 200 it runs from 15 to 185,
    // 170 pixels.
    CRect in = CalcInside();
    CRect first = CalcFirstArrow(), second = CalcSecondArrow();
    CRect rc = IsVertical() ? CRect(in.left, first.bottom, in.right, second.top) : CRect(first.right, in.top, second.left, in.bottom);
    // In a bar too short for both arrows the ends would cross, so the track shrinks to length 0
    // instead of turning negative.
    if (IsVertical() && rc.bottom < rc.top)
        rc.bottom = rc.top;
    if (!IsVertical() && rc.right < rc.left)
        rc.right = rc.left;
    return rc;
}

int COurScrollBar::HandleSize()
{
    // The size along the bar. It is also the shortest length CalcThumb gives the thumb, so a
    // taller or wider bitmap lengthens short thumbs.
    if (m_bmZoomHandle.GetSafeHandle() != nullptr)
    {
        BITMAP bm{};
        m_bmZoomHandle.GetObject(sizeof(bm), &bm);
        return IsVertical() ? bm.bmHeight : bm.bmWidth;
    }
    return 12;
}

CRect COurScrollBar::CalcThumb()
{
    // The thumb's length is to the track as the page is to the range, and its offset shares out
    // the free track over the scrollable span. With range 0 to 99, page 20 and a track of 170, the
    // length is 34. The span is 80, so position 40 gives offset 68 and position 80 gives 136,
    // where the thumb ends exactly at 170.
    CRect track = CalcTrack();
    bool bVert = IsVertical();
    int nTrack = bVert ? track.Height() : track.Width();
    // Computed in 64 bits, since the difference of two int limits can overflow an int.
    long long nRange = static_cast<long long>(m_si.nMax) - m_si.nMin + 1;
    int nLength;
    if (m_si.nMax <= m_si.nMin)
        nLength = nTrack;  // an empty range: the whole track
    else
        nLength = std::min(nTrack, RoundToInt(static_cast<double>(m_si.nPage) / static_cast<double>(nRange) * nTrack));
    int nOffset = 0;
    long long nSpan = static_cast<long long>(m_si.nMax) - m_si.nPage - m_si.nMin + 1;
    if (nSpan > 0)
    {
        // During a thumb drag the thumb follows the tracking position, so it moves with the
        // pointer even if the owner leaves the position alone until the drag ends.
        if (m_nDragState == dragThumb)
            nOffset = RoundToInt(static_cast<double>(nTrack - nLength) * m_si.nTrackPos / static_cast<double>(nSpan));
        else if (m_pOwner != nullptr && m_si.nMax != m_si.nMin)
            nOffset = RoundToInt(static_cast<double>(nTrack - nLength) * m_si.nPos / static_cast<double>(nSpan));
    }
    // Never shorter than the handle; moved back inside the track when lengthening pushed it out.
    int nStart = nOffset;
    // With range 0 to 999, page 1 and a track of 170 the length rounds to 0 and is raised to 12
    // when there is no handle bitmap. At position 999 the offset is 170, so the start moves back
    // to 158.
    if (nLength < HandleSize())
        nLength = HandleSize();
    if (nStart + nLength > nTrack)
        nStart = nTrack - nLength;
    if (nStart < 0)
        nStart = 0;
    // A track shorter than the handle gets a thumb that fills it: with 8 pixels the start is held
    // at 0 and the length is cut from 12 to 8.
    nLength = std::min(nLength, std::max(nTrack - nStart, 0));
    if (bVert)
        return CRect(track.left, track.top + nStart, track.right, track.top + nStart + nLength);
    return CRect(track.left + nStart, track.top, track.left + nStart + nLength, track.bottom);
}

CPoint COurScrollBar::ThumbCentre()
{
    // Goes through the virtual GetThumbRect, so a derived class that shapes its own thumb also
    // moves the point where zoom drags are anchored.
    CRect rc = GetThumbRect();
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

CRect COurScrollBar::GetTrackRect()
{
    return CalcTrack();
}

CRect COurScrollBar::GetZoomHandleRect()
{
    CRect thumb = GetThumbRect();
    int nSize = HandleSize();
    if (IsVertical())
    {
        // Centred on the thumb: for a thumb from 83 to 117 and a size of 12 the handle runs from
        // 94 to 106.
        int nTop = (thumb.top + thumb.bottom - nSize) / 2;
        return CRect(thumb.left, nTop, thumb.right, nTop + nSize);
    }
    int nLeft = (thumb.left + thumb.right - nSize) / 2;
    return CRect(nLeft, thumb.top, nLeft + nSize, thumb.bottom);
}

CRect COurScrollBar::BandAround(int nEdge)
{
    // Up to 6 pixels on either side of the edge, cut off at the track's ends. For a thumb edge at
    // 15 on a track that starts at 15 the band is 15 to 21.
    CRect track = GetTrackRect();
    CRect band;
    if (IsVertical())
        band = CRect(track.left, std::max(nEdge - 6, static_cast<int>(track.top)), track.right, std::min(nEdge + 6, static_cast<int>(track.bottom)));
    else
        band = CRect(std::max(nEdge - 6, static_cast<int>(track.left)), track.top, std::min(nEdge + 6, static_cast<int>(track.right)), track.bottom);
    return band;
}

CRect COurScrollBar::GetThumbStartBand()
{
    CRect thumb = GetThumbRect();
    return BandAround(IsVertical() ? thumb.top : thumb.left);
}

CRect COurScrollBar::GetThumbEndBand()
{
    CRect thumb = GetThumbRect();
    return BandAround(IsVertical() ? thumb.bottom : thumb.right);
}

CRect COurScrollBar::GetMonitorRect(CPoint ptScreen)
{
    // A point outside every monitor gives null, and the primary screen's size is used instead.
    HMONITOR hMonitor = ::MonitorFromPoint(ptScreen, MONITOR_DEFAULTTONULL);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (hMonitor != nullptr && ::GetMonitorInfo(hMonitor, &mi))
        return CRect(mi.rcMonitor);
    return CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
}

int COurScrollBar::HitTest(CPoint pt)
{
    // The order of the tests matters: the handle lies on the thumb and the thumb on the track, so
    // the smaller part is asked first. Arrows answer only when there is something to scroll, so
    // with maximum 19 and page 20 they are dead. The cast keeps the comparison signed, as a
    // negative maximum would otherwise look huge.
    if (m_si.nMax >= static_cast<int>(m_si.nPage) && (GetFirstArrowRect().PtInRect(pt) || GetSecondArrowRect().PtInRect(pt)))
        return hitArrow;
    if (m_bZoomEnabled && GetZoomHandleRect().PtInRect(pt))
    {
        if (!IsVertical())
            return hitZoomHorz;
        // When everything fits, a vertical handle still works if the bar zooms by value. Otherwise
        // the point falls through and counts as the thumb.
        if (m_si.nMax >= static_cast<int>(m_si.nPage) || m_bZoomByValue)
            return hitZoomVert;
    }
    if (GetThumbRect().PtInRect(pt))
        return hitThumb;
    if (GetTrackRect().PtInRect(pt))
        return hitTrack;
    return hitNone;
}

// The standard messages.

LRESULT COurScrollBar::OnSetPos(WPARAM wParam, LPARAM lParam)
{
    int nOld = m_si.nPos;
    // Stored as given, without a check against the range. The result is the previous position if
    // it changed, otherwise 0.
    m_si.nPos = static_cast<int>(wParam);
    if (lParam != 0)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return m_si.nPos != nOld ? nOld : 0;
}

LRESULT COurScrollBar::OnGetPos(WPARAM, LPARAM)
{
    return m_si.nPos;
}

LRESULT COurScrollBar::OnSetRange(WPARAM wParam, LPARAM lParam)
{
    int nOld = m_si.nPos;
    m_si.nMin = static_cast<int>(wParam);
    m_si.nMax = static_cast<int>(lParam);
    // The position is pulled into the new range: 80 becomes 50 when the range becomes 0 to 50.
    // Nothing is redrawn here.
    m_si.nPos = std::max(m_si.nMin, std::min(m_si.nMax, m_si.nPos));
    return m_si.nPos != nOld ? nOld : 0;
}

LRESULT COurScrollBar::OnGetRange(WPARAM wParam, LPARAM lParam)
{
    // Either pointer may be null, and that limit is then left out.
    if (wParam != 0)
        *reinterpret_cast<LPINT>(wParam) = m_si.nMin;
    if (lParam != 0)
        *reinterpret_cast<LPINT>(lParam) = m_si.nMax;
    return 0;
}

LRESULT COurScrollBar::OnSetScrollInfo(WPARAM wParam, LPARAM lParam)
{
    auto* psi = reinterpret_cast<LPCSCROLLINFO>(lParam);
    if (psi != nullptr)
    {
        // Only the fields named in the mask change, and they are taken without adjusting them to
        // each other. A null record changes nothing, but the redraw and the returned position
        // still follow.
        if (psi->fMask & SIF_POS)
            m_si.nPos = psi->nPos;
        if (psi->fMask & SIF_RANGE)
        {
            m_si.nMin = psi->nMin;
            m_si.nMax = psi->nMax;
        }
        if (psi->fMask & SIF_PAGE)
            m_si.nPage = psi->nPage;
        if (psi->fMask & SIF_TRACKPOS)
            m_si.nTrackPos = psi->nTrackPos;
    }
    if (wParam != 0)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return m_si.nPos;
}

LRESULT COurScrollBar::OnGetScrollInfo(WPARAM, LPARAM lParam)
{
    auto* psi = reinterpret_cast<LPSCROLLINFO>(lParam);
    if (psi == nullptr)
        return FALSE;
    // Fields outside the caller's mask are left as they were.
    if (psi->fMask & SIF_POS)
        psi->nPos = m_si.nPos;
    if (psi->fMask & SIF_RANGE)
    {
        psi->nMin = m_si.nMin;
        psi->nMax = m_si.nMax;
    }
    if (psi->fMask & SIF_PAGE)
        psi->nPage = m_si.nPage;
    if (psi->fMask & SIF_TRACKPOS)
        psi->nTrackPos = m_si.nTrackPos;
    return TRUE;
}

LRESULT COurScrollBar::OnNcHitTest(CPoint)
{
    // The whole window answers as client area, so presses and moves arrive as the client mouse
    // messages handled below.
    return HTCLIENT;
}

BOOL COurScrollBar::OnEraseBkgnd(CDC*)
{
    // Claims the erasing as done, because OnPaint covers the background itself and a separate
    // erase would flicker.
    return TRUE;
}

// Swallows the message: the default handling would pass it on to the parent window.
void COurScrollBar::OnContextMenu(CWnd*, CPoint) {}

void COurScrollBar::OnPaint()
{
    CPaintDC dc(this);
    if (m_rcClient.IsRectEmpty())
        return;
    CMemDC mem(&dc);
    if (mem.GetClipBox().IsRectEmpty())
        return;
    DrawBackground(&mem);
    // A size box shows only the background. For a real bar the thumb is drawn last, over what lies
    // beneath it.
    if (m_nStyle != styleSizeBox)
    {
        DrawArrows(&mem);
        DrawThumb(&mem);
    }
}

// Mouse.

void COurScrollBar::Notify(int nCode, int nPos)
{
    if (m_pOwner == nullptr || !::IsWindow(m_pOwner->m_hWnd))
        return;
    // The message has room for only 16 bits of position: 70000 arrives as 4464. An owner with
    // longer ranges can read the full value with SBM_GETSCROLLINFO. SendMessage returns after the
    // owner has handled it, so the position and range may have changed by then.
    m_pOwner->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, static_cast<WORD>(nPos)),
                          reinterpret_cast<LPARAM>(m_hWnd));
}

void COurScrollBar::StepTowardPointer(int nHit, CPoint pt)
{
    CRect thumb = GetThumbRect();
    // Comparing with the thumb's start is enough: a hit on the track or an arrow is not on the
    // thumb, so a point at or after the start lies past its end. The chosen code is kept for
    // OnTimer to repeat.
    bool bBeyond = Along(pt, IsVertical()) >= (IsVertical() ? thumb.top : thumb.left);
    if (nHit == hitTrack)
        m_nRepeatCode = bBeyond ? SB_PAGEDOWN : SB_PAGEUP;
    else
        m_nRepeatCode = bBeyond ? SB_LINEDOWN : SB_LINEUP;
    Notify(m_nRepeatCode, m_si.nPos);
}

void COurScrollBar::ComputeAnchor()
{
    // Fixes what a zoom should hold still: the thumb centre as a fraction of the bar's length, and
    // the content unit at that spot. A centre at 100 in a bar of 200 gives the fraction 0.5. With
    // neither kind of scroll manager the unit keeps its last value.
    CPoint centre = ThumbCentre();
    bool bVert = IsVertical();
    int nCentre = Along(centre, bVert);
    int nExtent = bVert ? m_rcClient.Height() : m_rcClient.Width();
    m_fZoomAnchor = nExtent > 0 ? static_cast<float>(nCentre) / static_cast<float>(nExtent) : 0.0f;
    if (auto* pH = dynamic_cast<CHScrollMgr<LONG>*>(m_pScrollMgr))
    {
        // The position, kept so that position + page does not pass the range.
        LONG nPos = std::min(pH->GetPosition(), pH->GetRange() - pH->GetPage());
        // Range minus page is negative when the page is larger than the range, so the position is
        // held at 0 or above.
        m_nZoomAnchor = static_cast<int>(std::max<LONG>(nPos, 0) + pH->PixelsToUnits(nCentre));
    }
    else if (auto* pV = dynamic_cast<CVScrollMgr*>(m_pScrollMgr))
        m_nZoomAnchor = pV->GetTop() + pV->PixelsToUnits(nCentre);
}

void COurScrollBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Tracking is switched on for every press, and OnLButtonUp or OnCaptureChanged switches it
    // off.
    if (m_pScrollMgr != nullptr)
        m_pScrollMgr->SetTracking(TRUE);
    int nHit = HitTest(point);
    switch (nHit)
    {
    case hitThumb:
    {
        m_nDragState = dragThumb;
        CRect thumb = GetThumbRect();
        m_nDragOffset = (IsVertical() ? thumb.top : thumb.left) - Along(point, IsVertical());
        m_si.nTrackPos = m_si.nPos;
        SetCapture();
        break;
    }
    case hitTrack:
        m_nDragState = dragRepeat;
        SetCapture();
        // The first step goes out at once. The timer then waits 500 ms before repeating, so a
        // short click makes a single step.
        StepTowardPointer(nHit, point);
        SetTimer(kPageTimer, 500, nullptr);
        break;
    case hitArrow:
        m_nDragState = dragRepeat;
        SetCapture();
        StepTowardPointer(nHit, point);
        SetTimer(kLineTimer, 500, nullptr);
        break;
    case hitZoomVert:
    case hitZoomHorz:
        if (!m_bZoomEnabled)
            break;
        // The anchor is taken once at the start, before the drag changes anything, and
        // ZoomDragMove zooms around it.
        ComputeAnchor();
        m_nDragState = nHit == hitZoomVert ? dragZoomVert : dragZoomHorz;
        m_nDragOffset = 0;
        SetCapture();
        // A count below zero tells RestoreCursor that there is a hidden pointer to bring back.
        s_nCursorCount = ::ShowCursor(FALSE);
        // Cast to the interface before it is packed into the message, because with several bases
        // its address can differ from that of the bar. The receiver has to read it back as
        // IZoomTime.
        if (m_pOwner != nullptr)
            m_pOwner->SendMessage(g_uOurScrollBarZoomModeOnMsg, reinterpret_cast<WPARAM>(static_cast<IZoomTime*>(this)), 0);
        break;
    default:
        break;
    }
    CScrollBar::OnLButtonDown(nFlags, point);
}

void COurScrollBar::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The second of two quick clicks arrives as a double click. Treated as a press, it steps again
    // instead of being lost.
    if (HitTest(point) == hitArrow)
    {
        OnLButtonDown(nFlags, point);
        return;
    }
    CScrollBar::OnLButtonDblClk(nFlags, point);
}

void COurScrollBar::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPageTimer && nIDEvent != kLineTimer)
    {
        CScrollBar::OnTimer(nIDEvent);
        return;
    }
    // Stopped while the owner handles the step and set again at the end, which also turns the
    // first wait of 500 ms into a pace of 100 ms.
    KillTimer(nIDEvent);
    CPoint pt;
    ::GetCursorPos(&pt);
    // A timer message carries no pointer position, so it is fetched and converted from screen to
    // client coordinates.
    ScreenToClient(&pt);
    int nHit = HitTest(pt);
    bool bWanted = nIDEvent == kPageTimer ? nHit == hitTrack : nHit == hitArrow;
    if (bWanted && m_nRepeatCode >= 0)
    {
        // A page step repeats only while the pointer is still on its side of the thumb, so the
        // steps stop once the thumb has reached it.
        CRect thumb = GetThumbRect();
        int nAt = Along(pt, IsVertical());
        bool bBeyond = nAt >= (IsVertical() ? thumb.top : thumb.left);
        bool bSameSide = (m_nRepeatCode == SB_PAGEDOWN || m_nRepeatCode == SB_LINEDOWN) == bBeyond;
        // An arrow needs no check of the side: its code was fixed at the press, so sliding onto
        // the other arrow goes on in the first direction.
        if (nIDEvent == kLineTimer || bSameSide)
            Notify(m_nRepeatCode, m_si.nPos);
    }
    // Set again even when no step was sent, so the repeat resumes when the pointer returns to the
    // pressed part.
    SetTimer(nIDEvent, 100, nullptr);
}

void COurScrollBar::ZoomDragMove(CPoint point)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    bool bVert = IsVertical();
    // The point (-1, -1) marks a drag that has not moved yet. Its first move is measured from the
    // thumb centre.
    if (m_ptLast.x == -1 && m_ptLast.y == -1)
        m_ptLast = ThumbCentre();
    int nMain = Along(point, bVert) - Along(m_ptLast, bVert);
    int nCross = Across(point, bVert) - Across(m_ptLast, bVert);
    if (m_pScrollMgr != nullptr)
    {
        // The larger part of the move decides: across the bar zooms, along it scrolls. Equal parts
        // scroll.
        if (std::abs(nMain) < std::abs(nCross))
        {
            double dZoom;
            if (m_bZoomByValue)
                dZoom = m_pScrollMgr->GetZoom() - 0.5 * nCross;
            else
            {
                CRect track = GetTrackRect(), thumb = GetThumbRect();
                int nTrack = bVert ? track.Height() : track.Width();
                // The move across sets a wished-for thumb length, and the zoom is the one that
                // fits the matching number of units. On a vertical bar with thumb 34, track 170
                // and range 0 to 99, a move of 8 adds 14. The length 48 then stands for 28 units.
                int nLength = (bVert ? thumb.Height() : thumb.Width()) + static_cast<int>(nCross * (bVert ? 1.75 : 1.0));
                nLength = std::min(nLength, nTrack);
                // A thumb of less than one pixel would leave no units to fit, so the zoom grows by
                // one percent instead.
                if (nLength < 1 || nTrack <= 0)
                    dZoom = m_pScrollMgr->GetZoom() * 1.01;
                else if (m_si.nMax <= m_si.nMin)
                    dZoom = m_pScrollMgr->GetZoom();  // an empty range zooms nothing
                else
                    dZoom = m_pScrollMgr->ZoomToFit(RoundToInt(static_cast<double>(nLength) / nTrack * (static_cast<double>(m_si.nMax) - m_si.nMin)));
            }
            m_pScrollMgr->SetZoomAt(dZoom, m_nZoomAnchor, m_fZoomAnchor, TRUE);
        }
        else if (auto* pV = dynamic_cast<CVScrollMgr*>(m_pScrollMgr); pV != nullptr && bVert)
        {
            ComputeAnchor();
            pV->ScrollBy(nMain, FALSE);
        }
        else if (auto* pH = dynamic_cast<CHScrollMgr<LONG>*>(m_pScrollMgr); pH != nullptr && !bVert)
        {
            LONG nUnits = pH->PixelsToUnits(nMain);
            // The anchor moves to the unit that will be at the thumb centre after the scroll, so a
            // following zoom holds the new place. A negative answer leaves the old anchor.
            LONG nAfter = pH->PositionAfterScroll(nUnits);
            if (nAfter >= 0)
            {
                CPoint centre = ThumbCentre();
                m_nZoomAnchor = static_cast<int>(nAfter + pH->PixelsToUnits(Along(centre, bVert)));
            }
            pH->ScrollBy(nUnits, FALSE);
        }
    }
    m_ptLast = point;
    // The pointer goes back to the thumb centre, except when it stands on an odd line across
    // the bar before the monitor's last one (so small moves across are not lost).
    CPoint ptScreen = point;
    ClientToScreen(&ptScreen);
    CRect monitor = GetMonitorRect(ptScreen);
    int nMonitorEnd = bVert ? monitor.right : monitor.bottom;
    // The lowest bit tells odd lines from even ones: a client coordinate of 7 across the bar may
    // stay, 8 sends the pointer back.
    bool bKeep = (Across(point, bVert) & 1) != 0 && Across(ptScreen, bVert) < nMonitorEnd - 1;
    if (!bKeep)
    {
        CPoint centre = ThumbCentre();
        // The last point moves together with the pointer, or the jump back to the centre would
        // count as a move of its own.
        m_ptLast = centre;
        ClientToScreen(&centre);
        ::SetCursorPos(centre.x, centre.y);
    }
}

void COurScrollBar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (GetCapture() == this)
    {
        switch (m_nDragState)
        {
        case dragThumb:
        {
            CRect track = GetTrackRect(), thumb = GetThumbRect();
            bool bVert = IsVertical();
            int nFree = (bVert ? track.Height() - thumb.Height() : track.Width() - thumb.Width());
            int nStart = Along(point, bVert) + m_nDragOffset - (bVert ? track.top : track.left);
            // Held between 0 and the free track, so the thumb stops at the ends while the pointer
            // may go on.
            nStart = std::max(0, std::min(nStart, std::max(nFree, 0)));
            // The reverse of the offset in CalcThumb: with thumb 34 on a track of 170 the free
            // part is 136, and a start of 68 gives half of the span of 80, position 40. Without
            // free track the position is 0.
            int nPos = nFree > 0 ? RoundToInt(static_cast<double>(nStart) / nFree * (static_cast<double>(m_si.nMax) - m_si.nPage + 1)) : 0;
            // Stored before the owner is told, so the owner can ask for the full value. The redraw
            // comes afterwards and shows what the owner changed.
            m_si.nTrackPos = std::max(0, std::min(m_si.nMax, nPos));
            Notify(SB_THUMBTRACK, m_si.nTrackPos);
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            break;
        }
        case dragZoomVert:
        case dragZoomHorz:
            ZoomDragMove(point);
            break;
        default:
            break;
        }
    }
    else if (m_bZoomEnabled && GetZoomHandleRect().PtInRect(point))
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    CScrollBar::OnMouseMove(nFlags, point);
}

void COurScrollBar::RestoreCursor()
{
    // ShowCursor moves a counter by one, and the pointer is visible from 0 up, so the loop runs
    // until that is reached. Clearing the saved count makes a second call do nothing.
    if (s_nCursorCount < 0)
    {
        while (::ShowCursor(TRUE) < 0)
        {
        }
        s_nCursorCount = 0;
    }
}

void COurScrollBar::EndZoomMode()
{
    // The pointer is back before the owner hears that zoom mode has ended, and it comes back even
    // when the owner's window is gone.
    RestoreCursor();
    if (m_pOwner != nullptr && ::IsWindow(m_pOwner->m_hWnd))
        m_pOwner->SendMessage(g_uOurScrollBarZoomModeOffMsg, 0, 0);
}

void COurScrollBar::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (GetCapture() == this)
    {
        KillTimer(kPageTimer);
        KillTimer(kLineTimer);
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns, while the drag state is still
        // set. The flag keeps OnCaptureChanged from ending the drag a second time and sending the
        // owner another off message.
        m_bReleasing = TRUE;
        if (m_nDragState == dragZoomVert || m_nDragState == dragZoomHorz)
        {
            m_ptLast = CPoint(-1, -1);
            // The pointer is placed on the thumb centre while still hidden, so it reappears on the
            // handle.
            CPoint centre = ThumbCentre();
            ClientToScreen(&centre);
            ::SetCursorPos(centre.x, centre.y);
            EndZoomMode();
        }
        ::ReleaseCapture();
        m_bReleasing = FALSE;
        Invalidate(FALSE);
    }
    // Also done for a press that took no capture, since OnLButtonDown turned tracking on for that
    // one too.
    m_nDragState = dragNone;
    m_nDragOffset = 0;
    m_nRepeatCode = -1;
    if (m_pScrollMgr != nullptr)
        m_pScrollMgr->SetTracking(FALSE);
    CScrollBar::OnLButtonUp(nFlags, point);
}

void COurScrollBar::OnCaptureChanged(CWnd* pWnd)
{
    // The capture taken away in the middle of a drag: the pointer shows again and the owner
    // leaves zoom mode.
    if (!m_bReleasing && m_nDragState != dragNone)
    {
        KillTimer(kPageTimer);
        KillTimer(kLineTimer);
        // Noted before the state is cleared. The state must be cleared first, so that anything the
        // owner does in answer to the off message finds no drag in progress.
        bool bZoom = m_nDragState == dragZoomVert || m_nDragState == dragZoomHorz;
        m_nDragState = dragNone;
        m_nDragOffset = 0;
        m_nRepeatCode = -1;
        m_ptLast = CPoint(-1, -1);
        if (m_pScrollMgr != nullptr)
            m_pScrollMgr->SetTracking(FALSE);
        if (bZoom)
            EndZoomMode();
        else
            RestoreCursor();
        Invalidate(FALSE);
    }
    CScrollBar::OnCaptureChanged(pWnd);
}
