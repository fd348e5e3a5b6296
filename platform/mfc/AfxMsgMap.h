/*
 * Turns a class's list of handlers into a constant table, each row pairing a message key with a
 * small function that decodes the arguments and calls one member function. A dispatcher fills an
 * AFX_MSGCALL, picks a row and calls its pfn; the BOOL tells whether the message was taken and
 * lResult carries the answer. Tables are chained from derived to base class through pfnGetBaseMap.
 * The entry macros work only between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP, because they use the
 * ThisClass alias and add rows to the array opened there.
 */
#pragma once

// Message maps: the tables that send window messages, commands, command-UI updates and
// notifications to a class's handlers, and the macros that build them.
// Each entry carries a small dispatch function made by its macro, which unpacks wParam and
// lParam into the handler's MFC arguments (OnLButtonDown(UINT nFlags, CPoint point), ...)
// and calls the handler on the object; the compiler checks every handler's signature.
// A class declares its map with DECLARE_MESSAGE_MAP() and defines it between
// BEGIN_MESSAGE_MAP(theClass, baseClass) and END_MESSAGE_MAP(); handlers are named without
// their class (ON_COMMAND(ID_FILE_NEW, OnFileNew)). Maps are constant tables: [any].

#include "WinTypes.h"
#include "AfxPriv.h"
#include "WinMessages.h"

// A forward declaration is enough here, since the casts to a handler's class happen where the
// macros are expanded. At that point the class, and wrappers such as CWnd or CDC that its entries
// use, must be complete.
class CCmdTarget;

#define afx_msg

// Command notification codes for OnCmdMsg.
#define CN_COMMAND 0
// As a UINT this is 0xFFFFFFFF, outside the 0 to 65535 that ON_CONTROL stores, so an update row
// cannot be confused with a control notification although both use WM_COMMAND.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))

// What a dispatch function gets: the message and, for commands and notifications, the id,
// the code and the extra argument (CCmdUI*, AFX_NOTIFY*). lResult carries the answer back.
struct AFX_MSGCALL
{
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;
    // Also carries the control-colour kind for the ON_WM_CTLCOLOR entries, which pass it to the
    // handler as nCtlColor.
    int nCode;
    // Untyped: the row decides the cast, to CCmdUI* for update rows and to AFX_NOTIFY* for
    // notification rows. The caller must therefore match it to the kind of row it calls.
    void* pExtra;
    // Entries for handlers that return nothing mostly leave this untouched (ON_WM_PAINT, for one),
    // so the caller must give it a sensible value before the call.
    LRESULT lResult;
};

// Returns FALSE when the handler declined (ON_COMMAND_EX, ON_NOTIFY_EX, ...).
typedef BOOL (*AFX_PMSGTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

// Every dispatch function has the same signature, so nSig describes the kind of row and is not
// needed to choose how pfn is called.
enum AfxSig : UINT
{
    AfxSig_end = 0,
    AfxSig_msg,      // a window message
    AfxSig_regmsg,   // a registered window message (pnRegMessage)
    AfxSig_cmd,      // a command or control notification
    AfxSig_cmdEx,    // a command whose handler may decline
    AfxSig_cmdUI,    // a command-UI update
    AfxSig_notify,   // a WM_NOTIFY notification
    AfxSig_notifyEx, // a WM_NOTIFY notification whose handler may decline
    AfxSig_thread,   // a thread message
};

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;            // WM_*, WM_COMMAND, WM_NOTIFY, or WM_REFLECT_BASE + one of those
    UINT nCode;               // control or notification code (as a WORD), CN_UPDATE_COMMAND_UI
    UINT nID;                 // first control or command id
    // Equal to nID in entries for a single id, so single ids and ranges can be tested in the same
    // way.
    UINT nLastID;             // last id of a range
    UINT nSig;                // AfxSig
    AFX_PMSGTHUNK pfn;        // nullptr ends the table
    // An address and not a number, because a registered message gets its number at run time while
    // the table is constant. It is nullptr in rows for fixed messages.
    const UINT* pnRegMessage; // the variable holding a registered message number
};

