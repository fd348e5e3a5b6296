// Common controls: the progress bar, and the registration of the common control classes
// (trackbars, tab controls and tooltips have files of their own).

#include "CommonControlsInternal.h"
#include "CControlPaint.h"
#include "TreeViewApi.h"
#include "ListViewApi.h"

#include <algorithm>

namespace
{
// Keeps the state of progress bars in a table keyed by window handle and registers the window
// classes of the common controls, the progress bar among them. ProgressProc copies a bar's record
// out under the UI lock, works on the copy, and puts a change back through its store lambda, which
// also asks for a repaint. Painting uses that copy too, so no lock is held while drawing.
// InitCommonControls ties each class name to its window procedure and has to run before a window
// of such a class is created.
struct CProgress
{
    int low = 0, high = 100, pos = 0, step = 10;
};

// The table is allocated once and not deleted, so it outlives static destruction at exit. Hold
// UiLock around each access.
std::unordered_map<uintptr_t, CProgress>& Progresses()
{
    static auto* table = new std::unordered_map<uintptr_t, CProgress>();
    return *table;
}
// A missing entry is created with the defaults, so a new bar needs no WM_CREATE handling.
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
    // Writes the whole copy back, then invalidates once the lock is released.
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
        // std::clamp needs its lower bound first; min and max keep that true for a reversed range
        // such as 100 to 0.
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
    // A step past the top wraps round: with range 0 to 100, position 95 and step 10, 105 becomes
    // 5.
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
    case WM_PRINTCLIENT:
    {
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        RECT inner = rc;
        DrawEdge(hdc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        FillRect(hdc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        // At least 1, so an empty range does not divide by zero below.
        int span = std::max(p.high - p.low, 1);
        bool vert = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
        RECT bar = inner;
        // Multiplying in 64 bits avoids overflow: position 25 of 0 to 100 in a width of 200 fills
        // 50 pixels.
        if (vert)
            bar.top = inner.bottom - static_cast<int>(static_cast<long long>(p.pos - p.low) * (inner.bottom - inner.top) / span);
        else
            bar.right = inner.left + static_cast<int>(static_cast<long long>(p.pos - p.low) * (inner.right - inner.left) / span);
        FillRect(hdc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
        return 0;
    }
    // The record goes with the window, so a reused handle value starts from the defaults.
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

}  // namespace

void InitCommonControls()
{
    struct
    {
        const char16_t* name;
        WNDPROC proc;
    } classes[] = {{TRACKBAR_CLASS, UiTrackbarProc}, {WC_TABCONTROL, UiTabControlProc}, {PROGRESS_CLASS, ProgressProc}, {TOOLTIPS_CLASS, UiTooltipProc}, {WC_TREEVIEW, UiTreeViewProc}, {WC_LISTVIEW, UiListViewProc}};
    // Each lays out what it draws over its whole client area: a size change repaints all of it.
    for (const auto& c : classes)
    {
        WNDCLASS wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = c.proc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // A class background may be a system colour index plus one, which keeps index 0 distinct
        // from no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
}
