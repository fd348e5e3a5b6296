// System metrics, parameters and dialog base units of the layer's screen (the monitors are in
// Monitors.cpp).

#include "UiInternal.h"
#include "MonitorsInternal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Answers queries about the screen's sizes and settings, mostly from fixed values, with the screen
// sizes worked out from the monitor functions at each call, so a change of monitors shows at once.
// SystemParametersInfo takes its bar, caption and menu sizes from GetSystemMetrics, which keeps
// the two in step. The animation flag here is the only state; it starts on and lasts as long as
// the process.
BOOL g_animation = TRUE;
}  // namespace

int GetSystemMetrics(int nIndex)
{
    // The primary monitor is the screen; the virtual screen is the union of all monitors.
    RECT primary = UiPrimaryMonitorRect();
    int width = primary.right - primary.left, height = primary.bottom - primary.top;
    switch (nIndex)
    {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXTRACK: return width;
    case SM_CYSCREEN: case SM_CYMAXTRACK: return height;
    // The height less one caption of 19: a screen 1080 high gives 1061.
    case SM_CYFULLSCREEN: return height - 19;
    // The excess of 8 equals two sizing frames of 4, so 1920 gives 1928.
    case SM_CXMAXIMIZED: return width + 8;
    case SM_CYMAXIMIZED: return height + 8;
    case SM_XVIRTUALSCREEN: return UiVirtualScreenRect().left;
    case SM_YVIRTUALSCREEN: return UiVirtualScreenRect().top;
    // The left edge can be negative, so the width is a difference: monitors spanning -1280..0 and
    // 0..1920 give 3200.
    case SM_CXVIRTUALSCREEN: return UiVirtualScreenRect().right - UiVirtualScreenRect().left;
    case SM_CYVIRTUALSCREEN: return UiVirtualScreenRect().bottom - UiVirtualScreenRect().top;
    case SM_CMONITORS: return UiMonitorCount();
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
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: return 1;
    // An unknown index gives 0 and sets no error, so it looks the same as a metric whose value is
    // 0.
    default: return 0;
    }
}

// The second and fourth parameters are ignored, so setting the animation flag changes only the
// value in memory, whatever the update flags say.
BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT)
{
    switch (uiAction)
    {
    case SPI_GETWORKAREA:
        if (!pvParam)
            return FALSE;
        *static_cast<RECT*>(pvParam) = UiPrimaryWorkArea();
        return TRUE;
    case SPI_GETNONCLIENTMETRICS:
    {
        auto* m = static_cast<NONCLIENTMETRICS*>(pvParam);
        // The shorter size leaves out iPaddedBorderWidth. This works because that int is the last
        // member, so the offsets of all the others stay the same.
        UINT full = sizeof(NONCLIENTMETRICS), old = full - sizeof(int);
        if (!m || (m->cbSize != full && m->cbSize != old))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        UINT size = m->cbSize;
        // The answer is built in full here and only the caller's cbSize bytes are copied out, so a
        // caller with the shorter structure is not written past its end.
        NONCLIENTMETRICS n{};
        n.cbSize = size;
        n.iBorderWidth = 1;
        n.iScrollWidth = n.iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
        n.iCaptionWidth = n.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
        n.iSmCaptionWidth = n.iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
        n.iMenuWidth = n.iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
        auto font = [](LOGFONT& lf, LONG weight) {
            lf = LOGFONT{};
            // A negative height asks for the character height without internal leading.
            lf.lfHeight = -11;
            lf.lfWeight = weight;
            const char16_t face[] = u"Tahoma";
            // Only the six letters are copied; the terminator comes from the structure having been
            // cleared first.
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
        // Any nonzero value is stored as TRUE, so a later query gives back 1 rather than the
        // number passed in.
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

LONG GetDialogBaseUnits()
{
    // 6 in the low word and 13 in the high word make 851974.
    return MAKELONG(6, 13);
}
