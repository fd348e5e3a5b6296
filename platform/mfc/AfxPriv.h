#pragma once

// The framework's private window messages and the reflection base, with the values the
// program's own code sends (WM_IDLEUPDATECMDUI, WM_COMMANDHELP, ...).

#include "WinTypes.h"

#define WM_QUERYAFXWNDPROC 0x0360  // answered 1 by every window of the framework
#define WM_SIZEPARENT 0x0361       // a control bar takes its place in its frame (lParam AFX_SIZEPARENTPARAMS*)
#define WM_SETMESSAGESTRING 0x0362 // a prompt for the status bar (wParam string id or lParam text)
#define WM_IDLEUPDATECMDUI 0x0363  // idle time: update the user-interface objects (wParam bDisableIfNoHndler)
#define WM_INITIALUPDATE 0x0364    // a view's first update after its frame is made
#define WM_COMMANDHELP 0x0365      // help for a command (lParam the help id)
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
#define WM_RECALCPARENT 0x0368     // the frame should lay itself out again
#define WM_SIZECHILD 0x0369
#define WM_KICKIDLE 0x036A         // a modal loop is idle (lParam the idle count)
#define WM_QUERYCENTERWND 0x036B
#define WM_DISABLEMODAL 0x036C
#define WM_FLOATSTATUS 0x036D
#define WM_ACTIVATETOPLEVEL 0x036E

// Messages reflected from a parent to the child control that sent them arrive at the child
// as WM_REFLECT_BASE + the message.
#define WM_REFLECT_BASE 0xBC00

// The old single control-colour message: ON_WM_CTLCOLOR handles every WM_CTLCOLOR* message.
#define MORVANE_WM_CTLCOLOR 0x0019

// WM_SIZEPARENT: each control bar takes its share of rect and moves there (through
// AfxRepositionWindow); what is left goes to the frame's pane.
struct AFX_SIZEPARENTPARAMS
{
    HANDLE hDWP;     // a deferred-position handle, or nullptr to move at once
    RECT rect;       // the space still free
    SIZE sizeTotal;  // the space the bars took
    BOOL bStretch;   // bars stretch to fill the space
};
