/*
 * Keeps the registry record of a type library under HKEY_CLASSES_ROOT, one subkey per version
 * below a key named by the library's id. Registering and unregistering build their paths with the
 * same two helpers, so both must go on using them or a written key is no longer found. The
 * functions that take a file or a loaded library only check their arguments and answer with a
 * failure code.
 */
#include "TypeLib.h"

#include "ComApi.h"
#include "WinFormat.h"
#include "WinReg.h"

#include <string>

namespace
{
    std::u16string LibraryKey(REFGUID libID)
    {
        // A GUID in braces takes 38 characters (32 digits, 4 hyphens, 2 braces), and the NUL makes
        // 39.
        WCHAR szGuid[39];
        StringFromGUID2(libID, szGuid, 39);
        return std::u16string(u"TypeLib\\") + szGuid;
    }

    std::u16string VersionName(WORD wMajor, WORD wMinor)
    {
        WCHAR szVersion[16];
        // The parts are hexadecimal, so version 1.10 gives the key "1.a". The longest result,
        // "ffff.ffff", fits easily.
        _snwprintf(szVersion, 16, u"%x.%x", wMajor, wMinor);
        return szVersion;
    }

    bool SetKeyDefault(HKEY hRoot, const std::u16string& path, const std::u16string& value)
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyEx(hRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
            ERROR_SUCCESS)
            return false;
        bool bOk = RegSetValueEx(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
        RegCloseKey(hKey);
        return bOk;
    }
}

HRESULT RegisterTypeLibRecord(const TYPELIB_RECORD& record, LPCWSTR pszModulePath)
{
    if (!pszModulePath)
        return E_INVALIDARG;
    std::u16string versionKey = LibraryKey(record.libid) + u"\\" + VersionName(record.wMajorVerNum, record.wMinorVerNum);
    std::u16string module = pszModulePath;
    size_t slash = module.find_last_of(u"/\\");
    // Keeps the trailing separator: C:\app\x.dll gives C:\app\. A bare file name gives an empty
    // folder.
    std::u16string folder = slash == std::u16string::npos ? std::u16string() : module.substr(0, slash + 1);
    // The chain stops at the first write that fails. Creating "0\win32" also creates the "0" key
    // between.
    bool bOk = SetKeyDefault(HKEY_CLASSES_ROOT, versionKey, record.pszHelpString ? record.pszHelpString : u"") &&
               SetKeyDefault(HKEY_CLASSES_ROOT, versionKey + u"\\0\\win32", module) &&
               SetKeyDefault(HKEY_CLASSES_ROOT, versionKey + u"\\FLAGS", u"0") &&
               SetKeyDefault(HKEY_CLASSES_ROOT, versionKey + u"\\HELPDIR", folder);
    if (!bOk)
    {
        // All four keys lie at or below versionKey, so one recursive delete undoes a partial
        // write.
        SHDeleteKey(HKEY_CLASSES_ROOT, versionKey.c_str());
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND)
{
    std::u16string libraryKey = LibraryKey(libID);
    std::u16string versionKey = libraryKey + u"\\" + VersionName(wVerMajor, wVerMinor);
    HKEY hKey = nullptr;
    // Opened only to see whether the version exists, so an unregistered library is told apart from
    // a failed delete.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, versionKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return TYPE_E_ELEMENTNOTFOUND;
    RegCloseKey(hKey);
    LSTATUS status = SHDeleteKey(HKEY_CLASSES_ROOT, versionKey.c_str());
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    // Other versions share the library key, so it goes only when no subkey is left. The version is
    // already gone by now, so a failure in this tidying does not change the result.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, libraryKey.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS)
    {
        DWORD cSubKeys = 0;
        LSTATUS info = RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(hKey);
        if (info == ERROR_SUCCESS && cSubKeys == 0)
            RegDeleteKey(HKEY_CLASSES_ROOT, libraryKey.c_str());
    }
    return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib)
{
    // Done before the argument check, so the caller's pointer is null even when the file name is
    // the bad argument.
    if (pptlib)
        *pptlib = nullptr;
    if (!szFile || !pptlib)
        return E_INVALIDARG;
    return TYPE_E_CANTLOADLIBRARY;
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR /*szFullPath*/, LPCOLESTR /*szHelpDir*/)
{
    return ptlib ? E_NOTIMPL : E_INVALIDARG;
}
