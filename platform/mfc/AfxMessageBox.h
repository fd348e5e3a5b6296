#pragma once

// AfxMessageBox: the application's message boxes, with the application's title as caption.
// Every message box's text is written to the trace log. A test installs a hook that answers
// them; without a hook, the window layer's MessageBox shows the box (headless, it answers
// with a queued answer or the default button).
// Threads: [ui]; the hook is per process and set before windows run (no lock).

#include "Afx.h"

// The message-box kinds and answers (MB_OK = 0, MB_YESNO = 4, IDYES = 6, ...) are those of
// MessageBox.
typedef int (*AFX_MSGBOX_HOOK)(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType, UINT nIDHelp, void* pContext);

// [ui] Installs the hook (nullptr removes it); returns the previous one.
AFX_MSGBOX_HOOK AfxSetMessageBoxHook(AFX_MSGBOX_HOOK pfnHook, void* pContext);

// [ui] may block (a box waits for its answer). The button chosen (IDOK, IDYES, ...).
int AfxMessageBox(LPCTSTR lpszText, UINT nType = 0, UINT nIDHelp = 0);
// The text is the string resource nIDPrompt; nIDHelp -1 means nIDPrompt.
int AfxMessageBox(UINT nIDPrompt, UINT nType = 0, UINT nIDHelp = static_cast<UINT>(-1));
// [ui] What CWinApp::DoMessageBox does: logs, then asks the hook or shows the box.
int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType, UINT nIDHelp);
