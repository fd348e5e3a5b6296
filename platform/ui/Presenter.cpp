// The SDL2 presenter: copies top-level surfaces to textures and turns SDL events into input.

#include "LayeredWindowApi.h"
#include "Presenter.h"
#include "PresenterKeys.h"
#include "PlatformClock.h"
#include "PresenterShadow.h"
#include "SysMetrics.h"
#include "TextApi.h"
#include "UiInternal.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <vector>

// What the presenter asks of X11 directly (PresenterX11.cpp, kept apart from the X headers'
// macros).
void UiPresenterTakeNoInput(SDL_Window* window);
bool UiPresenterQueryPointer(SDL_Window* window, int* x, int* y, bool* left, bool* right);
void UiPresenterGrabPointer(SDL_Window* window, bool grab);
bool UiPresenterFocusWindow(SDL_Window* window, const std::vector<SDL_Window*>& ours);
bool UiPresenterMapWithoutFocus(SDL_Window* window);
bool UiPresenterScrollLockLit();
void UiPresenterSetTitle(SDL_Window* window, const std::string& utf8);
int UiPresenterDisplayFd(SDL_Window* window);
bool UiPresenterDisplayQueued(SDL_Window* window);

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
struct CShown
{
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int cx = 0, cy = 0;
    uint32_t version = ~0u;
    RECT rect{};
    int alpha = 255;  // the opacity the display window was given
    std::u16string title;     // the title the display window was given
    CPresenterShadow shadow;  // the pixels the display window was given
    bool exposed = false;     // the display lost what the window showed: present it again
};

// A visible top-level window as a presenter's pass finds it.
struct CVisible
{
    HWND hwnd = nullptr;
    BYTE alpha = 255;
    bool noActivate = false;  // a menu
    bool active = false;
    bool titleChanged = false;  // the title differs from the display window's (or it has none yet)
    std::u16string title;       // the title, when it changed
};

// The drag overlay shown as a topmost window shaped like what is drawn on it.
struct COverlay
{
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    RECT rect{};
    uint32_t version = 0;
};

struct CPresenter
{
    bool active = false;
    bool closePending = false;      // asked to end: the windows are asked to close once no modal window runs
    ULONGLONG closeAskedAt = 0;
    std::vector<HWND> modalsClosed;  // the modal windows already asked to close
    DWORD threadId = 0;
    std::map<HWND, CShown> shown;
    COverlay overlay;
    ULONGLONG lastSync = 0;
    POINT pointer{-1, -1};   // the display's pointer as last read while a window had the capture
    HWND grabbed = nullptr;  // the window the display's pointer is held for
    MORVANE_PRESENTER_COUNTS counts{};
    std::vector<RECT> changes;  // the changed rectangles of the window being synced
    std::vector<CVisible> visible;  // the visible windows of the pass running (kept for its capacity)
    std::shared_ptr<CUiQueue> queue;  // the queue of the thread shown, woken through g_wakeFd
    bool syncDue = false;         // a pass was put off (at most one per 15 ms): it is owed
    bool syncWorked = false;      // the last pass showed something (pixels, a window's frame)
    ULONGLONG inputAt = 0;        // when the display last gave input (pointer, keys, text)
    ULONGLONG eventsReadAt = 0;   // when SDL last read the display's events
    ULONGLONG displayCheckedAt = 0;  // when the display's connection was last looked at
    bool displaySent = false;     // the last look found events of the display: SDL is to read them
    ULONGLONG recheckAt = ~0ULL;  // one more pump owed then, for what SDL delivers late
    bool focusCheckDue = true;    // the display's focus is to be checked at the next pass
    HWND focusFor = nullptr;      // the active window the focus was last checked for
};

// How long after the display's last input the pointer is still read and the display's events
// polled (SDL passes some input on a little later, an input method's answer for one), and when
// SDL passes on a focus change the display made.
constexpr ULONGLONG kInputSettleMs = 200;
constexpr ULONGLONG kPollMs = 10;
constexpr ULONGLONG kRecheckMs = 210;
// SDL reads the display's events at least this often, whatever the display sent: what it does
// on its own clock (keeping the screen saver off) goes on.
constexpr ULONGLONG kReadEventsAtLeastMs = 1000;

// Written to wake the presenter's thread from its wait: by every arrival in its queue
// (UiWakeQueue) and by SIGTERM and SIGINT. Made once, never closed.
std::atomic<int> g_wakeFd{-1};
std::atomic<bool> g_endSignalled{false};
struct sigaction g_previousTerm;
struct sigaction g_previousInt;
bool g_signalsTaken = false;

