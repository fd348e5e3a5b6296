#pragma once

#include "Win32.h"
#include "WinReg.h"
#include "CString.h"

// CRegKeyBase: one open registry key (or none), with the value reads and writes the program's
// settings, user folders and recent lists use. Every operation on a key that could not be
// opened does nothing and reads answer their defaults.
// Ownership: a plain object that owns its key handle; the destructor closes it.
// Threads: [any] may block (registry I/O); one thread at a time per object. Never on the
// audio thread.
class CRegKeyBase
{
public:
    // Root codes.
    enum { kRootLocalMachine = -1, kRootCurrentUser = -2, kRootClassesRoot = -3 };

    // [any] may block. Opens (or with bCreate 1 creates) keyPath + "\" + subKey (just keyPath
    // when subKey is empty) below the root of nRootCode; another code leaves the key null.
    CRegKeyBase(LPCWSTR pszKeyPath, LPCWSTR pszSubKey, BOOL bCreate, int nRootCode);
    // [any] may block. The same below an open parent key (null parent: no key).
    CRegKeyBase(LPCWSTR pszSubKey, BOOL bCreate, HKEY hParent);
    virtual ~CRegKeyBase();

    CRegKeyBase(const CRegKeyBase&) = delete;
    CRegKeyBase& operator=(const CRegKeyBase&) = delete;

    HKEY GetKey() const { return m_hKey; }
    BOOL IsOpen() const { return m_hKey != nullptr; }

    // REG_SZ of the text with its NUL. FALSE when nothing was written.
    BOOL WriteString(LPCWSTR pszName, LPCWSTR pszText);
    // The value when it is REG_SZ and fits into cbBuffer bytes, else the default (cut to fit).
    void ReadStringBuf(LPCWSTR pszName, LPCWSTR pszDefault, LPWSTR pBuffer, DWORD cbBuffer);
    // The value when it is a non-empty REG_SZ, else the default.
    void ReadString(LPCWSTR pszName, LPCWSTR pszDefault, CString& strOut);
    // The value when it is REG_DWORD, else the default.
    DWORD ReadDword(LPCWSTR pszName, DWORD dwDefault);
    BOOL WriteDword(LPCWSTR pszName, DWORD dwValue);
    BOOL WriteBinary(LPCWSTR pszName, const void* pData, DWORD cbData);
    // The size of a REG_BINARY value, else 0.
    DWORD GetBinarySize(LPCWSTR pszName);
    // Reads a REG_BINARY value of exactly cbExpected bytes. FALSE (buffer untouched) otherwise.
    BOOL ReadBinary(LPCWSTR pszName, void* pBuffer, DWORD cbExpected);
    BOOL DeleteValue(LPCWSTR pszName);
    // DeleteRegistryTree below this key; ERROR_BADKEY when the key is null.
    LONG DeleteSubKeyTree(LPCWSTR pszSubKey);

protected:
    void Open(HKEY hRoot, LPCWSTR pszPath, BOOL bCreate);

    HKEY m_hKey = nullptr;
    BOOL m_bCreate = FALSE;
};
