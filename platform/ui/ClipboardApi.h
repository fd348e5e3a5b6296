#pragma once

// The clipboard of the process: registered formats (the same number, 0xC000 and up, for the
// same name regardless of case), and data blocks (HGLOBAL) owned by the clipboard once set.
// CF_TEXT and CF_UNICODETEXT stand for each other (the missing form is made when asked for).
// Headless, data stay within the program; while the presenter runs, text also goes to the
// display's clipboard, and text another program put there is what a read of text finds.
// Files dropped on a window (WM_DROPFILES) arrive as an HDROP read with DragQueryFile.
// Threads: [any]; the clipboard is opened by one window (or thread) at a time.

#include "WinTypes.h"
#include "WinError.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DIBV5 17

MORVANE_DECLARE_HANDLE(HDROP);

UINT RegisterClipboardFormat(LPCWSTR lpszFormat);
int GetClipboardFormatName(UINT format, LPWSTR lpszFormatName, int cchMaxCount);
// FALSE with ERROR_ACCESS_DENIED while another window has it open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();  // needs the clipboard open
// Takes ownership of hMem (a GlobalAlloc block; freed when replaced or emptied). Needs the
// clipboard open. Returns hMem, nullptr on failure.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's block (still owned by the clipboard). Needs the clipboard open.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
DWORD GetClipboardSequenceNumber();

// Dropped files.
void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. Otherwise copies file iFile (cch includes the NUL) and
// returns its length; with lpszFile nullptr, the length needed.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
BOOL DragQueryPoint(HDROP hDrop, LPPOINT ppt);
void DragFinish(HDROP hDrop);
// Tests and the presenter: drops files (full paths) on a window that accepts them, at a point
// in its client area; posts WM_DROPFILES with the HDROP.
BOOL HeadlessDropFiles(HWND hWnd, const LPCWSTR* ppszFiles, UINT cFiles, POINT ptClient);