struct AFX_MSGMAP
{
    // A function and not a table pointer, so the base class's table is built when first asked for
    // and does not depend on the initialisation order of source files.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The extra argument of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY
{
    // The handler writes its answer here; the ON_NOTIFY macros do not touch call.lResult, so the
    // two must be joined by whoever fills this structure.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled by OnCmdMsg (instead of calling the handler) when the caller only asks who would
// handle a command.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget;
    const AFX_MSGMAP_ENTRY* pEntry;
};

// Members that follow it without an access specifier are protected.
#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// GetMessageMap is virtual and finds the table of the object's real class, while GetThisMessageMap
// is static so that a derived map can name it without an object. The table sits inside a member
// function, which lets the entries' lambdas call protected and private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const \
    { \
        return GetThisMessageMap(); \
    } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() \
    { \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass; \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the row with a null pfn that stops a walk, as the table stores no length. It also closes
// the array and the function opened by BEGIN_MESSAGE_MAP, so the two macros must be used as a
// pair.
#define END_MESSAGE_MAP() \
        {0, 0, 0, 0, AfxSig_end, nullptr, nullptr}}; \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap; \
    }

// One entry whose dispatch function runs the statements given (pThis is the object as
// ThisClass, call the AFX_MSGCALL).
#define MORVANE_MSG_ENTRY(msg, code, id, lastId, sig, ...) \
    {static_cast<UINT>(msg), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), (sig), \
     [](CCmdTarget* pTarget, AFX_MSGCALL& call) -> BOOL { \
         ThisClass* pThis = static_cast<ThisClass*>(pTarget); \
         (void)pThis; \
         (void)call; \
         __VA_ARGS__ \
     }, \
     nullptr},

// Code and ids are zero because a window message is keyed by its number. The statements form the
// body of a function returning BOOL, so they must end with a return.
#define MORVANE_WM(msg, ...) MORVANE_MSG_ENTRY(msg, 0, 0, 0, AfxSig_msg, __VA_ARGS__)
#define MORVANE_WPARAM_UINT static_cast<UINT>(call.wParam)
// Both coordinates are packed in the low 32 bits of lParam, so the cast drops the upper half on
// 64-bit builds.
#define MORVANE_LPARAM_POINT CPoint(static_cast<DWORD>(call.lParam))
// The wrapper may be a temporary one that is deleted at idle time, so a handler should keep the
// HWND and not the pointer. A null handle gives a null pointer, as when focus arrives from no
// window of this thread.
#define MORVANE_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// Window messages.
#define ON_MESSAGE(message, memberFxn) \
    MORVANE_WM(message, call.lResult = pThis->memberFxn(call.wParam, call.lParam); return TRUE;)
// Written out in full because MORVANE_MSG_ENTRY always stores a null pnRegMessage. The 0xC000 is a
// placeholder at the start of the registered range; the real number is read through the pointer.
// The variable must have static storage, since the table keeps its address.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, AfxSig_regmsg, \
     [](CCmdTarget* pTarget, AFX_MSGCALL& call) -> BOOL { \
         call.lResult = static_cast<ThisClass*>(pTarget)->memberFxn(call.wParam, call.lParam); \
         return TRUE; \
     }, \
     &(nMessageVariable)},
// The handler's result is dropped and lResult stays as it was, because a message posted to a
// thread has no sender waiting for an answer.
#define ON_THREAD_MESSAGE(message, memberFxn) \
    MORVANE_MSG_ENTRY(message, 0, 0, 0, AfxSig_thread, pThis->memberFxn(call.wParam, call.lParam); return TRUE;)
// Shares AfxSig_thread with ON_THREAD_MESSAGE; a non-null pnRegMessage is what tells the two
// apart.
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, AfxSig_thread, \
     [](CCmdTarget* pTarget, AFX_MSGCALL& call) -> BOOL { \
         static_cast<ThisClass*>(pTarget)->memberFxn(call.wParam, call.lParam); \
         return TRUE; \
     }, \
     &(nMessageVariable)},

// The handler's result goes back to the system, where -1 makes the creation of the window fail.
#define ON_WM_CREATE() \
    MORVANE_WM(WM_CREATE, call.lResult = pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam)); return TRUE;)
#define ON_WM_DESTROY() MORVANE_WM(WM_DESTROY, pThis->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() MORVANE_WM(WM_NCDESTROY, pThis->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() MORVANE_WM(WM_CLOSE, pThis->OnClose(); return TRUE;)
// The low word is the client width and the high word the height: an lParam of 0x01E00280 gives cx
// 640 and cy 480.
#define ON_WM_SIZE() \
    MORVANE_WM(WM_SIZE, pThis->OnSize(MORVANE_WPARAM_UINT, static_cast<short>(LOWORD(call.lParam)), \
                                      static_cast<short>(HIWORD(call.lParam))); return TRUE;)
