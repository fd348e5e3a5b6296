// Window classes, creation and destruction, window data, text and the window tree.

#include "LayeredWindowApi.h"
#include "SystemModuleApi.h"
#include "UiInternal.h"

#include <algorithm>
#include <cstring>


namespace
{
// The system's user library, as programs look its newer calls up by name.
struct CUser32Exports
{
    // Runs while the program's static objects are built, so a lookup by name in user32 can find
    // the two layered-window calls before any window exists.
    CUser32Exports()
    {
        RegisterSystemModuleExport(u"user32", "SetLayeredWindowAttributes", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetLayeredWindowAttributes)));
        RegisterSystemModuleExport(u"user32", "GetLayeredWindowAttributes", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetLayeredWindowAttributes)));
    }
} g_user32Exports;

// The list is allocated once and never freed, which keeps it usable while other static objects are
// built or destroyed. Each record sits behind a unique_ptr, so the CUiClass pointers that windows
// hold stay valid when the vector grows.
std::vector<std::unique_ptr<CUiClass>>& Classes()
{
    static auto* list = new std::vector<std::unique_ptr<CUiClass>>();
    return *list;
}

// The next atom to hand out, used by system and registered classes alike. It only counts up: the
// atom of an unregistered class is not given to a later one.
ATOM g_nextAtom = 0xC000;

// A class name may carry an atom in its low 16 bits instead of a string pointer. Such a value must
// not be read as text, so this test comes before any string use.
bool IsAtomName(LPCWSTR name)
{
    return IS_INTRESOURCE(name);
}

// Classes every program has: the dialog class and the message-only class.
void EnsureSystemClasses()
{
    // A plain flag without its own lock: the callers in this file reach it with UiLock held.
    static bool done = false;
    if (done)
        return;
    // Set before the classes are added, so that a RegisterClassEx made during the calls below
    // returns at once from here instead of adding everything again.
    done = true;
    auto add = [](const char16_t* name, int extra) {
        auto cls = std::make_unique<CUiClass>();
        cls->atom = g_nextAtom++;
        cls->name = name;
        cls->upperName = UiUpper(name);
        cls->proc = DefWindowProc;
        cls->cbWndExtra = extra;
        cls->style = CS_DBLCLKS | CS_GLOBALCLASS;
        // The class brush may be a system colour index plus one instead of a real brush handle;
        // GdiBrushFromClassBrush turns such values into brushes.
        cls->hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        // A system class cannot be unregistered, and it does not stop a program from registering
        // its own class of the same name.
        cls->system = true;
        Classes().push_back(std::move(cls));
    };
    add(u"#32770", DLGWINDOWEXTRA);
    add(u"Message", 0);
    // Picks the two classes by their place at the end of the list: \"Message\" is last and
    // \"#32770\" is just before it. This must stay ahead of the control registrations below, which
    // may append more classes.
    Classes().back()->proc = DefWindowProc;
    Classes()[Classes().size() - 2]->proc = DefDlgProc;
    MorvaneRegisterControlClasses();
    InitCommonControls();
}

// Tells the parent of a child window about its creation or destruction. The parent and id are read
// under UiLock, but the message goes out after the lock is released, because a window procedure
// must never run under it. Windows that are not children, or that have WS_EX_NOPARENTNOTIFY, stay
// silent.
void NotifyParent(HWND hwnd, UINT event)
{
    HWND parent = nullptr;
    LONG_PTR id = 0;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY))
            return;
        parent = w->parent;
        id = w->id;
    }
    if (parent)
        SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hwnd));
}

// Takes w out of the list that holds it: its parent's children, or the top-level list when it has
// no parent. w->parent itself is left alone, so a caller that moves the window sets it afterwards.
// A window that is in neither list, such as a message-only one, passes through unchanged. Caller
// holds UiLock.
void Unlink(CUiWindow* w)
{
    std::vector<HWND>* list = &UiTopLevels();
    if (w->parent)
        if (CUiWindow* parent = UiFindLocked(w->parent))
            list = &parent->children;
    list->erase(std::remove(list->begin(), list->end(), w->hwnd), list->end());
    UiWindowTreeChanged();
}

// The children of a window (none for an unknown one), copied under the lock so that the caller
// can send messages while walking them.
std::vector<HWND> ChildrenCopy(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    if (CUiWindow* w = UiFindLocked(hwnd))
        return w->children;
    return {};
}

// First pass of destruction: WM_DESTROY goes to the window, then down to its children, parents
// first. The child list is copied after the parent's handler has run, so children the handler
// destroyed or added are accounted for. All records still exist during this pass.
void SendDestroyTree(HWND hwnd)
{
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : ChildrenCopy(hwnd))
    {
        {
            CUiLockGuard lock(UiLock());
            CUiWindow* c = UiFindLocked(child);
            if (!c)
                continue;
            // Makes a DestroyWindow on this child from inside a handler return TRUE at once, since
            // the running pass already takes care of it.
            c->destroying = true;
        }
        SendDestroyTree(child);
    }
}

