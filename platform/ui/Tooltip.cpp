// The tooltip control ("tooltips_class32"): tools (rectangles of a window, or whole windows with
// TTF_IDISHWND), the mouse messages relayed to it (TTM_RELAYEVENT, or seen on the tool windows
// themselves with TTF_SUBCLASS), and the tip: a topmost popup shown after the pointer rested
// on a tool for the initial delay, with the tool's text (asked from the tool's window through
// TTN_GETDISPINFO for LPSTR_TEXTCALLBACK), wrapped at the maximum tip width, hidden when the
// pointer leaves the tool, a button is pressed or the pop delay has passed.

#include "CommonControlsInternal.h"
#include "CControlPaint.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// Timers of the tooltip window.
const UINT_PTR kShowTimer = 1;   // the pointer rested on a tool: show its tip
const UINT_PTR kPopTimer = 2;    // the tip was shown long enough
const UINT_PTR kCheckTimer = 3;  // whether the pointer is still on the tool
const UINT kCheckMs = 100;
const UINT kDefaultInitialMs = 500;
const int kPadX = 4;  // frame and margin at the left and right
const int kPadY = 3;  // at the top and bottom

struct CTool
{
    TOOLINFO info{};
    std::u16string text;
};

struct CTooltip
{
    std::vector<CTool> tools;
    bool active = true;
    int maxWidth = -1;
    UINT initialMs = kDefaultInitialMs;
    UINT popMs = kDefaultInitialMs * 10;
    UINT reshowMs = kDefaultInitialMs / 5;
    HFONT font = nullptr;
    bool ownFont = false;
    // The tool under the pointer (hwnd, id) while there is one.
    bool hasCurrent = false;
    HWND currentHwnd = nullptr;
    UINT_PTR currentId = 0;
    bool popped = false;  // no tip for the current tool until the pointer leaves it
    bool shown = false;
    std::u16string shownText;
    ULONGLONG hiddenAt = 0;
};

// The tooltips of every thread; each record is used on its window's thread only.
std::mutex g_lock;
std::map<HWND, std::unique_ptr<CTooltip>>& Tooltips()
{
    static auto* table = new std::map<HWND, std::unique_ptr<CTooltip>>();
    return *table;
}

CTooltip* TooltipOf(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Tooltips().find(hwnd);
    return it == Tooltips().end() ? nullptr : it->second.get();
}

// The tooltips of this thread and the message hook that relays the mouse messages of tool
// windows added with TTF_SUBCLASS.
thread_local std::vector<HWND> t_tooltips;
thread_local HHOOK t_hook = nullptr;

bool SameTool(const TOOLINFO& a, const TOOLINFO& b)
{
    return a.hwnd == b.hwnd && a.uId == b.uId;
}

// The window a tool covers, and the tool's rectangle in that window's client coordinates.
HWND ToolWindow(const TOOLINFO& info)
{
    return (info.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info.uId) : info.hwnd;
}

bool ToolRect(const TOOLINFO& info, RECT* pRect)
{
    if (info.uFlags & TTF_IDISHWND)
        return GetClientRect(reinterpret_cast<HWND>(info.uId), pRect) != FALSE;
    *pRect = info.rect;
    return true;
}

// Whether a screen point lies on the tool (the point is over the tool's window itself).
bool PointOnTool(const TOOLINFO& info, HWND hwndAtPoint, POINT screen)
{
    HWND window = ToolWindow(info);
    if (!window || hwndAtPoint != window)
        return false;
    RECT rect;
    POINT client = screen;
    return ToolRect(info, &rect) && ScreenToClient(window, &client) && PtInRect(&rect, client);
}

CTool* FindTool(CTooltip& tip, HWND hwnd, UINT_PTR id)
{
    for (CTool& t : tip.tools)
        if (t.info.hwnd == hwnd && t.info.uId == id)
            return &t;
    return nullptr;
}

CTool* CurrentTool(CTooltip& tip)
{
    return tip.hasCurrent ? FindTool(tip, tip.currentHwnd, tip.currentId) : nullptr;
}

std::u16string TextOf(const TOOLINFO* info)
{
    if (!info || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACK || IS_INTRESOURCE(info->lpszText))
        return std::u16string();
    return std::u16string(info->lpszText);
}

std::u16string ResourceText(HINSTANCE hinst, LPCWSTR id)
{
    WCHAR buffer[1024];
    int n = LoadString(hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(id)), buffer, 1024);
    return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// The text to show for a tool: its own, a string resource, or the answer of its window.
