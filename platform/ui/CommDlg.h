#pragma once

// The common file dialogs: GetOpenFileName and GetSaveFileName show our own explorer-style
// dialog over this machine's files, in the program's path form (docs/paths.md): a "Look in"
// list of the current folder and its parents, a places bar (Desktop, My Documents, My
// Computer), the folders and files of the current folder (folders first, names without regard
// to case, hidden names left out), the name box 1148 ("Edit"), the type list 1136, the OK and
// Cancel buttons and, with OFN_SHOWHELP, the help button 1038. A hook (OFN_ENABLEHOOK) is the
// procedure of a child dialog, made from the caller's template (OFN_ENABLETEMPLATE,
// OFN_ENABLETEMPLATEHANDLE) or empty, placed below the dialog's own controls; it gets
// WM_INITDIALOG (lParam: the OPENFILENAME), the CDN_* notifications as WM_NOTIFY (OFNOTIFY)
// and may send the dialog (its parent) the CDM_* messages.
//
// Typing a full path or a folder and pressing Enter goes there or accepts the file; a pattern
// ("*.wav") filters the list. A missing folder, a missing file that must exist, a forbidden
// character and (OFN_OVERWRITEPROMPT) an existing file to save over are answered with a
// message box; the dialog then stays open.
//
// Headless, tests drive the dialog through its controls (synthetic input on the manual
// clock), or queue answers (HeadlessQueueFileDialogAnswer): a queued answer is taken at once
// and no dialog is made.
// Threads: [ui].

#include "WinTypes.h"
#include "WinError.h"
#include "WinMessages.h"

#include <cstddef>

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW
{
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;           // the template's module; with OFN_ENABLETEMPLATEHANDLE the template itself
    LPCWSTR lpstrFilter;           // pairs of NUL-ended texts (name, patterns), a second NUL ends
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;            // 1-based; 0 is the custom filter
    LPWSTR lpstrFile;              // in: the initial name; out: the path (or folder and names)
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
typedef OPENFILENAMEW OPENFILENAME;
typedef OPENFILENAMEW* LPOPENFILENAMEW;
typedef OPENFILENAMEW* LPOPENFILENAME;

// The two record sizes the calls accept: without and with the three trailing fields (the
// places bar needs the full record). Any other size fails with CDERR_STRUCTSIZE.
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400W

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000
#define OFN_EX_NOPLACESBAR 0x00000001

// CommDlgExtendedError's codes.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// Notifications to the hook (WM_NOTIFY, an OFNOTIFY; the dialog is hdr.hwndFrom).
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007)

struct OFNOTIFYW
{
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};
typedef OFNOTIFYW OFNOTIFY;
typedef OFNOTIFYW* LPOFNOTIFY;

// Messages to the dialog (the hook's parent). The texts: wParam the buffer's size in
// characters, lParam the buffer; the answer is the size needed with the NUL (a negative one
// when there is none).
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 0x0003)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

// The dialog's own controls.
#define chx1 0x0410      // "Open as read-only"
#define pshHelp 0x040E   // "&Help"
#define stc1 0x0440      // the read-only note (not made)
#define stc2 0x0441      // "Files of &type:"
#define stc3 0x0442      // "File &name:"
#define stc4 0x0443      // "Look &in:"
#define lst1 0x0460      // the folders and files
#define lst2 0x0461      // the places bar
#define cmb1 0x0470      // the type list (1136)
#define cmb2 0x0471      // "Look in"
#define cmb13 0x047C     // the name box (1148)
#define edt1 0x0480      // the name box's other id (1152): the same box answers it

// [ui] may block (the dialog's loop). TRUE when a file was chosen: lpstrFile holds its full
// path (with OFN_ALLOWMULTISELECT and several names: the folder, then each name, NUL-ended,
// with a second NUL at the end), nFileOffset and nFileExtension point into it, lpstrFileTitle
// holds the name and nFilterIndex the type chosen. FALSE on cancel (CommDlgExtendedError 0)
// or failure (its code; FNERR_BUFFERTOOSMALL puts the size needed in lpstrFile's first WORD).
BOOL GetOpenFileName(LPOPENFILENAMEW lpofn);
BOOL GetSaveFileName(LPOPENFILENAMEW lpofn);
inline BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn)
{
    return GetOpenFileName(lpofn);
}
inline BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn)
{
    return GetSaveFileName(lpofn);
}
// [ui] The code of this thread's last common-dialog call (0 after a success or a cancel).
DWORD CommDlgExtendedError();

// Tests: the next file dialogs of this thread answer these at once, in order, and show
// nothing: a path (as if typed and accepted; the flags' checks do not run), a cancel, or a
// failure with a CDERR_/FNERR_ code.
void HeadlessQueueFileDialogAnswer(LPCWSTR lpszPath);
void HeadlessQueueFileDialogCancel();
void HeadlessQueueFileDialogError(DWORD dwError);
// Tests: the record of the last file dialog of this thread that was asked, as the caller gave
// it (its filter, title, default extension, initial folder and file name copied; the other
// pointers are the caller's). Valid until the next call.
const OPENFILENAMEW* HeadlessLastFileDialog();
