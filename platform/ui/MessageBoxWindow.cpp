// The message box's window: a modal dialog made in code (no template controls) with the icon
// of the box's style, its text and the buttons of its style.

#include "UiInternal.h"

#include <algorithm>
#include <vector>

namespace
{
// Sizes here are pixels of the dialog's client area, handed straight to CreateWindowEx. The margin
// also separates the icon from the text and the text from the buttons.
constexpr int kBoxMargin = 12;
constexpr int kIconSize = 32;
constexpr int kBoxButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Proc compares this id with CtlID to tell which owner-drawn control to paint.
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;

// The text points at a string literal, so copies of the struct stay valid. An & in it marks the
// mnemonic that Filter looks for.
struct CBoxButton
{
    int id;
    const char16_t* text;
};

// The order is the left-to-right order on screen, and the index in it serves as the default
// button's number and the arrow keys' position. An unlisted type gets a single OK.
std::vector<CBoxButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
    default: return {{IDOK, u"OK"}};
    }
}

// One box being shown: what it says and which of its buttons answer. Lives on the stack of
// UiShowMessageBox for the whole modal loop; the dialog reaches it through DWLP_USER.
// Threads: [ui], every method on the thread of the MessageBox call. Locks: none of its own.
class CMessageBoxRun
{
public:
    CMessageBoxRun(HWND hWndOwner, const std::u16string& text, const std::u16string& caption, UINT type)
        : m_owner(hWndOwner), m_text(text), m_caption(caption), m_type(type), m_buttons(ButtonsOf(type))
    {
    }