std::u16string TipText(HWND hwndTip, const CTool& tool)
{
    const TOOLINFO& info = tool.info;
    if (info.lpszText == LPSTR_TEXTCALLBACK)
    {
        NMTTDISPINFO di{};
        di.hdr.hwndFrom = hwndTip;
        di.hdr.idFrom = info.uId;
        di.hdr.code = TTN_GETDISPINFO;
        di.lpszText = di.szText;
        di.uFlags = info.uFlags;
        di.lParam = info.lParam;
        SendMessage(info.hwnd, WM_NOTIFY, static_cast<WPARAM>(info.uId), reinterpret_cast<LPARAM>(&di));
        if (di.hinst && IS_INTRESOURCE(di.lpszText))
            return ResourceText(di.hinst, di.lpszText);
        if (!di.lpszText || di.lpszText == LPSTR_TEXTCALLBACK || IS_INTRESOURCE(di.lpszText))
            return std::u16string();
        return std::u16string(di.lpszText);
    }
    if (info.lpszText && IS_INTRESOURCE(info.lpszText))
        return ResourceText(info.hinst, info.lpszText);
    return tool.text;
}

UINT TextFormat(HWND hwnd, const CTooltip& tip)
{
    UINT format = tip.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_NOPREFIX)
        format |= DT_NOPREFIX;
    return format;
}

void Hide(HWND hwnd, CTooltip& tip)
{
    KillTimer(hwnd, kPopTimer);
    if (!tip.shown)
        return;
    tip.shown = false;
    tip.hiddenAt = GetTickCount64();
    ShowWindow(hwnd, SW_HIDE);
}

// Forgets the tool under the pointer (the pointer left it, it went or the tips were switched off).
void LeaveTool(HWND hwnd, CTooltip& tip)
{
    Hide(hwnd, tip);
    tip.hasCurrent = false;
    tip.popped = false;
    KillTimer(hwnd, kShowTimer);
    KillTimer(hwnd, kCheckTimer);
}

// Whether tips may show now: the control is active and, without TTS_ALWAYSTIP, the tool's
// top-level window is the active window.
bool MayShow(HWND hwnd, const CTooltip& tip, const TOOLINFO& info)
{
    if (!tip.active)
        return false;
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_ALWAYSTIP)
        return true;
    HWND window = ToolWindow(info);
    return window && GetAncestor(window, GA_ROOT) == GetActiveWindow();
}

void Show(HWND hwnd, CTooltip& tip)
{
    CTool* tool = CurrentTool(tip);
    if (!tool || tip.popped || !MayShow(hwnd, tip, tool->info))
        return;
    TOOLINFO info = tool->info;
    std::u16string text = TipText(hwnd, *tool);
    // The tool may have gone while its window answered.
    if (text.empty() || !tip.hasCurrent || !FindTool(tip, info.hwnd, info.uId))
        return;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ oldFont = SelectObject(hdc, tip.font ? static_cast<HGDIOBJ>(tip.font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT rc{0, 0, tip.maxWidth > 0 ? tip.maxWidth : 0, 0};
    DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rc, TextFormat(hwnd, tip) | DT_CALCRECT);
    SelectObject(hdc, oldFont);
    ReleaseDC(hwnd, hdc);
    int cx = rc.right - rc.left + 2 * kPadX, cy = rc.bottom - rc.top + 2 * kPadY;
    // Below the pointer, inside the work area of the monitor holding it (above the pointer when
    // there is no room below).
    POINT pt;
    GetCursorPos(&pt);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfo(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi);
    int x = pt.x, y = pt.y + GetSystemMetrics(SM_CYCURSOR) * 5 / 8;
    if (x + cx > mi.rcWork.right)
        x = mi.rcWork.right - cx;
    if (y + cy > mi.rcWork.bottom)
        y = pt.y - cy - 2;
    x = std::max<int>(x, mi.rcWork.left);
    y = std::max<int>(y, mi.rcWork.top);
    tip.shownText = text;
    SetWindowText(hwnd, text.c_str());
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd, nullptr, TRUE);
    tip.shown = true;
    SetTimer(hwnd, kPopTimer, tip.popMs, nullptr);
}

