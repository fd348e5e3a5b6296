// The headless surfaces: pumping, pixels, PNG files and synthesised input.

#include "UiInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

// Drains the calling thread's queue without blocking and returns how many messages were
// dispatched. Input queued by HeadlessMouseInput or HeadlessKeyInput reaches its window procedure
// only once a pump like this one runs.
int HeadlessPumpMessages()
{
    int count = 0;
    MSG msg;
    // The bound ends the drain after 100000 messages, so a handler that keeps posting to itself
    // cannot hold the caller here for good.
    for (int guard = 0; guard < 100000; ++guard)
    {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            break;
        // PM_REMOVE has already taken the quit message off the queue, so it is posted again with
        // the same exit code for an outer loop to find. It is not counted.
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    return count;
}

// The clock is checked after the pump, so a time of 0 still drains the queue once.
int HeadlessPumpFor(DWORD dwMilliseconds)
{
    ULONGLONG end = GetTickCount64() + dwMilliseconds;
    int count = 0;
    for (;;)
    {
        count += HeadlessPumpMessages();
        ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        // Sleeps until input arrives, for at most 10 ms: with 25 ms left it waits up to 10, with 4
        // left up to 4. The check above guarantees end > now, so the unsigned subtraction cannot
        // wrap.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
    }
    return count;
}

// x and y are relative to the client area and may be negative to reach the frame. An unknown
// window, a missing surface or a point outside the window or surface gives CLR_INVALID.
COLORREF HeadlessGetPixel(HWND hWnd, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w)
        return CLR_INVALID;
    CUiWindow* top = UiTopLevelOf(w);
    if (!top->surface)
        return CLR_INVALID;
    // A child's pixels are read from its top-level window's surface, so the point is moved into
    // that window's space. With the top-level origin at (100,100) and the client origin at
    // (110,130), client point (5,5) becomes surface point (15,35).
    POINT to = UiWindowOrigin(top), co = UiClientOrigin(w);
    int sx = co.x - to.x + x, sy = co.y - to.y + y;
    RECT win{0, 0, w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top};
    // rcClient is relative to the window's own corner, so adding it turns the client point into a
    // window point that can be tested against the full window box.
    POINT inWindow{x + w->rcClient.left, y + w->rcClient.top};
    if (!PtInRect(&win, inWindow) || sx < 0 || sy < 0 || sx >= GdiSurfaceWidth(top->surface) || sy >= GdiSurfaceHeight(top->surface))
        return CLR_INVALID;
    GdiSurfaceFlush(top->surface);
    // The pixel holds red in bits 16-23, whereas COLORREF holds it in the low byte: 0x112233 here
    // comes back as 0x332211.
    uint32_t px = GdiSurfaceRow(top->surface, sy)[sx];
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

HRESULT HeadlessSaveWindowPng(HWND hWnd, const char* pszPath)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !pszPath)
        return E_INVALIDARG;
    CUiWindow* top = UiTopLevelOf(w);
    if (!top->surface)
        return E_INVALIDARG;
    POINT to = UiWindowOrigin(top), wo = UiWindowOrigin(w);
    // The window's rectangle within the top-level surface, frame included. Saving a child
    // therefore crops the shared surface to that child's area.
    RECT rc{wo.x - to.x, wo.y - to.y, wo.x - to.x + w->rcWindow.right - w->rcWindow.left, wo.y - to.y + w->rcWindow.bottom - w->rcWindow.top};
    return GdiSaveSurfacePng(top->surface, rc, pszPath, UiLayeredAlphaLocked(top));
}

HRESULT HeadlessSaveBitmapPng(HBITMAP hBitmap, const char* pszPath)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiBitmapOf(hBitmap);
    if (!bmp)
        return E_INVALIDARG;
    return GdiSaveSurfacePng(bmp, RECT{0, 0, GdiSurfaceWidth(bmp), GdiSurfaceHeight(bmp)}, pszPath);
}

