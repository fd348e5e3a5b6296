/*
 * Draws a three-band spin button and turns a held mouse press into scroll messages for the edit it
 * serves. Both button handlers hand the press to Track, which picks the band with HitTest, takes
 * the capture and runs a message loop until the hold ends. Step sends the edit WM_VSCROLL, so the
 * spin itself keeps no value. BandRect is shared by hit testing, inverting and painting, which
 * keeps them in agreement. Create has to run first, because it registers the message that Track
 * posts at the end.
 */
#include "CSpinCtrl.h"

#include "CBaseApp.h"
#include "CPropEditCtrl.h"
#include "ColorUtils.h"
#include "DrawHelpers.h"

BEGIN_MESSAGE_MAP(CSpinCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_WM_GETDLGCODE()
    ON_WM_ENABLE()
END_MESSAGE_MAP()

namespace
{
constexpr LPCTSTR kClassName = u"CC:SpinCtrl";

// GetKeyState follows the input messages this thread has already taken from its queue, so Track
// notices a release only after its PeekMessage loop has removed the button-up message.
bool ButtonHeld()
{
    return ((::GetKeyState(VK_LBUTTON) | ::GetKeyState(VK_RBUTTON)) & 0x8000) != 0;
}

void InvertBand(HWND hSpin, const RECT& band)
{
    HDC hdc = ::GetDC(hSpin);
    ::InvertRect(hdc, &band);
    ::ReleaseDC(hSpin, hdc);
}

// One step of the edit for a band, the right button making it large.
void Step(HWND hEdit, HWND hSpin, bool up)
{
    // Read anew at each step: with the right button down the top band sends SB_PAGEUP, otherwise
    // SB_LINEUP.
    bool large = (::GetKeyState(VK_RBUTTON) & 0x8000) != 0;
    WPARAM code = up ? (large ? SB_PAGEUP : SB_LINEUP) : (large ? SB_PAGEDOWN : SB_LINEDOWN);
    ::SendMessage(hEdit, WM_VSCROLL, code, reinterpret_cast<LPARAM>(hSpin));
}
}  // namespace

BOOL CSpinCtrl::Create(const RECT& rect, CWnd* pParent, UINT nID)
{
    if (g_uSpinCtrlDroppedMsg == 0)
        g_uSpinCtrlDroppedMsg = ::RegisterWindowMessage(u"spinctrl_dropped");
    if (CBaseApp::RegisterWndClassOnce(kClassName, 0, nullptr, nullptr, nullptr) == nullptr)
        return FALSE;
    return CWnd::Create(kClassName, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, rect, pParent, nID);
}

RECT CSpinCtrl::BandRect(int nBand) const
{
    CRect client;
    GetClientRect(&client);
    // The middle band gets what the two outer ones leave: a height of 20 gives t = 8 and the bands
    // 0-8, 8-12 and 12-20. PtInRect leaves out the right and bottom edges, so a row on a border
    // belongs to one band only.
    int t = MulDivRound(client.Height(), 2, 5);
    switch (nBand)
    {
    case 1: return RECT{client.left, client.top, client.right, client.top + t};
    case 3: return RECT{client.left, client.bottom - t, client.right, client.bottom};
    default: return RECT{client.left, client.top + t, client.right, client.bottom - t};
    }
}

int CSpinCtrl::HitTest(POINT point) const
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point))
        return 0;
    for (int band : {1, 3, 2})
    {
        RECT r = BandRect(band);
        if (::PtInRect(&r, point))
            return band;
    }
    return 0;
}

void CSpinCtrl::OnLButtonDown(UINT, CPoint point)
{
    Track(point);
}

void CSpinCtrl::OnRButtonDown(UINT, CPoint point)
{
    Track(point);
}