// Second pass of destruction: works from the innermost children upwards, so a window's record goes
// only after those of its children. For each window it clears input state and timers, drops queued
// messages, sends WM_NCDESTROY and then frees the record.
void NcDestroyTree(HWND hwnd)
{
    for (HWND child : ChildrenCopy(hwnd))
        if (IsWindow(child))
            NcDestroyTree(child);
    std::shared_ptr<CUiQueue> queue;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w)
            return;
        // The shared pointer keeps the queue alive for the steps below, which run without UiLock.
        queue = w->queue;
        UiForgetWindow(hwnd);
    }
    if (queue)
    {
        UiKillWindowTimers(*queue, hwnd);
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        // Messages already posted to the window are dropped, so the thread's loop does not later
        // fetch one for a handle that is gone.
        queue->posted.erase(std::remove_if(queue->posted.begin(), queue->posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                            queue->posted.end());
    }
    // Sent while the record still exists, so the handler can still read its user data and extra
    // bytes, for example to free an object stored there.
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    {
        CUiLockGuard lock(UiLock());
        // Looked up again because the handler ran without the lock and may have changed the table;
        // the earlier pointer must not be used.
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w)
            return;
        // Has to come before UiFreeWindow, since it reads the parent and handle from the record.
        Unlink(w);
        if (w->sysMenu)
            DestroyMenu(w->sysMenu);
        w->sysMenu = nullptr;
        if (w->surface)
            UiDeleteSurface(w->surface);
        w->surface = nullptr;
        UiWindowTreeChanged();
        // Windows this one owned may survive it, for instance those of another thread, which
        // DestroyWindow refuses. Their owner is cleared so that none names a freed window.
        for (HWND top : UiTopLevels())
            if (CUiWindow* t = UiFindLocked(top))
                if (t->owner == hwnd)
                    t->owner = nullptr;
        UiPostTableErase(hwnd);
        UiFreeWindow(hwnd);
    }
}
}  // namespace

// Finds a class by atom or by name without regard to case. An atom decides alone, whatever the
// module. For a name, a class of the caller's own module wins, and a null hInstance takes the
// first class of that name. Otherwise a class of another module serves as fallback. Caller holds
// UiLock, and the pointer is good until the class is unregistered.
CUiClass* UiFindClass(LPCWSTR name, HINSTANCE hInstance)
{
    EnsureSystemClasses();
    if (!name)
        return nullptr;
    CUiClass* global = nullptr;
    if (IsAtomName(name))
    {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& c : Classes())
            if (c->atom == atom)
                return c.get();
        return nullptr;
    }
    std::u16string upper = UiUpper(name);
    for (auto& c : Classes())
    {
        if (c->upperName != upper)
            continue;
        if (c->hInstance == hInstance || !hInstance)
            return c.get();
        // The first match of another module is kept as fallback, and a later global or system
        // class replaces it. With an ordinary class from module A followed by a CS_GLOBALCLASS one
        // from module B, a caller from module C gets B's.
        if ((c->style & CS_GLOBALCLASS) || c->system || !global)
            global = c.get();
    }
    return global;
}

// Checks the description, copies it into a record of the layer's own and returns the new atom, or
// 0 with the last error set. The name and menu strings are copied, so the caller may free them
// afterwards. Extra byte counts must lie between 0 and 40000.
ATOM RegisterClassEx(const WNDCLASSEX* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc || lpWndClass->cbClsExtra < 0 ||
        lpWndClass->cbWndExtra < 0 || lpWndClass->cbClsExtra > 40000 || lpWndClass->cbWndExtra > 40000)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CUiLockGuard lock(UiLock());
    EnsureSystemClasses();
    std::u16string upper = UiUpper(lpWndClass->lpszClassName);
    // A name counts as taken only within the same module and only by a class that is not a system
    // one. Two modules can therefore both register \"Panel\", while \"PANEL\" after \"Panel\" in
    // one module is refused.
    for (auto& c : Classes())
        if (c->upperName == upper && c->hInstance == lpWndClass->hInstance && !c->system)
        {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    auto cls = std::make_unique<CUiClass>();
    cls->atom = g_nextAtom++;
    cls->name = UiString(lpWndClass->lpszClassName);
    cls->upperName = upper;
    cls->style = lpWndClass->style;
    cls->proc = lpWndClass->lpfnWndProc;
    cls->cbClsExtra = lpWndClass->cbClsExtra;
    cls->cbWndExtra = lpWndClass->cbWndExtra;
    cls->hInstance = lpWndClass->hInstance;
    cls->hIcon = lpWndClass->hIcon;
    cls->hIconSm = lpWndClass->hIconSm;
    cls->hCursor = lpWndClass->hCursor;
    cls->hbrBackground = lpWndClass->hbrBackground;
    if (lpWndClass->lpszMenuName)
    {
        // The menu name can be a resource number rather than a string. The number is kept in
        // menuNameId and a string in menuName, and readers test menuNameId first.
        if (IS_INTRESOURCE(lpWndClass->lpszMenuName))
            cls->menuNameId = reinterpret_cast<ULONG_PTR>(lpWndClass->lpszMenuName);
        else
            cls->menuName = lpWndClass->lpszMenuName;
    }
    cls->extra.assign(static_cast<size_t>(cls->cbClsExtra), 0);
    ATOM atom = cls->atom;
    Classes().push_back(std::move(cls));
    return atom;
}

// Repacks the older structure into a WNDCLASSEX with no small icon. The initialiser goes by
// position, so its order must follow the fields of WNDCLASSEX.
ATOM RegisterClass(const WNDCLASS* lpWndClass)
{
    if (!lpWndClass)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEX wc{sizeof(WNDCLASSEX), lpWndClass->style, lpWndClass->lpfnWndProc, lpWndClass->cbClsExtra,
                  lpWndClass->cbWndExtra, lpWndClass->hInstance, lpWndClass->hIcon, lpWndClass->hCursor,
                  lpWndClass->hbrBackground, lpWndClass->lpszMenuName, lpWndClass->lpszClassName, nullptr};
    return RegisterClassEx(&wc);
}

