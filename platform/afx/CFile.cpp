/*
 * Implements an unbuffered file object directly over a Win32 handle. Open translates the MFC flags
 * to CreateFile arguments and stores the handle and full path only on success; reading, writing
 * and seeking then share the handle's own file position. Failed system calls become a
 * CFileException carrying the stored path, while Open reports failure by its return value. Close
 * and Abort both return the object to its unopened state, ready for another Open, but only Close
 * reports an error.
 */
#include "CFile.h"

#include "FileApi.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace
{

CString FullPath(LPCTSTR lpszFileName)
{
    WCHAR buffer[MAX_PATH * 4];
    // On success the result excludes the terminator; if the buffer is too small it is the size
    // needed, and 0 means failure. In the last two cases the name is used as given.
    DWORD n = GetFullPathName(lpszFileName, MAX_PATH * 4, buffer, nullptr);
    if (n == 0 || n >= MAX_PATH * 4)
        return CString(lpszFileName);
    return CString(buffer, static_cast<int>(n));
}

int LastSeparator(const CString& path)
{
    int slash = path.ReverseFind(u'\\');
    int other = path.ReverseFind(u'/');
    // ReverseFind gives -1 when nothing is found, so the larger index is the last separator of
    // either kind. In "C:\a/b.txt" they are 2 and 4, giving 4; with no separator the result is -1.
    return slash > other ? slash : other;
}

CTime TimeOf(const FILETIME& ft)
{
    // A zero FILETIME means the file system keeps no such time. It becomes an empty CTime, which
    // GetStatus recognises by its zero value.
    return (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0) ? CTime() : CTime(ft);
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
}

CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE)
{
}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    // Open fills this local object, but the exception thrown is a new one on the heap, because the
    // catcher will call Delete() on it.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort rather than Close, since an exception leaving a destructor would end the program.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    ASSERT(m_hFile == hFileNull);
    if (pError != nullptr)
    {
        pError->m_cause = CFileException::none;
        pError->m_lOsError = 0;
        pError->m_strFileName = lpszFileName != nullptr ? lpszFileName : u"";
    }
    // ASSERT vanishes in release builds, so an object that is already open is refused here too,
    // and its current file stays open.
    if (m_hFile != hFileNull || lpszFileName == nullptr || *lpszFileName == 0)
    {
        if (pError != nullptr)
        {
            pError->m_cause = m_hFile != hFileNull ? CFileException::genericException : CFileException::badPath;
            pError->m_lOsError = m_hFile != hFileNull ? ERROR_INVALID_FUNCTION : ERROR_INVALID_NAME;
        }
        return FALSE;
    }

    // Worked out before CreateFile, so that the last error read after a failure is still
    // CreateFile's.
    CString strFullName = FullPath(lpszFileName);

    DWORD dwAccess = 0;
    // The access and share modes are numbers within bit fields, not single flags, hence the masks.
    // For 0x1021 (modeCreate, shareDenyWrite, modeWrite) the fields are 1 and 0x20: write access,
    // with others allowed to read, and an existing file is emptied.
    switch (nOpenFlags & 3)
    {
    case modeRead: dwAccess = GENERIC_READ; break;
    case modeWrite: dwAccess = GENERIC_WRITE; break;
    default: dwAccess = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD dwShare = 0;
    switch (nOpenFlags & 0x70)
    {
    case shareDenyWrite: dwShare = FILE_SHARE_READ; break;
    case shareDenyRead: dwShare = FILE_SHARE_WRITE; break;
    case shareDenyNone: dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: dwShare = 0; break;  // shareCompat, shareExclusive
    }
    DWORD dwCreate = OPEN_EXISTING;
    // modeNoTruncate counts only together with modeCreate: an existing file then keeps its
    // content.
    if (nOpenFlags & modeCreate)
        dwCreate = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD dwFlags = FILE_ATTRIBUTE_NORMAL;
    if (nOpenFlags & osNoBuffer)
        dwFlags |= FILE_FLAG_NO_BUFFERING;
    if (nOpenFlags & osWriteThrough)
        dwFlags |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & osRandomAccess)
        dwFlags |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & osSequentialScan)
        dwFlags |= FILE_FLAG_SEQUENTIAL_SCAN;

    HANDLE hFile = CreateFile(lpszFileName, dwAccess, dwShare, nullptr, dwCreate, dwFlags, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        if (pError != nullptr)
        {
            LONG lError = static_cast<LONG>(GetLastError());
            pError->m_lOsError = lError;
            pError->m_cause = CFileException::OsErrorToException(lError);
            pError->m_strFileName = strFullName;
        }
        return FALSE;
    }
    m_hFile = hFile;
    m_bCloseOnDelete = TRUE;
    m_strFileName = strFullName;
    return TRUE;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    ASSERT(m_hFile != hFileNull);
    LARGE_INTEGER distance;
    distance.QuadPart = lOff;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    // Any value other than begin or current counts from the end: Seek(-10, end) in a file of 100
    // bytes returns 90.
    DWORD method = nFrom == begin ? FILE_BEGIN : nFrom == current ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(m_hFile, distance, &position, method))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    ASSERT(m_hFile != hFileNull);
    LARGE_INTEGER size;
    size.QuadPart = 0;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    ASSERT(m_hFile != hFileNull);
    // SetEndOfFile cuts or extends the file at the current position, so the seek must come first.
    // If the seek throws, the length is unchanged.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

