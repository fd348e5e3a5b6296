// Scroll bars of windows and scroll-bar controls: state, geometry, painting and tracking.

#include "UiInternal.h"

#include <algorithm>

namespace
{
// The state of a bar: a window's own bar, or a scroll-bar control's single one.
SCROLLINFO* StateOf(CUiWindow* w, int nBar, UINT** ppDisabled)
{
    // A control has only one bar, so SB_CTL shares slot 0 with SB_HORZ. The result points into the
    // window record, so it may be used only while the caller holds the UI lock.
    int index = nBar == SB_VERT ? 1 : 0;
    if (nBar != SB_HORZ && nBar != SB_VERT && nBar != SB_CTL)
        return nullptr;
    if (ppDisabled)
        *ppDisabled = &w->scrollDisabled[index];
    return &w->scroll[index];
}

// The highest position at which a full page still fits: 0..99 with a page of 10 gives 90. Pages of
// 0 and 1 both give 99. The result never falls below nMin, which keeps the bounds of the clamp in
// UiSetScrollState in order.
int MaxPos(const SCROLLINFO& si)
{
    int page = si.nPage > 0 ? static_cast<int>(si.nPage) - 1 : 0;
    return std::max(si.nMin, si.nMax - page);
}

// A control's bar fills its client area, while a window's own bar lies in the frame, which an
// ordinary client invalidation would not repaint.
void Redraw(HWND hwnd, int nBar)
{
    if (nBar == SB_CTL)
        InvalidateRect(hwnd, nullptr, TRUE);
    else
        RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}
}  // namespace

// A scroll-bar control keeps its state behind its messages (SBM_SETSCROLLINFO and
// SBM_GETSCROLLINFO), so that a control of another class (an owner-drawn bar) answers the same
// calls; the predefined class answers them from the window record.
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
    if (nBar == SB_CTL)
        return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(lpsi)));
    return UiSetScrollState(hwnd, nBar, lpsi, redraw);
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
    if (nBar == SB_CTL)
        return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
    return UiGetScrollState(hwnd, nBar, lpsi);
}

// Merges the fields chosen by fMask into the stored state and returns the resulting position.
// Range comes first, then page, then position, because each is limited by the ones before it.
int UiSetScrollState(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
    int pos;
    {
        // The inner block ends the lock before Redraw is called.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        SCROLLINFO* si = w ? StateOf(w, nBar, nullptr) : nullptr;
        if (!si || !lpsi)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (lpsi->fMask & SIF_RANGE)
        {
            // A reversed range collapses to one position: 10..5 is stored as 10..10.
            si->nMin = lpsi->nMin;
            si->nMax = std::max(lpsi->nMin, lpsi->nMax);
        }
        if (lpsi->fMask & SIF_PAGE)
            si->nPage = std::min<UINT>(lpsi->nPage, static_cast<UINT>(si->nMax - si->nMin + 1));
        if (lpsi->fMask & SIF_POS)
            si->nPos = lpsi->nPos;
        // This runs even without SIF_POS, since a new range or page can strand the old position.
        // At position 90 with a page of 10, cutting 0..99 to 0..49 pulls the position back to 40.
        si->nPos = std::clamp(si->nPos, si->nMin, MaxPos(*si));
        // UiScrollGeometry places the thumb by nTrackPos, so it has to follow each newly set
        // position.
        si->nTrackPos = si->nPos;
        pos = si->nPos;
    }
    if (redraw)
        Redraw(hwnd, nBar);
    return pos;
}

