#pragma once

// Dialogs from templates (DLGTEMPLATE / DLGTEMPLATEEX, parsed by DialogTemplate.h): creation
// of the frame and its controls in dialog units of the template's font, the dialog procedure
// behind DefDlgProc, modal loops, keyboard navigation (IsDialogMessage), the dialog-item
// helpers, and message boxes.
// A message box answers the next queued answer at once (HeadlessQueueMessageBoxAnswer); else,
// with the presenter showing the thread's windows (or after HeadlessShowMessageBoxes), it is
// a modal window: the icon of its style, the text, the style's buttons (the default one
// focused), Return for the focused button, Escape for Cancel (OK when OK is the only button;
// nothing when there is no Cancel), the buttons' mnemonics and the arrows between them; the
// owner's root window (every window of the thread when there is no owner) is disabled while
// it runs. Headless otherwise, it shows nothing and answers its default button.
// Threads: [ui].

#include "WinTypes.h"
#include "WinError.h"
#include "MessageApi.h"
#include "DialogTemplate.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

// Creation. The dialog procedure sees every message from WM_NCCREATE on (while CreateWindowEx
// runs its answers change nothing: the default handling makes the window, as on Windows where
// the procedure is attached afterwards), WM_SETFONT with the template's font, then
// WM_INITDIALOG (lParam: dwInitParam); a FALSE answer leaves the focus
// alone, TRUE puts it on the first tab-stop control. nullptr when the template is damaged
// (ERROR_INVALID_DATA) or a control's class is unknown (unless DS_NOFAILCREATE).
HWND CreateDialogIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
HWND CreateDialogParam(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal: disables the owner, runs the dialog's loop until EndDialog, returns its result
// (-1 when the dialog could not be made).
INT_PTR DialogBoxIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE hDialogTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
INT_PTR DialogBoxParam(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Tab / Shift+Tab between WS_TABSTOP controls, Enter (the default button or IDOK), Escape
// (IDCANCEL); then translates and dispatches a message of the dialog or its controls.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

int MessageBox(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// Tests: the message boxes of this thread are shown (and wait for input) even without a display.
void HeadlessShowMessageBoxes(BOOL bShow);
// Tests: the next message boxes of this thread answer these, in order.
void HeadlessQueueMessageBoxAnswer(int nAnswer);
// Tests: drops the answers still queued on this thread; how many there were.
size_t HeadlessClearMessageBoxAnswers();
// Tests: the text and caption of the last message box of this thread.
void HeadlessLastMessageBox(const WCHAR** ppText, const WCHAR** ppCaption, UINT* puType);
