#pragma once

// The profile calls on Windows-style INI files: sections "[name]", lines "key=value", comments
// starting with ';'. Files written by Windows read as they are (CRLF or LF line ends, UTF-8,
// UTF-8 with a byte-order mark, UTF-16LE with a byte-order mark or Windows-1252; whitespace
// around names and '=' ignored; one pair of quotes around a value removed). Section and key
// names are compared without regard to case. A write keeps the file's encoding, the order of
// its lines and every line it does not change, ends lines with CRLF, and replaces the file
// through a temporary file and a rename. A file name without a folder names a file in the
// user's configuration folder (the stand-in for the Windows folder).
// Threads: [any] may block (file I/O). Calls in one process are serialised.

#include "WinTypes.h"

// The value of a key, else lpDefault (trailing blanks removed). With a null lpKeyName: the key
// names of the section; with a null lpAppName: the section names; both as NUL-terminated strings
// followed by one more NUL. Returns the characters copied without the final NUL; a result that
// does not fit is cut: nSize - 1 (nSize - 2 for the lists).
DWORD GetPrivateProfileString(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                              DWORD nSize, LPCWSTR lpFileName);

// The decimal value of a key (an optional sign, then digits; 0 when it has none), else nDefault.
UINT GetPrivateProfileInt(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);

// The lines of a section as "key=value" strings, each NUL-terminated, followed by one more NUL.
DWORD GetPrivateProfileSection(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// The section names, each NUL-terminated, followed by one more NUL.
DWORD GetPrivateProfileSectionNames(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);

// Sets a key. A null lpKeyName deletes the section, a null lpString deletes the key. FALSE when
// the file cannot be written (GetLastError tells why); the old file is then left as it was.
BOOL WritePrivateProfileString(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);

// Replaces the lines of a section with the "key=value" strings of lpString (NUL-terminated
// strings followed by one more NUL); creates the section when it is missing.
BOOL WritePrivateProfileSection(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