ULONGLONG CFile::GetPosition() const
{
    ASSERT(m_hFile != hFileNull);
    LARGE_INTEGER distance;
    distance.QuadPart = 0;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    // Moving by 0 from the current position changes nothing and reports where it is.
    if (!SetFilePointerEx(m_hFile, distance, &position, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    ASSERT(m_hFile != hFileNull);
    if (nCount == 0)
        return 0;
    if (lpBuf == nullptr)
        AfxThrowFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, m_strFileName);
    DWORD dwRead = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &dwRead, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<UINT>(dwRead);
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    ASSERT(m_hFile != hFileNull);
    if (nCount == 0)
        return;
    if (lpBuf == nullptr)
        AfxThrowFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, m_strFileName);
    DWORD dwWritten = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &dwWritten, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // WriteFile can succeed with a short count and leave no error code, so the disk-full code is
    // supplied here.
    if (dwWritten != nCount)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (!FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close()
{
    BOOL bError = FALSE;
    LONG lError = 0;
    if (m_hFile != hFileNull)
    {
        bError = !CloseHandle(m_hFile);
        // Read at once, before another call can change the last error.
        if (bError)
            lError = static_cast<LONG>(GetLastError());
    }
    // The state is cleared before any throw, so the destructor won't close the handle a second
    // time. The name is copied first because the exception needs it. This also closes a handle the
    // object merely wraps; m_bCloseOnDelete matters only to the destructor.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString strFileName = m_strFileName;
    m_strFileName.Empty();
    if (bError)
        CFileException::ThrowOsError(lError, strFileName);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull)
        CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    return m_strFileName.Mid(LastSeparator(m_strFileName) + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    // A dot at index 0 starts the name and not an extension: ".profile" stays whole, while
    // "mix.old.wav" gives "mix.old".
    return dot > 0 ? name.Left(dot) : name;
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    if (m_strFileName.IsEmpty())
        return FALSE;
    return GetStatus(m_strFileName, rStatus);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    if (!MoveFile(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName)
{
    if (!DeleteFile(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus)
{
    if (lpszFileName == nullptr || *lpszFileName == 0)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesEx(lpszFileName, GetFileExInfoStandard, &data))
        return FALSE;
    CString strFull = FullPath(lpszFileName);
    // A longer path is cut to MAX_PATH - 1 characters, leaving room for the terminator.
    int n = strFull.GetLength() < MAX_PATH ? strFull.GetLength() : MAX_PATH - 1;
    for (int i = 0; i < n; ++i)
        rStatus.m_szFullName[i] = strFull[i];
    rStatus.m_szFullName[n] = 0;
    // The size arrives in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast,
    // the shift would overflow 32 bits.
    rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rStatus.m_attribute = static_cast<BYTE>(data.dwFileAttributes);
    rStatus.m_ctime = TimeOf(data.ftCreationTime);
    rStatus.m_atime = TimeOf(data.ftLastAccessTime);
    rStatus.m_mtime = TimeOf(data.ftLastWriteTime);
    // A missing creation or access time is replaced by the last write time, which must therefore
    // be set first.
    if (rStatus.m_ctime.GetTime() == 0)
        rStatus.m_ctime = rStatus.m_mtime;
    if (rStatus.m_atime.GetTime() == 0)
        rStatus.m_atime = rStatus.m_mtime;
    return TRUE;
}
