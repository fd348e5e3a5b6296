#pragma once

// CFileFind: a search of a folder for files matching a pattern, walked as in MFC:
//     CFileFind finder;
//     BOOL bMore = finder.FindFile(L"C:\\Data\\*.wav");
//     while (bMore) { bMore = finder.FindNextFile(); ... finder.GetFilePath() ... }
// FindNextFile must be called before the first file is read; it returns FALSE when the file it
// has just moved to is the last one.
// Ownership: the finder owns its search handle. Threads: [any] may block; one thread at a time.

#include "CObject.h"
#include "CString.h"
#include "CTime.h"
#include "FileApi.h"

class CFileFind : public CObject
{
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;

    // "*.*" when pstrName is null. FALSE when nothing matches (GetLastError tells why).
    virtual BOOL FindFile(LPCTSTR pstrName = nullptr, DWORD dwUnused = 0);
    virtual BOOL FindNextFile();
    void Close();

    ULONGLONG GetLength() const;
    virtual CString GetFileName() const;
    virtual CString GetFilePath() const;
    virtual CString GetFileTitle() const;
    virtual CString GetRoot() const;

    BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;
    BOOL GetLastAccessTime(FILETIME* pTimeStamp) const;
    BOOL GetCreationTime(FILETIME* pTimeStamp) const;
    BOOL GetLastWriteTime(CTime& refTime) const;
    BOOL GetLastAccessTime(CTime& refTime) const;
    BOOL GetCreationTime(CTime& refTime) const;

    virtual BOOL MatchesMask(DWORD dwMask) const;
    virtual BOOL IsDots() const;
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsCompressed() const { return MatchesMask(FILE_ATTRIBUTE_COMPRESSED); }
    BOOL IsSystem() const { return MatchesMask(FILE_ATTRIBUTE_SYSTEM); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsTemporary() const { return MatchesMask(FILE_ATTRIBUTE_TEMPORARY); }
    BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }
    BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }

protected:
    HANDLE m_hContext;              // the search, or nullptr
    BOOL m_bHaveFound;              // m_foundInfo holds the current file
    BOOL m_bHaveNext;               // m_nextInfo holds the file after it
    WIN32_FIND_DATA m_foundInfo;    // the current file's find record
    WIN32_FIND_DATA m_nextInfo;
    CString m_strRoot;              // the folder searched, without a trailing separator
};
