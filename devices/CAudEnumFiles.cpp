/*
 * Walks a folder with one Win32 find handle: First closes a running search and starts a new one,
 * Next steps on, and both pass the found record through Take, so the entry is filled in one place.
 */
#include "CAudEnumFiles.h"

#include "TextApi.h"

#include <cstring>

CAudEnumFiles::CAudEnumFiles(LPCWSTR pszFolder)
{
    size_t n = pszFolder ? wcslen(pszFolder) : 0;
    // The clamp leaves room for an added backslash and for the four characters of the mask with
    // its terminator: 259 + 1 + 4 fills the MAX_PATH + 4 buffer exactly.
    if (n > MAX_PATH - 1)
        n = MAX_PATH - 1;
    if (n)
        std::memcpy(m_szPattern, pszFolder, n * sizeof(WCHAR));
    if (n && m_szPattern[n - 1] != u'\\')
        m_szPattern[n++] = u'\\';
    std::memcpy(m_szPattern + n, u"*.*", 4 * sizeof(WCHAR));
}

CAudEnumFiles::~CAudEnumFiles()
{
    EndSearch();
}

void CAudEnumFiles::EndSearch()
{
    if (m_hFind != INVALID_HANDLE_VALUE)
        FindClose(m_hFind);
    m_hFind = INVALID_HANDLE_VALUE;
}

// Takes the find record into the entry, stepping over "." and "..".
BOOL CAudEnumFiles::Take()
{
    while (m_hFind != INVALID_HANDLE_VALUE)
    {
        const WCHAR* name = m_find.cFileName;
        bool bDots = name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
        if (!bDots)
        {
            lstrcpyn(m_entry.szName, name, 256);
            m_entry.dwAttributes = m_find.dwFileAttributes;
            m_entry.dwZero = 0;
            return TRUE;
        }
        // A failed step closes the handle, which also ends this loop.
        if (!FindNextFile(m_hFind, &m_find))
            EndSearch();
    }
    return FALSE;
}

BOOL CAudEnumFiles::First()
{
    EndSearch();
    m_hFind = FindFirstFile(m_szPattern, &m_find);
    return Take();
}

BOOL CAudEnumFiles::Next()
{
    if (m_hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    if (!FindNextFile(m_hFind, &m_find))
    {
        EndSearch();
        return FALSE;
    }
    return Take();
}
