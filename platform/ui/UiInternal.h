#pragma once

// Inside the window layer (not for callers): the window and class records, the per-thread
// message queues and the layer's locks.
// Locks: UiLock() (recursive) guards every window, class and GDI record; it is held only
// inside a layer call and never while a window procedure, hook or timer procedure runs.
// The post table (UiPostTable) and each queue's mutex are leaf locks: PostMessage takes only
// those, so posting never waits for drawing or for a window procedure.

#include "WinUser.h"
#include "Threads.h"
#include "Synch.h"
#include "SysTime.h"
#include "ResourceApi.h"
#include "CUiRegion.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct CGdiBitmap;

std::recursive_mutex& UiLock();
typedef std::lock_guard<std::recursive_mutex> CUiLockGuard;

std::u16string UiUpper(const WCHAR* psz);
std::u16string UiString(const WCHAR* psz);

struct CUiClass
{
    ATOM atom = 0;
    std::u16string name;        // as registered
    std::u16string upperName;   // for lookups
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HICON hIconSm = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    std::u16string menuName;
    ULONG_PTR menuNameId = 0;
    std::vector<BYTE> extra;
    bool system = false;
};

struct CUiTimer
{
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    ULONGLONG due;      // GetTickCount64 time of the next WM_TIMER
    bool pending;       // a WM_TIMER was handed out and not yet retrieved again
};

struct CUiSentMessage;

// One thread's queue. Guarded by m_mutex (a leaf lock).
struct CUiQueue
{
    DWORD threadId = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> posted;                   // posted and input messages
    std::deque<std::shared_ptr<CUiSentMessage>> sent;  // sent from other threads, not yet handled
    bool quit = false;
    int quitCode = 0;
    unsigned wakeCount = 0;                   // bumped on every arrival, for WaitMessage
    // A file descriptor written on every wake (UiWakeQueue), for a thread that waits on the
    // display's connection instead of the condition (the presenter's); -1 for none. Atomic.
    std::atomic<int> wakeFd{-1};
    // Owned by the queue's thread (no lock needed):
    std::vector<CUiTimer> timers;
    BYTE keyState[256] = {};                  // GetKeyState
    bool altAlone = false;                    // Alt is down and no other key was pressed since
    bool altTapped = false;                   // the Alt just released was pressed alone
    DWORD lastTime = 0;
    DWORD lastPos = 0;
    int inSend = 0;                           // depth of sent messages being handled
    std::shared_ptr<CUiSentMessage> currentSent;
};

struct CUiSentMessage
{
    MSG msg{};
    LRESULT result = 0;
    bool done = false;
    bool notify = false;                      // SendNotifyMessage: nobody waits
    std::shared_ptr<CUiQueue> sender;         // notified when done
};

// The calling thread's queue, created on first use.
std::shared_ptr<CUiQueue> UiCurrentQueue();
std::shared_ptr<CUiQueue> UiQueueOfThread(DWORD threadId);
// The post table: window handle to the queue of its thread. Leaf lock inside.
void UiPostTableSet(HWND hwnd, const std::shared_ptr<CUiQueue>& queue);
void UiPostTableErase(HWND hwnd);
std::shared_ptr<CUiQueue> UiPostTableGet(HWND hwnd);
void UiQueuePost(CUiQueue& queue, const MSG& msg);
// [any] never blocks. Wakes the queue's thread after something arrived for it (called once the
// queue's lock is let go): its condition, and its wake descriptor when it has one.
void UiWakeQueue(CUiQueue& queue);

