#pragma once

#include "Win32.h"
#include "CString.h"

// Folder and module-path routines on Windows-style paths.
// Threads: [any] may block (they look at the disk); never on the audio thread.

// The folder of a module's file (null: the program), or with pszFileName that name in it.
// Without a file name the part from the last backslash on is removed, except the backslash of
// a drive root ("C:\"). A path without a backslash becomes the file name, or empty. Answers 0
// when the result would not fit into cchBuffer characters (the buffer then holds the module
// path, or is empty), else 1.
BOOL GetModuleFolderPath(HMODULE hModule, LPWSTR pszBuffer, DWORD cchBuffer, LPCWSTR pszFileName);

// Creates the folder and every missing folder on its way (an existing folder is no error).
// S_OK; E_FAIL when the path cannot be made absolute or a folder cannot be created (those
// created before stay).
HRESULT CreateFolderPath(LPCWSTR pszPath);

// [any] may block on the first call. The program folder: the folder of the program's file,
// or the folder given to SetProgramFolderPath.
CString GetProgramFolderPath();
// [ui] never blocks. Points the program folder somewhere else (tests, a portable copy); null
// or empty goes back to the program's own folder.
void SetProgramFolderPath(LPCWSTR pszFolder);

// [any] may block (makes the folder when missing). Where the program keeps what a user makes
// and opens (songs, sample content, the untitled project's audio, the file dialogs' first
// folders): "Morvane" in the user's music folder (the XDG one, else the home folder). The
// program folder only when that folder cannot be made.
CString GetUserContentFolderPath();
// [any] may block (makes the folder when missing). Where the program keeps the files of the
// user it reads and writes itself (patterns, device chains, presets, the waveform pictures):
// "morvane" in the user's data folder (XDG_DATA_HOME, else ".local/share" in the home folder).
// The program folder only when that folder cannot be made.
CString GetUserDataFolderPath();
// [ui] never blocks. Puts both of the folders above at one folder (a test's, a portable copy's);
// null or empty goes back to the user's own folders.
void SetUserFoldersPath(LPCWSTR pszFolder);
