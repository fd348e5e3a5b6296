#pragma once

#include "Win32.h"
#include "CString.h"

// The rules by which a user folder's path is normalised and validated. Whether a path is a real
// folder is the shell namespace's answer (CoreUiHooks).
// Threads: [ui] may block (they look at the disk).

// Trims spaces at both ends; when the text is not a folder, reduces it to its drive and
// directory parts (file name and extension dropped) and tests again. TRUE when the result is a
// folder.
BOOL NormalizeFolderPath(CString& strPath);

// Removes a trailing backslash from a text longer than 3 characters, then asks whether the
// path is a real folder.
BOOL IsFolderPath(CString& strPath);

// TRUE when the text names a folder: a text beginning with the display name of the drives
// folder is valid unchanged; else the trimmed text must be a real folder. Otherwise, with
// bSubstitute, the text becomes the fallback folder (normalised) and the answer is that of the
// normalisation; without it the answer is FALSE and the text stays trimmed.
BOOL ValidateFolderPath(CString& strPath, BOOL bSubstitute);

// The folder a user folder falls back to, normalised: the user's content folder
// (GetUserContentFolderPath), so that no file dialog starts beside the program.
CString GetNormalizedFallbackFolder();
