#pragma once

#include "FileApi.h"

// CAudEnumFiles: lists the entries of a folder ("." and ".." left out), one at a time.
// Ownership: made by IFileSys::EnumFiles and deleted by IFileSys::ReleaseEnum.
// Threads: one thread; may block.
class CAudEnumFiles
{
public:
    explicit CAudEnumFiles(LPCWSTR pszFolder);
    virtual ~CAudEnumFiles();
    CAudEnumFiles(const CAudEnumFiles&) = delete;
    CAudEnumFiles& operator=(const CAudEnumFiles&) = delete;

    // Starts the search; false when nothing matches.
    virtual BOOL First();
    // The next entry; false at the end, which also ends the search.
    virtual BOOL Next();

    // The current entry.
    LPCWSTR GetName() const { return m_entry.szName; }
    DWORD GetAttributes() const { return m_entry.dwAttributes; }

private:
    BOOL Take();
    void EndSearch();

    struct SEntry
    {
        WCHAR szName[256];
        DWORD dwAttributes;
        DWORD dwZero;
    } m_entry{};
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATA m_find{};
    WCHAR m_szPattern[MAX_PATH + 4] = {};
};