BOOL UnregisterClass(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    CUiLockGuard lock(UiLock());
    CUiClass* cls = UiFindClass(lpClassName, hInstance);
    // Unknown names and system classes get the same answer, so the dialog class and the others
    // every program relies on stay registered.
    if (!cls || cls->system)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class with windows stays.
    for (HWND top : UiTopLevels())
    {
        // Walks the tree below each top-level window with an explicit stack, so a child at any
        // depth that uses the class keeps it registered. Freeing it then would leave that window's
        // cls pointing nowhere.
        std::vector<HWND> stack{top};
        while (!stack.empty())
        {
            CUiWindow* w = UiFindLocked(stack.back());
            stack.pop_back();
            if (!w)
                continue;
            if (w->cls == cls)
                return FALSE;
            stack.insert(stack.end(), w->children.begin(), w->children.end());
        }
    }
    auto& list = Classes();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::unique_ptr<CUiClass>& c) { return c.get() == cls; }),
               list.end());
    return TRUE;
}

// Fills the caller's structure from the class record. The class and menu name pointers lead into
// that record rather than to copies, so they hold only while the class stays registered.
BOOL GetClassInfoEx(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEX lpwcx)
{
    CUiLockGuard lock(UiLock());
    CUiClass* cls = UiFindClass(lpszClass, hInstance);
    if (!cls || !lpwcx)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    lpwcx->cbSize = sizeof(WNDCLASSEX);
    lpwcx->style = cls->style;
    lpwcx->lpfnWndProc = cls->proc;
    lpwcx->cbClsExtra = cls->cbClsExtra;
    lpwcx->cbWndExtra = cls->cbWndExtra;
    lpwcx->hInstance = cls->hInstance;
    lpwcx->hIcon = cls->hIcon;
    lpwcx->hCursor = cls->hCursor;
    lpwcx->hbrBackground = cls->hbrBackground;
    // Gives back whichever form was registered: the resource number as a pointer value, the stored
    // string, or null for a class without a menu.
    lpwcx->lpszMenuName = cls->menuNameId ? reinterpret_cast<LPCWSTR>(cls->menuNameId) : (cls->menuName.empty() ? nullptr : cls->menuName.c_str());
    lpwcx->lpszClassName = cls->name.c_str();
    lpwcx->hIconSm = cls->hIconSm;
    return TRUE;
}

// Uses the extended call and leaves out the size field and the small icon. The string pointers
// have the same limited life as there.
BOOL GetClassInfo(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASS lpWndClass)
{
    WNDCLASSEX wc{};
    if (!lpWndClass || !GetClassInfoEx(hInstance, lpClassName, &wc))
        return FALSE;
    *lpWndClass = WNDCLASS{wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon, wc.hCursor,
                           wc.hbrBackground, wc.lpszMenuName, wc.lpszClassName};
    return TRUE;
}

int GetClassName(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0)
    {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Leaves room for the terminator: \"Button\" with nMaxCount 4 copies 3 characters, ends the
    // text in the fourth place and returns 3.
    int n = std::min(static_cast<int>(w->cls->name.size()), nMaxCount - 1);
    std::memcpy(lpClassName, w->cls->name.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    lpClassName[n] = 0;
    return n;
}

// True when size bytes at nIndex lie wholly inside the extra bytes. With 16 extra bytes, index 8
// and size 8 pass (8 + 8 = 16), and index 12 fails (12 + 8 = 20). Negative indexes are refused
// before the cast, which would turn them into huge numbers.
static bool ExtraAccess(std::vector<BYTE>& extra, int nIndex, size_t size)
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) + size <= extra.size();
}

// Values in the extra bytes need not be aligned: they are copied out and in whole. The caller
// has checked the place with ExtraAccess.
template <class T>
static T ExtraRead(const std::vector<BYTE>& extra, int nIndex)
{
    T v;
    std::memcpy(&v, &extra[static_cast<size_t>(nIndex)], sizeof(v));
    return v;
}

// Stores value and returns what was there.
template <class T>
static T ExtraExchange(std::vector<BYTE>& extra, int nIndex, T value)
{
    T old = ExtraRead<T>(extra, nIndex);
    std::memcpy(&extra[static_cast<size_t>(nIndex)], &value, sizeof(value));
    return old;
}

// The named indexes read fields of the record; any other index is taken as a byte offset into the
// class's extra bytes. The data belongs to the class, so all its windows see the same values.
ULONG_PTR GetClassLongPtr(HWND hWnd, int nIndex)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return 0;
    CUiClass* c = w->cls;
    switch (nIndex)
    {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->hIcon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->hIconSm);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->hInstance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->cbClsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
    case GCLP_MENUNAME: return c->menuNameId ? c->menuNameId : reinterpret_cast<ULONG_PTR>(c->menuName.c_str());
    default:
        // An offset must leave room for a whole ULONG_PTR, or the call fails with
        // ERROR_INVALID_INDEX. A stored zero and a failure both return 0, so only the last error
        // tells them apart.
        if (ExtraAccess(c->extra, nIndex, sizeof(ULONG_PTR)))
            return ExtraRead<ULONG_PTR>(c->extra, nIndex);
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