// The handler changes the drag rectangle in place through the pointer. As it returns nothing, the
// macro itself answers TRUE to say that the message was processed.
#define ON_WM_SIZING() \
    MORVANE_WM(WM_SIZING, pThis->OnSizing(MORVANE_WPARAM_UINT, reinterpret_cast<LPRECT>(call.lParam)); \
               call.lResult = TRUE; return TRUE;)
// The casts to short keep the sign, needed for positions left of or above the origin: a low word
// of 0xFFF8 becomes -8 and not 65528.
#define ON_WM_MOVE() \
    MORVANE_WM(WM_MOVE, pThis->OnMove(static_cast<short>(LOWORD(call.lParam)), static_cast<short>(HIWORD(call.lParam))); \
               return TRUE;)
#define ON_WM_PAINT() MORVANE_WM(WM_PAINT, pThis->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() MORVANE_WM(WM_NCPAINT, pThis->OnNcPaint(); return TRUE;)
// A nonzero answer means the background is erased; zero leaves the erase pending for the next
// BeginPaint.
#define ON_WM_ERASEBKGND() \
    MORVANE_WM(WM_ERASEBKGND, call.lResult = pThis->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam))); \
               return TRUE;)
// The handler answers by editing the rectangles in place. When wParam is FALSE, lParam points to a
// single RECT, so only the first rectangle of the structure may be used.
#define ON_WM_NCCALCSIZE() \
    MORVANE_WM(WM_NCCALCSIZE, pThis->OnNcCalcSize(static_cast<BOOL>(call.wParam), \
                                                  reinterpret_cast<NCCALCSIZE_PARAMS*>(call.lParam)); return TRUE;)
// The point is in screen coordinates, and the returned hit code decides how the system treats the
// mouse there.
#define ON_WM_NCHITTEST() \
    MORVANE_WM(WM_NCHITTEST, call.lResult = static_cast<LRESULT>(pThis->OnNcHitTest(MORVANE_LPARAM_POINT)); return TRUE;)
#define ON_WM_NCACTIVATE() \
    MORVANE_WM(WM_NCACTIVATE, call.lResult = pThis->OnNcActivate(static_cast<BOOL>(call.wParam)); return TRUE;)
// For these messages wParam is a hit-test code, not a set of key flags, and the point is in screen
// coordinates. That is the difference from MORVANE_ON_MOUSE, which otherwise unpacks in the same
// way.
#define MORVANE_ON_NCMOUSE(msg, fn) MORVANE_WM(msg, pThis->fn(MORVANE_WPARAM_UINT, MORVANE_LPARAM_POINT); return TRUE;)
#define ON_WM_NCLBUTTONDOWN() MORVANE_ON_NCMOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() MORVANE_ON_NCMOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() MORVANE_ON_NCMOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() MORVANE_ON_NCMOUSE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() MORVANE_ON_NCMOUSE(WM_NCRBUTTONUP, OnNcRButtonUp)
#define ON_WM_NCMOUSEMOVE() MORVANE_ON_NCMOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
// The low word of wParam is the activation state and the high word is nonzero for a minimised
// window. The other window may be null when it belongs to another thread.
#define ON_WM_ACTIVATE() \
    MORVANE_WM(WM_ACTIVATE, pThis->OnActivate(LOWORD(call.wParam), MORVANE_WND(call.lParam), \
                                              static_cast<BOOL>(HIWORD(call.wParam))); return TRUE;)
#define ON_WM_ACTIVATEAPP() \
    MORVANE_WM(WM_ACTIVATEAPP, pThis->OnActivateApp(static_cast<BOOL>(call.wParam), static_cast<DWORD>(call.lParam)); \
               return TRUE;)
// Here wParam is the top-level parent, and lParam holds the hit-test code (low word) and the mouse
// message (high word). The result decides whether the window is activated and whether the click is
// discarded.
#define ON_WM_MOUSEACTIVATE() \
    MORVANE_WM(WM_MOUSEACTIVATE, call.lResult = pThis->OnMouseActivate(MORVANE_WND(call.wParam), LOWORD(call.lParam), \
                                                                       HIWORD(call.lParam)); return TRUE;)
