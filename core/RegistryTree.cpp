/*
 * Walks registry keys by index and calls itself for the level below. Copying handles a key's
 * values before its sub keys; deleting empties a key from the bottom up and then removes it
 * through its parent. Both stop at the first error and pass it up through the levels, closing the
 * key handles they opened.
 */
#include "RegistryTree.h"

#include "Win32.h"

#include <vector>

LONG CopyRegistryTree(HKEY hSource, HKEY hDestination)
{
    // The values, each read into a buffer of its own size.
    for (DWORD dwIndex = 0;; ++dwIndex)
    {
        WCHAR szName[256];
        // On entry the room in characters with the closing NUL, on return the length of the name,
        // so it is set anew for each value.
        DWORD cchName = 256;
        DWORD dwType = 0;
        DWORD cbData = 0;
        LONG lResult = RegEnumValue(hSource, dwIndex, szName, &cchName, nullptr, &dwType, nullptr, &cbData);
        if (lResult == ERROR_NO_MORE_ITEMS)
            break;
        if (lResult != ERROR_SUCCESS)
            return lResult;
        // At least one byte, so that data() is a real address for an empty value too.
        std::vector<BYTE> data(cbData ? cbData : 1);
        DWORD cbRead = cbData;
        lResult = RegQueryValueEx(hSource, szName, nullptr, &dwType, data.data(), &cbRead);
        if (lResult != ERROR_SUCCESS)
            return lResult;
        lResult = RegSetValueEx(hDestination, szName, 0, dwType, data.data(), cbRead);
        if (lResult != ERROR_SUCCESS)
            return lResult;
    }
    // Then the sub keys.
    for (DWORD dwIndex = 0;; ++dwIndex)
    {
        WCHAR szName[256];
        DWORD cchName = 256;
        WCHAR szClass[256];
        DWORD cchClass = 256;
        LONG lResult = RegEnumKeyEx(hSource, dwIndex, szName, &cchName, nullptr, szClass, &cchClass, nullptr);
        if (lResult == ERROR_NO_MORE_ITEMS)
            break;
        if (lResult != ERROR_SUCCESS)
            return lResult;
        HKEY hSubSource = nullptr;
        lResult = RegOpenKeyEx(hSource, szName, 0, KEY_ALL_ACCESS, &hSubSource);
        if (lResult != ERROR_SUCCESS)
            return lResult;
        HKEY hSubDestination = nullptr;
        DWORD dwDisposition = 0;
        lResult = RegCreateKeyEx(hDestination, szName, 0, szClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &hSubDestination, &dwDisposition);
        if (lResult == ERROR_SUCCESS)
        {
            lResult = CopyRegistryTree(hSubSource, hSubDestination);
            RegCloseKey(hSubDestination);
        }
        // Closed before the result is looked at, so a failed level leaves no handle open on the
        // way up.
        RegCloseKey(hSubSource);
        if (lResult != ERROR_SUCCESS)
            return lResult;
    }
    return ERROR_SUCCESS;
}

LONG DeleteRegistryTree(HKEY hParent, LPCWSTR pszSubKey)
{
    if (!pszSubKey || !pszSubKey[0])
        return ERROR_BADKEY;
    HKEY hKey = nullptr;
    LONG lResult = RegOpenKeyEx(hParent, pszSubKey, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &hKey);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    for (;;)
    {
        WCHAR szName[256];
        DWORD cchName = 256;
        // Index 0 each time, because a deletion moves the remaining keys down: with A, B and C,
        // index 1 after deleting A would be C, and B would be skipped.
        lResult = RegEnumKeyEx(hKey, 0, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lResult == ERROR_NO_MORE_ITEMS)
        {
            RegCloseKey(hKey);
            return RegDeleteKey(hParent, pszSubKey);
        }
        if (lResult == ERROR_SUCCESS)
            lResult = DeleteRegistryTree(hKey, szName);
        // Going on after a failure would meet the same key at index 0 again, without end.
        if (lResult != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return lResult;
        }
    }
}
