#pragma once

// SHFileOperation: copies or moves files, in the program's path form (docs/paths.md), with a
// progress window the user can cancel.
//
// pFrom and pTo are lists of paths, each ended by a NUL and the list by one more NUL. Without
// FOF_MULTIDESTFILES, pTo holds one entry: the folder that takes every source under its own
// name, or (one source, pTo no existing folder and not ended by a separator) the new file's
// path. With FOF_MULTIDESTFILES, pTo holds one destination per source, in order; a destination
// that is an existing folder takes the source under its own name. A destination's folder that
// does not exist is made (asked first, Yes/No, unless FOF_NOCONFIRMMKDIR or
// FOF_NOCONFIRMATION). A destination file that exists is replaced after asking Yes (replace),
// No (skip this file) or Cancel (end the operation), unless FOF_NOCONFIRMATION.
//
// Sources are files; a folder, a name with wildcards, a missing file or a file that is its own
// destination fails the operation. A file is copied in pieces; a copy that fails or is
// cancelled removes what it had written of its destination, so no partial file is left.
// A move renames, or copies and then deletes the source across file systems.
//
// The progress window (not with FOF_SILENT) is a top-level window titled lpszProgressTitle (or
// "Copying..." / "Moving...") showing the file at work, a progress bar and Cancel; the owner
// window is disabled while it is up. Between pieces the calling thread's messages are handled;
// Cancel (or WM_CLOSE, or a WM_QUIT, which is posted again) ends the operation after the piece
// at work. The files done before stay done.
//
// Result: 0 when every file was done (or skipped at the user's word); ERROR_CANCELLED with
// fAnyOperationsAborted set when the user ended it; else the Win32 error of the first failure,
// which ends the operation and (unless FOF_NOERRORUI) is shown in a message box. Unsupported:
// FO_DELETE and FO_RENAME (ERROR_NOT_SUPPORTED), undo, name mappings (hNameMappings stays null).
// Threads: [ui] may block (the disk); handles the calling thread's messages while it runs.

#include "Win32.h"

#include <functional>

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_CONFIRMMOUSE 0x0002
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_WANTMAPPINGHANDLE 0x0020
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_SIMPLEPROGRESS 0x0100
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
typedef WORD FILEOP_FLAGS;

#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif

struct SHFILEOPSTRUCTW
{
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
typedef SHFILEOPSTRUCTW SHFILEOPSTRUCT;
typedef SHFILEOPSTRUCTW* LPSHFILEOPSTRUCT;

int SHFileOperation(LPSHFILEOPSTRUCT lpFileOp);

// The progress window's controls.
#define IDC_FILEOP_TEXT 100
#define IDC_FILEOP_PROGRESS 101

// [ui] A test hook: while set, it is called with the progress window each time a file is
// started and after each piece (the window shows that file), before the messages are handled.
// Empty removes it.
using FileOperationProgressHook = std::function<void(HWND hProgress)>;
void SetFileOperationProgressHook(FileOperationProgressHook hook);
// [ui] The size of a piece of a copy (1 MiB by default; tests make it smaller). 0 restores it.
void SetFileOperationPieceBytes(DWORD dwBytes);
