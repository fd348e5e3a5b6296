// Monitors: the table of the layer's monitors with their work areas, and the monitor lookups.

#include "UiInternal.h"
#include "MonitorsInternal.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

namespace
{
// Answers the Win32 monitor queries from one mutex-guarded table of monitor and work rectangles.
// Entry 0 is the primary monitor, and a handle is just the table index plus a fixed base, so
// nothing is allocated or freed for it. HeadlessSetMonitors checks a new table completely and then
// swaps it in whole, so the table never becomes empty; front() and HandleOf(0) rely on that.
// Lookups that have a rectangle to go by end in MonitorFor, which searches a copy.
const UINT kMaxMonitors = 16;
// A base above zero keeps the primary's handle from being null: index 0 gives 0x10001, index 2
// gives 0x10003.
const uintptr_t kFirstHandle = 0x10001;

std::mutex g_lock;
std::vector<MORVANE_MONITOR> g_monitors{MORVANE_MONITOR{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};  // guarded by g_lock

std::vector<MORVANE_MONITOR> Monitors()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_monitors;
}

HMONITOR HandleOf(size_t index)
{
    return reinterpret_cast<HMONITOR>(kFirstHandle + index);
}

// An empty or inverted rectangle has area 0, which HeadlessSetMonitors uses as its test for a bad
// entry. The width is widened before the multiplication so that the product is formed in 64 bits.
LONGLONG Area(const RECT& r)
{
    return r.right > r.left && r.bottom > r.top ? static_cast<LONGLONG>(r.right - r.left) * (r.bottom - r.top) : 0;
}

// Squared distance between two rectangles (0 when they touch or overlap).
LONGLONG Distance(const RECT& a, const RECT& b)
{
    // Right and bottom edges are exclusive, hence the + 1: a ends at 1920, so its last column is
    // 1919, and b starting at 1930 gives dx = 11.
    LONGLONG dx = std::max<LONGLONG>({0, static_cast<LONGLONG>(b.left) - a.right + 1, static_cast<LONGLONG>(a.left) - b.right + 1});
    LONGLONG dy = std::max<LONGLONG>({0, static_cast<LONGLONG>(b.top) - a.bottom + 1, static_cast<LONGLONG>(a.top) - b.bottom + 1});
    return dx * dx + dy * dy;
}

// The monitor sharing most of rc; failing that, by the flags: none, the primary or the nearest.
HMONITOR MonitorFor(const RECT& rc, DWORD dwFlags)
{
    std::vector<MORVANE_MONITOR> monitors = Monitors();
    LONGLONG best = 0;
    size_t found = monitors.size();
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        RECT inter;
        // The strict comparison keeps the earlier monitor when two share equal parts of rc.
        if (IntersectRect(&inter, &rc, &monitors[i].rcMonitor) && Area(inter) > best)
        {
            best = Area(inter);
            found = i;
        }
    }
    if (found < monitors.size())
        return HandleOf(found);
    if (dwFlags == MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(0);
    if (dwFlags != MONITOR_DEFAULTTONEAREST)
        return nullptr;
    LONGLONG nearest = LLONG_MAX;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        LONGLONG d = Distance(rc, monitors[i].rcMonitor);
        if (d < nearest)
        {
            nearest = d;
            found = i;
        }
    }
    return HandleOf(found);
}
}  // namespace

RECT UiPrimaryMonitorRect()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_monitors.front().rcMonitor;
}

RECT UiPrimaryWorkArea()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_monitors.front().rcWork;
}

// The bounding box of the monitors, gaps included: {0, 0, 1920, 1080} and {1920, 0, 3200, 1024}
// give {0, 0, 3200, 1080}.
RECT UiVirtualScreenRect()
{
    std::lock_guard<std::mutex> lock(g_lock);
    RECT all = g_monitors.front().rcMonitor;
    for (const MORVANE_MONITOR& m : g_monitors)
        UnionRect(&all, &all, &m.rcMonitor);
    return all;
}

int UiMonitorCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int>(g_monitors.size());
}

// A null pointer or a zero count restores the default single monitor. Entries are gathered in a
// local vector, so a refused call leaves the current table as it was.
BOOL HeadlessSetMonitors(const MORVANE_MONITOR* pMonitors, UINT cMonitors)
{
    std::vector<MORVANE_MONITOR> monitors;
    if (!pMonitors || cMonitors == 0)
        monitors.push_back(MORVANE_MONITOR{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}});
    else
    {
        if (cMonitors > kMaxMonitors)
            return FALSE;
        for (UINT i = 0; i < cMonitors; ++i)
        {
            const MORVANE_MONITOR& m = pMonitors[i];
            RECT inter;
            // The work area must lie wholly inside its monitor: only then does intersecting the
            // two give back the work area unchanged.
            if (Area(m.rcMonitor) == 0 || Area(m.rcWork) == 0 || !IntersectRect(&inter, &m.rcWork, &m.rcMonitor) ||
                !EqualRect(&inter, &m.rcWork))
                return FALSE;
            monitors.push_back(m);
        }
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_monitors = std::move(monitors);
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags)
{
    return MonitorFor(RECT{pt.x, pt.y, pt.x + 1, pt.y + 1}, dwFlags);
}

HMONITOR MonitorFromRect(const RECT* lprc, DWORD dwFlags)
{
    if (!lprc)
        return nullptr;
    RECT rc = *lprc;
    // An empty rectangle would intersect no monitor, so it is grown to one pixel and looked up
    // like a point.
    if (rc.right <= rc.left)
        rc.right = rc.left + 1;
    if (rc.bottom <= rc.top)
        rc.bottom = rc.top + 1;
    return MonitorFor(rc, dwFlags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    RECT rc;
    // Without a window rectangle there is nothing to be near to, so MONITOR_DEFAULTTONEAREST also
    // gets the primary here.
    if (!GetWindowRect(hwnd, &rc))
        return dwFlags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
    return MonitorFromRect(&rc, dwFlags);
}

BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    if (!lpmi || lpmi->cbSize < sizeof(MONITORINFO))
        return FALSE;
    uintptr_t handle = reinterpret_cast<uintptr_t>(hMonitor);
    std::lock_guard<std::mutex> lock(g_lock);
    // The lower bound is tested first because the subtraction is unsigned and would wrap for a
    // smaller handle.
    if (handle < kFirstHandle || handle - kFirstHandle >= g_monitors.size())
        return FALSE;
    const MORVANE_MONITOR& m = g_monitors[handle - kFirstHandle];
    lpmi->rcMonitor = m.rcMonitor;
    lpmi->rcWork = m.rcWork;
    lpmi->dwFlags = handle == kFirstHandle ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