// A mouse message of a tool window: follows the pointer from tool to tool.
void Relay(HWND hwnd, CTooltip& tip, const MSG& msg)
{
    switch (msg.message)
    {
    case WM_MOUSEMOVE:
    {
        POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ClientToScreen(msg.hwnd, &screen);
        CTool* hit = nullptr;
        for (CTool& t : tip.tools)
            if (PointOnTool(t.info, msg.hwnd, screen))
            {
                hit = &t;
                break;
            }
        if (hit && tip.hasCurrent && hit->info.hwnd == tip.currentHwnd && hit->info.uId == tip.currentId)
            return;
        bool wasShown = tip.shown;
        LeaveTool(hwnd, tip);
        if (!hit || !tip.active)
            return;
        tip.hasCurrent = true;
        tip.currentHwnd = hit->info.hwnd;
        tip.currentId = hit->info.uId;
        // Moving from one tip to the next shows the next after the short reshow delay.
        bool reshow = wasShown || (tip.hiddenAt != 0 && GetTickCount64() - tip.hiddenAt < tip.reshowMs);
        SetTimer(hwnd, kShowTimer, reshow ? tip.reshowMs : tip.initialMs, nullptr);
        SetTimer(hwnd, kCheckTimer, kCheckMs, nullptr);
        return;
    }
    case WM_MOUSELEAVE:
        if (tip.hasCurrent)
            if (CTool* tool = CurrentTool(tip); tool && ToolWindow(tool->info) == msg.hwnd)
                LeaveTool(hwnd, tip);
        return;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        // A press ends the tip; it comes again only after the pointer left the tool.
        Hide(hwnd, tip);
        KillTimer(hwnd, kShowTimer);
        tip.popped = tip.hasCurrent;
        return;
    default:
        return;
    }
}

// The pointer is checked while a tool is current: leaving it (even to a window that relays
// nothing) ends the tip. The check stops once the tip has popped.
void Check(HWND hwnd, CTooltip& tip)
{
    CTool* tool = CurrentTool(tip);
    POINT pt;
    GetCursorPos(&pt);
    if (!tool || !PointOnTool(tool->info, WindowFromPoint(pt), pt))
        LeaveTool(hwnd, tip);
    else if (tip.popped)
        KillTimer(hwnd, kCheckTimer);
}

