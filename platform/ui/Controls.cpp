// The predefined controls Static, ListBox, ComboBox and ScrollBar, the helpers all the
// predefined controls share, and the registration of their classes (buttons and edits have
// files of their own).

#include "ControlsInternal.h"
#include "CControlPaint.h"
#include "UiResources.h"

#include <algorithm>
#include <cwctype>

namespace UiControls
{
namespace
{
// Implements the static, list box, combo box and scroll bar controls and registers them together
// with the button and edit classes. Per-window state lives in one table keyed by window handle,
// used under UiLock and erased by Common at WM_NCDESTROY. For lists, Common takes font, focus and
// enabling, ListMessage then works on the items, and ListProc does input and painting. A combo box
// runs the same path behind ComboBoxProc, which adds an edit field and a dropped list; that list
// is a separate popup holding a copy of the rows, and CloseDropDown brings its selection back.
std::unordered_map<uintptr_t, CControlState>& States()
{
    static auto* table = new std::unordered_map<uintptr_t, CControlState>();
    return *table;
}

}  // namespace

// Creates an empty record when the window has none, so a call after WM_NCDESTROY would leave a
// stray entry behind. Hold UiLock for as long as the reference is used; it stays valid when other
// windows are added, but not once this window's entry is erased.
CControlState& State(HWND hwnd)
{
    return States()[reinterpret_cast<uintptr_t>(hwnd)];
}

DWORD Style(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// The parent gets WM_COMMAND with the control's id in the low word and the code in the high word.
// The send is synchronous: the parent's handler runs before this returns and may change the
// control, so callers here release UiLock first and read any state they need again afterwards.
void Notify(HWND hwnd, WORD code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The parent is asked first and may set the text and background colours of hdc while it answers,
// so this has to run before text is drawn. Without a parent, or when it answers with no brush, the
// default procedure chooses.
HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT msg)
{
    HWND parent = GetParent(hwnd);
    HBRUSH b = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)))
                      : nullptr;
    if (!b)
        b = reinterpret_cast<HBRUSH>(DefWindowProc(hwnd, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    return b;
}

// GetWindowText writes a terminator, hence the buffer of n + 1 characters; the final resize drops
// it again. An empty window text gives an empty string.
std::u16string Text(HWND hwnd)
{
    int n = GetWindowTextLength(hwnd);
    std::u16string s(static_cast<size_t>(n) + 1, u'\0');
    GetWindowText(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

// The font set by WM_SETFONT, or the stock GUI font while none has been set, so callers can select
// the result without a check.
HFONT FontOf(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    HFONT f = State(hwnd).font;
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Common messages of every control; true when handled.
bool Common(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result)
{
    switch (msg)
    {
    // Only the handle is kept. The control does not delete the font, so whoever set it has to keep
    // it alive while the control uses it.
    case WM_SETFONT:
    {
        {
            CUiLockGuard lock(UiLock());
            State(hwnd).font = reinterpret_cast<HFONT>(wParam);
        }
        *result = 0;
        return true;
    }
    case WM_GETFONT:
    {
        CUiLockGuard lock(UiLock());
        *result = reinterpret_cast<LRESULT>(State(hwnd).font);
        return true;
    }
    // Answers false although the record is erased, so that the caller goes on and gives the
    // message to its default handling. Anything needed from the record must be read before Common
    // is called, as StaticProc does with its picture.
    case WM_NCDESTROY:
    {
        CUiLockGuard lock(UiLock());
        States().erase(reinterpret_cast<uintptr_t>(hwnd));
        return false;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = 0;
        return true;
    // Reported as handled, so the class procedure does not see the focus change in its own switch;
    // ListProc sends the focus notifications after Common returns.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        {
            CUiLockGuard lock(UiLock());
            State(hwnd).focus = msg == WM_SETFOCUS;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace UiControls

using namespace UiControls;

namespace
{
// Statics.
// A picture static's bitmap named by its text: "#238" (a number) or a resource name of the
// module that made it.
void LoadOwnPicture(HWND hwnd, const CREATESTRUCT* cs)
{
    // Only a bitmap static with a non-empty name loads a picture; the other types use the name as
    // their text.
    if (cs == nullptr || (cs->style & SS_TYPEMASK) != SS_BITMAP || cs->lpszName == nullptr || cs->lpszName[0] == 0)
        return;
    std::u16string name = cs->lpszName;
    HBITMAP bitmap = nullptr;
    if (name[0] == u'#')
    {
        // Digits are read up to the first other character, and the loop stops once the value
        // passes 0xFFFF, so a long number cannot overflow. "#238" goes through 2 and 23 to 238;
        // "#0" and "#70000" load nothing, because a resource id has to fit 16 bits and not be
        // zero.
        unsigned long id = 0;
        for (size_t i = 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && id <= 0xFFFF; ++i)
            id = id * 10 + static_cast<unsigned long>(name[i] - u'0');
        if (id > 0 && id <= 0xFFFF)
            bitmap = LoadBitmap(cs->hInstance, MAKEINTRESOURCE(id));
    }
    else
        bitmap = LoadBitmap(cs->hInstance, name.c_str());
    if (!bitmap)
        return;
    // ownImage records that the control loaded this bitmap itself and so has to delete it, either
    // when another picture is set or when the window goes.
    CUiLockGuard lock(UiLock());
    CControlState& st = State(hwnd);
    st.image = bitmap;
    st.ownImage = true;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    // This has to come before Common, which erases the record and with it the only note of the
    // bitmap's handle. The deletion itself happens after the lock is released.
    if (msg == WM_NCDESTROY)
    {
        HANDLE own = nullptr;
        {
            CUiLockGuard lock(UiLock());
            CControlState& st = State(hwnd);
            if (st.ownImage)
                own = st.image;
        }
        if (own)
            DeleteObject(own);
    }
    if (Common(hwnd, msg, wParam, lParam, &r))
        return r;
    switch (msg)
    {
    case WM_CREATE:
        LoadOwnPicture(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return 0;
    case WM_SETTEXT:
        // The default procedure stores the new text first; the repaint then reads it back through
        // Text.
        r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    case WM_LBUTTONDOWN:
        if (Style(hwnd) & SS_NOTIFY)
            Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (Style(hwnd) & SS_NOTIFY)
            Notify(hwnd, STN_DBLCLK);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETIMAGE:
    case STM_GETIMAGE:
    {
        // Both messages answer with the picture held on entry. Only IMAGE_BITMAP replaces it;
        // STM_SETIMAGE with another type leaves the stored handle alone. A picture supplied by the
        // caller stays the caller's, so its old handle is returned and not deleted.
        HANDLE old, ownOld = nullptr;
        {
            CUiLockGuard lock(UiLock());
            CControlState& st = State(hwnd);
            old = st.image;
            if (msg == STM_SETIMAGE && wParam == IMAGE_BITMAP)
            {
                // A picture the control loaded itself goes when another is set.
                if (st.ownImage)
                    ownOld = old;
                st.image = reinterpret_cast<HANDLE>(lParam);
                st.ownImage = false;
            }
        }
        if (msg == STM_SETIMAGE)
            InvalidateRect(hwnd, nullptr, TRUE);
        // The control's own picture is deleted here, so the answer is 0: the caller must not
        // receive a handle that is no longer valid.
        if (ownOld)
        {
            DeleteObject(ownOld);
            return 0;
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_ERASEBKGND:
        // The paint code below fills the background itself where its type needs one, so erasing
        // beforehand would only add flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    {
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        DWORD style = Style(hwnd);
        DWORD type = style & SS_TYPEMASK;
        HANDLE image = nullptr;
        {
            CUiLockGuard lock(UiLock());
            image = State(hwnd).image;
        }
        switch (type)
        {
        case SS_BLACKRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
        case SS_GRAYRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITERECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
        case SS_BLACKFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
        case SS_GRAYFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITEFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
        case SS_ETCHEDHORZ: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_TOP); break;
        case SS_ETCHEDVERT: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_LEFT); break;
        case SS_ETCHEDFRAME: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RECT); break;
        case SS_OWNERDRAW:
        {
            // The parent draws the whole control into this DC. It runs inside the paint, so the DC
            // is good only until the message returns.
            DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, hdc, rc, 0};
            SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
            break;
        }
        case SS_BITMAP:
            if (image != nullptr)
            {
                // The picture at the top left, the rest of the control in its background.
                FillRect(hdc, &rc, CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
                // The bitmap is copied at its own size, not stretched, and what goes past the
                // control is clipped by the DC. The old object has to be selected back before the
                // memory DC is deleted, so that the picture is free to be selected again at the
                // next paint.
                HDC mem = CreateCompatibleDC(hdc);
                HGDIOBJ old = SelectObject(mem, image);
                BITMAP bm{};
                GetObject(image, sizeof(bm), &bm);
                BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
                break;
            }
            FillRect(hdc, &rc, CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
            break;
        case SS_ICON:
            FillRect(hdc, &rc, CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
            break;
        default:
        {
            HBRUSH bk = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
            if (bk)
                FillRect(hdc, &rc, bk);
            HGDIOBJ oldFont = SelectObject(hdc, FontOf(hwnd));
            SetBkMode(hdc, TRANSPARENT);
            // Set after CtlColor, so a disabled static is grey whatever text colour the parent
            // chose.
            if (!IsWindowEnabled(hwnd))
                SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            // The type gives the alignment, and text wraps unless the type is a single-line one.
            // SS_CENTER alone becomes DT_CENTER with DT_WORDBREAK; SS_CENTERIMAGE adds
            // DT_SINGLELINE because DT_VCENTER works only on a single line.
            UINT fmt = (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT) |
                       ((type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) ? DT_SINGLELINE : DT_WORDBREAK) |
                       ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0) | ((style & SS_ENDELLIPSIS) ? DT_END_ELLIPSIS : 0) |
                       ((style & SS_CENTERIMAGE) ? (DT_VCENTER | DT_SINGLELINE) : 0);
            std::u16string text = Text(hwnd);
            DrawText(hdc, text.c_str(), -1, &rc, fmt);
            SelectObject(hdc, oldFont);
            break;
        }
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Lists: the list box and the combo box share their item store.
bool IsCombo(HWND hwnd)
{
    // Compared in upper case, as class names ignore case. The dropped list's class, "ComboLBox",
    // does not match, so it is measured and drawn as a list box.
    WCHAR name[16];
    GetClassName(hwnd, name, 16);
    return UiUpper(name) == u"COMBOBOX";
}

// Finds the row height once per font and keeps it in the record; WM_SETFONT clears the measured
// flag, and LB_SETITEMHEIGHT sets it so that an explicit height is not measured over. It may send
// a message to the parent, so call it before taking UiLock and before using itemHeight.
void EnsureItemHeight(HWND hwnd)
{
    bool owner;
    {
        CUiLockGuard lock(UiLock());
        if (State(hwnd).measured)
            return;
        // Set before the measuring starts, so a message the parent sends back from its
        // WM_MEASUREITEM handler does not begin a second measurement.
        State(hwnd).measured = true;
    }
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // A font 13 pixels high gives rows of 14. For an owner-drawn control this is the proposal
    // handed to the parent, which may replace it. One height serves for all rows, in the variable
    // owner-draw styles too.
    int height = tm.tmHeight + 1;
    DWORD style = Style(hwnd);
    owner = IsCombo(hwnd) ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                          : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    if (owner)
    {
        MEASUREITEMSTRUCT mis{static_cast<UINT>(IsCombo(hwnd) ? ODT_COMBOBOX : ODT_LISTBOX), static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0,
                              static_cast<UINT>(height), 0};
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        height = static_cast<int>(mis.itemHeight);
    }
    CUiLockGuard lock(UiLock());
    // At least 1, because the scrolling and hit-testing code divides by this height.
    State(hwnd).itemHeight = std::max(height, 1);
}

// Works on the stored items for list boxes and combo boxes alike. Combo box messages are first
// renamed to their list box equivalents, which works because both families use -1 for an error.
// The parent is not notified from here: programmatic changes stay silent, and ListProc notifies
// for changes made by the user. When handled comes back false, the message is still open for
// ListProc.
LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo, bool* handled)
{
    *handled = true;
    // Map the combo box's messages onto the list box's.
    if (combo)
        switch (msg)
        {
        case CB_ADDSTRING: msg = LB_ADDSTRING; break;
        case CB_INSERTSTRING: msg = LB_INSERTSTRING; break;
        case CB_DELETESTRING: msg = LB_DELETESTRING; break;
        case CB_RESETCONTENT: msg = LB_RESETCONTENT; break;
        case CB_GETCOUNT: msg = LB_GETCOUNT; break;
        case CB_GETCURSEL: msg = LB_GETCURSEL; break;
        case CB_SETCURSEL: msg = LB_SETCURSEL; break;
        case CB_GETLBTEXT: msg = LB_GETTEXT; break;
        case CB_GETLBTEXTLEN: msg = LB_GETTEXTLEN; break;
        case CB_GETITEMDATA: msg = LB_GETITEMDATA; break;
        case CB_SETITEMDATA: msg = LB_SETITEMDATA; break;
        case CB_FINDSTRING: msg = LB_FINDSTRING; break;
        case CB_FINDSTRINGEXACT: msg = LB_FINDSTRINGEXACT; break;
        case CB_SELECTSTRING: msg = LB_SELECTSTRING; break;
        case CB_GETITEMHEIGHT: msg = LB_GETITEMHEIGHT; break;
        case CB_SETITEMHEIGHT: msg = LB_SETITEMHEIGHT; break;
        case CB_SHOWDROPDOWN: return TRUE;
        case CB_GETDROPPEDSTATE: return FALSE;
        // A combo box with an edit field passes this to the field in ComboBoxProc; without one
        // there is no typed text to limit.
        case CB_LIMITTEXT: return TRUE;
        default: break;
        }
    DWORD style = Style(hwnd);
    bool sorted = combo ? (style & CBS_SORT) != 0 : (style & LBS_SORT) != 0;
    // An owner-drawn control without the HASSTRINGS style stores no text: the lParam of an add is
    // then the item's data, and the text messages hand back that value instead of characters.
    bool hasStrings = combo ? !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS)
                            : !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
    CUiLockGuard lock(UiLock());
    CControlState& s = State(hwnd);
    int count = static_cast<int>(s.items.size());
    // The cast to int turns an index passed as -1 into a negative number, so it is refused like
    // one past the end.
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    // Searches without regard to case, beginning after the start row and wrapping round, so the
    // start row itself is tried last. With 5 rows and start 3 the order is 4, 0, 1, 2, 3. A start
    // of -1 or one out of range begins at row 0. A prefix search for an empty text matches the
    // first row tried.
    auto find = [&](WPARAM start, LPCWSTR text, bool exact) -> LRESULT {
        if (!text || count == 0)
            return LB_ERR;
        std::u16string key = UiUpper(text);
        int first = static_cast<int>(start) < 0 || static_cast<int>(start) >= count ? 0 : static_cast<int>(start) + 1;
        for (int n = 0; n < count; ++n)
        {
            int i = (first + n) % count;
            std::u16string t = UiUpper(s.items[static_cast<size_t>(i)].text.c_str());
            if (exact ? t == key : t.compare(0, key.size(), key) == 0)
                return i;
        }
        return LB_ERR;
    };
    switch (msg)
    {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    {
        CListItem item;
        if (hasStrings)
            item.text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        else
            item.data = static_cast<ULONG_PTR>(lParam);
        // The end is the default place: an insert at -1 or at an index out of range appends. An
        // insert at a valid index is taken as given, even in a sorted list.
        int at = count;
        if (msg == LB_INSERTSTRING && static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) <= count)
            at = static_cast<int>(wParam);
        else if (msg == LB_ADDSTRING && sorted && hasStrings)
        {
            // Equal texts are passed over, so a duplicate goes after those already there: adding
            // "b" to "a", "B", "c" puts it at row 2.
            std::u16string key = UiUpper(item.text.c_str());
            at = 0;
            while (at < count && UiUpper(s.items[static_cast<size_t>(at)].text.c_str()) <= key)
                ++at;
        }
        s.items.insert(s.items.begin() + at, item);
        // Keeps the selection on the same item when a row goes in at or above it. With no
        // selection cur is -1 and stays so.
        if (s.cur >= at)
            s.cur++;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LB_DELETESTRING:
        if (!valid(wParam))
            return LB_ERR;
        s.items.erase(s.items.begin() + static_cast<ptrdiff_t>(wParam));
        // Deleting the selected row clears the selection; deleting one above it moves the index
        // down by one so that it still names the same item.
        if (s.cur == static_cast<int>(wParam))
            s.cur = -1;
        else if (s.cur > static_cast<int>(wParam))
            s.cur--;
        InvalidateRect(hwnd, nullptr, TRUE);
        // The answer is the number of rows left; count was taken before the erase.
        return count - 1;
    case LB_RESETCONTENT:
        s.items.clear();
        s.cur = -1;
        s.top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return s.cur;
    case LB_SETCURSEL:
        // Clearing the selection answers LB_ERR although it worked, which is this message's
        // convention, so a caller cannot take that answer alone as a failure.
        if (static_cast<int>(wParam) == -1)
        {
            s.cur = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return LB_ERR;
        }
        if (!valid(wParam))
            return LB_ERR;
        s.cur = static_cast<int>(wParam);
        // The flags of all rows are cleared first, leaving exactly one row marked.
        for (auto& it : s.items)
            it.selected = false;
        s.items[static_cast<size_t>(s.cur)].selected = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return s.cur;
    case LB_GETSEL:
        // A multiple-selection list's caret row is not selected by being the caret.
        if (!combo && (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
            return valid(wParam) ? static_cast<LRESULT>(s.items[static_cast<size_t>(wParam)].selected) : LB_ERR;
        return valid(wParam) ? (s.items[static_cast<size_t>(wParam)].selected || static_cast<int>(wParam) == s.cur) : LB_ERR;
    case LB_SETSEL:
        // An lParam of -1 applies the state to every row; otherwise it names one row.
        if (static_cast<int>(lParam) == -1)
            for (auto& it : s.items)
                it.selected = wParam != 0;
        else if (valid(static_cast<WPARAM>(lParam)))
            s.items[static_cast<size_t>(lParam)].selected = wParam != 0;
        else
            return LB_ERR;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETSELCOUNT:
    {
        int n = 0;
        for (auto& it : s.items)
            n += it.selected ? 1 : 0;
        return n;
    }
    case LB_GETTEXT:
    {
        if (!valid(wParam))
            return LB_ERR;
        // The caller's buffer has to hold the text and its terminator, one more than LB_GETTEXTLEN
        // answers, as no size is passed in. An item without text writes one ULONG_PTR instead and
        // answers its size.
        const CListItem& it = s.items[static_cast<size_t>(wParam)];
        if (!hasStrings)
        {
            if (lParam)
                *reinterpret_cast<ULONG_PTR*>(lParam) = it.data;
            return sizeof(ULONG_PTR);
        }
        if (lParam)
        {
            auto* out = reinterpret_cast<LPWSTR>(lParam);
            std::copy(it.text.begin(), it.text.end(), out);
            out[it.text.size()] = 0;
        }
        return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN:
        return valid(wParam) ? static_cast<LRESULT>(hasStrings ? s.items[static_cast<size_t>(wParam)].text.size() : sizeof(ULONG_PTR)) : LB_ERR;
    case LB_GETITEMDATA:
        return valid(wParam) ? static_cast<LRESULT>(s.items[static_cast<size_t>(wParam)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wParam))
            return LB_ERR;
        s.items[static_cast<size_t>(wParam)].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    case LB_FINDSTRING:
        return find(wParam, reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT:
        return find(wParam, reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING:
    {
        LRESULT i = find(wParam, reinterpret_cast<LPCWSTR>(lParam), false);
        if (i != LB_ERR)
            s.cur = static_cast<int>(i);
        InvalidateRect(hwnd, nullptr, TRUE);
        return i;
    }
    case LB_GETTOPINDEX:
        return s.top;
    case LB_SETTOPINDEX:
        if (!valid(wParam))
            return LB_ERR;
        s.top = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        return s.itemHeight;
    case LB_SETITEMHEIGHT:
        // Marking the height as measured keeps EnsureItemHeight from replacing it until the font
        // changes.
        s.itemHeight = std::max(1, static_cast<int>(LOWORD(lParam)));
        s.measured = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT:
    {
        if (!valid(wParam) || !lParam)
            return LB_ERR;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The rectangle is relative to the scroll position: with top row 3 and a height of 16, row
        // 5 begins at y 32. Rows scrolled off above get negative values.
        int y = (static_cast<int>(wParam) - s.top) * s.itemHeight;
        *reinterpret_cast<RECT*>(lParam) = RECT{0, y, rc.right, y + s.itemHeight};
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}

void DrawListItem(HWND hwnd, HDC hdc, int index, const RECT& r, bool selected, bool combo)
{
    DWORD style = Style(hwnd);
    bool owner = combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                       : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    std::u16string text;
    ULONG_PTR data = 0;
    {
        // Text and data are copied out under the lock, because the drawing below may call the
        // parent. An index out of range draws an empty text.
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        if (index >= 0 && index < static_cast<int>(s.items.size()))
        {
            text = s.items[static_cast<size_t>(index)].text;
            data = s.items[static_cast<size_t>(index)].data;
        }
    }
    // The parent draws the whole row, its highlight included; nothing is filled here beforehand.
    // The item's data goes along, so the parent can identify the row without asking back.
    if (owner)
    {
        DRAWITEMSTRUCT dis{static_cast<UINT>(combo ? ODT_COMBOBOX : ODT_LISTBOX), static_cast<UINT>(GetDlgCtrlID(hwnd)),
                           static_cast<UINT>(index), ODA_DRAWENTIRE, selected ? static_cast<UINT>(ODS_SELECTED) : 0u, hwnd, hdc, r, data};
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (selected)
        FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    DrawText(hdc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

// A list box with WS_VSCROLL keeps its vertical scroll information: rows 0..count-1, a page
// of the rows that fit, the top row as the position.
void SyncListScroll(HWND hwnd)
{
    if (!(Style(hwnd) & WS_VSCROLL))
        return;
    // Done before the lock below is taken, since measuring may send a message to the parent, and
    // before the division by itemHeight.
    EnsureItemHeight(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        // The maximum is the last row's index, so 20 rows give 19; an empty list gives 0. A client
        // height of 100 with rows of 16 makes a page of 6, counting whole rows only.
        si.nMax = std::max(0, static_cast<int>(s.items.size()) - 1);
        si.nPage = static_cast<UINT>(std::max(1, static_cast<int>(rc.bottom) / s.itemHeight));
        si.nPos = s.top;
    }
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo)
{
    // A message is offered to Common, then to ListMessage, and only then to the switch for input
    // and painting. The combo flag selects the message and notification codes; the dropped list
    // passes false, since it behaves as a plain list box.
    LRESULT r = 0;
    if (Common(hwnd, msg, wParam, lParam, &r))
    {
        // The old row height belongs to the old font; the next use measures again.
        if (msg == WM_SETFONT)
        {
            CUiLockGuard lock(UiLock());
            State(hwnd).measured = false;
        }
        if (msg == WM_SETFOCUS)
            Notify(hwnd, combo ? CBN_SETFOCUS : LBN_SETFOCUS);
        else if (msg == WM_KILLFOCUS)
            Notify(hwnd, combo ? CBN_KILLFOCUS : LBN_KILLFOCUS);
        return r;
    }
    bool handled = false;
    r = ListMessage(hwnd, msg, wParam, lParam, combo, &handled);
    if (handled)
    {
        // These messages change the number of rows, the top row or the row height, which are the
        // values the scroll bar is built from. A combo box has no scroll bar of its own and is
        // left out.
        if (!combo && (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING || msg == LB_RESETCONTENT ||
                       msg == LB_SETTOPINDEX || msg == LB_SETITEMHEIGHT))
            SyncListScroll(hwnd);
        return r;
    }
    DWORD style = Style(hwnd);
    bool notify = combo || (style & LBS_NOTIFY);
    // Selects a row on behalf of the user. Choosing the current row again does nothing, so a
    // repeated click or an arrow key at the end sends no second change notification. The selection
    // goes through SendMessage so that ComboBoxProc sees it and can update its edit field; the
    // notification comes last, when the parent can already read the new selection.
    auto choose = [&](int index) {
        int before;
        {
            CUiLockGuard lock(UiLock());
            before = State(hwnd).cur;
        }
        if (index == before || index < 0)
            return;
        SendMessage(hwnd, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (combo)
        {
            WCHAR buf[512];
            LRESULT n = SendMessage(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
            // The row's text becomes the combo box's window text if it fits the buffer with its
            // terminator. DefWindowProc is called directly, so it is stored with the box itself
            // and not passed on to an edit field.
            if (n >= 0 && n < 512)
            {
                SendMessage(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
                DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(buf));
            }
        }
        if (notify)
            Notify(hwnd, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
    };
    switch (msg)
    {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
        if (!combo)
            SyncListScroll(hwnd);
        return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    {
        if (combo)
            return 0;
        EnsureItemHeight(hwnd);
        RECT rc;
        GetClientRect(hwnd, &rc);
        int top, count, page;
        {
            CUiLockGuard lock(UiLock());
            CControlState& s = State(hwnd);
            top = s.top;
            count = static_cast<int>(s.items.size());
            page = std::max(1, static_cast<int>(rc.bottom) / s.itemHeight);
        }
        int next = top;
        // Three rows for each full wheel notch: a delta of 120 moves the top row up by 3. The
        // integer division comes first, so less than a full notch moves nothing.
        if (msg == WM_MOUSEWHEEL)
            next = top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        else
            switch (LOWORD(wParam))
            {
            case SB_LINEUP: next = top - 1; break;
            case SB_LINEDOWN: next = top + 1; break;
            case SB_PAGEUP: next = top - page; break;
            case SB_PAGEDOWN: next = top + page; break;
            case SB_THUMBTRACK:
            // The thumb position comes in the high word as a signed 16-bit value.
            case SB_THUMBPOSITION: next = static_cast<short>(HIWORD(wParam)); break;
            case SB_TOP: next = 0; break;
            case SB_BOTTOM: next = count; break;
            default: break;
            }
        // The last allowed top row still fills the page: 20 rows with a page of 6 stop at 14,
        // which is also where SB_BOTTOM lands. Taking the maximum with 0 last keeps a list shorter
        // than its page at row 0.
        next = std::max(0, std::min(next, count - page));
        // Going through the message also repaints and brings the scroll bar up to date.
        if (next != top)
            SendMessage(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(next), 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        // Taking the focus first means that the parent hears of the focus before it hears of the
        // selection.
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (combo)
            return 0;
        EnsureItemHeight(hwnd);
        int index;
        {
            CUiLockGuard lock(UiLock());
            CControlState& s = State(hwnd);
            // With top row 3 and rows of 16, a press at y 40 hits row 5. Below the last row the
            // index becomes -1, which choose ignores.
            index = s.top + GET_Y_LPARAM(lParam) / s.itemHeight;
            if (index >= static_cast<int>(s.items.size()))
                index = -1;
        }
        if (!(style & LBS_NOSEL))
            choose(index);
        // Sent after the selection is settled, and only when a row was hit.
        if (msg == WM_LBUTTONDBLCLK && notify && index >= 0)
            Notify(hwnd, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN:
    {
        int cur, count;
        {
            CUiLockGuard lock(UiLock());
            cur = State(hwnd).cur;
            count = static_cast<int>(State(hwnd).items.size());
        }
        if (count == 0)
            return 0;
        // With nothing selected cur is -1, and both Up and Down then lead to row 0. At either end
        // the index stays put and choose finds nothing to do.
        int next = cur;
        switch (wParam)
        {
        case VK_UP: next = std::max(0, cur - 1); break;
        case VK_DOWN: next = std::min(count - 1, cur + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = count - 1; break;
        default: return 0;
        }
        choose(next);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    {
        // Measured before painting begins, because an owner-drawn list asks its parent for the
        // height.
        EnsureItemHeight(hwnd);
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
        HBRUSH bk = CtlColor(hwnd, hdc, WM_CTLCOLORLISTBOX);
        FillRect(hdc, &rc, bk ? bk : GetSysColorBrush(COLOR_WINDOW));
        HGDIOBJ oldFont = SelectObject(hdc, FontOf(hwnd));
        SetBkMode(hdc, TRANSPARENT);
        int top, height, count, cur;
        // A copy of what the rows need, so that no lock is held while the parent draws items or
        // answers colour messages.
        std::vector<bool> selected;
        {
            CUiLockGuard lock(UiLock());
            CControlState& s = State(hwnd);
            top = s.top;
            height = s.itemHeight;
            count = static_cast<int>(s.items.size());
            cur = s.cur;
            for (auto& it : s.items)
                selected.push_back(it.selected);
        }
        if (combo)
        {
            // The box is split into the field and a button as wide as a vertical scroll bar. The
            // row in the field is highlighted while the box itself has the focus.
            int button = GetSystemMetrics(SM_CXVSCROLL);
            RECT field{rc.left, rc.top, rc.right - button, rc.bottom};
            if (cur >= 0)
                DrawListItem(hwnd, hdc, cur, field, GetFocus() == hwnd, true);
            RECT arrow{rc.right - button, rc.top, rc.right, rc.bottom};
            DrawFrameControl(hdc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
        }
        else
            for (int i = top, multiple = (Style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; i < count; ++i)
            {
                RECT item{rc.left, (i - top) * height, rc.right, (i - top + 1) * height};
                // A row cut off by the bottom edge is still drawn; the loop ends at the first one
                // wholly below it.
                if (item.top >= rc.bottom)
                    break;
                DrawListItem(hwnd, hdc, i, item, (i == cur && !multiple) || selected[static_cast<size_t>(i)], false);
            }
        SelectObject(hdc, oldFont);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ListProc(hwnd, msg, wParam, lParam, false);
}

// The dropped list of a combo box.

HWND DroppedList(HWND combo)
{
    // Null while the list is closed; the combo box code uses this as its open or closed state.
    CUiLockGuard lock(UiLock());
    return State(combo).dropList;
}

// Closes the list; bAccept takes its selection into the combo box (CBN_SELCHANGE when it
// changed), then CBN_SELENDOK or CBN_SELENDCANCEL and CBN_CLOSEUP.
void CloseDropDown(HWND combo, bool bAccept)
{
    HWND list = DroppedList(combo);
    if (!list)
        return;
    // Read before the window is destroyed, as the list's items and selection go with it.
    int chosen = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    {
        CUiLockGuard lock(UiLock());
        // Cleared before the capture is released and the window destroyed, so that a focus or
        // capture message arriving meanwhile finds the list closed and a nested call returns at
        // once.
        State(combo).dropList = nullptr;
    }
    if (GetCapture() == list)
        ReleaseCapture();
    DestroyWindow(list);
    int cur = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
    if (bAccept && chosen >= 0 && chosen != cur)
    {
        // The new selection is in place before CBN_SELCHANGE, so the parent's handler reads the
        // chosen row. Accepting the row that was already selected skips both steps but still
        // reports CBN_SELENDOK.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        Notify(combo, CBN_SELCHANGE);
    }
    Notify(combo, bAccept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(combo, CBN_CLOSEUP);
    InvalidateRect(combo, nullptr, TRUE);
}

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The combo box (a popup's owner is the combo box's top-level window).
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // The combo handle is null while the window is being created, since OpenDropDown stores it
    // only afterwards; hence the checks below. The list holds the mouse capture while it shows, so
    // presses anywhere on the program's windows can arrive here, with coordinates relative to the
    // list.
    switch (msg)
    {
    case WM_LBUTTONDOWN:
    {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!PtInRect(&rc, pt))
        {
            // A press outside the list closes it unchanged.
            if (combo)
                CloseDropDown(combo, false);
            return 0;
        }
        // The row under the pointer; the focus stays with the combo box.
        EnsureItemHeight(hwnd);
        int index;
        {
            CUiLockGuard lock(UiLock());
            CControlState& s = State(hwnd);
            index = s.top + pt.y / s.itemHeight;
            if (index >= static_cast<int>(s.items.size()))
                index = -1;
        }
        // A press only marks the row; the release accepts it.
        if (index >= 0)
            SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        return 0;
    case WM_LBUTTONUP:
    {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A release outside the list leaves it open. That covers the click that opened it: the
        // button goes up over the combo box, above the list, and must not close it again.
        if (PtInRect(&rc, pt) && combo)
            CloseDropDown(combo, true);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        // Keeps the window that holds the combo box active while its list is clicked.
        return MA_NOACTIVATE;
    case WM_SETFOCUS:
        // The keys stay with the combo box.
        if (combo)
            SetFocus(combo);
        return 0;
    default:
        break;
    }
    return ListProc(hwnd, msg, wParam, lParam, false);
}

// The height of a closed drop-down combo box: one row of its font (its selection field) with
// the field's frame.
int ComboClosedHeight(HWND combo)
{
    EnsureItemHeight(combo);
    CUiLockGuard lock(UiLock());
    // Six pixels are added for the frame: rows of 14 make a box 20 high.
    return State(combo).itemHeight + 6;
}

// Makes a drop-down combo box one line high, keeping its width and place.
void FitClosedCombo(HWND combo)
{
    RECT rc;
    GetWindowRect(combo, &rc);
    const int closed = ComboClosedHeight(combo);
    // ComboBoxProc sees this resize in WM_WINDOWPOSCHANGING; because the height already equals the
    // closed one, the height remembered for the list is not overwritten.
    if (rc.bottom - rc.top != closed)
        SetWindowPos(combo, nullptr, 0, 0, rc.right - rc.left, closed, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Shows the list under the combo box: CBN_DROPDOWN first, the combo box's rows and selection
// in it, as many rows as the height given to the box holds below its field (8 when none was
// given), the mouse captured by it.
void OpenDropDown(HWND combo)
{
    if (DroppedList(combo) || !IsWindowEnabled(combo))
        return;
    // Sent before the rows are copied, so a parent that fills the box in its handler gets the new
    // rows shown.
    Notify(combo, CBN_DROPDOWN);
    static bool s_registered = false;
    // The popup's class is registered when a list is first opened; the flag is shared by all combo
    // boxes.
    if (!s_registered)
    {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ComboListProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = u"ComboLBox";
        RegisterClass(&wc);
        s_registered = true;
    }
    std::vector<CListItem> items;
    int cur, height;
    {
        CUiLockGuard lock(UiLock());
        items = State(combo).items;
        cur = State(combo).cur;
        height = State(combo).itemHeight;
    }
    HWND edit;
    {
        CUiLockGuard lock(UiLock());
        edit = State(combo).edit;
    }
    if (edit)
    {
        // The row whose text the field holds is the one selected in the list.
        const std::u16string text = Text(edit);
        // A start of -1 searches from the first row. When the text matches no row, the combo box's
        // own selection is kept.
        const LRESULT match = text.empty() ? CB_ERR : SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (match != CB_ERR)
            cur = static_cast<int>(match);
    }
    RECT rc;
    GetWindowRect(combo, &rc);
    int given;
    {
        CUiLockGuard lock(UiLock());
        given = State(combo).droppedHeight;
    }
    // The 2 is the list's border, top and bottom. A given height of 120 over a box of 20 leaves
    // 98, so 7 rows of 14 fit; a given height no larger than the box leaves less than one row and
    // falls back to 8. The count of items then limits it, with at least one row even for an empty
    // list.
    const int room = given - (rc.bottom - rc.top) - 2;
    const int fit = room >= height ? room / std::max(height, 1) : 8;
    const int count = static_cast<int>(items.size());
    int rows = std::max(1, std::min(fit, count));
    // LBS_SORT is left out on purpose of the indices: rows must stand in the combo box's order,
    // because CloseDropDown passes the list's index straight back. The scroll bar is added only
    // when not all rows fit.
    DWORD style = WS_POPUP | WS_BORDER | LBS_NOTIFY | LBS_HASSTRINGS |
                  (Style(combo) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWFIXED : 0) |
                  (count > rows ? WS_VSCROLL : 0);
    int width = rc.right - rc.left;
    {
        CUiLockGuard lock(UiLock());
        width = std::max(width, State(combo).droppedWidth);
    }
    HWND list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", style, rc.left, rc.bottom,
                               width, rows * height + 2, combo, nullptr, nullptr, nullptr);
    if (!list)
        return;
    SetWindowLongPtr(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(combo));
    // The font goes before the row height: WM_SETFONT marks the height as unmeasured, and
    // LB_SETITEMHEIGHT then fixes it to the combo box's.
    SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(combo)), FALSE);
    SendMessage(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
    for (const CListItem& item : items)
    {
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(item.data));
    }
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(cur), 0);
    {
        CUiLockGuard lock(UiLock());
        // Recorded before the list is shown and takes the capture, so messages from those two
        // steps already find it open.
        State(combo).dropList = list;
    }
    // Shown without activation, so the focus stays with the combo box. The capture is what lets a
    // press outside the list reach ComboListProc and close it.
    ShowWindow(list, SW_SHOWNA);
    SetCapture(list);
}

// The edit field of a CBS_DROPDOWN combo box: child 1001, covering the box but its button.

HWND ComboEdit(HWND combo)
{
    CUiLockGuard lock(UiLock());
    return State(combo).edit;
}

void PlaceComboEdit(HWND combo, HWND edit)
{
    RECT rc;
    GetClientRect(combo, &rc);
    const int button = GetSystemMetrics(SM_CXVSCROLL);
    // One pixel is left free on each side: a client area of 100 by 20 with a button of 17 gives a
    // field of 81 by 18. The size does not go below zero in a very small box.
    MoveWindow(edit, rc.left + 1, rc.top + 1, std::max<LONG>(rc.right - button - rc.left - 2, 0), std::max<LONG>(rc.bottom - rc.top - 2, 0), TRUE);
}

// The field's keys: the list's keys (F4, Alt+Up/Down, and while the list shows Up, Down, Home,
// End, Enter and Escape; Up and Down also without it) go to the combo box.
LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(hwnd);
    switch (msg)
    {
    case WM_KEYDOWN:
    {
        const bool dropped = DroppedList(combo) != nullptr;
        // While the list is closed, Home, End, Enter and Escape stay with the field for editing.
        if (wParam == VK_F4 || wParam == VK_UP || wParam == VK_DOWN ||
            (dropped && (wParam == VK_HOME || wParam == VK_END || wParam == VK_RETURN || wParam == VK_ESCAPE)))
            return SendMessage(combo, WM_KEYDOWN, wParam, lParam);
        break;
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN)
            return SendMessage(combo, WM_SYSKEYDOWN, wParam, lParam);
        break;
    case WM_CHAR:
        // Enter and Escape closed the list; they type nothing.
        if (wParam == u'\r' || wParam == 0x1B)
            return 0;
        break;
    case WM_KILLFOCUS:
    {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus moving to the combo box or its list stays within the control. Anywhere else closes
        // the list without taking its selection.
        if (to != combo && to != DroppedList(combo))
            CloseDropDown(combo, false);
        break;
    }
    default:
        break;
    }
    return EditProc(hwnd, msg, wParam, lParam);
}

// The text of the selected row into the field, selected whole.
void ShowSelectionInEdit(HWND combo, HWND edit)
{
    int cur;
    std::u16string text;
    {
        // The row's text is copied under the lock and sent afterwards. With no row selected the
        // field keeps what it holds.
        CUiLockGuard lock(UiLock());
        CControlState& s = State(combo);
        cur = s.cur;
        if (cur >= 0 && cur < static_cast<int>(s.items.size()))
            text = s.items[static_cast<size_t>(cur)].text;
    }
    if (cur < 0)
        return;
    SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(edit, EM_SETSEL, 0, -1);
}

// Works in stages. When there is an edit field, the first switch hands it the messages it should
// answer and returns; a break there lets the message go on to the second switch, which handles the
// dropped list. What is left reaches ListProc, which treats the box as a list with one visible
// row.
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The low two bits of the style hold the combo box's kind.
    const bool dropDown = (Style(hwnd) & 0x3) != CBS_SIMPLE;
    if (HWND edit = ComboEdit(hwnd))
    {
        switch (msg)
        {
        // The field holds the text, so reading or setting the box's text acts on the field.
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return SendMessage(edit, msg, wParam, lParam);
        case WM_SETFONT:
            SendMessage(edit, WM_SETFONT, wParam, lParam);
            break;
        case WM_SIZE:
            PlaceComboEdit(hwnd, edit);
            break;
        case WM_SETFOCUS:
            // The focus moves on to the field, so CBN_SETFOCUS is sent from the field's
            // EN_SETFOCUS below and not from ListProc.
            SetFocus(edit);
            return 0;
        case WM_ENABLE:
            // The break lets the box handle the message as well, so its button is repainted too.
            EnableWindow(edit, static_cast<BOOL>(wParam));
            break;
        case CB_LIMITTEXT:
            SendMessage(edit, EM_LIMITTEXT, wParam, 0);
            return TRUE;
        case CB_GETEDITSEL:
            return SendMessage(edit, EM_GETSEL, wParam, lParam);
        case CB_SETEDITSEL:
            // The casts keep the sign, so an end of -1 still means the end of the text.
            SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))), static_cast<SHORT>(HIWORD(lParam)));
            return TRUE;
        case CB_SETCURSEL:
        {
            // The list code sets the selection first, because ShowSelectionInEdit reads it from
            // the record.
            LRESULT r = ListProc(hwnd, msg, wParam, lParam, true);
            ShowSelectionInEdit(hwnd, edit);
            return r;
        }
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == edit)
            {
                // The field's notifications reach the parent under the combo box's codes and with
                // its id. Others from the field stop here.
                switch (HIWORD(wParam))
                {
                case EN_CHANGE: Notify(hwnd, CBN_EDITCHANGE); break;
                case EN_UPDATE: Notify(hwnd, CBN_EDITUPDATE); break;
                case EN_SETFOCUS: Notify(hwnd, CBN_SETFOCUS); break;
                case EN_KILLFOCUS: Notify(hwnd, CBN_KILLFOCUS); break;
                default: break;
                }
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            // The button (the field takes the presses over itself).
            SetFocus(edit);
            if (DroppedList(hwnd))
                CloseDropDown(hwnd, false);
            else
                OpenDropDown(hwnd);
            return 0;
        default:
            break;
        }
    }
    switch (msg)
    {
    case WM_NCCREATE:
        // The scroll bar of WS_VSCROLL belongs to the dropped list, not to the box.
        if (dropDown)
        {
            CUiLockGuard lock(UiLock());
            if (CUiWindow* w = UiFindLocked(hwnd))
                w->style &= ~(WS_VSCROLL | WS_HSCROLL);
        }
        break;
    case WM_WINDOWPOSCHANGING:
        // A drop-down box given a height keeps it for its list and stays one line high.
        if (dropDown)
            if (auto* wp = reinterpret_cast<WINDOWPOS*>(lParam); wp && !(wp->flags & SWP_NOSIZE))
            {
                const int closed = ComboClosedHeight(hwnd);
                // Only a height that differs from the closed one is taken as meant for the list,
                // so a resize to the closed height leaves the remembered one alone.
                if (wp->cy != closed)
                {
                    CUiLockGuard lock(UiLock());
                    State(hwnd).droppedHeight = wp->cy;
                }
                wp->cy = closed;
            }
        break;
    case WM_SETFONT:
    {
        // The font has to be stored before the box is fitted, as the closed height is measured
        // from it.
        LRESULT r = ListProc(hwnd, msg, wParam, lParam, true);
        if (dropDown)
            FitClosedCombo(hwnd);
        return r;
    }
    case WM_CREATE:
        if (dropDown)
        {
            if (auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam))
            {
                CUiLockGuard lock(UiLock());
                // The height from the create call is meant for box and list together; it is kept
                // here before FitClosedCombo shrinks the window.
                State(hwnd).droppedHeight = create->cy;
            }
        }
        if ((Style(hwnd) & 0x3) == CBS_DROPDOWN)
        {
            HWND edit = CreateWindowEx(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(1001)), nullptr, nullptr);
            if (edit)
            {
                // Replaces the edit class's procedure for this one window; ComboEditProc passes on
                // to EditProc what it does not take itself.
                SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
                SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(hwnd)), FALSE);
                {
                    CUiLockGuard lock(UiLock());
                    // From here on ComboBoxProc routes messages to the field, so the resize by
                    // FitClosedCombo at the end also places it again.
                    State(hwnd).edit = edit;
                }
                PlaceComboEdit(hwnd, edit);
                if (auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam); create && create->lpszName)
                    SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(create->lpszName));
            }
        }
        if (dropDown)
            FitClosedCombo(hwnd);
        break;
    case CB_SHOWDROPDOWN:
        if (!dropDown)
            return TRUE;
        if (wParam)
            OpenDropDown(hwnd);
        else
            CloseDropDown(hwnd, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return DroppedList(hwnd) != nullptr;
    case CB_GETDROPPEDWIDTH:
    {
        int width = 0;
        {
            CUiLockGuard lock(UiLock());
            width = State(hwnd).droppedWidth;
        }
        RECT rc;
        GetWindowRect(hwnd, &rc);
        // The list is never narrower than the box, so the wider of the two is the answer;
        // OpenDropDown applies the same rule.
        return std::max(width, static_cast<int>(rc.right - rc.left));
    }
    case CB_SETDROPPEDWIDTH:
    {
        if (static_cast<int>(wParam) < 0)
            return CB_ERR;
        CUiLockGuard lock(UiLock());
        State(hwnd).droppedWidth = static_cast<int>(wParam);
        return static_cast<LRESULT>(wParam);
    }
    case CB_GETDROPPEDCONTROLRECT:
    {
        if (!lParam)
            return FALSE;
        RECT rc;
        HWND list = DroppedList(hwnd);
        // While the list is closed the box's own rectangle is given instead.
        GetWindowRect(list ? list : hwnd, &rc);
        *reinterpret_cast<RECT*>(lParam) = rc;
        return TRUE;
    }
    case WM_GETDLGCODE:
        // DLGC_WANTMESSAGE keeps a dialog from taking Enter and Escape for its default and cancel
        // buttons while the list is open.
        if (DroppedList(hwnd))
            return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE;
        break;
    case WM_LBUTTONDOWN:
        if (!dropDown)
            break;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (DroppedList(hwnd))
            CloseDropDown(hwnd, false);
        else
            OpenDropDown(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        if (dropDown && (wParam == VK_DOWN || wParam == VK_UP))
        {
            if (DroppedList(hwnd))
                CloseDropDown(hwnd, true);
            else
                OpenDropDown(hwnd);
            return 0;
        }
        break;
    case WM_KEYDOWN:
    {
        if (!dropDown)
            break;
        HWND list = DroppedList(hwnd);
        if (wParam == VK_F4)
        {
            // F4 closes with the list's selection accepted, while a click on the button closes it
            // unchanged.
            if (list)
                CloseDropDown(hwnd, true);
            else
                OpenDropDown(hwnd);
            return 0;
        }
        // With the list closed, the arrow keys go on to ListProc, which changes the box's
        // selection directly.
        if (!list)
            break;
        switch (wParam)
        {
        case VK_RETURN: CloseDropDown(hwnd, true); return 0;
        case VK_ESCAPE: CloseDropDown(hwnd, false); return 0;
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
            // The list's own keys move its selection; the combo box follows when it closes.
            ListProc(list, WM_KEYDOWN, wParam, lParam, false);
            return 0;
        // Other keys are swallowed while the list is open.
        default: return 0;
        }
    }
    case WM_KILLFOCUS:
        if (reinterpret_cast<HWND>(wParam) != DroppedList(hwnd))
            CloseDropDown(hwnd, false);
        break;
    case WM_DESTROY:
        if (HWND list = DroppedList(hwnd))
        {
            {
                CUiLockGuard lock(UiLock());
                // Cleared first, so nothing that runs during the destruction uses the list's
                // handle; no close notifications are sent from here.
                State(hwnd).dropList = nullptr;
            }
            DestroyWindow(list);
        }
        break;
    default:
        break;
    }
    return ListProc(hwnd, msg, wParam, lParam, true);
}

// Scroll-bar controls.
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (Common(hwnd, msg, wParam, lParam, &r))
        return r;
    // Position, range and page are not kept in this file's record: the messages are passed to the
    // scroll functions with SB_CTL, which names the control itself as the bar.
    switch (msg)
    {
    case SBM_SETPOS:
        return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS:
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    {
        // The answer to a range change is the position held before it.
        int old = GetScrollPos(hwnd, SB_CTL);
        SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam), msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        return GetScrollRange(hwnd, SB_CTL, reinterpret_cast<LPINT>(wParam), reinterpret_cast<LPINT>(lParam));
    case SBM_SETSCROLLINFO:
        return UiSetScrollState(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam), static_cast<BOOL>(wParam));
    case SBM_GETSCROLLINFO:
        return UiGetScrollState(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    case SBM_ENABLE_ARROWS:
        return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wParam));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The tracking code takes a screen position, while the mouse message carries client
        // coordinates.
        ClientToScreen(hwnd, &p);
        UiTrackScrollBar(hwnd, SB_CTL, p);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    {
        CControlPaint paint(hwnd, wParam);
        HDC hdc = paint.Dc();
        UiPaintScrollBar(hwnd, hdc, SB_CTL);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
}  // namespace

// Enters the six predefined classes in one loop, so a new control needs just a row in the table.
// CS_GLOBALCLASS is added to each row's style, which makes the classes usable from any module.
void MorvaneRegisterControlClasses()
{
    struct
    {
        const char16_t* name;
        WNDPROC proc;
        UINT style;
        int background;
    } classes[] = {
        {u"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, COLOR_BTNFACE},
        {u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE},
        {u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW},
        {u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW},
        {u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW},
        {u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, COLOR_SCROLLBAR},
    };
    for (const auto& c : classes)
    {
        WNDCLASS wc{};
        wc.style = c.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = c.proc;
        // The edit control gets the text cursor, the other classes the arrow.
        wc.hCursor = LoadCursor(nullptr, c.proc == EditProc ? IDC_IBEAM : IDC_ARROW);
        // The index is stored plus one, as window classes expect for system colours;
        // COLOR_SCROLLBAR is index 0 and would otherwise read as no background.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(c.background + 1));
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
}
