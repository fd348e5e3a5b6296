// What the presenter asks of X11 directly, kept apart from the X headers' macros: the drag
// overlay takes no input, the pointer is read from the display while a window holds the
// capture (SDL reports no moves outside its windows), the keyboard focus follows the active
// window, the keyboard's Scroll Lock light is read at start-up, and the title is set as UTF-8.
// Other video systems answer nothing (the title goes through SDL alone).

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/extensions/shape.h>
#endif

namespace
{
#if defined(SDL_VIDEO_DRIVER_X11)
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif
}  // namespace

// An empty input region lets the pointer's events through to the windows below, so that the
// window never takes the pointer or the keyboard focus from them.
void UiPresenterTakeNoInput(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (X11Info(window, info))
        XShapeCombineRectangles(info.info.x11.display, info.info.x11.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
#else
    (void)window;
#endif
}

// The display's pointer (screen point) and whether its left and right buttons are down, read
// through the display of a window of the program. False when it cannot be read.
bool UiPresenterQueryPointer(SDL_Window* window, int* x, int* y, bool* left, bool* right)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return false;
    Display* display = info.info.x11.display;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    *x = rx;
    *y = ry;
    *left = (mask & Button1Mask) != 0;
    *right = (mask & Button3Mask) != 0;
    return true;
#else
    (void)window, (void)x, (void)y, (void)left, (void)right;
    return false;
#endif
}

// The descriptor of the display's connection of a window of the program, for a wait on its
// events; -1 when the window is not an X11 one.
int UiPresenterDisplayFd(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return -1;
    return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
    return -1;
#endif
}

// Whether events of the display wait to be read without a wait (already read off the connection
// by a call that waited for a reply, or readable now), after sending what the program asked of
// the display: nothing may stay in the output buffer while the program waits for an answer.
bool UiPresenterDisplayQueued(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return false;
    return XEventsQueued(info.info.x11.display, QueuedAfterFlush) > 0;
#else
    (void)window;
    return false;
#endif
}

// Maps a window without giving it the keyboard focus: SDL focuses every window it shows when
// no window manager runs, and the keys typed meanwhile would reach the program as a focus change
// (SDL releases and presses again the keys it thinks held), or be lost when the window goes with
// the focus. False when the window is not an X11 one (the caller shows it through SDL).
bool UiPresenterMapWithoutFocus(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return false;
    XMapRaised(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
#else
    (void)window;
    return false;
#endif
}

// Holds the display's pointer for a window (every move and button goes to it, wherever the
// pointer is) or lets it go.
void UiPresenterGrabPointer(SDL_Window* window, bool grab)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return;
    Display* display = info.info.x11.display;
    if (grab)
        XGrabPointer(display, info.info.x11.window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(display, CurrentTime);
    XFlush(display);
#else
    (void)window, (void)grab;
#endif
}

// Gives the keyboard focus to the program's active window, as a window manager gives it to the
// window activated, unless another program's window holds it: without a window manager the
// focus would stay with a window gone (a dialog closed, a menu) and the keys typed next would
// be lost. When the window goes, the focus goes back to the window under the pointer.
// False while the window is not viewable yet (asked again once the display maps it).
bool UiPresenterFocusWindow(SDL_Window* window, const std::vector<SDL_Window*>& ours)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return true;
    Display* display = info.info.x11.display;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == info.info.x11.window)
        return true;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) || attributes.map_state != IsViewable)
        return false;
    bool free = focus == None || focus == PointerRoot;
    for (SDL_Window* w : ours)
    {
        SDL_SysWMinfo other;
        free = free || (X11Info(w, other) && other.info.x11.window == focus);
    }
    if (free)
    {
        XSetInputFocus(display, info.info.x11.window, RevertToPointerRoot, CurrentTime);
        XFlush(display);
    }
    return true;
#else
    (void)window, (void)ours;
    return true;
#endif
}

// Whether the display's keyboard shows its Scroll Lock light (false when it cannot be read). Read
// through a connection of its own, as it is asked before the program has a window.
bool UiPresenterScrollLockLit()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Bool lit = False;
    const Atom name = XInternAtom(display, "Scroll Lock", True);
    if (name == None || !XkbGetNamedIndicator(display, name, nullptr, &lit, nullptr, nullptr))
        lit = False;
    XCloseDisplay(display);
    return lit != False;
#else
    return false;
#endif
}

// The window's title from its UTF-8 text. SDL gives _NET_WM_NAME the text as it is, but WM_NAME
// the text in the locale's character set: question marks, or UTF-8 bytes typed as Latin-1, for
// every letter outside ASCII. WM_NAME takes the UTF-8 text too, typed UTF8_STRING.
void UiPresenterSetTitle(SDL_Window* window, const std::string& utf8)
{
    SDL_SetWindowTitle(window, utf8.c_str());
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info))
        return;
    Display* display = info.info.x11.display;
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, info.info.x11.window, XA_WM_NAME, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XFlush(display);
#endif
}
