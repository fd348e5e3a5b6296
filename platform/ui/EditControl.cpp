// The predefined edit control "Edit": one line, or lines with ES_MULTILINE (CR LF between
// them; Enter and Ctrl+Enter break a line). It keeps a selection whose caret end moves with
// the keys and the mouse (drag to select, Shift to extend, double click for a word), scrolls
// its text so that the caret stays in view, limits the text (EM_LIMITTEXT), undoes the last
// change (EM_UNDO, Ctrl+Z; undoing twice redoes), and copies, cuts and pastes through the text
// clipboard (WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR; Ctrl+C/X/V, Ctrl+Insert, Shift+Delete,
// Shift+Insert). Notifications: EN_CHANGE and EN_UPDATE after a change by the user, EN_MAXTEXT
// when text was cut at the limit, EN_SETFOCUS, EN_KILLFOCUS.

#include "ClipboardText.h"
#include "ControlsInternal.h"
#include "CControlPaint.h"
#include "CUiMessageMap.h"

#include <algorithm>
#include <cwctype>

using namespace UiControls;

namespace
{
// What the edit keeps besides the common control state.
struct CEditExtra
{
    std::u16string undoText;  // the text before the last undoable change
    int undoStart = 0, undoEnd = 0;
    bool canUndo = false;
    int scrollX = 0;     // pixels of the text scrolled out at the left
    int firstLine = 0;   // multi-line: the first visible line
    bool dragging = false;
    int typingAt = -1;   // the caret after the last typed character (a run of typing undoes as one)
};

std::unordered_map<uintptr_t, CEditExtra>& Extras()
{
    static auto* table = new std::unordered_map<uintptr_t, CEditExtra>();
    return *table;
}

CEditExtra& Extra(HWND hwnd)
{
    return Extras()[reinterpret_cast<uintptr_t>(hwnd)];
}

bool Multiline(HWND hwnd)
{
    return (Style(hwnd) & ES_MULTILINE) != 0;
}

struct CLine
{
    int start;
    int length;
};

// The lines of the text: split at CR LF (or a lone LF) when multi-line, else one line.
std::vector<CLine> Lines(const std::u16string& text, bool multiline)
{
    std::vector<CLine> lines;
    int start = 0;
    int n = static_cast<int>(text.size());
    if (multiline)
        for (int i = 0; i < n; ++i)
        {
            if (text[static_cast<size_t>(i)] == u'\r' && i + 1 < n && text[static_cast<size_t>(i) + 1] == u'\n')
            {
                lines.push_back(CLine{start, i - start});
                start = i + 2;
                ++i;
            }
            else if (text[static_cast<size_t>(i)] == u'\n')
            {
                lines.push_back(CLine{start, i - start});
                start = i + 1;
            }
        }
    lines.push_back(CLine{start, n - start});
    return lines;
}

int LineOf(const std::vector<CLine>& lines, int pos)
{
    for (size_t i = lines.size(); i-- > 0;)
        if (pos >= lines[i].start)
            return static_cast<int>(i);
    return 0;
}

struct CSelection
{
    int anchor;
    int caret;
    int Low() const { return std::min(anchor, caret); }
    int High() const { return std::max(anchor, caret); }
};

CSelection Selection(HWND hwnd, int length)
{
    CUiLockGuard lock(UiLock());
    CControlState& s = State(hwnd);
    return CSelection{std::clamp(s.selStart, 0, length), std::clamp(s.selEnd, 0, length)};
}

void SetSelection(HWND hwnd, int anchor, int caret)
{
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        s.selStart = anchor;
        s.selEnd = caret;
        Extra(hwnd).typingAt = -1;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The text as shown: password characters replace the text.
std::u16string Shown(HWND hwnd, const std::u16string& text)
{
    WCHAR pw;
    {
        CUiLockGuard lock(UiLock());
        pw = State(hwnd).password;
    }
    if ((Style(hwnd) & ES_PASSWORD) || pw)
        return std::u16string(text.size(), pw ? pw : u'*');
    return text;
}

// Measures with the edit's font on a screen DC.
class CMeasure
{
public:
    explicit CMeasure(HWND hwnd) : m_hwnd(hwnd), m_hdc(GetDC(hwnd)), m_old(SelectObject(m_hdc, FontOf(hwnd)))
    {
        TEXTMETRIC tm{};
        GetTextMetrics(m_hdc, &tm);
        m_lineHeight = std::max<int>(tm.tmHeight, 1);
    }
    ~CMeasure()
    {
        SelectObject(m_hdc, m_old);
        ReleaseDC(m_hwnd, m_hdc);
    }
    int Width(const std::u16string& s, int from, int count) const
    {
        if (count <= 0)
            return 0;
        SIZE size{0, 0};
        GetTextExtentPoint32(m_hdc, s.c_str() + from, count, &size);
        return size.cx;
    }
    // The position within a line nearest to x pixels from the line's start.
    int Nearest(const std::u16string& s, const CLine& line, int x) const
    {
        int best = 0, bestDistance = std::abs(x);
        for (int i = 1; i <= line.length; ++i)
        {
            int d = std::abs(Width(s, line.start, i) - x);
            if (d < bestDistance)
            {
                best = i;
                bestDistance = d;
            }
        }
        return line.start + best;
    }
    int LineHeight() const { return m_lineHeight; }

private:
    HWND m_hwnd;
    HDC m_hdc;
    HGDIOBJ m_old;
    int m_lineHeight = 1;
};

// The text area: the client rectangle less a small margin.
RECT TextArea(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    rc.left += 2;
    rc.right = std::max(rc.left, rc.right - 2);
    rc.top += 1;
    return rc;
}

// The left edge of the text of a line before scrolling, for the alignment styles.
int AlignedLeft(HWND hwnd, const RECT& area, int width)
{
    DWORD style = Style(hwnd);
    int room = area.right - area.left;
    if (width > room)
        return area.left;
    if (style & ES_CENTER)
        return area.left + (room - width) / 2;
    if (style & ES_RIGHT)
        return area.right - width;
    return area.left;
}

// The top of the first visible line: single-line text is centred vertically.
int TextTop(HWND hwnd, const RECT& area, int lineHeight)
{
    if (Multiline(hwnd))
        return area.top;
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max<int>(area.top, (rc.top + rc.bottom - lineHeight) / 2);
}

// Scrolls so that the caret is inside the text area.
void ScrollCaretIntoView(HWND hwnd)
{
    std::u16string text = Shown(hwnd, Text(hwnd));
    bool multi = Multiline(hwnd);
    std::vector<CLine> lines = Lines(text, multi);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    int line = LineOf(lines, sel.caret);
    CMeasure m(hwnd);
    RECT area = TextArea(hwnd);
    int room = std::max<int>(area.right - area.left, 1);
    int caretX = m.Width(text, lines[static_cast<size_t>(line)].start, sel.caret - lines[static_cast<size_t>(line)].start);
    int visibleLines = std::max<int>(1, (area.bottom - area.top) / m.LineHeight());
    bool changed = false;
    {
        CUiLockGuard lock(UiLock());
        CEditExtra& e = Extra(hwnd);
        int scrollX = e.scrollX;
        if (caretX < scrollX)
            scrollX = std::max(0, caretX - room / 3);
        else if (caretX >= scrollX + room)
            scrollX = caretX - room + 1 + room / 3;
        int longest = 0;
        for (const CLine& l : lines)
            longest = std::max(longest, m.Width(text, l.start, l.length));
        scrollX = std::clamp(scrollX, 0, std::max(0, longest - room + 1 + room / 3));
        if (caretX < scrollX)
            scrollX = caretX;
        int firstLine = e.firstLine;
        if (multi)
        {
            if (line < firstLine)
                firstLine = line;
            else if (line >= firstLine + visibleLines)
                firstLine = line - visibleLines + 1;
            firstLine = std::clamp(firstLine, 0, static_cast<int>(lines.size()) - 1);
        }
        else
            firstLine = 0;
        changed = scrollX != e.scrollX || firstLine != e.firstLine;
        e.scrollX = scrollX;
        e.firstLine = firstLine;
    }
    if (changed)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// The text position under a point of the client area.
int PosFromPoint(HWND hwnd, POINT pt)
{
    std::u16string text = Shown(hwnd, Text(hwnd));
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    CMeasure m(hwnd);
    RECT area = TextArea(hwnd);
    int scrollX, firstLine;
    {
        CUiLockGuard lock(UiLock());
        scrollX = Extra(hwnd).scrollX;
        firstLine = Extra(hwnd).firstLine;
    }
    int top = TextTop(hwnd, area, m.LineHeight());
    int line = pt.y < top ? firstLine - 1 : firstLine + (pt.y - top) / m.LineHeight();
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    const CLine& l = lines[static_cast<size_t>(line)];
    int left = AlignedLeft(hwnd, area, m.Width(text, l.start, l.length)) - scrollX;
    return m.Nearest(text, l, pt.x - left);
}

// The client point of a text position (the top of its line).
POINT PointFromPos(HWND hwnd, int pos)
{
    std::u16string text = Shown(hwnd, Text(hwnd));
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    int line = LineOf(lines, pos);
    const CLine& l = lines[static_cast<size_t>(line)];
    CMeasure m(hwnd);
    RECT area = TextArea(hwnd);
    int scrollX, firstLine;
    {
        CUiLockGuard lock(UiLock());
        scrollX = Extra(hwnd).scrollX;
        firstLine = Extra(hwnd).firstLine;
    }
    int left = AlignedLeft(hwnd, area, m.Width(text, l.start, l.length)) - scrollX;
    return POINT{left + m.Width(text, l.start, std::min(pos, l.start + l.length) - l.start),
                 TextTop(hwnd, area, m.LineHeight()) + (line - firstLine) * m.LineHeight()};
}

// Remembers the text and selection for EM_UNDO before a change.
void RememberForUndo(HWND hwnd, const std::u16string& text, const CSelection& sel)
{
    CUiLockGuard lock(UiLock());
    CEditExtra& e = Extra(hwnd);
    e.undoText = text;
    e.undoStart = sel.anchor;
    e.undoEnd = sel.caret;
    e.canUndo = true;
}

// Puts a new text in place (no limit, no undo), with the caret at caret.
void StoreText(HWND hwnd, const std::u16string& text, int anchor, int caret, bool notify)
{
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        s.selStart = anchor;
        s.selEnd = caret;
        s.modified = true;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    ScrollCaretIntoView(hwnd);
    if (notify)
    {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
    }
}

// Replaces the selection with text, cut at the limit; the caret follows the insertion.
// Characters typed one after the other undo together.
void ReplaceSelection(HWND hwnd, std::u16string insert, bool undoable, bool notify, bool typing = false)
{
    std::u16string text = Text(hwnd);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    int a = sel.Low(), b = sel.High();
    if (!Multiline(hwnd))
    {
        // One line: what follows a line break is not taken.
        size_t cut = insert.find_first_of(u"\r\n");
        if (cut != std::u16string::npos)
            insert.resize(cut);
    }
    int limit;
    {
        CUiLockGuard lock(UiLock());
        limit = State(hwnd).limit;
    }
    int room = limit - (static_cast<int>(text.size()) - (b - a));
    bool truncated = room < static_cast<int>(insert.size());
    if (truncated)
        insert.resize(static_cast<size_t>(std::max(room, 0)));
    if (insert.empty() && a == b)
    {
        if (truncated && notify)
            Notify(hwnd, EN_MAXTEXT);
        return;
    }
    if (undoable)
    {
        bool continuing;
        {
            CUiLockGuard lock(UiLock());
            continuing = typing && a == b && Extra(hwnd).typingAt == a;
        }
        if (!continuing)
            RememberForUndo(hwnd, text, sel);
    }
    text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
    int caret = a + static_cast<int>(insert.size());
    StoreText(hwnd, text, caret, caret, notify);
    {
        CUiLockGuard lock(UiLock());
        Extra(hwnd).typingAt = typing ? caret : -1;
    }
    if (truncated && notify)
        Notify(hwnd, EN_MAXTEXT);
}

bool ReadOnly(HWND hwnd)
{
    return (Style(hwnd) & ES_READONLY) != 0;
}

bool Copy(HWND hwnd)
{
    std::u16string text = Text(hwnd);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    if (sel.Low() == sel.High() || (Style(hwnd) & ES_PASSWORD))
        return false;
    return UiClipboardCopyText(hwnd, text.substr(static_cast<size_t>(sel.Low()), static_cast<size_t>(sel.High() - sel.Low())));
}

void Clear(HWND hwnd)
{
    if (!ReadOnly(hwnd))
        ReplaceSelection(hwnd, std::u16string(), true, true);
}

void Paste(HWND hwnd)
{
    std::u16string text;
    if (!ReadOnly(hwnd) && UiClipboardPasteText(hwnd, &text))
        ReplaceSelection(hwnd, text, true, true);
}

void Undo(HWND hwnd)
{
    std::u16string previous;
    int start, end;
    {
        CUiLockGuard lock(UiLock());
        CEditExtra& e = Extra(hwnd);
        if (!e.canUndo)
            return;
        previous = e.undoText;
        start = e.undoStart;
        end = e.undoEnd;
    }
    // The text now becomes what a second undo restores.
    std::u16string now = Text(hwnd);
    RememberForUndo(hwnd, now, Selection(hwnd, static_cast<int>(now.size())));
    StoreText(hwnd, previous, start, end, true);
    CUiLockGuard lock(UiLock());
    Extra(hwnd).typingAt = -1;
}

bool IsWordChar(WCHAR c)
{
    return std::iswalnum(c) || c == u'_';
}

// Ctrl+Left / Ctrl+Right: the start of the word before, or after, the position.
int WordStep(const std::u16string& text, int pos, bool forward)
{
    int n = static_cast<int>(text.size());
    if (forward)
    {
        while (pos < n && IsWordChar(text[static_cast<size_t>(pos)]))
            ++pos;
        while (pos < n && !IsWordChar(text[static_cast<size_t>(pos)]))
            ++pos;
        return pos;
    }
    while (pos > 0 && !IsWordChar(text[static_cast<size_t>(pos) - 1]))
        --pos;
    while (pos > 0 && IsWordChar(text[static_cast<size_t>(pos) - 1]))
        --pos;
    return pos;
}

// A key that moves the caret; false for keys that are not moves.
bool MoveCaret(HWND hwnd, UINT vk)
{
    std::u16string text = Text(hwnd);
    int n = static_cast<int>(text.size());
    bool multi = Multiline(hwnd);
    std::vector<CLine> lines = Lines(text, multi);
    CSelection sel = Selection(hwnd, n);
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int line = LineOf(lines, sel.caret);
    const CLine& l = lines[static_cast<size_t>(line)];
    int caret = sel.caret;
    switch (vk)
    {
    case VK_LEFT:
        if (!shift && sel.Low() != sel.High())
            caret = sel.Low();
        else if (ctrl)
            caret = WordStep(text, caret, false);
        else if (caret > 0)
            caret -= (multi && caret >= 2 && text[static_cast<size_t>(caret) - 1] == u'\n' && text[static_cast<size_t>(caret) - 2] == u'\r') ? 2 : 1;
        break;
    case VK_RIGHT:
        if (!shift && sel.Low() != sel.High())
            caret = sel.High();
        else if (ctrl)
            caret = WordStep(text, caret, true);
        else if (caret < n)
            caret += (multi && caret + 1 < n && text[static_cast<size_t>(caret)] == u'\r' && text[static_cast<size_t>(caret) + 1] == u'\n') ? 2 : 1;
        break;
    case VK_HOME: caret = ctrl ? 0 : l.start; break;
    case VK_END: caret = ctrl ? n : l.start + l.length; break;
    case VK_UP:
    case VK_DOWN:
    {
        if (!multi)
            return false;
        int target = line + (vk == VK_UP ? -1 : 1);
        if (target < 0 || target >= static_cast<int>(lines.size()))
            break;
        POINT here = PointFromPos(hwnd, caret);
        POINT there = PointFromPos(hwnd, lines[static_cast<size_t>(target)].start);
        caret = PosFromPoint(hwnd, POINT{here.x, there.y});
        break;
    }
    default: return false;
    }
    SetSelection(hwnd, shift ? sel.anchor : caret, caret);
    ScrollCaretIntoView(hwnd);
    return true;
}

void SelectWordAt(HWND hwnd, int pos)
{
    std::u16string text = Text(hwnd);
    int n = static_cast<int>(text.size());
    int a = std::clamp(pos, 0, n), b = a;
    while (a > 0 && IsWordChar(text[static_cast<size_t>(a) - 1]))
        --a;
    while (b < n && IsWordChar(text[static_cast<size_t>(b)]))
        ++b;
    SetSelection(hwnd, a, b);
    ScrollCaretIntoView(hwnd);
}

// Paints into the DC a WM_PAINT or WM_PRINTCLIENT gives, else the window.
void Paint(HWND hwnd, WPARAM hdcGiven)
{
    CControlPaint paint(hwnd, hdcGiven);
    HDC hdc = paint.Dc();
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = Style(hwnd);
    bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
    SetBkColor(hdc, GetSysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
    HBRUSH bk = CtlColor(hwnd, hdc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(hdc, &rc, bk ? bk : GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(hwnd));
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    std::u16string text = Shown(hwnd, Text(hwnd));
    bool multi = Multiline(hwnd);
    std::vector<CLine> lines = Lines(text, multi);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    bool focus;
    int scrollX, firstLine;
    {
        CUiLockGuard lock(UiLock());
        focus = State(hwnd).focus;
        scrollX = Extra(hwnd).scrollX;
        firstLine = Extra(hwnd).firstLine;
    }
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    int lineHeight = std::max<int>(tm.tmHeight, 1);
    RECT area = TextArea(hwnd);
    IntersectClipRect(hdc, rc.left + 1, rc.top, rc.right - 1, rc.bottom);
    int y = TextTop(hwnd, area, lineHeight);
    auto width = [&](int from, int count) {
        SIZE size{0, 0};
        if (count > 0)
            GetTextExtentPoint32(hdc, text.c_str() + from, count, &size);
        return static_cast<int>(size.cx);
    };
    for (size_t i = static_cast<size_t>(std::max(firstLine, 0)); i < lines.size() && y < rc.bottom; ++i, y += lineHeight)
    {
        const CLine& l = lines[i];
        int x = AlignedLeft(hwnd, area, width(l.start, l.length)) - scrollX;
        TextOut(hdc, x, y, text.c_str() + l.start, l.length);
        if (!focus && !(style & ES_NOHIDESEL))
            continue;
        // The selected part of this line, inverted; a selected line break shows as a little block.
        int a = std::max(sel.Low(), l.start), b = std::min(sel.High(), l.start + l.length);
        bool breakSelected = multi && sel.High() > l.start + l.length && sel.Low() <= l.start + l.length && i + 1 < lines.size();
        if (b > a || breakSelected)
        {
            RECT s{x + width(l.start, a - l.start), y, x + width(l.start, std::max(a, b) - l.start) + (breakSelected ? 4 : 0), y + lineHeight};
            InvertRect(hdc, &s);
        }
        if (focus && sel.Low() == sel.High() && LineOf(lines, sel.caret) == static_cast<int>(i))
        {
            int cx = x + width(l.start, sel.caret - l.start);
            RECT caret{cx, y, cx + 1, y + std::max(lineHeight, 12)};
            FillRect(hdc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
    SelectObject(hdc, oldFont);
}

// The handlers of the control's messages, one per message (the map below names them); the
// messages every predefined control answers alike go to Common first (EditProc).
namespace EditMessages
{
POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

LRESULT OnCreate(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    int n = cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? static_cast<int>(std::char_traits<char16_t>::length(cs->lpszName)) : 0;
    CUiLockGuard lock(UiLock());
    State(hwnd).selStart = State(hwnd).selEnd = n;
    return 0;
}

// New text: the caret at its end, nothing to undo, nothing scrolled, not modified.
LRESULT OnSetText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
    int n = GetWindowTextLength(hwnd);
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        s.selStart = s.selEnd = n;
        s.modified = false;
        CEditExtra& e = Extra(hwnd);
        e.canUndo = false;
        e.undoText.clear();
        e.scrollX = 0;
        e.firstLine = 0;
        e.typingAt = -1;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    ScrollCaretIntoView(hwnd);
    Notify(hwnd, EN_CHANGE);
    return r;
}

LRESULT OnSize(HWND hwnd, UINT, WPARAM, LPARAM)
{
    ScrollCaretIntoView(hwnd);
    return 0;
}

LRESULT OnGetDlgCode(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multiline(hwnd) ? DLGC_WANTALLKEYS : 0);
}

// A press puts the caret there (Shift: extends the selection to there) and starts a drag.
LRESULT OnLButtonDown(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    int pos = PosFromPoint(hwnd, PointOf(lParam));
    std::u16string text = Text(hwnd);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    SetSelection(hwnd, (wParam & MK_SHIFT) ? sel.anchor : pos, pos);
    {
        CUiLockGuard lock(UiLock());
        Extra(hwnd).dragging = true;
    }
    SetCapture(hwnd);
    ScrollCaretIntoView(hwnd);
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    SelectWordAt(hwnd, PosFromPoint(hwnd, PointOf(lParam)));
    return 0;
}

// A drag moves the selection's caret end under the pointer.
LRESULT OnMouseMove(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    bool dragging;
    {
        CUiLockGuard lock(UiLock());
        dragging = Extra(hwnd).dragging;
    }
    if (!dragging || GetCapture() != hwnd)
        return 0;
    int pos = PosFromPoint(hwnd, PointOf(lParam));
    std::u16string text = Text(hwnd);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    if (pos != sel.caret)
    {
        SetSelection(hwnd, sel.anchor, pos);
        ScrollCaretIntoView(hwnd);
    }
    return 0;
}

// Ends a drag; answers whether one was going on.
bool EndDrag(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    const bool dragging = Extra(hwnd).dragging;
    Extra(hwnd).dragging = false;
    return dragging;
}

LRESULT OnLButtonUp(HWND hwnd, UINT, WPARAM, LPARAM)
{
    if (EndDrag(hwnd) && GetCapture() == hwnd)
        ReleaseCapture();
    return 0;
}

LRESULT OnCaptureChanged(HWND hwnd, UINT, WPARAM, LPARAM)
{
    EndDrag(hwnd);
    return 0;
}

void Cut(HWND hwnd)
{
    if (!ReadOnly(hwnd) && Copy(hwnd))
        Clear(hwnd);
}

// The characters Ctrl with a letter types: select all, copy, paste, cut, undo. Answers
// whether the character was one of them.
bool ControlCharacter(HWND hwnd, WCHAR c)
{
    switch (c)
    {
    case 1: SendMessage(hwnd, EM_SETSEL, 0, -1); return true;  // Ctrl+A: all the text
    case 3: Copy(hwnd); return true;                           // Ctrl+C
    case 0x16: Paste(hwnd); return true;                       // Ctrl+V
    case 0x18: Cut(hwnd); return true;                         // Ctrl+X
    case 0x1A: if (!ReadOnly(hwnd)) Undo(hwnd); return true;   // Ctrl+Z
    default: return false;
    }
}

// Backspace: the selection goes, else the character (or line break) before the caret.
void Backspace(HWND hwnd)
{
    std::u16string text = Text(hwnd);
    CSelection sel = Selection(hwnd, static_cast<int>(text.size()));
    if (sel.Low() == sel.High())
    {
        if (sel.caret == 0)
            return;
        int back = (sel.caret >= 2 && text[static_cast<size_t>(sel.caret) - 1] == u'\n' && text[static_cast<size_t>(sel.caret) - 2] == u'\r') ? 2 : 1;
        SetSelection(hwnd, sel.caret - back, sel.caret);
    }
    ReplaceSelection(hwnd, std::u16string(), true, true);
}

// A printable character typed over the selection, as the style lets it (digits only, case).
void Type(HWND hwnd, WCHAR c)
{
    DWORD style = Style(hwnd);
    if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9'))
        return;
    if (style & ES_UPPERCASE)
        c = static_cast<WCHAR>(std::towupper(c));
    if (style & ES_LOWERCASE)
        c = static_cast<WCHAR>(std::towlower(c));
    ReplaceSelection(hwnd, std::u16string(1, c), true, true, true);
}

LRESULT OnChar(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    const WCHAR c = static_cast<WCHAR>(wParam);
    if (ControlCharacter(hwnd, c) || ReadOnly(hwnd))
        return 0;
    if (c == 8)
        Backspace(hwnd);
    else if (c == u'\r' || c == u'\n')
    {
        if (Multiline(hwnd))
            ReplaceSelection(hwnd, u"\r\n", true, true);
    }
    else if (c >= 32)
        Type(hwnd, c);
    return 0;
}

// Delete: the selection goes, else the character (or line break) after the caret; with Shift
// the selection is cut.
void DeleteKey(HWND hwnd, bool shift)
{
    if (ReadOnly(hwnd))
        return;
    if (shift)
    {
        if (Copy(hwnd))
            Clear(hwnd);
        return;
    }
    std::u16string text = Text(hwnd);
    int n = static_cast<int>(text.size());
    CSelection sel = Selection(hwnd, n);
    if (sel.Low() == sel.High())
    {
        if (sel.caret >= n)
            return;
        int ahead = (sel.caret + 1 < n && text[static_cast<size_t>(sel.caret)] == u'\r' && text[static_cast<size_t>(sel.caret) + 1] == u'\n') ? 2 : 1;
        SetSelection(hwnd, sel.caret, sel.caret + ahead);
    }
    ReplaceSelection(hwnd, std::u16string(), true, true);
}

LRESULT OnKeyDown(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (wParam == VK_DELETE)
        DeleteKey(hwnd, shift);
    else if (wParam == VK_INSERT)
    {
        // Ctrl+Insert copies, Shift+Insert pastes.
        if (ctrl)
            Copy(hwnd);
        else if (shift)
            Paste(hwnd);
    }
    else
        MoveCaret(hwnd, static_cast<UINT>(wParam));
    return 0;
}

// WM_COPY, WM_CUT, WM_PASTE and WM_CLEAR: the clipboard action, answered 0.
template <auto Action>
LRESULT OnClipboard(HWND hwnd, UINT, WPARAM, LPARAM)
{
    Action(hwnd);
    return 0;
}

// WM_UNDO and EM_UNDO: answers whether there was a change to undo.
LRESULT OnUndo(HWND hwnd, UINT, WPARAM, LPARAM)
{
    bool could;
    {
        CUiLockGuard lock(UiLock());
        could = Extra(hwnd).canUndo;
    }
    if (could && !ReadOnly(hwnd))
        Undo(hwnd);
    return could;
}

LRESULT OnCanUndo(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    return Extra(hwnd).canUndo;
}

LRESULT OnEmptyUndoBuffer(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    Extra(hwnd).canUndo = false;
    Extra(hwnd).undoText.clear();
    return 0;
}

LRESULT OnGetSel(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CUiLockGuard lock(UiLock());
    CControlState& s = State(hwnd);
    DWORD a = static_cast<DWORD>(std::min(s.selStart, s.selEnd)), b = static_cast<DWORD>(std::max(s.selStart, s.selEnd));
    if (wParam)
        *reinterpret_cast<DWORD*>(wParam) = a;
    if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = b;
    return MAKELRESULT(a, b);
}

LRESULT OnSetSel(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // Start -1 removes the selection (the caret stays); an end of -1 or past the text is the
    // end of the text.
    int n = GetWindowTextLength(hwnd);
    int a = static_cast<int>(wParam), b = static_cast<int>(lParam);
    {
        CUiLockGuard lock(UiLock());
        CControlState& s = State(hwnd);
        if (a < 0)
            a = b = s.selEnd;
        if (b < 0 || b > n)
            b = n;
        a = std::min(a, n);
    }
    SetSelection(hwnd, a, b);
    return 0;
}

LRESULT OnScrollCaret(HWND hwnd, UINT, WPARAM, LPARAM)
{
    ScrollCaretIntoView(hwnd);
    return TRUE;
}

LRESULT OnReplaceSel(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    ReplaceSelection(hwnd, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string(), wParam != 0, true);
    return 0;
}

LRESULT OnLimitText(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CUiLockGuard lock(UiLock());
    State(hwnd).limit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
    return 0;
}

LRESULT OnGetLimitText(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    return State(hwnd).limit;
}

LRESULT OnSetReadOnly(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    DWORD style = Style(hwnd);
    SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetModify(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    return State(hwnd).modified;
}

LRESULT OnSetModify(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CUiLockGuard lock(UiLock());
    State(hwnd).modified = wParam != 0;
    return 0;
}

LRESULT OnSetPasswordChar(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    {
        CUiLockGuard lock(UiLock());
        State(hwnd).password = static_cast<WCHAR>(wParam);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetPasswordChar(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    return State(hwnd).password;
}

LRESULT OnGetLineCount(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(Lines(Text(hwnd), Multiline(hwnd)).size());
}

// The character a line message names: wParam, or the selection's start for -1.
int CharacterOf(HWND hwnd, const std::u16string& text, WPARAM wParam)
{
    const int index = static_cast<int>(wParam);
    return index < 0 ? Selection(hwnd, static_cast<int>(text.size())).Low() : std::min(index, static_cast<int>(text.size()));
}

LRESULT OnLineFromChar(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    std::u16string text = Text(hwnd);
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    return LineOf(lines, CharacterOf(hwnd, text, wParam));
}

// The first character of line wParam (-1: the caret's line), or -1 past the last line.
LRESULT OnLineIndex(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    std::u16string text = Text(hwnd);
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    const int index = static_cast<int>(wParam);
    int line = index < 0 ? LineOf(lines, Selection(hwnd, static_cast<int>(text.size())).caret) : index;
    return line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)].start : -1;
}

// The length of the line holding the character.
LRESULT OnLineLength(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    std::u16string text = Text(hwnd);
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    return lines[static_cast<size_t>(LineOf(lines, CharacterOf(hwnd, text, wParam)))].length;
}

LRESULT OnGetLine(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    // wParam: the line; lParam: a buffer whose first word holds its size. No terminator.
    std::u16string text = Text(hwnd);
    std::vector<CLine> lines = Lines(text, Multiline(hwnd));
    auto* buffer = reinterpret_cast<WCHAR*>(lParam);
    size_t line = Multiline(hwnd) ? static_cast<size_t>(wParam) : 0;
    if (!buffer || line >= lines.size())
        return 0;
    int room = static_cast<WORD>(buffer[0]);
    int n = std::min(room, lines[line].length);
    std::copy(text.begin() + lines[line].start, text.begin() + lines[line].start + n, buffer);
    return n;
}

LRESULT OnGetFirstVisibleLine(HWND hwnd, UINT, WPARAM, LPARAM)
{
    CUiLockGuard lock(UiLock());
    return Extra(hwnd).firstLine;
}

LRESULT OnLineScroll(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    std::u16string text = Text(hwnd);
    int lineCount = static_cast<int>(Lines(text, Multiline(hwnd)).size());
    {
        CUiLockGuard lock(UiLock());
        CEditExtra& e = Extra(hwnd);
        e.scrollX = std::max(0, e.scrollX + static_cast<int>(wParam) * 8);
        if (Multiline(hwnd))
            e.firstLine = std::clamp(e.firstLine + static_cast<int>(lParam), 0, lineCount - 1);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnPosFromChar(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    POINT p = PointFromPos(hwnd, static_cast<int>(wParam));
    return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT OnCharFromPos(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    int pos = PosFromPoint(hwnd, PointOf(lParam));
    std::u16string text = Text(hwnd);
    int line = LineOf(Lines(text, Multiline(hwnd)), pos);
    return MAKELRESULT(static_cast<WORD>(pos), static_cast<WORD>(line));
}

LRESULT OnGetRect(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    if (lParam)
        *reinterpret_cast<RECT*>(lParam) = TextArea(hwnd);
    return 0;
}

LRESULT OnEraseBkgnd(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

// WM_PAINT and WM_PRINTCLIENT (whose wParam is the DC to paint on).
LRESULT OnPaint(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    Paint(hwnd, wParam);
    return 0;
}

constexpr auto kMap = UiMessageMap<WNDPROC>({
    {WM_CREATE, OnCreate},
    {WM_SETTEXT, OnSetText},
    {WM_SIZE, OnSize},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_LBUTTONDBLCLK, OnLButtonDblClk},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_CHAR, OnChar},
    {WM_KEYDOWN, OnKeyDown},
    {WM_COPY, OnClipboard<Copy>},
    {WM_CUT, OnClipboard<Cut>},
    {WM_PASTE, OnClipboard<Paste>},
    {WM_CLEAR, OnClipboard<Clear>},
    {WM_UNDO, OnUndo},
    {EM_UNDO, OnUndo},
    {EM_CANUNDO, OnCanUndo},
    {EM_EMPTYUNDOBUFFER, OnEmptyUndoBuffer},
    {EM_GETSEL, OnGetSel},
    {EM_SETSEL, OnSetSel},
    {EM_SCROLLCARET, OnScrollCaret},
    {EM_REPLACESEL, OnReplaceSel},
    {EM_LIMITTEXT, OnLimitText},
    {EM_GETLIMITTEXT, OnGetLimitText},
    {EM_SETREADONLY, OnSetReadOnly},
    {EM_GETMODIFY, OnGetModify},
    {EM_SETMODIFY, OnSetModify},
    {EM_SETPASSWORDCHAR, OnSetPasswordChar},
    {EM_GETPASSWORDCHAR, OnGetPasswordChar},
    {EM_GETLINECOUNT, OnGetLineCount},
    {EM_LINEFROMCHAR, OnLineFromChar},
    {EM_LINEINDEX, OnLineIndex},
    {EM_LINELENGTH, OnLineLength},
    {EM_GETLINE, OnGetLine},
    {EM_GETFIRSTVISIBLELINE, OnGetFirstVisibleLine},
    {EM_LINESCROLL, OnLineScroll},
    {EM_POSFROMCHAR, OnPosFromChar},
    {EM_CHARFROMPOS, OnCharFromPos},
    {EM_GETRECT, OnGetRect},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPaint},
});

// After Common took a message: the parent hears of the focus coming and going.
LRESULT AfterCommon(HWND hwnd, UINT msg, LRESULT result)
{
    if (msg == WM_SETFOCUS)
        Notify(hwnd, EN_SETFOCUS);
    else if (msg == WM_KILLFOCUS)
    {
        {
            CUiLockGuard lock(UiLock());
            Extra(hwnd).dragging = false;
        }
        Notify(hwnd, EN_KILLFOCUS);
    }
    return result;
}
}  // namespace EditMessages
}  // namespace

LRESULT CALLBACK UiControls::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCDESTROY)
    {
        CUiLockGuard lock(UiLock());
        Extras().erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    LRESULT r = 0;
    if (Common(hwnd, msg, wParam, lParam, &r))
        return EditMessages::AfterCommon(hwnd, msg, r);
    return EditMessages::kMap.Dispatch(DefWindowProc, hwnd, msg, wParam, lParam);
}
