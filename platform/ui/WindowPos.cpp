// Window geometry: rectangles, coordinate mapping, hit finding, position and size, z-order,
// show state and placement.

#include "ControlsApi.h"
#include "UiInternal.h"

#include <algorithm>
#include <cstring>

// Turns style bits and stored rectangles into geometry answers, and applies position, size, order
// and visibility changes to the CUiWindow records, which are looked up by handle under UiLock. A
// child's rcWindow is relative to its parent's client area, a top-level window's to the screen,
// and rcClient to the window's own corner. MoveWindow, BringWindowToTop, EndDeferWindowPos,
// ShowWindow and SetWindowPlacement make their changes through SetWindowPos. That function
// releases the lock before it sends a message and finds the record again afterwards, because a
// window procedure may have changed or destroyed the window meanwhile.
void UiComputeNcCalc(DWORD style, DWORD exStyle, bool menu, RECT* b)
{
    int edge = 0;
    // The first match decides the frame width. WS_CAPTION contains both WS_BORDER and WS_DLGFRAME,
    // so a captioned window without WS_THICKFRAME gets the dialog frame, not the 1-pixel border.
    if (style & WS_THICKFRAME)
        edge = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        edge = 1;
    // The extended edges add to the frame chosen above: WS_BORDER with both of them gives 1 + 2 +
    // 1 = 4 pixels a side.
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    if (exStyle & WS_EX_STATICEDGE)
        edge += 1;
    *b = RECT{edge, edge, edge, edge};
    // Both caption bits must be set. A plain non-zero test would also give a title bar to a window
    // that has WS_BORDER alone.
    if ((style & WS_CAPTION) == WS_CAPTION)
        b->top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (menu)
        b->top += GetSystemMetrics(SM_CYMENU);
    if (style & WS_VSCROLL)
        b->right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        b->bottom += GetSystemMetrics(SM_CYHSCROLL);
}

// Replaces the window's surface by one that fits rcWindow and keeps the pixels common to both
// sizes. rcWindow must already hold the new rectangle. A window without a surface of its own, or
// whose size still fits, is left alone.
void UiResizeSurface(CUiWindow* w)
{
    if (!w->surface)
        return;
    // SetWindowPos accepts a width or height of 0, but the surface is kept at least 1 by 1.
    int cx = std::max<int>(1, w->rcWindow.right - w->rcWindow.left);
    int cy = std::max<int>(1, w->rcWindow.bottom - w->rcWindow.top);
    if (GdiSurfaceWidth(w->surface) == cx && GdiSurfaceHeight(w->surface) == cy)
        return;
    CGdiBitmap* fresh = UiCreateSurface(cx, cy);
    GdiSurfaceFlush(w->surface);
    // Copies the overlap from the top-left corner: going from 300x200 to 400x150 keeps 300x150
    // pixels. Rows are copied one at a time since the widths differ, at 4 bytes a pixel.
    int copyW = std::min(cx, GdiSurfaceWidth(w->surface)), copyH = std::min(cy, GdiSurfaceHeight(w->surface));
    for (int y = 0; y < copyH; ++y)
        std::memcpy(GdiSurfaceRow(fresh, y), GdiSurfaceRow(w->surface, y), static_cast<size_t>(copyW) * 4);
    GdiSurfaceMarkDirty(fresh);
    // The old surface can go only now that its rows have been copied.
    UiDeleteSurface(w->surface);
    w->surface = fresh;
    UiWindowTreeChanged();
}

// Grows a wanted client rectangle to the window rectangle around it. With WS_BORDER alone and no
// menu, {0,0,100,50} becomes {-1,-1,101,51}. The scroll bar styles are masked out, so a caller has
// to add room for scroll bars itself.
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle)
{
    if (!lpRect)
        return FALSE;
    RECT b;
    UiComputeNcCalc(dwStyle & ~(WS_VSCROLL | WS_HSCROLL), dwExStyle, bMenu != FALSE, &b);
    lpRect->left -= b.left;
    lpRect->top -= b.top;
    lpRect->right += b.right;
    lpRect->bottom += b.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu)
{
    return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    // The desktop is answered from the screen metrics, without a lookup in the window table.
    if (UiIsDesktop(hWnd))
    {
        *lpRect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return FALSE;
    // rcWindow supplies only the size here; for a child its position is relative to the parent, so
    // the screen position comes from UiWindowOrigin.
    POINT o = UiWindowOrigin(w);
    *lpRect = RECT{o.x, o.y, o.x + w->rcWindow.right - w->rcWindow.left, o.y + w->rcWindow.bottom - w->rcWindow.top};
    return TRUE;
}

// Reports the size of rcClient with its corner moved to 0,0; for the desktop that is the whole
// screen.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    if (UiIsDesktop(hWnd))
        return GetWindowRect(hWnd, lpRect);
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return FALSE;
    *lpRect = RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    return TRUE;
}

