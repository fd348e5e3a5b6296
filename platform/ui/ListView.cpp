// The common control list view "SysListView32" in its report form: columns, items with
// sub-item texts, selection by mouse and keys, vertical scrolling, and the notifications.

#include "CommonControlsInternal.h"
#include "ControlsInternal.h"
#include "CControlPaint.h"
#include "ListViewApi.h"

#include <algorithm>
#include <memory>

namespace
{
// One report column: its heading text, its width in pixels and the alignment shared by heading and
// cells. Its position in the columns vector is also the sub-item index it shows.
struct CColumn
{
    std::u16string text;
    int cx = 0;
    int fmt = LVCFMT_LEFT;
};

// One row of the list. texts starts with a single entry and grows when a sub-item text is set, so
// it may be shorter than the column count; read it through TextOf.
struct CItem
{
    std::vector<std::u16string> texts;  // [0] the item's, [n] sub-item n's
    LPARAM param = 0;
    // Stored and answered through the item messages; Paint does not draw it.
    int image = -1;
    // Change it through SetState, which keeps the selected count and the single focus in step.
    UINT state = 0;
};

// One list view's state. Touched only on the window's thread (the window procedure); the
// table of them is guarded by the window layer's lock.
struct CListView
{
    std::vector<CColumn> columns;
    std::vector<CItem> items;
    int top = 0;           // the first row in view
    int anchor = -1;       // where a Shift range starts
    int selected = 0;      // items with LVIS_SELECTED
    // LVS_EX_ bits. Painting depends on LVS_EX_FULLROWSELECT and LVS_EX_GRIDLINES.
    DWORD exStyle = 0;
    // Null stands for the default GUI font, see FontOf. The handle stays the caller's; it is not
    // deleted here.
    HFONT font = nullptr;
    int rowHeight = 0;     // of the font, 0 until measured
    // Meaningful once rowHeight is above 0, as Measure sets both together; 0 under
    // LVS_NOCOLUMNHEADER.
    int headerHeight = 0;
    bool focus = false;
};

// Maps a window handle to its state. The table is allocated once and never deleted, so no
// destructor runs on it at exit. The unique_ptr keeps each CListView at a fixed address when the
// map rehashes, which the references handed out by View rely on.
std::unordered_map<uintptr_t, std::unique_ptr<CListView>>& ListViews()
{
    static auto* table = new std::unordered_map<uintptr_t, std::unique_ptr<CListView>>();
    return *table;
}

// Finds the window's state, creating it on first use, so no creation message has to be handled.
// The lock covers only the lookup; the reference is used after it is released, and stays good
// until WM_NCDESTROY removes the entry.
CListView& View(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    // For a new handle operator[] inserts an empty pointer, which the test below fills.
    auto& slot = ListViews()[reinterpret_cast<uintptr_t>(hwnd)];
    if (!slot)
        slot = std::make_unique<CListView>();
    return *slot;
}

HFONT FontOf(const CListView& v)
{
    return v.font ? v.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// Caches the row and header heights from the font. A rowHeight above 0 means the cache holds, so
// WM_SETFONT sets it to 0 to have both measured again. A font 13 pixels high gives rows of 16 and
// a header of 20.
void Measure(HWND hwnd, CListView& v)
{
    if (v.rowHeight > 0)
        return;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(v));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    // The old font goes back in before the DC is released, so the DC does not keep hold of the
    // list's font.
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // The minimum of 8 also keeps the height above zero, since paging, hit testing, painting and
    // LVM_SCROLL divide by it.
    v.rowHeight = std::max<int>(tm.tmHeight + 3, 8);
    v.headerHeight = (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : tm.tmHeight + 7;
}

int RowHeight(HWND hwnd, CListView& v)
{
    Measure(hwnd, v);
    return v.rowHeight;
}

int HeaderHeight(HWND hwnd, CListView& v)
{
    Measure(hwnd, v);
    return v.headerHeight;
}

// Signed on purpose: indices are int and -1 means none, so comparisons must not turn unsigned.
int Count(const CListView& v)
{
    return static_cast<int>(v.items.size());
}

bool Valid(const CListView& v, int index)
{
    return index >= 0 && index < Count(v);
}

// Whole rows that fit below the header (at least one).
int PageRows(HWND hwnd, CListView& v)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // With a client height of 200, a header of 20 and rows of 16 this is 180 / 16 = 11. The
    // minimum of 1 keeps paging moving in a window too low for a row.
    return std::max(1, (rc.bottom - rc.top - HeaderHeight(hwnd, v)) / RowHeight(hwnd, v));
}

// Brings top and the scroll bar in line with the item count and window height. Call it after a
// change to the items, the font, the size or top.
void UpdateScroll(HWND hwnd, CListView& v)
{
    const int page = PageRows(hwnd, v);
    // With 100 items and a page of 11, top stays within 0 to 89. When all rows fit the upper bound
    // is 0, so the list returns to its start.
    v.top = std::clamp(v.top, 0, std::max(0, Count(v) - page));
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    si.nMin = 0;
    // nMax is the last index, not the count. The bar lets the thumb reach nMax - nPage + 1, here
    // 99 - 11 + 1 = 89, the same limit as the clamp on top.
    si.nMax = std::max(0, Count(v) - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = v.top;
    // The bar is there while the rows do not fit (the control adds and removes it itself).
    const DWORD style = StyleOf(hwnd);
    const bool needed = Count(v) > page && !(style & LVS_NOSCROLL);
    // The bar is switched only when its presence has to change, because showing or hiding it
    // alters the client area.
    if (needed != ((style & WS_VSCROLL) != 0))
        ShowScrollBar(hwnd, SB_VERT, needed);
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Accepts any row number, even a negative one or one past the end, because UpdateScroll clamps it.
// The comparison comes after the clamp, so scrolling against either end repaints nothing.
void Scroll(HWND hwnd, CListView& v, int top)
{
    const int before = v.top;
    v.top = top;
    UpdateScroll(hwnd, v);
    if (v.top != before)
        InvalidateRect(hwnd, nullptr, TRUE);
}

int ColumnsWidth(const CListView& v)
{
    int w = 0;
    for (const CColumn& c : v.columns)
        w += c.cx;
    return w;
}

// The bounds of a sub-item's cell (a whole row for column 0 when no column exists).
RECT CellRect(HWND hwnd, CListView& v, int item, int sub)
{
    // Rows above top get a y above the header, which callers must expect. With a header of 20,
    // rows of 16 and top 5, item 7 starts at 20 + 2 * 16 = 52.
    const int y = HeaderHeight(hwnd, v) + (item - v.top) * RowHeight(hwnd, v);
    int x = 0;
    for (int c = 0; c < sub && c < static_cast<int>(v.columns.size()); ++c)
        x += v.columns[static_cast<size_t>(c)].cx;
    // A sub-item without a column gets an empty cell at the right end of the columns.
    const int w = sub < static_cast<int>(v.columns.size()) ? v.columns[static_cast<size_t>(sub)].cx : 0;
    return RECT{x, y, x + w, y + RowHeight(hwnd, v)};
}

// Starts from the cell of column 0 and adjusts it for the LVIR_ part. With columns of 100 and 60,
// LVIR_BOUNDS spans 0 to 160 and LVIR_LABEL 0 to 100. LVIR_SELECTBOUNDS follows the full-row
// style, and LVIR_ICON is empty, as no icon is drawn.
RECT ItemRect(HWND hwnd, CListView& v, int item, int part)
{
    RECT cell = CellRect(hwnd, v, item, 0);
    if (part == LVIR_BOUNDS || (part == LVIR_SELECTBOUNDS && (v.exStyle & LVS_EX_FULLROWSELECT)))
        cell.right = std::max<LONG>(cell.left + ColumnsWidth(v), cell.right);
    else if (part == LVIR_ICON)
        cell.right = cell.left;
    return cell;
}

// Finds the column under x, counting the left edge in and the right edge out. With widths 100 and
// 60, x 99 gives 0, x 100 gives 1 and x 160 gives -1. A column of width 0 is never hit.
int SubItemAt(const CListView& v, int x)
{
    int left = 0;
    for (size_t c = 0; c < v.columns.size(); ++c)
    {
        if (x >= left && x < left + v.columns[c].cx)
            return static_cast<int>(c);
        left += v.columns[c].cx;
    }
    return -1;
}

// Fills info for its point and returns the row, or -1. Points outside the row area get direction
// flags, which may combine, such as above and to the left; the header counts as above. Points
// inside it but beside the items get LVHT_NOWHERE, which the mouse handling tests for.
int HitTest(HWND hwnd, CListView& v, LVHITTESTINFO* info)
{
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const POINT p = info->pt;
    if (p.y < HeaderHeight(hwnd, v) || p.y < rc.top)
        info->flags |= LVHT_ABOVE;
    if (p.y >= rc.bottom)
        info->flags |= LVHT_BELOW;
    if (p.x < rc.left)
        info->flags |= LVHT_TOLEFT;
    if (p.x >= rc.right)
        info->flags |= LVHT_TORIGHT;
    if (info->flags)
        return -1;
    // The point is known to be below the header here, so the division does not see a negative
    // number. With top 5, a header of 20 and rows of 16, y 52 gives 5 + 32 / 16 = 7.
    const int row = v.top + (p.y - HeaderHeight(hwnd, v)) / RowHeight(hwnd, v);
    const int sub = SubItemAt(v, p.x);
    if (!Valid(v, row) || sub < 0)
    {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->flags = LVHT_ONITEMLABEL;
    info->iItem = row;
    info->iSubItem = sub;
    return row;
}

// Completes the header and sends WM_NOTIFY, returning the parent's answer, or 0 without a parent.
// Callers pass the hdr at the start of a larger structure, which the parent reads through the same
// pointer. The send is synchronous, so stack structures will do, but the parent may send messages
// back and change the list before this returns.
LRESULT NotifyListParent(HWND hwnd, NMHDR* header, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    header->hwndFrom = hwnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    header->code = code;
    return SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// Sets an item's state bits under the mask, telling the parent of a change.
void SetState(HWND hwnd, CListView& v, int index, UINT state, UINT mask)
{
    if (!Valid(v, index))
        return;
    CItem& item = v.items[static_cast<size_t>(index)];
    const UINT old = item.state;
    // Bits outside the mask survive: a selected item given LVIS_FOCUSED under the mask
    // LVIS_FOCUSED ends up with both.
    const UINT now = (old & ~mask) | (state & mask);
    // An unchanged state causes neither a repaint nor a notification.
    if (now == old)
        return;
    // The nested calls only clear the focus bit, so they do not enter this branch again. The
    // parent hears of the lost focus before the gained one.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
    {
        // One focused item.
        for (int i = 0; i < Count(v); ++i)
            if (i != index && (v.items[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                SetState(hwnd, v, i, 0, LVIS_FOCUSED);
    }
    item.state = now;
    // The count moves only when the selected bit flips; LVM_GETSELECTEDCOUNT answers it without a
    // scan.
    if ((now ^ old) & LVIS_SELECTED)
        v.selected += (now & LVIS_SELECTED) ? 1 : -1;
    const RECT r = ItemRect(hwnd, v, index, LVIR_BOUNDS);
    RECT all;
    GetClientRect(hwnd, &all);
    // The full client width is repainted, not just the width of the columns.
    RECT row{all.left, r.top, all.right, r.bottom};
    InvalidateRect(hwnd, &row, TRUE);
    // Sent last, once the state and the count are stored, so a parent that queries the list finds
    // the new values. uNewState and uOldState carry the whole state, not just the changed bits.
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.param;
    NotifyListParent(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

// Goes through SetState, so the parent gets one notification for each item that changes. Count is
// read again on each pass because a handler may alter the list.
void SetAllStates(HWND hwnd, CListView& v, UINT state, UINT mask)
{
    for (int i = 0; i < Count(v); ++i)
        SetState(hwnd, v, i, state, mask);
}

// Scrolls by the least amount that brings the row wholly into the page. With top 0 and a page of
// 11, row 15 sets top to 5, so rows 5 to 15 show.
void EnsureVisible(HWND hwnd, CListView& v, int index)
{
    if (!Valid(v, index))
        return;
    const int page = PageRows(hwnd, v);
    if (index < v.top)
        Scroll(hwnd, v, index);
    else if (index >= v.top + page)
        Scroll(hwnd, v, index - page + 1);
}

// A click or key chose an item: Ctrl toggles it, Shift selects the range from the anchor, else
// it alone is selected. The item takes the focus.
void Choose(HWND hwnd, CListView& v, int index, bool ctrl, bool shift)
{
    if (!Valid(v, index))
        return;
    // With LVS_SINGLESEL the modifier keys are ignored and the first branch runs.
    const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    if (single || (!ctrl && !shift))
    {
        // The others are cleared before the chosen item is set, so no notification on the way
        // reports a second selection.
        for (int i = 0; i < Count(v); ++i)
            if (i != index)
                SetState(hwnd, v, i, 0, LVIS_SELECTED);
        SetState(hwnd, v, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        v.anchor = index;
    }
    else if (shift)
    {
        // Without a usable anchor the range shrinks to the chosen item. The anchor is not moved in
        // this branch, so further Shift choices stretch from the same row.
        const int from = Valid(v, v.anchor) ? v.anchor : index;
        const int lo = std::min(from, index), hi = std::max(from, index);
        // Shift alone deselects what lies outside the range; with Ctrl as well those items are
        // left as they are. From anchor 5 to index 2 the range is 2 to 5.
        for (int i = 0; i < Count(v); ++i)
            if (!ctrl || (i >= lo && i <= hi))
                SetState(hwnd, v, i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetState(hwnd, v, index, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    else
    {
        const UINT now = v.items[static_cast<size_t>(index)].state & LVIS_SELECTED;
        SetState(hwnd, v, index, (now ? 0u : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        v.anchor = index;
    }
    EnsureVisible(hwnd, v, index);
}

// The first match is enough, since SetState clears the focus elsewhere before granting it. -1
// means no item has it.
int Focused(const CListView& v)
{
    for (int i = 0; i < Count(v); ++i)
        if (v.items[static_cast<size_t>(i)].state & LVIS_FOCUSED)
            return i;
    return -1;
}

// Handles a key press: tells the parent, works out the target row, then moves the focus or the
// selection there.
void Key(HWND hwnd, CListView& v, WPARAM key)
{
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(key);
    // The parent is told even when the list is empty. The empty check follows the call because the
    // handler may remove the items.
    NotifyListParent(hwnd, &nm.hdr, LVN_KEYDOWN);
    if (v.items.empty())
        return;
    // GetKeyState sets the high bit of a short while the key is down, which makes the value
    // negative.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl+A selects all items but leaves the focus and the anchor where they were.
    if (ctrl && key == 'A' && !(StyleOf(hwnd) & LVS_SINGLESEL))
    {
        SetAllStates(hwnd, v, LVIS_SELECTED, LVIS_SELECTED);
        return;
    }
    const int at = Focused(v);
    const int page = PageRows(hwnd, v);
    int to = at;
    switch (key)
    {
    case VK_UP:
        to = at < 0 ? 0 : at - 1;
        break;
    case VK_DOWN:
        to = at < 0 ? 0 : at + 1;
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = Count(v) - 1;
        break;
    case VK_PRIOR:
        // A page step moves by one row less than a page: from row 20 with a page of 11, Page Up
        // goes to 10 and Page Down to 30.
        to = at - page + 1;
        break;
    case VK_NEXT:
        to = at + page - 1;
        break;
    case VK_SPACE:
        // Space acts on the focused item: with Ctrl it toggles, otherwise it selects that item
        // alone. The row does not change, so the move below is skipped.
        if (at >= 0)
            Choose(hwnd, v, at, ctrl, false);
        return;
    default:
        return;
    }
    // Takes in steps past either end, including those that began at -1 for no focus. The list must
    // not be empty here, or the upper bound would fall below the lower one.
    to = std::clamp(to, 0, Count(v) - 1);
    // Ctrl alone moves the focus and keeps the selection, so that Ctrl+Space can then toggle a
    // distant row.
    if (ctrl && !shift)
    {
        SetState(hwnd, v, to, LVIS_FOCUSED, LVIS_FOCUSED);
        EnsureVisible(hwnd, v, to);
    }
    else
    {
        // Ctrl is passed as false, so Ctrl+Shift with a movement key selects like Shift alone.
        Choose(hwnd, v, to, false, shift);
    }
}

// Gives an empty text for a sub-item that was never set. The result is a reference, so it must not
// be kept across a change to the item.
const std::u16string& TextOf(const CItem& item, int sub)
{
    static const std::u16string empty;
    return sub >= 0 && static_cast<size_t>(sub) < item.texts.size() ? item.texts[static_cast<size_t>(sub)] : empty;
}

// Copies at most cch - 1 characters and always ends them with a zero: "Hello" into a buffer of 4
// gives "Hel". A null buffer or a size of 0 or less is left untouched.
void CopyOut(const std::u16string& text, LPWSTR psz, int cch)
{
    if (!psz || cch <= 0)
        return;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(cch) - 1);
    std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), psz);
    psz[n] = 0;
}

// Turns a column's justification into DrawText flags. DT_NOPREFIX draws an ampersand as it is, and
// text too wide for its cell ends in an ellipsis.
UINT DrawFormat(int fmt)
{
    const int justify = fmt & LVCFMT_JUSTIFYMASK;
    return DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
           (justify == LVCFMT_RIGHT ? DT_RIGHT : justify == LVCFMT_CENTER ? DT_CENTER : DT_LEFT);
}

// Paints into the DC a WM_PAINT or WM_PRINTCLIENT gives (an owner's off-screen copy), else the
// window's update area.
void Paint(HWND hwnd, CListView& v, WPARAM hdcGiven)
{
    CControlPaint paint(hwnd, hdcGiven);
    HDC hdc = paint.Dc();
    const RECT& rcPaint = paint.PaintRect();
    RECT rc;
    GetClientRect(hwnd, &rc);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The whole client area is filled here because WM_ERASEBKGND reports the background as done
    // without drawing it.
    FillRect(hdc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(v));
    SetBkMode(hdc, TRANSPARENT);
    const int rowHeight = RowHeight(hwnd, v);
    const int headerHeight = HeaderHeight(hwnd, v);
    // The rows in view that the paint needs, not one more.
    const int first = v.top + std::max(0, static_cast<int>(rcPaint.top) - headerHeight) / rowHeight;
    // Bounded by the last item; for an empty list it is -1 and the loop does not run.
    const int last = std::min(Count(v) - 1, v.top + std::max(0, static_cast<int>(rcPaint.bottom) - headerHeight) / rowHeight);
    // Without the focus the selection shows only under LVS_SHOWSELALWAYS, and then in the grey of
    // the band below.
    const bool showSel = v.focus || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    const bool fullRow = (v.exStyle & LVS_EX_FULLROWSELECT) != 0;
    for (int i = first; i <= last; ++i)
    {
        const CItem& item = v.items[static_cast<size_t>(i)];
        const bool selected = showSel && (item.state & LVIS_SELECTED);
        if (selected)
        {
            RECT band = ItemRect(hwnd, v, i, fullRow ? LVIR_BOUNDS : LVIR_LABEL);
            FillRect(hdc, &band, GetSysColorBrush(v.focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        // At least one pass, so a list without columns still draws each item's own text, in a cell
        // widened to the client edge.
        for (size_t c = 0; c < std::max<size_t>(v.columns.size(), 1); ++c)
        {
            RECT cell = CellRect(hwnd, v, i, static_cast<int>(c));
            if (v.columns.empty())
                cell.right = rc.right;
            // Column widths are never negative, so once one cell starts past the right edge the
            // later ones do too.
            if (cell.left >= rc.right)
                break;
            // The highlight text colour is used only in cells the highlight band covers: all of
            // them with full-row selection, else column 0.
            const bool lit = selected && v.focus && (fullRow || c == 0);
            SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            RECT text{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
            const std::u16string& s = TextOf(item, static_cast<int>(c));
            DrawText(hdc, s.c_str(), static_cast<int>(s.size()), &text,
                     DrawFormat(c < v.columns.size() ? v.columns[c].fmt : LVCFMT_LEFT));
        }
        if (v.exStyle & LVS_EX_GRIDLINES)
        {
            RECT line = ItemRect(hwnd, v, i, LVIR_BOUNDS);
            // Narrows the row's bounds to its lowest pixel line, the grid line.
            line.top = line.bottom - 1;
            FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNFACE));
        }
        if (v.focus && (item.state & LVIS_FOCUSED))
        {
            RECT f = ItemRect(hwnd, v, i, fullRow ? LVIR_BOUNDS : LVIR_LABEL);
            DrawFocusRect(hdc, &f);
        }
    }
    if (headerHeight > 0)
    {
        int x = 0;
        SetTextColor(hdc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        for (const CColumn& c : v.columns)
        {
            RECT cell{x, 0, x + c.cx, headerHeight};
            FillRect(hdc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(hdc, &cell, EDGE_RAISED, BF_RECT);
            RECT text{cell.left + 5, cell.top, cell.right - 5, cell.bottom};
            DrawText(hdc, c.text.c_str(), static_cast<int>(c.text.size()), &text, DrawFormat(c.fmt));
            x += c.cx;
        }
        // Continues the header as a blank button face from the last column to the window's edge.
        if (x < rc.right)
        {
            RECT rest{x, 0, rc.right, headerHeight};
            FillRect(hdc, &rest, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(hdc, &rest, EDGE_RAISED, BF_RECT);
        }
    }
    // The DC may be one the caller gave, so it goes back with the font it came with.
    SelectObject(hdc, oldFont);
}

int TextWidth(HWND hwnd, CListView& v, const std::u16string& s)
{
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(v));
    SIZE size{0, 0};
    GetTextExtentPoint32(hdc, s.c_str(), static_cast<int>(s.size()), &size);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return size.cx;
}

// Sets a width in pixels or works out one of the two automatic widths. Returns FALSE for a column
// that does not exist.
BOOL SetColumnWidth(HWND hwnd, CListView& v, int index, int cx)
{
    if (index < 0 || index >= static_cast<int>(v.columns.size()))
        return FALSE;
    CColumn& column = v.columns[static_cast<size_t>(index)];
    if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER)
    {
        // The 10 matches the 5 pixel inset on both sides of a heading in Paint, and the 8 below
        // matches the 4 pixel inset of a cell. Without them a text that just fits would be cut
        // short.
        int w = cx == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(hwnd, v, column.text) + 10 : 0;
        for (const CItem& item : v.items)
            w = std::max(w, TextWidth(hwnd, v, TextOf(item, index)) + 8);
        // The last column also takes up what the others leave free. In a client width of 300 with
        // columns of 100 and 60, the second gets at least 300 - (160 - 60) = 200.
        if (cx == LVSCW_AUTOSIZE_USEHEADER && index + 1 == static_cast<int>(v.columns.size()))
        {
            RECT rc;
            GetClientRect(hwnd, &rc);
            w = std::max<int>(w, rc.right - (ColumnsWidth(v) - column.cx));
        }
        cx = w;
    }
    // A negative width would upset the running sums of cell positions.
    column.cx = std::max(0, cx);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Inserts an item and returns the index it got, or -1 for null input or a sub-item.
LRESULT InsertItem(HWND hwnd, CListView& v, const LVITEMW* in)
{
    if (!in || in->iSubItem != 0)
        return -1;
    CItem item;
    item.texts.resize(1);
    // A pszText of -1 is a marker, not an address to read from; the item then keeps an empty text.
    if ((in->mask & LVIF_TEXT) && in->pszText && in->pszText != reinterpret_cast<LPWSTR>(-1))
        item.texts[0] = in->pszText;
    if (in->mask & LVIF_PARAM)
        item.param = in->lParam;
    if (in->mask & LVIF_IMAGE)
        item.image = in->iImage;
    const UINT state = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
    // An index past the end appends: 100 in a list of 3 items becomes 3. A negative one inserts at
    // the front.
    const int index = std::clamp(in->iItem, 0, Count(v));
    v.items.insert(v.items.begin() + index, std::move(item));
    // The anchor stays with its item, which has just moved down by one.
    if (v.anchor >= index)
        ++v.anchor;
    UpdateScroll(hwnd, v);
    // The extra row accounts for one that is only partly visible below the page; rows further down
    // need no repaint.
    if (index < v.top + PageRows(hwnd, v) + 1)
        InvalidateRect(hwnd, nullptr, TRUE);
    // Set after the insertion and through SetState, so the count and the single focus hold. The
    // parent therefore gets LVN_ITEMCHANGED before LVN_INSERTITEM.
    if (state)
        SetState(hwnd, v, index, state, state);
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.lParam = v.items[static_cast<size_t>(index)].param;
    NotifyListParent(hwnd, &nm.hdr, LVN_INSERTITEM);
    return index;
}

BOOL SetItem(HWND hwnd, CListView& v, const LVITEMW* in)
{
    if (!in || !Valid(v, in->iItem) || in->iSubItem < 0)
        return FALSE;
    // A sub-item has only a text, so any other mask bit refuses the call before anything is
    // changed.
    if (in->iSubItem > 0 && (in->mask & ~LVIF_TEXT))
        return FALSE;
    CItem& item = v.items[static_cast<size_t>(in->iItem)];
    if (in->mask & LVIF_TEXT)
    {
        // Setting sub-item 3 of an item with one text grows the list to four, with 1 and 2 empty.
        if (item.texts.size() <= static_cast<size_t>(in->iSubItem))
            item.texts.resize(static_cast<size_t>(in->iSubItem) + 1);
        item.texts[static_cast<size_t>(in->iSubItem)] = in->pszText ? in->pszText : u"";
    }
    if (in->mask & LVIF_PARAM)
        item.param = in->lParam;
    if (in->mask & LVIF_IMAGE)
        item.image = in->iImage;
    if (in->mask & (LVIF_TEXT | LVIF_IMAGE))
    {
        RECT r = ItemRect(hwnd, v, in->iItem, LVIR_BOUNDS);
        RECT rc;
        GetClientRect(hwnd, &rc);
        RECT row{rc.left, r.top, rc.right, r.bottom};
        InvalidateRect(hwnd, &row, TRUE);
    }
    // SetState does its own repaint and notification, so a change of state alone skips the block
    // above.
    if (in->mask & LVIF_STATE)
        SetState(hwnd, v, in->iItem, in->state, in->stateMask);
    return TRUE;
}

// Fills the fields the mask asks for. Only the text depends on iSubItem; param, image and state
// are the item's own. The state answer is limited to stateMask.
BOOL GetItem(CListView& v, LVITEMW* out)
{
    if (!out || !Valid(v, out->iItem))
        return FALSE;
    const CItem& item = v.items[static_cast<size_t>(out->iItem)];
    if (out->mask & LVIF_TEXT)
        CopyOut(TextOf(item, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_PARAM)
        out->lParam = item.param;
    if (out->mask & LVIF_IMAGE)
        out->iImage = item.image;
    if (out->mask & LVIF_STATE)
        out->state = item.state & out->stateMask;
    return TRUE;
}

BOOL DeleteItem(HWND hwnd, CListView& v, int index)
{
    if (!Valid(v, index))
        return FALSE;
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.lParam = v.items[static_cast<size_t>(index)].param;
    // Sent while the item still exists, so the parent can look it up or release what lParam refers
    // to. The index is checked again afterwards because the handler may have shortened the list.
    NotifyListParent(hwnd, &nm.hdr, LVN_DELETEITEM);
    if (!Valid(v, index))
        return FALSE;
    // Adjusted by hand, since the item goes without a SetState call and so without
    // LVN_ITEMCHANGED.
    if (v.items[static_cast<size_t>(index)].state & LVIS_SELECTED)
        --v.selected;
    v.items.erase(v.items.begin() + index);
    // With the anchor at 5, deleting row 5 drops it and deleting row 2 moves it to 4.
    if (v.anchor == index)
        v.anchor = -1;
    else if (v.anchor > index)
        --v.anchor;
    UpdateScroll(hwnd, v);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL DeleteAllItems(HWND hwnd, CListView& v)
{
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // A nonzero answer asks for no LVN_DELETEITEM per item.
    const bool quiet = NotifyListParent(hwnd, &nm.hdr, LVN_DELETEALLITEMS) != 0;
    if (!quiet)
    {
        // The items stay in place until all notifications are sent, so each iItem matches the
        // index the parent knows.
        for (int i = 0; i < Count(v); ++i)
        {
            NMLISTVIEW one{};
            one.iItem = i;
            one.lParam = v.items[static_cast<size_t>(i)].param;
            NotifyListParent(hwnd, &one.hdr, LVN_DELETEITEM);
        }
    }
    v.items.clear();
    v.selected = 0;
    v.anchor = -1;
    v.top = 0;
    UpdateScroll(hwnd, v);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Searches from the item after start, or before it with LVNI_ABOVE; start itself is not tested. A
// negative start begins at the first or last item. With 2, 4 and 7 selected, start 4 and
// LVNI_SELECTED give 7, or 2 with LVNI_ABOVE.
LRESULT NextItem(const CListView& v, int start, UINT flags)
{
    // An item must have all the bits asked for. With neither flag this is 0, which matches any
    // item.
    const UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    const int step = (flags & LVNI_ABOVE) ? -1 : 1;
    for (int i = start < 0 ? (step > 0 ? 0 : Count(v) - 1) : start + step; Valid(v, i); i += step)
        if ((v.items[static_cast<size_t>(i)].state & want) == want)
            return i;
    return -1;
}

// Inserts, changes or reads a column. Failure is -1 for an insertion, where 0 is a valid index,
// and FALSE for the other two.
LRESULT Column(HWND hwnd, CListView& v, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
    const int index = static_cast<int>(wParam);
    if (!column)
        return msg == LVM_INSERTCOLUMN ? -1 : FALSE;
    if (msg == LVM_INSERTCOLUMN)
    {
        CColumn c;
        if ((column->mask & LVCF_TEXT) && column->pszText)
            c.text = column->pszText;
        if (column->mask & LVCF_WIDTH)
            c.cx = std::max(0, column->cx);
        if (column->mask & LVCF_FMT)
            c.fmt = column->fmt;
        // An index past the end appends: 10 with two columns becomes 2.
        const int at = std::clamp(index, 0, static_cast<int>(v.columns.size()));
        v.columns.insert(v.columns.begin() + at, std::move(c));
        // The sub-item texts move with their column (column 0 stays the item's own text).
        if (at > 0)
            for (CItem& item : v.items)
                if (item.texts.size() > static_cast<size_t>(at))
                    item.texts.insert(item.texts.begin() + at, std::u16string());
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    if (index < 0 || index >= static_cast<int>(v.columns.size()))
        return FALSE;
    CColumn& c = v.columns[static_cast<size_t>(index)];
    if (msg == LVM_SETCOLUMN)
    {
        if ((column->mask & LVCF_TEXT) && column->pszText)
            c.text = column->pszText;
        if (column->mask & LVCF_FMT)
            c.fmt = column->fmt;
        // Goes through SetColumnWidth so the automatic widths work here too. The text is stored
        // first, so LVSCW_AUTOSIZE_USEHEADER measures the new heading.
        if (column->mask & LVCF_WIDTH)
            SetColumnWidth(hwnd, v, index, column->cx);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    if (column->mask & LVCF_TEXT)
        CopyOut(c.text, column->pszText, column->cchTextMax);
    if (column->mask & LVCF_WIDTH)
        column->cx = c.cx;
    if (column->mask & LVCF_FMT)
        column->fmt = c.fmt;
    // Answers the column's present position, which is the sub-item it shows.
    if (column->mask & LVCF_SUBITEM)
        column->iSubItem = index;
    return TRUE;
}
}  // namespace

// The window procedure. It unpacks each message, fetches the window's state through View and hands
// the work to the functions above; what it does not handle goes to DefWindowProc.
LRESULT CALLBACK UiListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case LVM_GETITEMCOUNT:
        return Count(View(hwnd));
    case LVM_INSERTITEM:
        return InsertItem(hwnd, View(hwnd), reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEM:
        return SetItem(hwnd, View(hwnd), reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEM:
        return GetItem(View(hwnd), reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXT:
    {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in)
            return FALSE;
        // Works on a copy, as the row comes from wParam and only the text may change, whatever the
        // caller's mask and iItem hold.
        LVITEMW item = *in;
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(wParam);
        return SetItem(hwnd, View(hwnd), &item);
    }
    case LVM_GETITEMTEXT:
    {
        auto* out = reinterpret_cast<LVITEMW*>(lParam);
        CListView& v = View(hwnd);
        if (!out || !Valid(v, static_cast<int>(wParam)))
            return 0;
        const std::u16string& s = TextOf(v.items[wParam], out->iSubItem);
        CopyOut(s, out->pszText, out->cchTextMax);
        // Answers the characters copied, without the closing zero, so a cut text gives the buffer
        // size less one.
        return out->pszText && out->cchTextMax > 0 ? static_cast<LRESULT>(std::min<size_t>(s.size(), static_cast<size_t>(out->cchTextMax) - 1)) : 0;
    }
    case LVM_SETITEMSTATE:
    {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in)
            return FALSE;
        CListView& v = View(hwnd);
        const int index = static_cast<int>(wParam);
        // Index -1 addresses all items, which is how a caller selects or clears everything in one
        // message.
        if (index == -1)
            SetAllStates(hwnd, v, in->state, in->stateMask);
        else if (Valid(v, index))
            SetState(hwnd, v, index, in->state, in->stateMask);
        else
            return FALSE;
        return TRUE;
    }
    case LVM_GETITEMSTATE:
    {
        CListView& v = View(hwnd);
        return Valid(v, static_cast<int>(wParam)) ? (v.items[wParam].state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_GETSELECTEDCOUNT:
        return View(hwnd).selected;
    case LVM_GETNEXTITEM:
        return NextItem(View(hwnd), static_cast<int>(wParam), static_cast<UINT>(LOWORD(lParam)) | (static_cast<UINT>(lParam) & 0xFF00));
    case LVM_DELETEITEM:
        return DeleteItem(hwnd, View(hwnd), static_cast<int>(wParam));
    case LVM_DELETEALLITEMS:
        return DeleteAllItems(hwnd, View(hwnd));
    case LVM_INSERTCOLUMN:
    case LVM_SETCOLUMN:
    case LVM_GETCOLUMN:
        return Column(hwnd, View(hwnd), msg, wParam, lParam);
    case LVM_DELETECOLUMN:
    {
        CListView& v = View(hwnd);
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(v.columns.size()))
            return FALSE;
        v.columns.erase(v.columns.begin() + index);
        // The sub-item texts close up with their column. Deleting column 0 leaves the texts alone,
        // as texts[0] belongs to the item itself.
        if (index > 0)
            for (CItem& item : v.items)
                if (item.texts.size() > static_cast<size_t>(index))
                    item.texts.erase(item.texts.begin() + index);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
    {
        CListView& v = View(hwnd);
        return wParam < v.columns.size() ? v.columns[wParam].cx : 0;
    }
    case LVM_SETCOLUMNWIDTH:
        // The cast to short restores the sign of the low word, so 0xFFFE arrives as -2 and the
        // automatic widths are recognised.
        return SetColumnWidth(hwnd, View(hwnd), static_cast<int>(wParam), static_cast<short>(LOWORD(lParam)));
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        CListView& v = View(hwnd);
        if (!r || !Valid(v, static_cast<int>(wParam)))
            return FALSE;
        // The caller puts the LVIR_ part in r->left, so it is read before the rectangle is
        // overwritten.
        if (msg == LVM_GETITEMRECT)
        {
            *r = ItemRect(hwnd, v, static_cast<int>(wParam), r->left);
            return TRUE;
        }
        // On input the top field holds the sub-item index. Sub-item 0 is accepted even when there
        // are no columns.
        const int sub = r->top;
        if (sub < 0 || sub >= std::max<int>(1, static_cast<int>(v.columns.size())))
            return FALSE;
        *r = sub == 0 && r->left == LVIR_BOUNDS ? ItemRect(hwnd, v, static_cast<int>(wParam), LVIR_BOUNDS)
                                                 : CellRect(hwnd, v, static_cast<int>(wParam), sub);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
    {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        const int index = HitTest(hwnd, View(hwnd), info);
        // Both messages share one hit test, but the plain one does not report the column.
        if (msg == LVM_HITTEST)
            info->iSubItem = 0;
        return index;
    }
    case LVM_ENSUREVISIBLE:
    {
        CListView& v = View(hwnd);
        if (!Valid(v, static_cast<int>(wParam)))
            return FALSE;
        EnsureVisible(hwnd, v, static_cast<int>(wParam));
        return TRUE;
    }
    case LVM_SCROLL:
    {
        CListView& v = View(hwnd);
        // lParam is a distance in pixels and the list moves by whole rows: 40 with rows of 16 is 2
        // rows. Smaller distances come to 0.
        Scroll(hwnd, v, v.top + static_cast<int>(lParam) / RowHeight(hwnd, v));
        return TRUE;
    }
    case LVM_GETTOPINDEX:
        return View(hwnd).top;
    case LVM_GETCOUNTPERPAGE:
        return PageRows(hwnd, View(hwnd));
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        CListView& v = View(hwnd);
        const DWORD old = v.exStyle;
        // A mask of 0 means all bits, so the new value then replaces the old one entirely.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        v.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return View(hwnd).exStyle;
    case WM_SETFONT:
    {
        CListView& v = View(hwnd);
        v.font = reinterpret_cast<HFONT>(wParam);
        // Forces a new measurement, which UpdateScroll triggers at once, since the page size
        // depends on the row height.
        v.rowHeight = 0;
        UpdateScroll(hwnd, v);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(View(hwnd).font);
    case WM_SIZE:
        UpdateScroll(hwnd, View(hwnd));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    {
        CListView& v = View(hwnd);
        // Taken before the selection changes, so the chosen row is painted in the focused colours.
        SetFocus(hwnd);
        LVHITTESTINFO info{};
        info.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int index = HitTest(hwnd, v, &info);
        const bool ctrl = (wParam & MK_CONTROL) != 0;
        const bool shift = (wParam & MK_SHIFT) != 0;
        if (index >= 0)
        {
            // A right click on a selected row keeps the selection, so a menu can apply to all of
            // it. Ctrl and Shift count only for a single left click; a double click or right click
            // selects the row alone.
            if (msg != WM_RBUTTONDOWN || !(v.items[static_cast<size_t>(index)].state & LVIS_SELECTED))
                Choose(hwnd, v, index, msg == WM_LBUTTONDOWN && ctrl, msg == WM_LBUTTONDOWN && shift);
        }
        else if (!ctrl && !shift && info.flags == LVHT_NOWHERE)
        {
            // A click beside the items clears the selection.
            SetAllStates(hwnd, v, 0, LVIS_SELECTED);
        }
        // Sent after the selection is updated, and for a miss as well, with iItem -1.
        NMITEMACTIVATE nm{};
        nm.iItem = index;
        nm.iSubItem = info.iSubItem;
        nm.ptAction = info.pt;
        nm.uKeyFlags = (ctrl ? 0x1u : 0u) | (shift ? 0x4u : 0u);
        NotifyListParent(hwnd, &nm.hdr, msg == WM_RBUTTONDOWN ? NM_RCLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
        return 0;
    }
    case WM_KEYDOWN:
        Key(hwnd, View(hwnd), wParam);
        return 0;
    case WM_GETDLGCODE:
        // Inside a dialog this keeps arrow keys and characters coming here instead of being used
        // for navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_VSCROLL:
    {
        CListView& v = View(hwnd);
        const int page = PageRows(hwnd, v);
        int top = v.top;
        switch (LOWORD(wParam))
        {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // Deliberately too far: Scroll clamps it to the last full page.
            top = Count(v);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
        {
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            // The track position is a full int, while the one in wParam has 16 bits and could not
            // name a row above 65535.
            top = GetScrollInfo(hwnd, SB_VERT, &si) ? si.nTrackPos : static_cast<int>(HIWORD(wParam));
            break;
        }
        default:
            break;
        }
        Scroll(hwnd, v, top);
        return 0;
    }
    case WM_MOUSEWHEEL:
    {
        CListView& v = View(hwnd);
        // One wheel notch moves three rows, and a positive delta moves towards the start. A delta
        // below one notch divides to 0.
        Scroll(hwnd, v, v.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        CListView& v = View(hwnd);
        v.focus = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR header = {};
        NotifyListParent(hwnd, &header, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero says the background is done; Paint fills it, which avoids a flash between the
        // two.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(hwnd, View(hwnd), wParam);
        return 0;
    case WM_DESTROY:
    {
        // The parent hears of every item before the window goes.
        CListView& v = View(hwnd);
        // The state outlives this message and goes in WM_NCDESTROY, so the parent can still query
        // items from its handler.
        for (int i = 0; i < Count(v); ++i)
        {
            NMLISTVIEW nm{};
            nm.iItem = i;
            nm.lParam = v.items[static_cast<size_t>(i)].param;
            NotifyListParent(hwnd, &nm.hdr, LVN_DELETEITEM);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
    {
        // Declared outside the locked block, so the state leaves the table under the lock but is
        // destroyed after the lock is released.
        std::unique_ptr<CListView> gone;
        {
            CUiLockGuard lock(UiLock());
            auto it = ListViews().find(reinterpret_cast<uintptr_t>(hwnd));
            if (it != ListViews().end())
            {
                gone = std::move(it->second);
                ListViews().erase(it);
            }
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