#define ON_WM_SETFOCUS() MORVANE_WM(WM_SETFOCUS, pThis->OnSetFocus(MORVANE_WND(call.wParam)); return TRUE;)
#define ON_WM_KILLFOCUS() MORVANE_WM(WM_KILLFOCUS, pThis->OnKillFocus(MORVANE_WND(call.wParam)); return TRUE;)
#define ON_WM_ENABLE() MORVANE_WM(WM_ENABLE, pThis->OnEnable(static_cast<BOOL>(call.wParam)); return TRUE;)
#define ON_WM_SHOWWINDOW() \
    MORVANE_WM(WM_SHOWWINDOW, pThis->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam)); \
               return TRUE;)
// A TRUE result ends the processing of the cursor; FALSE lets it go on, so a handler that sets its
// own cursor must return TRUE.
#define ON_WM_SETCURSOR() \
    MORVANE_WM(WM_SETCURSOR, call.lResult = pThis->OnSetCursor(MORVANE_WND(call.wParam), LOWORD(call.lParam), \
                                                               HIWORD(call.lParam)); return TRUE;)
// wParam holds the MK_* key and button flags, and the point is in client coordinates.
#define MORVANE_ON_MOUSE(msg, fn) MORVANE_WM(msg, pThis->fn(MORVANE_WPARAM_UINT, MORVANE_LPARAM_POINT); return TRUE;)
#define ON_WM_MOUSEMOVE() MORVANE_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() MORVANE_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() MORVANE_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() MORVANE_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() MORVANE_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() MORVANE_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() MORVANE_ON_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() MORVANE_ON_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() MORVANE_ON_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() MORVANE_ON_MOUSE(WM_MBUTTONDBLCLK, OnMButtonDblClk)
// The point of a wheel message is in screen coordinates.
#define ON_WM_MOUSEWHEEL() \
    MORVANE_WM(WM_MOUSEWHEEL, call.lResult = pThis->OnMouseWheel(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), \
                                                                 MORVANE_LPARAM_POINT); return TRUE;)
#define ON_WM_MOUSELEAVE() MORVANE_WM(WM_MOUSELEAVE, pThis->OnMouseLeave(); return TRUE;)
#define ON_WM_MOUSEHOVER() MORVANE_WM(WM_MOUSEHOVER, pThis->OnMouseHover(MORVANE_WPARAM_UINT, MORVANE_LPARAM_POINT); return TRUE;)
// The window comes from lParam, not wParam: it is the one gaining the capture, and may be null.
#define ON_WM_CAPTURECHANGED() MORVANE_WM(WM_CAPTURECHANGED, pThis->OnCaptureChanged(MORVANE_WND(call.lParam)); return TRUE;)
#define ON_WM_CANCELMODE() MORVANE_WM(WM_CANCELMODE, pThis->OnCancelMode(); return TRUE;)
// The low word of lParam is the repeat count. The high word becomes nFlags, so message bits move
// down by 16: the previous-key-state bit 30 is tested as 0x4000 in the handler.
#define MORVANE_ON_KEY(msg, fn) \
    MORVANE_WM(msg, pThis->fn(MORVANE_WPARAM_UINT, LOWORD(call.lParam), HIWORD(call.lParam)); return TRUE;)
#define ON_WM_KEYDOWN() MORVANE_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() MORVANE_ON_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() MORVANE_ON_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() MORVANE_ON_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() MORVANE_ON_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() MORVANE_ON_KEY(WM_SYSCHAR, OnSysChar)
#define ON_WM_GETDLGCODE() MORVANE_WM(WM_GETDLGCODE, call.lResult = static_cast<LRESULT>(pThis->OnGetDlgCode()); return TRUE;)
// The system uses the low four bits of wParam itself and they are passed on unmasked. A handler
// should compare nID & 0xFFF0: 0xF012 then gives 0xF010, which is SC_MOVE.
#define ON_WM_SYSCOMMAND() MORVANE_WM(WM_SYSCOMMAND, pThis->OnSysCommand(MORVANE_WPARAM_UINT, call.lParam); return TRUE;)
// The scroll bar pointer is null when the window's own bar sent the message. The position is a
// signed 16-bit value, so for ranges beyond 32767 the handler must ask the scroll bar for its
// position.
#define ON_WM_HSCROLL() \
    MORVANE_WM(WM_HSCROLL, pThis->OnHScroll(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), \
                                            reinterpret_cast<CScrollBar*>(MORVANE_WND(call.lParam))); return TRUE;)
