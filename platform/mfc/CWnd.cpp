/*
 * Ties C++ window objects to window handles and routes window messages to the objects' handlers.
 * CreateEx parks the object being made in thread-local state, and AfxWndProc or a creation hook
 * attaches it at the window's first message. From then on a message runs through AfxCallWndProc,
 * WindowProc and OnWndMsg, and what no handler takes goes to the window's former procedure or to
 * DefWindowProc. WM_NCDESTROY detaches the object and ends in PostNcDestroy. The handle map and
 * the pending state are per thread, so an object belongs on the thread that made its window.
 */
#include "CWnd.h"

#include "AfxHandleMap.h"
#include "AfxMessageBox.h"
#include "CCmdUI.h"
#include "CDataExchange.h"
#include "CFrameWnd.h"
#include "CWinApp.h"
#include "CWinThread.h"
#include "HeadlessModalHook.h"
#include "ModuleApi.h"
#include "Threads.h"

#include <mutex>
#include <set>
#include <string>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// Like its neighbours, a z-order constant for SetWindowPos wrapped in an object, not a real
// window.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// The map lookup ends here for derived classes that have no entry of their own, so clean-up at
// WM_NCDESTROY and reflection to controls work without each class asking for them.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
    // Messages a control sends its parent: offered to the control first (reflection).
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_MESSAGE(WM_QUERYAFXWNDPROC, OnQueryAfxWndProc)
END_MESSAGE_MAP()

namespace
{
// Sets m_hWnd directly: Attach would register the wrapper as the window's permanent object.
CWnd* CreateTempWnd(HWND hWnd)
{
    CWnd* p = new CWnd;
    p->m_hWnd = hWnd;
    return p;
}

// Without a handle, the wrapper's destructor has no window it could destroy; the wrapper only
// borrowed it.
void ClearTempWnd(CWnd* p)
{
    p->m_hWnd = nullptr;
}

// Made on a thread's first use. A window attached on one thread therefore looks unknown on
// another, where FromHandlePermanent returns nullptr.
CAfxHandleMap<CWnd, HWND>& WndMap()
{
    static thread_local CAfxHandleMap<CWnd, HWND> map(CreateTempWnd, ClearTempWnd);
    return map;
}

// Per-thread state of the window procedure: the window being made by CreateEx (attached at
// its first message) and the message being handled (for Default()).
struct WndThreadState
{
    // Whoever claims the window (AfxWndProc, CreateHookProc or AfxAttachPendingWindow) clears this
    // before calling into the object, so that child windows made by its WM_CREATE handler cannot
    // claim the same object again.
    CWnd* pWndInit = nullptr;
    MSG lastSentMsg = {};
    // While a window of a class with its own procedure is being made: the hook that subclasses
    // it at its first sent message, and what identifies it.
    HHOOK hHookCreate = nullptr;
    LPCTSTR lpszInitClass = nullptr;
    HWND hWndInitParent = nullptr;
};

WndThreadState& WndState()
{
    static thread_local WndThreadState state;
    return state;
}
} // namespace

// Window classes.

HINSTANCE AfxGetInstanceHandle()
{
    // A null name gives the program's own module even when the calling code sits in a DLL, so
    // classes and windows here belong to the program.
    static HINSTANCE hInstance = ::GetModuleHandle(nullptr);
    return hInstance;
}

// The class name is built from the arguments, so equal arguments share one class: style 8 without
// handles, in a program loaded at 0x400000, gives "Afx:400000:8". Returns nullptr when the class
// can be neither registered nor found.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static std::mutex s_lock;
    // The returned pointers point into this set. Its nodes do not move when others are inserted
    // and nothing is erased, so the names stay valid for as long as the program runs.
    static std::set<std::u16string> s_names;

    CString strName;
    if (hCursor == nullptr && hbrBackground == nullptr && hIcon == nullptr)
        strName.Format(_T("Afx:%x:%x"), reinterpret_cast<uintptr_t>(AfxGetInstanceHandle()), nClassStyle);
    else
        strName.Format(_T("Afx:%x:%x:%x:%x:%x"), reinterpret_cast<uintptr_t>(AfxGetInstanceHandle()), nClassStyle,
                       reinterpret_cast<uintptr_t>(hCursor), reinterpret_cast<uintptr_t>(hbrBackground),
                       reinterpret_cast<uintptr_t>(hIcon));

    // Held over both the lookup and the registration, so two threads asking for the same class
    // cannot both find it absent.
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = s_names.find(strName.Str());
    if (it != s_names.end())
        return it->c_str();

    WNDCLASS wndcls = {};
    wndcls.style = nClassStyle;
    wndcls.lpfnWndProc = AfxWndProc;
    wndcls.hInstance = AfxGetInstanceHandle();
    wndcls.hIcon = hIcon;
    wndcls.hCursor = hCursor;
    wndcls.hbrBackground = hbrBackground;
    wndcls.lpszClassName = strName;
    if (::RegisterClass(&wndcls) == 0)
    {
        // Registration also fails when the class exists already, made by code that bypassed this
        // set; such a class is accepted.
        WNDCLASS existing = {};
        if (!::GetClassInfo(wndcls.hInstance, strName, &existing))
            return nullptr;
    }
    return s_names.insert(strName.Str()).first->c_str();
}

namespace
{
// A class already registered under this name is kept with its own style and brush.
LPCTSTR RegisterNamedClass(LPCTSTR lpszName, UINT nStyle, HBRUSH hbrBackground)
{
    WNDCLASS existing = {};
    if (!::GetClassInfo(AfxGetInstanceHandle(), lpszName, &existing))
    {
        WNDCLASS wndcls = {};
        wndcls.style = nStyle;
        wndcls.lpfnWndProc = AfxWndProc;
        wndcls.hInstance = AfxGetInstanceHandle();
        wndcls.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wndcls.hbrBackground = hbrBackground;
        wndcls.lpszClassName = lpszName;
        ::RegisterClass(&wndcls);
    }
    return lpszName;
}
} // namespace