ULONG_PTR SetClassLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return 0;
    // Reads the previous value through the getter, which takes UiLock a second time; this works
    // because the lock is recursive.
    ULONG_PTR old = GetClassLongPtr(hWnd, nIndex);
    CUiClass* c = w->cls;
    switch (nIndex)
    {
    case GCLP_HBRBACKGROUND: c->hbrBackground = reinterpret_cast<HBRUSH>(dwNewLong); break;
    case GCLP_HCURSOR: c->hCursor = reinterpret_cast<HCURSOR>(dwNewLong); break;
    case GCLP_HICON: c->hIcon = reinterpret_cast<HICON>(dwNewLong); break;
    case GCLP_HICONSM: c->hIconSm = reinterpret_cast<HICON>(dwNewLong); break;
    case GCLP_HMODULE: c->hInstance = reinterpret_cast<HINSTANCE>(dwNewLong); break;
    // Reaches only windows created later: CreateWindowEx copies the procedure into each window's
    // own record, so existing windows keep theirs.
    case GCLP_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(dwNewLong); break;
    case GCL_STYLE: c->style = static_cast<UINT>(dwNewLong); break;
    // These can be read but not set. The byte counts give the sizes of vectors allocated at
    // registration and at window creation, and must keep matching them.
    case GCL_CBWNDEXTRA: case GCL_CBCLSEXTRA: case GCW_ATOM: case GCLP_MENUNAME:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    default:
        if (!ExtraAccess(c->extra, nIndex, sizeof(LONG_PTR)))
        {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        ExtraExchange<LONG_PTR>(c->extra, nIndex, dwNewLong);
        break;
    }
    return old;
}

// Returns the low 32 bits only. On a 64-bit platform, handles and procedure addresses need
// GetClassLongPtr.
DWORD GetClassLong(HWND hWnd, int nIndex)
{
    return static_cast<DWORD>(GetClassLongPtr(hWnd, nIndex));
}

DWORD SetClassLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    return static_cast<DWORD>(SetClassLongPtr(hWnd, nIndex, dwNewLong));
}

WORD GetClassWord(HWND hWnd, int nIndex)
{
    return static_cast<WORD>(GetClassLongPtr(hWnd, nIndex));
}

// Recomputes the client rectangle through WM_NCCALCSIZE.
void UiRecalcClient(HWND hwnd)
{
    RECT rc;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w)
            return;
        rc = w->rcWindow;
    }
    NCCALCSIZE_PARAMS params{};
    // With wParam FALSE the message carries a single RECT: the window rectangle goes in and the
    // handler turns it into the client rectangle. A handler that changes nothing makes the whole
    // window client area.
    params.rgrc[0] = rc;
    params.rgrc[1] = rc;
    params.rgrc[2] = rc;
    SendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params.rgrc[0]));
    CUiLockGuard lock(UiLock());
    // The handler ran without the lock and may have destroyed or resized the window, so the record
    // is looked up again and its current size is used below.
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return;
    RECT c = params.rgrc[0];
    LONG width = w->rcWindow.right - w->rcWindow.left, height = w->rcWindow.bottom - w->rcWindow.top;
    // Moves the answer from the parent's coordinates to the window's own corner. A window at (100,
    // 50)-(500, 350) with the answer (104, 74)-(496, 346) gets the client rectangle (4, 24)-(396,
    // 296).
    RECT client{c.left - w->rcWindow.left, c.top - w->rcWindow.top, c.right - w->rcWindow.left, c.bottom - w->rcWindow.top};
    // Keeps the client rectangle inside the window and never inverted, whatever the handler
    // answered: right is at least left and bottom at least top. A window too small for its frame
    // ends with an empty client area.
    client.left = std::clamp<LONG>(client.left, 0, width);
    client.top = std::clamp<LONG>(client.top, 0, height);
    client.right = std::clamp<LONG>(client.right, client.left, width);
    client.bottom = std::clamp<LONG>(client.bottom, client.top, height);
    // The generation moves only on a real change, because moving it makes the cached drawing areas
    // of all windows stale.
    if (!EqualRect(&w->rcClient, &client))
    {
        w->rcClient = client;
        UiWindowTreeChanged();
    }
}

