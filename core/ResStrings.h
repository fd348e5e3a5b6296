#pragma once

#include "Win32.h"
#include "CString.h"

// String resources without allocation, and version-resource texts.
// The returned texts of LoadStringFromModule and LoadResString live in a ring of 32 slots of
// 512 characters that each thread has for itself: a text stays valid for 32 further calls on
// the same thread, whatever other threads do.
// Threads: [any] may block on a thread's first call (allocates its ring) and when reading a
// version record; never on the audio thread.

// String id of the module into the next slot (at most 511 characters); the shared empty text
// for a missing or empty string (the ring still advances).
LPCWSTR LoadStringFromModule(HMODULE hModule, UINT nId);

// The same from the module that supplies the application's resources (AfxGetResourceHandle).
LPCWSTR LoadResString(UINT nId);

// [ui] The same as a text of its own, or pszFallback when the resources lack the string.
CString LoadResText(UINT nId, LPCWSTR pszFallback);

// [ui] The message for a file that could not be opened or read, naming it by its name (string
// 16392): There was an error opening the file "notes.txt".
CString FileOpenErrorText(LPCWSTR pszPath);

// [ui] The message for a file that a save could not create or write, naming it with the cause
// the file system gave: The file 'C:\Songs\Lead.ptn' could not be saved. Access was denied.
// Want of room (and a failure without a cause) gives the usual message (string 16388): The file
// could not be saved. There may not be enough space on the drive.
CString FileSaveErrorText(LPCWSTR pszPath, HRESULT hr);

// Loads a list resource into pBuffer (cchCapacity characters): every '^' and NUL becomes a NUL
// separator and the list ends with a double NUL. 0 (buffer emptied when possible) when nothing
// was loaded or the list does not fit; 1 when the number of pieces is even (description and
// pattern pairs), else 0.
BOOL LoadStringList(HMODULE hModule, UINT nId, LPWSTR pBuffer, int cchCapacity);

// The text of key in "\StringFileInfo\040904b0\" of the module's version record. value is
// emptied first; 1 and the text, or 0.
BOOL GetVersionInfoString(HMODULE hModule, LPCWSTR pszKey, CString& strValue);