// SIGTERM and SIGINT: the program is asked to end (the pump closes its windows); only flags and
// a write here, which a signal handler may do.
void OnEndSignal(int)
{
    const int saved = errno;
    g_endSignalled.store(true);
    const int fd = g_wakeFd.load();
    if (fd >= 0)
    {
        const uint64_t one = 1;
        const ssize_t written = write(fd, &one, sizeof(one));
        (void)written;
    }
    errno = saved;
}

// Takes SIGTERM and SIGINT where nobody else handles them.
void TakeEndSignals()
{
    struct sigaction ours{};
    ours.sa_handler = OnEndSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    g_signalsTaken = false;
    for (auto [sig, previous] : {std::pair{SIGTERM, &g_previousTerm}, std::pair{SIGINT, &g_previousInt}})
    {
        struct sigaction now{};
        if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL &&
            sigaction(sig, &ours, previous) == 0)
            g_signalsTaken = true;
        else
            previous->sa_handler = nullptr;
    }
}

void GiveBackEndSignals()
{
    if (!g_signalsTaken)
        return;
    for (auto [sig, previous] : {std::pair{SIGTERM, &g_previousTerm}, std::pair{SIGINT, &g_previousInt}})
    {
        struct sigaction now{};
        if (previous->sa_handler && sigaction(sig, nullptr, &now) == 0 && now.sa_handler == OnEndSignal)
            sigaction(sig, previous, nullptr);
    }
    g_signalsTaken = false;
}

CPresenter& P()
{
    static CPresenter p;
    return p;
}

HWND WindowOfId(Uint32 id)
{
    for (auto& [hwnd, s] : P().shown)
        if (SDL_GetWindowID(s.window) == id)
            return hwnd;
    return nullptr;
}

void Forget(CShown& s)
{
    if (s.texture)
        SDL_DestroyTexture(s.texture);
    if (s.renderer)
        SDL_DestroyRenderer(s.renderer);
    if (s.window)
        SDL_DestroyWindow(s.window);
    s = CShown{};
}

UINT ButtonMessage(Uint8 button, bool down)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

void ForgetOverlay(COverlay& o)
{
    if (o.texture)
        SDL_DestroyTexture(o.texture);
    if (o.renderer)
        SDL_DestroyRenderer(o.renderer);
    if (o.window)
        SDL_DestroyWindow(o.window);
    uint32_t version = o.version;
    o = COverlay{};
    o.version = version;
}

// Input that lands on the overlay's real window goes to what lies under it.
POINT ScreenPoint(HWND hwnd, int x, int y)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
}

// The end asked of the program from outside (SIGTERM or SIGINT, which SDL turns into SDL_QUIT):
// every window of the program's own (shown, unowned) is asked to close, as a click on its close
// box asks, so that unsaved work is offered for saving, never silently lost.
void CloseOnRequest()
{
    std::vector<HWND> windows;
    {
        CUiLockGuard lock(UiLock());
        for (HWND h : UiTopLevels())
            if (CUiWindow* w = UiFindLocked(h))
                if (w->threadId == P().threadId && (w->style & WS_VISIBLE) && !w->owner)
                    windows.push_back(h);
    }
    for (HWND h : windows)
        PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The end asked for while a modal window runs (a message box, a dialog, the file dialog): each
// one is asked to close first (it is cancelled), and the program's windows are asked to close
// only from the thread's outermost message loop, once no modal loop runs and no handler is being
// dispatched: closed from a loop nested in a handler, the document would go while callers up the
// stack still hold it and its locks (an owner-less message box of the engine, shown inside an
// update, is such a loop). A modal dialog still open after 5 s is ended as cancelled; a nested
// loop that still runs after 15 s no longer holds the end back.
void CloseWhenNoModalRuns()
{
    CPresenter& p = P();
    std::vector<HWND> modals;
    {
        CUiLockGuard lock(UiLock());
        for (HWND h : UiTopLevels())
            if (CUiWindow* w = UiFindLocked(h))
                if (w->threadId == p.threadId && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && w->owner)
                    if (CUiWindow* o = UiFindLocked(w->owner); o && (o->style & WS_DISABLED))
                        modals.push_back(h);
    }
    const bool onThread = GetCurrentThreadId() == p.threadId;
    const std::vector<HWND> none;
    const std::vector<HWND>& running = onThread ? UiRunningModalDialogs() : none;
    for (HWND h : running)
        if (IsWindow(h) && std::find(modals.begin(), modals.end(), h) == modals.end())
            modals.push_back(h);
    const bool nested = !onThread || UiDispatchDepth() > 0 || !running.empty();
    const ULONGLONG waited = GetTickCount64() - p.closeAskedAt;
    if ((!nested && (modals.empty() || waited > 5000)) || waited > 15000)
    {
        p.closePending = false;
        p.modalsClosed.clear();
        CloseOnRequest();
        return;
    }
    if (waited > 5000)
        for (HWND h : running)
            if (IsWindow(h))
                EndDialog(h, IDCANCEL);
    for (HWND h : modals)
        if (std::find(p.modalsClosed.begin(), p.modalsClosed.end(), h) == p.modalsClosed.end())
        {
            p.modalsClosed.push_back(h);
            PostMessage(h, WM_CLOSE, 0, 0);
        }
}

// The end asked for from outside: message boxes and dialogs answer as they must from now on,
// and the windows are asked to close (CloseWhenNoModalRuns).
void AskToEnd()
{
    UiRequestTermination();
    P().closePending = true;
    P().closeAskedAt = GetTickCount64();
}

// Input from the display's pointer or keyboard.
bool IsInput(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return true;
    default:
        return false;
    }
}