void CSpinCtrl::Track(CPoint point)
{
    int band = HitTest(point);
    HWND hEdit = m_pEdit != nullptr ? m_pEdit->GetSafeHwnd() : nullptr;
    // A capture already held in this thread, an edit that is missing or disabled, or a point
    // outside the bands leaves the press without effect.
    if (::GetCapture() != nullptr || hEdit == nullptr || !::IsWindowEnabled(hEdit) || band == 0)
        return;
    // From here on only handles are used: whatever the loop dispatches may destroy the spin
    // (and with it this object), the edit or the parent.
    HWND hSpin = m_hWnd;
    HWND hParent = ::GetParent(hSpin);
    // Read now, because the edit may be gone when the id is posted to the parent.
    int nEditId = ::GetDlgCtrlID(hEdit);
    RECT bandRect = BandRect(band);
    // The lookup compares this as a bare address, so it works even after the object has been
    // deleted, and it tells the spin from a new window that got the same handle.
    auto alive = [&] {
        return ::IsWindow(hSpin) && CWnd::FromHandlePermanent(hSpin) == this && ::IsWindow(hEdit) && (hParent == nullptr || ::IsWindow(hParent));
    };

    InvertBand(hSpin, bandRect);
    HWND hOldFocus = ::SetFocus(hEdit);
    ::RedrawWindow(hEdit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    if (hOldFocus != nullptr && hOldFocus != hEdit && ::IsWindow(hOldFocus))
        ::RedrawWindow(hOldFocus, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    ::SetCapture(hSpin);
    ::ShowCursor(FALSE);
    POINT press = point;
    ::ClientToScreen(hSpin, &press);

    DWORD due = ::GetTickCount();  // the first step is due at the press
    bool first = true;
    bool quit = false;
    while (!quit && alive() && ::GetCapture() == hSpin && ::IsWindowEnabled(hEdit) && ButtonHeld())
    {
        if (band != 2)
        {
            POINT cursor;
            ::GetCursorPos(&cursor);
            ::ScreenToClient(hSpin, &cursor);
            // Leaving the band ends the whole hold; coming back with the button still down does
            // not resume it.
            if (!::PtInRect(&bandRect, cursor))
                break;
            // The signed difference stays right when the tick count wraps past zero. The due time
            // moves on by fixed amounts, not from the current time: a press at 1000 steps at 1000,
            // 1500, 1550 and 1600, and steps that fell behind are caught up.
            if (static_cast<LONG>(::GetTickCount() - due) >= 0)
            {
                Step(hEdit, hSpin, band == 1);
                due += first ? kFirstRepeatMs : kRepeatMs;
                first = false;
                continue;
            }
        }
        // Wait for a message or the next step; then pass on what came.
        DWORD timeout = INFINITE;
        if (band != 2)
            timeout = static_cast<DWORD>(std::max<LONG>(0, static_cast<LONG>(due - ::GetTickCount())));
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout, QS_ALLINPUT);
        // A step that came due while waiting goes before what arrived at the same time.
        if (band != 2 && static_cast<LONG>(::GetTickCount() - due) >= 0)
            continue;
        MSG msg;
        while (alive() && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            {
                // Mouse messages are taken unhandled; in the drag zone each vertical move
                // steps once and the cursor goes back to where the press began.
                if (msg.message == WM_MOUSEMOVE && band == 2 && msg.pt.y != press.y)
                {
                    // Both points are in screen coordinates and only the direction counts: after a
                    // press at y 300, a move to 297 is one step up. The move back made by
                    // SetCursorPos has y equal to press.y and steps nothing.
                    Step(hEdit, hSpin, msg.pt.y < press.y);
                    if (::IsWindow(hEdit))
                        ::UpdateWindow(hEdit);
                    ::SetCursorPos(press.x, press.y);
                }
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }

    ::ShowCursor(TRUE);
    // Posted rather than sent, so that the parent handles it after this loop has ended; this
    // happens even when the spin itself is gone.
    if (hParent != nullptr && ::IsWindow(hParent))
        ::PostMessage(hParent, g_uSpinCtrlDroppedMsg, static_cast<WPARAM>(nEditId), 0);
    if (!::IsWindow(hSpin))
        return;
    if (::GetCapture() == hSpin)
        ::ReleaseCapture();
    if (::IsWindow(hEdit))
        ::SetFocus(hEdit);
    ::InvalidateRect(hSpin, &bandRect, TRUE);
}

void CSpinCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    for (int band = 1; band <= 3; ++band)
    {
        RECT r = BandRect(band);
        DrawEtchedBorderOut(dc.GetSafeHdc(), &r);
    }
    bool enabled = IsWindowEnabled() != FALSE;
    HGDIOBJ brush = ::GetStockObject(enabled ? BLACK_BRUSH : DKGRAY_BRUSH);
    HGDIOBJ pen = ::GetStockObject(enabled ? BLACK_PEN : NULL_PEN);
    HGDIOBJ oldBrush = ::SelectObject(dc.GetSafeHdc(), brush);
    HGDIOBJ oldPen = ::SelectObject(dc.GetSafeHdc(), pen);
    // A plus sign in the top band and a minus sign in the bottom band, as thin bars.
    auto bar = [&](int l, int t, int r, int b) { ::Rectangle(dc.GetSafeHdc(), l, t, r + 1, b + 1); };
    RECT up = BandRect(1), down = BandRect(3);
    // When enabled, a top band 14 wide and 8 high gets a horizontal bar in row 4 from column 2 to
    // 11 and a vertical one in column 6 from row 2 to 6.
    int upMiddle = (up.top + up.bottom) / 2, downMiddle = (down.top + down.bottom) / 2;
    bar(up.left + 2, upMiddle, up.right - 3, upMiddle);
    int x = up.left + (up.right - up.left) / 2 - 1;
    bar(x, up.top + 2, x, up.bottom - 2);
    bar(down.left + 2, downMiddle, down.right - 3, downMiddle);
    ::SelectObject(dc.GetSafeHdc(), oldPen);
    ::SelectObject(dc.GetSafeHdc(), oldBrush);
}

void CSpinCtrl::OnNcPaint()
{
    if (!(GetStyle() & WS_BORDER))
    {
        Default();
        return;
    }
    CRect window;
    GetWindowRect(&window);
    // A window DC starts at the window's own top-left corner, so the screen rectangle is moved to
    // 0, 0.
    window.OffsetRect(-window.left, -window.top);
    CDC* pDC = GetWindowDC();
    DrawEtchedBorderIn(pDC->GetSafeHdc(), &window);
    ReleaseDC(pDC);
}

BOOL CSpinCtrl::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    return TRUE;
}

BOOL CSpinCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    bool drag = ::GetCapture() == m_hWnd || HitTest(p) == 2;
    ::SetCursor(::LoadCursor(nullptr, drag ? IDC_SIZENS : IDC_ARROW));
    return TRUE;
}

UINT CSpinCtrl::OnGetDlgCode()
{
    return DLGC_STATIC;
}

void CSpinCtrl::OnEnable(BOOL)
{
    // OnPaint picks its brush and pen by the enabled state, so a change needs a repaint.
    Invalidate();
}
