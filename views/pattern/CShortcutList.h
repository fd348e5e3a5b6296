#pragma once

// CShortcutList: the browser's folder shortcuts, each a folder path and a display name, in the
// user's order, and their file "Shortcuts.INI" (a profile file: [Info] Count, then sections
// "Shortcut0"... with Filename and DisplayName, each at most 260 characters). A save writes a
// temporary file beside the target and puts it in place with one rename, so a failed save
// keeps the file saved before whole.
// Ownership: a plain value owned by the shortcut bar. Threads: [ui] only; no lock.

#include "CString.h"
#include "Win32.h"

#include <vector>

class CShortcutList
{
public:
    // The longest path or name the file holds, in characters.
    static constexpr int kMaxText = 260;

    void Add(const CString& path, const CString& name);
    void Rename(int nIndex, const CString& name);
    void Remove(int nIndex);
    void Clear();
    int GetCount() const { return static_cast<int>(m_paths.size()); }
    // Copies; the empty string for an index out of range.
    CString GetPath(int nIndex) const;
    CString GetName(int nIndex) const;
    // [ui] may block. Whether the shortcut's folder lies on a CD-ROM drive.
    bool IsOnCdRom(int nIndex) const;

    // [ui] may block. Empties the list, then reads the file: S_OK when every entry counted was
    // read; S_FALSE for a missing file or a count of 0 (or one that is not a positive
    // number); E_FAIL when the count is missing or an entry lacks its path or name (the
    // entries before it stay).
    HRESULT Load(LPCWSTR pszFile);
    // [ui] may block. Writes the list to the file (texts cut to 260 characters). S_OK, or
    // E_UNEXPECTED when the file could not be written or replaced; the old file is then left
    // as it was.
    HRESULT Save(LPCWSTR pszFile) const;

    // The file's path: the program folder's "Shortcuts.INI".
    static CString GetDefaultFile();

private:
    std::vector<CString> m_paths;
    std::vector<CString> m_names;
};