void HandleEvent(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_QUIT:
        AskToEnd();
        break;
    case SDL_MOUSEMOTION:
        // Moves over the drag overlay (remade as its frame changes, so its events may name a
        // window gone by now) are not the program's: the window holding the capture reports
        // them too.
        if (HWND h = WindowOfId(e.motion.windowID))
        {
            POINT p = ScreenPoint(h, e.motion.x, e.motion.y);
            HeadlessMouseInput(WM_MOUSEMOVE, p.x, p.y, 0);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (UINT msg = ButtonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN))
        {
            // A change already read from the display itself (FollowCapturedPointer) is not
            // given twice.
            const int vk = e.button.button == SDL_BUTTON_LEFT ? VK_LBUTTON : e.button.button == SDL_BUTTON_RIGHT ? VK_RBUTTON : VK_MBUTTON;
            if (((GetAsyncKeyState(vk) & 0x8000) != 0) == (e.type == SDL_MOUSEBUTTONDOWN))
                break;
            // A button over the overlay counts where the pointer was last seen.
            POINT p{};
            if (HWND h = WindowOfId(e.button.windowID))
                p = ScreenPoint(h, e.button.x, e.button.y);
            else
                GetCursorPos(&p);
            HeadlessMouseInput(msg, p.x, p.y, 0);
        }
        break;
    case SDL_MOUSEWHEEL:
    {
        POINT p;
        GetCursorPos(&p);
        if (e.wheel.y)
            HeadlessMouseInput(WM_MOUSEWHEEL, p.x, p.y, e.wheel.y * WHEEL_DELTA);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        UiPresenterKey(e.key.keysym.sym, e.key.keysym.mod, e.type == SDL_KEYDOWN, e.key.keysym.scancode);
        break;
    case SDL_TEXTINPUT:
        UiPresenterText(e.text.text);
        break;
    case SDL_WINDOWEVENT:
    {
        // Mapped, focused, hidden: where the display's focus is may have changed.
        P().focusCheckDue = true;
        HWND h = WindowOfId(e.window.windowID);
        if (!h)
            break;
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            SetWindowPos(h, nullptr, 0, 0, e.window.data1, e.window.data2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case SDL_WINDOWEVENT_MOVED:
            SetWindowPos(h, nullptr, e.window.data1, e.window.data2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A menu's window focused as it maps is not activated: the keys keep going to the
            // focus window, and Sync gives the display's focus back to the active window.
            HeadlessDisplayFocus(h);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            P().shown[h].exposed = true;
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// Shows what is drawn on the overlay as a topmost window of its shape (nothing when nothing is
// drawn); a display without shaped windows shows no outline.
void SyncOverlay()
{
    COverlay& o = P().overlay;
    uint32_t version = UiOverlayVersion(nullptr);
    if (version == o.version)
        return;
    o.version = version;
    RECT box{};
    UiOverlayVersion(&box);
    if (IsRectEmpty(&box))
    {
        ForgetOverlay(o);
        return;
    }
    int cx = box.right - box.left, cy = box.bottom - box.top;
    std::vector<uint32_t> pixels(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    UiOverlayCopy(box, pixels.data());
    for (uint32_t& px : pixels)
        px = (px & 0xFFFFFF) ? (px | 0xFF000000u) : 0;
    if (o.window && (o.rect.right - o.rect.left != cx || o.rect.bottom - o.rect.top != cy))
        ForgetOverlay(o);
    if (!o.window)
    {
        o.window = SDL_CreateShapedWindow("", static_cast<unsigned>(std::max<LONG>(box.left, 0)), static_cast<unsigned>(std::max<LONG>(box.top, 0)),
                                          static_cast<unsigned>(cx), static_cast<unsigned>(cy),
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR |
                                              SDL_WINDOW_HIDDEN);
        if (!o.window)
            return;
        o.renderer = SDL_CreateRenderer(o.window, -1, 0);
        o.texture = o.renderer ? SDL_CreateTexture(o.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, cx, cy) : nullptr;
    }
    SDL_SetWindowPosition(o.window, box.left, box.top);
    o.rect = box;
    if (SDL_Surface* shape = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), cx, cy, 32, cx * 4, SDL_PIXELFORMAT_ARGB8888))
    {
        SDL_WindowShapeMode mode{};
        mode.mode = ShapeModeBinarizeAlpha;
        mode.parameters.binarizationCutoff = 128;
        SDL_SetWindowShape(o.window, shape, &mode);
        SDL_FreeSurface(shape);
    }
    // After the shape, which sets the input region too.
    UiPresenterTakeNoInput(o.window);
    // Shown without taking the keyboard focus: the display captures the pointer for the window
    // that has it.
    if (!UiPresenterMapWithoutFocus(o.window))
    {
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(o.window);
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    }
    if (o.texture)
    {
        SDL_UpdateTexture(o.texture, nullptr, pixels.data(), cx * 4);
        SDL_RenderClear(o.renderer);
        SDL_RenderCopy(o.renderer, o.texture, nullptr, nullptr);
        SDL_RenderPresent(o.renderer);
    }
}

// Shows, moves, resizes and refreshes the real windows of the visible top-level windows.
void Sync()
{
    CPresenter& p = P();
    ++p.counts.ullSyncs;
    // What the display is to show, read under the lock: the window's title as stored (as a
    // window manager reads it, without a message to the window) only when it is not the one
    // the display window has, so that a pass over unchanged windows makes no copies.
    std::vector<CVisible>& visible = p.visible;
    visible.clear();
    {
        CUiLockGuard lock(UiLock());
        for (HWND h : UiTopLevels())
            if (CUiWindow* w = UiFindLocked(h))
                if (w->threadId == p.threadId && w->surface && (w->style & WS_VISIBLE))
                {
                    CVisible v{h, UiLayeredAlphaLocked(w), (w->exStyle & WS_EX_NOACTIVATE) != 0, UiInput().active == h, false, {}};
                    auto shown = p.shown.find(h);
                    if (shown == p.shown.end() || shown->second.title != w->text)
                    {
                        v.titleChanged = true;
                        v.title = w->text;
                    }
                    visible.push_back(std::move(v));
                }
    }
    // In the handles' order (the order of creation), as the display windows were always made.
    std::sort(visible.begin(), visible.end(), [](const CVisible& a, const CVisible& b) { return a.hwnd < b.hwnd; });
    auto isVisible = [&](HWND h) {
        return std::any_of(visible.begin(), visible.end(), [&](const CVisible& v) { return v.hwnd == h; });
    };
    for (auto it = p.shown.begin(); it != p.shown.end();)
        if (!isVisible(it->first))
        {
            Forget(it->second);
            it = p.shown.erase(it);
            p.focusCheckDue = true;
        }
        else
            ++it;
    for (const CVisible& shownAs : visible)
    {
        const HWND h = shownAs.hwnd;
        const BYTE alpha = shownAs.alpha;
        CShown& s = p.shown[h];
        RECT r;
        GetWindowRect(h, &r);
        int cx = std::max<int>(1, r.right - r.left), cy = std::max<int>(1, r.bottom - r.top);
        if (!s.window)
        {
            p.focusCheckDue = true;
            // Showing a window never moves the keyboard focus by itself (a menu or a tooltip
            // would take it, and leave it nowhere when it goes): it follows the active window.
            // A window other than the active one is mapped without the focus SDL would give it;
            // one that takes no activation (a menu) is a popup of the display, which no window
            // manager focuses either.
            Uint32 flags = shownAs.active ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
            if (shownAs.noActivate)
                flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
            // The renderer is made before the window is mapped: for OpenGL SDL makes the
            // display's window again, and the new one is mapped only if SDL itself showed the
            // old one (a map behind its back would be lost, and the window never seen).
            SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
            s.window = SDL_CreateWindow("", r.left, r.top, cx, cy, SDL_WINDOW_BORDERLESS | flags);
            if (s.window)
            {
                s.renderer = SDL_CreateRenderer(s.window, -1, 0);
                if (!shownAs.active && !UiPresenterMapWithoutFocus(s.window))
                    SDL_ShowWindow(s.window);
            }
            SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
            if (!s.window)
                continue;
            s.rect = r;
        }
        if (r.left != s.rect.left || r.top != s.rect.top)
        {
            SDL_SetWindowPosition(s.window, r.left, r.top);
            p.syncWorked = true;
        }
        // A layered window's alpha is the display window's opacity (where the display can).
        if (alpha != s.alpha)
        {
            SDL_SetWindowOpacity(s.window, static_cast<float>(alpha) / 255.0f);
            s.alpha = alpha;
        }
        if (cx != s.cx || cy != s.cy)
        {
            p.syncWorked = true;
            SDL_SetWindowSize(s.window, cx, cy);
            if (s.texture)
                SDL_DestroyTexture(s.texture);
            s.texture = s.renderer ? SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, cx, cy) : nullptr;
            s.cx = cx;
            s.cy = cy;
            s.version = ~0u;
            s.shadow.Reset(cx, cy);
        }
        s.rect = r;
        // The title only when it changed: each is a round trip to the display.
        if (shownAs.titleChanged && s.title != shownAs.title)
        {
            s.title = shownAs.title;
            UiPresenterSetTitle(s.window, ToUtf8(s.title));
        }
        const BYTE* pixels = nullptr;
        int w = 0, hgt = 0, stride = 0;
        uint32_t version;
        RECT rcDirty{};
        {
            CUiLockGuard lock(UiLock());
            CUiWindow* win = UiFindLocked(h);
            version = win && win->surface ? GdiSurfaceVersion(win->surface) : 0;
            if (version != s.version && s.texture && win && win->surface)
                rcDirty = GdiSurfaceTakeDirty(win->surface);
        }
        if ((version == s.version && !s.exposed) || !s.texture)
            continue;
        if (!HeadlessGetSurface(h, &pixels, &w, &hgt, &stride))
        {
            // The changes taken are not shown yet: the whole window goes next time.
            s.shadow.Reset(s.cx, s.cy);
            continue;
        }
        // Only the pixels that changed go to the display; a repaint that changed none (the
        // same text drawn again) is not presented at all.
        p.changes.clear();
        if (version != s.version)
            s.shadow.TakeChanges(pixels, w, hgt, stride, rcDirty, &p.changes);
        s.version = version;
        if (p.changes.empty() && !s.exposed)
            continue;
        s.exposed = false;
        for (const RECT& c : p.changes)
        {
            SDL_Rect area{c.left, c.top, c.right - c.left, c.bottom - c.top};
            SDL_UpdateTexture(s.texture, &area, pixels + static_cast<ptrdiff_t>(c.top) * stride + static_cast<ptrdiff_t>(c.left) * 4, stride);
            ++p.counts.ullUploads;
            p.counts.ullPixels += static_cast<ULONGLONG>(area.w) * static_cast<ULONGLONG>(area.h);
        }
        SDL_RenderClear(s.renderer);
        SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
        SDL_RenderPresent(s.renderer);
        ++p.counts.ullPresents;
    }
    // The display's keyboard focus goes to the window the program activates. Asked of the
    // display (a round trip) only when something may have moved it: a window shown or gone,
    // another active window, the display's own window events or input.
    HWND active;
    {
        CUiLockGuard lock(UiLock());
        active = UiInput().active;
    }
    if (active != p.focusFor)
        p.focusCheckDue = true;
    p.focusFor = active;
    auto shown = active ? p.shown.find(active) : p.shown.end();
    if (p.focusCheckDue && shown != p.shown.end() && shown->second.window)
    {
        std::vector<SDL_Window*> ours;
        for (auto& [h, s] : p.shown)
            ours.push_back(s.window);
        // A window not mapped yet is asked again once the display reports it shown.
        p.focusCheckDue = false;
        UiPresenterFocusWindow(shown->second.window, ours);
    }
    SyncOverlay();
}
}  // namespace

namespace
{
// The display's monitors and their work areas (the part a desktop's panels leave to windows)
// become the layer's, primary first: windows are placed, maximised and kept on the screen the
// user has, not on the layer's default one. A display that answers nothing usable keeps the
// default.
void TakeDisplayMonitors()
{
    const int count = SDL_GetNumVideoDisplays();
    std::vector<MORVANE_MONITOR> monitors;
    for (int i = 0; i < count && monitors.size() < 16; ++i)
    {
        SDL_Rect bounds, usable;
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
            continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
            usable = bounds;
        MORVANE_MONITOR m{{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h},
                          {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h}};
        RECT inside;
        if (!IntersectRect(&inside, &m.rcWork, &m.rcMonitor))
            m.rcWork = m.rcMonitor;
        else
            m.rcWork = inside;
        monitors.push_back(m);
    }
    if (!monitors.empty())
        HeadlessSetMonitors(monitors.data(), static_cast<UINT>(monitors.size()));
}
}  // namespace

BOOL MorvaneStartPresenter()
{
    CPresenter& p = P();
    if (p.active)
        return TRUE;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return FALSE;
    // The program holds the pointer itself while a window has the capture (FollowCapturedPointer).
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // SDL_QUIT comes only from SIGTERM and SIGINT (CloseOnRequest), never as a second close
    // request after the last window's own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The presenter takes SIGTERM and SIGINT itself (TakeEndSignals), so that they wake a loop
    // waiting on the display.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the display the environment names is tried (probing an absent Wayland compositor
    // prints to standard error), unless the user chose SDL's driver.
    if (!std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        // Why the display named could not be opened, for whoever follows the debug output.
        const std::string reason = std::string("The display could not be opened: ") + SDL_GetError() + "\n";
        OutputDebugStringA(reason.c_str());
        return FALSE;
    }
    // SDL falls back to its off-screen drivers when the display cannot be opened: that is no
    // display to show windows on.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return FALSE;
    }
    p.active = true;
    p.threadId = GetCurrentThreadId();
    if (g_wakeFd.load() < 0)
        g_wakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    p.queue = UiCurrentQueue();
    p.queue->wakeFd.store(g_wakeFd.load(), std::memory_order_release);
    g_endSignalled.store(false);
    TakeEndSignals();
    TakeDisplayMonitors();
    // Characters outside ASCII come only as text input (UiPresenterText).
    SDL_StartTextInput();
    // The lock keys as the keyboard has them: SDL has read its modifier state as it started.
    UiPresenterLockState(static_cast<uint16_t>(SDL_GetModState()), std::strcmp(driver, "x11") == 0 && UiPresenterScrollLockLit());
    return TRUE;
}

void MorvaneStopPresenter()
{
    CPresenter& p = P();
    if (!p.active)
        return;
    if (p.grabbed && !p.shown.empty())
        UiPresenterGrabPointer(p.shown.begin()->second.window, false);
    p.grabbed = nullptr;
    for (auto& [h, s] : p.shown)
    {
        (void)h;
        Forget(s);
    }
    p.shown.clear();
    ForgetOverlay(p.overlay);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GiveBackEndSignals();
    if (p.queue)
        p.queue->wakeFd.store(-1, std::memory_order_release);
    p.queue.reset();
    p.active = false;
}

BOOL MorvanePresenterActive()
{
    return P().active;
}

void MorvanePresenterCounts(MORVANE_PRESENTER_COUNTS* pCounts)
{
    if (pCounts)
        *pCounts = P().counts;
}

namespace
{
std::atomic<bool> g_terminationRequested{false};
}

bool UiTerminationRequested()
{
    return g_terminationRequested.load();
}

void UiRequestTermination()
{
    g_terminationRequested.store(true);
}

bool UiPresenterShowsThisThread()
{
    return P().active && P().threadId == GetCurrentThreadId();
}

void UiPresenterWarpCursor(int x, int y)
{
    CPresenter& p = P();
    if (!p.active || p.threadId != GetCurrentThreadId())
        return;
    // The real windows stand where the layer's windows are, so screen points are the display's.
    SDL_WarpMouseGlobal(x, y);
}

namespace
{
// Hands on what the display sent and SDL holds; true when it held input.
bool ReadDisplayEvents()
{
    bool input = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        HandleEvent(e);
        input = input || IsInput(e);
    }
    return input;
}
}  // namespace

