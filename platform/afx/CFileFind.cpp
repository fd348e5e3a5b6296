/*
 * Walks the files matching a pattern with one find record in hand and one read ahead. FindFile
 * starts the search and loads the first match into m_nextInfo; FindNextFile shifts that record
 * into m_foundInfo and fetches its successor, which is how it knows whether the file just reached
 * is the last. The name, size, time and attribute getters test m_bHaveFound before using
 * m_foundInfo, so until the first FindNextFile they give an empty string, 0 or FALSE.
 */
#include "CFileFind.h"

IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind() : m_hContext(nullptr), m_bHaveFound(FALSE), m_bHaveNext(FALSE), m_foundInfo{}, m_nextInfo{}
{
}

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    if (m_hContext != nullptr && m_hContext != INVALID_HANDLE_VALUE)
        FindClose(m_hContext);
    // The find records keep their old bytes; clearing the flags is what stops the getters from
    // using them.
    m_hContext = nullptr;
    m_bHaveFound = FALSE;
    m_bHaveNext = FALSE;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD dwUnused)
{
    (void)dwUnused;
    // Runs before FindFirstFile so that ending an earlier search cannot replace the error code of
    // a failed new one.
    Close();
    if (pstrName == nullptr || *pstrName == 0)
        pstrName = u"*.*";

    HANDLE hFind = FindFirstFile(pstrName, &m_nextInfo);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    m_hContext = hFind;
    m_bHaveNext = TRUE;

    // The root: the pattern's folder, made absolute.
    WCHAR buffer[MAX_PATH * 4];
    // The result is 0 on failure and the size needed when the buffer is too small, so n is a
    // length only within the range tested below.
    DWORD n = GetFullPathName(pstrName, MAX_PATH * 4, buffer, nullptr);
    CString strFull = (n > 0 && n < MAX_PATH * 4) ? CString(buffer, static_cast<int>(n)) : CString(pstrName);
    int slash = strFull.ReverseFind(u'\\');
    int other = strFull.ReverseFind(u'/');
    int cut = slash > other ? slash : other;
    m_strRoot = cut >= 0 ? strFull.Left(cut) : CString();
    // A bare "C:" would mean that drive's current folder. For "C:\*.wav" cut is 2, so three
    // characters are kept.
    if (cut == 2 && strFull[1] == u':')
        m_strRoot = strFull.Left(3);  // "C:\" keeps its separator
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (m_hContext == nullptr || !m_bHaveNext)
        return FALSE;
    // With a.wav and b.wav, the first call gives a.wav and TRUE, the second b.wav and FALSE; a
    // third returns FALSE and leaves b.wav current.
    m_foundInfo = m_nextInfo;
    m_bHaveFound = TRUE;
    m_bHaveNext = ::FindNextFile(m_hContext, &m_nextInfo);
    return m_bHaveNext;
}

ULONGLONG CFileFind::GetLength() const
{
    if (!m_bHaveFound)
        return 0;
    return (static_cast<ULONGLONG>(m_foundInfo.nFileSizeHigh) << 32) | m_foundInfo.nFileSizeLow;
}

CString CFileFind::GetFileName() const
{
    return m_bHaveFound ? CString(m_foundInfo.cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    if (!m_bHaveFound)
        return CString();
    CString path = m_strRoot;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\' && path[path.GetLength() - 1] != u'/')
        path += u'\\';
    return path + m_foundInfo.cFileName;
}

CString CFileFind::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    // A leading dot is not an extension: ".profile" stays whole, while "a.tar.gz" gives "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

CString CFileFind::GetRoot() const
{
    return m_strRoot;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const
{
    if (!m_bHaveFound || pTimeStamp == nullptr)
        return FALSE;
    *pTimeStamp = m_foundInfo.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* pTimeStamp) const
{
    if (!m_bHaveFound || pTimeStamp == nullptr)
        return FALSE;
    *pTimeStamp = m_foundInfo.ftLastAccessTime;
    return TRUE;
}

BOOL CFileFind::GetCreationTime(FILETIME* pTimeStamp) const
{
    if (!m_bHaveFound || pTimeStamp == nullptr)
        return FALSE;
    *pTimeStamp = m_foundInfo.ftCreationTime;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const
{
    if (!m_bHaveFound)
        return FALSE;
    refTime = CTime(m_foundInfo.ftLastWriteTime);
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const
{
    if (!m_bHaveFound)
        return FALSE;
    refTime = CTime(m_foundInfo.ftLastAccessTime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& refTime) const
{
    if (!m_bHaveFound)
        return FALSE;
    refTime = CTime(m_foundInfo.ftCreationTime);
    return TRUE;
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const
{
    // One shared bit is enough; a mask of several attributes does not require them all.
    return m_bHaveFound && (m_foundInfo.dwFileAttributes & dwMask) != 0;
}

BOOL CFileFind::IsDots() const
{
    if (!m_bHaveFound || !IsDirectory())
        return FALSE;
    const WCHAR* name = m_foundInfo.cFileName;
    return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}
