/*
 * Holds the shortcuts as two parallel vectors, where one index names both the path and the name,
 * so whatever adds or removes must touch both. Load and Save go through the Windows profile
 * functions: the count says how many numbered sections to read, starting at 0. Load fills the list
 * through Add as it goes and stops at the first incomplete entry.
 */
#include "CShortcutList.h"

#include "FileApi.h"
#include "FolderPaths.h"
#include "ProfileApi.h"

#include <cwchar>

namespace
{
constexpr LPCWSTR kInfoSection = u"Info";
constexpr LPCWSTR kCountKey = u"Count";
constexpr LPCWSTR kPathKey = u"Filename";
constexpr LPCWSTR kNameKey = u"DisplayName";

CString SectionName(int nIndex)
{
    CString section;
    section.Format(u"Shortcut%d", nIndex);
    return section;
}

CString ReadValue(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszFile)
{
    // One extra character for the terminator; a longer value is cut to 260. A missing key reads as
    // an empty string, which Load takes as absent.
    WCHAR szValue[CShortcutList::kMaxText + 1] = {};
    ::GetPrivateProfileString(pszSection, pszKey, u"", szValue, CShortcutList::kMaxText + 1, pszFile);
    return CString(szValue);
}

// The count as the file gives it: digits with an optional sign and leading blanks; anything
// else (or a number beyond an int) reads as 0.
int ParseCount(const CString& text)
{
    const WCHAR* p = text.GetString();
    while (*p == u' ' || *p == u'\t')
        ++p;
    bool bNegative = false;
    if (*p == u'+' || *p == u'-')
        bNegative = *p++ == u'-';
    long long llValue = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
    {
        llValue = llValue * 10 + (*p - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow: 2147483648 gives 0.
        // Reading stops at the first character that is not a digit, so "12abc" gives 12.
        if (llValue > 0x7FFFFFFF)
            return 0;
    }
    return bNegative ? -static_cast<int>(llValue) : static_cast<int>(llValue);
}
}  // namespace

void CShortcutList::Add(const CString& path, const CString& name)
{
    m_paths.push_back(path);
    m_names.push_back(name);
}

void CShortcutList::Rename(int nIndex, const CString& name)
{
    if (nIndex >= 0 && nIndex < GetCount())
        m_names[static_cast<size_t>(nIndex)] = name;
}

void CShortcutList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    m_paths.erase(m_paths.begin() + nIndex);
    m_names.erase(m_names.begin() + nIndex);
}

void CShortcutList::Clear()
{
    m_paths.clear();
    m_names.clear();
}

CString CShortcutList::GetPath(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_paths[static_cast<size_t>(nIndex)] : CString();
}

CString CShortcutList::GetName(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_names[static_cast<size_t>(nIndex)] : CString();
}

bool CShortcutList::IsOnCdRom(int nIndex) const
{
    const CString path = GetPath(nIndex);
    if (path.GetLength() < 2)
        return false;
    // "D:\Loops" is asked about as "D:".
    const CString drive = path.Left(2);
    return ::GetDriveTypeW(drive.GetString()) == DRIVE_CDROM;
}

HRESULT CShortcutList::Load(LPCWSTR pszFile)
{
    Clear();
    // Tested separately because the profile functions answer a missing file with the default
    // value, which would look like a missing count.
    if (!pszFile || ::GetFileAttributes(pszFile) == INVALID_FILE_ATTRIBUTES)
        return S_FALSE;
    const CString count = ReadValue(kInfoSection, kCountKey, pszFile);
    if (count.IsEmpty())
        return E_FAIL;
    const int nCount = ParseCount(count);
    if (nCount <= 0)
        return S_FALSE;
    for (int i = 0; i < nCount; ++i)
    {
        const CString section = SectionName(i);
        const CString path = ReadValue(section, kPathKey, pszFile);
        const CString name = ReadValue(section, kNameKey, pszFile);
        if (path.IsEmpty() || name.IsEmpty())
            return E_FAIL;
        Add(path, name);
    }
    return S_OK;
}

HRESULT CShortcutList::Save(LPCWSTR pszFile) const
{
    if (!pszFile || !*pszFile)
        return E_UNEXPECTED;
    // Written whole beside the target first: the target is replaced only by a complete file.
    const CString temp = CString(pszFile) + u".tmp";
    ::DeleteFile(temp.GetString());
    // The temporary file was deleted first because the profile functions edit an existing file in
    // place, and sections from an earlier, longer list would survive in it.
    CString count;
    count.Format(u"%d", GetCount());
    bool bOk = ::WritePrivateProfileString(kInfoSection, kCountKey, count.GetString(), temp.GetString()) != FALSE;
    // The first failed write ends the loop, and the target has not been touched by then.
    for (int i = 0; bOk && i < GetCount(); ++i)
    {
        const CString section = SectionName(i);
        bOk = ::WritePrivateProfileString(section, kPathKey, GetPath(i).Left(kMaxText).GetString(), temp.GetString()) &&
              ::WritePrivateProfileString(section, kNameKey, GetName(i).Left(kMaxText).GetString(), temp.GetString());
    }
    // Without the replace flag the move fails as soon as a target exists, that is, on every save
    // after the first.
    if (bOk)
        bOk = ::MoveFileEx(temp.GetString(), pszFile, MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!bOk)
    {
        ::DeleteFile(temp.GetString());
        return E_UNEXPECTED;
    }
    return S_OK;
}

CString CShortcutList::GetDefaultFile()
{
    return GetProgramFolderPath() + u"\\Shortcuts.INI";
}
