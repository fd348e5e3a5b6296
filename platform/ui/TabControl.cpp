// The common control tab control "SysTabControl32": a row of tabs over a display area that a
// property sheet puts its pages in.

#include "CommonControlsInternal.h"
#include "CControlPaint.h"
#include "ControlsInternal.h"

#include <algorithm>

namespace
{
// Keeps the tabs of each control in a table keyed by window handle and draws, measures and selects
// them from there. UiTabControlProc is the way in: messages that change a control edit its entry
// under the UI lock, while painting and hit testing work on a copy. Tab rectangles are not stored
// but measured again from text and font whenever needed. A choice by mouse or keyboard goes
// through the parent, which may refuse it; a choice by message does not.
struct CTab
{
    std::u16string text;
    LPARAM param = 0;
    int image = -1;
    DWORD state = 0;
};

// The current index is -1 exactly when there are no tabs and otherwise names an existing one;
// insertion, deletion and selection all keep to this. The font is only borrowed and is not deleted
// here.
struct CTabControl
{
    std::vector<CTab> tabs;
    int cur = -1;
    HFONT font = nullptr;
    bool focus = false;
};

// The table is allocated once and never freed, so it outlives the destruction of static objects at
// exit. Looking up a handle creates its entry, and callers must hold the UI lock.
std::unordered_map<uintptr_t, CTabControl>& TabControls()
{
    static auto* table = new std::unordered_map<uintptr_t, CTabControl>();
    return *table;
}

// Returns a copy so that measuring, drawing and messages to the parent can run without the lock.
// Changes made to the copy do not reach the control.
CTabControl Snapshot(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    return TabControls()[reinterpret_cast<uintptr_t>(hwnd)];
}

constexpr int kPadding = 6;  // left and right of a tab's text
constexpr int kMargin = 2;   // display area inside the panel border

HFONT FontOf(const CTabControl& t)
{
    return t.font ? t.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The rectangles of the tabs along the top edge, and the height of the row.
std::vector<RECT> TabRects(HWND hwnd, const CTabControl& t, int* pRowHeight)
{
    HDC hdc = GetDC(hwnd);
    // The font has to be selected before any measuring, and the old one put back before the DC is
    // released.
    HGDIOBJ old = SelectObject(hdc, FontOf(t));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    int height = tm.tmHeight + 6;
    std::vector<RECT> rects;
    int x = 2;
    for (const CTab& tab : t.tabs)
    {
        SIZE size{0, 0};
        GetTextExtentPoint32(hdc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size);
        // Tabs stand side by side from x = 2. With text 30 wide and a font 13 high, the first tab
        // is {2,2,44,21}, the next starts at 44 and the row is 21 high.
        int w = size.cx + 2 * kPadding;
        rects.push_back(RECT{x, 2, x + w, 2 + height});
        x += w;
    }
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    if (pRowHeight)
        *pRowHeight = t.tabs.empty() ? 0 : height + 2;
    return rects;
}

// Display area from a window rectangle (or the reverse with bLarger).
void Adjust(HWND hwnd, const CTabControl& t, BOOL bLarger, RECT* r)
{
    int row = 0;
    TabRects(hwnd, t, &row);
    // With a row of 21, top is 23 and side is 4, so a window of {0,0,200,100} has the display area
    // {4,23,196,96}. The larger direction adds the same amounts and gives the window back.
    int top = row + kMargin, side = kMargin + 2;
    if (bLarger)
        *r = RECT{r->left - side, r->top - top, r->right + side, r->bottom + side};
    else
        *r = RECT{r->left + side, r->top + top, r->right - side, r->bottom - side};
}

// Right edges are exclusive, so a point on the line between two tabs belongs to the right-hand
// one. Returns -1 outside the tabs.
int HitTest(HWND hwnd, const CTabControl& t, POINT p)
{
    std::vector<RECT> rects = TabRects(hwnd, t, nullptr);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p))
            return static_cast<int>(i);
    return -1;
}