// Sets pfDifferent to the share of pixels that differ: 3 pixels in a 10 by 10 image give 0.03.
// Images of unequal size return S_FALSE, which SUCCEEDED() accepts, and leave the value at 1.0, as
// do load failures.
HRESULT HeadlessComparePng(const char* pszPath, const char* pszReferencePath, int nChannelTolerance, double* pfDifferent)
{
    if (!pfDifferent)
        return E_POINTER;
    *pfDifferent = 1.0;
    if (!pszPath || !pszReferencePath)
        return E_INVALIDARG;
    // Cairo reports a failed load through the surface's status and never returns null, so both
    // surfaces can be destroyed at the end whatever happened.
    cairo_surface_t* a = cairo_image_surface_create_from_png(pszPath);
    cairo_surface_t* b = cairo_image_surface_create_from_png(pszReferencePath);
    HRESULT hr = S_OK;
    if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_surface_status(b) != CAIRO_STATUS_SUCCESS)
        hr = E_FAIL;
    else if (cairo_image_surface_get_width(a) != cairo_image_surface_get_width(b) ||
             cairo_image_surface_get_height(a) != cairo_image_surface_get_height(b))
        hr = S_FALSE;
    if (hr == S_OK)
    {
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // Each image keeps its own stride, since rows may be padded and the two files need not
        // decode to the same layout.
        const int strideA = cairo_image_surface_get_stride(a), strideB = cairo_image_surface_get_stride(b);
        const unsigned char* pa = cairo_image_surface_get_data(a);
        const unsigned char* pb = cairo_image_surface_get_data(b);
        long different = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const unsigned char* ca = pa + static_cast<ptrdiff_t>(y) * strideA + x * 4;
                const unsigned char* cb = pb + static_cast<ptrdiff_t>(y) * strideB + x * 4;
                // Compares the first three bytes of each four-byte pixel; the fourth is ignored.
                // With a tolerance of 2, values 10 and 12 match but 10 and 13 do not. The break
                // counts a pixel once even if several channels differ.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(static_cast<int>(ca[c]) - static_cast<int>(cb[c])) > nChannelTolerance)
                    {
                        ++different;
                        break;
                    }
            }
        *pfDifferent = w > 0 && h > 0 ? static_cast<double>(different) / (static_cast<double>(w) * h) : 0.0;
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return hr;
}

// Accepts top-level windows only, because children have no surface of their own to hand out here.
// Each out pointer may be null. The pixels are not copied, and the lock is held only until the
// return.
BOOL HeadlessGetSurface(HWND hWndTop, const BYTE** ppPixels, int* pcx, int* pcy, int* pcbStride)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWndTop);
    if (!w || w->parent || !w->surface)
        return FALSE;
    GdiSurfaceFlush(w->surface);
    if (ppPixels)
        *ppPixels = reinterpret_cast<const BYTE*>(GdiSurfaceRow(w->surface, 0));
    if (pcx)
        *pcx = GdiSurfaceWidth(w->surface);
    if (pcy)
        *pcy = GdiSurfaceHeight(w->surface);
    if (pcbStride)
        *pcbStride = GdiSurfaceWidth(w->surface) * 4;
    return TRUE;
}

BOOL HeadlessTakeSurfaceChanges(HWND hWndTop, RECT* prcChanged)
{
    // Cleared before any check, so a FALSE return leaves an empty rectangle. The dirty area is
    // taken from the surface even when prcChanged is null.
    if (prcChanged)
        *prcChanged = RECT{};
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWndTop);
    if (!w || w->parent || !w->surface)
        return FALSE;
    const RECT changed = GdiSurfaceTakeDirty(w->surface);
    if (prcChanged)
        *prcChanged = changed;
    return TRUE;
}

// Maps a button message to its index in asyncKeys; 0 marks moves and wheel messages, which change
// no button state.
static int ButtonKey(UINT msg)
{
    switch (msg)
    {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return VK_MBUTTON;
    default: return 0;
    }
}

