#pragma once

// Shared by the predefined controls, one file each (Controls.cpp: statics, lists and scroll
// bars and the class registration; ButtonControl.cpp; EditControl.cpp): the per-window state
// and the helpers every control uses.
// Locks: State() needs UiLock() held by the caller; the other helpers take it themselves.

#include "UiInternal.h"

namespace UiControls
{
struct CListItem
{
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

struct CControlState
{
    HFONT font = nullptr;
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focus = false;
    // Edit.
    int selStart = 0, selEnd = 0;  // selEnd is the caret end
    int limit = 30000;
    bool modified = false;
    WCHAR password = 0;
    // Static pictures (SS_BITMAP): the bitmap set with STM_SETIMAGE (not owned), or the one the
    // control loaded itself from its text (owned).
    HANDLE image = nullptr;
    bool ownImage = false;
    // Lists.
    std::vector<CListItem> items;
    int cur = -1;
    int top = 0;
    int itemHeight = 16;
    bool measured = false;
    // A combo box's dropped list (a popup list box it owns), while it shows.
    HWND dropList = nullptr;
    int droppedWidth = 0;          // the least width of a combo box's list (0: the box's)
    // The height a drop-down combo box was given (by its template or a move): the box with its
    // dropped list below it. The box itself stays one line high; 0 while none was given.
    int droppedHeight = 0;
    // A CBS_DROPDOWN combo box's edit field (child 1001).
    HWND edit = nullptr;
};

// The state of a control (UiLock held by the caller).
CControlState& State(HWND hwnd);
DWORD Style(HWND hwnd);
// WM_COMMAND with the code to the parent.
void Notify(HWND hwnd, WORD code);
// The parent's WM_CTLCOLOR* answer, or the default brush.
HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT msg);
std::u16string Text(HWND hwnd);
// The control's font, or the default GUI font.
HFONT FontOf(HWND hwnd);
// Messages every control answers alike (font, focus, enable, state cleanup); true when handled.
bool Common(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace UiControls