LPCTSTR AfxGetWndClassName()
{
    // Windows may be made on several threads at once; one of them registers the class while the
    // others wait.
    static std::once_flag s_once;
    std::call_once(s_once, [] { RegisterNamedClass(_T("AfxWnd"), CS_DBLCLKS, nullptr); });
    return _T("AfxWnd");
}

LPCTSTR AfxGetFrameOrViewClassName()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // Windows accepts a system colour index plus one in place of a brush handle; the added one
        // keeps index 0 apart from a null brush. The redraw styles repaint the whole window when
        // its size changes.
        RegisterNamedClass(_T("AfxFrameOrView"), CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                           reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)));
    });
    return _T("AfxFrameOrView");
}

// The window procedure.

namespace
{
// The procedure windows of this class start with; nullptr when the class is unknown.
WNDPROC ClassProcedure(LPCTSTR lpszClass, HINSTANCE hInstance)
{
    WNDCLASS wc = {};
    // The second lookup, with a null instance, is for the classes the system itself provides.
    if (::GetClassInfo(hInstance, lpszClass, &wc) || ::GetClassInfo(nullptr, lpszClass, &wc))
        return wc.lpfnWndProc;
    return nullptr;
}

bool SameClassName(HWND hWnd, LPCTSTR lpszClass)
{
    if (IS_INTRESOURCE(lpszClass))
        return true;  // an atom: the parent check alone decides
    WCHAR szClass[256] = {};
    ::GetClassName(hWnd, szClass, 256);
    // Window class names ignore case, so "Edit" and "EDIT" are the same class.
    return CString(szClass).CompareNoCase(lpszClass) == 0;
}

// Subclasses the window being made at the first message sent to it, so that its object sees
// WM_CREATE and what follows even though its class has a procedure of its own.
LRESULT CALLBACK CreateHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    WndThreadState& state = WndState();
    const CWPSTRUCT* pcwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // While a window is being made, other windows of the thread receive messages too, for instance
    // the parent. The window must have no object yet and match the expected parent and class
    // before it is taken for the new one.
    if (nCode == HC_ACTION && pcwp != nullptr && state.pWndInit != nullptr && state.lpszInitClass != nullptr &&
        CWnd::FromHandlePermanent(pcwp->hwnd) == nullptr && ::GetParent(pcwp->hwnd) == state.hWndInitParent &&
        SameClassName(pcwp->hwnd, state.lpszInitClass))
    {
        CWnd* pWnd = state.pWndInit;
        // Cleared first, so that a window made from within PreSubclassWindow cannot take the
        // object. CreateEx later reads the cleared pointer as a sign that the object was claimed.
        state.pWndInit = nullptr;
        pWnd->SubclassWindow(pcwp->hwnd);
    }
    // Passed on in either case, so that other hooks in the chain still see the message.
    return ::CallNextHookEx(state.hHookCreate, nCode, wParam, lParam);
}
} // namespace

// For windows made without CreateEx. It overwrites any object already pending, and the caller ends
// the stretch with AfxUnhookWindowCreate.
void AfxHookWindowCreate(CWnd* pWnd)
{
    WndState().pWndInit = pWnd;
}

// FALSE means that the object was still waiting: no window claimed it, and it has no handle from
// this creation.
BOOL AfxUnhookWindowCreate()
{
    WndThreadState& state = WndState();
    if (state.pWndInit != nullptr)
    {
        state.pWndInit = nullptr;
        return FALSE;
    }
    return TRUE;
}

// The object stops being pending even when SubclassWindow then fails, so a second call does not
// try it again.
CWnd* AfxAttachPendingWindow(HWND hWnd)
{
    WndThreadState& state = WndState();
    CWnd* pWnd = state.pWndInit;
    if (pWnd == nullptr || CWnd::FromHandlePermanent(hWnd) != nullptr)
        return nullptr;
    state.pWndInit = nullptr;
    if (!pWnd->SubclassWindow(hWnd))
        return nullptr;
    return pWnd;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
    {
        // The first message of a window CreateEx is making: it belongs to that object.
        WndThreadState& state = WndState();
        pWnd = state.pWndInit;
        // Neither an object nor a pending one: for example a window whose object has been detached
        // while AfxWndProc is still its procedure.
        if (pWnd == nullptr)
            return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
        state.pWndInit = nullptr;
        // Attached before PreSubclassWindow, so that an override can already use m_hWnd. No
        // procedure is swapped here, because the window already runs AfxWndProc.
        pWnd->Attach(hWnd);
        pWnd->PreSubclassWindow();
    }
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    WndThreadState& state = WndState();
    // Handlers send messages of their own, which come back through here. The copy lets the outer
    // handler's Default() find its own message again: if OnSize sets a window's text, WM_SIZE is
    // back in place once WM_SETTEXT returns.
    MSG oldState = state.lastSentMsg;
    state.lastSentMsg.hwnd = hWnd;
    state.lastSentMsg.message = nMsg;
    state.lastSentMsg.wParam = wParam;
    state.lastSentMsg.lParam = lParam;

    LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);

    // Compares pointers without touching *pWnd: PostNcDestroy may have deleted the object, and in
    // that case the handle has already left the map.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd)
    {
        // A WM_NCDESTROY handler that did not call the base: the window is gone all the same.
        pWnd->Detach();
    }
    state.lastSentMsg = oldState;
    return lResult;
}

// Maps.