// Finds the screen position of a window's client corner, with nullptr and the desktop standing for
// the screen at 0,0. The caller holds UiLock. On an unknown handle it returns false and leaves p
// unset, so p must not be read then.
static bool ClientOriginOf(HWND hwnd, POINT* p)
{
    if (!hwnd || UiIsDesktop(hwnd))
    {
        *p = POINT{0, 0};
        return true;
    }
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return false;
    *p = UiClientOrigin(w);
    return true;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    CUiLockGuard lock(UiLock());
    POINT o;
    if (!lpPoint || !ClientOriginOf(hWnd, &o))
        return FALSE;
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    CUiLockGuard lock(UiLock());
    POINT o;
    if (!lpPoint || !ClientOriginOf(hWnd, &o))
        return FALSE;
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    CUiLockGuard lock(UiLock());
    POINT a, b;
    if (!ClientOriginOf(hWndFrom, &a) || !ClientOriginOf(hWndTo, &b))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One offset serves for every point. With client corners at 110,230 and 100,200 it is 10,30:
    // the point 5,5 becomes 15,35 and the result is 0x001E000A.
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i)
    {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // A result of 0 also means that the two origins coincide, so the last error is cleared to let
    // a caller tell that from a failure.
    SetLastError(0);
    // Each offset keeps its low 16 bits, so -5 is returned as 0xFFFB and has to be read back as a
    // signed short.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// A group box is transparent to the mouse: the point belongs to the controls it surrounds (or
// to its parent), whichever order they were made in.
static bool IsGroupBox(const CUiWindow* w)
{
    // The button type is a number in the low four style bits, not a flag, so the bits are masked
    // and compared as a whole.
    return w->cls && w->cls->upperName == u"BUTTON" && (w->style & 0xF) == BS_GROUPBOX;
}

// The deepest visible (and, with skipDisabled, enabled) window at a screen point.
static HWND DeepestAt(CUiWindow* w, POINT pt, bool skipDisabled)
{
    // The list runs from front to back, so the first child that contains the point hides its
    // siblings behind it. The caller holds UiLock.
    for (HWND c : w->children)
    {
        CUiWindow* cw = UiFindLocked(c);
        if (!cw || !(cw->style & WS_VISIBLE) || (cw->exStyle & WS_EX_TRANSPARENT) || IsGroupBox(cw))
            continue;
        POINT o = UiWindowOrigin(cw);
        RECT r{o.x, o.y, o.x + cw->rcWindow.right - cw->rcWindow.left, o.y + cw->rcWindow.bottom - cw->rcWindow.top};
        if (!PtInRect(&r, pt))
            continue;
        // A disabled child still covers what lies behind it: the search ends with its parent
        // instead of going on to the next sibling.
        if (skipDisabled && (cw->style & WS_DISABLED))
            return w->hwnd;
        return DeepestAt(cw, pt, skipDisabled);
    }
    return w->hwnd;
}

// Needs UiLock held by the caller. skipDisabled affects the children only; a disabled top-level
// window is still found. Returns nullptr when no visible, non-transparent window contains the
// point.
HWND UiWindowFromPoint(POINT pt, bool skipDisabled)
{
    for (HWND top : UiTopLevels())
    {
        CUiWindow* w = UiFindLocked(top);
        // Transparent windows (tips) let the mouse through to what lies below, as children do.
        if (!w || !(w->style & WS_VISIBLE) || (w->exStyle & WS_EX_TRANSPARENT))
            continue;
        // A top-level rcWindow is already in screen coordinates, so it can be compared with the
        // point directly.
        RECT r = w->rcWindow;
        if (!PtInRect(&r, pt))
            continue;
        return DeepestAt(w, pt, skipDisabled);
    }
    return nullptr;
}

HWND WindowFromPoint(POINT Point)
{
    CUiLockGuard lock(UiLock());
    return UiWindowFromPoint(Point, false);
}

// Looks one level down only. pt is in client coordinates of hwnd; a point outside the client area
// gives nullptr, and one that no accepted child covers gives hwnd itself. Unlike the search from
// the screen, it does not pass over group boxes.
HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return nullptr;
    RECT client{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    if (!PtInRect(&client, pt))
        return nullptr;
    for (HWND c : w->children)
    {
        CUiWindow* cw = UiFindLocked(c);
        if (!cw)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT))
            continue;
        // No conversion is needed: a child's rcWindow and pt are both relative to the parent's
        // client area.
        if (PtInRect(&cw->rcWindow, pt))
            return c;
    }
    return hwnd;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point)
{
    return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

HWND RealChildWindowFromPoint(HWND hwndParent, POINT ptParentClientCoords)
{
    return ChildWindowFromPointEx(hwndParent, ptParentClientCoords, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

namespace
{
// What a window itself leaves to be painted once it was moved, sized, shown or its frame
// changed (UiLock held, the new client rectangle computed). A window shown, its frame changed,
// a child moved (its pixels stay where they were on the top-level surface) or SWP_NOCOPYBITS
// asked for: all of it, children included. A size change of a class with CS_HREDRAW (the
// width) or CS_VREDRAW (the height): the same. Otherwise the pixels it had stay where they
// are: only the part of the new client area outside the old one is invalid (nothing when it
// shrank), and its frame is drawn again when it has one. A child that neither moved nor
// changed size is invalid only where that part covers it.
void InvalidateAfterPositionChange(CUiWindow* w, UINT flags, const RECT& oldClient, bool shownOrFrame, bool childMoved,
                                   bool widthChanged, bool heightChanged)
{
    const UINT classStyle = w->cls ? w->cls->style : 0;
    const bool redrawClass = (widthChanged && (classStyle & CS_HREDRAW)) || (heightChanged && (classStyle & CS_VREDRAW));
    // A client area that moved inside its window leaves the kept pixels at the wrong offset, so
    // nothing of them can be reused.
    const bool clientShifted = oldClient.left != w->rcClient.left || oldClient.top != w->rcClient.top;
    const RECT client{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    if (shownOrFrame || childMoved || redrawClass || clientShifted || (flags & SWP_NOCOPYBITS))
    {
        w->ncPaint = true;
        UiNotePaintState(w);
        UiInvalidate(w, CUiRegion(client), true, true);
        return;
    }
    const LONG cxWindow = w->rcWindow.right - w->rcWindow.left, cyWindow = w->rcWindow.bottom - w->rcWindow.top;
    // rcClient is relative to the window's corner, so it equals 0,0,width,height exactly when
    // there is no frame.
    const bool hasFrame = w->rcClient.left != 0 || w->rcClient.top != 0 || w->rcClient.right != cxWindow || w->rcClient.bottom != cyWindow;
    if ((widthChanged || heightChanged) && hasFrame)
    {
        w->ncPaint = true;
        UiNotePaintState(w);
    }
    // Growing from a 200x100 client area to 250x100 leaves the strip {200,0,250,100}; growing both
    // ways leaves an L shape, and shrinking leaves nothing.
    CUiRegion exposed(client);
    exposed.Subtract(RECT{0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top});
    if (!exposed.IsEmpty())
        UiInvalidate(w, exposed, true, true);
}
}  // namespace

// Works in steps: fill in the request, let the window edit it through WM_WINDOWPOSCHANGING, store
// it, recompute the client area, invalidate, report WM_WINDOWPOSCHANGED, and last settle focus and
// activation. Returns FALSE when the window is unknown or disappears before the invalidation step.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        // Kept values are replaced by the current ones, so the handler sees real numbers. From
        // here on the numbers in wp decide; SWP_NOMOVE and SWP_NOSIZE are not consulted again.
        if (uFlags & SWP_NOMOVE)
        {
            wp.x = w->rcWindow.left;
            wp.y = w->rcWindow.top;
        }
        if (uFlags & SWP_NOSIZE)
        {
            wp.cx = w->rcWindow.right - w->rcWindow.left;
            wp.cy = w->rcWindow.bottom - w->rcWindow.top;
        }
    }
    // Sent without the lock, and with a pointer to wp so that the handler can change the request.
    // The code below therefore reads wp.flags, not uFlags.
    if (!(uFlags & SWP_NOSENDCHANGING))
        SendMessage(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    bool sized = false, moved = false, shown = false, hidden = false, frame = (wp.flags & SWP_FRAMECHANGED) != 0;
    bool topLevel = false;
    bool widthChanged = false, heightChanged = false;
    RECT oldClient{};
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return FALSE;
        topLevel = w->parent == nullptr;
        wp.cx = std::max(wp.cx, 0);
        wp.cy = std::max(wp.cy, 0);
        RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        // The old rectangles are saved before they are overwritten: the change tests and both
        // invalidations compare against them.
        const RECT oldRect = w->rcWindow;
        oldClient = w->rcClient;
        moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
        widthChanged = (newRect.right - newRect.left) != (oldRect.right - oldRect.left);
        heightChanged = (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
        sized = widthChanged || heightChanged;
        bool visible = (w->style & WS_VISIBLE) != 0;
        // Shown and hidden mean a real transition; SWP_SHOWWINDOW on a visible window counts as
        // neither.
        shown = (wp.flags & SWP_SHOWWINDOW) && !visible;
        hidden = (wp.flags & SWP_HIDEWINDOW) && visible;
        w->rcWindow = newRect;
        // rcNormal follows the window only while it is neither minimized nor maximized, which
        // preserves the rectangle to restore. Callers that change those two style bits must do so
        // before calling here.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            w->rcNormal = newRect;
        if (shown)
            w->style |= WS_VISIBLE;
        if (hidden)
            w->style &= ~WS_VISIBLE;
        // The parent repaints what the window no longer covers (all of it once hidden); the
        // window and its children are not touched by that, they are seen to below.
        if (visible && !(wp.flags & SWP_NOREDRAW) && (moved || sized || hidden))
            UiInvalidateUncoveredArea(w, oldRect);
        // Must follow the assignment of rcWindow, from which the new surface size is taken.
        if (sized)
            UiResizeSurface(w);
        if (moved || sized || shown || hidden)
            UiWindowTreeChanged();
        if (!(wp.flags & SWP_NOZORDER))
        {
            UiWindowTreeChanged();
            // Siblings are ordered in one list, with the front as the top of the z-order: the
            // parent's children, or the top-level windows.
            std::vector<HWND>* list = &UiTopLevels();
            if (w->parent)
                if (CUiWindow* p = UiFindLocked(w->parent))
                    list = &p->children;
            HWND after = wp.hwndInsertAfter;
            if (after == HWND_TOPMOST)
                w->exStyle |= WS_EX_TOPMOST;
            else if (after == HWND_NOTOPMOST)
                w->exStyle &= ~WS_EX_TOPMOST;
            // A window placed after itself stays put. Without this test it would be erased first,
            // not be found as its own anchor, and jump to the front.
            if (after != hWnd)
            {
                list->erase(std::remove(list->begin(), list->end(), hWnd), list->end());
                if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
                    list->insert(list->begin(), hWnd);
                else if (after == HWND_BOTTOM)
                    list->push_back(hWnd);
                else
                {
                    // The window goes directly behind its anchor: in A B C, moving A after B gives
                    // B C and then B A C. An anchor that is not in this list puts it at the front.
                    auto it = std::find(list->begin(), list->end(), after);
                    list->insert(it == list->end() ? list->begin() : it + 1, hWnd);
                }
            }
            if (visible && !(wp.flags & SWP_NOREDRAW))
                UiInvalidate(w, CUiRegion(RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top}), true, true);
        }
    }
    // Has to come before the invalidation below, which compares the new client rectangle with
    // oldClient.
    if (sized || frame)
        UiRecalcClient(hWnd);
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return FALSE;
        // A moved top-level window does not count as a moved child, so a pure move does not
        // repaint its contents.
        if ((w->style & WS_VISIBLE) && !(wp.flags & SWP_NOREDRAW) && (sized || moved || shown || frame))
            InvalidateAfterPositionChange(w, wp.flags, oldClient, shown || frame, moved && !topLevel, widthChanged, heightChanged);
    }
    // The flags sent on describe what happened, not what was asked: a call that names the present
    // position and size reports both SWP_NOMOVE and SWP_NOSIZE.
    UINT changed = wp.flags & ~(SWP_NOMOVE | SWP_NOSIZE);
    if (!moved)
        changed |= SWP_NOMOVE;
    if (!sized)
        changed |= SWP_NOSIZE;
    wp.flags = changed;
    SendMessage(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // Focus must not stay in a hidden window or its descendants. If the window was active, its
    // owner takes over when visible; otherwise no window is active.
    if (hidden)
    {
        if (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))
            SetFocus(nullptr);
        if (topLevel && GetActiveWindow() == hWnd)
        {
            HWND owner = GetWindow(hWnd, GW_OWNER);
            SetActiveWindow(owner && IsWindowVisible(owner) ? owner : nullptr);
        }
    }
    // Activation needs a window that was just shown or whose z-order was touched, so moving with
    // SWP_NOZORDER does not activate. Visibility is asked again because the handlers have run
    // since.
    if (topLevel && !(wp.flags & SWP_NOACTIVATE) && (shown || !(wp.flags & SWP_NOZORDER)) && IsWindowVisible(hWnd))
    {
        DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hWnd, GWL_EXSTYLE));
        if (!(exStyle & WS_EX_NOACTIVATE))
            SetActiveWindow(hWnd);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// The batch behind an HDWP. The handle owns it: it is freed by EndDeferWindowPos or by a
// DeferWindowPos call that fails.
struct CDeferredPos
{
    std::vector<WINDOWPOS> items;
};

HDWP BeginDeferWindowPos(int nNumWindows)
{
    // The count is only checked for being negative; the list grows as needed.
    if (nNumWindows < 0)
        return nullptr;
    return new CDeferredPos();
}

HDWP DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags)
{
    auto* d = static_cast<CDeferredPos*>(hWinPosInfo);
    // A failure discards the whole batch, including the moves already recorded, so the old handle
    // is dead and the caller must go on with the returned nullptr. Passing that nullptr on simply
    // fails again.
    if (!d || !IsWindow(hWnd))
    {
        delete d;
        return nullptr;
    }
    d->items.push_back(WINDOWPOS{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
    return d;
}

BOOL EndDeferWindowPos(HDWP hWinPosInfo)
{
    auto* d = static_cast<CDeferredPos*>(hWinPosInfo);
    if (!d)
        return FALSE;
    BOOL ok = TRUE;
    // The moves are made one after another in the order recorded. A failed one makes the result
    // FALSE but does not stop the rest or undo earlier ones.
    for (const WINDOWPOS& p : d->items)
        if (!SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags))
            ok = FALSE;
    delete d;
    return ok;
}

// Neither SWP_NOZORDER nor SWP_NOACTIVATE is given, so a visible top-level window is activated as
// well unless it has WS_EX_NOACTIVATE.
BOOL BringWindowToTop(HWND hWnd)
{
    return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Takes a snapshot of style and rectangles under the lock, then works from it while messages are
// sent unlocked. The result tells whether the window was visible before, not whether the call
// succeeded.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    DWORD style;
    RECT normal, target{};
    bool child;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        style = w->style;
        normal = w->rcNormal;
        child = w->parent != nullptr;
        // The area to fill when maximized: the parent's client area for a child, the full screen
        // for a top-level window.
        if (child)
        {
            CUiWindow* p = UiFindLocked(w->parent);
            target = p ? RECT{0, 0, p->rcClient.right - p->rcClient.left, p->rcClient.bottom - p->rcClient.top} : normal;
        }
        else
            target = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    bool wasVisible = (style & WS_VISIBLE) != 0;
    UINT activate = child ? SWP_NOACTIVATE : 0;
    // Changes the state bits ahead of SetWindowPos, which looks at them to decide whether the new
    // rectangle also becomes rcNormal.
    auto setState = [&](DWORD add, DWORD remove) {
        CUiLockGuard lock(UiLock());
        if (CUiWindow* w = UiFindLocked(hWnd))
        {
            w->style = (w->style & ~remove) | add;
            UiWindowTreeChanged();
        }
    };
    switch (nCmdShow)
    {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        SendMessage(hWnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
    {
        if (!wasVisible)
            SendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
        // With WS_MINIMIZE set first, the small rectangle below does not replace the one to
        // restore.
        setState(WS_MINIMIZE, WS_MAXIMIZE);
        int cx = GetSystemMetrics(SM_CXMIN), cy = GetSystemMetrics(SM_CYMIN);
        // Of the four minimizing commands, only SW_SHOWMINIMIZED may activate the window.
        UINT act = (nCmdShow == SW_SHOWMINIMIZED) ? activate : SWP_NOACTIVATE;
        SetWindowPos(hWnd, nullptr, normal.left, normal.top, cx, cy, SWP_NOZORDER | SWP_SHOWWINDOW | act);
        return wasVisible;
    }
    case SW_SHOWMAXIMIZED:
        if (!wasVisible)
            SendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
        setState(WS_MAXIMIZE, WS_MINIMIZE);
        {
            RECT r = target;
            if (!child)
            {
                RECT b;
                // The frame of a maximized top-level window hangs outside the screen. b.left is
                // used on all four sides because b.top also includes the caption, which must stay
                // visible: with a 4-pixel frame on a 1920x1080 screen the result is
                // {-4,-4,1924,1084}.
                UiComputeNcCalc(style & ~(WS_VSCROLL | WS_HSCROLL), 0, false, &b);
                r = RECT{target.left - b.left, target.top - b.left, target.right + b.left, target.bottom + b.left};
            }
            // Without SWP_NOZORDER the nullptr acts as HWND_TOP, so maximizing also brings the
            // window to the front.
            SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW | activate);
        }
        {
            CUiLockGuard lock(UiLock());
            if (CUiWindow* w = UiFindLocked(hWnd))
                w->rcNormal = normal;
        }
        return wasVisible;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (!wasVisible)
            SendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
        if (style & (WS_MINIMIZE | WS_MAXIMIZE))
        {
            // Clearing the bits first lets SetWindowPos record the restored rectangle as rcNormal
            // again.
            setState(0, WS_MINIMIZE | WS_MAXIMIZE);
            SetWindowPos(hWnd, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                         SWP_NOZORDER | SWP_SHOWWINDOW | activate);
        }
        else
            SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOZORDER | activate);
        return wasVisible;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    default:
        // An already visible window is left as it is: no message, move or activation.
        if (wasVisible)
            return TRUE;
        SendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
        // Showing keeps the z-order among siblings; activation brings a top-level window forward.
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOZORDER | (nCmdShow == SW_SHOW ? activate : SWP_NOACTIVATE));
        return FALSE;
    }
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !lpwndpl)
    {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    lpwndpl->flags = 0;
    // Minimized is tested first and wins if both state bits are set.
    lpwndpl->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    lpwndpl->ptMinPosition = w->ptMin;
    lpwndpl->ptMaxPosition = w->ptMax;
    // While minimized or maximized, rcWindow is the temporary rectangle, so the one to restore is
    // reported instead.
    lpwndpl->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->rcNormal : w->rcWindow;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl)
{
    // The caller must set length to the exact structure size, 44 bytes, or nothing is changed.
    if (!lpwndpl || lpwndpl->length != sizeof(WINDOWPLACEMENT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool wasVisible;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        w->rcNormal = lpwndpl->rcNormalPosition;
        w->ptMin = lpwndpl->ptMinPosition;
        w->ptMax = lpwndpl->ptMaxPosition;
        wasVisible = (w->style & WS_VISIBLE) != 0;
    }
    const RECT& r = lpwndpl->rcNormalPosition;
    UINT cmd = lpwndpl->showCmd;
    if (cmd == SW_HIDE)
    {
        SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(hWnd, SW_HIDE);
        return TRUE;
    }
    if (cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE)
    {
        {
            CUiLockGuard lock(UiLock());
            // Clearing the state bits makes the SetWindowPos below store r in rcNormal. ShowWindow
            // then picks it up as the rectangle to return to after minimizing or maximizing.
            if (CUiWindow* w = UiFindLocked(hWnd))
                w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
        SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(hWnd, static_cast<int>(cmd));
        return TRUE;
    }
    {
        CUiLockGuard lock(UiLock());
        // With the state bits gone and the rectangle already set, ShowWindow has only the
        // visibility left to deal with for the normal commands.
        if (CUiWindow* w = UiFindLocked(hWnd))
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (wasVisible || cmd != SW_SHOWNORMAL)
        ShowWindow(hWnd, static_cast<int>(cmd));
    else
        ShowWindow(hWnd, SW_SHOWNORMAL);
    return TRUE;
}

BOOL OpenIcon(HWND hWnd)
{
    ShowWindow(hWnd, SW_RESTORE);
    // ShowWindow returns the earlier visibility, which says nothing about success, so the result
    // is whether the handle still names a window.
    return IsWindow(hWnd);
}

BOOL CloseWindow(HWND hWnd)
{
    ShowWindow(hWnd, SW_MINIMIZE);
    return IsWindow(hWnd);
}
