#pragma once

// A hook for test harnesses: it hears of every modal loop of a dialog (the framework's
// CWnd::RunModalLoop and the dialog boxes of this layer) as the loop is about to start, while
// no display shows the thread's windows, and may have the dialog cancelled at once, its loop not
// run: a stretch of a test that nothing drives (no scripted input) then ends with a failure the
// hook reports instead of waiting for an answer that never comes. Installed by a test for the
// stretch it covers and taken out after; a program installs none.
// Threads: [any]; the hook is called on the dialog's thread.

#include "WinTypes.h"

// TRUE: the dialog is cancelled (its loop answers IDCANCEL without running).
typedef BOOL (*PFNHEADLESSMODALHOOK)(HWND hDlg);

// [any] never blocks. Installs the hook (nullptr: none); the earlier one is replaced.
void HeadlessSetModalHook(PFNHEADLESSMODALHOOK pfnHook);

// [ui] never blocks but for the hook. A modal loop of hDlg is about to start: TRUE when the
// installed hook has the dialog cancelled (never with a display showing the thread's windows).
BOOL HeadlessModalLoopCancelled(HWND hDlg);