#define ON_WM_VSCROLL() \
    MORVANE_WM(WM_VSCROLL, pThis->OnVScroll(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), \
                                            reinterpret_cast<CScrollBar*>(MORVANE_WND(call.lParam))); return TRUE;)
// Every WM_CTLCOLOR* message; nCtlColor is the message less WM_CTLCOLORMSGBOX (CTLCOLOR_*).
#define ON_WM_CTLCOLOR() \
    MORVANE_WM(MORVANE_WM_CTLCOLOR, \
               call.lResult = reinterpret_cast<LRESULT>(pThis->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), \
                                                                         MORVANE_WND(call.lParam), \
                                                                         static_cast<UINT>(call.nCode))); return TRUE;)
// The first argument is the control's id, or 0 when the item belongs to a menu. The macro answers
// TRUE for the handler, which returns nothing.
#define ON_WM_DRAWITEM() \
    MORVANE_WM(WM_DRAWITEM, pThis->OnDrawItem(static_cast<int>(call.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); \
               call.lResult = TRUE; return TRUE;)
// The handler gives its answer by writing the item's width and height into the structure. For some
// owner-drawn controls this arrives before WM_INITDIALOG, so it must not rely on work done there.
#define ON_WM_MEASUREITEM() \
    MORVANE_WM(WM_MEASUREITEM, pThis->OnMeasureItem(static_cast<int>(call.wParam), \
                                                    reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); \
               call.lResult = TRUE; return TRUE;)
#define ON_WM_TIMER() MORVANE_WM(WM_TIMER, pThis->OnTimer(static_cast<UINT_PTR>(call.wParam)); return TRUE;)
// When the menu is asked for from the keyboard, lParam is -1 and is no real position, so the
// handler must choose a place itself.
#define ON_WM_CONTEXTMENU() \
    MORVANE_WM(WM_CONTEXTMENU, pThis->OnContextMenu(MORVANE_WND(call.wParam), MORVANE_LPARAM_POINT); return TRUE;)
// Sent before the change takes effect, so edits to the structure alter the new size, position or
// order.
#define ON_WM_WINDOWPOSCHANGING() \
    MORVANE_WM(WM_WINDOWPOSCHANGING, pThis->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(call.lParam)); return TRUE;)
// Sent after the change, when editing the structure has no effect. A handler that does not pass
// this on to the default processing stops WM_SIZE and WM_MOVE from being sent.
#define ON_WM_WINDOWPOSCHANGED() \
    MORVANE_WM(WM_WINDOWPOSCHANGED, pThis->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(call.lParam)); return TRUE;)
// The structure arrives filled with defaults and is edited in place. It can come before WM_CREATE,
// so the handler must not count on anything OnCreate sets up.
#define ON_WM_GETMINMAXINFO() \
    MORVANE_WM(WM_GETMINMAXINFO, pThis->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam)); return TRUE;)
// The handler takes over the drop handle and must release it with DragFinish.
#define ON_WM_DROPFILES() MORVANE_WM(WM_DROPFILES, pThis->OnDropFiles(reinterpret_cast<HDROP>(call.wParam)); return TRUE;)
// The low word of lParam is the submenu's position in its parent and the high word is nonzero for
// the window menu.
#define ON_WM_INITMENUPOPUP() \
    MORVANE_WM(WM_INITMENUPOPUP, pThis->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)), \
                                                        LOWORD(call.lParam), static_cast<BOOL>(HIWORD(call.lParam))); \
               return TRUE;)
// The low word of wParam is a command id, or a position when the item opens a submenu. Flags of
// 0xFFFF with a null menu mean that the menu has closed.
#define ON_WM_MENUSELECT() \
    MORVANE_WM(WM_MENUSELECT, pThis->OnMenuSelect(LOWORD(call.wParam), HIWORD(call.wParam), reinterpret_cast<HMENU>(call.lParam)); \
               return TRUE;)
