#pragma once

// Loading a plug-in library by name and reading the registry keys its registration writes.

#include "ComApi.h"
#include "ModuleApi.h"
#include "WinReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A plug-in library loaded for a test, with its four entry points.
class CTestModule
{
public:
    explicit CTestModule(LPCWSTR name) : m_hModule(LoadLibrary(name))
    {
        if (m_hModule == nullptr)
            return;
        // Through void*, as the COM runtime does: an export's real type is not FARPROC's.
        Register = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllRegisterServer")));
        Unregister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllUnregisterServer")));
        CanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
        GetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    }
    ~CTestModule()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    bool Loaded() const { return m_hModule != nullptr && Register && Unregister && CanUnloadNow && GetClassObject; }

    LPFNREGISTERSERVER Register = nullptr;
    LPFNREGISTERSERVER Unregister = nullptr;
    LPFNCANUNLOADNOW CanUnloadNow = nullptr;
    LPFNGETCLASSOBJECT GetClassObject = nullptr;

private:
    HMODULE m_hModule;
};

inline bool KeyExists(HKEY root, const std::u16string& path)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

// The REG_SZ value, or "<missing>".
inline std::u16string ReadText(HKEY root, const std::u16string& path, LPCWSTR value)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return u"<missing>";
    WCHAR buffer[512] = {};
    DWORD cb = sizeof(buffer);
    DWORD type = 0;
    LSTATUS status = RegQueryValueEx(hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return u"<missing>";
    return buffer;
}

inline std::u16string ClsidText(REFCLSID clsid)
{
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// The bytes of a value as stored (type and data), for tests that hold a module's registration
// to the exact form installed copies wrote.
struct StoredValue
{
    DWORD dwType = REG_NONE;
    std::u16string data; // the stored bytes as UTF-16 units, terminator included
    bool bFound = false;
};

inline StoredValue ReadStoredValue(HKEY root, const std::u16string& path, LPCWSTR value)
{
    StoredValue stored;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return stored;
    WCHAR buffer[512] = {};
    DWORD cb = sizeof(buffer);
    if (RegQueryValueEx(hKey, value, nullptr, &stored.dwType, reinterpret_cast<BYTE*>(buffer), &cb) == ERROR_SUCCESS)
    {
        stored.bFound = true;
        stored.data.assign(buffer, cb / sizeof(WCHAR));
    }
    RegCloseKey(hKey);
    return stored;
}

// A text value exactly as a wide REG_SZ write of the text with its terminator stores it.
inline void ExpectStoredText(HKEY root, const std::u16string& path, LPCWSTR value, const std::u16string& text)
{
    const StoredValue stored = ReadStoredValue(root, path, value);
    ASSERT_TRUE(stored.bFound) << "value missing under " << std::string(path.begin(), path.end());
    EXPECT_EQ(stored.dwType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.data, text + std::u16string(1, u'\0'));
}

// The spelling a subkey of root is stored under (names are matched without case), or "".
inline std::u16string StoredKeyName(HKEY root, const std::u16string& name)
{
    for (DWORD i = 0;; ++i)
    {
        WCHAR buffer[257] = {};
        DWORD cch = 257;
        if (RegEnumKeyEx(root, i, buffer, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return u"";
        std::u16string stored(buffer, cch);
        if (stored.size() == name.size() &&
            std::equal(stored.begin(), stored.end(), name.begin(), [](char16_t a, char16_t b) {
                auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
                return lower(a) == lower(b);
            }))
            return stored;
    }
}