CWnd::~CWnd()
{
    // Only the object registered for the handle destroys the window. A stack wrapper that borrowed
    // the handle fails this test.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this)
    {
        // Destroyed with its window still there: destroy the window (its messages reach only
        // the CWnd part now).
        DestroyWindow();
    }
}

// Without a permanent object the result is a temporary wrapper, which DeleteTempMap deletes later.
// Store the HWND, not this pointer.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    return WndMap().FromHandle(hWnd);
}

// Makes no wrapper, so nullptr means that no object is attached on this thread. The ownership
// checks in this code rest on that.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    return WndMap().LookupPermanent(hWnd);
}

void CWnd::DeleteTempMap()
{
    WndMap().DeleteTemp();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    ASSERT(m_hWnd == nullptr);
    // A window has at most one permanent object per thread; a second Attach is refused and leaves
    // m_hWnd null.
    if (hWndNew == nullptr || FromHandlePermanent(hWndNew) != nullptr)
        return FALSE;
    m_hWnd = hWndNew;
    WndMap().SetPermanent(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    // A wrapper that only borrowed the handle must not remove the entry of the real object.
    if (hWnd != nullptr && FromHandlePermanent(hWnd) == this)
        WndMap().RemoveHandle(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Attach comes before the procedure is swapped: AfxWndProc finds the object through the map,
    // so the entry must exist when its first message arrives.
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC* lplpfn = GetSuperWndProcAddr();
    WNDPROC oldWndProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // Storing AfxWndProc as the former procedure would make DefWindowProc call back into
    // AfxWndProc without end, so the slot is left alone when the window already ran it.
    if (oldWndProc != &AfxWndProc)
        *lplpfn = oldWndProc;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (pParent == nullptr)
        return FALSE;
    HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return hWndControl != nullptr && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow()
{
    WNDPROC* lplpfn = GetSuperWndProcAddr();
    // The slot is empty for a window that ran AfxWndProc from the start. It is then only detached,
    // and its further messages go to ::DefWindowProc.
    if (*lplpfn != nullptr)
    {
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*lplpfn));
        *lplpfn = nullptr;
    }
    return Detach();
}

// Creation.

int AfxRectWidth(const RECT& rect)
{
    // The marker stands for a default placement, and subtracting it would give a meaningless size:
    // with right at 0 the difference is 2147483648, which an int cannot hold.
    if (rect.left == CW_USEDEFAULT)
        return CW_USEDEFAULT;
    // Subtracted in 64 bits so that far-apart edges cannot overflow in the middle: left 100 and
    // right 740 give 640.
    return static_cast<int>(static_cast<int64_t>(rect.right) - rect.left);
}

int AfxRectHeight(const RECT& rect)
{
    // Looks at top alone, so a rectangle can use the default horizontally and still have a
    // computed height.
    if (rect.top == CW_USEDEFAULT)
        return CW_USEDEFAULT;
    return static_cast<int>(static_cast<int64_t>(rect.bottom) - rect.top);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // WS_CHILD is always added. For a child window Windows reads the menu argument as the control
    // id, which is why nID is passed there.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, AfxRectWidth(rect),
                    AfxRectHeight(rect), AfxSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, AfxRectWidth(rect),
                    AfxRectHeight(rect), AfxSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    ASSERT(m_hWnd == nullptr);
    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // An override may change any field, so from here on the code reads cs and no longer the
    // arguments.
    if (!PreCreateWindow(cs))
    {
        // Objects that delete themselves in PostNcDestroy are released on failure as well. After
        // FALSE the caller must not assume that such an object still exists.
        PostNcDestroy();
        return FALSE;
    }

    WndThreadState& state = WndState();
    // CreateEx nests when a creation handler makes child windows, so the outer call's state is
    // saved here and put back afterwards.
    CWnd* pOldInit = state.pWndInit;
    state.pWndInit = this;
    // A class with a procedure of its own (a control) is subclassed at its first message.
    HHOOK hOldHook = state.hHookCreate;
    LPCTSTR lpszOldClass = state.lpszInitClass;
    HWND hWndOldParent = state.hWndInitParent;
    HHOOK hHook = nullptr;
    WNDPROC pfnClassProc = cs.lpszClass != nullptr ? ClassProcedure(cs.lpszClass, cs.hInstance) : nullptr;
    // Windows of classes that use AfxWndProc need no hook: that procedure picks up the pending
    // object itself.
    if (pfnClassProc != nullptr && pfnClassProc != &AfxWndProc)
    {
        // Limited to this thread and removed as soon as CreateWindowEx returns. If it cannot be
        // set, creation goes on and the window is subclassed further down.
        hHook = ::SetWindowsHookEx(WH_CALLWNDPROC, CreateHookProc, nullptr, ::GetCurrentThreadId());
        if (hHook != nullptr)
        {
            state.hHookCreate = hHook;
            state.lpszInitClass = cs.lpszClass;
            state.hWndInitParent = (cs.style & WS_CHILD) ? cs.hwndParent : nullptr;
        }
    }
    HWND hWnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                 cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (hHook != nullptr)
    {
        ::UnhookWindowsHookEx(hHook);
        // An outer CreateEx may still have its own hook in place and relies on these values.
        state.hHookCreate = hOldHook;
        state.lpszInitClass = lpszOldClass;
        state.hWndInitParent = hWndOldParent;
    }
    // Must be read before the next line puts the outer object back. Still pending means that no
    // message has attached this object.
    BOOL bNeverAttached = state.pWndInit == this;
    state.pWndInit = pOldInit;

    if (hWnd == nullptr)
    {
        // Made no window: an object that never got a message cleans up here (one that was
        // attached and then refused has had its WM_NCDESTROY already).
        if (bNeverAttached)
            PostNcDestroy();
        return FALSE;
    }
    if (bNeverAttached)
    {
        // A class with a procedure of its own that got no message while being made: subclass
        // it now.
        if (!SubclassWindow(hWnd))
        {
            ::DestroyWindow(hWnd);
            // The object is not attached to this window, so no WM_NCDESTROY reaches it and the
            // clean-up is called by hand.
            PostNcDestroy();
            return FALSE;
        }
    }
    // FALSE if the object no longer holds this window, for instance because a creation handler
    // detached it.
    return m_hWnd == hWnd;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Filled in before CreateEx looks up the class procedure, so a window without a class name
    // gets AfxWnd and needs no hook.
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxGetWndClassName();
    return TRUE;
}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT)
{
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle() & ~WS_EX_CLIENTEDGE);
    // The client edge was left out of the call above and is added here as 2 pixels on each side: a
    // 100 by 50 client area without other borders becomes 104 by 54.
    if (GetExStyle() & WS_EX_CLIENTEDGE)
        ::InflateRect(lpClientRect, 2, 2);
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    if (FromHandlePermanent(m_hWnd) != this)
    {
        // A temporary wrapper or an object whose window is not ours to track.
        return ::DestroyWindow(m_hWnd);
    }
    // WM_NCDESTROY arrives inside ::DestroyWindow and may delete this object, so no member may be
    // used after the call.
    HWND hWnd = m_hWnd;
    BOOL bResult = ::DestroyWindow(hWnd);
    // WM_NCDESTROY has detached the object; when the window could not be destroyed the
    // object stays attached.
    return bResult;
}

