#pragma once

// CMorvaRegKey: a registry key below the application key ("Software\Quillane Music
// Software\Morvane\2.0"), under the root given by code (-1 HKEY_LOCAL_MACHINE, -2
// HKEY_CURRENT_USER, -3 HKEY_CLASSES_ROOT). Opening, creating and the value reads and writes
// are those of CRegKeyBase; a key that could not be opened is null and every read answers
// its default.
// Ownership: owns its key handle; the destructor closes it. Threads: [any] may block
// (registry I/O); one thread at a time per object; never on the audio thread.

#include "CRegKeyBase.h"

class CMorvaRegKey : public CRegKeyBase
{
public:
    // [any] may block. The application key + "\" + pszSubKey (the application key itself when
    // the sub key is empty or null); bCreate 1 creates a missing key. bForce opens the key even
    // with the program's registry access switched off (it is never switched off here).
    CMorvaRegKey(LPCWSTR pszSubKey, BOOL bCreate, int nRootCode, BOOL bForce);
    ~CMorvaRegKey() override = default;

    // [any] may block. The same below an already open key (null parent: no key).
    CMorvaRegKey(LPCWSTR pszSubKey, BOOL bCreate, HKEY hParent, BOOL bForce);

    // [any] never blocks. The application key path (relative to a root). Set once by the
    // application base's constructor; before that, the program's own key path.
    static LPCWSTR GetAppKeyPath();
    // [ui] Called by the application base while it builds its paths.
    static void SetAppKeyPath(LPCWSTR pszPath);
};
