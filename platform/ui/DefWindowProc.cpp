// The default window procedure and the default frame painting.

#include "CUiMessageMap.h"
#include "UiInternal.h"

#include <algorithm>
#include <cstring>

namespace
{
// A snapshot of one window, copied while the lock is held, so that painting, hit testing and
// sending messages can go on after it is released. The handles are copies and nothing here owns
// them. A handler that sends a message should not expect the snapshot to follow changes made
// meanwhile.
struct CFrameInfo
{
    DWORD style = 0, exStyle = 0;
    RECT window{};  // window coordinates (0,0 at the top-left corner)
    RECT client{};  // window coordinates
    std::u16string text;
    bool active = false;
    bool hasMenu = false;
    HWND parent = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// Fills the snapshot and gives up the lock on return. For a handle that is not found it returns
// false and leaves the fields at their defaults, so callers must test the result before using
// them.
bool FrameInfo(HWND hwnd, CFrameInfo* fi)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return false;
    fi->style = w->style;
    fi->exStyle = w->exStyle;
    // The origin is taken off: a window at (100,50)-(400,250) becomes (0,0)-(300,200). rcClient
    // already counts from the window's corner and is copied as it is.
    fi->window = RECT{0, 0, w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top};
    fi->client = w->rcClient;
    fi->text = w->text;
    fi->active = UiInput().active == hwnd;
    fi->hasMenu = UiHasMenuBar(w);
    fi->parent = w->parent;
    fi->cursor = w->cls->hCursor;
    fi->background = w->cls->hbrBackground;
    return true;
}

// Takes a screen point and names the part of the window under it. The first match wins, so the
// order matters: client area, sizing edges, caption, menu bar, scroll bars, and the border for
// what is left.
LRESULT HitTest(HWND hwnd, POINT screen)
{
    CFrameInfo fi;
    if (!FrameInfo(hwnd, &fi))
        return HTNOWHERE;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    if (!PtInRect(&fi.window, p))
        return HTNOWHERE;
    if (PtInRect(&fi.client, p))
        return HTCLIENT;
    RECT b;
    // Scroll bars, sunken edges and the menu are left out of this calculation, so b describes the
    // outer frame and caption alone: b.left serves as the edge's thickness and b.top as the line
    // where the caption ends and the menu bar begins.
    UiComputeNcCalc(fi.style & ~(WS_VSCROLL | WS_HSCROLL), fi.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false, &b);
    int edge = b.left;
    if (fi.style & WS_THICKFRAME)
    {
        // A corner point lies on two edges at once, so the corners are tested before the sides.
        // With an edge of 4 in a window 300 wide, x = 2 and y = 1 give both left and top, hence
        // HTTOPLEFT; the right edge starts at x = 296.
        bool left = p.x < edge, right = p.x >= fi.window.right - edge, top = p.y < edge, bottom = p.y >= fi.window.bottom - edge;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask
    // keeps a window that has just a border from being given a caption.
    if ((fi.style & WS_CAPTION) == WS_CAPTION && p.y < b.top && p.y >= edge)
    {
        // The close box's width, by the same arithmetic as in UiPaintDefaultFrame; change both
        // together or clicks will miss the drawn box. Just x is tested, so the full height of the
        // caption above the box counts too.
        int button = b.top - edge - 4;
        if ((fi.style & WS_SYSMENU) && p.x >= fi.window.right - edge - button - 2)
            return HTCLOSE;
        return HTCAPTION;
    }
    if (fi.hasMenu && p.y >= b.top && p.y < b.top + GetSystemMetrics(SM_CYMENU))
        return HTMENU;
    // The bars lie outside the client rectangle, to its right and below it. The square where the
    // two meet matches neither test and ends as HTBORDER.
    if ((fi.style & WS_VSCROLL) && p.x >= fi.client.right && p.y >= fi.client.top && p.y < fi.client.bottom)
        return HTVSCROLL;
    if ((fi.style & WS_HSCROLL) && p.y >= fi.client.bottom && p.x >= fi.client.left && p.x < fi.client.right)
        return HTHSCROLL;
    return HTBORDER;
}

// Move or Size of the system menu: the arrow keys move the window (or its right and bottom
// edges) eight pixels a press; Enter or a click keeps the new place, Escape goes back.
void KeyboardMoveSize(HWND hwnd, bool size)
{
    // A maximized, minimized or child window is left alone, and sizing also needs a sizing frame.
    // Nothing has been sent or captured at this point, so returning needs no cleanup.
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    if (IsZoomed(hwnd) || IsIconic(hwnd) || (style & WS_CHILD) || (size && !(style & WS_THICKFRAME)))
        return;
    RECT start{};
    GetWindowRect(hwnd, &start);
    RECT r = start;
    const int minWidth = GetSystemMetrics(SM_CXMINTRACK), minHeight = GetSystemMetrics(SM_CYMINTRACK);
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    bool keep = false;
    MSG msg;
    // A nested message loop: the caller does not get control back until a key or click ends it,
    // the window is destroyed, or another window takes the capture. Losing the capture leaves keep
    // false, so the window returns to its starting place.
    while (IsWindow(hwnd) && GetCapture() == hwnd)
    {
        // GetMessage returns 0 for WM_QUIT and has then removed it from the queue. It is posted
        // again with its exit code so that the outer message loop ends as well.
        if (!GetMessage(&msg, nullptr, 0, 0))
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        {
            int dx = 0, dy = 0;
            if (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT)
                dx = msg.wParam == VK_LEFT ? -8 : 8;
            else if (msg.wParam == VK_UP || msg.wParam == VK_DOWN)
                dy = msg.wParam == VK_UP ? -8 : 8;
            else if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)
            {
                keep = msg.wParam == VK_RETURN;
                break;
            }
            if (size)
            {
                // The left and top edges stay put and the size stops at the minimum. With left
                // 100, a minimum width of 112 and right 214, the left arrow gives max(212, 206) =
                // 212.
                r.right = std::max<LONG>(r.left + minWidth, r.right + dx);
                r.bottom = std::max<LONG>(r.top + minHeight, r.bottom + dy);
            }
            else
                OffsetRect(&r, dx, dy);
            // The window follows at once on each press, which is why the starting rectangle is
            // kept for undoing the change.
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN ||
            msg.message == WM_NCRBUTTONDOWN)
        {
            // The click ends the loop without being dispatched, so it does not also press whatever
            // lies under the pointer.
            keep = true;
            break;
        }
        // Other keyboard and mouse messages are swallowed while the loop runs; the rest, such as
        // paints and timers, are still dispatched so the windows stay alive.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The loop may have ended because another window took the capture, and that one must not be
    // released.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // A dispatched message may have destroyed the window, in which case there is nothing to put
    // back and no one to tell.
    if (!IsWindow(hwnd))
        return;
    if (!keep)
        SetWindowPos(hwnd, nullptr, start.left, start.top, start.right - start.left, start.bottom - start.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// The keyboard's request for a context menu: position (-1,-1) tells the window to place the
// menu itself (at its selection or focus).
void SendKeyboardContextMenu(HWND hwnd)
{
    SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
}
}  // namespace

// Gives code outside this namespace the same answer as the default WM_NCHITTEST handler, but
// without sending the message, so the window's own procedure is not consulted.
LRESULT UiDefaultHitTest(HWND hwnd, POINT screen)
{
    return HitTest(hwnd, screen);
}

// Paints the frame from the outside in. The rectangle r starts as the whole window and shrinks by
// each part drawn, so the order of the steps is the layout: border, caption, menu bar, sunken
// edges. The scroll bars are then painted over the strips beside the client area.
void UiPaintDefaultFrame(HWND hwnd)
{
    CFrameInfo fi;
    if (!FrameInfo(hwnd, &fi))
        return;
    if (fi.client.left == 0 && fi.client.top == 0 && fi.client.right == fi.window.right && fi.client.bottom == fi.window.bottom)
        return;
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc)
        return;
    // Keeps all the drawing below off the client area. A window DC has its origin at the window's
    // corner, so the snapshot's rectangles fit without conversion.
    ExcludeClipRect(hdc, fi.client.left, fi.client.top, fi.client.right, fi.client.bottom);
    RECT r = fi.window;
    if (fi.style & WS_THICKFRAME)
    {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // EDGE_RAISED has already taken two pixels and BF_ADJUST moved r inside them, so the count
        // starts at 2. A frame of 4 gets two more rings of face colour.
        for (int i = 2; i < GetSystemMetrics(SM_CXFRAME); ++i)
        {
            FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
            InflateRect(&r, -1, -1);
        }
    }
    else if ((fi.style & WS_DLGFRAME) || (fi.exStyle & WS_EX_DLGMODALFRAME))
    {
        // A captioned window without a sizing frame comes here, because WS_CAPTION contains
        // WS_DLGFRAME. The edge and the ring together take three pixels.
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        InflateRect(&r, -1, -1);
    }
    else if (fi.style & WS_BORDER)
    {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if ((fi.style & WS_CAPTION) == WS_CAPTION)
    {
        // The height h includes a one-pixel line under the title bar. With r.top 4 and h 19 the
        // bar fills rows 4 to 21 and the line is row 22.
        int h = (fi.exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        RECT cap{r.left, r.top, r.right, r.top + h - 1};
        FillRect(hdc, &cap, GetSysColorBrush(fi.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, r.top + h - 1, r.right, r.top + h};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNFACE));
        RECT textRect = cap;
        textRect.left += 4;
        if (fi.style & WS_SYSMENU)
        {
            // With cap.right 296 and h 19 the box runs from 296 - 15 - 2 = 279 to 294. HitTest
            // reaches the same 279 for a window 300 wide with an edge of 4 and b.top 23.
            RECT btn{cap.right - (h - 4) - 2, cap.top + 2, cap.right - 2, cap.bottom - 2};
            DrawFrameControl(hdc, &btn, DFC_CAPTION, DFCS_CAPTIONCLOSE);
            textRect.right = btn.left - 2;
        }
        LOGFONT lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(fi.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // DT_NOPREFIX shows an ampersand in the title as it is, and a title too long for the space
        // before the close box ends in an ellipsis.
        DrawText(hdc, fi.text.c_str(), static_cast<int>(fi.text.size()), &textRect,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The old font goes back first, since a font must not be deleted while it is selected into
        // a DC.
        SelectObject(hdc, old);
        DeleteObject(font);
        r.top += h;
    }
    if (fi.hasMenu)
    {
        RECT bar{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYMENU)};
        UiPaintMenuBar(hwnd, hdc, bar);
        r.top = bar.bottom;
    }
    // BF_ADJUST moves r inside the edge, so a window with both edge styles gets the static edge
    // within the client edge instead of on top of it.
    if (fi.exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (fi.exStyle & WS_EX_STATICEDGE)
        DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    if (fi.style & WS_VSCROLL)
        UiPaintScrollBar(hwnd, hdc, SB_VERT);
    if (fi.style & WS_HSCROLL)
        UiPaintScrollBar(hwnd, hdc, SB_HORZ);
    if ((fi.style & WS_VSCROLL) && (fi.style & WS_HSCROLL))
    {
        // Neither scroll bar covers the square between their ends, so it is filled here, starting
        // at the client area's bottom right corner.
        RECT corner{fi.client.right, fi.client.bottom, fi.client.right + GetSystemMetrics(SM_CXVSCROLL),
                    fi.client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(hdc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(hwnd, hdc);
}

// Calls the procedure directly on the current thread; a null procedure answers 0 instead of
// crashing.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!lpPrevWndFunc)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

namespace
{
// The handlers of the default window procedure, one per message (the map below names them).
namespace DefaultMessages
{
// The halves are read as signed numbers, because points left of or above the origin are negative:
// a low word of 0xFFF6 is x = -10, not 65526.
POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Bit 30 tells that the key was already down before this message, which marks the repeats of a
// held key.
bool KeyRepeated(LPARAM lParam)
{
    return (lParam & (static_cast<LPARAM>(1) << 30)) != 0;
}

// The high bit of GetKeyState means down. The state is the one that goes with the message being
// handled, not the keyboard's state at this instant.
bool KeyHeld(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Every message the map does not name (WM_SHOWWINDOW, WM_GETDLGCODE, WM_SETFONT, WM_GETFONT
// among them) is answered 0.
LRESULT NoAnswer(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Stores the creation title. A name that is really a resource number is no pointer and must not be
// read as text. TRUE lets the creation go on; FALSE would abort it.
LRESULT OnNcCreate(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
    {
        CUiLockGuard lock(UiLock());
        if (CUiWindow* w = UiFindLocked(hWnd))
            w->text = cs->lpszName;
    }
    return TRUE;
}

// The client area: the window's rectangle less the frame its styles give.
LRESULT OnNcCalcSize(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    auto* rc = reinterpret_cast<RECT*>(lParam);  // NCCALCSIZE_PARAMS starts with the rectangle too
    CFrameInfo fi;
    if (!rc || !FrameInfo(hWnd, &fi))
        return 0;
    RECT b;
    // Unlike in HitTest, the full styles and the menu count here, so scroll bars and sunken edges
    // also come off the client area.
    UiComputeNcCalc(fi.style, fi.exStyle, fi.hasMenu, &b);
    rc->left += b.left;
    rc->top += b.top;
    rc->right -= b.right;
    rc->bottom -= b.bottom;
    // A window smaller than its frame gets an empty client area, not an inverted one: a width of 5
    // with borders of 4 gives left 4 and right 1, and right is raised to 4.
    if (rc->right < rc->left)
        rc->right = rc->left;
    if (rc->bottom < rc->top)
        rc->bottom = rc->top;
    return 0;
}

LRESULT OnNcHitTest(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    return HitTest(hWnd, PointOf(lParam));
}

LRESULT OnNcPaint(HWND hWnd, UINT, WPARAM, LPARAM)
{
    UiPaintDefaultFrame(hWnd);
    return 0;
}

// Repaints the frame for the new caption colour. The colour comes from the active window recorded
// in UiInput(), not from wParam, so that record must be up to date when the frame is painted. TRUE
// accepts the change.
LRESULT OnNcActivate(HWND hWnd, UINT, WPARAM, LPARAM)
{
    RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    return TRUE;
}

// The client area filled with the class's background brush, if it has one.
LRESULT OnEraseBkgnd(HWND hWnd, UINT, WPARAM wParam, LPARAM)
{
    CFrameInfo fi;
    // The answer 0 says that the background was not erased, which leaves the job to the window's
    // own painting.
    if (!FrameInfo(hWnd, &fi) || !fi.background)
        return 0;
    RECT rc;
    GetClientRect(hWnd, &rc);
    FillRect(reinterpret_cast<HDC>(wParam), &rc, fi.background);
    return 1;
}

// Draws nothing, but BeginPaint marks the update region as done; without it WM_PAINT would keep
// coming back.
LRESULT OnPaint(HWND hWnd, UINT, WPARAM, LPARAM)
{
    PAINTSTRUCT ps;
    if (BeginPaint(hWnd, &ps))
        EndPaint(hWnd, &ps);
    return 0;
}

LRESULT OnSetText(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    auto* text = reinterpret_cast<LPCWSTR>(lParam);
    {
        // The lock covers just the change of text; the block ends before RedrawWindow, so the
        // repaint does not start with it held.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return FALSE;
        w->text = UiString(text);
    }
    RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    return TRUE;
}

// The buffer size counts the terminator. "Hello" with a size of 4 copies three characters, writes
// "Hel" and its null, and returns 3. A null buffer or a size of 0 or less writes nothing.
LRESULT OnGetText(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    int max = static_cast<int>(wParam);
    if (!buffer || max <= 0)
        return 0;
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w)
        return 0;
    int n = std::min(static_cast<int>(w->text.size()), max - 1);
    std::memcpy(buffer, w->text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

// The length leaves out the terminator, so a buffer for WM_GETTEXT needs one character more.
LRESULT OnGetTextLength(HWND hWnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

LRESULT OnClose(HWND hWnd, UINT, WPARAM, LPARAM)
{
    DestroyWindow(hWnd);
    return 0;
}

// A window moved or sized hears WM_MOVE (its client area's new place) and WM_SIZE.
LRESULT OnWindowPosChanged(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!wp)
        return 0;
    CFrameInfo fi;
    if (!FrameInfo(hWnd, &fi))
        return 0;
    RECT wr;
    {
        // The snapshot has lost the window's position, so it is read here. The window may have
        // gone since the first lookup, hence the second test, and the lock is released before the
        // messages below are sent.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return 0;
        wr = w->rcWindow;
    }
    // The client area's corner is the window's position plus its offset in the frame: 100 + 4 and
    // 50 + 23 give (104, 73).
    if (!(wp->flags & SWP_NOMOVE))
        SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(wr.left + fi.client.left, wr.top + fi.client.top));
    if (!(wp->flags & SWP_NOSIZE))
    {
        // Minimized is tested first, so it wins when a window carries both style bits.
        WPARAM kind = (fi.style & WS_MINIMIZE) ? SIZE_MINIMIZED : (fi.style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hWnd, WM_SIZE, kind, MAKELPARAM(fi.client.right - fi.client.left, fi.client.bottom - fi.client.top));
    }
    return 0;
}

LRESULT OnGetMinMaxInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    if (mmi)
    {
        mmi->ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
        // A maximized window starts four pixels beyond the origin on both axes, which puts that
        // much of its frame out of view.
        mmi->ptMaxPosition = POINT{-4, -4};
        mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    }
    return 0;
}

// The cursor a part of the frame shows (a sizing edge its arrows, the rest the arrow).
LPCWSTR FrameCursor(int hit)
{
    switch (hit)
    {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

// A child's parent may set the cursor first; the client area shows the class's cursor.
LRESULT OnSetCursor(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CFrameInfo fi;
    if (!FrameInfo(hWnd, &fi))
        return FALSE;
    if ((fi.style & WS_CHILD) && fi.parent && SendMessage(fi.parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
    // The hit code is read as signed because some codes, such as HTTRANSPARENT (-1), are negative.
    const int hit = static_cast<short>(LOWORD(lParam));
    if (hit == HTCLIENT)
    {
        // Without a class cursor the current one stays, so a window that sets its own cursor is
        // not overruled.
        if (!fi.cursor)
            return FALSE;
        SetCursor(fi.cursor);
        return TRUE;
    }
    SetCursor(LoadCursor(nullptr, FrameCursor(hit)));
    return TRUE;
}

// The parent is asked first, and its default handler asks its own parent in turn. An answer of 0
// counts as no decision, and the click then activates the window.
LRESULT OnMouseActivate(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CFrameInfo fi;
    if (FrameInfo(hWnd, &fi) && (fi.style & WS_CHILD) && fi.parent)
        if (LRESULT r = SendMessage(fi.parent, WM_MOUSEACTIVATE, wParam, lParam))
            return r;
    return MA_ACTIVATE;
}

// Activation passes the keyboard focus to the window, except when it is minimized. The state is in
// the low word alone; the high word carries the minimized flag.
LRESULT OnActivate(HWND hWnd, UINT, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hWnd))
        SetFocus(hWnd);
    return 0;
}

LRESULT OnSetRedraw(HWND hWnd, UINT, WPARAM wParam, LPARAM)
{
    // The flag is the opposite of wParam, and a request that changes nothing is ignored. Turning
    // drawing back on invalidates nothing here, so the caller must ask for the repaint.
    CUiLockGuard lock(UiLock());
    if (CUiWindow* w = UiFindLocked(hWnd); w && w->noRedraw != (wParam == FALSE))
    {
        w->noRedraw = wParam == FALSE;
        // What may be painted changed (the walk for a paint looks again).
        UiWindowTreeChanged();
    }
    return 0;
}

// The WM_CTLCOLOR* messages: the system's colours for the kind of control, and its brush.
LRESULT OnCtlColor(HWND, UINT Msg, WPARAM wParam, LPARAM)
{
    // The colours are set straight on the caller's DC. The returned brush belongs to the system
    // and must not be deleted.
    HDC hdc = reinterpret_cast<HDC>(wParam);
    bool window = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
    SetTextColor(hdc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    if (Msg == WM_CTLCOLORSCROLLBAR)
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}

// SC_KEYMENU: the menu bar is the top-level window's; Alt+Space opens the system menu.
void KeyMenu(HWND hWnd, LPARAM key)
{
    if (GetWindowLongPtr(hWnd, GWL_STYLE) & WS_CHILD)
    {
        // The request goes to the root window as a message, so that window's own procedure can
        // take it first. The test against hWnd prevents a window from sending it to itself without
        // end.
        if (HWND root = GetAncestor(hWnd, GA_ROOT); root && root != hWnd)
            SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, key);
    }
    else if (key == u' ')
        UiKeyboardSystemMenu(hWnd);
    else
        UiKeyboardMenuBar(hWnd, static_cast<WCHAR>(key));
}

LRESULT OnSysCommand(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // The low four bits of wParam are not part of the command and are masked off: 0xF008 becomes
    // 0xF000, which is SC_SIZE.
    switch (wParam & 0xFFF0)
    {
    case SC_CLOSE: SendMessage(hWnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
    case SC_MOVE:
    case SC_SIZE: KeyboardMoveSize(hWnd, (wParam & 0xFFF0) == SC_SIZE); break;
    case SC_KEYMENU: KeyMenu(hWnd, lParam); break;
    default: break;
    }
    return 0;
}

// Alt+F4 closes the top-level window, F10 enters the menu bar, Shift+F10 asks for the context
// menu; Alt held shows the mnemonics.
LRESULT OnSysKeyDown(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    if (wParam == VK_F4 && KeyHeld(VK_MENU))
    {
        // The focus may be in a child, so the root is looked up. The command is posted, not sent,
        // so this key's handling finishes before the window can be destroyed.
        HWND root = GetAncestor(hWnd, GA_ROOT);
        PostMessage(root ? root : hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    else if (wParam == VK_F10 && !KeyRepeated(lParam) && !KeyHeld(VK_SHIFT))
        SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
    else if (wParam == VK_F10 && KeyHeld(VK_SHIFT) && !KeyHeld(VK_MENU))
        SendKeyboardContextMenu(hWnd);  // Shift+F10
    else if (wParam == VK_MENU && !KeyRepeated(lParam))
        UiRedrawMenuBarCues(hWnd);  // the mnemonics show while Alt is held
    return 0;
}

LRESULT OnKeyDown(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // The Menu key asks for the focused window's context menu; no pointer position goes with
    // it, so the window places the menu itself.
    if (wParam == VK_APPS && !KeyRepeated(lParam))
        SendKeyboardContextMenu(hWnd);
    return 0;
}

LRESULT OnSysKeyUp(HWND hWnd, UINT, WPARAM wParam, LPARAM)
{
    // Alt pressed and released alone highlights the menu bar.
    if (wParam == VK_MENU)
    {
        auto queue = UiCurrentQueue();
        const bool tapped = queue->altTapped;
        // Cleared before the message is sent, because the menu may handle further messages before
        // it returns and one tap must not count twice. When Alt was not tapped alone, the bar is
        // redrawn because Alt is now up.
        queue->altTapped = false;
        if (tapped)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        else
            UiRedrawMenuBarCues(hWnd);
    }
    return 0;
}

// Bit 29 of lParam is set when Alt was down. The character travels as the lParam of SC_KEYMENU to
// KeyMenu, which tells a space from a mnemonic.
LRESULT OnSysChar(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // Alt with a character: the menu bar's title with that mnemonic; Alt+Space the system menu.
    if ((lParam & (static_cast<LPARAM>(1) << 29)) && wParam != VK_TAB && wParam != VK_ESCAPE && wParam != u'\r')
        SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, wParam);
    return 0;
}

LRESULT OnRButtonUp(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    // A right-button release that nothing took asks the window for its context menu, at the
    // pointer's screen position.
    POINT pt = PointOf(lParam);
    ClientToScreen(hWnd, &pt);
    SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
    return 0;
}

LRESULT OnNcRButtonUp(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    // The frame's position is already a screen position.
    SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
    return 0;
}

// WM_CONTEXTMENU and the wheels: a child passes them on to its parent.
LRESULT ToParent(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A parent that leaves the message to this procedure passes it on again, so it climbs until
    // some window takes it or a top-level window answers 0. wParam and lParam stay unchanged, so a
    // context menu still names the window where it began.
    CFrameInfo fi;
    if (FrameInfo(hWnd, &fi) && (fi.style & WS_CHILD) && fi.parent)
        return SendMessage(fi.parent, Msg, wParam, lParam);
    return 0;
}

// A press on the frame: a scroll bar tracks, the menu bar opens its title, the close box
// closes (WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK).
LRESULT OnNcLButtonDown(HWND hWnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // lParam holds a screen point for these messages. Tracking is called directly, while closing
    // is posted so that this handler returns before the window may be destroyed.
    if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        UiTrackScrollBar(hWnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, PointOf(lParam));
    else if (wParam == HTMENU)
        UiTrackMenuBar(hWnd, PointOf(lParam));
    else if (wParam == HTCLOSE)
        PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
    return 0;
}

LRESULT OnCancelMode(HWND hWnd, UINT, WPARAM, LPARAM)
{
    // A capture held by another window is left alone.
    if (GetCapture() == hWnd)
        ReleaseCapture();
    return 0;
}

LRESULT OnQueryEndSession(HWND, UINT, WPARAM, LPARAM)
{
    return TRUE;
}

LRESULT OnNotifyFormat(HWND, UINT, WPARAM, LPARAM)
{
    return 2;  // NFR_UNICODE
}

// Built at compile time. A handler runs just for the messages listed here, so a new one needs an
// entry as well as a function. They share the WNDPROC signature, which is why many leave
// parameters unnamed.
constexpr auto kMap = UiMessageMap<WNDPROC>({
    {WM_NCCREATE, OnNcCreate},
    {WM_NCCALCSIZE, OnNcCalcSize},
    {WM_NCHITTEST, OnNcHitTest},
    {WM_NCPAINT, OnNcPaint},
    {WM_NCACTIVATE, OnNcActivate},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_PAINT, OnPaint},
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, OnGetText},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_CLOSE, OnClose},
    {WM_WINDOWPOSCHANGED, OnWindowPosChanged},
    {WM_GETMINMAXINFO, OnGetMinMaxInfo},
    {WM_SETCURSOR, OnSetCursor},
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_ACTIVATE, OnActivate},
    {WM_SETREDRAW, OnSetRedraw},
    {WM_CTLCOLORMSGBOX, OnCtlColor},
    {WM_CTLCOLOREDIT, OnCtlColor},
    {WM_CTLCOLORLISTBOX, OnCtlColor},
    {WM_CTLCOLORBTN, OnCtlColor},
    {WM_CTLCOLORDLG, OnCtlColor},
    {WM_CTLCOLORSCROLLBAR, OnCtlColor},
    {WM_CTLCOLORSTATIC, OnCtlColor},
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_SYSKEYDOWN, OnSysKeyDown},
    {WM_KEYDOWN, OnKeyDown},
    {WM_SYSKEYUP, OnSysKeyUp},
    {WM_SYSCHAR, OnSysChar},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_NCRBUTTONUP, OnNcRButtonUp},
    {WM_CONTEXTMENU, ToParent},
    {WM_MOUSEWHEEL, ToParent},
    {WM_MOUSEHWHEEL, ToParent},
    {WM_NCLBUTTONDOWN, OnNcLButtonDown},
    {WM_NCLBUTTONDBLCLK, OnNcLButtonDown},
    {WM_CANCELMODE, OnCancelMode},
    {WM_QUERYENDSESSION, OnQueryEndSession},
    {WM_NOTIFYFORMAT, OnNotifyFormat},
});
}  // namespace DefaultMessages
}  // namespace

// Handlers that send follow-up messages go through the window's own procedure again, so a window
// can step in at each stage: Alt+F4 becomes WM_SYSCOMMAND with SC_CLOSE, then WM_CLOSE, and just
// the default for that one destroys the window.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return DefaultMessages::kMap.Dispatch(DefaultMessages::NoAnswer, hWnd, Msg, wParam, lParam);
}