BOOL UiGetScrollState(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    SCROLLINFO* si = w ? StateOf(w, nBar, nullptr) : nullptr;
    if (!si || !lpsi)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the fields named in fMask are written; the caller's other fields keep what they held.
    if (lpsi->fMask & SIF_RANGE)
    {
        lpsi->nMin = si->nMin;
        lpsi->nMax = si->nMax;
    }
    if (lpsi->fMask & SIF_PAGE)
        lpsi->nPage = si->nPage;
    if (lpsi->fMask & SIF_POS)
        lpsi->nPos = si->nPos;
    if (lpsi->fMask & SIF_TRACKPOS)
        lpsi->nTrackPos = si->nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    // Read first, because SetScrollInfo returns the new position and the old one would be lost.
    int old = GetScrollPos(hWnd, nBar);
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, nPos, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    // Failure also reads as 0, so a caller cannot tell it from a real position of 0.
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO si{sizeof(si), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    // SetScrollInfo returns a position rather than success, so a bad window has to be caught here.
    if (!IsWindow(hWnd))
        return FALSE;
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!lpMinPos || !lpMaxPos || !GetScrollInfo(hWnd, nBar, &si))
        return FALSE;
    *lpMinPos = si.nMin;
    *lpMaxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    DWORD bits = wBar == SB_HORZ ? WS_HSCROLL : wBar == SB_VERT ? WS_VSCROLL : wBar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
    // The comma drops ShowWindow's result, which tells whether the window was visible before, not
    // whether the call worked.
    if (wBar == SB_CTL)
        return ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE), TRUE;
    DWORD changed;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        // An unknown wBar has left bits at 0 and is refused here together with an unknown window.
        if (!w || !bits)
            return FALSE;
        DWORD before = w->style;
        if (bShow)
            w->style |= bits;
        else
            w->style &= ~bits;
        // Exclusive or leaves only the bits that flipped: showing both bars when the horizontal
        // one is already there gives WS_VSCROLL alone. With no change, the frame update below is
        // skipped.
        changed = before ^ w->style;
        if (changed)
            UiWindowTreeChanged();
    }
    // SWP_FRAMECHANGED has the client area worked out again for the new style; the other flags
    // keep place, size, order and activation as they are. It runs after the lock is released.
    if (changed)
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return FALSE;
        if (wSBflags == SB_BOTH)
            w->scrollDisabled[0] = w->scrollDisabled[1] = wArrows;
        else if (wSBflags == SB_VERT)
            w->scrollDisabled[1] = wArrows;
        else
            w->scrollDisabled[0] = wArrows;
    }
    // Any value other than SB_CTL makes Redraw invalidate the whole frame, so passing SB_HORZ
    // covers the vertical bar as well.
    Redraw(hWnd, static_cast<int>(wSBflags == SB_CTL ? SB_CTL : SB_HORZ));
    return TRUE;
}

// Works out the bar, thumb and arrow length that both painting and tracking rely on, so what is
// drawn and what is hit agree. Returns false, with the outputs untouched, for an unknown window or
// one without the style bit of the bar asked for. Each output pointer may be null.
bool UiScrollGeometry(HWND hwnd, int bar, RECT* pBar, RECT* pThumb, int* pArrow)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return false;
    const RECT& c = w->rcClient;
    bool vert = bar == SB_VERT;
    RECT r;
    if (bar == SB_CTL)
    {
        vert = (w->style & SBS_VERT) != 0;
        r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        OffsetRect(&r, c.left, c.top);
    }
    else if (vert)
    {
        if (!(w->style & WS_VSCROLL))
            return false;
        // The client area has already been reduced for the bar, so the bar starts where the client
        // area ends.
        r = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    }
    else
    {
        if (!(w->style & WS_HSCROLL))
            return false;
        r = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    }
    int length = vert ? r.bottom - r.top : r.right - r.left;
    int thickness = vert ? r.right - r.left : r.bottom - r.top;
    // Arrows are square until the bar is too short for two of them: 17 thick and 20 long gives two
    // arrows of 10 and no track.
    int arrow = std::min(thickness, length / 2);
    const SCROLLINFO& si = w->scroll[bar == SB_CTL ? 0 : (vert ? 1 : 0)];
    int track = length - 2 * arrow;
    int range = si.nMax - si.nMin + 1;
    RECT thumb{0, 0, 0, 0};
    // The thumb stays empty when the track is too short, the page covers the whole range or the
    // window is disabled. Callers test for that with IsRectEmpty.
    if (track > 8 && range > static_cast<int>(si.nPage) && !(w->style & WS_DISABLED))
    {
        // The thumb takes the page's share of the track, but at least 8 pixels. A bar 134 long and
        // 17 thick has a track of 100; with range 0..99 and a page of 10 the thumb is 10. The
        // product is formed in 64 bits because a large range could overflow an int.
        int size = si.nPage ? std::max(8, static_cast<int>(static_cast<long long>(track) * si.nPage / range)) : std::min(arrow, track);
        size = std::min(size, track);
        int span = MaxPos(si) - si.nMin;
        // The travel left beside the thumb is mapped onto the reachable positions. In the same
        // example position 45 gives 90 * 45 / 90 = 45 pixels. A span of 0 must not reach the
        // division.
        int offset = span > 0 ? static_cast<int>(static_cast<long long>(track - size) * (si.nTrackPos - si.nMin) / span) : 0;
        offset = std::clamp(offset, 0, track - size);
        if (vert)
            thumb = RECT{r.left, r.top + arrow + offset, r.right, r.top + arrow + offset + size};
        else
            thumb = RECT{r.left + arrow + offset, r.top, r.left + arrow + offset + size, r.bottom};
    }
    if (pBar)
        *pBar = r;
    if (pThumb)
        *pThumb = thumb;
    if (pArrow)
        *pArrow = arrow;
    return true;
}

