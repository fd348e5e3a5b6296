// The common control trackbar "msctls_trackbar32": a thumb that moves along a channel between
// a minimum and a maximum (the minimum at the left, or at the top with TBS_VERT), by the
// mouse (dragging the thumb, paging by a click beside it) and by the keys, reporting each move
// to the parent as WM_HSCROLL or WM_VSCROLL. Tick marks: the two ends, ticks set with
// TBM_SETTIC and, with TBS_AUTOTICKS, one every TBM_SETTICFREQ positions; a frequency of 0 or
// TBS_NOTICKS draws none.

#include "CommonControlsInternal.h"
#include "CControlPaint.h"
#include "ControlsInternal.h"

#include <algorithm>

namespace
{
// Keeps one record per trackbar window in a table keyed by the window handle and guarded by the UI
// lock. The window procedure copies the record, changes the copy and stores it before telling the
// parent, so a message the parent sends back during a notification already reads the new state.
// Painting, hit testing and dragging share one geometry calculation, with its inverse turning a
// mouse point into a position. The record appears with default values at the window's first
// message and goes at WM_NCDESTROY.
struct CTrackbar
{
    // Whenever the range changes, pos is clamped into it again. page is the step for a click
    // beside the thumb and for Page Up/Down, line the step for the arrow keys.
    int min = 0, max = 100, pos = 0, page = 20, line = 1;
    int selStart = 0, selEnd = 0;
    int ticFreq = 1;        // automatic ticks every ticFreq positions (TBS_AUTOTICKS); 0: no ticks
    std::vector<int> tics;  // ticks set with TBM_SETTIC, in order
    // True from a press on the thumb until the button is released or the capture is lost.
    bool dragging = false;
};

// A handle seen for the first time gets a default record, because operator[] inserts one. The
// caller must hold the UI lock for as long as it uses the reference.
template <class T> T& TrackbarStateOf(std::unordered_map<uintptr_t, T>& table, HWND hwnd)
{
    return table[reinterpret_cast<uintptr_t>(hwnd)];
}


// The table is allocated once and never destroyed, so it stays usable for messages that arrive
// while static objects are being torn down at exit.
std::unordered_map<uintptr_t, CTrackbar>& Trackbars()
{
    static auto* table = new std::unordered_map<uintptr_t, CTrackbar>();
    return *table;
}

bool Vertical(HWND hwnd)
{
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_VERT) != 0;
}

// Channel and thumb of a trackbar, client coordinates.
void TrackbarGeometry(HWND hwnd, const CTrackbar& t, RECT* channel, RECT* thumb)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool vert = Vertical(hwnd);
    int thumbLong = 10, thumbShort = 20;
    // At least 1, so an empty range such as 5..5 does not divide by zero. The 64-bit type keeps
    // max - min and the products below from overflowing int.
    long long span = std::max<long long>(static_cast<long long>(t.max) - t.min, 1);
    if (vert)
    {
        int cx = (rc.left + rc.right) / 2;
        *channel = RECT{cx - 2, rc.top + thumbLong / 2 + 2, cx + 2, rc.bottom - thumbLong / 2 - 2};
        int length = channel->bottom - channel->top;
        int y = channel->top + static_cast<int>((static_cast<long long>(t.pos) - t.min) * length / span);
        *thumb = RECT{cx - thumbShort / 2, y - thumbLong / 2, cx + thumbShort / 2, y + thumbLong / 2};
    }
    else
    {
        // Example: a 200 by 30 client area, range 0..100 and pos 50 give a channel from x 7 to 193
        // (length 186) and y 13 to 17. The thumb centre is 7 + 50 * 186 / 100 = 100, so the thumb
        // covers x 95 to 105 and y 5 to 25. The inset of 7 at each end leaves room for half the
        // thumb at the minimum and maximum.
        int cy = (rc.top + rc.bottom) / 2;
        *channel = RECT{rc.left + thumbLong / 2 + 2, cy - 2, rc.right - thumbLong / 2 - 2, cy + 2};
        int length = channel->right - channel->left;
        int x = channel->left + static_cast<int>((static_cast<long long>(t.pos) - t.min) * length / span);
        *thumb = RECT{x - thumbLong / 2, cy - thumbShort / 2, x + thumbLong / 2, cy + thumbShort / 2};
    }
}