    // The run's address comes in as the lParam of WM_INITDIALOG. Messages that reach the dialog
    // before that find no run and are left to default handling.
    static INT_PTR CALLBACK Proc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG)
        {
            // Stored before OnInit runs, so that messages sent to the dialog while its controls
            // are made and focused already find the run.
            SetWindowLongPtr(hDlg, DWLP_USER, lParam);
            return reinterpret_cast<CMessageBoxRun*>(lParam)->OnInit(hDlg);
        }
        auto* run = reinterpret_cast<CMessageBoxRun*>(GetWindowLongPtr(hDlg, DWLP_USER));
        if (!run)
            return FALSE;
        switch (msg)
        {
        case WM_COMMAND:
            // BN_CLICKED is 0, so the commands the dialog manager makes for Return and Escape pass
            // this test as well as real clicks.
            if (HIWORD(wParam) == BN_CLICKED)
                run->Answer(hDlg, LOWORD(wParam));
            return TRUE;
        case WM_DRAWITEM:
        {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (dis && dis->CtlID == kIconId)
                run->DrawIcon(dis->hDC, dis->rcItem);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }

    // Keys the dialog manager leaves alone: a button's mnemonic (with or without Alt) chooses
    // it; the arrows move the focus along the buttons.
    static bool Filter(HWND hDlg, MSG* pMsg)
    {
        auto* run = reinterpret_cast<CMessageBoxRun*>(GetWindowLongPtr(hDlg, DWLP_USER));
        // Messages for windows other than the dialog and its children are reported as not handled.
        if (!run || (pMsg->hwnd != hDlg && !IsChild(hDlg, pMsg->hwnd)))
            return false;
        if (pMsg->message == WM_CHAR || pMsg->message == WM_SYSCHAR)
        {
            const char16_t c = Lower(static_cast<char16_t>(pMsg->wParam));
            // Only the character after the first & counts: "&Try Again" answers to t or T, while
            // "OK" and "Cancel" have no mnemonic. The amp[1] test keeps a trailing & from
            // matching.
            for (const CBoxButton& b : run->m_buttons)
                if (const char16_t* amp = std::char_traits<char16_t>::find(b.text, std::char_traits<char16_t>::length(b.text), u'&'))
                    if (amp[1] && Lower(amp[1]) == c)
                    {
                        run->Answer(hDlg, b.id);
                        return true;
                    }
            // An Alt character that matches no button is still reported as handled; a plain
            // character is not.
            return pMsg->message == WM_SYSCHAR;
        }
        if (pMsg->message == WM_KEYDOWN)
        {
            int step = 0;
            switch (pMsg->wParam)
            {
            case VK_LEFT: case VK_UP: step = -1; break;
            case VK_RIGHT: case VK_DOWN: step = 1; break;
            default: return false;
            }
            const int n = static_cast<int>(run->m_buttons.size());
            // When no button has the focus, the first one counts as the current one.
            int at = 0;
            for (int i = 0; i < n; ++i)
                if (GetDlgItem(hDlg, run->m_buttons[static_cast<size_t>(i)].id) == GetFocus())
                    at = i;
            // Adding n keeps the index from going negative: with three buttons, Left on the first
            // gives (-1 % 3 + 3) % 3 = 2, the last. A single button stays at 0.
            run->FocusButton(hDlg, ((at + step) % n + n) % n);
            return true;
        }
        return false;
    }

    bool Answered() const { return m_answered; }

private:
    // Folds only A to Z, which is enough for the mnemonics in ButtonsOf.
    static char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

    // Works from the inside out: measures the text and labels, derives the client size, makes the
    // controls, then sizes and places the frame around them.
    INT_PTR OnInit(HWND hDlg)
    {
        SetWindowText(hDlg, m_caption.c_str());
        // The font is borrowed, from the dialog or from stock, so nothing here deletes it.
        HFONT font = reinterpret_cast<HFONT>(SendMessage(hDlg, WM_GETFONT, 0, 0));
        if (!font)
            font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        // The whole primary screen is the fallback if the monitor's work area can't be read.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HWND ownerRoot = m_owner ? GetAncestor(m_owner, GA_ROOT) : nullptr;
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        if (GetMonitorInfo(MonitorFromWindow(ownerRoot, MONITOR_DEFAULTTOPRIMARY), &mi))
            work = mi.rcWork;

        // The text wraps at about five eighths of the work area's width.
        const bool icon = (m_type & MB_ICONMASK) != 0;
        // A work area 1920 wide allows text up to 1200; the limit never falls below 120.
        const int maxText = std::max(120, (work.right - work.left) * 5 / 8);
        RECT textRect{0, 0, maxText, 0};
        std::vector<int> widths;
        HDC dc = GetDC(hDlg);
        HGDIOBJ old = SelectObject(dc, font);
        // Calculates only and draws nothing: textRect shrinks to the text's width and grows to its
        // wrapped height. DT_NOPREFIX here matches SS_NOPREFIX on the control, so an & in the
        // message is measured and shown as itself.
        DrawText(dc, m_text.c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        for (const CBoxButton& b : m_buttons)
        {
            RECT r{0, 0, 0, 0};
            // Labels are measured with prefix handling on, so the & takes no width.
            DrawText(dc, b.text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
            widths.push_back(std::max(kBoxButtonWidth, static_cast<int>(r.right - r.left) + 16));
        }
        // The earlier font goes back into the DC before the DC is released.
        SelectObject(dc, old);
        ReleaseDC(hDlg, dc);

        const int textW = textRect.right - textRect.left, textH = std::max<int>(textRect.bottom - textRect.top, 8);
        const int textX = kBoxMargin + (icon ? kIconSize + kBoxMargin : 0);
        // Each button adds its width and a gap, and the last gap is taken off again: three buttons
        // of 75 give 3 * 81 - 6 = 237.
        int rowW = 0;
        for (int w : widths)
            rowW += w + kButtonGap;
        rowW -= kButtonGap;
        const int bodyH = std::max(textH, icon ? kIconSize : 0);
        // The wider of the text line and the button row decides. With an icon the text starts at
        // 12 + 32 + 12 = 56; without one, at 12.
        const int clientW = std::max(textX + textW + kBoxMargin, rowW + 2 * kBoxMargin);
        // With an icon and a text no taller than it, the buttons start at 12 + 32 + 12 + 4 = 60
        // and the client area is 60 + 23 + 12 = 95 high.
        const int buttonsY = kBoxMargin + bodyH + kBoxMargin + 4;
        const int clientH = buttonsY + kButtonHeight + kBoxMargin;

        if (icon)
            CreateWindowEx(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kBoxMargin, kBoxMargin, kIconSize, kIconSize, hDlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIconId)), nullptr, nullptr);
        // A short text stands level with the icon's middle.
        const int textY = kBoxMargin + (icon && textH < kIconSize ? (kIconSize - textH) / 2 : 0);
        HWND text = CreateWindowEx(0, u"Static", m_text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX, textY,
                                   textW + 2, textH, hDlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
        SendMessage(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        // The default button's number sits in the second byte: MB_DEFBUTTON2 (0x100) gives index
        // 1. A number beyond the box's buttons falls back to the first.
        size_t def = (m_type & MB_DEFMASK) >> 8;
        if (def >= m_buttons.size())
            def = 0;
        // Centres the row. clientW is at least rowW plus two margins, so x is never less than 12.
        int x = (clientW - rowW) / 2;
        for (size_t i = 0; i < m_buttons.size(); ++i)
        {
            // Only the first button opens a group, which keeps all the buttons in one.
            DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            HWND button = CreateWindowEx(0, u"Button", m_buttons[i].text, style, x, buttonsY, widths[i], kButtonHeight, hDlg,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(m_buttons[i].id)), nullptr, nullptr);
            SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            x += widths[i] + kButtonGap;
        }
        SendMessage(hDlg, DM_SETDEFID, static_cast<WPARAM>(m_buttons[def].id), 0);
        // Without a way to cancel, the close box does nothing.
        if (!HasCancel() && m_buttons.size() > 1)
            EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

        // The frame around that client area, centred on the owner (else the work area) and
        // kept inside the work area.
        RECT frame{0, 0, clientW, clientH};
        // Grows the client rectangle by the borders and caption of the dialog's actual styles. Its
        // left and top can turn negative, so only the differences are used below.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtr(hDlg, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtr(hDlg, GWL_EXSTYLE)));
        const int w = frame.right - frame.left, h = frame.bottom - frame.top;
        RECT around = work;
        // A hidden or minimised owner gives no useful place to centre on, so the work area stays
        // in use.
        if (ownerRoot && IsWindowVisible(ownerRoot) && !IsIconic(ownerRoot))
            GetWindowRect(ownerRoot, &around);
        int left = (around.left + around.right - w) / 2, top = (around.top + around.bottom - h) / 2;
        // The lower bound is applied last, so a box larger than the work area keeps its left and
        // top edges in view. In a work area from 0 to 1920, a box 300 wide wanted at 1700 moves to
        // 1620.
        left = std::max<int>(work.left, std::min<int>(left, work.right - w));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
        SetWindowPos(hDlg, HWND_TOP, left, top, w, h, SWP_NOACTIVATE);

        FocusButton(hDlg, static_cast<int>(def));
        // FALSE tells the dialog manager that the focus is already set, so it does not choose a
        // control itself.
        return FALSE;
    }

    // index must be a valid position in m_buttons: OnInit passes a checked default and Filter a
    // wrapped index.
    void FocusButton(HWND hDlg, int index)
    {
        HWND button = GetDlgItem(hDlg, m_buttons[static_cast<size_t>(index)].id);
        SetFocus(button);
        // The focused push button is the one Return presses; it shows as the default.
        for (const CBoxButton& b : m_buttons)
            if (HWND other = GetDlgItem(hDlg, b.id))
                SendMessage(other, BM_SETSTYLE, other == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }

    // Decides both whether the close item stays enabled and how Answer treats IDCANCEL.
    bool HasCancel() const
    {
        return std::any_of(m_buttons.begin(), m_buttons.end(), [](const CBoxButton& b) { return b.id == IDCANCEL; });
    }

    // Clicks, mnemonics, Return and Escape all end here, and only an id that belongs to one of the
    // box's buttons closes it.
    void Answer(HWND hDlg, int id)
    {
        // Escape and the close box come as IDCANCEL: a box with only OK takes them as OK; a box
        // with neither Cancel nor a single OK ignores them.
        if (id == IDCANCEL && !HasCancel())
        {
            // Closed because the program is asked to end: the answer that writes nothing.
            const bool no = std::any_of(m_buttons.begin(), m_buttons.end(), [](const CBoxButton& b) { return b.id == IDNO; });
            // Termination is looked at first: a Yes/No box, which otherwise ignores IDCANCEL, then
            // answers IDNO.
            if (UiTerminationRequested() && no)
                id = IDNO;
            else if (m_buttons.size() != 1)
                return;
            else
                id = m_buttons[0].id;
        }
        else if (id == IDCANCEL && UiTerminationRequested() &&
                 std::any_of(m_buttons.begin(), m_buttons.end(), [](const CBoxButton& b) { return b.id == IDNO; }))
        {
            // A Yes/No/Cancel box also answers IDNO during termination, although it has a Cancel
            // button.
            id = IDNO;
        }
        if (std::none_of(m_buttons.begin(), m_buttons.end(), [id](const CBoxButton& b) { return b.id == id; }))
            return;
        // Tells UiShowMessageBox that the modal loop's result is a real answer and not to be
        // replaced.
        m_answered = true;
        EndDialog(hDlg, id);
    }

    // The starting values, a blue disc with a white i, serve every icon style not singled out
    // below.
    void DrawIcon(HDC hdc, const RECT& rc)
    {
        const UINT icon = m_type & MB_ICONMASK;
        COLORREF fill = RGB(0x1C, 0x5F, 0xC8), ink = RGB(0xFF, 0xFF, 0xFF);
        const char16_t* glyph = u"i";
        if (icon == MB_ICONHAND)
        {
            fill = RGB(0xD0, 0x20, 0x20);
            glyph = u"\u00D7";
        }
        else if (icon == MB_ICONQUESTION)
        {
            glyph = u"?";
        }
        else if (icon == MB_ICONEXCLAMATION)
        {
            fill = RGB(0xF2, 0xC0, 0x1E);
            ink = RGB(0, 0, 0);
            glyph = u"!";
        }
        HBRUSH brush = CreateSolidBrush(fill);
        // The outline has the fill's colour, so the shape shows no separate edge.
        HPEN pen = CreatePen(PS_SOLID, 1, fill);
        HGDIOBJ oldBrush = SelectObject(hdc, brush);
        HGDIOBJ oldPen = SelectObject(hdc, pen);
        if (icon == MB_ICONEXCLAMATION)
        {
            // In a 32 by 32 rectangle at the origin the corners are (16, 1), (31, 30) and (0, 30).
            POINT triangle[3] = {{(rc.left + rc.right) / 2, rc.top + 1}, {rc.right - 1, rc.bottom - 2}, {rc.left, rc.bottom - 2}};
            Polygon(hdc, triangle, 3);
        }
        else
        {
            Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom);
        }
        // The old pen and brush are selected back first, because GDI objects must not be deleted
        // while a DC still holds them.
        SelectObject(hdc, oldPen);
        SelectObject(hdc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        // A negative height asks for the character height rather than the cell height.
        HFONT font = CreateFont(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
        HGDIOBJ oldFont = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, ink);
        // Lowering the top by 4 moves the centred mark down by 2, towards the wide part of the
        // triangle.
        RECT text = rc;
        if (icon == MB_ICONEXCLAMATION)
            text.top += 4;
        DrawText(hdc, glyph, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    }

    // Null when the caller gave no owner or one that is no longer a window.
    HWND m_owner;
    std::u16string m_text;
    std::u16string m_caption;
    UINT m_type;
    // Fixed at construction, in screen order.
    std::vector<CBoxButton> m_buttons;
    bool m_answered = false;
};

// The box's frame: a fixed modal frame with no controls (they are made at WM_INITDIALOG) in the
// shell dialog font.
std::vector<WORD> BoxFrameTemplate()
{
    // DS_SETFONT requires the point size and face name that end the template.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // Style and extended style take two words each, then come the control count of 0, position,
    // size, empty menu, class and title, and the point size 8. The 200 by 60 size is provisional,
    // as OnInit sets the final size and caption.
    std::vector<WORD> t{static_cast<WORD>(style), static_cast<WORD>(style >> 16), 0, 0, 0, 0, 0, 200, 60, 0, 0, 0, 8};
    for (const char16_t* p = u"MS Shell Dlg"; *p; ++p)
        t.push_back(*p);
    t.push_back(0);
    return t;
}

// Windows already disabled are left out, so that they are not wrongly enabled when the box closes.
BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM lParam)
{
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}
}  // namespace

int UiShowMessageBox(HWND hWndOwner, const std::u16string& text, const std::u16string& caption, UINT uType)
{
    // A stale owner handle counts as no owner, which also makes the box hold the thread's windows.
    if (hWndOwner && !IsWindow(hWndOwner))
        hWndOwner = nullptr;
    // Without an owner the box holds every window of the thread, so that nothing behind it
    // takes input while it waits.
    HWND active = GetActiveWindow();
    std::vector<HWND> held;
    if (!hWndOwner)
    {
        // Collected before the dialog exists, so the box never disables itself.
        EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&held));
        for (HWND h : held)
            EnableWindow(h, FALSE);
    }
    CMessageBoxRun run(hWndOwner, text, caption, uType);
    std::vector<WORD> frame = BoxFrameTemplate();
    HWND hDlg = CreateDialogIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(frame.data()),
                                          hWndOwner ? GetAncestor(hWndOwner, GA_ROOT) : nullptr, CMessageBoxRun::Proc,
                                          reinterpret_cast<LPARAM>(&run));
    // If the dialog can't be created, the result is 0 and the unanswered case below decides the
    // return value.
    INT_PTR result = hDlg ? UiRunModalDialog(hDlg, hWndOwner, CMessageBoxRun::Filter) : 0;
    // A held window may have been destroyed while the box was up, hence the check. Enabling comes
    // before the earlier active window is activated again.
    for (HWND h : held)
        if (IsWindow(h))
            EnableWindow(h, TRUE);
    if (!held.empty() && active && IsWindow(active))
        SetActiveWindow(active);
    // A loop ended without an answer (WM_QUIT) answers as Escape would, else the first button.
    if (!run.Answered())
    {
        const std::vector<CBoxButton> buttons = ButtonsOf(uType);
        const bool cancel = std::any_of(buttons.begin(), buttons.end(), [](const CBoxButton& b) { return b.id == IDCANCEL; });
        // OK/Cancel gives IDCANCEL, a lone OK gives IDOK, and Yes/No gives 0.
        return cancel ? IDCANCEL : (buttons.size() == 1 ? buttons[0].id : 0);
    }
    return static_cast<int>(result);
}
