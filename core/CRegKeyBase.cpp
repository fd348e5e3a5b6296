/*
 * Wraps one registry key that is opened, or optionally created, during construction and closed on
 * destruction. A failed open is not reported directly: the handle stays null, and the reads and
 * writes test it before touching the registry. Reads also check the stored type, so a value of
 * another type counts as absent. Text and binary data need extra care over length, because the
 * registry returns whatever bytes were stored.
 */
#include "CRegKeyBase.h"

#include "RegistryTree.h"

#include <algorithm>
#include <vector>

CRegKeyBase::CRegKeyBase(LPCWSTR pszKeyPath, LPCWSTR pszSubKey, BOOL bCreate, int nRootCode) : m_bCreate(bCreate)
{
    HKEY hRoot = nullptr;
    switch (nRootCode)
    {
    case kRootLocalMachine:
        hRoot = HKEY_LOCAL_MACHINE;
        break;
    case kRootCurrentUser:
        hRoot = HKEY_CURRENT_USER;
        break;
    case kRootClassesRoot:
        hRoot = HKEY_CLASSES_ROOT;
        break;
    default:
        return;
    }
    CString strPath(pszKeyPath ? pszKeyPath : u"");
    // The separator is added only for a non-empty subkey, so the path gets no trailing backslash
    // from here.
    if (pszSubKey && pszSubKey[0])
    {
        strPath += u"\\";
        strPath += pszSubKey;
    }
    Open(hRoot, strPath, bCreate);
}

CRegKeyBase::CRegKeyBase(LPCWSTR pszSubKey, BOOL bCreate, HKEY hParent) : m_bCreate(bCreate)
{
    if (hParent)
        Open(hParent, pszSubKey ? pszSubKey : u"", bCreate);
}

CRegKeyBase::~CRegKeyBase()
{
    if (m_hKey)
        RegCloseKey(m_hKey);
}

void CRegKeyBase::Open(HKEY hRoot, LPCWSTR pszPath, BOOL bCreate)
{
    HKEY hKey = nullptr;
    if (RegOpenKey(hRoot, pszPath, &hKey) == ERROR_SUCCESS)
    {
        m_hKey = hKey;
        return;
    }
    // Creation is tried only after opening has failed, and only for a bCreate of exactly 1;
    // another nonzero value just opens.
    if (bCreate == 1 && RegCreateKey(hRoot, pszPath, &hKey) == ERROR_SUCCESS)
        m_hKey = hKey;
}

BOOL CRegKeyBase::WriteString(LPCWSTR pszName, LPCWSTR pszText)
{
    if (!m_hKey)
        return FALSE;
    // Null text is stored as an empty string; it does not delete the value.
    if (!pszText)
        pszText = u"";
    // The size is in bytes and includes the NUL: "ab" gives (2 + 1) * 2 = 6.
    DWORD cb = static_cast<DWORD>((wcslen(pszText) + 1) * sizeof(WCHAR));
    return RegSetValueEx(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cb) == ERROR_SUCCESS;
}

void CRegKeyBase::ReadStringBuf(LPCWSTR pszName, LPCWSTR pszDefault, LPWSTR pBuffer, DWORD cbBuffer)
{
    // Rounds down to whole characters, so a 5-byte buffer is used as 2 characters, 4 bytes.
    DWORD cchBuffer = cbBuffer / sizeof(WCHAR);
    if (!pBuffer || cchBuffer == 0)
        return;
    if (m_hKey)
    {
        DWORD dwType = 0;
        DWORD cb = cchBuffer * sizeof(WCHAR);
        if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(pBuffer), &cb) ==
                ERROR_SUCCESS &&
            dwType == REG_SZ)
        {
            // Stored text may lack a NUL, so one is written after the data. If 8 unterminated
            // bytes fill a 4-character buffer, cch is cut from 4 to 3 and the last character is
            // lost.
            DWORD cch = cb / sizeof(WCHAR);
            if (cch >= cchBuffer)
                cch = cchBuffer - 1;
            pBuffer[cch] = 0;
            return;
        }
    }
    // Also covers a value that is too long or of the wrong type; the default then replaces
    // anything the query left in the buffer.
    lstrcpyn(pBuffer, pszDefault ? pszDefault : u"", static_cast<int>(cchBuffer));
}