// Sends synchronously, so the parent may call back into this control before it returns; callers
// store the new state first. Only the low 16 bits of the position fit in wParam (70000 arrives as
// 4464), so a parent with a larger range has to ask with TBM_GETPOS.
void NotifyScroll(HWND hwnd, WORD code, int pos)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// The inverse of the thumb placement in TrackbarGeometry, along the channel only; the distance
// across it does not matter.
int PosFromPoint(HWND hwnd, const CTrackbar& t, POINT p)
{
    RECT channel, thumb;
    TrackbarGeometry(hwnd, t, &channel, &thumb);
    bool vert = Vertical(hwnd);
    int length = vert ? channel.bottom - channel.top : channel.right - channel.left;
    int along = vert ? p.y - channel.top : p.x - channel.left;
    // A control too small for a channel has no scale. This must come before the clamp, which needs
    // ordered bounds, and before the division.
    if (length <= 0)
        return t.min;
    // Points beyond the channel count as its ends, and adding half the length rounds to the
    // nearest position. With length 186 and range 0..100, 94 pixels along gives (9400 + 93) / 186
    // = 51, where plain truncation would give 50.
    long long v = t.min + (static_cast<long long>(std::clamp(along, 0, length)) * (static_cast<long long>(t.max) - t.min) + length / 2) / length;
    return static_cast<int>(v);
}

// The positions that get a tick mark: none with TBS_NOTICKS or a tick frequency of 0;
// otherwise the two ends, the ticks set with TBM_SETTIC and, with TBS_AUTOTICKS, every
// frequency step from the minimum.
std::vector<int> TickPositions(HWND hwnd, const CTrackbar& t)
{
    std::vector<int> ticks;
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    if ((style & TBS_NOTICKS) || t.ticFreq <= 0 || t.max < t.min)
        return ticks;
    ticks.push_back(t.min);
    // The maximum is left to the step below, so 0..10 with a frequency of 3 gives 0, 3, 6, 9 and
    // then 10. The size limit bounds the work for a huge range with a small frequency, and the
    // 64-bit counter cannot wrap near the largest int.
    if (style & TBS_AUTOTICKS)
        for (long long p = static_cast<long long>(t.min) + t.ticFreq; p < t.max && ticks.size() < 4096; p += t.ticFreq)
            ticks.push_back(static_cast<int>(p));
    for (int tic : t.tics)
        ticks.push_back(tic);
    if (t.max != t.min)
        ticks.push_back(t.max);
    // A tick set by hand may coincide with an automatic one or an end. Sorting comes first because
    // unique drops only adjacent duplicates.
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

// Tick marks beside the channel: below it (right of it when vertical) unless TBS_TOP
// (TBS_LEFT), on both sides with TBS_BOTH.
void DrawTicks(HWND hwnd, HDC hdc, const CTrackbar& t, const RECT& channel)
{
    std::vector<int> ticks = TickPositions(hwnd, t);
    if (ticks.empty())
        return;
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    bool vert = (style & TBS_VERT) != 0;
    // TBS_LEFT has the same value as TBS_TOP, so one test serves both orientations: "before" is
    // above or left of the channel, "after" is below or right.
    bool before = (style & TBS_BOTH) || (style & TBS_TOP);
    bool after = (style & TBS_BOTH) || !(style & TBS_TOP);
    long long span = std::max<long long>(static_cast<long long>(t.max) - t.min, 1);
    int length = vert ? channel.bottom - channel.top : channel.right - channel.left;
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    for (int tick : ticks)
    {
        // The same scaling as for the thumb, so the thumb's centre lines up with the tick of its
        // position.
        int along = static_cast<int>((static_cast<long long>(tick) - t.min) * length / span);
        for (int side = 0; side < 2; ++side)
        {
            if ((side == 0 && !before) || (side == 1 && !after))
                continue;
            // A mark is 4 pixels long and 1 thick. It starts 8 pixels from the channel, exactly
            // where the 20 pixel wide thumb ends, so the thumb does not cover it.
            RECT mark;
            if (vert)
            {
                int y = channel.top + along;
                mark = side == 0 ? RECT{channel.left - 12, y, channel.left - 8, y + 1} : RECT{channel.right + 8, y, channel.right + 12, y + 1};
            }
            else
            {
                int x = channel.left + along;
                mark = side == 0 ? RECT{x, channel.top - 12, x + 1, channel.top - 8} : RECT{x, channel.bottom + 8, x + 1, channel.bottom + 12};
            }
            FillRect(hdc, &mark, ink);
        }
    }
}

}  // namespace