// Message handling.

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    // FALSE from OnWndMsg means that nobody took the message. An override that handles one must
    // return its result without letting it reach DefWindowProc.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND)
    {
        // An unclaimed command returns FALSE and so still reaches DefWindowProc.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
    }
    else if (message == WM_NOTIFY)
    {
        const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
        if (pNMHDR == nullptr || pNMHDR->hwndFrom == nullptr || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
    }
    else
    {
        // Every WM_CTLCOLOR* message goes to the one ON_WM_CTLCOLOR entry.
        UINT nMsg = message;
        int nCtlColor = 0;
        // The offset from the first of these messages is the control type: WM_CTLCOLOREDIT
        // (0x0133) minus WM_CTLCOLORMSGBOX (0x0132) gives 1, which is CTLCOLOR_EDIT.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        {
            nMsg = MORVANE_WM_CTLCOLOR;
            nCtlColor = static_cast<int>(message - WM_CTLCOLORMSGBOX);
        }
        else if (message >= WM_REFLECT_BASE + WM_CTLCOLORMSGBOX && message <= WM_REFLECT_BASE + WM_CTLCOLORSTATIC)
        {
            nMsg = WM_REFLECT_BASE + MORVANE_WM_CTLCOLOR;
            nCtlColor = static_cast<int>(message - WM_REFLECT_BASE - WM_CTLCOLORMSGBOX);
        }

        const AFX_MSGMAP_ENTRY* lpEntry = nullptr;
        // Searches from the most derived class towards the base and stops at the first
        // window-message entry, so a derived handler hides the one it inherits.
        for (const AFX_MSGMAP* pMessageMap = GetMessageMap(); pMessageMap != nullptr && lpEntry == nullptr;
             pMessageMap = pMessageMap->pfnGetBaseMap != nullptr ? pMessageMap->pfnGetBaseMap() : nullptr)
        {
            lpEntry = FindMessageEntry(pMessageMap->lpEntries, nMsg, 0, 0);
            if (lpEntry != nullptr && lpEntry->nSig != AfxSig_msg && lpEntry->nSig != AfxSig_regmsg)
                lpEntry = nullptr;  // thread messages are not window messages
        }
        if (lpEntry == nullptr)
            return FALSE;
        // Carries the message as received rather than the merged nMsg, so the original
        // WM_CTLCOLOR* value is still known to the handler's call.
        AFX_MSGCALL call = {message, wParam, lParam, 0, nCtlColor, nullptr, 0};
        lpEntry->pfn(this, call);
        lResult = call.lResult;
    }
    if (pResult != nullptr)
        *pResult = lResult;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC* lplpfn = GetSuperWndProcAddr();
    // The former procedure may be a special handle instead of a plain address, so it has to go
    // through CallWindowProc and must not be called directly.
    if (*lplpfn != nullptr)
        return ::CallWindowProc(*lplpfn, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Replays the message with its original parameters. A handler that changed its arguments and
    // wants the change to count must call DefWindowProc itself.
    const MSG& msg = WndState().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

const MSG* CWnd::GetCurrentMessage()
{
    // Points at live thread state, which holds a different message while a nested one is handled.
    // Copy it if it is needed across a send.
    return &WndState().lastSentMsg;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl == nullptr)
    {
        // A menu item or an accelerator: a command that has become disabled is not carried out.
        if (nID == 0)
            return FALSE;
        if (!AfxIsCommandEnabled(this, nID))
            return TRUE;
        // The high word is 0 for a menu item and 1 for an accelerator; using one code for both
        // lets a single command entry serve them.
        nCode = CN_COMMAND;
    }
    else
    {
        // A control's notification: the control may handle it itself.
        if (ReflectChildMsg(hWndCtrl, WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
        // Tested after reflection, so a control with id 0 can still answer its own notification,
        // though the parent has no id to map it by.
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    UINT nID = static_cast<UINT>(pNMHDR->idFrom);
    int nCode = static_cast<int>(pNMHDR->code);
    if (ReflectChildMsg(hWndCtrl, WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    AFX_NOTIFY notify = {pResult, pNMHDR};
    // The message goes into the high word, which keeps WM_NOTIFY codes apart from WM_COMMAND codes
    // of the same value: NM_CLICK (-2) becomes 0x004EFFFE.
    return OnCmdMsg(nID, MAKELONG(nCode, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::ReflectChildMsg(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only a control with a permanent object can answer. A plain system control gives FALSE, and
    // the parent goes on as usual.
    CWnd* pWnd = FromHandlePermanent(hWndChild);
    if (pWnd == nullptr)
        return FALSE;
    return pWnd->OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message)
    {
    case WM_COMMAND:
    {
        int nCode = HIWORD(wParam);
        // The qualified call skips overrides of OnCmdMsg, which could route the notification to
        // other targets. Id 0 stands for the control itself.
        if (CCmdTarget::OnCmdMsg(0, MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr))
        {
            if (pResult != nullptr)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY:
    {
        NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        int nCode = static_cast<int>(pNMHDR->code);
        AFX_NOTIFY notify = {pResult, pNMHDR};
        return CCmdTarget::OnCmdMsg(0, MAKELONG(nCode, WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
        // The added base separates a message handed back by the parent from the control's own: a
        // control can receive its own WM_HSCROLL, and that must not reach its reflection handler.
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
        return FALSE;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    // Climbs from the target window, so the innermost object gets the first chance. A thread
    // message has no window, skips the loop and gives FALSE.
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd))
    {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        // Tested after the call, so the stop window itself is still asked. With nullptr the walk
        // goes on to the top.
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    BOOL bOK = FALSE;
    // Only CUserException counts as failed validation; other exceptions pass to the caller. Values
    // that DoDataExchange stored before the failing control keep their new contents.
    try
    {
        DoDataExchange(&dx);
        bOK = TRUE;
    }
    catch (CUserException* e)
    {
        // The user has been told what is wrong; the focus is on the control.
        e->Delete();
    }
    return bOK;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CCmdUI state;
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild != nullptr; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT))
    {
        int nID = ::GetDlgCtrlID(hWndChild);
        // Unnumbered controls have nothing to look up, and an id above 0xFFFF does not fit the 16
        // bits that WM_COMMAND has for it.
        if (nID == 0 || nID == -1 || nID > 0xFFFF)
            continue;
        // Temporary wrappers will do here, so controls without an object of their own are enabled
        // and disabled as well.
        CWnd* pWndChild = FromHandle(hWndChild);
        state.m_pOther = pWndChild;
        state.m_nID = static_cast<UINT>(nID);
        // The control itself may answer (a reflected update handler).
        if (pWndChild->CCmdTarget::OnCmdMsg(0, MAKELONG(0xFFFF, WM_COMMAND + WM_REFLECT_BASE), &state, nullptr))
            continue;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild != nullptr; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT))
    {
        // With bOnlyPerm the objects are called directly and windows without one are passed over,
        // although their children are still visited below.
        if (bOnlyPerm)
        {
            CWnd* pWnd = FromHandlePermanent(hWndChild);
            if (pWnd != nullptr)
                AfxCallWndProc(pWnd, pWnd->m_hWnd, message, wParam, lParam);
        }
        else
        {
            ::SendMessage(hWndChild, message, wParam, lParam);
        }
        if (bDeep && ::GetTopWindow(hWndChild) != nullptr)
        {
            // A stack object borrows the child's handle so that the recursion works even where the
            // child has no object. The handle is cleared again before the destructor runs.
            CWnd wndChild(hWndChild);
            wndChild.SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
            wndChild.m_hWnd = nullptr;
        }
    }
}

LRESULT CWnd::OnQueryAfxWndProc(WPARAM, LPARAM)
{
    // A window that does not know this message normally answers 0, so 1 tells the sender that the
    // window runs through AfxWndProc.
    return 1;
}

// Modal loops.

int CWnd::RunModalLoop(DWORD dwFlags)
{
    // A test harness has the dialogs of a stretch that nothing drives cancelled as they open.
    if (HeadlessModalLoopCancelled(m_hWnd))
    {
        m_nModalResult = IDCANCEL;
        m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
        return m_nModalResult;
    }
    // WF_CONTINUEMODAL keeps the loop going until EndModalLoop clears it.
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    CWinThread* pThread = AfxGetThread();
    MSG msgLocal = {};
    // PumpMessage stores into the thread's m_msgCur, so the loop must look at the same structure;
    // the local one serves a thread without a CWinThread.
    MSG* pMsg = pThread != nullptr ? &pThread->m_msgCur : &msgLocal;
    // Kept because m_hWnd becomes null when the window is destroyed inside the loop, while this
    // copy can still be tested with IsWindow.
    HWND hWnd = m_hWnd;

    for (;;)
    {
        while (bIdle && !::PeekMessage(pMsg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (bShowIdle)
            {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent != nullptr && lIdleCount == 0)
                ::SendMessage(hWndParent, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */, reinterpret_cast<LPARAM>(m_hWnd));
            // WM_KICKIDLE takes the place of OnIdle in a modal loop; a nonzero answer asks for
            // another round with the next count. With MLF_NOKICKIDLE the message is not sent and
            // idling ends after one round.
            if ((dwFlags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, 0, lIdleCount++))
                bIdle = FALSE;
            // An idle handler may have ended the dialog; without this test the loop would go on to
            // wait for a message.
            if (!ContinueModal())
                goto ExitModal;
        }
        do
        {
            BOOL bGot;
            if (pThread != nullptr)
            {
                bGot = pThread->PumpMessage();
            }
            else
            {
                bGot = ::GetMessage(pMsg, nullptr, 0, 0);
                // With no stop window, every object from the target up to the top may translate
                // the message.
                if (bGot && !WalkPreTranslateTree(nullptr, pMsg))
                {
                    ::TranslateMessage(pMsg);
                    ::DispatchMessage(pMsg);
                }
            }
            if (!bGot)
            {
                // WM_QUIT ends the modal loop and, posted again, the outer one.
                ::PostQuitMessage(static_cast<int>(pMsg->wParam));
                // Destroying the window may have deleted this object, so the flags are touched
                // only while the window exists.
                if (::IsWindow(hWnd))
                    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return -1;
            }
            if (!::IsWindow(hWnd) || !ContinueModal())
                goto ExitModal;
            // Nested loops share m_msgCur, so after a handler has run another modal loop this
            // tests the last message of that loop.
            if (pThread != nullptr ? pThread->IsIdleMessage(pMsg) : pMsg->message != WM_PAINT)
            {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessage(pMsg, nullptr, 0, 0, PM_NOREMOVE));
    }

ExitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return m_nModalResult;
}

void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    // The loop does not stop here but at its next ContinueModal test, after the current handler
    // returns. Without a running loop only the result is stored.
    if (m_nFlags & WF_CONTINUEMODAL)
    {
        m_nFlags &= ~WF_CONTINUEMODAL;
        // Wakes the loop if it waits for a message.
        ::PostMessage(m_hWnd, WM_NULL, 0, 0);
    }
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop)
{
    // An owner has to be a top-level window, so a child is replaced by the first ancestor without
    // WS_CHILD: a button passed as parent yields its dialog.
    HWND hWnd = pParent != nullptr ? pParent->m_hWnd : nullptr;
    if (hWnd == nullptr)
    {
        CWnd* pMainWnd = AfxGetMainWnd();
        hWnd = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
    }
    // The top-level window of the parent owns it.
    while (hWnd != nullptr && (::GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    HWND hWndTop = hWnd;
    if (pWndTop != nullptr)
    {
        *pWndTop = nullptr;
        if (hWndTop != nullptr && ::IsWindowEnabled(hWndTop) && hWndTop != hWnd)
            *pWndTop = hWndTop;
    }
    return hWnd != nullptr ? FromHandle(hWnd) : nullptr;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return AfxShowMessageBox(lpszText, lpszCaption != nullptr ? lpszCaption : AfxGetAppName(), nType, 0);
}

// The tree.

CWnd* CWnd::GetOwner() const
{
    // An owner set explicitly wins over the parent window.
    return m_hWndOwner != nullptr ? FromHandle(m_hWndOwner) : GetParent();
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    HWND hWndParent = m_hWnd;
    HWND hWndT;
    // For a popup, ::GetParent answers its owner, so the climb continues past it: a dialog owned
    // by the main frame gives the frame, not the dialog.
    while ((hWndT = ::GetParent(hWndParent)) != nullptr)
        hWndParent = hWndT;
    return FromHandle(hWndParent);
}

CWnd* CWnd::GetTopLevelOwner() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    HWND hWndOwner = m_hWnd;
    HWND hWndT;
    // Follows owner links only. A child window has no owner, so it is returned itself, not its
    // top-level window.
    while ((hWndT = ::GetWindow(hWndOwner, GW_OWNER)) != nullptr)
        hWndOwner = hWndT;
    return FromHandle(hWndOwner);
}

CFrameWnd* CWnd::GetParentFrame() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    // Starts above this window, so a frame does not find itself; GetTopLevelFrame relies on that
    // to climb.
    CWnd* pParentWnd = GetParent();
    while (pParentWnd != nullptr)
    {
        if (pParentWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(pParentWnd);
        pParentWnd = pParentWnd->GetParent();
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    CWnd* pFrameWnd = const_cast<CWnd*>(this);
    if (!IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        pFrameWnd = GetParentFrame();
    if (pFrameWnd != nullptr)
    {
        CFrameWnd* pTemp;
        // Frames can be nested, as an MDI child is inside the main frame, so the climb ends at the
        // outermost one.
        while ((pTemp = pFrameWnd->GetParentFrame()) != nullptr)
            pFrameWnd = pTemp;
    }
    return static_cast<CFrameWnd*>(pFrameWnd);
}

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    // The search below a child, through a stack object that borrows the child's handle (and
    // gives it back, so the window stays).
    auto DescendantBelow = [nID, bOnlyPerm](HWND hWnd) {
        CWnd wndTemp(hWnd);
        CWnd* pWnd = wndTemp.GetDescendantWindow(nID, bOnlyPerm);
        wndTemp.m_hWnd = nullptr;
        return pWnd;
    };
    HWND hWndChild = ::GetDlgItem(m_hWnd, nID);
    if (hWndChild != nullptr)
    {
        if (::GetTopWindow(hWndChild) != nullptr)
        {
            // A child with children of its own: a deeper one with the id comes first.
            if (CWnd* pWnd = DescendantBelow(hWndChild))
                return pWnd;
        }
        // With bOnlyPerm, a match without a permanent object does not end the search; the loop
        // below looks further down.
        CWnd* pWnd = bOnlyPerm ? FromHandlePermanent(hWndChild) : FromHandle(hWndChild);
        if (pWnd != nullptr)
            return pWnd;
    }
    // Reached when no direct child settled the search. Only children with windows of their own are
    // entered, so the tree is searched depth first in z-order.
    for (hWndChild = ::GetTopWindow(m_hWnd); hWndChild != nullptr; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT))
    {
        if (::GetTopWindow(hWndChild) == nullptr)
            continue;
        if (CWnd* pWnd = DescendantBelow(hWndChild))
            return pWnd;
    }
    return nullptr;
}

// Styles and text.

namespace
{
BOOL ModifyStyleImpl(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLong(hWnd, nStyleOffset));
    // Bits are removed before others are added, so a bit in both masks ends up set: 0x3 with 0x1
    // removed and 0x5 added gives 0x7.
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    // FALSE means that the style was already as wanted; no redraw is triggered then.
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLong(hWnd, nStyleOffset, static_cast<LONG>(dwNewStyle));
    // Windows caches frame data, so a changed border or caption shows only after a call such as
    // this one with SWP_FRAMECHANGED in nFlags.
    if (nFlags != 0)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}
} // namespace

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleImpl(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleImpl(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

CString AfxGetWindowText(HWND hWnd)
{
    int nLen = ::GetWindowTextLength(hWnd);
    CString str;
    LPTSTR pBuffer = str.GetBufferSetLength(nLen);
    int nCopied = ::GetWindowText(hWnd, pBuffer, nLen + 1);
    // The reported length can exceed the text actually copied, so the string is cut to the copied
    // count.
    str.ReleaseBuffer(nCopied < 0 ? 0 : nCopied);
    return str;
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = AfxGetWindowText(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    ::SetWindowText(::GetDlgItem(m_hWnd, nID), lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    HWND hWnd = ::GetDlgItem(m_hWnd, nID);
    // Emptied before the lookup, so a missing control gives an empty string instead of the
    // caller's old text.
    rString.Empty();
    if (hWnd == nullptr)
        return 0;
    CWnd wndTemp(hWnd);
    wndTemp.GetWindowText(rString);
    wndTemp.m_hWnd = nullptr;
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString str;
    // The same bits read differently: 0xFFFFFFFF is shown as "-1" when signed and as "4294967295"
    // when not.
    if (bSigned)
        str.Format(_T("%d"), static_cast<int>(nValue));
    else
        str.Format(_T("%u"), nValue);
    SetDlgItemText(nID, str);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    // Set first, so that every early return below reports failure. Without lpTrans, a real 0 and
    // bad input look the same.
    if (lpTrans != nullptr)
        *lpTrans = FALSE;
    CString str;
    GetDlgItemText(nID, str);
    str.Trim();
    int nLen = str.GetLength();
    if (nLen == 0)
        return 0;
    int i = 0;
    bool bNegative = false;
    if (str[0] == '-' || str[0] == '+')
    {
        // An unsigned field refuses a minus sign but accepts a plus.
        if (!bSigned && str[0] == '-')
            return 0;
        bNegative = str[0] == '-';
        i = 1;
    }
    // A sign with no digits after it is not a number.
    if (i >= nLen)
        return 0;
    int64_t nValue = 0;
    for (; i < nLen; ++i)
    {
        TCHAR ch = str[i];
        if (ch < '0' || ch > '9')
            return 0;
        // The range is tested after each digit, so a long string cannot overflow the 64-bit value.
        // "-2147483648" passes, "2147483648" fails when signed, and "12a" fails at the letter.
        nValue = nValue * 10 + (ch - '0');
        // Out of range for the type: not translated.
        if ((bSigned && nValue > (bNegative ? 2147483648LL : 2147483647LL)) || (!bSigned && nValue > 4294967295LL))
            return 0;
    }
    if (lpTrans != nullptr)
        *lpTrans = TRUE;
    // A negative result travels in the unsigned return type: -5 becomes 4294967291, and the caller
    // casts it back to int.
    return static_cast<UINT>(bNegative ? -nValue : nValue);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    // Checks each id in the range, so the group's buttons need consecutive ids. The first checked
    // one wins; 0 means none.
    for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID)
    {
        if (::IsDlgButtonChecked(m_hWnd, nID))
            return nID;
    }
    return 0;
}

// Geometry.

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

// A RECT is laid out as two POINTs, left with top and right with bottom, so each corner is
// converted in place.
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CRect rcDlg;
    GetWindowRect(&rcDlg);
    CRect rcArea;
    HWND hWndCenter = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : nullptr;
    // A child is centred over its parent, a top-level window over its owner.
    if (hWndCenter == nullptr)
        hWndCenter = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    MONITORINFO mi = {};
    // GetMonitorInfo fails unless the size is filled in first.
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    CRect rcCenter;
    // A child is positioned in its parent's client coordinates, so both rectangles are expressed
    // in that system; a top-level window uses screen coordinates.
    if (GetStyle() & WS_CHILD)
    {
        ::GetClientRect(::GetParent(m_hWnd), &rcArea);
        if (hWndCenter != nullptr)
        {
            ::GetClientRect(hWndCenter, &rcCenter);
            ::MapWindowPoints(hWndCenter, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rcCenter), 2);
        }
        else
        {
            rcCenter = rcArea;
        }
    }
    else
    {
        rcArea = mi.rcWork;
        // A hidden or minimized owner has no useful position, so the work area is used instead.
        if (hWndCenter != nullptr && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter))
            ::GetWindowRect(hWndCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }

    // With an owner from 100 to 900 and a window 300 wide, the middle is 500 and the left edge
    // 350.
    int xLeft = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int yTop = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    // Kept inside the work area (or the parent's client area).
    if (xLeft + rcDlg.Width() > rcArea.right)
        xLeft = rcArea.right - rcDlg.Width();
    // Checked after the right edge, so a window wider than the area keeps its left side visible;
    // the top edge below is treated likewise.
    if (xLeft < rcArea.left)
        xLeft = rcArea.left;
    if (yTop + rcDlg.Height() > rcArea.bottom)
        yTop = rcArea.bottom - rcDlg.Height();
    if (yTop < rcArea.top)
        yTop = rcArea.top;
    SetWindowPos(nullptr, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC == nullptr)
        return 0;
    // Only the device context is given back. The wrapper still holds the handle, so the caller
    // must not draw through it afterwards.
    HDC hDC = pDC->m_hDC;
    return ::ReleaseDC(m_hWnd, hDC);
}

// Handler defaults.

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // A result of -1 from WM_CREATE makes Windows destroy the window, and CreateWindowEx then
    // returns null.
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnNcDestroy()
{
    // The main window of a thread going away ends the thread's message loop.
    CWinThread* pThread = AfxGetThread();
    if (pThread != nullptr && pThread->m_pMainWnd == this)
    {
        ::PostQuitMessage(0);
        // Cleared at once, because the object may be deleted by PostNcDestroy below and the thread
        // would keep a dangling pointer.
        pThread->m_pMainWnd = nullptr;
    }
    if (pThread != nullptr && pThread->m_pActiveWnd == this)
        pThread->m_pActiveWnd = nullptr;

    // Noted before Default() so that a change of procedure during this last message can be seen
    // afterwards.
    LONG_PTR pfnWndProc = ::GetWindowLongPtr(m_hWnd, GWLP_WNDPROC);
    Default();
    // Give the window back its own procedure if nobody subclassed it since.
    WNDPROC* lplpfn = GetSuperWndProcAddr();
    if (::GetWindowLongPtr(m_hWnd, GWLP_WNDPROC) == pfnWndProc && *lplpfn != nullptr)
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*lplpfn));
    *lplpfn = nullptr;
    Detach();
    // Must come last: an override may delete the object here, so nothing may touch it afterwards.
    PostNcDestroy();
}

// The default for WM_CLOSE destroys the window, so an override that wants to keep it open must not
// call this.
void CWnd::OnClose()
{
    Default();
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnSizing(UINT, LPRECT)
{
    Default();
}

void CWnd::OnMove(int, int)
{
    Default();
}

// The default marks the window as painted. An override that neither paints nor calls this gets
// WM_PAINT again and again.
void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnNcPaint()
{
    Default();
}

// The default fills with the class brush. The AfxWnd class has none, so its windows must paint
// their own background.
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    Default();
}

LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}

BOOL CWnd::OnNcActivate(BOOL)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcRButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcRButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}

void CWnd::OnActivateApp(BOOL, DWORD)
{
    Default();
}

int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    return static_cast<int>(Default());
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnEnable(BOOL)
{
    Default();
}

void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonDblClk(UINT, CPoint)
{
    Default();
}

// The default hands an unused wheel message on to the parent window, so an override that ignores
// it should call this.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnMouseLeave()
{
    Default();
}

void CWnd::OnMouseHover(UINT, CPoint)
{
    Default();
}

void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}

void CWnd::OnCancelMode()
{
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysChar(UINT, UINT, UINT)
{
    Default();
}

UINT CWnd::OnGetDlgCode()
{
    return static_cast<UINT>(Default());
}

// Moving, sizing, closing and the other system-menu actions are carried out by the default; an
// override that skips it for a command disables that command.
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    // A scroll bar control may handle its own scrolling.
    const MSG& msg = WndState().lastSentMsg;
    // The window's own scroll bars come without a control handle, so there is nothing to reflect
    // and the message goes straight to the default.
    if (pScrollBar != nullptr && ReflectChildMsg(reinterpret_cast<HWND>(msg.lParam), msg.message, msg.wParam, msg.lParam, nullptr))
        return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    const MSG& msg = WndState().lastSentMsg;
    if (pScrollBar != nullptr && ReflectChildMsg(reinterpret_cast<HWND>(msg.lParam), msg.message, msg.wParam, msg.lParam, nullptr))
        return;
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    // The control may choose its own colours.
    const MSG& msg = WndState().lastSentMsg;
    LRESULT lResult = 0;
    // If the control answers, its brush is final and the parent's default colours are not asked
    // for.
    if (pWnd != nullptr && ReflectChildMsg(pWnd->m_hWnd, msg.message, msg.wParam, msg.lParam, &lResult))
        return reinterpret_cast<HBRUSH>(lResult);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // An owner-drawn control draws itself (menus are drawn by their owner's own handler).
    const MSG& msg = WndState().lastSentMsg;
    if (lpDrawItemStruct != nullptr && lpDrawItemStruct->CtlType != ODT_MENU &&
        ReflectChildMsg(lpDrawItemStruct->hwndItem, msg.message, msg.wParam, msg.lParam, nullptr))
        return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    const MSG& msg = WndState().lastSentMsg;
    // WM_MEASUREITEM carries no control handle, unlike WM_DRAWITEM, so the control is looked up by
    // its id.
    if (lpMeasureItemStruct != nullptr && lpMeasureItemStruct->CtlType != ODT_MENU &&
        ReflectChildMsg(::GetDlgItem(m_hWnd, nIDCtl), msg.message, msg.wParam, msg.lParam, nullptr))
        return;
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}

void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}

// The default turns this message into WM_SIZE and WM_MOVE; an override that does not call it gets
// no OnSize or OnMove.
void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}

void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}

void CWnd::OnMenuSelect(UINT, UINT, HMENU)
{
    Default();
}

BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnSettingChange(UINT, LPCTSTR)
{
    Default();
}

void CWnd::OnSysColorChange()
{
    Default();
}

void CWnd::OnStyleChanged(int, LPSTYLESTRUCT)
{
    Default();
}

void CWnd::OnStyleChanging(int, LPSTYLESTRUCT)
{
    Default();
}

void CWnd::OnParentNotify(UINT, LPARAM)
{
    Default();
}

// The default answers TRUE, which lets the session end; an override returns FALSE to object.
BOOL CWnd::OnQueryEndSession()
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnEndSession(BOOL)
{
    Default();
}

void CWnd::OnSetFont(CFont*, BOOL)
{
    Default();
}

void CWnd::OnDropFiles(HDROP)
{
    Default();
}