// lParam keeps its full width because some events pass the address of a structure in it.
#define ON_WM_DEVICECHANGE() \
    MORVANE_WM(WM_DEVICECHANGE, call.lResult = pThis->OnDeviceChange(MORVANE_WPARAM_UINT, static_cast<DWORD_PTR>(call.lParam)); \
               return TRUE;)
// The string names the changed section or area and may be null.
#define ON_WM_SETTINGCHANGE() \
    MORVANE_WM(WM_SETTINGCHANGE, pThis->OnSettingChange(MORVANE_WPARAM_UINT, reinterpret_cast<LPCTSTR>(call.lParam)); return TRUE;)
#define ON_WM_SYSCOLORCHANGE() MORVANE_WM(WM_SYSCOLORCHANGE, pThis->OnSysColorChange(); return TRUE;)
// wParam is GWL_STYLE or GWL_EXSTYLE, which are negative, so the cast to int restores the value a
// handler compares with.
#define ON_WM_STYLECHANGED() \
    MORVANE_WM(WM_STYLECHANGED, pThis->OnStyleChanged(static_cast<int>(call.wParam), reinterpret_cast<LPSTYLESTRUCT>(call.lParam)); \
               return TRUE;)
// Sent before the styles are applied, so the handler can still change the new style in the
// structure.
#define ON_WM_STYLECHANGING() \
    MORVANE_WM(WM_STYLECHANGING, pThis->OnStyleChanging(static_cast<int>(call.wParam), reinterpret_cast<LPSTYLESTRUCT>(call.lParam)); \
               return TRUE;)
// lParam is passed on undecoded because its meaning depends on the event: a child's handle for
// creation and destruction, a cursor position for button presses.
#define ON_WM_PARENTNOTIFY() \
    MORVANE_WM(WM_PARENTNOTIFY, pThis->OnParentNotify(LOWORD(call.wParam), call.lParam); return TRUE;)
// A result of zero refuses the end of the session.
#define ON_WM_QUERYENDSESSION() MORVANE_WM(WM_QUERYENDSESSION, call.lResult = pThis->OnQueryEndSession(); return TRUE;)
// FALSE means that the session goes on after all, so final clean-up belongs under TRUE.
#define ON_WM_ENDSESSION() MORVANE_WM(WM_ENDSESSION, pThis->OnEndSession(static_cast<BOOL>(call.wParam)); return TRUE;)
#define ON_WM_SETFONT() \
    MORVANE_WM(WM_SETFONT, pThis->OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(call.wParam)), \
                                            static_cast<BOOL>(call.lParam)); return TRUE;)

// Commands (menu items, accelerators, control notifications carried by WM_COMMAND).
#define ON_COMMAND(id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AfxSig_cmd, pThis->memberFxn(); return TRUE;)
// The handler returns FALSE to let the command go on to the next command target.
#define ON_COMMAND_EX(id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AfxSig_cmdEx, return pThis->memberFxn(call.nID);)
// One row serves the whole range and the handler gets the id to tell the commands apart: with a
// range of 100 to 103, command 102 arrives as nID 102, index 2.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, AfxSig_cmd, pThis->memberFxn(call.nID); return TRUE;)
// Combines the range with a handler that may decline: its result is returned as it is, where
// ON_COMMAND_RANGE always reports the command as handled.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, AfxSig_cmdEx, return pThis->memberFxn(call.nID);)
// The handler may call pCmdUI->ContinueRouting() to let the next command target decide.
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, AfxSig_cmdUI, \
                      pThis->memberFxn(static_cast<CCmdUI*>(call.pExtra)); return TRUE;)
// The handler is not given the id as an argument; it reads it from the CCmdUI object.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, AfxSig_cmdUI, \
                      pThis->memberFxn(static_cast<CCmdUI*>(call.pExtra)); return TRUE;)
// Makes the same kind of row as ON_COMMAND, with the control's notification code in place of
// CN_COMMAND.
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, static_cast<WORD>(wNotifyCode), id, id, AfxSig_cmd, pThis->memberFxn(); return TRUE;)
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_COMMAND, static_cast<WORD>(wNotifyCode), id, idLast, AfxSig_cmd, pThis->memberFxn(call.nID); return TRUE;)
// BN_CLICKED is 0, the same as CN_COMMAND, so this row is identical to the one ON_COMMAND makes.
// Using both for one id gives two rows with the same key.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
// Sent after the edit control has redrawn its text, whereas EN_UPDATE comes just before the
// redraw.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
// A list box sends this and LBN_DBLCLK only when it has the LBS_NOTIFY style.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
// At this point the edit part of a combo box still shows the old text, so the handler should read
// the new choice from the selected index.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
// A static control sends its click notifications only when it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Notifications carried by WM_NOTIFY: handler(NMHDR* pNotifyStruct, LRESULT* pResult).
#define MORVANE_NOTIFY_CALL(expr) \
    AFX_NOTIFY* pNotify = static_cast<AFX_NOTIFY*>(call.pExtra); \
    if (pNotify == nullptr || pNotify->pNMHDR == nullptr) \
        return FALSE; \
    expr
