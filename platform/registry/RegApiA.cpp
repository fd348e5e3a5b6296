// The ANSI registry calls: names and string data in the system code page (Windows-1252),
// converted to and from the UTF-16 the store keeps.

#include "RegApi.h"

#include "RegUnicode.h"

#include <cstring>
#include <optional>

namespace
{
    // A converted name; nullopt stands for a null pointer.
    std::optional<std::u16string> Wide(LPCSTR text)
    {
        // Null must stay distinct from an empty name on the way to the wide call, so it becomes
        // nullopt and not an empty string.
        if (!text)
            return std::nullopt;
        return RegUnicode::FromCp1252(text);
    }

    // The pointer belongs to the optional passed in, so callers keep the converted text in a named
    // local until the wide call has returned.
    LPCWSTR Ptr(const std::optional<std::u16string>& text)
    {
        return text ? text->c_str() : nullptr;
    }

    bool IsStringType(DWORD type)
    {
        return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    }

    // Hands a name back with the Windows counting rule: *cch holds the buffer size including the
    // NUL on entry and the length without it on return. "Bass" needs *cch to be at least 5 and
    // leaves it at 4. When the name does not fit, neither the buffer nor *cch is changed.
    LSTATUS PutNameA(const std::u16string& name, LPSTR buffer, LPDWORD cch)
    {
        if (!buffer || !cch)
            return ERROR_INVALID_PARAMETER;
        std::string narrow = RegUnicode::ToCp1252(name);
        if (narrow.size() + 1 > *cch)
            return ERROR_MORE_DATA;
        std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
        *cch = static_cast<DWORD>(narrow.size());
        return ERROR_SUCCESS;
    }
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    auto sub = Wide(lpSubKey);
    return RegOpenKeyEx(hKey, Ptr(sub), ulOptions, samDesired, phkResult);
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    auto sub = Wide(lpSubKey);
    return RegOpenKey(hKey, Ptr(sub), phkResult);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    auto sub = Wide(lpSubKey);
    auto cls = Wide(lpClass);
    // The wide call takes a writable class pointer, so it is given the converted copy; the
    // caller's own lpClass text stays out of its reach.
    return RegCreateKeyEx(hKey, Ptr(sub), Reserved, cls ? cls->data() : nullptr, dwOptions, samDesired,
                          lpSecurityAttributes, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    auto sub = Wide(lpSubKey);
    return RegCreateKey(hKey, Ptr(sub), phkResult);
}

// Fetches the whole value into a local buffer before looking at the caller's, because the size to
// report or check is the converted one, which is known only once the text has been read. The first
// wide call gets the size, the second the data.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    auto name = Wide(lpValueName);
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueEx(hKey, Ptr(name), lpReserved, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return status;
    std::string bytes(size, '\0');
    status = RegQueryValueEx(hKey, Ptr(name), lpReserved, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size);
    if (status != ERROR_SUCCESS)
        return status;
    bytes.resize(size);
    if (IsStringType(type))
    {
        // The size counts bytes of UTF-16: "Hi" with its NUL arrives as 6 bytes, makes 3
        // characters and ends as 3 bytes. The division drops an odd last byte.
        std::u16string wide(size / 2, u'\0');
        std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        bytes = RegUnicode::ToCp1252(wide);
    }
    if (lpType)
        *lpType = type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    // Only a real buffer can be too small. A null lpData is a size query, which falls through to
    // the end, stores the converted size and succeeds.
    if (lpData && bytes.size() > *lpcbData)
    {
        *lpcbData = static_cast<DWORD>(bytes.size());
        return ERROR_MORE_DATA;
    }
    if (lpData && !bytes.empty())
        std::memcpy(lpData, bytes.data(), bytes.size());
    *lpcbData = static_cast<DWORD>(bytes.size());
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    auto name = Wide(lpValueName);
    if (!IsStringType(dwType) || !lpData)
        return RegSetValueEx(hKey, Ptr(name), Reserved, dwType, lpData, cbData);
    // Building the string from pointer and count keeps the NULs inside the data, which separate
    // the strings of a REG_MULTI_SZ, as well as the final one. Three bytes of "Hi" with its NUL
    // become 6 bytes in the store.
    std::u16string wide = RegUnicode::FromCp1252(std::string(reinterpret_cast<const char*>(lpData), cbData));
    return RegSetValueEx(hKey, Ptr(name), Reserved, dwType, reinterpret_cast<const BYTE*>(wide.data()),
                         static_cast<DWORD>(wide.size() * sizeof(WCHAR)));
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    auto name = Wide(lpValueName);
    return RegDeleteValue(hKey, Ptr(name));
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    // Sized for the longest key name plus its NUL, so the caller's buffer size is judged only
    // after conversion, in PutNameA.
    WCHAR name[MORVANE_REG_MAX_KEY_NAME + 1];
    DWORD cchName = MORVANE_REG_MAX_KEY_NAME + 1;
    std::u16string cls(lpClass && lpcchClass ? 4096 : 0, u'\0');
    DWORD cchClass = static_cast<DWORD>(cls.size());
    LSTATUS status = RegEnumKeyEx(hKey, dwIndex, name, &cchName, lpReserved, lpClass ? cls.data() : nullptr,
                                  lpClass ? &cchClass : nullptr, lpftLastWriteTime);
    if (status != ERROR_SUCCESS)
        return status;
    status = PutNameA(std::u16string(name, cchName), lpName, lpcchName);
    // The name has already been delivered here, so an error from the class part can come back with
    // lpName and *lpcchName filled in.
    if (status == ERROR_SUCCESS && lpClass)
        status = PutNameA(std::u16string(cls.data(), cchClass), lpClass, lpcchClass);
    return status;
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName)
{
    // The by-value cchName serves as the in/out count; the length written back to it is dropped,
    // as this call has no way to return it.
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    auto sub = Wide(lpSubKey);
    return RegDeleteKey(hKey, Ptr(sub));
}

LSTATUS SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey)
{
    auto sub = Wide(pszSubKey);
    return SHDeleteKey(hKey, Ptr(sub));
}