// While a window holds the capture, the pointer's moves outside the program's windows (which
// the display reports to none of them) are read from the display itself; so are the buttons,
// while the display gives input or a button is held. An idle display is not asked.
void FollowCapturedPointer(CPresenter& p, bool recentInput)
{
    HWND capture;
    {
        CUiLockGuard lock(UiLock());
        capture = UiInput().capture;
    }
    // The display's pointer is held for the capturing window's real window, so that the
    // release outside the program's windows reaches it too.
    HWND top = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
    if (top != p.grabbed)
    {
        auto shown = top ? p.shown.find(top) : p.shown.end();
        SDL_Window* window = shown != p.shown.end() ? shown->second.window : nullptr;
        if (!window && !p.shown.empty())
            window = p.shown.begin()->second.window;
        UiPresenterGrabPointer(window, shown != p.shown.end());
        p.grabbed = shown != p.shown.end() ? top : nullptr;
    }
    if (p.shown.empty())
        return;
    const bool held = ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
    if (!capture && !recentInput && !held)
    {
        p.pointer = POINT{-1, -1};
        return;
    }
    int x = 0, y = 0;
    bool left = false, right = false;
    ++p.counts.ullPointerReads;
    if (!UiPresenterQueryPointer(p.shown.begin()->second.window, &x, &y, &left, &right))
        return;
    if (capture)
    {
        POINT now{};
        GetCursorPos(&now);
        if ((x != p.pointer.x || y != p.pointer.y) && (x != now.x || y != now.y))
            HeadlessMouseInput(WM_MOUSEMOVE, x, y, 0);
        p.pointer = POINT{x, y};
    }
    else
    {
        p.pointer = POINT{-1, -1};
    }
    // The display may not report a button to any window (a release outside them, the press
    // after such a release): the buttons are read from it too. A press counts only over the
    // program's windows.
    struct Button
    {
        int vk;
        bool down;
        UINT press, release;
    };
    // A button the display holds otherwise than the program knows may have its own event waiting
    // unread (the display sends it before it answers the query above). Handed on first, it
    // places a press where the button went down, not where a busy program finds the pointer
    // later; what is left is a change the display reported to no window.
    if (((GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) != left || ((GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0) != right)
    {
        if (ReadDisplayEvents())
            p.inputAt = GetTickCount64();
    }
    const bool over = SDL_GetMouseFocus() != nullptr;
    for (const Button& b : {Button{VK_LBUTTON, left, WM_LBUTTONDOWN, WM_LBUTTONUP}, Button{VK_RBUTTON, right, WM_RBUTTONDOWN, WM_RBUTTONUP}})
    {
        const bool known = (GetAsyncKeyState(b.vk) & 0x8000) != 0;
        if (known && !b.down)
            HeadlessMouseInput(b.release, x, y, 0);
        else if (!known && b.down && (over || capture))
            HeadlessMouseInput(b.press, x, y, 0);
    }
}

// Whether SDL is to read the display's events at this pass. Its read costs several reads of the
// display's connection (and of an input method's), and a loop passes here at each look at its
// queue, several times each time it wakes. SDL reads when the display has sent something (the
// loop's wait saw its connection readable, or a look at the connection, at most every 10 ms
// between waits, finds events), SDL holds events already, or the presenter follows the display
// closely (input just came, a button or the capture is held, a focus change is owed, the end
// waits for modal windows). Without an X11 connection to look at, every pass reads.
namespace
{
bool DisplayEventsDue(CPresenter& p, ULONGLONG now)
{
    if (p.shown.empty() || p.closePending || p.displaySent || now >= p.recheckAt || now - p.inputAt < kInputSettleMs ||
        now - p.eventsReadAt >= kReadEventsAtLeastMs)
        return true;
    bool capture;
    {
        CUiLockGuard lock(UiLock());
        capture = UiInput().capture != nullptr;
    }
    const bool held = ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
    if (capture || held || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        return true;
    SDL_Window* window = p.shown.begin()->second.window;
    if (UiPresenterDisplayFd(window) < 0)
        return true;
    // A loop that does not wait (one busy with work, one that only peeks) still hears the display.
    if (now - p.displayCheckedAt < kPollMs)
        return false;
    p.displayCheckedAt = now;
    if (!UiPresenterDisplayQueued(window))
        return false;
    // What the display sent may be a change SDL passes on only a little later (a focus change):
    // one more read then, as after a wait the display ended.
    p.recheckAt = std::min(p.recheckAt, now + kRecheckMs);
    return true;
}
}  // namespace

bool UiPresenterPump()
{
    CPresenter& p = P();
    if (!p.active || p.threadId != GetCurrentThreadId())
        return false;
    ULONGLONG now = GetTickCount64();
    bool input = false;
    if (DisplayEventsDue(p, now))
    {
        ++p.counts.ullPumps;
        p.eventsReadAt = now;
        p.displaySent = false;
        input = ReadDisplayEvents();
    }
    if (g_endSignalled.exchange(false))
        AskToEnd();
    if (input)
        p.inputAt = now;
    if (now >= p.recheckAt)
        p.recheckAt = ~0ULL;
    if (p.closePending)
        CloseWhenNoModalRuns();
    FollowCapturedPointer(p, now - p.inputAt < kInputSettleMs);

    // The pointer shows while the display count of ShowCursor is not negative.
    int show;
    {
        CUiLockGuard lock(UiLock());
        show = UiInput().cursorShow >= 0 ? SDL_ENABLE : SDL_DISABLE;
    }
    if (SDL_ShowCursor(SDL_QUERY) != show)
        SDL_ShowCursor(show);
    now = GetTickCount64();
    // Passes that show something come at most every 15 ms (a drag repaints far more often); one
    // after a pass that found nothing to show is not put off, so that the loop need not wake
    // again for it.
    p.syncDue = p.syncWorked && now - p.lastSync < 15;
    if (!p.syncDue)
    {
        p.lastSync = now;
        const MORVANE_PRESENTER_COUNTS before = p.counts;
        p.syncWorked = false;
        Sync();
        p.syncWorked = p.syncWorked || p.counts.ullPresents != before.ullPresents;
    }
    return true;
}

ULONGLONG UiPresenterDueTick()
{
    CPresenter& p = P();
    if (!p.active || p.threadId != GetCurrentThreadId())
        return ~0ULL;
    ULONGLONG due = p.recheckAt;
    // A pass put off: the windows' pixels changed since may not have gone to the display yet.
    if (p.syncDue)
        due = std::min(due, p.lastSync + 15);
    const ULONGLONG now = GetTickCount64();
    bool capture;
    {
        CUiLockGuard lock(UiLock());
        capture = UiInput().capture != nullptr;
    }
    // The pointer is followed, an input method may answer, the end waits for modal windows.
    const bool held = ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
    if (p.closePending || capture || held || now - p.inputAt < kInputSettleMs)
        due = std::min(due, now + kPollMs);
    return due;
}

bool UiPresenterWait(CUiQueue& queue, unsigned seen, ULONGLONG dueTick)
{
    CPresenter& p = P();
    const int wakeFd = g_wakeFd.load();
    if (!p.active || p.threadId != GetCurrentThreadId() || p.shown.empty() || wakeFd < 0 ||
        queue.wakeFd.load(std::memory_order_relaxed) != wakeFd)
        return false;
    SDL_Window* window = p.shown.begin()->second.window;
    const int displayFd = UiPresenterDisplayFd(window);
    if (displayFd < 0)
        return false;
    // The wakes written so far are read off first: one written after this is seen by the poll,
    // and one written before it moved the wake count, which is read next.
    uint64_t count = 0;
    while (read(wakeFd, &count, sizeof(count)) > 0)
    {
    }
    {
        std::lock_guard<std::mutex> lock(queue.m_mutex);
        if (queue.wakeCount != seen || !queue.sent.empty())
            return true;
    }
    if (g_endSignalled.load())
        return true;
    // Events SDL holds already, or that the display's connection has read while it waited for
    // an answer, would not make the connection readable.
    p.displayCheckedAt = GetTickCount64();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || UiPresenterDisplayQueued(window))
    {
        p.displaySent = true;
        p.recheckAt = std::min(p.recheckAt, GetTickCount64() + kRecheckMs);
        return true;
    }
    int timeout = -1;
    if (dueTick != ~0ULL)
    {
        const ULONGLONG now = GetTickCount64();
        timeout = dueTick <= now ? 0 : static_cast<int>(std::min<ULONGLONG>(dueTick - now, INT_MAX));
        // A test's clock moves without a wake: it is read again every few milliseconds.
        if (PlatformClock::Installed())
            timeout = std::min<int>(timeout, static_cast<int>(kPollMs));
    }
    pollfd fds[2] = {{displayFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Interrupted (a signal): the loop looks at its queue and the display again.
    const int ready = poll(fds, 2, timeout);
    p.displayCheckedAt = GetTickCount64();
    if (ready < 0 || (fds[0].revents & POLLIN))
    {
        // The display sent something (or the look was cut short): SDL reads at the next pass.
        // What the display sent may be a change SDL passes on only a little later (a focus
        // change): one more read then.
        p.displaySent = true;
        if (ready > 0)
            p.recheckAt = std::min(p.recheckAt, GetTickCount64() + kRecheckMs);
    }
    return true;
}