struct CUiWindow
{
    HWND hwnd = nullptr;
    CUiClass* cls = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    WNDPROC proc = nullptr;
    HINSTANCE hInstance = nullptr;
    LONG_PTR id = 0;             // GWLP_ID of a child; the menu handle of a top-level window
    HMENU sysMenu = nullptr;     // GetSystemMenu's menu, made on first use
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    HWND parent = nullptr;       // the parent of a child; nullptr for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT rcWindow{};             // in the parent's client coordinates (screen for top-level)
    RECT rcClient{};             // relative to the window's top-left corner
    DWORD threadId = 0;
    std::shared_ptr<CUiQueue> queue;
    CUiRegion update;            // update region, client coordinates
    bool erase = false;          // WM_ERASEBKGND due
    bool ncPaint = false;        // WM_NCPAINT due
    bool internalPaint = false;
    bool paintCounted = false;   // its own paint counted in paintsBelow (UiNotePaintState)
    LONG paintsBelow = 0;        // windows with a paint pending: itself and its descendants
    bool noRedraw = false;       // WM_SETREDRAW FALSE
    bool destroying = false;
    bool created = false;        // WM_CREATE done
    bool unicode = true;
    SCROLLINFO scroll[2]{};      // SB_HORZ, SB_VERT (a scroll-bar control uses [0])
    UINT scrollDisabled[2]{};    // ESB_* arrows disabled
    RECT rcNormal{};             // restored position (placement)
    POINT ptMin{-1, -1};
    POINT ptMax{-1, -1};
    HWND lastActivePopup = nullptr;
    CGdiBitmap* surface = nullptr;  // top-level windows only
    // Layered-window attributes (WS_EX_LAYERED): set once SetLayeredWindowAttributes was called.
    bool layeredSet = false;
    COLORREF layeredKey = 0;
    BYTE layeredAlpha = 255;
    DWORD layeredFlags = 0;
    // Mouse tracking and double clicks.
    DWORD trackFlags = 0;
    DWORD hoverTime = 0;
    ULONGLONG lastMoveTick = 0;
    // The visible drawing areas UiGetDrawArea last computed, one per kind (window or client
    // rectangle, DCX_CLIPSIBLINGS, DCX_CLIPCHILDREN), in surface coordinates of the top-level
    // window; each is valid while its generation is the window tree's (UiWindowTreeGeneration).
    struct CDrawArea
    {
        ULONGLONG generation = 0;
        CUiRegion visible;
    };
    CDrawArea drawAreas[8];
};

// The window tree's generation. Every change that can alter what part of the top-level surface
// a window may draw on bumps it: a window's rectangles, style or place among its siblings, its
// parent, its creation and destruction, a top-level window's surface. UiGetDrawArea keeps each
// window's visible area until the generation moves. [any] with UiLock held.
void UiWindowTreeChanged();
ULONGLONG UiWindowTreeGeneration();

// Table access. [any] with UiLock held.
CUiWindow* UiFind(HWND hwnd);
CUiWindow* UiFindLocked(HWND hwnd);  // takes and releases no lock; caller holds UiLock
CUiWindow* UiFindLockedOrFail(HWND hwnd);  // the same; sets ERROR_INVALID_WINDOW_HANDLE when unknown
HWND UiAllocWindow(std::unique_ptr<CUiWindow> w);
void UiFreeWindow(HWND hwnd);
CUiClass* UiFindClass(LPCWSTR name, HINSTANCE hInstance);
std::vector<HWND>& UiTopLevels();    // z-order, topmost first
std::vector<HWND> UiTopLevelsCopy(); // takes UiLock itself: a copy to walk without the lock
HWND UiDesktop();
bool UiIsDesktop(HWND hwnd);

// Geometry helpers (UiLock held).
POINT UiClientOrigin(CUiWindow* w);  // client top-left in screen coordinates
POINT UiWindowOrigin(CUiWindow* w);  // window top-left in screen coordinates
CUiWindow* UiTopLevelOf(CUiWindow* w);
// The constant alpha a top-level window is drawn with: 255 unless it is layered with LWA_ALPHA.
// Caller holds UiLock.
BYTE UiLayeredAlphaLocked(const CUiWindow* w);
bool UiIsVisible(CUiWindow* w);      // w and its ancestors visible
void UiComputeNcCalc(DWORD style, DWORD exStyle, bool menu, RECT* rcBorders);
void UiResizeSurface(CUiWindow* w);
void UiRecalcClient(HWND hwnd);  // WM_NCCALCSIZE, no lock held
CGdiBitmap* UiCreateSurface(int cx, int cy);
void UiDeleteSurface(CGdiBitmap* surface);

