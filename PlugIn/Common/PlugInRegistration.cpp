/*
 * Registers or unregisters a plug-in module's classes and writes or removes the registry keys that
 * go with each filter. PlugInRegisterServer first lets AMovieDllRegisterServer2 handle the whole
 * template table, then walks the templates through RegisterKeys or UnregisterKeys. The
 * PlugInKeyStyle passed down selects the key paths, the wide or ANSI writer and which classes take
 * part. Registry errors are turned into HRESULTs while registering, whereas the results of
 * deletions are dropped.
 */
#include "PlugInRegistration.h"

#include "PlugInModule.h"
#include "PlugInRegistry.h"
#include "TextApi.h"
#include "WinReg.h"

#include <string>

namespace
{
    LSTATUS SetText(HKEY hKey, LPCWSTR name, const std::u16string& value)
    {
        // REG_SZ data counts its terminating null in bytes, so an empty text is stored as 2 bytes
        // here and as 1 in SetTextA.
        return RegSetValueEx(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    }

    LSTATUS SetTextA(HKEY hKey, const char* name, const std::string& value)
    {
        return RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    }

    // Text in the system code page; false when it cannot be converted.
    bool ToAnsi(const std::u16string& text, std::string* pOut)
    {
        char buffer[512] = {};
        // The length -1 makes the call convert the terminating null too, so the buffer holds a
        // complete string; a text needing more than 512 bytes with its null returns 0 and counts
        // as not convertible.
        int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof(buffer), nullptr, nullptr);
        if (n <= 0)
            return false;
        *pOut = buffer;
        return true;
    }

    // The plug-in key with its three texts, wide.
    LSTATUS WritePlugInKey(const std::u16string& key, const std::u16string& name)
    {
        HKEY hKey = nullptr;
        LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = SetText(hKey, u"Description", name);
            // Each text is written only if the one before succeeded, so status keeps the first
            // error, and the key is closed on either outcome.
            if (status == ERROR_SUCCESS)
                status = SetText(hKey, u"HelpFilePath", u"");
            if (status == ERROR_SUCCESS)
                status = SetText(hKey, u"HelpFileTopic", u"");
            RegCloseKey(hKey);
        }
        return status;
    }

    // The same through the ANSI calls; the key and the name already converted.
    LSTATUS WritePlugInKeyA(const std::string& key, const std::string& name)
    {
        HKEY hKey = nullptr;
        LSTATUS status = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = SetTextA(hKey, "Description", name);
            if (status == ERROR_SUCCESS)
                status = SetTextA(hKey, "HelpFilePath", "");
            if (status == ERROR_SUCCESS)
                status = SetTextA(hKey, "HelpFileTopic", "");
            RegCloseKey(hKey);
        }
        return status;
    }

    HRESULT RegisterKeys(const CFactoryTemplate& t, const PlugInKeyStyle& style)
    {
        const bool bCreatable = t.m_lpfnNew != nullptr;
        // Without setup data a class gets no keys in either style. With setup data but no creation
        // function it gets them only under bEveryFilterClass, and its setup is not called.
        if (t.m_pAMovieSetup_Filter == nullptr || (!bCreatable && !style.bEveryFilterClass))
            return S_OK;
        if (bCreatable)
            PlugInCallSetup(*t.m_ClsID, TRUE);
        const std::u16string clsid = PlugInClassIdText(*t.m_ClsID);
        const std::u16string key = style.pszPlugInsKey + clsid;
        LSTATUS status = ERROR_SUCCESS;
        if (style.bAnsi)
        {
            std::string keyA, nameA;
            // Both texts are converted before the key is created, so a failed conversion leaves no
            // half-written plug-in key behind.
            if (!ToAnsi(key, &keyA) || !ToAnsi(t.m_Name, &nameA))
                return E_FAIL;
            status = WritePlugInKeyA(keyA, nameA);
        }
        else
        {
            status = WritePlugInKey(key, t.m_Name);
        }
        // The plug-in key is what the program finds the filter by: a failure is reported.
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
        if (style.pszExcludedKey == nullptr)
            return S_OK;
        HKEY hKey = nullptr;
        status = RegCreateKeyEx(HKEY_CURRENT_USER, (style.pszExcludedKey + clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            // A null value name addresses the key's default value.
            status = SetText(hKey, nullptr, u"");
            RegCloseKey(hKey);
        }
        return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
    }

    void UnregisterKeys(const CFactoryTemplate& t, const PlugInKeyStyle& style)
    {
        // This test differs from the one in RegisterKeys: a creation function is required in both
        // styles, and bEveryFilterClass waives the setup data instead.
        if (t.m_lpfnNew == nullptr || (t.m_pAMovieSetup_Filter == nullptr && !style.bEveryFilterClass))
            return;
        PlugInCallSetup(*t.m_ClsID, FALSE);
        const std::u16string clsid = PlugInClassIdText(*t.m_ClsID);
        // The status is ignored, so a key that is already gone does not keep the exclusion key
        // from being removed.
        DeleteRegKeyTree(HKEY_CLASSES_ROOT, (style.pszPlugInsKey + clsid).c_str());
        if (style.pszExcludedKey != nullptr)
            DeleteRegKeyTree(HKEY_CURRENT_USER, (style.pszExcludedKey + clsid).c_str());
    }
}

HRESULT PlugInRegisterServer(BOOL bRegister, HINSTANCE hModule, const CFactoryTemplate* pTemplates, int cTemplates,
                             const PlugInKeyStyle& style)
{
    const std::u16string path = PlugInModulePath(hModule);
    // Runs before any plug-in key is touched, so a failure leaves those keys as they were. When
    // registering, it also has to precede RegisterKeys, whose setup call creates the filter
    // through its registered class id.
    HRESULT hr = AMovieDllRegisterServer2(bRegister, pTemplates, cTemplates, path.c_str());
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < cTemplates; ++i)
    {
        if (!bRegister)
        {
            UnregisterKeys(pTemplates[i], style);
            continue;
        }
        hr = RegisterKeys(pTemplates[i], style);
        // Keys written for earlier templates stay in place; nothing is rolled back.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
