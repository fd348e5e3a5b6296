#pragma once

#include "Win32.h"
#include "CString.h"

// CUserFolder: one of the folders the program remembers per user (where the file dialogs
// start, where patterns and device chains live). Its path is kept in the registry under
// "UserPaths" of the application key, as a string value named after the folder; every path is
// checked to be a real folder when it is read or set and becomes the user's content folder
// (GetUserContentFolderPath) when not.
// Ownership: owned by the settings object (CAppConfig).
// Threads: [ui] may block (registry and disk); reading a path is safe from any thread while
// nothing sets it.
class CUserFolder
{
public:
    // [ui] may block. Name and default path; loads the stored path.
    CUserFolder(LPCWSTR pszName, LPCWSTR pszDefaultPath);

    // [ui] may block. Reads the stored path (the current path as default) and validates it.
    void Load();
    // [ui] may block. Normalises and validates the path, and stores it when bStore is set.
    void SetPath(LPCWSTR pszPath, BOOL bStore);
    // [ui] may block. Writes the path under "UserPaths" (created when missing). FALSE when the
    // registry could not be written.
    BOOL Store();
    // [ui] may block. Normalises and validates a new default path; nothing is stored.
    void SetDefaultPath(LPCWSTR pszPath);

    LPCWSTR GetName() const { return m_strName; }
    LPCWSTR GetPath() const { return m_strPath; }
    LPCWSTR GetDefaultPath() const { return m_strDefaultPath; }

private:
    CString m_strName;
    CString m_strPath;
    CString m_strDefaultPath;
};
