// System metrics, parameters, monitors and dialog base units of the layer's screen.

#include "UiInternal.h"

#include <algorithm>
#include <cstring>

namespace
{
int g_screenWidth = 1920;
int g_screenHeight = 1080;
BOOL g_animation = TRUE;
const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));
}  // namespace

int GetSystemMetrics(int nIndex)
{
    switch (nIndex)
    {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXTRACK: return g_screenWidth;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: case SM_CYMAXTRACK: return g_screenHeight;
    case SM_CYFULLSCREEN: return g_screenHeight - 19;
    case SM_CXMAXIMIZED: return g_screenWidth + 8;
    case SM_CYMAXIMIZED: return g_screenHeight + 8;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXSMSIZE: case SM_CYSMSIZE: return 12;
    case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 18;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: case SM_CMONITORS: return 1;
    default: return 0;
    }
}

BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT)
{
    switch (uiAction)
    {
    case SPI_GETWORKAREA:
        if (!pvParam)
            return FALSE;
        *static_cast<RECT*>(pvParam) = RECT{0, 0, g_screenWidth, g_screenHeight};
        return TRUE;
    case SPI_GETNONCLIENTMETRICS:
    {
        auto* m = static_cast<NONCLIENTMETRICS*>(pvParam);
        UINT full = sizeof(NONCLIENTMETRICS), old = full - sizeof(int);
        if (!m || (m->cbSize != full && m->cbSize != old))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        UINT size = m->cbSize;
        NONCLIENTMETRICS n{};
        n.cbSize = size;
        n.iBorderWidth = 1;
        n.iScrollWidth = n.iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
        n.iCaptionWidth = n.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
        n.iSmCaptionWidth = n.iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
        n.iMenuWidth = n.iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
        auto font = [](LOGFONT& lf, LONG weight) {
            lf = LOGFONT{};
            lf.lfHeight = -11;
            lf.lfWeight = weight;
            const char16_t face[] = u"Tahoma";
            std::copy(face, face + 6, lf.lfFaceName);
        };
        font(n.lfCaptionFont, FW_BOLD);
        font(n.lfSmCaptionFont, FW_BOLD);
        font(n.lfMenuFont, FW_NORMAL);
        font(n.lfStatusFont, FW_NORMAL);
        font(n.lfMessageFont, FW_NORMAL);
        std::memcpy(m, &n, size);
        return TRUE;
    }
    case SPI_GETANIMATION:
        if (!pvParam)
            return FALSE;
        static_cast<ANIMATIONINFO*>(pvParam)->iMinAnimate = g_animation;
        return TRUE;
    case SPI_SETANIMATION:
        if (!pvParam)
            return FALSE;
        g_animation = static_cast<ANIMATIONINFO*>(pvParam)->iMinAnimate ? TRUE : FALSE;
        return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
        if (!pvParam)
            return FALSE;
        *static_cast<BOOL*>(pvParam) = TRUE;
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
        if (!pvParam)
            return FALSE;
        *static_cast<UINT*>(pvParam) = 3;
        return TRUE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

static HMONITOR MonitorFor(const RECT& rc, DWORD dwFlags)
{
    RECT screen{0, 0, g_screenWidth, g_screenHeight};
    RECT inter;
    if (IntersectRect(&inter, &rc, &screen) || dwFlags != MONITOR_DEFAULTTONULL)
        return kMonitor;
    return nullptr;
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
    if (rc.right <= rc.left)
        rc.right = rc.left + 1;
    if (rc.bottom <= rc.top)
        rc.bottom = rc.top + 1;
    return MonitorFor(rc, dwFlags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    RECT rc;
    if (!GetWindowRect(hwnd, &rc))
        return dwFlags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
    return MonitorFromRect(&rc, dwFlags);
}

BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    if (hMonitor != kMonitor || !lpmi || lpmi->cbSize < sizeof(MONITORINFO))
        return FALSE;
    lpmi->rcMonitor = RECT{0, 0, g_screenWidth, g_screenHeight};
    lpmi->rcWork = lpmi->rcMonitor;
    lpmi->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    return MAKELONG(6, 13);
}
