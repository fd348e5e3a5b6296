/*
 * Deletes a registry key depth first, because RegDeleteKey refuses a key that still has subkeys.
 */
#include "PlugInRegistry.h"

LSTATUS DeleteRegKeyTree(HKEY root, LPCWSTR path)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &hKey);
    if (status != ERROR_SUCCESS)
        return status;
    for (;;)
    {
        WCHAR name[257] = {};
        DWORD cch = 257;
        // The index stays 0 because each pass deletes the subkey it found and the next one moves
        // up; counting upward would skip keys.
        status = RegEnumKeyEx(hKey, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            status = DeleteRegKeyTree(hKey, name);
        if (status != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return status;
        }
    }
    RegCloseKey(hKey);
    return RegDeleteKey(root, path);
}
