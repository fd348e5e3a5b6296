// The predefined button control "Button": push buttons, check boxes (two-state and
// three-state, manual and automatic), radio buttons (automatic ones keep their group to one
// checked button), group boxes and owner-drawn buttons. BM_CLICK presses and releases the
// button as a click does; a double click on a radio button, an owner-drawn button or one with
// BS_NOTIFY sends BN_DOUBLECLICKED.

#include "ControlsInternal.h"
#include "CControlPaint.h"

using namespace UiControls;

namespace
{
UINT ButtonType(HWND hwnd)
{
    return Style(hwnd) & BS_TYPEMASK;
}

// Radio buttons, user and owner-drawn buttons report double clicks; others with BS_NOTIFY.
bool SendsDoubleClicks(HWND hwnd)
{
    UINT type = ButtonType(hwnd);
    return (Style(hwnd) & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || type == BS_USERBUTTON ||
           type == BS_OWNERDRAW;
}

void ButtonClicked(HWND hwnd)
{
    UINT type = ButtonType(hwnd);
    if (type == BS_AUTOCHECKBOX)
        SendMessage(hwnd, BM_SETCHECK, SendMessage(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (type == BS_AUTO3STATE)
        SendMessage(hwnd, BM_SETCHECK, (SendMessage(hwnd, BM_GETCHECK, 0, 0) + 1) % 3, 0);
    else if (type == BS_AUTORADIOBUTTON)
    {
        // Check this one and clear the other automatic radio buttons of its group (the run of
        // siblings from a WS_GROUP control to the next one).
        HWND first = hwnd;
        while (!(Style(first) & WS_GROUP))
        {
            HWND prev = GetWindow(first, GW_HWNDPREV);
            if (!prev)
                break;
            first = prev;
        }
        for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT))
        {
            if (h != first && (Style(h) & WS_GROUP))
                break;
            if (h != hwnd && ButtonType(h) == BS_AUTORADIOBUTTON)
                SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
    Notify(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK UiControls::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (Common(hwnd, msg, wParam, lParam, &r))
        return r;
    switch (msg)
    {
    case BM_GETCHECK:
    {
        CUiLockGuard lock(UiLock());
        return State(hwnd).check;
    }
    case BM_SETCHECK:
    {
        // Only three-state check boxes show the indeterminate state; others take it as checked.
        UINT check = static_cast<UINT>(wParam) & 3;
        UINT type = ButtonType(hwnd);
        if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
            check = BST_CHECKED;
        {
            CUiLockGuard lock(UiLock());
            State(hwnd).check = check;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_GETSTATE:
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focus ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
    {
        {
            CUiLockGuard lock(UiLock());
            State(hwnd).pushed = wParam != 0;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_SETSTYLE:
        SetWindowLongPtr(hwnd, GWL_STYLE, (Style(hwnd) & ~0xFFFF) | (wParam & 0xFFFF));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        // Pressed and released in its middle, as a click does.
        if (IsWindowEnabled(hwnd))
        {
            RECT rc;
            GetClientRect(hwnd, &rc);
            LPARAM middle = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, middle);
            SendMessage(hwnd, WM_LBUTTONUP, 0, middle);
        }
        return 0;
    case WM_GETDLGCODE:
    {
        UINT type = ButtonType(hwnd);
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_LBUTTONDBLCLK:
        if (SendsDoubleClicks(hwnd))
        {
            Notify(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (ButtonType(hwnd) == BS_GROUPBOX)
            return 0;
        SetCapture(hwnd);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_LBUTTONUP:
    {
        bool pushed;
        {
            CUiLockGuard lock(UiLock());
            pushed = State(hwnd).pushed;
        }
        if (GetCapture() == hwnd)
            ReleaseCapture();
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (pushed && PtInRect(&rc, p))
            ButtonClicked(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE)
            ButtonClicked(hwnd);
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    {
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        UINT type = ButtonType(hwnd);
        UINT check, pushed;
        bool focus;
        {
            CUiLockGuard lock(UiLock());
            CControlState& s = State(hwnd);
            check = s.check;
            pushed = s.pushed;
            focus = s.focus;
        }
        bool disabled = !IsWindowEnabled(hwnd);
        if (type == BS_OWNERDRAW)
        {
            DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE,
                               (pushed ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) | (disabled ? ODS_DISABLED : 0u), hwnd, hdc, rc, 0};
            SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
            return 0;
        }
        // Check boxes, radio buttons and group boxes sit on their parent's background as static
        // text does: they ask for the static colours; push buttons ask for the button colours.
        const bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (Style(hwnd) & BS_PUSHLIKE);
        HBRUSH bk = CtlColor(hwnd, hdc, pushLike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
        HGDIOBJ oldFont = SelectObject(hdc, FontOf(hwnd));
        SetBkMode(hdc, TRANSPARENT);
        if (disabled)
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        std::u16string text = Text(hwnd);
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (Style(hwnd) & BS_PUSHLIKE))
        {
            RECT r = rc;
            if (type == BS_DEFPUSHBUTTON)
            {
                FrameRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                InflateRect(&r, -1, -1);
            }
            DrawFrameControl(hdc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed || check == BST_CHECKED ? DFCS_PUSHED : 0));
            if (pushed)
                OffsetRect(&r, 1, 1);
            DrawText(hdc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            if (focus)
            {
                InflateRect(&r, -4, -4);
                DrawFocusRect(hdc, &r);
            }
        }
        else if (type == BS_GROUPBOX)
        {
            // Only the frame and the caption: the inside belongs to the controls it surrounds,
            // which may have painted before it.
            SIZE sz{0, 0};
            GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &sz);
            RECT frame{rc.left, rc.top + sz.cy / 2, rc.right, rc.bottom};
            DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
            RECT label{rc.left + 8, rc.top, rc.left + 12 + sz.cx, rc.top + sz.cy};
            if (bk)
                FillRect(hdc, &label, bk);
            label.left += 2;
            DrawText(hdc, text.c_str(), -1, &label, DT_SINGLELINE | DT_LEFT | DT_TOP);
        }
        else
        {
            if (bk)
                FillRect(hdc, &rc, bk);
            int box = 13;
            bool left = !(Style(hwnd) & BS_LEFTTEXT);
            RECT b{left ? rc.left : rc.right - box, (rc.top + rc.bottom - box) / 2, 0, 0};
            b.right = b.left + box;
            b.bottom = b.top + box;
            bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            // The indeterminate state shows a grey check on the face colour.
            UINT state = (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (check ? DFCS_CHECKED : 0) |
                         (disabled || check == BST_INDETERMINATE ? DFCS_INACTIVE : 0) | (pushed ? DFCS_PUSHED : 0);
            DrawFrameControl(hdc, &b, DFC_BUTTON, state);
            RECT t = rc;
            if (left)
                t.left = b.right + 4;
            else
                t.right = b.left - 4;
            DrawText(hdc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (focus)
            {
                RECT calc{0, 0, 0, 0};
                DrawText(hdc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
                RECT f{t.left - 1, (rc.top + rc.bottom - calc.bottom) / 2 - 1, t.left + calc.right + 1, 0};
                f.bottom = f.top + calc.bottom + 2;
                DrawFocusRect(hdc, &f);
            }
        }
        SelectObject(hdc, oldFont);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