// Returns the parent's answer. Without a parent it is 0, which ChooseByUser takes as consent. The
// structure can live on the stack because SendMessage returns only after it has been handled.
LRESULT NotifyParent(HWND hwnd, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    NMHDR nm{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    return SendMessage(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// A change of tab asked for by the user: the parent may refuse it.
void ChooseByUser(HWND hwnd, int index)
{
    CTabControl t = Snapshot(hwnd);
    // Choosing the current tab or stepping past either end stops here, before the parent hears of
    // it.
    if (index < 0 || index >= static_cast<int>(t.tabs.size()) || index == t.cur)
        return;
    if (NotifyParent(hwnd, TCN_SELCHANGING))
        return;
    {
        CUiLockGuard lock(UiLock());
        TabControls()[reinterpret_cast<uintptr_t>(hwnd)].cur = index;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent after the new index is stored, so a parent that asks for the selection now gets the new
    // tab; during TCN_SELCHANGING it still gets the old one.
    NotifyParent(hwnd, TCN_SELCHANGE);
}

// Paints into the DC a WM_PAINT or WM_PRINTCLIENT gives, else the window.
void Paint(HWND hwnd, WPARAM hdcGiven)
{
    CControlPaint paint(hwnd, hdcGiven);
    HDC hdc = paint.Dc();
    CTabControl t = Snapshot(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The parent's static-control brush (the button face by default).
    FillRect(hdc, &rc, UiControls::CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
    int row = 0;
    std::vector<RECT> rects = TabRects(hwnd, t, &row);
    RECT panel{rc.left, rc.top + row, rc.right, rc.bottom};
    // The panel is drawn before the tabs so that the selected tab can cover part of its top
    // border.
    DrawEdge(hdc, &panel, EDGE_RAISED, BF_RECT);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(t));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    for (size_t i = 0; i < rects.size(); ++i)
    {
        RECT r = rects[i];
        bool selected = static_cast<int>(i) == t.cur;
        // The selected tab grows by 2 on every side, so {2,2,44,21} becomes {0,0,46,23} and
        // reaches over the panel's border at 21. The copy in r keeps the measured rectangle
        // unchanged.
        if (selected)
            InflateRect(&r, 2, 2);
        else
            r.bottom += 1;
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // No bottom edge is drawn, which leaves a tab open towards the panel.
        DrawEdge(hdc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        DrawText(hdc, t.tabs[i].text.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        if (selected && t.focus)
        {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(hdc, &f);
        }
    }
    SelectObject(hdc, oldFont);
}
}  // namespace

LRESULT CALLBACK UiTabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto key = reinterpret_cast<uintptr_t>(hwnd);
    switch (msg)
    {
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(Snapshot(hwnd).tabs.size());
    case TCM_INSERTITEM:
    {
        auto* item = reinterpret_cast<const TCITEM*>(lParam);
        if (!item)
            return -1;
        CTab tab;
        if ((item->mask & TCIF_TEXT) && item->pszText)
            tab.text = item->pszText;
        if (item->mask & TCIF_PARAM)
            tab.param = item->lParam;
        if (item->mask & TCIF_IMAGE)
            tab.image = item->iImage;
        int index;
        {
            CUiLockGuard lock(UiLock());
            CTabControl& t = TabControls()[key];
            // An index past the end appends and a negative one inserts at the front; the index
            // really used is returned.
            index = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(t.tabs.size()));
            t.tabs.insert(t.tabs.begin() + index, tab);
            // Keeps the same tab selected when one is put at or before it: current 1 with an
            // insertion at 0 becomes 2. The first tab ever added becomes the current one.
            if (t.cur >= index)
                ++t.cur;
            if (t.cur < 0)
                t.cur = 0;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case TCM_SETITEM:
    case TCM_GETITEM:
    {
        auto* item = reinterpret_cast<TCITEM*>(lParam);
        CUiLockGuard lock(UiLock());
        CTabControl& t = TabControls()[key];
        // wParam is unsigned, so an index of -1 is a huge number and fails this test too.
        if (!item || wParam >= t.tabs.size())
            return FALSE;
        CTab& tab = t.tabs[wParam];
        if (msg == TCM_SETITEM)
        {
            if ((item->mask & TCIF_TEXT) && item->pszText)
                tab.text = item->pszText;
            if (item->mask & TCIF_PARAM)
                tab.param = item->lParam;
            if (item->mask & TCIF_IMAGE)
                tab.image = item->iImage;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
        {
            // cchTextMax counts the terminator: a buffer of 4 takes at most 3 characters and the
            // closing zero.
            size_t n = std::min<size_t>(tab.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
            std::copy(tab.text.begin(), tab.text.begin() + static_cast<ptrdiff_t>(n), item->pszText);
            item->pszText[n] = 0;
        }
        if (item->mask & TCIF_PARAM)
            item->lParam = tab.param;
        if (item->mask & TCIF_IMAGE)
            item->iImage = tab.image;
        return TRUE;
    }
    case TCM_DELETEITEM:
    case TCM_DELETEALLITEMS:
    {
        {
            CUiLockGuard lock(UiLock());
            CTabControl& t = TabControls()[key];
            if (msg == TCM_DELETEALLITEMS)
            {
                t.tabs.clear();
                t.cur = -1;
            }
            else
            {
                if (wParam >= t.tabs.size())
                    return FALSE;
                int index = static_cast<int>(wParam);
                t.tabs.erase(t.tabs.begin() + index);
                // Removing a tab before the current one moves the index down with it, 2 to 1.
                // Removing the current tab selects the one that followed, or the previous one if
                // it was last; removing the only tab leaves -1.
                if (t.cur > index || t.cur >= static_cast<int>(t.tabs.size()))
                    --t.cur;
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return Snapshot(hwnd).cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS:
    {
        int previous;
        {
            CUiLockGuard lock(UiLock());
            CTabControl& t = TabControls()[key];
            previous = t.cur;
            // A bad index returns -1 and leaves the selection alone. A good one takes effect
            // without any notification to the parent.
            if (static_cast<int>(wParam) < 0 || wParam >= t.tabs.size())
                return -1;
            t.cur = static_cast<int>(wParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return previous;
    }
    case TCM_GETITEMRECT:
    {
        CTabControl t = Snapshot(hwnd);
        std::vector<RECT> rects = TabRects(hwnd, t, nullptr);
        if (!lParam || wParam >= rects.size())
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = rects[wParam];
        return TRUE;
    }
    case TCM_GETROWCOUNT:
        return Snapshot(hwnd).tabs.empty() ? 0 : 1;
    case TCM_HITTEST:
    {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        int index = HitTest(hwnd, Snapshot(hwnd), info->pt);
        info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return index;
    }
    case TCM_ADJUSTRECT:
        if (lParam)
            Adjust(hwnd, Snapshot(hwnd), static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_SETFONT:
    {
        {
            CUiLockGuard lock(UiLock());
            TabControls()[key].font = reinterpret_cast<HFONT>(wParam);
        }
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(Snapshot(hwnd).font);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        int index = HitTest(hwnd, Snapshot(hwnd), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (index >= 0)
        {
            if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TCS_FOCUSNEVER))
                SetFocus(hwnd);
            ChooseByUser(hwnd, index);
        }
        return 0;
    }
    case WM_KEYDOWN:
        // Stepping from the first tab to the left gives -1, and from the last to the right gives
        // the count; ChooseByUser ignores both, so the selection does not wrap.
        if (wParam == VK_LEFT || wParam == VK_RIGHT)
            ChooseByUser(hwnd, Snapshot(hwnd).cur + (wParam == VK_LEFT ? -1 : 1));
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between controls, and WM_KEYDOWN
        // would not see them.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        {
            CUiLockGuard lock(UiLock());
            TabControls()[key].focus = msg == WM_SETFOCUS;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(hwnd, wParam);
        return 0;
    case WM_NCDESTROY:
    {
        {
            CUiLockGuard lock(UiLock());
            // Done at the last message a window gets, because any earlier removal could be undone
            // by a later message creating the entry again. It also keeps a new window that is
            // given the same handle from inheriting old tabs.
            TabControls().erase(key);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
