// Common controls: progress bar and (storage-only) tooltips, and the registration of the
// common control classes (trackbars and tab controls have files of their own).

#include "CommonControlsInternal.h"

#include <algorithm>

namespace
{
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
    } classes[] = {{TRACKBAR_CLASS, UiTrackbarProc}, {WC_TABCONTROL, UiTabControlProc}, {PROGRESS_CLASS, ProgressProc}, {TOOLTIPS_CLASS, TooltipProc}};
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