LRESULT CALLBACK UiTrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto redraw = [&] { InvalidateRect(hwnd, nullptr, TRUE); };
    // Everything below works on this copy. The lock is held only while copying in or out, not
    // while the parent is being notified.
    CTrackbar t;
    {
        CUiLockGuard lock(UiLock());
        t = TrackbarStateOf(Trackbars(), hwnd);
    }
    auto store = [&](const CTrackbar& v) {
        CUiLockGuard lock(UiLock());
        TrackbarStateOf(Trackbars(), hwnd) = v;
    };
    // After a change of position or range: the position back inside the range, stored, and
    // the control redrawn when wParam asks for it.
    auto setPos = [&](int pos) -> LRESULT {
        // The range can be set one end at a time, so min may exceed max for a while. The inner max
        // keeps the clamp's bounds ordered: with 0..100, a new minimum of 200 puts pos at 200
        // until the maximum follows.
        t.pos = std::clamp(pos, t.min, std::max(t.min, t.max));
        store(t);
        if (wParam)
            redraw();
        return 0;
    };
    switch (msg)
    {
    case TBM_GETPOS: return t.pos;
    case TBM_GETRANGEMIN: return t.min;
    case TBM_GETRANGEMAX: return t.max;
    case TBM_GETPAGESIZE: return t.page;
    case TBM_GETLINESIZE: return t.line;
    case TBM_GETSELSTART: return t.selStart;
    case TBM_GETSELEND: return t.selEnd;
    case TBM_SETPOS:
        return setPos(static_cast<int>(lParam));
    case TBM_SETRANGE:
        // Both ends are signed 16-bit values, so a low word of 0xFFFB means -5. The 32-bit
        // messages below take one end each.
        t.min = static_cast<SHORT>(LOWORD(lParam));
        t.max = static_cast<SHORT>(HIWORD(lParam));
        return setPos(t.pos);
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (msg == TBM_SETRANGEMIN ? t.min : t.max) = static_cast<int>(lParam);
        return setPos(t.pos);
    case TBM_SETPAGESIZE:
    {
        int old = t.page;
        t.page = static_cast<int>(lParam);
        store(t);
        return old;
    }
    case TBM_SETLINESIZE:
    {
        int old = t.line;
        t.line = static_cast<int>(lParam);
        store(t);
        return old;
    }
    case TBM_SETSEL:
        t.selStart = static_cast<SHORT>(LOWORD(lParam));
        t.selEnd = static_cast<SHORT>(HIWORD(lParam));
        store(t);
        return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
        (msg == TBM_SETSELSTART ? t.selStart : t.selEnd) = static_cast<int>(lParam);
        store(t);
        return 0;
    case TBM_CLEARSEL:
        t.selStart = t.selEnd = 0;
        store(t);
        return 0;
    case TBM_SETTIC:
    {
        int tic = static_cast<int>(lParam);
        if (tic < t.min || tic > t.max)
            return FALSE;
        // Inserting at the upper bound keeps the list sorted for TBM_GETTIC. Equal ticks are kept
        // here and merged only in TickPositions.
        t.tics.insert(std::upper_bound(t.tics.begin(), t.tics.end(), tic), tic);
        store(t);
        redraw();
        return TRUE;
    }
    case TBM_CLEARTICS:
        t.tics.clear();
        store(t);
        if (wParam)
            redraw();
        return 0;
    case TBM_SETTICFREQ:
        t.ticFreq = std::max(static_cast<int>(wParam), 0);
        store(t);
        redraw();
        return 0;
    case TBM_GETTIC:
        // The index counts only ticks set with TBM_SETTIC, while TBM_GETNUMTICS also counts the
        // ends and the automatic ticks.
        return wParam < t.tics.size() ? t.tics[wParam] : -1;
    case TBM_GETNUMTICS:
        return static_cast<LRESULT>(TickPositions(hwnd, t).size());
    case TBM_SETTHUMBLENGTH:
        return 0;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
    {
        RECT channel, thumb;
        TrackbarGeometry(hwnd, t, &channel, &thumb);
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = msg == TBM_GETTHUMBRECT ? thumb : channel;
        return 0;
    }
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    {
        SetFocus(hwnd);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT channel, thumb;
        TrackbarGeometry(hwnd, t, &channel, &thumb);
        if (PtInRect(&thumb, p))
        {
            t.dragging = true;
            store(t);
            // With the capture, moves and the release still arrive when the pointer leaves the
            // control.
            SetCapture(hwnd);
            return 0;
        }
        // The click only chooses the direction; the step is a whole page. From pos 50 with page
        // 20, a click at position 45 goes to 30, past the pointer.
        int target = PosFromPoint(hwnd, t, p);
        bool up = target < t.pos;
        t.pos = std::clamp(t.pos + (up ? -t.page : t.page), t.min, std::max(t.min, t.max));
        store(t);
        redraw();
        NotifyScroll(hwnd, up ? TB_PAGEUP : TB_PAGEDOWN, t.pos);
        NotifyScroll(hwnd, TB_ENDTRACK, t.pos);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t.dragging)
        {
            int pos = PosFromPoint(hwnd, t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Several pixels can map to one position, so the parent hears only about real changes.
            if (pos != t.pos)
            {
                t.pos = pos;
                store(t);
                redraw();
                NotifyScroll(hwnd, TB_THUMBTRACK, pos);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (t.dragging)
        {
            // Cleared and stored before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED back here at once and that call must find the drag already over.
            t.dragging = false;
            store(t);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            NotifyScroll(hwnd, TB_THUMBPOSITION, t.pos);
            NotifyScroll(hwnd, TB_ENDTRACK, t.pos);
        }
        return 0;
    // Another window took the capture: the drag ends at the last tracked position and the parent
    // gets no notification.
    case WM_CAPTURECHANGED:
        if (t.dragging)
        {
            t.dragging = false;
            store(t);
        }
        return 0;
    case WM_KEYDOWN:
    {
        int old = t.pos;
        WORD code;
        switch (wParam)
        {
        case VK_LEFT: case VK_UP: t.pos -= t.line; code = TB_LINEUP; break;
        case VK_RIGHT: case VK_DOWN: t.pos += t.line; code = TB_LINEDOWN; break;
        case VK_PRIOR: t.pos -= t.page; code = TB_PAGEUP; break;
        case VK_NEXT: t.pos += t.page; code = TB_PAGEDOWN; break;
        case VK_HOME: t.pos = t.min; code = TB_TOP; break;
        case VK_END: t.pos = t.max; code = TB_BOTTOM; break;
        // Other keys leave here, so code is always set when it is used below.
        default: return 0;
        }
        t.pos = std::clamp(t.pos, t.min, std::max(t.min, t.max));
        store(t);
        // A key pressed at the end of the range changes nothing to draw, but the parent is still
        // notified.
        if (t.pos != old)
            redraw();
        NotifyScroll(hwnd, code, t.pos);
        NotifyScroll(hwnd, TB_ENDTRACK, t.pos);
        return 0;
    }
    case WM_ERASEBKGND:
        // Painting fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    {
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The parent's static-control brush (the button face by default).
        FillRect(hdc, &rc, UiControls::CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
        RECT channel, thumb;
        TrackbarGeometry(hwnd, t, &channel, &thumb);
        // Drawn from back to front: the thumb comes last because it lies over the channel.
        DrawEdge(hdc, &channel, EDGE_SUNKEN, BF_RECT);
        DrawTicks(hwnd, hdc, t, channel);
        if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_NOTHUMB))
            DrawEdge(hdc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        return 0;
    }
    case WM_NCDESTROY:
    {
        // Windows may reuse a handle value, and a record left behind would give its old range and
        // position to a new trackbar.
        CUiLockGuard lock(UiLock());
        Trackbars().erase(reinterpret_cast<uintptr_t>(hwnd));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
