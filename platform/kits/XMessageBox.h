#pragma once

// XMessageBox: the message-box kit. A message box with the kit's own button captions (string
// ids given once at start-up, so they follow the program's language) and a flag that keeps the
// box silent. Without an owner window the box belongs to the last active popup of the active
// window. The box itself is the framework's message box (AfxShowMessageBox): headless, it
// answers from the queue of AfxMessageBox's answers.
// Threads: [ui]; the captions are set before any box shows (no lock).

#include "AfxWin.h"

// No beep when the box shows.
#define MB_NOSOUND 0x40000000

// The button captions, by position in SetMessageBoxCaptions' list.
enum XMessageBoxCaption
{
    XMB_CAPTION_OK,
    XMB_CAPTION_CANCEL,
    XMB_CAPTION_IGNORE,
    XMB_CAPTION_RETRY,
    XMB_CAPTION_ABORT,
    XMB_CAPTION_HELP,
    XMB_CAPTION_YES,
    XMB_CAPTION_NO,
    XMB_CAPTION_CONTINUE,
    XMB_CAPTION_DONT_ASK_AGAIN,
    XMB_CAPTION_DONT_TELL_AGAIN,
    XMB_CAPTION_DONT_SHOW_AGAIN,
    XMB_CAPTION_YES_TO_ALL,
    XMB_CAPTION_NO_TO_ALL,
    XMB_CAPTION_TRY_AGAIN,
    XMB_CAPTION_REPORT,
    XMB_CAPTION_IGNORE_ALL,
    XMB_CAPTION_SKIP,
    XMB_CAPTION_SKIP_ALL,
    XMB_CAPTION_COUNT
};

// The kit's parameter block: the caller may give its own button captions here (empty: the
// captions set at start-up). The program passes null.
struct XMSGBOXPARAMS
{
    WCHAR szCustomButtons[XMB_CAPTION_COUNT][64] = {};
};

// [ui] The string ids of the 19 button captions, in XMessageBoxCaption order.
void SetMessageBoxCaptions(const UINT (&ids)[XMB_CAPTION_COUNT]);
// [ui] The caption of a button: the caller's from pParams when given, else the string of the
// id set at start-up, else the English default.
CString GetMessageBoxCaption(XMessageBoxCaption nCaption, const XMSGBOXPARAMS* pParams = nullptr);

// [ui] may block (the box waits for its answer). The button chosen (IDOK, IDYES, ...).
int XMessageBox(HWND hwnd, LPCWSTR lpszMessage, LPCWSTR lpszCaption, UINT nStyle, XMSGBOXPARAMS* pParams);
// Tests: the owner the last box had.
HWND XMessageBoxLastOwner();