// Works in two stages. Under UiLock it finds the class and parent, fills the record, links it into
// the tree and enters it in the post table. Then, without the lock, it sends WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, notifies the parent and shows the window if
// asked. Any of these handlers may destroy the window, so the handle is checked again between
// steps and nullptr is returned once it is gone.
HWND CreateWindowEx(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    // The creating thread owns the window for good: messages for it go to this queue, and only
    // this thread may destroy it.
    std::shared_ptr<CUiQueue> queue = UiCurrentQueue();
    HWND hwnd;
    bool show = (dwStyle & WS_VISIBLE) != 0;
    bool child = (dwStyle & WS_CHILD) != 0;
    {
        CUiLockGuard lock(UiLock());
        CUiClass* cls = UiFindClass(lpClassName, hInstance);
        if (!cls)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // HWND_MESSAGE is a marker, not a window. It is replaced by null before the parent lookup,
        // which would otherwise refuse it as an unknown handle.
        bool messageOnly = hWndParent == HWND_MESSAGE;
        if (messageOnly)
            hWndParent = nullptr;
        // A child of the desktop window is a window of its own on the screen, keeping its style.
        const bool desktopChild = child && UiIsDesktop(hWndParent);
        if (UiIsDesktop(hWndParent))
            hWndParent = nullptr;
        CUiWindow* parent = hWndParent ? UiFindLocked(hWndParent) : nullptr;
        if (hWndParent && !parent)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // WS_CHILD without a real parent is an error unless the window is message-only or was
        // given the desktop. In those two cases child is cleared, so the window is placed and
        // linked as one without a parent, while its style keeps the WS_CHILD bit.
        if (child && !parent)
        {
            if (!messageOnly && !desktopChild)
            {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            child = false;
        }
        auto w = std::make_unique<CUiWindow>();
        w->cls = cls;
        // Visibility is held back until ShowWindow at the end, so the window does not count as
        // visible while its creation messages run.
        w->style = dwStyle & ~WS_VISIBLE;
        // A window that is neither child nor popup is an overlapped one, which gets a caption and
        // sibling clipping even if the caller did not ask for them.
        if (!child && !desktopChild && !(dwStyle & WS_POPUP))
            w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
        w->exStyle = dwExStyle;
        // WS_CAPTION consists of two bits (WS_BORDER and WS_DLGFRAME), so both must be compared; a
        // plain bit test would also match a window with just a border.
        if ((w->style & WS_CAPTION) == WS_CAPTION && !child)
            w->exStyle |= WS_EX_WINDOWEDGE;
        // A copy for this window, so that replacing it through GWLP_WNDPROC leaves other windows
        // of the class alone.
        w->proc = cls->proc;
        w->hInstance = hInstance;
        w->threadId = queue->threadId;
        w->queue = queue;
        w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
        if (child)
        {
            // For a child the hMenu argument carries its control id, which GetDlgItem later looks
            // for. For other windows a given parent becomes the owner instead, raised to its
            // top-level window.
            w->parent = hWndParent;
            w->id = reinterpret_cast<LONG_PTR>(hMenu);
        }
        else if (parent)
            w->owner = UiTopLevelOf(parent)->hwnd;
        // CW_USEDEFAULT in X decides for Y as well, and in nWidth for nHeight, so a value passed
        // in the second argument is then ignored.
        if (X == CW_USEDEFAULT)
        {
            X = child ? 0 : 40;
            Y = child ? 0 : 40;
        }
        if (nWidth == CW_USEDEFAULT)
        {
            nWidth = child ? 0 : 800;
            nHeight = child ? 0 : 600;
        }
        // Negative sizes become 0, so the rectangle below never has its right or bottom edge
        // before its left or top.
        nWidth = std::max(nWidth, 0);
        nHeight = std::max(nHeight, 0);
        w->rcWindow = RECT{X, Y, X + nWidth, Y + nHeight};
        w->rcClient = RECT{0, 0, nWidth, nHeight};
        w->rcNormal = w->rcWindow;
        // Only windows that stand on the screen by themselves own pixels. Children draw into the
        // surface of their top-level window, and message-only windows are never drawn.
        if (!child && !messageOnly)
            w->surface = UiCreateSurface(nWidth, nHeight);
        CUiWindow* raw = w.get();
        hwnd = UiAllocWindow(std::move(w));
        UiWindowTreeChanged();
        if (child)
            parent->children.push_back(hwnd);  // a new child goes to the bottom: z-order is creation (tab) order
        else if (!messageOnly)
        {
            // Keeps topmost windows ahead of the others. With T1 and T2 topmost and the list T1,
            // T2, A, B, a new ordinary window goes in before A, in front of its equals; a new
            // topmost one goes to the very front.
            auto& tops = UiTopLevels();
            auto pos = tops.begin();
            if (!(dwExStyle & WS_EX_TOPMOST))
                while (pos != tops.end())
                {
                    CUiWindow* t = UiFindLocked(*pos);
                    if (!t || !(t->exStyle & WS_EX_TOPMOST))
                        break;
                    ++pos;
                }
            tops.insert(pos, hwnd);
        }
        (void)raw;
        // Done before the first message is sent, so a creation handler can already post messages
        // to its own window.
        UiPostTableSet(hwnd, queue);
    }
    // Carries the resolved position and size, not CW_USEDEFAULT. The style is the caller's own,
    // WS_VISIBLE included, though the record does not have that bit yet.
    CREATESTRUCT cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle), lpWindowName,
                    lpClassName, dwExStyle};
    // FALSE from WM_NCCREATE or -1 from WM_CREATE refuses the window, which then goes through the
    // normal destruction with its messages.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)))
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Has to precede WM_CREATE, whose handler commonly lays out children by the client size. Until
    // here the record holds the full window size as client area.
    UiRecalcClient(hwnd);
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT client{};
    POINT clientPos{};
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w)
            return nullptr;
        w->created = true;
        client = w->rcClient;
        // The client corner in the parent's client coordinates, or the screen's for a top-level
        // window, as WM_MOVE reports it.
        clientPos = POINT{w->rcWindow.left + client.left, w->rcWindow.top + client.top};
    }
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(clientPos.x, clientPos.y));
    if (!IsWindow(hwnd))
        return nullptr;
    NotifyParent(hwnd, WM_CREATE);
    if (show && IsWindow(hwnd))
    {
        // If both bits are set, maximized wins over minimized.
        int cmd = (dwStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (dwStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
        ShowWindow(hwnd, cmd);
    }
    // ShowWindow can send messages too, so the window may have been destroyed even at this point.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Destroys a window of the calling thread with everything it owns and contains. It hides the
// window, destroys the windows it owns, notifies the parent, sends WM_DESTROY down the tree and
// finally frees the records from the bottom up. The two passes are separate so that all
// descendants are still there while WM_DESTROY handlers run.
BOOL DestroyWindow(HWND hWnd)
{
    std::vector<HWND> owned;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow on a window already going gets success without
        // starting a second destruction.
        if (w->destroying)
            return TRUE;
        w->destroying = true;
        if (w->style & WS_VISIBLE)
        {
            // The covered area is reported while the window still counts as visible; only then is
            // the bit cleared, so the parent repaints what was underneath.
            UiInvalidateParentArea(w);
            w->style &= ~WS_VISIBLE;
            UiWindowTreeChanged();
        }
        // Owned windows are only collected here. Destroying them sends messages, which must wait
        // until the lock is released, and it changes the list being walked.
        for (HWND top : UiTopLevels())
            if (CUiWindow* t = UiFindLocked(top))
                if (t->owner == hWnd)
                    owned.push_back(top);
    }
    for (HWND o : owned)
        DestroyWindow(o);
    NotifyParent(hWnd, WM_DESTROY);
    SendDestroyTree(hWnd);
    NcDestroyTree(hWnd);
    return TRUE;
}

// The answer describes the moment of the call. Unless the caller holds UiLock or is the window's
// own thread, the window may be gone right after.
BOOL IsWindow(HWND hWnd)
{
    if (UiIsDesktop(hWnd))
        return TRUE;
    CUiLockGuard lock(UiLock());
    return UiFindLocked(hWnd) != nullptr;
}

BOOL IsWindowVisible(HWND hWnd)
{
    if (UiIsDesktop(hWnd))
        return TRUE;
    CUiLockGuard lock(UiLock());
    return UiIsVisible(UiFindLocked(hWnd));
}

// Looks at the window's own flag only; a child of a disabled parent still reports enabled.
BOOL IsWindowEnabled(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    return w && (w->style & WS_MAXIMIZE);
}

// Climbs from hWnd through its parents, so any depth counts, but a window is not its own child.
// The climb ends at the first window without WS_CHILD, so an owner is not taken for a parent.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    while (w && (w->style & WS_CHILD) && w->parent)
    {
        if (w->parent == hWndParent)
            return TRUE;
        w = UiFindLocked(w->parent);
    }
    return FALSE;
}

