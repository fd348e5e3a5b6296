// The default window procedure and the default frame painting.

#include "UiInternal.h"

#include <algorithm>
#include <cstring>

namespace
{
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

bool FrameInfo(HWND hwnd, CFrameInfo* fi)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return false;
    fi->style = w->style;
    fi->exStyle = w->exStyle;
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
    UiComputeNcCalc(fi.style & ~(WS_VSCROLL | WS_HSCROLL), fi.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false, &b);
    int edge = b.left;
    if (fi.style & WS_THICKFRAME)
    {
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
    if ((fi.style & WS_CAPTION) == WS_CAPTION && p.y < b.top && p.y >= edge)
    {
        int button = b.top - edge - 4;
        if ((fi.style & WS_SYSMENU) && p.x >= fi.window.right - edge - button - 2)
            return HTCLOSE;
        return HTCAPTION;
    }
    if (fi.hasMenu && p.y >= b.top && p.y < b.top + GetSystemMetrics(SM_CYMENU))
        return HTMENU;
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
    while (IsWindow(hwnd) && GetCapture() == hwnd)
    {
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
                r.right = std::max<LONG>(r.left + minWidth, r.right + dx);
                r.bottom = std::max<LONG>(r.top + minHeight, r.bottom + dy);
            }
            else
                OffsetRect(&r, dx, dy);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN ||
            msg.message == WM_NCRBUTTONDOWN)
        {
            keep = true;
            break;
        }
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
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

LRESULT UiDefaultHitTest(HWND hwnd, POINT screen)
{
    return HitTest(hwnd, screen);
}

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
    ExcludeClipRect(hdc, fi.client.left, fi.client.top, fi.client.right, fi.client.bottom);
    RECT r = fi.window;
    if (fi.style & WS_THICKFRAME)
    {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < GetSystemMetrics(SM_CXFRAME); ++i)
        {
            FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
            InflateRect(&r, -1, -1);
        }
    }
    else if ((fi.style & WS_DLGFRAME) || (fi.exStyle & WS_EX_DLGMODALFRAME))
    {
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
        int h = (fi.exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        RECT cap{r.left, r.top, r.right, r.top + h - 1};
        FillRect(hdc, &cap, GetSysColorBrush(fi.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, r.top + h - 1, r.right, r.top + h};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNFACE));
        RECT textRect = cap;
        textRect.left += 4;
        if (fi.style & WS_SYSMENU)
        {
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
        DrawText(hdc, fi.text.c_str(), static_cast<int>(fi.text.size()), &textRect,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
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
        RECT corner{fi.client.right, fi.client.bottom, fi.client.right + GetSystemMetrics(SM_CXVSCROLL),
                    fi.client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(hdc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(hwnd, hdc);
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!lpPrevWndFunc)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg)
    {
    case WM_NCCREATE:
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
    case WM_NCCALCSIZE:
    {
        auto* rc = reinterpret_cast<RECT*>(lParam);  // NCCALCSIZE_PARAMS starts with the rectangle too
        CFrameInfo fi;
        if (!rc || !FrameInfo(hWnd, &fi))
            return 0;
        RECT b;
        UiComputeNcCalc(fi.style, fi.exStyle, fi.hasMenu, &b);
        rc->left += b.left;
        rc->top += b.top;
        rc->right -= b.right;
        rc->bottom -= b.bottom;
        if (rc->right < rc->left)
            rc->right = rc->left;
        if (rc->bottom < rc->top)
            rc->bottom = rc->top;
        return 0;
    }
    case WM_NCHITTEST:
        return HitTest(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        UiPaintDefaultFrame(hWnd);
        return 0;
    case WM_NCACTIVATE:
        RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return TRUE;
    case WM_ERASEBKGND:
    {
        CFrameInfo fi;
        if (!FrameInfo(hWnd, &fi) || !fi.background)
            return 0;
        RECT rc;
        GetClientRect(hWnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, fi.background);
        return 1;
    }
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
    {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        {
            CUiLockGuard lock(UiLock());
            CUiWindow* w = UiFindLocked(hWnd);
            if (!w)
                return FALSE;
            w->text = UiString(text);
        }
        RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return TRUE;
    }
    case WM_GETTEXT:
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
    case WM_GETTEXTLENGTH:
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_WINDOWPOSCHANGED:
    {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        CFrameInfo fi;
        if (!FrameInfo(hWnd, &fi))
            return 0;
        RECT wr;
        {
            CUiLockGuard lock(UiLock());
            CUiWindow* w = UiFindLocked(hWnd);
            if (!w)
                return 0;
            wr = w->rcWindow;
        }
        if (!(wp->flags & SWP_NOMOVE))
            SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(wr.left + fi.client.left, wr.top + fi.client.top));
        if (!(wp->flags & SWP_NOSIZE))
        {
            WPARAM kind = (fi.style & WS_MINIMIZE) ? SIZE_MINIMIZED : (fi.style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            SendMessage(hWnd, WM_SIZE, kind, MAKELPARAM(fi.client.right - fi.client.left, fi.client.bottom - fi.client.top));
        }
        return 0;
    }
    case WM_GETMINMAXINFO:
    {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        if (mmi)
        {
            mmi->ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
            mmi->ptMaxPosition = POINT{-4, -4};
            mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
            mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        }
        return 0;
    }
    case WM_SETCURSOR:
    {
        CFrameInfo fi;
        if (!FrameInfo(hWnd, &fi))
            return FALSE;
        if ((fi.style & WS_CHILD) && fi.parent && SendMessage(fi.parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        int hit = static_cast<short>(LOWORD(lParam));
        LPCWSTR id = nullptr;
        switch (hit)
        {
        case HTCLIENT:
            if (fi.cursor)
            {
                SetCursor(fi.cursor);
                return TRUE;
            }
            return FALSE;
        case HTLEFT: case HTRIGHT: id = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: id = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: id = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: id = IDC_SIZENESW; break;
        default: id = IDC_ARROW; break;
        }
        SetCursor(LoadCursor(nullptr, id));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
    {
        CFrameInfo fi;
        if (FrameInfo(hWnd, &fi) && (fi.style & WS_CHILD) && fi.parent)
            if (LRESULT r = SendMessage(fi.parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hWnd))
            SetFocus(hWnd);
        return 0;
    case WM_SETREDRAW:
    {
        CUiLockGuard lock(UiLock());
        if (CUiWindow* w = UiFindLocked(hWnd); w && w->noRedraw != (wParam == FALSE))
        {
            w->noRedraw = wParam == FALSE;
            // What may be painted changed (the walk for a paint looks again).
            UiWindowTreeChanged();
        }
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        bool window = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
        SetTextColor(hdc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
        if (Msg == WM_CTLCOLORSCROLLBAR)
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE: SendMessage(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        case SC_MOVE:
        case SC_SIZE: KeyboardMoveSize(hWnd, (wParam & 0xFFF0) == SC_SIZE); break;
        case SC_KEYMENU:
            // The menu bar is the top-level window's.
            if (GetWindowLongPtr(hWnd, GWL_STYLE) & WS_CHILD)
            {
                if (HWND root = GetAncestor(hWnd, GA_ROOT); root && root != hWnd)
                    SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, lParam);
            }
            else if (lParam == u' ')
                UiKeyboardSystemMenu(hWnd);
            else
                UiKeyboardMenuBar(hWnd, static_cast<WCHAR>(lParam));
            break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000))
        {
            HWND root = GetAncestor(hWnd, GA_ROOT);
            PostMessage(root ? root : hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        else if (wParam == VK_F10 && !(lParam & (static_cast<LPARAM>(1) << 30)) && !(GetKeyState(VK_SHIFT) & 0x8000))
            SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000))
            SendKeyboardContextMenu(hWnd);  // Shift+F10
        else if (wParam == VK_MENU && !(lParam & (static_cast<LPARAM>(1) << 30)))
            UiRedrawMenuBarCues(hWnd);  // the mnemonics show while Alt is held
        return 0;
    case WM_KEYDOWN:
        // The Menu key asks for the focused window's context menu; no pointer position goes
        // with it, so the window places the menu itself.
        if (wParam == VK_APPS && !(lParam & (static_cast<LPARAM>(1) << 30)))
            SendKeyboardContextMenu(hWnd);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released alone highlights the menu bar.
        if (wParam == VK_MENU)
        {
            auto queue = UiCurrentQueue();
            const bool tapped = queue->altTapped;
            queue->altTapped = false;
            if (tapped)
                SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            else
                UiRedrawMenuBarCues(hWnd);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt with a character: the menu bar's title with that mnemonic; Alt+Space the system
        // menu.
        if ((lParam & (static_cast<LPARAM>(1) << 29)) && wParam != VK_TAB && wParam != VK_ESCAPE && wParam != u'\r')
            SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, wParam);
        return 0;
    case WM_RBUTTONUP:
    {
        // A right-button release that nothing took asks the window for its context menu, at
        // the pointer's screen position.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hWnd, &pt);
        SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        // The frame's position is already a screen position.
        SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
        return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    {
        CFrameInfo fi;
        if (FrameInfo(hWnd, &fi) && (fi.style & WS_CHILD) && fi.parent)
            return SendMessage(fi.parent, Msg, wParam, lParam);
        return 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTVSCROLL || wParam == HTHSCROLL)
            UiTrackScrollBar(hWnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        else if (wParam == HTMENU)
            UiTrackMenuBar(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        else if (wParam == HTCLOSE)
            PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hWnd)
            ReleaseCapture();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_NOTIFYFORMAT:
        return 2;  // NFR_UNICODE
    case WM_SHOWWINDOW:
    case WM_GETDLGCODE:
    case WM_GETFONT:
    case WM_SETFONT:
    default:
        return 0;
    }
}
