#pragma once

// CRecentFileList: the recent-file list of the File menu, newest first, kept in the
// application's profile under its section ("Recent File List") as entries "File1", "File2", ...
// Ownership: owned by the application. Threads: [ui]. No locks.

#include "Afx.h"

#include <vector>

class CCmdUI;

class CRecentFileList
{
public:
    // nStart: the first command id offset (0 for ID_FILE_MRU_FILE1); nSize: how many files.
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen = 30);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_nSize; }
    // The path at nIndex (empty when the slot is free).
    const CString& operator[](int nIndex) const { return m_arrNames[static_cast<size_t>(nIndex)]; }

    // [ui] never blocks. Puts a file first (full path; a file already listed moves up, compared
    // without regard to case). Empty names are ignored.
    virtual void Add(LPCTSTR lpszPathName);
    virtual void Remove(int nIndex);
    // [ui] may block (profile access).
    virtual void ReadList();
    virtual void WriteList();
    // The name shown in the menu: the file name, or the path shortened to nMaxDispLen.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    // Fills the menu items from the item pCmdUI stands for (one per file), or disables the
    // first item when the list is empty.
    virtual void UpdateMenu(CCmdUI* pCmdUI);

protected:
    int m_nSize;
    std::vector<CString> m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal;  // the text of the first menu item when the list is empty
};