BOOL IsWindowUnicode(HWND hWnd)
{
    return IsWindow(hWnd);
}

// Returns the previous state, not success: nonzero when the window was disabled before. Enabling a
// disabled window therefore gives TRUE, and an unknown handle gives FALSE with the last error set.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool wasDisabled;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing changes when the window is already in the wanted state, so neither WM_ENABLE nor
        // a focus change follows.
        if (wasDisabled == !bEnable)
            return wasDisabled;
        if (bEnable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!bEnable)
    {
        // A disabled window must not keep the keyboard, so the focus is dropped when it is on the
        // window or on any descendant. The capture is released only when the window itself holds
        // it. These calls are made after the lock is released.
        if (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))
            SetFocus(nullptr);
        if (GetCapture() == hWnd)
            ReleaseCapture();
    }
    SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return w->threadId;
}

// The named indexes read fields of the record; any other is a byte offset into this window's own
// extra bytes. As 0 is also a valid value, a caller tells failure by the last error.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return 0;
    switch (nIndex)
    {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->hInstance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG extends the sign as a 32-bit call would: a style with WS_POPUP
    // (0x80000000) comes back negative.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
        if (ExtraAccess(w->extra, nIndex, sizeof(LONG_PTR)))
            return ExtraRead<LONG_PTR>(w->extra, nIndex);
        // A slot with room for 4 bytes but not for a pointer is still read. With 12 extra bytes
        // and 8-byte pointers, index 8 fails the first test (16 > 12) and passes this one (8 + 4 =
        // 12).
        if (ExtraAccess(w->extra, nIndex, sizeof(LONG)))
            return ExtraRead<LONG>(w->extra, nIndex);
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Common body of SetWindowLongPtr and SetWindowLong. The size argument matters only for the extra
// bytes, where it sets how many are checked and overwritten. Plain fields are exchanged under the
// lock; style changes leave the switch and finish below, because they send messages.
static LONG_PTR SetWindowData(HWND hWnd, int nIndex, LONG_PTR dwNewLong, size_t size)
{
    DWORD oldStyle = 0, newStyle = 0;
    bool styleChange = false;
    LONG_PTR old = 0;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return 0;
        switch (nIndex)
        {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // A null procedure is refused, so a window always has one to call.
            if (!dwNewLong)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->hInstance);
            w->hInstance = reinterpret_cast<HINSTANCE>(dwNewLong);
            return old;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
            // Changes the owner of a window without a parent. For a child the value is ignored and
            // the current parent returned; SetParent is the call that moves a child.
            if (!w->parent)
                w->owner = reinterpret_cast<HWND>(dwNewLong);
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = dwNewLong;
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = dwNewLong;
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE:
            oldStyle = nIndex == GWL_STYLE ? w->style : w->exStyle;
            newStyle = static_cast<DWORD>(dwNewLong);
            styleChange = true;
            break;
        default:
            if (!ExtraAccess(w->extra, nIndex, size))
            {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            if (size == sizeof(LONG_PTR))
                return ExtraExchange<LONG_PTR>(w->extra, nIndex, dwNewLong);
            return ExtraExchange<LONG>(w->extra, nIndex, static_cast<LONG>(dwNewLong));
        }
    }
    if (styleChange)
    {
        STYLESTRUCT ss{oldStyle, newStyle};
        // The handler gets the address of ss and may change styleNew; what is stored below is the
        // value it leaves there, not necessarily the caller's.
        SendMessage(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
        {
            CUiLockGuard lock(UiLock());
            CUiWindow* w = UiFindLocked(hWnd);
            if (!w)
                return 0;
            if (nIndex == GWL_STYLE)
            {
                // WS_VISIBLE changes through here without painting, as on Windows.
                w->style = ss.styleNew;
            }
            else
                w->exStyle = ss.styleNew;
            // Bits such as WS_VISIBLE, WS_CLIPSIBLINGS and WS_CLIPCHILDREN affect where windows
            // may draw, so cached drawing areas have to be computed afresh.
            UiWindowTreeChanged();
        }
        SendMessage(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
        return static_cast<LONG_PTR>(static_cast<LONG>(oldStyle));
    }
    return old;
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    return SetWindowData(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    // Offsets into the extra bytes are read as exactly 4 bytes here. Negative indexes name fields
    // and go through the wide getter, of whose answer the low 32 bits remain.
    if (nIndex >= 0)
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w || !ExtraAccess(w->extra, nIndex, sizeof(LONG)))
        {
            SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return ExtraRead<LONG>(w->extra, nIndex);
    }
    return static_cast<LONG>(GetWindowLongPtr(hWnd, nIndex));
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    // Passing the size of a LONG keeps the write to 4 bytes, so a value stored right behind it in
    // the extra bytes is not overwritten.
    return static_cast<LONG>(SetWindowData(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

// Reaches only the extra bytes: negative field indexes, offsets past the end and unknown windows
// give 0 without setting an error.
WORD GetWindowWord(HWND hWnd, int nIndex)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !ExtraAccess(w->extra, nIndex, sizeof(WORD)))
        return 0;
    return ExtraRead<WORD>(w->extra, nIndex);
}

WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !ExtraAccess(w->extra, nIndex, sizeof(WORD)))
        return 0;
    return ExtraExchange<WORD>(w->extra, nIndex, wNewWord);
}

// Goes through WM_SETTEXT, so the window's own procedure decides what its text is and can refuse
// the change.
BOOL SetWindowText(HWND hWnd, LPCWSTR lpString)
{
    if (!IsWindow(hWnd))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowText(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    // Ends the buffer first, so the caller finds an empty string even when the call fails below.
    lpString[0] = 0;
    if (!IsWindow(hWnd))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD tid = GetWindowThreadProcessId(hWnd, nullptr);
    // Sending would make the caller wait until the other thread handles messages, and two threads
    // asking each other could block. Text that a control computes in its own WM_GETTEXT is
    // therefore not seen from another thread.
    if (tid != GetCurrentThreadId())
    {
        // Another thread's window: its text as stored, without a message.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return 0;
        int n = std::min(static_cast<int>(w->text.size()), nMaxCount - 1);
        std::memcpy(lpString, w->text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
        lpString[n] = 0;
        return n;
    }
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return 0;
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// The style decides what is returned: the parent for a child, the owner for a popup. An overlapped
// window gives nullptr even when it has an owner; GetWindow with GW_OWNER reads that.
HWND GetParent(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent;
    if (w->style & WS_POPUP)
        return w->owner;
    return nullptr;
}

// Moves a window under a new parent, or to the top level for null or the desktop, and returns the
// old parent (the desktop for a former top-level window). Style bits and rcWindow stay as they
// are, so the same numbers now count from the new parent's client corner. The whole move runs
// under UiLock.
HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWndChild);
    if (UiIsDesktop(hWndNewParent))
        hWndNewParent = nullptr;
    CUiWindow* np = hWndNewParent ? UiFindLocked(hWndNewParent) : nullptr;
    // A window cannot be placed under itself or its own descendant, since that would close the
    // parent chain into a loop that climbing code never leaves.
    if (!w || (hWndNewParent && !np) || hWndChild == hWndNewParent || (np && IsChild(hWndChild, hWndNewParent)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = w->parent ? w->parent : UiDesktop();
    // Must happen before the move, while w->parent still names the window whose area is uncovered.
    if (w->style & WS_VISIBLE)
        UiInvalidateParentArea(w);
    // Takes w's pending paints from the old ancestors, and the matching call below gives them to
    // the new ones. With paintsBelow 3, each old ancestor loses 3 and each new one gains 3. Both
    // calls climb through w->parent, so one has to run before it changes and the other after.
    UiAddPaintsAbove(w, -w->paintsBelow);
    Unlink(w);
    if (np)
    {
        // As a child the window draws into its top-level window's surface and must not keep one of
        // its own. The other branch makes a surface when the window becomes top-level.
        if (w->surface)
        {
            UiDeleteSurface(w->surface);
            w->surface = nullptr;
        }
        w->parent = hWndNewParent;
        np->children.insert(np->children.begin(), hWndChild);
    }
    else
    {
        w->parent = nullptr;
        if (!w->surface)
            w->surface = UiCreateSurface(w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top);
        UiTopLevels().insert(UiTopLevels().begin(), hWndChild);
    }
    UiAddPaintsAbove(w, w->paintsBelow);
    UiWindowTreeChanged();
    // Nothing has been drawn at the new place yet, so the whole client area, children included, is
    // marked for erasing and painting.
    if (w->style & WS_VISIBLE)
        UiInvalidate(w, CUiRegion(RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top}), true, true);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT gaFlags)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return nullptr;
    switch (gaFlags)
    {
    case GA_PARENT:
        return w->parent ? w->parent : UiDesktop();
    case GA_ROOT:
        return UiTopLevelOf(w)->hwnd;
    // Climbs by turns: up to the top-level window, across to its owner, up again, until one has no
    // owner or the owner is unknown. For a button in a dialog owned by the main window this gives
    // the main window.
    case GA_ROOTOWNER:
    {
        CUiWindow* r = UiTopLevelOf(w);
        while (r->owner)
        {
            CUiWindow* o = UiFindLocked(r->owner);
            if (!o)
                break;
            r = UiTopLevelOf(o);
        }
        return r->hwnd;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    CUiLockGuard lock(UiLock());
    // The desktop is the implied parent of the top-level windows, so its first child is the
    // topmost of them; other requests on it give nullptr.
    if (UiIsDesktop(hWnd))
        return uCmd == GW_CHILD && !UiTopLevels().empty() ? UiTopLevels().front() : nullptr;
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return nullptr;
    const std::vector<HWND>* siblings = &UiTopLevels();
    if (w->parent)
        if (CUiWindow* p = UiFindLocked(w->parent))
            siblings = &p->children;
    // The lists run from topmost to lowest, so GW_HWNDNEXT is the window just below and
    // GW_HWNDPREV the one just above. A window missing from the list gets nullptr for both.
    auto it = std::find(siblings->begin(), siblings->end(), hWnd);
    switch (uCmd)
    {
    case GW_HWNDFIRST: return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDLAST: return siblings->empty() ? nullptr : siblings->back();
    case GW_HWNDNEXT: return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    // The topmost window directly owned by hWnd that is visible and enabled, or nullptr when there
    // is none.
    case GW_ENABLEDPOPUP:
        for (HWND top : UiTopLevels())
            if (CUiWindow* t = UiFindLocked(top))
                if (t->owner == hWnd && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED))
                    return top;
        return nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd)
        hWnd = UiDesktop();
    return GetWindow(hWnd, GW_CHILD);
}

HWND GetDesktopWindow()
{
    return UiDesktop();
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hDlg);
    if (!w)
        return nullptr;
    // Looks at direct children only. If several share an id, the one highest in z-order is
    // returned.
    for (HWND c : w->children)
        if (CUiWindow* cw = UiFindLocked(c))
            if (static_cast<int>(cw->id) == nIDDlgItem)
                return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || !(w->style & WS_CHILD))
        return 0;
    return static_cast<int>(w->id);
}

int SetDlgCtrlID(HWND hWnd, int nID)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w)
        return 0;
    int old = static_cast<int>(w->id);
    w->id = nID;
    return old;
}