// Calls a window procedure with the hooks, without UiLock held.
LRESULT UiCallWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT UiSendSameThread(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Invalidation (UiLock held): adds rgn (client coordinates of w) to w's update region and,
// when w does not clip its children, to the visible children under it.
void UiInvalidate(CUiWindow* w, const CUiRegion& rgn, bool erase, bool children);
void UiValidate(CUiWindow* w, const CUiRegion& rgn, bool children);
void UiInvalidateParentArea(CUiWindow* w);  // the area w covers, in its parent (or nothing)
// After w's rectangle changed from oldRect (or w was hidden): the part of oldRect w no longer
// covers, invalid in its parent and in the siblings there; w itself is not touched.
void UiInvalidateUncoveredArea(CUiWindow* w, const RECT& oldRect);
// A window of the queue's thread that needs WM_PAINT, parents first; nullptr for none. The walk
// goes only into the windows that have a paint pending in them or below them (paintsBelow), so
// with none pending on the thread it answers at once.
HWND UiFindPaintWindow(DWORD threadId, HWND filter);
// Under the UI lock, after w's update region, ncPaint or internalPaint changed (and before it is
// freed, with forget set): keeps paintsBelow of w and its ancestors. A window whose paint is set
// without this is never found by UiFindPaintWindow; every place that sets or clears them calls
// it.
void UiNotePaintState(CUiWindow* w, bool forget = false);
// Under the UI lock: adds delta to paintsBelow of w's ancestors (not w's own). A window that
// changes parents takes its paintsBelow from the old ancestors and gives it to the new ones.
void UiAddPaintsAbove(CUiWindow* w, LONG delta);
// The windows with a paint pending (an update region, ncPaint or internalPaint) under the
// thread's top-level windows, themselves included.
LONG UiPendingPaintCount(DWORD threadId);

// Input state shared by the window layer.
struct CUiInputState
{
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND lockUpdate = nullptr;
    HWND lastMouseWindow = nullptr;
    POINT cursor{0, 0};
    HCURSOR cursorHandle = nullptr;
    int cursorShow = 0;
    BYTE asyncKeys[256] = {};
    // Double clicks.
    UINT lastClickMsg = 0;
    HWND lastClickWnd = nullptr;
    ULONGLONG lastClickTick = 0;
    POINT lastClickPt{0, 0};
};
CUiInputState& UiInput();
// Before a message is returned by GetMessage/PeekMessage(PM_REMOVE): key state, WM_SETCURSOR.
void UiOnMessageRetrieved(CUiQueue& queue, MSG& msg);
// [ui] Sets the toggle state of a key (bit 0 of GetKeyState) in the calling thread's queue as the
// keyboard reports it: the key's presses still queued switch it as they are taken, so the state
// is `on` once they all are.
void UiSetKeyToggle(UINT vk, bool on);
// When a window goes: clears focus, capture, activation and the lock that name it.
void UiForgetWindow(HWND hwnd);
// Timers of a window that goes.
void UiKillWindowTimers(CUiQueue& queue, HWND hwnd);
// WM_MOUSEHOVER for tracked windows whose hover time passed (called while pumping).
void UiCheckHover(CUiQueue& queue);
bool UiHoverPending();
HWND UiWindowFromPoint(POINT pt, bool skipDisabled);  // UiLock held

// The window's visible drawing area for GDI, in surface coordinates of its top-level window.
// whole: the window rectangle, else the client rectangle. Returns the surface (nullptr when
// the window is gone) and fills the origin and the visible region.
CGdiBitmap* UiGetDrawArea(HWND hwnd, bool whole, DWORD dcxFlags, POINT* pOrigin, CUiRegion* pVisible);

// The menu bar of a top-level window (Menu.cpp); UiLock held for UiHasMenuBar.
bool UiHasMenuBar(CUiWindow* w);
void UiPaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar);
// A press on the menu bar: the item's popup menu runs (its command is posted), or a plain item's
// command is posted.
void UiTrackMenuBar(HWND hwnd, POINT screen);
// The menu bar from the keyboard (SC_KEYMENU): the title with the mnemonic key opens, or with
// key 0 the first title is highlighted.
void UiKeyboardMenuBar(HWND hwnd, WCHAR key);
// The system menu from the keyboard (Alt+Space): it opens below the window's caption; the
// chosen SC_* command is sent as WM_SYSCOMMAND once the menu is closed.
void UiKeyboardSystemMenu(HWND hwnd);
// Redraws the menu bar of hwnd's top-level window (Alt pressed or released shows or hides the
// mnemonics' underlines).
void UiRedrawMenuBarCues(HWND hwnd);

