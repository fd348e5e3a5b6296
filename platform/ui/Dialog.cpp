// Dialogs from templates, the dialog manager (DefDlgProc, IsDialogMessage, modal loops), the
// dialog-item helpers and headless message boxes.

#include "HeadlessModalHook.h"
#include "UiInternal.h"

#include <algorithm>
#include <deque>

namespace
{
// One record per dialog, kept in the Dialogs() table under the window handle. CreateFromInfo adds
// it only after CreateWindowEx has returned, and ForgetDialog removes it at WM_NCDESTROY, so code
// that runs during creation or after destruction must cope with finding none.
struct CDialogState
{
    // Deleted with the record only when ownFont is set; otherwise it is the shared stock font.
    HFONT font = nullptr;
    bool ownFont = false;
    // Pixels that make up 4 horizontal and 8 vertical dialog units, measured from the dialog's
    // font.
    int baseX = 6, baseY = 13;
    // The control that Return triggers when the focus is not on a push button; a default push
    // button in the template or DM_SETDEFID replaces it.
    UINT defId = IDOK;
    // Set by EndDialog. The modal loop polls it and does the actual teardown.
    bool ended = false;
    INT_PTR result = 0;
    // Where WM_SETFOCUS and the start of the modal loop put the focus. The handle can go stale, so
    // users check IsWindow first.
    HWND lastFocus = nullptr;
};

// Callers hold UiLock around every use of the table. It is allocated once and not freed, so it
// stays usable while other static objects are destroyed at exit.
std::unordered_map<uintptr_t, CDialogState>& Dialogs()
{
    static auto* table = new std::unordered_map<uintptr_t, CDialogState>();
    return *table;
}

// Hands the dialog procedure to DefDlgProc while CreateWindowEx runs, when there is no handle yet
// on which CreateFromInfo could set DWLP_DLGPROC.
thread_local DLGPROC t_pendingProc = nullptr;
// The dialog whose CreateWindowEx runs on this thread (its procedure's answers do not count yet).
thread_local HWND t_creatingDialog = nullptr;
thread_local std::deque<int> t_boxAnswers;
// Kept after the box has been answered, because HeadlessLastMessageBox returns pointers into these
// strings.
thread_local std::u16string t_boxText, t_boxCaption;
thread_local UINT t_boxType = 0;
thread_local bool t_showBoxes = false;

// Call with UiLock held, and don't use the pointer after releasing it: ForgetDialog may erase the
// record.
CDialogState* DialogOf(HWND hDlg)
{
    auto it = Dialogs().find(reinterpret_cast<uintptr_t>(hDlg));
    return it == Dialogs().end() ? nullptr : &it->second;
}

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// Tests the control's own style bits rather than real visibility, so it also works while the
// dialog is still hidden, as it is when CreateFromInfo looks for the first tab stop.
bool TabCandidate(HWND h)
{
    DWORD s = StyleOf(h);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// Takes a snapshot of the direct children in sibling order; controls nested deeper are not listed.
std::vector<HWND> Children(HWND hDlg)
{
    std::vector<HWND> list;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        list.push_back(h);
    return list;
}

// Computes a * b / c in 64 bits, so the product cannot overflow, and adds half the divisor to
// round: 7 * 6 / 4 becomes (42 + 2) / 4 = 11. A zero divisor gives 0.
int MulDivInt(int a, int b, int c)
{
    return c ? static_cast<int>((static_cast<long long>(a) * b + (c / 2)) / c) : 0;
}

// Compares without regard to ASCII case: OR with 0x20 turns 'S' (0x53) into 's' (0x73).
bool IsStaticClass(const std::u16string& name)
{
    static const char16_t kStatic[] = u"static";
    if (name.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if ((name[i] | 0x20) != kStatic[i])
            return false;
    return true;
}

// Builds the hidden frame, then the controls, then sends WM_INITDIALOG, and shows the dialog only
// if the style still has WS_VISIBLE. The modal entry points clear that bit and leave the showing
// to UiRunModalDialog.
HWND CreateFromInfo(HINSTANCE hInstance, const CDlgTemplateInfo& info, HWND hWndParent, DLGPROC proc, LPARAM param)
{
    // The dialog's font and its base units.
    HFONT font = nullptr;
    bool ownFont = false;
    if (info.bFont && info.pointSize != 0x7FFF)
    {
        LOGFONT lf{};
        // A negative height asks for the character height without internal leading. 8 points give
        // (8 * 96 + 36) / 72 = 11, so -11.
        lf.lfHeight = -MulDivInt(info.pointSize, 96, 72);
        lf.lfWeight = info.weight ? info.weight : FW_NORMAL;
        lf.lfItalic = info.italic;
        lf.lfCharSet = info.charSet;
        // Stops one short of LF_FACESIZE; the zeroed LOGFONT then supplies the terminator for a
        // long face name.
        for (size_t i = 0; i < info.faceName.size() && i < LF_FACESIZE - 1; ++i)
            lf.lfFaceName[i] = info.faceName[i];
        font = CreateFontIndirect(&lf);
        // Only a font made here may be deleted later, not the stock font used as the fallback.
        ownFont = font != nullptr;
    }
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE sz{0, 0};
    GetTextExtentPoint32(screen, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sz);
    TEXTMETRIC tm{};
    GetTextMetrics(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // Average letter width, rounded: 340 pixels for the 52 letters give 340 / 26 = 13, then (13 +
    // 1) / 2 = 7. The lower bound of 1 keeps a failed measurement from collapsing the layout to
    // zero.
    int baseX = std::max<int>(1, (sz.cx / 26 + 1) / 2);
    int baseY = std::max<int>(1, tm.tmHeight);

    DWORD style = info.style;
    DWORD exStyle = info.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    bool child = (style & WS_CHILD) != 0;
    // The template gives the client area in dialog units. With base units 6 and 13, 200 by 100
    // becomes 300 by 163 pixels; AdjustWindowRectEx then adds the frame around it.
    RECT rc{0, 0, MulDivInt(info.cx, baseX, 4), MulDivInt(info.cy, baseY, 8)};
    DWORD frameStyle = style;
    // An overlapped window gets a caption even if its style doesn't ask for one, so the caption
    // must count in the frame size.
    if (!child && !(style & WS_POPUP))
        frameStyle |= WS_CAPTION;
    AdjustWindowRectEx(&rc, frameStyle, FALSE, exStyle);
    int x = MulDivInt(info.x, baseX, 4), y = MulDivInt(info.y, baseY, 8);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (!child)
    {
        // A top-level dialog's position is relative to the owner's client area unless DS_ABSALIGN
        // is set. A child dialog skips this, since its coordinates are already relative to its
        // parent.
        POINT origin{0, 0};
        if (hWndParent && !(style & DS_ABSALIGN))
            ClientToScreen(hWndParent, &origin);
        x += origin.x;
        y += origin.y;
        if (style & (DS_CENTER | DS_CENTERMOUSE))
        {
            // Centring replaces the template's position. The area starts as the screen and may be
            // narrowed to the owner's root window: 300 pixels wide on a 1920 pixel area gives x =
            // 810.
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (hWndParent && !(style & DS_CENTERMOUSE))
                GetWindowRect(GetAncestor(hWndParent, GA_ROOT), &area);
            x = (area.left + area.right - w) / 2;
            y = (area.top + area.bottom - h) / 2;
        }
    }
    // A class given by ordinal or left empty means the standard dialog class.
    std::u16string cls = info.windowClass.bOrdinal || info.windowClass.name.empty() ? std::u16string(u"#32770") : info.windowClass.name;

    // A dialog procedure may create another dialog while its own is being made. Restoring the
    // earlier value afterwards keeps the outer dialog marked as still in creation.
    HWND creatingBefore = t_creatingDialog;
    t_pendingProc = proc;
    // WS_VISIBLE is held back so that the frame doesn't appear before its controls exist and
    // WM_INITDIALOG has run.
    HWND hDlg = CreateWindowEx(exStyle, cls.c_str(), info.title.c_str(), style & ~WS_VISIBLE, x, y, w, h, hWndParent, nullptr,
                               hInstance, reinterpret_cast<LPVOID>(param));
    // Cleared even if DefDlgProc did not take it, so that a later window cannot pick up this
    // procedure.
    t_pendingProc = nullptr;
    t_creatingDialog = creatingBefore;
    if (!hDlg)
    {
        // No record holds the font yet, so ForgetDialog could not free it.
        if (ownFont)
            DeleteObject(font);
        return nullptr;
    }
    // Covers a window class whose procedure did not reach DefDlgProc during creation, which leaves
    // the slot empty.
    if (!GetWindowLongPtr(hDlg, DWLP_DLGPROC) && proc)
        SetWindowLongPtr(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    {
        // From here on the record owns the font. The lock ends with this block, before the
        // messages below run the dialog procedure.
        CUiLockGuard lock(UiLock());
        CDialogState& s = Dialogs()[reinterpret_cast<uintptr_t>(hDlg)];
        s.font = font;
        s.ownFont = ownFont;
        s.baseX = baseX;
        s.baseY = baseY;
    }
    // Sent for the dialog procedure's benefit: DefDlgProc ignores WM_SETFONT and answers
    // WM_GETFONT from the record.
    SendMessage(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const CDlgTemplateItem& item : info.items)
    {
        std::u16string itemClass = item.ClassName();
        std::u16string title = item.title.bOrdinal ? std::u16string() : item.title.name;
        // A picture static names its bitmap by number: "#238".
        if (item.title.bOrdinal && (item.style & SS_TYPEMASK) == SS_BITMAP && IsStaticClass(itemClass))
        {
            std::string digits = std::to_string(item.title.wOrdinal);
            title = u"#" + std::u16string(digits.begin(), digits.end());
        }
        // WS_EX_NOPARENTNOTIFY spares the dialog WM_PARENTNOTIFY messages from its controls. The
        // id is cut to 16 bits without sign extension, so 0xFFFFFFFF becomes 65535. The creation
        // data points into info, so a control that needs it after the caller's info is gone must
        // copy it.
        HWND ctl = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(), title.c_str(), item.style | WS_CHILD,
                                  MulDivInt(item.x, baseX, 4), MulDivInt(item.y, baseY, 8), MulDivInt(item.cx, baseX, 4),
                                  MulDivInt(item.cy, baseY, 8), hDlg,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(static_cast<WORD>(item.id))), hInstance,
                                  item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data()));
        if (!ctl)
        {
            // With DS_NOFAILCREATE the dialog simply goes without this control.
            if (style & DS_NOFAILCREATE)
                continue;
            // Destroying the frame lets DefDlgProc release the record and font through
            // WM_NCDESTROY. The error is set afterwards so that the teardown cannot overwrite it.
            DestroyWindow(hDlg);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The style bits alone are not enough, because they mean something else for other classes:
        // SS_CENTER has the same value as BS_DEFPUSHBUTTON. The control's own answer settles it.
        // If several qualify, the last one wins.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && SendMessage(ctl, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
        {
            CUiLockGuard lock(UiLock());
            if (CDialogState* s = DialogOf(hDlg))
                s->defId = static_cast<WORD>(item.id);
        }
    }
    // Null when there is no usable tab stop, because GetNextDlgTabItem returns the control it was
    // given.
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    LRESULT focusDefault = SendMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog in WM_INITDIALOG; a modal caller then gets -1.
    if (!IsWindow(hDlg))
        return nullptr;
    // EndDialog may already have been called in WM_INITDIALOG. The dialog then stays hidden, but
    // its handle is still returned so that the modal loop can collect the result.
    bool ended;
    {
        CUiLockGuard lock(UiLock());
        CDialogState* s = DialogOf(hDlg);
        ended = s && s->ended;
        // Looked up again because WM_INITDIALOG may have hidden or disabled controls. A modal
        // dialog gets its focus from this value once it is shown.
        if (s && focusDefault)
            s->lastFocus = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    }
    if ((style & WS_VISIBLE) && !ended)
    {
        ShowWindow(hDlg, SW_SHOWNORMAL);
        if (focusDefault)
            if (HWND f = GetNextDlgTabItem(hDlg, nullptr, FALSE))
                SetFocus(f);
    }
    return hDlg;
}

// The order matters: the position in the list is what the MB_DEFBUTTON bits select.
std::vector<int> Buttons(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // Unknown types fall back to OK as well, so the list is never empty and callers may use
    // front() and size() - 1.
    default: return {IDOK};
    }
}
// A dialog's window is gone: its state goes, with the font it made for itself.
void ForgetDialog(HWND hDlg)
{
    CUiLockGuard lock(UiLock());
    // Safe to call twice for one window, as DefDlgProc can do at WM_NCDESTROY: the second call
    // finds no record, so the font is deleted once.
    if (CDialogState* s = DialogOf(hDlg))
    {
        if (s->ownFont)
            DeleteObject(s->font);
        Dialogs().erase(reinterpret_cast<uintptr_t>(hDlg));
    }
}
}  // namespace

HWND CreateDialogIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    CDlgTemplateInfo info;
    // A template in memory comes without a length, so the caller must pass a complete one.
    if (FAILED(ParseDialogTemplate(lpTemplate, SIZE_MAX, &info)))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateFromInfo(hInstance, info, hWndParent, lpDialogFunc, dwInitParam);
}