void UiPaintScrollBar(HWND hwnd, HDC hdc, int bar)
{
    RECT r, thumb;
    int arrow;
    if (!UiScrollGeometry(hwnd, bar, &r, &thumb, &arrow))
        return;
    bool vert = bar == SB_VERT || (bar == SB_CTL && (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT));
    // The background goes first, since the arrows and the thumb are drawn over it.
    FillRect(hdc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT first = vert ? RECT{r.left, r.top, r.right, r.top + arrow} : RECT{r.left, r.top, r.left + arrow, r.bottom};
    RECT last = vert ? RECT{r.left, r.bottom - arrow, r.right, r.bottom} : RECT{r.right - arrow, r.top, r.right, r.bottom};
    bool disabled = !IsWindowEnabled(hwnd);
    DrawFrameControl(hdc, &first, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | (disabled ? DFCS_INACTIVE : 0));
    DrawFrameControl(hdc, &last, DFC_SCROLL, (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | (disabled ? DFCS_INACTIVE : 0));
    if (!IsRectEmpty(&thumb))
        DrawEdge(hdc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// Runs a press on a bar from start to finish in its own message loop and returns only when it is
// over. An arrow or page press sends its code once, before the loop; a thumb press sends positions
// as the mouse moves. Every press that gets past the geometry check ends with SB_ENDSCROLL.
void UiTrackScrollBar(HWND hwnd, int bar, POINT screen)
{
    RECT r, thumb;
    int arrow;
    if (!UiScrollGeometry(hwnd, bar, &r, &thumb, &arrow))
        return;
    // Window coordinates of the press.
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    bool vert = bar == SB_VERT || (bar == SB_CTL && (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT));
    HWND target = hwnd;
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    LPARAM ctl = 0;
    if (bar == SB_CTL)
    {
        // A control reports to its parent and passes its own handle in lParam, so that the parent
        // can tell its bars apart; a window's own bar passes 0.
        target = GetParent(hwnd);
        ctl = reinterpret_cast<LPARAM>(hwnd);
        RECT cr;
        GetClientRect(hwnd, &cr);
        POINT c{screen.x, screen.y};
        ScreenToClient(hwnd, &c);
        p = c;
    }
    int along = vert ? p.y : p.x;
    int start = vert ? r.top : r.left, end = vert ? r.bottom : r.right;
    int thumbStart = vert ? thumb.top : thumb.left, thumbEnd = vert ? thumb.bottom : thumb.right;
    WORD code;
    bool tracking = false;
    // The arrows are tested before the thumb and the page areas. SB_LINEUP and SB_LINEDOWN have
    // the same values as the left and right codes, so one set serves both directions.
    if (along < start + arrow)
        code = SB_LINEUP;
    else if (along >= end - arrow)
        code = SB_LINEDOWN;
    else if (!IsRectEmpty(&thumb) && along >= thumbStart && along < thumbEnd)
    {
        tracking = true;
        code = SB_THUMBTRACK;
    }
    else if (!IsRectEmpty(&thumb) && along < thumbStart)
        code = SB_PAGEUP;
    else
        code = SB_PAGEDOWN;
    if (!tracking)
        SendMessage(target, msg, code, ctl);
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    // The distance from the thumb's start to the pointer is kept through the drag, so that the
    // thumb does not jump to put its edge under the mouse. It has meaning only when tracking.
    int grab = along - thumbStart;
    int trackPos = si.nPos;
    SetCapture(hwnd);
    MSG m;
    // The loop may end before any message is fetched, and the WM_QUIT test after it reads this
    // field.
    m.message = WM_NULL;
    // Losing the capture ends the loop, for instance when a handler called from here releases it
    // or gives it to another window.
    while (GetCapture() == hwnd)
    {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        {
            // Nothing queued and the button is up: the release went elsewhere.
            if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000))
                break;
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT)
            break;
        // Both flags are taken before the message is renamed below, because client messages carry
        // client coordinates and frame messages carry screen coordinates. The conversion further
        // down depends on the original kind.
        bool clientMouse = m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP;
        bool frameMouse = m.message == WM_NCMOUSEMOVE || m.message == WM_NCLBUTTONUP;
        if (m.hwnd == hwnd && (clientMouse || frameMouse))
        {
            if (m.message == WM_NCMOUSEMOVE)
                m.message = WM_MOUSEMOVE;
            if (m.message == WM_NCLBUTTONUP)
                m.message = WM_LBUTTONUP;
            if (tracking)
            {
                POINT s{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                if (clientMouse)
                    ClientToScreen(hwnd, &s);
                int a = vert ? s.y - wr.top : s.x - wr.left;
                if (bar == SB_CTL)
                {
                    POINT c = s;
                    ScreenToClient(hwnd, &c);
                    a = vert ? c.y : c.x;
                }
                int size = thumbEnd - thumbStart;
                int track = end - start - 2 * arrow - size;
                int span = MaxPos(si) - si.nMin;
                // Turns the pointer into thumb travel, held within the track when the mouse runs
                // past either end. With start 0, arrow 17, a travel of 90 and grab 4, a pointer at
                // 66 gives 45, and a span of 90 makes that position 45.
                int offset = std::clamp(a - grab - (start + arrow), 0, std::max(track, 0));
                trackPos = track > 0 ? si.nMin + static_cast<int>(static_cast<long long>(offset) * span / track) : si.nMin;
                {
                    // Only nTrackPos changes during the drag; nPos waits for the owner to set it.
                    // The block drops the lock before the message is sent.
                    CUiLockGuard lock(UiLock());
                    if (CUiWindow* w = UiFindLocked(hwnd))
                        w->scroll[bar == SB_VERT ? 1 : 0].nTrackPos = trackPos;
                }
                // The message has room for 16 bits only: position 70000 arrives as 4464. The full
                // value is in nTrackPos, which GetScrollInfo gives with SIF_TRACKPOS.
                if (m.message == WM_MOUSEMOVE)
                    SendMessage(target, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(trackPos)), ctl);
            }
            if (m.message == WM_LBUTTONUP)
                break;
            continue;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)
            break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // This loop has taken WM_QUIT off the queue, so it is posted again for the outer message loop
    // to see.
    if (m.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(m.wParam));
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // The final position has to come before SB_ENDSCROLL, which closes the sequence.
    if (tracking)
        SendMessage(target, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(trackPos)), ctl);
    SendMessage(target, msg, SB_ENDSCROLL, ctl);
}