// A null class or title matches anything. The class may be an atom or a name and is compared
// without case, while the title must match exactly; an empty title finds only windows with no
// text.
static bool Matches(CUiWindow* w, LPCWSTR cls, LPCWSTR title)
{
    if (cls)
    {
        if (IS_INTRESOURCE(cls))
        {
            if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(cls)))
                return false;
        }
        else if (w->cls->upperName != UiUpper(cls))
            return false;
    }
    if (title && w->text != title)
        return false;
    return true;
}

// Searches one level only: the children of hWndParent, or the top-level windows for null or the
// desktop. Passing the last result as hWndChildAfter continues the search, so repeated calls visit
// the matches in z-order.
HWND FindWindowEx(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow)
{
    CUiLockGuard lock(UiLock());
    const std::vector<HWND>* list = &UiTopLevels();
    if (hWndParent && !UiIsDesktop(hWndParent))
    {
        CUiWindow* p = UiFindLocked(hWndParent);
        if (!p)
            return nullptr;
        list = &p->children;
    }
    bool started = hWndChildAfter == nullptr;
    for (HWND h : *list)
    {
        if (!started)
        {
            // Skips up to and including hWndChildAfter: in the list A, B, C with A given, B is the
            // first one tested. If the handle is not in the list, nothing is tested and the result
            // is nullptr.
            started = h == hWndChildAfter;
            continue;
        }
        if (CUiWindow* w = UiFindLocked(h))
            if (Matches(w, lpszClass, lpszWindow))
                return h;
    }
    return nullptr;
}

