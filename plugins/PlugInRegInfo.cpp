/*
 * Reads plug-in registrations and turns them into class ids, names, texts and help topics. Missing
 * or malformed data gives an empty string, FALSE, 0 or -1, so the callers can pass over a bad
 * entry and go on. Keys opened here are closed before returning; the functions given an HKEY leave
 * it open.
 */
#include "PlugInRegInfo.h"

#include "CDebugLog.h"
#include "ComApi.h"
#include "TextApi.h"
#include "WinFormat.h"

#include <cstdarg>
#include <vector>

namespace
{
const int kClassIdChars = 63;
} // namespace

CString ClassIdRegistryText(REFCLSID clsid)
{
    // The braces form takes 38 characters and a terminator, 39 in all, so 40 are enough.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return CString(text);
}

BOOL ClassIdFromKeyName(LPCWSTR pszName, CLSID* pClsid)
{
    if (pszName == nullptr || pClsid == nullptr || pszName[0] == 0)
        return FALSE;
    // One element more than is ever copied, so the text stays terminated even when a longer name
    // is cut.
    WCHAR text[kClassIdChars + 1] = {};
    int n = 0;
    while (n < kClassIdChars && pszName[n] != 0)
    {
        text[n] = pszName[n];
        ++n;
    }
    // The leading brace is required, so a plain word as key name is refused without being parsed.
    return text[0] == u'{' && SUCCEEDED(IIDFromString(text, pClsid)) ? TRUE : FALSE;
}

CString ReadPlugInText(HKEY hKey, LPCWSTR pszValue, int cchMax)
{
    DWORD type = 0;
    DWORD cb = 0;
    // This first call fetches only type and size. REG_EXPAND_SZ is accepted too, but its variables
    // are not expanded.
    if (RegQueryValueEx(hKey, pszValue, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return CString();
    // Registry text may lack its terminator, hence the extra element: "Hi" stored as 4 bytes gets
    // 3 characters, the last one 0.
    std::vector<WCHAR> buffer(cb / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueEx(hKey, pszValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &cb) != ERROR_SUCCESS)
        return CString();
    buffer.back() = 0;
    CString text(buffer.data());
    if (text.GetLength() > cchMax)
        text = text.Left(cchMax);
    return text;
}

LONG ReadPlugInTopic(HKEY hKey, LPCWSTR pszValue)
{
    DWORD type = 0;
    DWORD cb = 0;
    if (RegQueryValueEx(hKey, pszValue, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
        return -1;
    // A REG_DWORD of any other size matches neither branch and gives -1.
    if (type == REG_DWORD && cb == sizeof(DWORD))
    {
        DWORD value = 0;
        if (RegQueryValueEx(hKey, pszValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) != ERROR_SUCCESS)
            return -1;
        return static_cast<LONG>(value);
    }
    if (type == REG_SZ)
    {
        // Some plug-ins write the topic as text.
        const CString text = ReadPlugInText(hKey, pszValue, 32);
        LPCWSTR p = text.GetString();
        while (*p != 0 && iswspace(*p))
            ++p;
        if (*p == 0)
            return -1;
        WCHAR* pEnd = nullptr;
        const long value = wcstol(p, &pEnd, 10);
        while (pEnd != nullptr && *pEnd != 0 && iswspace(*pEnd))
            ++pEnd;
        // The whole text must be a number: " 42 " gives 42, while "42a" stops at the "a" and gives
        // -1.
        if (pEnd == p || (pEnd != nullptr && *pEnd != 0))
            return -1;
        return static_cast<LONG>(value);
    }
    return -1;
}

BOOL ReadPlugInUserTypeName(REFCLSID clsid, CString* pName)
{
    LPOLESTR pszName = nullptr;
    if (FAILED(OleRegGetUserType(clsid, USERCLASSTYPE_FULL, &pszName)) || pszName == nullptr)
        return FALSE;
    // Copied first, because the COM-allocated text is freed on the next line.
    CString name(pszName);
    CoTaskMemFree(pszName);
    if (name.GetLength() > kPlugInMaxName)
        name = name.Left(kPlugInMaxName);
    if (name.IsEmpty())
        return FALSE;
    *pName = name;
    return TRUE;
}

DWORD CountPlugInSubKeys(HKEY hRoot, LPCWSTR pszPath)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, pszPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    // A failed query counts as no subkeys, so a caller's loop simply does not run.
    if (RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
        count = 0;
    RegCloseKey(hKey);
    return count;
}

BOOL ReadPlugInSubKeyName(HKEY hRoot, LPCWSTR pszPath, DWORD nIndex, CString* pName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, pszPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return FALSE;
    WCHAR name[256] = {};
    // Registry key names have at most 255 characters, so 256 hold any of them with its terminator.
    DWORD cch = 256;
    const LSTATUS status = RegEnumKeyEx(hKey, nIndex, name, &cch, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS)
        return FALSE;
    name[kPlugInMaxName] = 0;
    *pName = name;
    return TRUE;
}

void LogPlugInWarning(LPCWSTR pszFormat, ...)
{
    WCHAR text[512] = {};
    va_list args;
    va_start(args, pszFormat);
    // _vsnwprintf writes no terminator when the text is cut; the limit of 511 leaves the last zero
    // in place.
    _vsnwprintf(text, 511, pszFormat, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a key name is not taken as a
    // format.
    CDebugLog::Instance().WarningW(u"%s", text);
}