void CRegKeyBase::ReadString(LPCWSTR pszName, LPCWSTR pszDefault, CString& strOut)
{
    if (m_hKey)
    {
        DWORD dwType = 0;
        DWORD cb = 0;
        if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS && dwType == REG_SZ &&
            cb >= sizeof(WCHAR))
        {
            // The extra element leaves room for a NUL the stored text may lack: 6 bytes give 4
            // elements.
            std::vector<WCHAR> buffer(cb / sizeof(WCHAR) + 1, 0);
            DWORD cbRead = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
            // The value can change between the two queries, so the type is checked again; one that
            // has outgrown the buffer fails here and yields the default.
            if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(buffer.data()),
                                &cbRead) == ERROR_SUCCESS &&
                dwType == REG_SZ)
            {
                buffer[std::min<size_t>(cbRead / sizeof(WCHAR), buffer.size() - 1)] = 0;
                // An empty string falls through to the default, whereas ReadStringBuf returns it
                // as it is.
                if (buffer[0])
                {
                    strOut = buffer.data();
                    return;
                }
            }
        }
    }
    strOut = pszDefault ? pszDefault : u"";
}

DWORD CRegKeyBase::ReadDword(LPCWSTR pszName, DWORD dwDefault)
{
    if (!m_hKey)
        return dwDefault;
    DWORD dwType = 0;
    DWORD dwValue = 0;
    DWORD cb = sizeof(dwValue);
    // cb comes back as the stored size, so a REG_DWORD value of fewer than four bytes is refused
    // too.
    if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb) ==
            ERROR_SUCCESS &&
        dwType == REG_DWORD && cb == sizeof(dwValue))
        return dwValue;
    return dwDefault;
}

BOOL CRegKeyBase::WriteDword(LPCWSTR pszName, DWORD dwValue)
{
    if (!m_hKey)
        return FALSE;
    return RegSetValueEx(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue)) ==
           ERROR_SUCCESS;
}

BOOL CRegKeyBase::WriteBinary(LPCWSTR pszName, const void* pData, DWORD cbData)
{
    if (!m_hKey)
        return FALSE;
    return RegSetValueEx(m_hKey, pszName, 0, REG_BINARY, static_cast<const BYTE*>(pData), cbData) == ERROR_SUCCESS;
}

DWORD CRegKeyBase::GetBinarySize(LPCWSTR pszName)
{
    if (!m_hKey)
        return 0;
    DWORD dwType = 0;
    DWORD cb = 0;
    if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS && dwType == REG_BINARY)
        return cb;
    // Zero also stands for a missing value or another type, so it does not prove that an empty
    // value exists.
    return 0;
}

BOOL CRegKeyBase::ReadBinary(LPCWSTR pszName, void* pBuffer, DWORD cbExpected)
{
    if (!m_hKey || !pBuffer)
        return FALSE;
    // Comparing sizes first keeps a mismatched value from reaching the buffer. With cbExpected 0 a
    // missing value passes this test, and the query below refuses it.
    if (GetBinarySize(pszName) != cbExpected)
        return FALSE;
    DWORD dwType = 0;
    DWORD cb = cbExpected;
    return RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, static_cast<BYTE*>(pBuffer), &cb) == ERROR_SUCCESS &&
           dwType == REG_BINARY && cb == cbExpected;
}

BOOL CRegKeyBase::DeleteValue(LPCWSTR pszName)
{
    if (!m_hKey)
        return FALSE;
    return RegDeleteValue(m_hKey, pszName) == ERROR_SUCCESS;
}

LONG CRegKeyBase::DeleteSubKeyTree(LPCWSTR pszSubKey)
{
    if (!m_hKey)
        return ERROR_BADKEY;
    return DeleteRegistryTree(m_hKey, pszSubKey);
}
