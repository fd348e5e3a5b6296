/*
 * Builds, throws and describes the MFC-style exceptions. The throwing functions create each
 * exception with new, so the catcher can end it with Delete(). For file errors a Win32 code is
 * first mapped to a cause, and both are kept in the exception together with the file name.
 * GetErrorMessage later turns the cause into a sentence, puts the file name in it and copies the
 * result, cut to fit, into the caller's buffer.
 */
#include "CException.h"

#include <algorithm>
#include <cstring>

// The second argument must name the real base class, since IsKindOf climbs this chain: a
// CFileException is also a CException and a CObject.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace
{

// The message of an error on a named file; "an unnamed file" when there is no name.
CString FileMessage(LPCTSTR pszPattern, const CString& strFileName)
{
    // With the pattern "%1 was not found." and the name "a.wav" the result is "a.wav was not
    // found."
    CString text(pszPattern);
    text.Replace(u"%1", strFileName.IsEmpty() ? u"an unnamed file" : strFileName.GetString());
    return text;
}

}  // namespace

void CException::Delete()
{
    // The object may be gone after this call, so the catcher must read the cause or message first.
    // An exception made with bAutoDelete FALSE, such as a static or local one, is left alone.
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError)
{
    // This test also protects the subtraction below: with nMaxError 0, nMaxError - 1 would wrap to
    // a huge unsigned number.
    if (lpszError == nullptr || nMaxError == 0)
        return FALSE;
    // One place is kept for the terminator. "Out of memory." has 14 characters; with nMaxError 10,
    // n is 9 and the caller gets "Out of me" and the terminating zero.
    size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), nMaxError - 1);
    std::memcpy(lpszError, text.GetString(), n * sizeof(WCHAR));
    lpszError[n] = 0;
    return TRUE;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    // The base class has no text, but the buffer still becomes an empty string, so a caller that
    // ignores the FALSE doesn't show uninitialised memory.
    if (lpszError != nullptr && nMaxError > 0)
        *lpszError = 0;
    return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    return CopyMessage(CString(u"Out of memory."), lpszError, nMaxError);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    return CopyMessage(CString(u"The operation is not supported."), lpszError, nMaxError);
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName != nullptr ? lpszArchiveName : u"")
{
}

// Several system codes share one cause, so the mapping can't be reversed: ERROR_DISK_FULL and 39
// both give diskFull. Codes not listed become genericException, and the raw code in m_lOsError is
// then the only detail left. A new case here needs a cause that GetErrorMessage can also describe.
int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError)
    {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return fileNotFound;
    case ERROR_NOACCESS: return accessDenied;
    case ERROR_FILE_EXISTS: return accessDenied;
    case ERROR_ALREADY_EXISTS: return accessDenied;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_DISK_FULL: return diskFull;
    case 39: return diskFull;             // ERROR_HANDLE_DISK_FULL
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case 132: return badSeek;             // ERROR_SEEK_ON_DEVICE
    case ERROR_INVALID_NAME: return badPath;
    case ERROR_BAD_PATHNAME: return badPath;
    case 15: return badPath;              // ERROR_INVALID_DRIVE
    case 206: return badPath;             // ERROR_FILENAME_EXCED_RANGE
    case 267: return badPath;             // ERROR_DIRECTORY
    case 16: return removeCurrentDir;     // ERROR_CURRENT_DIRECTORY
    case 82: return directoryFull;        // ERROR_CANNOT_MAKE
    case ERROR_WRITE_FAULT: return hardIO;
    case ERROR_READ_FAULT: return hardIO;
    case 23: return hardIO;               // ERROR_CRC
    case 25: return hardIO;               // ERROR_SEEK
    case 21: return hardIO;               // ERROR_NOT_READY
    case ERROR_FILE_INVALID: return invalidFile;
    default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName)
{
    // The original code is stored beside the mapped cause. Callers pass GetLastError() straight
    // in, before another system call can replace it.
    throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    // The help context is the cause number itself, and it is set even when the message can't be
    // copied because there is no buffer.
    if (pnHelpContext != nullptr)
        *pnHelpContext = static_cast<UINT>(m_cause);
    LPCTSTR pattern;
    switch (m_cause)
    {
    case none: pattern = u"No error occurred while accessing %1."; break;
    case fileNotFound: pattern = u"%1 was not found."; break;
    case badPath: pattern = u"%1 contains an incorrect path."; break;
    case tooManyOpenFiles: pattern = u"%1 could not be opened because there are too many open files."; break;
    case accessDenied: pattern = u"Access to %1 was denied."; break;
    case invalidFile: pattern = u"An incorrect file handle was associated with %1."; break;
    case removeCurrentDir: pattern = u"%1 could not be removed because it is the current folder."; break;
    case directoryFull: pattern = u"%1 could not be created because the folder is full."; break;
    case badSeek: pattern = u"Seek failed on %1."; break;
    case hardIO: pattern = u"A hardware I/O error was reported while accessing %1."; break;
    case sharingViolation: pattern = u"A sharing violation occurred while accessing %1."; break;
    case lockViolation: pattern = u"A locking violation occurred while accessing %1."; break;
    case diskFull: pattern = u"The disk is full while accessing %1."; break;
    case endOfFile: pattern = u"An attempt was made to access %1 past its end."; break;
    // Catches genericException and any cause number outside the enum, so pattern is set on every
    // path.
    default: pattern = u"An unexpected error occurred while accessing %1."; break;
    }
    return CopyMessage(FileMessage(pattern, m_strFileName), lpszError, nMaxError);
}

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName != nullptr ? lpszArchiveName : u"")
{
}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = static_cast<UINT>(m_cause);
    LPCTSTR pattern;
    switch (m_cause)
    {
    case readOnly: pattern = u"An attempt was made to write to %1 while it was being read."; break;
    case endOfFile: pattern = u"An unexpected end of file was found while reading %1."; break;
    case writeOnly: pattern = u"An attempt was made to read from %1 while it was being written."; break;
    // The three format problems share one message; only m_cause tells them apart.
    case badIndex:
    case badClass:
    case badSchema: pattern = u"%1 has an unexpected format."; break;
    // The causes none and genericException both end here, unlike in CFileException, where none has
    // its own text.
    default: pattern = u"An unexpected error occurred while accessing %1."; break;
    }
    return CopyMessage(FileMessage(pattern, m_strFileName), lpszError, nMaxError);
}

void AfxThrowMemoryException()
{
    throw new CMemoryException();
}

void AfxThrowNotSupportedException()
{
    throw new CNotSupportedException();
}

void AfxThrowUserException()
{
    throw new CUserException();
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
{
    // The cause is taken as given and not derived from lOsError, so the caller must pass a pair
    // that agrees. ThrowOsError is the one that derives it.
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}
