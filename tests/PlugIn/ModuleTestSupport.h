#pragma once

// Loading a plug-in library by name and reading the registry keys its registration writes.

#include "ComApi.h"
#include "ModuleApi.h"
#include "WinReg.h"

#include <gtest/gtest.h>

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
