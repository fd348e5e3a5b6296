#pragma once

#include "FaultGuard.h"
#include "WinUser.h"

// The window-procedure guard: windows that plug-ins create (their property pages) are
// subclassed with GuardedWindowProc, which calls the window's own procedure inside the fault
// guard, so that a fault in a plug-in's window is reported and the program goes on.
//
// How a fault is handled on this platform: a C++ exception escaping the window's procedure is
// caught and shown to the guard filter as an exception record (code EXCEPTION_CPLUSPLUS);
// when the filter handles it the message answers 0 and the window keeps working, else it is
// thrown on. A hardware fault (signal) is shown to the filter through a fault frame
// (FaultGuard.h) with the same text; it cannot be unwound out of the procedure, so after the
// report the process ends with the fault's signal unless the filter resumes it.
//
// The guard map (window -> previous procedure) is process-wide and created at static
// initialisation. The hook state (the thread hook, the number of views using it and the
// creation counter) is driven by the property-pages view through the calls at the end.
// Ownership: the map holds borrowed window handles and procedures.
// Threads: [ui] only; the map and the hook state have no lock.

// Decides about a fault in a guarded procedure: the exception and the text naming the call,
// "CallWindowProcA(hWnd=%08lx[%s], uMsg=%08lx, wParam=%08lx, lParam=%08lx)\r\n". Answers
// EXCEPTION_EXECUTE_HANDLER (handled: the procedure answers 0) or EXCEPTION_CONTINUE_SEARCH
// (passed on). May run inside a signal handler: it must do as little as it can.
typedef LONG (*PFN_WNDPROC_GUARD_FILTER)(EXCEPTION_POINTERS* pPointers, const char* pszCall);

// [ui] never blocks. Installs the filter (the application's plug-in exception filter); null
// goes back to the default, which writes the text and the exception code to the standard
// error stream and answers EXCEPTION_EXECUTE_HANDLER.
void SetWindowProcGuardFilter(PFN_WNDPROC_GUARD_FILTER pfnFilter);

// [ui] First unsubclasses the window, then replaces its procedure by GuardedWindowProc and
// records the previous one in the guard map.
void SubclassWindowProcGuarded(HWND hWnd);
// [ui] When the window is in the map, puts its recorded procedure back and removes the entry;
// then removes every entry whose window no longer exists.
void UnsubclassWindowProcGuarded(HWND hWnd);
// [ui] The guarded procedure: the recorded procedure called inside the fault guard; 0 for a
// window that is not in the map.
LRESULT CALLBACK GuardedWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// [ui] The WH_CALLWNDPROCRET hook: passes the call on first; then, after a window processed
// WM_CREATE while the creation counter is above 0, subclasses it; after WM_NCDESTROY,
// unsubclasses it.
LRESULT CALLBACK GuardHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// [ui] The number of windows in the guard map, and whether a window is in it.
size_t GetGuardedWindowCount();
BOOL IsWindowProcGuarded(HWND hWnd);

// [ui] The hook state of the property-pages view. AddGuardHookUser installs the hook for the
// calling thread with the first user (FALSE when the window layer refuses it);
// ReleaseGuardHookUser removes it with the last. While BeginGuardedCreation has been called
// more often than EndGuardedCreation, every window created on the thread is guarded.
BOOL AddGuardHookUser();
void ReleaseGuardHookUser();
void BeginGuardedCreation();
void EndGuardedCreation();
LONG GetGuardedCreationCount();