LRESULT CALLBACK RelayHook(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && (wParam & PM_REMOVE) && msg &&
        ((msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) || msg->message == WM_MOUSELEAVE))
    {
        std::vector<HWND> tips = t_tooltips;
        for (HWND h : tips)
            if (CTooltip* tip = TooltipOf(h))
            {
                bool subclassed = false;
                for (const CTool& t : tip->tools)
                    subclassed = subclassed || ((t.info.uFlags & TTF_SUBCLASS) && ToolWindow(t.info) == msg->hwnd);
                if (subclassed)
                    Relay(h, *tip, *msg);
            }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Paints into the DC a WM_PAINT or WM_PRINTCLIENT gives, else the window.
void Paint(HWND hwnd, CTooltip& tip, WPARAM hdcGiven)
{
    CControlPaint paint(hwnd, hdcGiven);
    HDC hdc = paint.Dc();
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    HGDIOBJ oldFont = SelectObject(hdc, tip.font ? static_cast<HGDIOBJ>(tip.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
    RECT text{rc.left + kPadX, rc.top + kPadY, rc.right - kPadX, rc.bottom - kPadY};
    DrawText(hdc, tip.shownText.c_str(), static_cast<int>(tip.shownText.size()), &text, TextFormat(hwnd, tip));
    SelectObject(hdc, oldFont);
}

LRESULT Handle(HWND hwnd, CTooltip& tip, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* ti = reinterpret_cast<TOOLINFO*>(lParam);
    switch (msg)
    {
    case TTM_ADDTOOL:
    {
        if (!ti)
            return FALSE;
        CTool tool{*ti, TextOf(ti)};
        if (CTool* existing = FindTool(tip, ti->hwnd, ti->uId))
            *existing = tool;
        else
            tip.tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOL:
        if (!ti)
            return 0;
        if (tip.hasCurrent && tip.currentHwnd == ti->hwnd && tip.currentId == ti->uId)
            LeaveTool(hwnd, tip);
        tip.tools.erase(std::remove_if(tip.tools.begin(), tip.tools.end(), [&](const CTool& t) { return SameTool(t.info, *ti); }),
                        tip.tools.end());
        return 0;
    case TTM_NEWTOOLRECT:
        if (CTool* t = ti ? FindTool(tip, ti->hwnd, ti->uId) : nullptr)
            t->info.rect = ti->rect;
        return 0;
    case TTM_UPDATETIPTEXT:
        if (CTool* t = ti ? FindTool(tip, ti->hwnd, ti->uId) : nullptr)
        {
            t->info.lpszText = ti->lpszText;
            t->info.hinst = ti->hinst;
            t->text = TextOf(ti);
            if (tip.shown && t == CurrentTool(tip))
                Show(hwnd, tip);
        }
        return 0;
    case TTM_GETTOOLINFO:
    case TTM_GETTEXT:
    case TTM_GETCURRENTTOOL:
    {
        if (!ti)
            return msg == TTM_GETCURRENTTOOL ? (tip.shown ? TRUE : FALSE) : FALSE;
        CTool* t = msg == TTM_GETCURRENTTOOL ? (tip.shown ? CurrentTool(tip) : nullptr) : FindTool(tip, ti->hwnd, ti->uId);
        if (!t)
            return FALSE;
        if (msg != TTM_GETTEXT)
        {
            LPWSTR buffer = ti->lpszText;
            UINT size = ti->cbSize;
            *ti = t->info;
            ti->cbSize = size;
            ti->lpszText = buffer;
        }
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK)
        {
            size_t n = std::min<size_t>(t->text.size(), 79);
            std::copy(t->text.begin(), t->text.begin() + static_cast<ptrdiff_t>(n), ti->lpszText);
            ti->lpszText[n] = 0;
        }
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tip.tools.size());
    case TTM_ACTIVATE:
        tip.active = wParam != 0;
        if (!tip.active)
            LeaveTool(hwnd, tip);
        return 0;
    case TTM_SETMAXTIPWIDTH:
    {
        int prev = tip.maxWidth;
        tip.maxWidth = static_cast<int>(lParam);
        return prev;
    }
    case TTM_GETMAXTIPWIDTH:
        return tip.maxWidth;
    case TTM_SETDELAYTIME:
    {
        int ms = static_cast<short>(LOWORD(lParam));
        switch (wParam)
        {
        case TTDT_AUTOMATIC:
        {
            UINT initial = ms < 0 ? kDefaultInitialMs : static_cast<UINT>(ms);
            tip.initialMs = initial;
            tip.popMs = initial * 10;
            tip.reshowMs = initial / 5;
            break;
        }
        case TTDT_RESHOW: tip.reshowMs = ms < 0 ? kDefaultInitialMs / 5 : static_cast<UINT>(ms); break;
        case TTDT_AUTOPOP: tip.popMs = ms < 0 ? kDefaultInitialMs * 10 : static_cast<UINT>(ms); break;
        case TTDT_INITIAL: tip.initialMs = ms < 0 ? kDefaultInitialMs : static_cast<UINT>(ms); break;
        default: break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        switch (wParam)
        {
        case TTDT_RESHOW: return tip.reshowMs;
        case TTDT_AUTOPOP: return tip.popMs;
        case TTDT_INITIAL: return tip.initialMs;
        default: return 0;
        }
    case TTM_RELAYEVENT:
        if (const MSG* relayed = reinterpret_cast<const MSG*>(lParam))
            Relay(hwnd, tip, *relayed);
        return 0;
    case TTM_POP:
        Hide(hwnd, tip);
        return 0;
    case TTM_UPDATE:
        if (tip.shown)
            Show(hwnd, tip);
        return 0;
    case TTM_WINDOWFROMPOINT:
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer)
        {
            KillTimer(hwnd, kShowTimer);
            Show(hwnd, tip);
        }
        else if (wParam == kPopTimer)
        {
            Hide(hwnd, tip);
            tip.popped = tip.hasCurrent;
        }
        else if (wParam == kCheckTimer)
            Check(hwnd, tip);
        return 0;
    case WM_SETFONT:
        if (tip.ownFont && tip.font)
            DeleteObject(tip.font);
        tip.font = reinterpret_cast<HFONT>(wParam);
        tip.ownFont = false;
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(tip.font);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(hwnd, tip, wParam);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
}  // namespace

LRESULT CALLBACK UiTooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        auto tip = std::make_unique<CTooltip>();
        NONCLIENTMETRICS ncm{};
        ncm.cbSize = sizeof(ncm);
        if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
        {
            tip->font = CreateFontIndirect(&ncm.lfStatusFont);
            tip->ownFont = tip->font != nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(g_lock);
            Tooltips()[hwnd] = std::move(tip);
        }
        t_tooltips.push_back(hwnd);
        if (!t_hook)
            t_hook = SetWindowsHookEx(WH_GETMESSAGE, RelayHook, nullptr, GetCurrentThreadId());
        // A tip stays above every other window and lets the mouse through to the tools below.
        SetWindowLongPtr(hwnd, GWL_EXSTYLE,
                         GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY)
    {
        std::unique_ptr<CTooltip> gone;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            auto it = Tooltips().find(hwnd);
            if (it != Tooltips().end())
            {
                gone = std::move(it->second);
                Tooltips().erase(it);
            }
        }
        if (gone && gone->ownFont && gone->font)
            DeleteObject(gone->font);
        t_tooltips.erase(std::remove(t_tooltips.begin(), t_tooltips.end(), hwnd), t_tooltips.end());
        if (t_tooltips.empty() && t_hook)
        {
            UnhookWindowsHookEx(t_hook);
            t_hook = nullptr;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    CTooltip* tip = TooltipOf(hwnd);
    if (!tip)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    return Handle(hwnd, *tip, msg, wParam, lParam);
}