// The state of a window's bar or a scroll-bar control of the predefined class, kept in the
// window record (Scroll.cpp); SetScrollInfo/GetScrollInfo on SB_CTL go through the control's
// SBM_SETSCROLLINFO / SBM_GETSCROLLINFO, which the predefined class answers with these.
int UiSetScrollState(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
BOOL UiGetScrollState(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
// Window scroll bars (Scroll.cpp): the bar, its thumb and arrow size in window coordinates;
// false when the window has no such bar.
bool UiScrollGeometry(HWND hwnd, int bar, RECT* pBar, RECT* pThumb, int* pArrow);
void UiPaintScrollBar(HWND hwnd, HDC hdc, int bar);
// DefWindowProc's answer to a button press on a scroll bar (a modal tracking loop).
void UiTrackScrollBar(HWND hwnd, int bar, POINT screen);
// The default hit test (DefWindowProc.cpp).
LRESULT UiDefaultHitTest(HWND hwnd, POINT screen);

// Paints the default frame of a window that has one (WM_NCPAINT in DefWindowProc).
void UiPaintDefaultFrame(HWND hwnd);

// GDI bridges (GdiDc.cpp).
HDC GdiCreateWindowDC(HWND hwnd, bool whole, DWORD dcxFlags, const CUiRegion* pExtraClip);
HWND GdiWindowOfDC(HDC hdc);
bool GdiDeleteWindowDC(HDC hdc);
const CUiRegion* GdiRegionOf(HRGN hrgn);
CUiRegion* GdiMutableRegionOf(HRGN hrgn);
HBRUSH GdiBrushFromClassBrush(HBRUSH hbr);  // COLOR_* + 1 values to system colour brushes
// Copies pixels within one surface (scrolling), clipped to clip (surface coordinates).
void GdiScrollSurface(CGdiBitmap* surface, const RECT& src, int dx, int dy, const CUiRegion& clip);
// Surface pixels: pointer to row y of the surface's image (top row 0).
uint32_t* GdiSurfaceRow(CGdiBitmap* surface, int y);
int GdiSurfaceWidth(CGdiBitmap* surface);
int GdiSurfaceHeight(CGdiBitmap* surface);
void GdiSurfaceFlush(CGdiBitmap* surface);
void GdiSurfaceMarkDirty(CGdiBitmap* surface);
// With an alpha below 255 the picture gets that alpha throughout (a layered window).
HRESULT GdiSaveSurfacePng(CGdiBitmap* surface, const RECT& rc, const char* path, BYTE alpha = 255);
CGdiBitmap* GdiBitmapOf(HBITMAP hbm);
uint32_t GdiSurfaceVersion(CGdiBitmap* surface);
// The box around every change of the surface's pixels since the last call (empty for none);
// the next call starts from nothing. For the presenter alone. UiLock held.
RECT GdiSurfaceTakeDirty(CGdiBitmap* surface);

// The drag overlay (DragOverlay.cpp): the surface screen DCs draw into, over the virtual
// screen; pOrigin receives the offset from screen to surface coordinates. UiLock held.
CGdiBitmap* UiOverlaySurface(POINT* pOrigin);
// [any] The overlay's version (0 before it exists) and the screen box around what is drawn.
uint32_t UiOverlayVersion(RECT* pBounds);
// [any] The overlay's pixels of a screen rectangle, row by row (0 outside it).
BOOL UiOverlayCopy(const RECT& rcScreen, uint32_t* pPixels);

// The presenter (Presenter.cpp): shows top-level windows on a display and feeds its input in.
// [ui] Called while the queue is pumped; returns true while it runs.
bool UiPresenterPump();
// [ui] may block. The wait of an idle message loop while the presenter runs on this thread:
// blocks until the display has events, something arrives in the queue (its wake count moves
// from `seen`, a message is sent), the end is asked for, or `dueTick` (GetTickCount64's scale;
// ~0 for none). The presenter shortens the wait itself while it follows the pointer or has
// pixels to send. False, at once, when it cannot wait on the display (the caller then polls).
bool UiPresenterWait(CUiQueue& queue, unsigned seen, ULONGLONG dueTick);
// [ui] never blocks. The latest time (GetTickCount64's scale) until which an idle loop may wait
// before the presenter must run again (~0: no limit of its own).
ULONGLONG UiPresenterDueTick();
// Moves the display's pointer to a point of the layer's screen when the presenter runs on the
// calling thread and the display allows it (X11, not Wayland); nothing otherwise.
void UiPresenterWarpCursor(int x, int y);
// [ui] True when the presenter shows the calling thread's windows on a display.
bool UiPresenterShowsThisThread();
// [any] The end the program was asked for from outside (SIGTERM, SIGINT): from then on message
// boxes answer at once without writing anything (No, else Cancel, else their first button),
// file dialogs and modal dialogs are cancelled as they open, and the presenter closes the
// running ones before it asks the program's windows to close.
bool UiTerminationRequested();
void UiRequestTermination();

// Modal loops (Dialog.cpp): runs hDlg until EndDialog with its owner (the root of hWndParent)
// disabled; pfnFilter, when given, sees each message first and takes it by returning true.
INT_PTR UiRunModalDialog(HWND hDlg, HWND hWndParent, bool (*pfnFilter)(HWND hDlg, MSG* pMsg));
// [ui] The dialogs whose modal loops run on the calling thread, the innermost last (a message box
// without an owner among them).
const std::vector<HWND>& UiRunningModalDialogs();
// [ui] How many messages the calling thread is dispatching now, one inside another: above 0, the
// message fetch that asks runs in a loop nested in a handler (a modal loop, a drag, a progress
// loop), whose callers up the stack still use what they hold.
int UiDispatchDepth();
// The message box's window (MessageBoxWindow.cpp): shows the box and waits for its answer.
int UiShowMessageBox(HWND hWndOwner, const std::u16string& text, const std::u16string& caption, UINT uType);
