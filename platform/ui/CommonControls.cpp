// Common controls: trackbar, progress bar and (storage-only) tooltips.

#include "UiInternal.h"

#include <algorithm>

namespace
{
struct CTrackbar
{
    int min = 0, max = 100, pos = 0, page = 20, line = 1;
    int selStart = 0, selEnd = 0;
    bool dragging = false;
};

struct CProgress
{
    int low = 0, high = 100, pos = 0, step = 10;
};

struct CTool
{
    TOOLINFO info{};
    std::u16string text;
};

struct CTooltip
{
    std::vector<CTool> tools;
    bool active = true;
    int maxWidth = -1;
};

std::unordered_map<uintptr_t, CTrackbar>& Trackbars()
{
    static auto* table = new std::unordered_map<uintptr_t, CTrackbar>();
    return *table;
}
std::unordered_map<uintptr_t, CProgress>& Progresses()
{
    static auto* table = new std::unordered_map<uintptr_t, CProgress>();
    return *table;
}
std::unordered_map<uintptr_t, CTooltip>& Tooltips()
{
    static auto* table = new std::unordered_map<uintptr_t, CTooltip>();
    return *table;
}

template <class T> T& Of(std::unordered_map<uintptr_t, T>& table, HWND hwnd)
{
    return table[reinterpret_cast<uintptr_t>(hwnd)];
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
    int span = std::max(t.max - t.min, 1);
    if (vert)
    {
        int cx = (rc.left + rc.right) / 2;
        *channel = RECT{cx - 2, rc.top + thumbLong / 2 + 2, cx + 2, rc.bottom - thumbLong / 2 - 2};
        int length = channel->bottom - channel->top;
        int y = channel->top + static_cast<int>(static_cast<long long>(t.pos - t.min) * length / span);
        *thumb = RECT{cx - thumbShort / 2, y - thumbLong / 2, cx + thumbShort / 2, y + thumbLong / 2};
    }
    else
    {
        int cy = (rc.top + rc.bottom) / 2;
        *channel = RECT{rc.left + thumbLong / 2 + 2, cy - 2, rc.right - thumbLong / 2 - 2, cy + 2};
        int length = channel->right - channel->left;
        int x = channel->left + static_cast<int>(static_cast<long long>(t.pos - t.min) * length / span);
        *thumb = RECT{x - thumbLong / 2, cy - thumbShort / 2, x + thumbLong / 2, cy + thumbShort / 2};
    }
}

void NotifyScroll(HWND hwnd, WORD code, int pos)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

int PosFromPoint(HWND hwnd, const CTrackbar& t, POINT p)
{
    RECT channel, thumb;
    TrackbarGeometry(hwnd, t, &channel, &thumb);
    bool vert = Vertical(hwnd);
    int length = vert ? channel.bottom - channel.top : channel.right - channel.left;
    int along = vert ? p.y - channel.top : p.x - channel.left;
    if (length <= 0)
        return t.min;
    long long v = t.min + (static_cast<long long>(std::clamp(along, 0, length)) * (t.max - t.min) + length / 2) / length;
    return static_cast<int>(v);
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto redraw = [&] { InvalidateRect(hwnd, nullptr, TRUE); };
    CTrackbar t;
    {
        CUiLockGuard lock(UiLock());
        t = Of(Trackbars(), hwnd);
    }
    auto store = [&](const CTrackbar& v) {
        CUiLockGuard lock(UiLock());
        Of(Trackbars(), hwnd) = v;
    };
    // After a change of position or range: the position back inside the range, stored, and
    // the control redrawn when wParam asks for it.
    auto setPos = [&](int pos) -> LRESULT {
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
    case TBM_CLEARTICS:
    case TBM_SETTICFREQ:
    case TBM_SETTHUMBLENGTH:
        return TRUE;
    case TBM_GETNUMTICS:
        return 2;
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
            SetCapture(hwnd);
            return 0;
        }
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
            t.dragging = false;
            store(t);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            NotifyScroll(hwnd, TB_THUMBPOSITION, t.pos);
            NotifyScroll(hwnd, TB_ENDTRACK, t.pos);
        }
        return 0;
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
        default: return 0;
        }
        t.pos = std::clamp(t.pos, t.min, std::max(t.min, t.max));
        store(t);
        if (t.pos != old)
            redraw();
        NotifyScroll(hwnd, code, t.pos);
        NotifyScroll(hwnd, TB_ENDTRACK, t.pos);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        HWND parent = GetParent(hwnd);
        HBRUSH bk = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                                                  reinterpret_cast<LPARAM>(hwnd)))
                           : nullptr;
        FillRect(hdc, &rc, bk ? bk : GetSysColorBrush(COLOR_BTNFACE));
        RECT channel, thumb;
        TrackbarGeometry(hwnd, t, &channel, &thumb);
        DrawEdge(hdc, &channel, EDGE_SUNKEN, BF_RECT);
        if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_NOTHUMB))
            DrawEdge(hdc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
    {
        CUiLockGuard lock(UiLock());
        Trackbars().erase(reinterpret_cast<uintptr_t>(hwnd));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CProgress p;
    {
        CUiLockGuard lock(UiLock());
        p = Of(Progresses(), hwnd);
    }
    auto store = [&] {
        {
            CUiLockGuard lock(UiLock());
            Of(Progresses(), hwnd) = p;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
    };
    int old = p.pos;
    switch (msg)
    {
    case PBM_SETRANGE:
    {
        LRESULT prev = MAKELRESULT(p.low, p.high);
        p.low = LOWORD(lParam);
        p.high = HIWORD(lParam);
        store();
        return prev;
    }
    case PBM_SETRANGE32:
    {
        LRESULT prev = MAKELRESULT(p.low, p.high);
        p.low = static_cast<int>(wParam);
        p.high = static_cast<int>(lParam);
        store();
        return prev;
    }
    case PBM_GETRANGE:
        if (lParam)
            *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{p.low, p.high};
        return wParam ? p.low : p.high;
    case PBM_SETPOS:
        p.pos = std::clamp(static_cast<int>(wParam), std::min(p.low, p.high), std::max(p.low, p.high));
        store();
        return old;
    case PBM_DELTAPOS:
        p.pos = std::clamp(p.pos + static_cast<int>(wParam), std::min(p.low, p.high), std::max(p.low, p.high));
        store();
        return old;
    case PBM_SETSTEP:
    {
        int prev = p.step;
        p.step = static_cast<int>(wParam);
        store();
        return prev;
    }
    case PBM_STEPIT:
        p.pos += p.step;
        if (p.pos > p.high)
            p.pos = p.low + (p.pos - p.high);
        store();
        return old;
    case PBM_GETPOS:
        return p.pos;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        RECT inner = rc;
        DrawEdge(hdc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        FillRect(hdc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        int span = std::max(p.high - p.low, 1);
        bool vert = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
        RECT bar = inner;
        if (vert)
            bar.top = inner.bottom - static_cast<int>(static_cast<long long>(p.pos - p.low) * (inner.bottom - inner.top) / span);
        else
            bar.right = inner.left + static_cast<int>(static_cast<long long>(p.pos - p.low) * (inner.right - inner.left) / span);
        FillRect(hdc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
    {
        CUiLockGuard lock(UiLock());
        Progresses().erase(reinterpret_cast<uintptr_t>(hwnd));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

bool SameTool(const TOOLINFO& a, const TOOLINFO& b)
{
    return a.hwnd == b.hwnd && a.uId == b.uId;
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* ti = reinterpret_cast<TOOLINFO*>(lParam);
    CUiLockGuard lock(UiLock());
    CTooltip& tip = Of(Tooltips(), hwnd);
    auto find = [&](const TOOLINFO* key) -> CTool* {
        for (CTool& t : tip.tools)
            if (key && SameTool(t.info, *key))
                return &t;
        return nullptr;
    };
    auto textOf = [](const TOOLINFO* info) {
        if (!info || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACK || IS_INTRESOURCE(info->lpszText))
            return std::u16string();
        return std::u16string(info->lpszText);
    };
    switch (msg)
    {
    case TTM_ADDTOOL:
    {
        if (!ti)
            return FALSE;
        CTool tool{*ti, textOf(ti)};
        if (CTool* existing = find(ti))
            *existing = tool;
        else
            tip.tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOL:
        tip.tools.erase(std::remove_if(tip.tools.begin(), tip.tools.end(), [&](const CTool& t) { return ti && SameTool(t.info, *ti); }),
                        tip.tools.end());
        return 0;
    case TTM_NEWTOOLRECT:
        if (CTool* t = find(ti))
            t->info.rect = ti->rect;
        return 0;
    case TTM_UPDATETIPTEXT:
        if (CTool* t = find(ti))
        {
            t->info.lpszText = ti->lpszText;
            t->text = textOf(ti);
        }
        return 0;
    case TTM_GETTOOLINFO:
    case TTM_GETTEXT:
    {
        CTool* t = find(ti);
        if (!t)
            return FALSE;
        if (msg == TTM_GETTOOLINFO)
        {
            LPWSTR buffer = ti->lpszText;
            *ti = t->info;
            ti->lpszText = buffer;
        }
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK)
        {
            size_t n = std::min<size_t>(t->text.size(), 79);
            std::copy(t->text.begin(), t->text.begin() + static_cast<ptrdiff_t>(n), ti->lpszText);
            ti->lpszText[n] = 0;
        }
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tip.tools.size());
    case TTM_ACTIVATE:
        tip.active = wParam != 0;
        return 0;
    case TTM_SETMAXTIPWIDTH:
    {
        int prev = tip.maxWidth;
        tip.maxWidth = static_cast<int>(lParam);
        return prev;
    }
    case TTM_GETMAXTIPWIDTH:
        return tip.maxWidth;
    case TTM_RELAYEVENT:
    case TTM_SETDELAYTIME:
    case TTM_POP:
    case TTM_UPDATE:
    case TTM_WINDOWFROMPOINT:
        return 0;
    case WM_NCDESTROY:
        Tooltips().erase(reinterpret_cast<uintptr_t>(hwnd));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
}  // namespace

void InitCommonControls()
{
    struct
    {
        const char16_t* name;
        WNDPROC proc;
    } classes[] = {{TRACKBAR_CLASS, TrackbarProc}, {PROGRESS_CLASS, ProgressProc}, {TOOLTIPS_CLASS, TooltipProc}};
    for (const auto& c : classes)
    {
        WNDCLASS wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        wc.lpfnWndProc = c.proc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
}
