/*
 * Writes or deletes a table of registry keys under a given root. Registration walks the table
 * forwards, expands each value's text before storing it and stops at the first failure. The
 * entries reached so far then go through the same backwards removal that unregistration uses.
 */
#include "ComRegistrar.h"

#include "WinReg.h"

#include <string>

namespace
{
    std::u16string Expand(LPCWSTR pszValue, LPCWSTR pszModulePath)
    {
        std::u16string text = pszValue;
        static const std::u16string kModule = u"%MODULE%";
        for (size_t at = text.find(kModule); at != std::u16string::npos; at = text.find(kModule, at))
        {
            text.replace(at, kModule.size(), pszModulePath ? pszModulePath : u"");
            // Steps over the inserted path, so a path that itself contains %MODULE% is not
            // expanded again. With the path C:\a.dll, "%MODULE%,1" becomes "C:\a.dll,1" and the
            // search resumes at 8.
            at += pszModulePath ? std::char_traits<char16_t>::length(pszModulePath) : 0;
        }
        return text;
    }

    bool SetString(HKEY hKey, LPCWSTR pszName, const std::u16string& value)
    {
        // The size is in bytes and counts the terminating NUL: "ab" is stored as 6 bytes.
        return RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
    }

    void Unregister(HKEY hRoot, const REGISTRAR_KEY* pKeys, int cKeys)
    {
        for (int i = cKeys - 1; i >= 0; --i)
        {
            if (pKeys[i].bRemoveOnUnregister)
                SHDeleteKey(hRoot, pKeys[i].pszPath);
        }
    }
}

HRESULT RegistrarRun(HKEY hRoot, const REGISTRAR_KEY* pKeys, int cKeys, LPCWSTR pszModulePath, BOOL bRegister)
{
    if (!pKeys && cKeys > 0)
        return E_POINTER;
    if (!bRegister)
    {
        Unregister(hRoot, pKeys, cKeys);
        return S_OK;
    }
    for (int i = 0; i < cKeys; ++i)
    {
        const REGISTRAR_KEY& entry = pKeys[i];
        HKEY hKey = nullptr;
        bool bOk = RegCreateKeyEx(hRoot, entry.pszPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) ==
                   ERROR_SUCCESS;
        if (bOk && entry.pszDefault)
            bOk = SetString(hKey, nullptr, Expand(entry.pszDefault, pszModulePath));
        for (int v = 0; bOk && v < entry.cValues; ++v)
            bOk = SetString(hKey, entry.pValues[v].pszName, Expand(entry.pValues[v].pszValue, pszModulePath));
        if (hKey)
            RegCloseKey(hKey);
        if (!bOk)
        {
            // Passes i + 1 so that the failing entry is included: its key may exist even though a
            // value could not be written.
            Unregister(hRoot, pKeys, i + 1);
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}