// Takes screen coordinates, updates the shared input state under the lock, then queues one message
// for the chosen window. TRUE means the message was queued, not that it was handled.
BOOL HeadlessMouseInput(UINT uMsg, int xScreen, int yScreen, int nWheelDelta)
{
    HWND target = nullptr, left = nullptr;
    MSG msg{};
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        in.cursor = POINT{xScreen, yScreen};
        int vk = ButtonKey(uMsg);
        bool down = uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN || uMsg == WM_MBUTTONDOWN;
        bool up = uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP || uMsg == WM_MBUTTONUP;
        if (vk && down)
            in.asyncKeys[vk] |= 0x80;
        if (vk && up)
            in.asyncKeys[vk] &= ~0x80;
        bool wheel = uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL;
        // A live capture window takes everything. Without one, the wheel goes to the focus window
        // and other input to the window under the pointer.
        if (in.capture && UiFindLocked(in.capture))
            target = in.capture;
        else if (wheel && in.focus && UiFindLocked(in.focus))
            target = in.focus;
        else
            target = UiWindowFromPoint(in.cursor, true);
        // Looked up separately from the target, which may be the capture or focus window, because
        // leave tracking follows the pointer's real position.
        HWND under = UiWindowFromPoint(in.cursor, true);
        if (in.lastMouseWindow && in.lastMouseWindow != under)
            if (CUiWindow* lw = UiFindLocked(in.lastMouseWindow))
                if ((lw->trackFlags & TME_LEAVE) && in.capture != lw->hwnd)
                {
                    // The request is used up here, so one TME_LEAVE yields one WM_MOUSELEAVE until
                    // the window asks again.
                    lw->trackFlags &= ~TME_LEAVE;
                    left = lw->hwnd;
                }
        in.lastMouseWindow = under;
        if (CUiWindow* uw = UiFindLocked(under))
            uw->lastMoveTick = GetTickCount64();
        if (!target)
        {
            // Onto no window of ours: the window left still hears of it.
            if (left)
                PostMessage(left, WM_MOUSELEAVE, 0, 0);
            return FALSE;
        }
        CUiWindow* w = UiFindLocked(target);
        // Built after asyncKeys was updated, so a left press carries MK_LBUTTON and its release
        // does not.
        WORD keys = 0;
        if (in.asyncKeys[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
        if (in.asyncKeys[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
        if (in.asyncKeys[VK_MBUTTON] & 0x80) keys |= MK_MBUTTON;
        if (in.asyncKeys[VK_SHIFT] & 0x80) keys |= MK_SHIFT;
        if (in.asyncKeys[VK_CONTROL] & 0x80) keys |= MK_CONTROL;
        POINT co = UiClientOrigin(w);
        POINT client{xScreen - co.x, yScreen - co.y};
        UINT message = uMsg;
        if (down)
        {
            ULONGLONG now = GetTickCount64();
            // A second press counts as a double-click only for a CS_DBLCLKS class, with the same
            // window and button, and within the system's time and distance limits.
            bool dbl = (w->cls->style & CS_DBLCLKS) && in.lastClickWnd == target && in.lastClickMsg == uMsg &&
                       now - in.lastClickTick <= GetDoubleClickTime() &&
                       std::abs(in.lastClickPt.x - xScreen) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                       std::abs(in.lastClickPt.y - yScreen) <= GetSystemMetrics(SM_CYDOUBLECLK);
            if (dbl)
            {
                // The down and double-click codes are 2 apart for each button: 0x201 becomes
                // 0x203, and 0x204 becomes 0x206.
                message = uMsg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
                // Forgetting the window makes a third quick press start a new pair instead of
                // forming another double-click.
                in.lastClickWnd = nullptr;
            }
            else
            {
                in.lastClickWnd = target;
                in.lastClickMsg = uMsg;
                in.lastClickTick = now;
                in.lastClickPt = POINT{xScreen, yScreen};
            }
        }
        msg.hwnd = target;
        msg.message = message;
        msg.time = GetTickCount();
        msg.pt = POINT{xScreen, yScreen};
        if (wheel)
        {
            // The delta sits in the high word as a signed 16-bit value, so -120 is stored as
            // 0xFF88. Wheel messages carry screen coordinates, unlike the client messages below.
            msg.wParam = MAKEWPARAM(keys, static_cast<WORD>(static_cast<SHORT>(nWheelDelta)));
            msg.lParam = MAKELPARAM(xScreen, yScreen);
        }
        else
        {
            msg.wParam = keys;
            msg.lParam = MAKELPARAM(client.x, client.y);
            RECT clientBox{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
            // With capture set, the message stays a client one even outside the client box, so a
            // drag keeps getting client coordinates. Otherwise the code shifts down by 0x160,
            // turning 0x201 into 0xA1.
            if (!in.capture && !PtInRect(&clientBox, client) && message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
            {
                // Over the frame: the non-client message with the hit-test code.
                msg.message = message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
                msg.wParam = static_cast<WPARAM>(UiDefaultHitTest(target, POINT{xScreen, yScreen}));
                msg.lParam = MAKELPARAM(xScreen, yScreen);
            }
        }
    }
    // Posted ahead of the mouse message, so the leave is queued before the new window's input.
    if (left)
        PostMessage(left, WM_MOUSELEAVE, 0, 0);
    std::shared_ptr<CUiQueue> queue = UiPostTableGet(target);
    if (!queue)
        return FALSE;
    UiQueuePost(*queue, msg);
    return TRUE;
}

BOOL HeadlessMouseInputAt(HWND hWnd, UINT uMsg, int x, int y, int nWheelDelta)
{
    POINT p{x, y};
    if (!ClientToScreen(hWnd, &p))
        return FALSE;
    return HeadlessMouseInput(uMsg, p.x, p.y, nWheelDelta);
}

// Reads the active window back rather than trusting the call, so TRUE means hWnd really is active.
// A window that already was active also gives TRUE.
BOOL HeadlessDisplayFocus(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    if (GetWindowLongPtr(hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)
        return FALSE;
    if (GetActiveWindow() != hWnd)
        SetActiveWindow(hWnd);
    return GetActiveWindow() == hWnd;
}

BOOL HeadlessKeyInput(UINT vk, BOOL bDown)
{
    // The EX mapping keeps the 0xE0 prefix in the high byte, from which HeadlessKeyInputScan sets
    // the extended-key bit.
    return HeadlessKeyInputScan(vk, MapVirtualKey(vk, MAPVK_VK_TO_VSC_EX), bDown);
}

BOOL HeadlessKeyInputScan(UINT vk, UINT nScanCode, BOOL bDown)
{
    // vk indexes asyncKeys, so larger values are refused before any state is touched.
    if (vk > 255)
        return FALSE;
    MSG msg{};
    HWND target;
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        // Must be read before set() overwrites the state, as it supplies the previous-state bit of
        // lParam.
        bool wasDown = (in.asyncKeys[vk] & 0x80) != 0;
        auto set = [&](UINT k) {
            if (bDown)
                in.asyncKeys[k] |= 0x80;
            else
                in.asyncKeys[k] &= ~0x80;
        };
        set(vk);
        // A left or right modifier also updates its generic key, which the Alt test below and the
        // mouse code's MK_ flags read.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT)
            set(VK_SHIFT);
        if (vk == VK_LCONTROL || vk == VK_RCONTROL)
            set(VK_CONTROL);
        if (vk == VK_LMENU || vk == VK_RMENU)
            set(VK_MENU);
        bool alt = (in.asyncKeys[VK_MENU] & 0x80) != 0;
        // Keys go to the focus window. Without one they go to the active window as WM_SYSKEY
        // messages; with neither, the key state has still changed but FALSE is returned.
        target = in.focus && UiFindLocked(in.focus) ? in.focus : nullptr;
        bool sys = alt || vk == VK_F10 || !target;
        if (!target)
            target = in.active && UiFindLocked(in.active) ? in.active : nullptr;
        if (!target)
            return FALSE;
        // Releasing Alt has already cleared its state, so alt is false by now; this keeps the
        // release a WM_SYSKEYUP.
        if (vk == VK_MENU && !bDown)
            sys = true;
        UINT message = bDown ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        // Repeat count 1, with the scan code's low byte in bits 16-23. Scan code 0xE01D on a first
        // press without Alt gives 0x011D0001, and its release 0xC11D0001.
        LPARAM lParam = 1 | (static_cast<LPARAM>(nScanCode & 0xFF) << 16);
        if ((nScanCode & 0xFF00) == 0xE000)
            lParam |= static_cast<LPARAM>(1) << 24;
        if (alt)
            lParam |= static_cast<LPARAM>(1) << 29;
        if (wasDown)
            lParam |= static_cast<LPARAM>(1) << 30;
        if (!bDown)
            lParam |= static_cast<LPARAM>(1) << 31;
        msg = MSG{target, message, vk, static_cast<LPARAM>(static_cast<DWORD>(lParam)), GetTickCount(), in.cursor};
    }
    std::shared_ptr<CUiQueue> queue = UiPostTableGet(target);
    if (!queue)
        return FALSE;
    UiQueuePost(*queue, msg);
    return TRUE;
}