HWND FindWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    return FindWindowEx(nullptr, nullptr, lpClassName, lpWindowName);
}

// Calls fn for each window of the list and, with recurse, for its descendants right after it. No
// lock is held during the callback, so it may create, destroy or send; that is why the lists are
// copies and a window destroyed meanwhile is skipped. A zero from fn ends the walk at all levels.
static bool EnumTree(const std::vector<HWND>& list, WNDENUMPROC fn, LPARAM lParam, bool recurse)
{
    for (HWND h : list)
    {
        if (!IsWindow(h))
            continue;
        if (!fn(h, lParam))
            return false;
        if (recurse)
        {
            if (!EnumTree(ChildrenCopy(h), fn, lParam, true))
                return false;
        }
    }
    return true;
}

// Visits descendants of any depth, not only direct children. TRUE says the walk was run, even if
// the callback ended it early.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc)
        return FALSE;
    std::vector<HWND> children;
    {
        CUiLockGuard lock(UiLock());
        if (!hWndParent || UiIsDesktop(hWndParent))
            children = UiTopLevels();
        else if (CUiWindow* w = UiFindLocked(hWndParent))
            children = w->children;
        else
            return FALSE;
    }
    EnumTree(children, lpEnumFunc, lParam, true);
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc)
        return FALSE;
    EnumTree(UiTopLevelsCopy(), lpEnumFunc, lParam, false);
    return TRUE;
}

BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam)
{
    if (!lpfn)
        return FALSE;
    std::vector<HWND> tops;
    {
        CUiLockGuard lock(UiLock());
        // The thread's windows are picked out first, under the lock, and the callback runs over
        // that copy afterwards.
        for (HWND h : UiTopLevels())
            if (CUiWindow* w = UiFindLocked(h))
                if (w->threadId == dwThreadId)
                    tops.push_back(h);
    }
    EnumTree(tops, lpfn, lParam, false);
    return TRUE;
}

HWND GetLastActivePopup(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w)
        return nullptr;
    // The remembered popup counts only while it still exists and is visible; otherwise the window
    // itself is the answer, so a live window never yields nullptr.
    if (w->lastActivePopup && UiFindLocked(w->lastActivePopup) && (UiFindLocked(w->lastActivePopup)->style & WS_VISIBLE))
        return w->lastActivePopup;
    return hWnd;
}