HWND CreateDialogParam(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    CDlgTemplateInfo info;
    HRESULT hr = LoadDialogTemplate(hInstance, lpTemplateName, &info);
    if (FAILED(hr))
    {
        // Turns the HRESULT back into a Win32 code: 0x8007000D gives 13. A code of 0 would read as
        // no error, so ERROR_INVALID_DATA takes its place.
        SetLastError(HRESULT_CODE(hr) ? static_cast<DWORD>(HRESULT_CODE(hr)) : ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateFromInfo(hInstance, info, hWndParent, lpDialogFunc, dwInitParam);
}

namespace
{
// The dialogs whose modal loops run on this thread, the innermost last (UiRunningModalDialogs).
thread_local std::vector<HWND> t_modalDialogs;
}  // namespace

// Returns the live list, not a copy. It changes as loops start and end, so copy it before running
// messages while walking it.
const std::vector<HWND>& UiRunningModalDialogs()
{
    return t_modalDialogs;
}

// Takes over the dialog: whichever way the loop ends, the window is destroyed before the return. A
// null handle, from a failed creation, gives -1.
INT_PTR UiRunModalDialog(HWND hDlg, HWND hWndParent, bool (*pfnFilter)(HWND hDlg, MSG* pMsg))
{
    if (!hDlg)
        return -1;
    // Asked to end, the program opens no more modal dialogs: they are cancelled.
    if (UiTerminationRequested())
    {
        DestroyWindow(hDlg);
        return IDCANCEL;
    }
    // A test harness has the dialogs of a stretch that nothing drives cancelled as they open.
    if (HeadlessModalLoopCancelled(hDlg))
    {
        DestroyWindow(hDlg);
        return IDCANCEL;
    }
    // The owner's root window is the one to disable, even if the caller passed a control inside
    // it.
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    // Only an owner that was enabled is enabled again afterwards. Otherwise a nested dialog would
    // unlock a window that an outer modal loop still needs disabled.
    bool reenable = owner && IsWindowEnabled(owner) && owner != hDlg;
    bool ended;
    {
        CUiLockGuard lock(UiLock());
        CDialogState* s = DialogOf(hDlg);
        ended = !s || s->ended;
    }
    if (reenable)
        EnableWindow(owner, FALSE);
    t_modalDialogs.push_back(hDlg);
    // Pops at function exit, so the dialog stays listed while it is being destroyed. Nested loops
    // finish in reverse order, which makes the last entry the right one to remove.
    struct CModalLoopEnd
    {
        ~CModalLoopEnd() { t_modalDialogs.pop_back(); }
    } loopEnd;
    if (!ended)
    {
        ShowWindow(hDlg, SW_SHOWNORMAL);
        HWND focus = nullptr;
        {
            // Only the read is locked; SetFocus sends messages and runs after the lock is
            // released.
            CUiLockGuard lock(UiLock());
            if (CDialogState* s = DialogOf(hDlg))
                focus = s->lastFocus;
        }
        if (focus && IsWindow(focus))
            SetFocus(focus);
    }
    MSG msg;
    for (;;)
    {
        {
            // Checked before every wait, so an EndDialog from the last handler, or from
            // WM_INITDIALOG, ends the loop without needing another message.
            CUiLockGuard lock(UiLock());
            CDialogState* s = DialogOf(hDlg);
            if (!s || s->ended)
                break;
        }
        if (!GetMessage(&msg, nullptr, 0, 0))
        {
            // WM_QUIT is posted again because this loop consumed it, and the loops outside still
            // have to see it. The dialog itself then reports IDCANCEL.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (pfnFilter && pfnFilter(hDlg, &msg))
            continue;
        // Messages for the thread's other windows are refused by IsDialogMessage and must still be
        // dispatched, or those windows would stop painting.
        if (!IsDialogMessage(hDlg, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Read before DestroyWindow, which erases the record. It remains -1 if the dialog was
    // destroyed without going through EndDialog.
    INT_PTR result = -1;
    {
        CUiLockGuard lock(UiLock());
        if (CDialogState* s = DialogOf(hDlg))
            result = s->ended ? s->result : IDCANCEL;
    }
    // The owner must be enabled before the dialog goes; otherwise the system could not activate it
    // and would pick some other window.
    if (reenable && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(hDlg))
        DestroyWindow(hDlg);
    // Checked again because handlers that ran during DestroyWindow may have destroyed the owner.
    if (reenable && IsWindow(owner))
        SetActiveWindow(owner);
    return result;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE hDialogTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
    CDlgTemplateInfo info;
    if (FAILED(ParseDialogTemplate(hDialogTemplate, SIZE_MAX, &info)))
    {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    // UiRunModalDialog shows the dialog itself, after it has disabled the owner.
    info.style &= ~WS_VISIBLE;
    return UiRunModalDialog(CreateFromInfo(hInstance, info, hWndParent, lpDialogFunc, dwInitParam), hWndParent, nullptr);
}

INT_PTR DialogBoxParam(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    CDlgTemplateInfo info;
    if (FAILED(LoadDialogTemplate(hInstance, lpTemplateName, &info)))
        return -1;
    info.style &= ~WS_VISIBLE;
    return UiRunModalDialog(CreateFromInfo(hInstance, info, hWndParent, lpDialogFunc, dwInitParam), hWndParent, nullptr);
}

// Only marks the dialog and stores the result; the window is destroyed by the modal loop once the
// current handler returns. On a modeless dialog nothing here destroys the window. A repeated call
// replaces the result as long as the loop hasn't read it.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    CUiLockGuard lock(UiLock());
    CDialogState* s = DialogOf(hDlg);
    if (!s)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = nResult;
    if (CUiWindow* w = UiFindLocked(hDlg))
        if (w->queue)
        {
            // The queue's mutex is taken while UiLock is held. Code that needs both must keep this
            // order to avoid a deadlock.
            std::lock_guard<std::mutex> qlock(w->queue->m_mutex);
            w->queue->wakeCount++;
        }
    return TRUE;
}

// Lets the dialog procedure see each message first and falls back to the default handling below
// when it declines. No lock is held while the procedure runs, since it may call back into
// functions that take UiLock.
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(hDlg, DWLP_DLGPROC));
    if (!proc && t_pendingProc)
    {
        // First message of a new dialog. The pending slot is emptied before the procedure is
        // called, so that a window created inside it does not inherit the procedure.
        proc = t_pendingProc;
        t_pendingProc = nullptr;
        t_creatingDialog = hDlg;
        SetWindowLongPtr(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    if (proc)
    {
        INT_PTR r = proc(hDlg, Msg, wParam, lParam);
        // Done here because a TRUE answer returns below without reaching the WM_NCDESTROY case.
        if (Msg == WM_NCDESTROY)
            ForgetDialog(hDlg);
        // FALSE from WM_INITDIALOG is an answer, not "unhandled": the procedure set the focus.
        if (Msg == WM_INITDIALOG && hDlg != t_creatingDialog)
            return r;
        // While CreateWindowEx makes the dialog, its procedure sees each message but cannot
        // replace the default handling (a TRUE for WM_NCCREATE would end the creation): on
        // Windows the procedure is attached only once the window exists.
        if (r && hDlg != t_creatingDialog)
        {
            switch (Msg)
            {
            case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
            case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_INITDIALOG:
                // For these messages the procedure's return value is itself the result.
                return r;
            default:
                // For the rest, a nonzero answer only means "handled" and the result is in
                // DWLP_MSGRESULT. That slot cannot be read once the window is gone, so the answer
                // itself is returned then.
                return IsWindow(hDlg) ? GetWindowLongPtr(hDlg, DWLP_MSGRESULT) : r;
            }
        }
        // The procedure may have destroyed the dialog, which leaves nothing for the default
        // handling to act on.
        if (!IsWindow(hDlg))
            return 0;
    }
    switch (Msg)
    {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
    {
        // Closing counts as clicking Cancel: a disabled Cancel button blocks it, while a dialog
        // without one still gets the command. The window isn't destroyed here; that is up to the
        // procedure.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NCDESTROY:
        ForgetDialog(hDlg);
        return DefWindowProc(hDlg, Msg, wParam, lParam);
    case DM_GETDEFID:
    {
        CUiLockGuard lock(UiLock());
        CDialogState* s = DialogOf(hDlg);
        // The id goes in the low word and the marker in the high word: IDOK gives 0x534B0001.
        return s ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
    {
        CUiLockGuard lock(UiLock());
        if (CDialogState* s = DialogOf(hDlg))
            s->defId = static_cast<UINT>(wParam);
        return TRUE;
    }
    case WM_SETFOCUS:
    {
        HWND f = nullptr;
        {
            CUiLockGuard lock(UiLock());
            if (CDialogState* s = DialogOf(hDlg))
                f = s->lastFocus;
        }
        // The remembered control may be destroyed or no longer inside the dialog; the first tab
        // stop then stands in.
        if (!f || !IsWindow(f) || !IsChild(hDlg, f))
            f = GetNextDlgTabItem(hDlg, nullptr, FALSE);
        if (f)
            SetFocus(f);
        return 0;
    }
    case WM_GETFONT:
    {
        CUiLockGuard lock(UiLock());
        CDialogState* s = DialogOf(hDlg);
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    case WM_SETFONT:
        return 0;
    default:
        return DefWindowProc(hDlg, Msg, wParam, lParam);
    }
}

// Searches from the control after (or before) hCtl, wrapping round, for a visible, enabled
// WS_TABSTOP child. If none qualifies, hCtl comes back unchanged.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> list = Children(hDlg);
    if (list.empty())
        return nullptr;
    int n = static_cast<int>(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == hCtl)
            start = i;
    for (int step = 1; step <= n; ++step)
    {
        // If hCtl is null or not a direct child, the walk starts at the first or last control.
        // Otherwise adding n keeps the index positive: with 4 controls, one step back from 0 is
        // (-1 + 4) % 4 = 3.
        int i = start < 0 ? (bPrevious ? n - step : step - 1) : ((start + (bPrevious ? -step : step)) % n + n) % n;
        HWND h = list[static_cast<size_t>(i)];
        if (TabCandidate(h) && (StyleOf(h) & WS_TABSTOP))
            return h;
    }
    return hCtl;
}

// Moves within hCtl's group and wraps at its ends, without asking for WS_TABSTOP. If hCtl isn't a
// direct child, the first child is returned whatever its state.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> list = Children(hDlg);
    int n = static_cast<int>(list.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == hCtl)
            at = i;
    if (at < 0)
        return n ? list[0] : nullptr;
    // A group runs from a WS_GROUP control up to the one before the next. With WS_GROUP on
    // controls 1 and 4, control 2 belongs to 1 to 3, and stepping back from 1 lands on 3.
    int first = at;
    while (first > 0 && !(StyleOf(list[static_cast<size_t>(first)]) & WS_GROUP))
        --first;
    int last = at;
    while (last + 1 < n && !(StyleOf(list[static_cast<size_t>(last + 1)]) & WS_GROUP))
        ++last;
    int size = last - first + 1;
    for (int step = 1; step <= size; ++step)
    {
        int i = first + (((at - first) + (bPrevious ? -step : step)) % size + size) % size;
        if (TabCandidate(list[static_cast<size_t>(i)]))
            return list[static_cast<size_t>(i)];
    }
    return hCtl;
}

// TRUE means the message is dealt with, either as a navigation key or by dispatching it here, so
// the caller must not dispatch it again.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg)
{
    if (!lpMsg || !IsWindow(hDlg) || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)))
        return FALSE;
    if (lpMsg->message == WM_KEYDOWN)
    {
        // The focused control is asked first, so that it can keep keys for itself; those fall
        // through to the normal dispatch.
        LRESULT code = lpMsg->hwnd ? SendMessage(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg)) : 0;
        if (!(code & DLGC_WANTALLKEYS))
        {
            switch (lpMsg->wParam)
            {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB))
                {
                    HWND next = GetNextDlgTabItem(hDlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                    if (next)
                    {
                        SetFocus(next);
                        // Tabbing into an edit control selects all of its text.
                        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                            SendMessage(next, EM_SETSEL, 0, -1);
                        CUiLockGuard lock(UiLock());
                        // Remembered so that WM_SETFOCUS returns to this control when the dialog
                        // regains the focus.
                        if (CDialogState* s = DialogOf(hDlg))
                            s->lastFocus = next;
                    }
                    return TRUE;
                }
                break;
            case VK_RETURN:
            {
                HWND focus = GetFocus();
                UINT id = LOWORD(SendMessage(hDlg, DM_GETDEFID, 0, 0));
                // A focused push button takes precedence over the dialog's default one.
                if (focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                    id = static_cast<UINT>(GetDlgCtrlID(focus));
                HWND button = GetDlgItem(hDlg, static_cast<int>(id));
                // A disabled button swallows the key. If no control has the id, the command is
                // still sent, with a null lParam.
                if (!button || IsWindowEnabled(button))
                    SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE:
            {
                HWND cancel = GetDlgItem(hDlg, IDCANCEL);
                if (!cancel || IsWindowEnabled(cancel))
                    SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return TRUE;
            }
            default:
                break;
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessage(lpMsg);
    return TRUE;
}

// Converts dialog units to pixels with this dialog's own base units. With 6 and 13, a right edge
// of 50 becomes 75 and a bottom of 14 becomes 23. Fails for a window that has no dialog record.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    int bx, by;
    {
        CUiLockGuard lock(UiLock());
        CDialogState* s = DialogOf(hDlg);
        if (!s)
            return FALSE;
        bx = s->baseX;
        by = s->baseY;
    }
    lpRect->left = MulDivInt(lpRect->left, bx, 4);
    lpRect->right = MulDivInt(lpRect->right, bx, 4);
    lpRect->top = MulDivInt(lpRect->top, by, 8);
    lpRect->bottom = MulDivInt(lpRect->bottom, by, 8);
    return TRUE;
}

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowText(item, lpString) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item)
    {
        // Leaves the caller a valid empty string when the control doesn't exist.
        if (lpString && cchMax > 0)
            lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    std::u16string text;
    // Widened to 64 bits so that the smallest int can be negated: 0x80000000 gives "-2147483648".
    // For 0xFFFFFFFF the result is "-1" signed and "4294967295" unsigned.
    long long v = bSigned ? static_cast<long long>(static_cast<int>(uValue)) : static_cast<long long>(uValue);
    bool negative = v < 0;
    unsigned long long u = negative ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    // Runs at least once, so zero yields "0".
    do
    {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + u % 10));
        u /= 10;
    } while (u);
    if (negative)
        text.insert(text.begin(), u'-');
    return SetDlgItemText(hDlg, nIDDlgItem, text.c_str());
}

// Since 0 is also a valid value, only lpTranslated tells it apart from a failure. It is set to
// FALSE first and to TRUE only after the whole text has been accepted.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    if (lpTranslated)
        *lpTranslated = FALSE;
    WCHAR buf[64];
    if (!GetDlgItem(hDlg, nIDDlgItem))
        return 0;
    GetDlgItemText(hDlg, nIDDlgItem, buf, 64);
    const WCHAR* p = buf;
    while (*p == u' ')
        ++p;
    bool negative = false;
    if (bSigned && *p == u'-')
    {
        negative = true;
        ++p;
    }
    if (*p < u'0' || *p > u'9')
        return 0;
    unsigned long long v = 0;
    while (*p >= u'0' && *p <= u'9')
    {
        v = v * 10 + static_cast<unsigned>(*p - u'0');
        // Checked at each digit, so the 64-bit value cannot overflow however long the text is. The
        // signed limit lets 2147483648 through for the sake of "-2147483648".
        if (v > (bSigned ? 0x80000000ULL : 0xFFFFFFFFULL))
            return 0;
        ++p;
    }
    while (*p == u' ')
        ++p;
    // Rejects trailing characters other than spaces, and 2147483648 without a minus sign.
    if (*p || (bSigned && !negative && v > 0x7FFFFFFFULL))
        return 0;
    if (lpTranslated)
        *lpTranslated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessage(item, Msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item)
        return FALSE;
    SendMessage(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

// A missing control reads as unchecked, because SendDlgItemMessage answers 0 for it.
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    return static_cast<UINT>(SendDlgItemMessage(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

// Both ends of the range are included. Ids without a control are passed over, and if
// nIDCheckButton lies outside the range, every button in it is cleared.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(hDlg, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

int MessageBox(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    // Recorded before any of the exits below, so tests can read the box however it was answered.
    // The shown box receives copies, because another box raised while it is open overwrites these
    // strings.
    t_boxText = UiString(lpText);
    t_boxCaption = UiString(lpCaption ? lpCaption : u"Error");
    t_boxType = uType;
    OutputDebugString(t_boxText.c_str());
    if (!t_boxAnswers.empty())
    {
        // Returned as queued, without checking that the box has such a button.
        int answer = t_boxAnswers.front();
        t_boxAnswers.pop_front();
        return answer;
    }
    // Once the program is asked to end, nothing is written over: No, else Cancel, else the
    // only (first) button.
    if (UiTerminationRequested())
    {
        // For example, MB_YESNOCANCEL gives IDNO, MB_RETRYCANCEL gives IDCANCEL and
        // MB_ABORTRETRYIGNORE gives IDABORT.
        std::vector<int> buttons = Buttons(uType);
        for (int id : {IDNO, IDCANCEL})
            if (std::find(buttons.begin(), buttons.end(), id) != buttons.end())
                return id;
        return buttons.front();
    }
    // With a display (or when a test asks for it) the box is shown and waits for its answer.
    if (t_showBoxes || UiPresenterShowsThisThread())
        return UiShowMessageBox(hWnd, std::u16string(t_boxText), std::u16string(t_boxCaption), uType);
    std::vector<int> buttons = Buttons(uType);
    // MB_DEFBUTTON2 (0x100) becomes index 1, so with MB_YESNO the answer is IDNO. An index past
    // the last button is clamped to it.
    size_t def = (uType & MB_DEFMASK) >> 8;
    return buttons[std::min(def, buttons.size() - 1)];
}

void HeadlessShowMessageBoxes(BOOL bShow)
{
    t_showBoxes = bShow != FALSE;
}

void HeadlessQueueMessageBoxAnswer(int nAnswer)
{
    t_boxAnswers.push_back(nAnswer);
}

size_t HeadlessClearMessageBoxAnswers()
{
    const size_t nLeft = t_boxAnswers.size();
    t_boxAnswers.clear();
    return nLeft;
}

// Each out pointer may be null. The strings belong to the thread and are valid only until its next
// MessageBox call.
void HeadlessLastMessageBox(const WCHAR** ppText, const WCHAR** ppCaption, UINT* puType)
{
    if (ppText)
        *ppText = t_boxText.c_str();
    if (ppCaption)
        *ppCaption = t_boxCaption.c_str();
    if (puType)
        *puType = t_boxType;
}