// Notification codes are negative numbers, cut here to 16 bits: -2 is stored as 0xFFFE, or 65534.
// A lookup must narrow the incoming code in the same way or the row is never found. Without an
// AFX_NOTIFY and header the entry returns FALSE and the handler is not called.
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), id, id, AfxSig_notify, \
                      MORVANE_NOTIFY_CALL(pThis->memberFxn(pNotify->pNMHDR, pNotify->pResult); return TRUE;))
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), id, idLast, AfxSig_notify, \
                      MORVANE_NOTIFY_CALL(pThis->memberFxn(call.nID, pNotify->pNMHDR, pNotify->pResult); return TRUE;))
// Unlike ON_NOTIFY, the handler also gets the id, and its result decides whether the notification
// counts as handled.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn) \
    MORVANE_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), id, id, AfxSig_notifyEx, \
                      MORVANE_NOTIFY_CALL(return pThis->memberFxn(call.nID, pNotify->pNMHDR, pNotify->pResult);))
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn) \
    MORVANE_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), id, idLast, AfxSig_notifyEx, \
                      MORVANE_NOTIFY_CALL(return pThis->memberFxn(call.nID, pNotify->pNMHDR, pNotify->pResult);))

// Reflected notifications: handled by the control that sent them.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    MORVANE_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), 0, 0, AfxSig_notify, \
                      MORVANE_NOTIFY_CALL(pThis->memberFxn(pNotify->pNMHDR, pNotify->pResult); return TRUE;))
// The row's ids are 0 because the object is itself the sender. A FALSE result reports the
// notification as declined.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn) \
    MORVANE_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), 0, 0, AfxSig_notifyEx, \
                      MORVANE_NOTIFY_CALL(return pThis->memberFxn(pNotify->pNMHDR, pNotify->pResult);))
// Adding WM_REFLECT_BASE keeps a control's own notifications apart from ordinary WM_COMMAND rows,
// which in the same map would concern its children.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    MORVANE_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_cmd, pThis->memberFxn(); return TRUE;)
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    MORVANE_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, AfxSig_cmdEx, return pThis->memberFxn();)
// The handler gets no window argument, as the control being coloured is the object itself. The
// brush it returns becomes the message result.
#define ON_WM_CTLCOLOR_REFLECT() \
    MORVANE_WM(WM_REFLECT_BASE + MORVANE_WM_CTLCOLOR, \
               call.lResult = reinterpret_cast<LRESULT>(pThis->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), \
                                                                       static_cast<UINT>(call.nCode))); return TRUE;)
// The control id in wParam is dropped, since the object being drawn is the one called.
#define ON_WM_DRAWITEM_REFLECT() \
    MORVANE_WM(WM_REFLECT_BASE + WM_DRAWITEM, pThis->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); \
               call.lResult = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM_REFLECT() \
    MORVANE_WM(WM_REFLECT_BASE + WM_MEASUREITEM, pThis->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); \
               call.lResult = TRUE; return TRUE;)
// No scroll bar pointer is passed, because the object called is the scroll bar or slider that sent
// the message.
#define ON_WM_HSCROLL_REFLECT() \
    MORVANE_WM(WM_REFLECT_BASE + WM_HSCROLL, pThis->HScroll(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam))); return TRUE;)
#define ON_WM_VSCROLL_REFLECT() \
    MORVANE_WM(WM_REFLECT_BASE + WM_VSCROLL, pThis->VScroll(LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam))); return TRUE;)

// A message with a handler that takes nothing and returns nothing (WM_INITIALUPDATE, ...).
#define ON_MESSAGE_VOID(message, memberFxn) MORVANE_WM(message, pThis->memberFxn(); return TRUE;)
